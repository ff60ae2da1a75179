#pragma once
// The INI-style view of a registry key that the program's preferences and grid layouts are
// kept in: a "section" is a sub-key of the base key (an empty section is the key itself) and an
// "ident" a value name. Numbers and booleans are kept as their decimal text ("1"/"0"), so a
// user can read and edit them; a missing or unreadable value reads as the caller's default.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Registry.h"

namespace qs::zyn {

class RegIniFile {
public:
    // basePath: below HKEY_CURRENT_USER, without a leading backslash.
    RegIniFile(platform::Registry& registry, std::string basePath);

    const std::string& basePath() const { return basePath_; }
    bool sectionExists(const std::string& section) const;

    int readInteger(const std::string& section, const std::string& ident, int defaultValue) const;
    // False only for a stored 0.
    bool readBool(const std::string& section, const std::string& ident, bool defaultValue) const;
    std::optional<std::vector<std::uint8_t>> readBinary(const std::string& section,
                                                        const std::string& ident) const;

    // Writes create the section; a failed write is ignored (the setting then keeps its old value).
    void writeInteger(const std::string& section, const std::string& ident, int value);
    void writeBool(const std::string& section, const std::string& ident, bool value);
    void writeBinary(const std::string& section, const std::string& ident,
                     const std::vector<std::uint8_t>& data);

private:
    std::string keyOf(const std::string& section) const;
    std::optional<platform::RegValue> query(const std::string& section, const std::string& ident) const;
    void store(const std::string& section, const std::string& ident, const platform::RegValue& value);

    platform::Registry& registry_;
    std::string basePath_;
};

}  // namespace qs::zyn
