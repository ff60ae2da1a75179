/*
 * Turns what the user types into machine queue rows: computer names, one per line, and IPv4
 * address ranges. Both adders check all of their input before they touch the queue. A refusal is
 * thrown as QueueInputError, whose caption and text are ready for a message dialog. A large range
 * throws LargeRangeError instead, so the caller can ask the user and call again with the range
 * confirmed. Once the checks pass, the queue is emptied if asked, the rows are appended and the
 * table moves to its first row.
 */
#include "queue/QueueInput.h"

#include <vector>

#include "platform/formats/AsciiCase.h"
#include "platform/formats/TextEncoding.h"
#include "zyn/MachineName.h"

namespace qs::queue {

namespace {

// Blank as trimming sees it: nothing but blanks and control characters.
bool isBlank(std::string_view line) {
    // Bytes are compared unsigned, so any byte of 0x80 or above, such as part of a UTF-8
    // character, makes the line non-blank.
    for (char c : line)
        if (static_cast<unsigned char>(c) > ' ') return false;
    return true;
}

// A memo's lines: CR LF, LF and CR each end one.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // Each terminator closes the line before it, empty or not: a LF LF b gives three lines
            // with an empty middle one, which the caller skips as blank.
            lines.push_back(std::move(current));
            current.clear();
            // CR followed by LF is one terminator, not two, so Windows text yields no empty lines
            // in between.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            current += c;
        }
    }
    // Text after the last terminator counts only when it is non-empty, so a trailing newline adds
    // no line.
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): an accented capital letter
// takes two bytes but counts once.
std::size_t characterCount(std::string_view text) {
    std::size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// The value of a hex digit in either case, or -1; the caller compares it with the base, so 'a'
// ends a decimal part.
int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

// The text is also the runtime_error message, so what() gives the same words as the dialog.
QueueInputError::QueueInputError(std::string caption, std::string text)
    : std::runtime_error(text), caption_(std::move(caption)), text_(std::move(text)) {}

// The message breaks lines with CR like the others; for 70000 addresses it begins "The range holds
// 70000 addresses, more than 65536."
LargeRangeError::LargeRangeError(std::uint64_t addressCount)
    : QueueInputError(
          kLargeRangeCaption,
          "The range holds " + std::to_string(addressCount) + " addresses, more than " +
              std::to_string(kLargeRangeLimit) +
              ".\rAdding them all takes much memory and a long run.\r\rDo you want to add them?\r"),
      count_(addressCount) {}

std::size_t AddMachinesByName(MachineQueue& queue, const std::string& provider, const std::string& domain,
                              const std::string& names, bool emptyFirst) {
    // Checked before any line is read, so an empty field is refused even when every name is fine.
    if (provider.empty() || domain.empty() || names.empty())
        throw QueueInputError(kRequiredFieldsCaption, kRequiredFieldsText);
    // Collected first and appended only once every line has passed, so one bad line leaves the
    // queue exactly as it was.
    std::vector<std::string> machines;
    for (const std::string& line : splitLines(names)) {
        if (isBlank(line)) continue;
        const std::string machine = platform::toUpper(line);
        // "\\" alone names no computer, and without its prefix it would be the local one.
        if (!zyn::IsSafeMachineName(machine) || isBlank(zyn::ExcludeUncPrefix(machine)) ||
            characterCount(machine) > kQueueMachineNameSize)
            throw QueueInputError(kInvalidNameCaption,
                                  "Invalid machine name: " + platform::printableLine(line) + "\r");
        machines.push_back(machine);
    }
    // The queue is emptied only here, after validation, so refused input never empties it.
    if (emptyFirst) queue.Clear();
    const std::string upperDomain = platform::toUpper(domain);
    // Lives until the function returns, so it spans every append and the move to the first row.
    const zyn::ControlsDisabled quiet(queue.table());
    for (const std::string& machine : machines)
        queue.AppendQueueRow(provider, upperDomain, machine, kStatusOnline, "", "");
    queue.table().first();
    return machines.size();
}

std::optional<std::uint32_t> ParseInetAddress(std::string_view text) {
    // Up to four dotted parts, each held in 64 bits so it can be checked against 0xFFFFFFFF before
    // it is narrowed.
    std::uint64_t parts[4] = {};
    std::size_t count = 0;
    std::size_t at = 0;
    for (;;) {
        // Every part must start with a decimal digit, so an empty text, a leading blank and "1..2"
        // are all refused here.
        if (at >= text.size() || text[at] < '0' || text[at] > '9') return std::nullopt;
        int base = 10;
        // A leading 0 selects octal and 0x selects hex: "010" is 8, "0x10" is 16, and a lone "0"
        // reads as octal zero.
        if (text[at] == '0') {
            ++at;
            base = 8;
            if (at < text.size() && (text[at] == 'x' || text[at] == 'X')) {
                base = 16;
                ++at;
            }
        }
        std::uint64_t value = 0;
        while (at < text.size()) {
            const int d = digitValue(text[at]);
            if (d < 0 || d >= base) {
                // 8 and 9 in an octal part make the whole text invalid, as the parser has it.
                if (base == 8 && (text[at] == '8' || text[at] == '9')) return std::nullopt;
                break;
            }
            value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
            // Stops as soon as a part exceeds 32 bits; the value is then at most 0xFFFFFFFF, so
            // the next multiply and add cannot overflow 64 bits.
            if (value > 0xFFFFFFFFull) return std::nullopt;
            ++at;
        }
        parts[count++] = value;
        if (at < text.size() && text[at] == '.') {
            // A dot after the fourth part is refused, so "1.2.3.4.5" does not parse.
            if (count == 4) return std::nullopt;
            ++at;
            continue;
        }
        break;
    }
    if (at < text.size() && !isSpace(text[at])) return std::nullopt;
    // The last part fills the bytes the parts before it leave.
    const std::uint64_t limits[4] = {0xFFFFFFFFull, 0xFFFFFFull, 0xFFFFull, 0xFFull};
    const std::uint64_t last = parts[count - 1];
    if (last > limits[count - 1]) return std::nullopt;
    std::uint64_t address = last;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (parts[i] > 0xFF) return std::nullopt;
        // Part i goes into byte i counted from the top, and each earlier part must fit in one
        // byte, so "1.2.3" gives 1.2.0.3.
        address |= parts[i] << (24 - 8 * i);
    }
    return static_cast<std::uint32_t>(address);
}

