// The queue takes computer names typed or pasted by the user, one per line, and address
// ranges as text. A name list either goes in whole or is refused whole; every name that goes
// in is one computer name that cannot lead elsewhere (no path separator but a leading "\\",
// no "..", ":" or control character, not blank, at most 60 characters). Addresses read back as themselves
// once written dotted.
//
// The first byte picks the part: names, or an address range ("from-to").

#include <cstddef>
#include <cstdint>
#include <string>

#include "queue/QueueInput.h"

using namespace qs::queue;

namespace {

// A computer name, perhaps in its prefixed form "\\\\PC01".
bool plainName(std::string name) {
    if (name.rfind("\\\\", 0) == 0) name.erase(0, 2);
    if (name.find_first_not_of(' ') == std::string::npos) return false;
    std::size_t characters = 0;
    for (unsigned char c : name) characters += (c & 0xC0) != 0x80;
    if (name.empty() || characters > 60 || name.find("..") != std::string::npos) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':') return false;
    return true;
}

void names(const std::string& text) {
    MachineQueue queue;
    queue.AppendQueueRow("LanmanServer", "CORP", "KEPT", 1, "", "");
    try {
        AddMachinesByName(queue, "LanmanServer", "corp", text, false);
    } catch (const QueueInputError&) {
        if (queue.rowCount() != 1) __builtin_trap();  // refused: nothing added
        return;
    }
    auto& table = queue.table();
    for (table.first(); !table.eof(); table.next())
        if (!plainName(table.asString("MachineName"))) __builtin_trap();
}

void range(const std::string& text) {
    const std::size_t dash = text.find('-');
    const std::string from = text.substr(0, dash);
    const std::string to = dash == std::string::npos ? from : text.substr(dash + 1);
    for (const std::string& t : {from, to}) {
        if (const auto a = ParseInetAddress(t)) {
            if (ParseInetAddress(DottedAddress(*a)) != a) __builtin_trap();
        }
    }
    const auto first = ParseInetAddress(from);
    const auto last = ParseInetAddress(to);
    // Large ranges are left to the confirmation; the fuzzer keeps to small ones.
    if (first && last && AddressRangeSize(*first, *last) > 256) return;
    MachineQueue queue;
    try {
        const std::size_t added = AddAddressRange(queue, from, to, "corp", false, false);
        if (added != queue.rowCount()) __builtin_trap();
    } catch (const QueueInputError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1)
        range(text);
    else
        names(text);
    return 0;
}
