/*
 * Looks up a WMI property by name ignoring ASCII case, scanning every entry because the map's own
 * order is case-sensitive; gives null when no name matches.
 */
#include "platform/Wmi.h"

#include <algorithm>
#include <cctype>

#include "platform/formats/AsciiCase.h"

namespace qs::platform {

const WmiValue* WmiObject::find(const std::string& name) const {
    const auto equal = [&](const std::string& key) { return equalsNoCase(key, name); };
    for (const auto& [key, value] : properties) {
        if (equal(key)) return &value;
    }
    return nullptr;
}

}  // namespace qs::platform