std::string DottedAddress(std::uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::uint64_t AddressRangeSize(std::uint32_t from, std::uint32_t to) {
    return from > to ? 0 : static_cast<std::uint64_t>(to) - from + 1;
}

std::size_t AddAddressRange(MachineQueue& queue, const std::string& from, const std::string& to,
                            const std::string& domain, bool emptyFirst, bool largeRangeConfirmed) {
    if (from.empty() || to.empty()) throw QueueInputError(kRangeInvalidCaption, kRangeInvalidText);
    // An address that does not parse would count as 255.255.255.255 and so turn a typing slip into
    // a range to the end of the address space: it is refused instead.
    const auto first = ParseInetAddress(from);
    const auto last = ParseInetAddress(to);
    if (!first || !last) throw QueueInputError(kRangeInvalidCaption, kRangeInvalidText);
    const std::uint64_t size = AddressRangeSize(*first, *last);
    if (size > kLargeRangeLimit && !largeRangeConfirmed) throw LargeRangeError(size);

    // The queue is emptied only after both addresses have parsed and the size was accepted or
    // confirmed.
    if (emptyFirst) queue.Clear();
    const std::string rangeDomain = domain.empty() ? kEmptyRangeDomain : domain;
    std::size_t added = 0;
    const zyn::ControlsDisabled quiet(queue.table());
    for (std::uint64_t a = *first; size != 0 && a <= *last; ++a) {
        const auto address = static_cast<std::uint32_t>(a);
        // The broadcast address would go in with an empty name, which stands for this computer.
        if (address == 0xFFFFFFFFu) continue;
        queue.AppendQueueRow(kDefaultProvider, rangeDomain, DottedAddress(address), kStatusUnknown, "", "");
        ++added;
    }
    queue.table().first();
    // Because the broadcast address is skipped, this can be one less than the range size.
    return added;
}

}  // namespace qs::queue
