/*
 * Converts security identifiers between their binary form and the dashed decimal text, and sorts
 * them into account classes by relative identifier. StringToSid screens its input with
 * IsUserSidString, then splits on dashes and parses each field as an unsigned 32-bit number;
 * SidIsOfClass reads the last sub-authority through SidRid and matches it against fixed lists per
 * class. SidToString and SidRid record a custom error message when they fail; the other functions
 * fail without recording one.
 */
#include "zyn/SecurityId.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>

#include "platform/formats/AsciiCase.h"
#include "zyn/LastError.h"

namespace qs::zyn {
namespace {

bool containsNoCase(std::string_view text, std::string_view needle) {
    const auto it = std::search(text.begin(), text.end(), needle.begin(), needle.end(), [](char a, char b) {
        return platform::toUpperAscii(a) == platform::toUpperAscii(b);
    });
    return it != text.end();
}

// Sub-authorities are unsigned 32-bit values; domain SIDs routinely use the upper half.
bool parseUnsigned32(std::string_view field, std::uint32_t& value) {
    // from_chars takes no sign, space or prefix, and ptr == end refuses trailing text, so "12a"
    // and "-1" both fail; an empty field left by a doubled or trailing dash is refused before
    // parsing.
    if (field.empty()) return false;
    const auto* end = field.data() + field.size();
    const auto [ptr, ec] = std::from_chars(field.data(), end, value);
    return ec == std::errc{} && ptr == end;
}

// Splits on every dash and keeps empty fields: "S-1-5-18" gives S, 1, 5, 18; when no dash remains,
// dash - start is huge and substr takes the rest.
std::vector<std::string_view> splitDashes(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const auto dash = text.find('-', start);
        fields.push_back(text.substr(start, dash - start));
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    return fields;
}

bool ridInClass(std::uint32_t rid, int accountClass) {
    auto oneOf = [rid](std::initializer_list<std::uint32_t> rids) {
        return std::find(rids.begin(), rids.end(), rid) != rids.end();
    };
    switch (accountClass) {
        case acAny:
            return true;
        case acAdministrators:
            return oneOf({500, 512, 544});
        case acUsers:
            return oneOf({513, 545});
        case acGuests:
            return oneOf({501, 514});
        case acPowerUsers:
            return rid == 547;
        case acAccountOperators:
            return rid == 548;
        case acServerOperators:
            return rid == 549;
        case acPrintOperators:
            return rid == 550;
        case acBackupOperators:
            return rid == 551;
        default:
            return accountClass > acBackupOperators;
    }
}

}  // namespace

bool SidToString(const Sid& sid, std::string& text) {
    if (!sid.isValid()) {
        RecordErrorMessage("Invalid SID Structure", false, ERR_CUSTOM_MESSAGE);
        return false;
    }
    std::uint32_t authority = 0;
    // Only authority bytes 2 to 5 are read, high byte first: for bytes 0 0 0 0 0 5 the text shows
    // 5.
    for (std::size_t i = 2; i < 6; ++i) authority = (authority << 8) | sid.authority[i];
    text = "S-" + std::to_string(sid.revision) + "-" + std::to_string(authority);
    for (std::uint32_t sub : sid.subAuthorities) text += "-" + std::to_string(sub);
    return true;
}

bool StringToSid(std::string_view text, Sid& sid) {
    if (!IsUserSidString(text, false)) return false;
    const auto fields = splitDashes(text);
    // Three fields come before the sub-authorities: "S", the revision and the authority.
    // IsUserSidString requires at least three dashes, so there are at least four fields and this
    // cannot wrap.
    const std::size_t count = fields.size() - 3;
    if (count < 1 || count > 8) return false;
    Sid parsed;
    std::uint32_t authority = 0;
    if (!parseUnsigned32(fields[2], authority)) return false;
    for (std::size_t i = 0; i < 4; ++i)
        parsed.authority[2 + i] = static_cast<std::uint8_t>(authority >> (24 - 8 * i));
    for (std::size_t i = 3; i < fields.size(); ++i) {
        std::uint32_t sub = 0;
        if (!parseUnsigned32(fields[i], sub)) return false;
        parsed.subAuthorities.push_back(sub);
    }
    // The caller's Sid is only replaced once every field has parsed, so a failure leaves it
    // unchanged.
    sid = std::move(parsed);
    return true;
}

bool SidRid(const Sid& sid, std::uint32_t& rid) {
    // By this rule a SID with one sub-authority, such as S-1-5-18, has no RID.
    if (sid.subAuthorities.size() <= 1) {
        RecordErrorMessage("SID does not contain the miminum required sub authorities.", false,
                           ERR_CUSTOM_MESSAGE);
        return false;
    }
    rid = sid.subAuthorities.back();
    return true;
}

bool SidIsOfClass(const Sid& sid, int accountClass) {
    std::uint32_t rid = 0;
    return SidRid(sid, rid) && ridInClass(rid, accountClass);
}

bool IsUserSidString(std::string_view text, bool strict) {
    // The key-name checks come first, so a SID text with a Classes suffix is refused whatever its
    // dash count.
    if (containsNoCase(text, ".default") || containsNoCase(text, "classes")) return false;
    if (text.size() < 2 || platform::toUpperAscii(text[0]) != 'S' || text[1] != '-') return false;
    const auto dashes = std::count(text.begin(), text.end(), '-');
    // Dashes are counted, not fields checked: S-1-5-18 has three and passes only the non-strict
    // test, while S-1-5-21-a-b-c-1001 has seven.
    return dashes >= (strict ? 7 : 3) && dashes <= 34;
}

}  // namespace qs::zyn
