/*
 * Keeps integers, booleans and binary blobs in the registry under the current user, much as an ini
 * file does: a section is a subkey of basePath_ and an ident is a value name. Every read and write
 * opens its key, acts and closes it again, so no key stays open between calls. Reads fall back to
 * a default or nullopt on any failure, and writes create missing keys and give back no result.
 * Integers and booleans are stored as NUL-terminated decimal text.
 */
#include "zyn/RegIni.h"

#include <charconv>

#include "platform/Win32.h"

namespace qs::zyn {

RegIniFile::RegIniFile(platform::Registry& registry, std::string basePath)
    : registry_(registry), basePath_(std::move(basePath)) {}

// An empty section means the base key itself; base "Base" and section "Win" give "Base\Win".
std::string RegIniFile::keyOf(const std::string& section) const {
    if (section.empty()) return basePath_;
    if (basePath_.empty()) return section;
    return basePath_ + "\\" + section;
}

bool RegIniFile::sectionExists(const std::string& section) const {
    platform::HKey key = 0;
    // A key that opens for reading counts as existing.
    if (registry_.openKey(platform::kHkeyCurrentUser, keyOf(section), platform::kKeyRead, key) != 0)
        return false;
    registry_.closeKey(key);
    return true;
}

std::optional<platform::RegValue> RegIniFile::query(const std::string& section,
                                                    const std::string& ident) const {
    platform::HKey key = 0;
    if (registry_.openKey(platform::kHkeyCurrentUser, keyOf(section), platform::kKeyRead, key) != 0)
        return std::nullopt;
    platform::RegValue value;
    const platform::Status status = registry_.queryValue(key, ident, value);
    registry_.closeKey(key);
    // The key is closed before the status is looked at, so it is closed on both paths.
    if (status != 0) return std::nullopt;
    return value;
}

int RegIniFile::readInteger(const std::string& section, const std::string& ident, int defaultValue) const {
    const std::optional<platform::RegValue> value = query(section, ident);
    // Only text values are read as integers; a value of any other type gives the default.
    if (!value || (value->type != platform::kRegSz && value->type != platform::kRegExpandSz))
        return defaultValue;
    std::string text(value->data.begin(), value->data.end());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    int number = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    // The whole text must be a number that fits an int: "12" reads 12, while "12a", " 12" or an
    // empty value give the default.
    if (text.empty() || error != std::errc() || stop != end) return defaultValue;
    return number;
}

bool RegIniFile::readBool(const std::string& section, const std::string& ident, bool defaultValue) const {
    // Any nonzero integer reads true; a missing or non-numeric value gives defaultValue.
    return readInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

std::optional<std::vector<std::uint8_t>> RegIniFile::readBinary(const std::string& section,
                                                                const std::string& ident) const {
    std::optional<platform::RegValue> value = query(section, ident);
    if (!value || value->type != platform::kRegBinary) return std::nullopt;
    // Moves the blob out of the queried value instead of copying it.
    return std::move(value->data);
}

void RegIniFile::store(const std::string& section, const std::string& ident,
                       const platform::RegValue& value) {
    platform::HKey key = 0;
    // A key that cannot be created or opened makes the write do nothing, and no error is given
    // back.
    if (registry_.createKey(platform::kHkeyCurrentUser, keyOf(section), platform::kKeyAllAccess, nullptr,
                            key) != 0)
        return;
    registry_.setValue(key, ident, value);
    registry_.closeKey(key);
}

void RegIniFile::writeInteger(const std::string& section, const std::string& ident, int value) {
    const std::string text = std::to_string(value);
    platform::RegValue data{platform::kRegSz, std::vector<std::uint8_t>(text.begin(), text.end())};
    // Stored with a terminating NUL, which readInteger strips again.
    data.data.push_back(0);
    store(section, ident, data);
}

void RegIniFile::writeBool(const std::string& section, const std::string& ident, bool value) {
    // Stored as "1" or "0", so readBool and readInteger read the same value.
    writeInteger(section, ident, value ? 1 : 0);
}

void RegIniFile::writeBinary(const std::string& section, const std::string& ident,
                             const std::vector<std::uint8_t>& data) {
    store(section, ident, platform::RegValue{platform::kRegBinary, data});
}

}  // namespace qs::zyn
