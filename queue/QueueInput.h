#pragma once
// Computers the user types into the queue: names, one per line, and IPv4 address ranges.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "queue/MachineQueue.h"

namespace qs::queue {

// A range of more addresses than this is only added when the user confirms it.
inline constexpr std::uint64_t kLargeRangeLimit = 65536;

inline constexpr const char* kRequiredFieldsCaption = "Required Fields Missing";
inline constexpr const char* kRequiredFieldsText = "Please fill required fiels!\r";
inline constexpr const char* kRangeInvalidCaption = "IP-Range Invalid";
inline constexpr const char* kRangeInvalidText = "Not a valid Range!\r";
inline constexpr const char* kInvalidNameCaption = "Invalid Machine Name";
inline constexpr const char* kLargeRangeCaption = "Large IP Range";
inline constexpr const char* kDefaultRangeDomain = "DEFAULT";  // the range dialog's first text
inline constexpr const char* kEmptyRangeDomain = "DOMAIN";     // what an emptied domain field gives

// Input the queue refuses; nothing was added. caption() and text() are what a message dialog shows.
class QueueInputError : public std::runtime_error {
public:
    QueueInputError(std::string caption, std::string text);
    const std::string& caption() const { return caption_; }
    const std::string& text() const { return text_; }

private:
    std::string caption_;
    std::string text_;
};

// A range larger than kLargeRangeLimit that was not confirmed; text() asks the question.
class LargeRangeError : public QueueInputError {
public:
    explicit LargeRangeError(std::uint64_t addressCount);
    std::uint64_t addressCount() const { return count_; }

private:
    std::uint64_t count_;
};

// "Add Computer(s)": every line of `names` that is not blank becomes a row with the provider,
// the domain in upper case, the line itself in upper case (its blanks kept), status Online and
// empty operating system and connection status. An empty provider, domain or names text is
// refused ("Please fill required fiels!"); so is a line that cannot name a computer (a path
// separator, "..", ":", a control character, nothing but the "\\" prefix, or more than 60
// characters), before anything is
// added. With emptyFirst the queue is emptied first. Answers the rows added; the first row is
// then current.
std::size_t AddMachinesByName(MachineQueue& queue, const std::string& provider, const std::string& domain,
                              const std::string& names, bool emptyFirst);

// An IPv4 address as the dotted-address parser of Windows sockets reads it (one to four parts,
// decimal, octal with a leading 0, hex with 0x; the last part fills the remaining bytes; a blank
// may end the text), in host order so that comparing numbers compares octet by octet. Nothing
// when the text does not parse.
std::optional<std::uint32_t> ParseInetAddress(std::string_view text);
std::string DottedAddress(std::uint32_t address);

// Number of addresses from `from` to `to`, both included; 0 when `from` is above `to`.
std::uint64_t AddressRangeSize(std::uint32_t from, std::uint32_t to);

// "Add IP's Address Range": every address from `from` to `to`, ascending, becomes a row with
// the default provider, the domain ("DOMAIN" when empty), the dotted address as machine name and
// status Unknown. 255.255.255.255 is the broadcast address and no computer: it is left out. An
// empty text or one that is no address is refused ("Not a valid Range!"); a range of more than
// kLargeRangeLimit addresses throws LargeRangeError unless confirmed. A range whose first
// address is above the last adds nothing. With emptyFirst the queue is emptied first (only when
// the range is accepted). Answers the rows added; the first row is then current.
std::size_t AddAddressRange(MachineQueue& queue, const std::string& from, const std::string& to,
                            const std::string& domain, bool emptyFirst, bool largeRangeConfirmed);

}  // namespace qs::queue
