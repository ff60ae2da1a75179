#include "platform/Wmi.h"

#include <algorithm>
#include <cctype>

namespace qs::platform {

const WmiValue* WmiObject::find(const std::string& name) const {
    const auto equal = [&](const std::string& key) {
        return key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    };
    for (const auto& [key, value] : properties) {
        if (equal(key)) return &value;
    }
    return nullptr;
}

}  // namespace qs::platform
