#pragma once
// Security identifiers: their text form, parsing and classification by relative identifier.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/Sid.h"
#include "platform/Win32.h"

namespace qs::zyn {

using Sid = platform::Sid;

// S-<revision>-<authority>-<sub>-…, all decimal; the authority as its low 32 bits.
// An invalid SID records "Invalid SID Structure".
bool SidToString(const Sid& sid, std::string& text);

// Parses a text that passes IsUserSidString(text, false) with 1 to 8 sub-authorities.
bool StringToSid(std::string_view text, Sid& sid);

// The relative identifier (last sub-authority); a SID with fewer than two sub-authorities has none
// and records "SID does not contain the miminum required sub authorities.".
bool SidRid(const Sid& sid, std::uint32_t& rid);

enum AccountClass : int {
    acAny = 0,
    acAdministrators = 1,
    acUsers = 2,
    acGuests = 3,
    acPowerUsers = 4,
    acAccountOperators = 5,
    acServerOperators = 6,
    acPrintOperators = 7,
    acBackupOperators = 8,
};

// True when the SID's relative identifier belongs to the class; codes above 8 accept any
// relative identifier that can be read.
bool SidIsOfClass(const Sid& sid, int accountClass);

using platform::SidNameUse;

// A set over the SID_NAME_USE values 0-7.
class SidTypeSet {
public:
    constexpr SidTypeSet() = default;
    constexpr SidTypeSet(std::initializer_list<SidNameUse> types) {
        for (SidNameUse t : types) bits_ |= bit(t);
    }
    constexpr bool contains(SidNameUse type) const { return (bits_ & bit(type)) != 0; }

private:
    static constexpr std::uint8_t bit(SidNameUse t) {
        const auto n = static_cast<std::uint32_t>(t);
        return n < 8 ? static_cast<std::uint8_t>(1u << n) : 0;
    }
    std::uint8_t bits_ = 0;
};

inline constexpr SidTypeSet kUserSidTypes{SidNameUse::User};
inline constexpr SidTypeSet kGroupSidTypes{SidNameUse::Group, SidNameUse::Alias, SidNameUse::WellKnownGroup};

// A profile-like SID text: starts with "S-", names neither ".default" nor a "classes" key, and
// has 7 to 34 dashes (strict, account SIDs) or 3 to 34 (non-strict, also S-1-5-18).
bool IsUserSidString(std::string_view text, bool strict);

}  // namespace qs::zyn
