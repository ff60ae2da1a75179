#pragma once
// A security identifier as the security API hands it out (the SID structure of
// LookupAccountName / LookupAccountSid / AllocateAndInitializeSid). Kept as plain data so
// the library can build its text form, read its sub-authorities and compare SIDs without
// calling the operating system; toBytes/fromBytes give Windows' binary layout
// (revision, sub-authority count, 6-byte big-endian authority, little-endian sub-authorities).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qs::platform {

struct Sid {
    std::uint8_t revision = 1;
    std::array<std::uint8_t, 6> authority{};    // big-endian identifier authority
    std::vector<std::uint32_t> subAuthorities;  // at most 15 (SID_MAX_SUB_AUTHORITIES)

    friend bool operator==(const Sid&, const Sid&) = default;

    // IsValidSid: revision 1 and 1..15 sub-authorities.
    bool isValid() const { return revision == 1 && !subAuthorities.empty() && subAuthorities.size() <= 15; }

    std::vector<std::uint8_t> toBytes() const;
    // Reads a binary SID; nullopt when the bytes are shorter than the SID they announce.
    static std::optional<Sid> fromBytes(std::span<const std::uint8_t> bytes);

    // The standard text form S-1-5-21-... (authority in decimal when below 2^32, else 0x hex).
    std::string toString() const;
    // Parses the standard text form; nullopt for anything else. Used by backends that keep
    // SIDs as text in their data (the lab); the library has its own rules for user input.
    static std::optional<Sid> parse(const std::string& text);
};

}  // namespace qs::platform
