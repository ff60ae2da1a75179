#include "engine/ShortcutFiles.h"

#include <algorithm>
#include <cctype>

namespace qs::engine {

namespace {

std::string lowerAscii(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

std::uint8_t ShowCmdValue(const std::string& showCmd) {
    if (showCmd == "Maximized") return 3;
    if (showCmd == "Minimized") return 2;
    return 1;
}

std::string createdLinkFileName(const std::string& linkName) {
    if (lowerAscii(linkName).find(".lnk") != std::string::npos) return linkName;
    return linkName + ".lnk";
}

std::string removedLinkFileName(const std::string& linkName) {
    std::string name = linkName;
    const auto dot = name.find_last_of('.');
    const auto delimiter = name.find_last_of("\\:");
    if (dot != std::string::npos && (delimiter == std::string::npos || dot > delimiter)) name.erase(dot);
    name += ".lnk";
    if (name.front() != '\\') name.insert(name.begin(), '\\');
    return name;
}

std::string localPathOfAdminShare(const std::string& path) {
    if (path.size() < 2 || path[0] != '\\' || path[1] != '\\') return {};
    const auto serverEnd = path.find('\\', 2);
    if (serverEnd == std::string::npos || serverEnd == 2 || serverEnd + 2 >= path.size()) return {};
    const char drive = path[serverEnd + 1];
    if (!std::isalpha(static_cast<unsigned char>(drive)) || path[serverEnd + 2] != '$') return {};
    const std::size_t restAt = serverEnd + 3;
    if (restAt < path.size() && path[restAt] != '\\') return {};
    std::string local{drive, ':', '\\'};
    if (restAt + 1 < path.size()) local += path.substr(restAt + 1);
    return local;
}

}  // namespace qs::engine
