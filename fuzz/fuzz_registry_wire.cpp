// Registry values come from the remote registry as the server sends them: text values as
// UTF-16 with any units at all (lone surrogates, NULs, an odd byte at the end). Turned into
// the UTF-8 the rest of the program reads, a text value must be valid UTF-8, and what it
// becomes must survive the way back to the wire and here again unchanged. Other kinds pass
// through untouched.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "platform/Registry.h"
#include "platform/formats/TextEncoding.h"
#include "platform/live/LiveRegistry.h"

using namespace qs::platform;
using namespace qs::platform::live;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static constexpr std::uint32_t kTypes[] = {kRegSz, kRegExpandSz, kRegMultiSz, kRegBinary, kRegDword};
    const std::uint32_t type = kTypes[data[0] % std::size(kTypes)];
    const std::vector<std::uint8_t> wire(data + 1, data + size);
    const std::vector<std::uint8_t> value = registryDataFromWire(type, wire);
    const bool text = type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
    if (!text) {
        if (value != wire) __builtin_trap();
        return 0;
    }
    const std::string_view utf8(reinterpret_cast<const char*>(value.data()), value.size());
    if (!isValidUtf8(utf8)) __builtin_trap();
    if (registryDataFromWire(type, registryDataToWire(type, value)) != value) __builtin_trap();
    return 0;
}
