// Paths and names that reach the SMB layer come from definitions, registry values of managed
// computers and typed input. A path parseUnc accepts must name a plain server and components
// that stay where they are, and its URL must address exactly them: every name percent-encoded
// whole, so none can add a user, a port, a query or another path level.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/live/SmbContext.h"

using namespace qs::platform::live;

namespace {

bool onlyUnreserved(const std::string& encoded) {
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const auto c = static_cast<unsigned char>(encoded[i]);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '$') continue;
        if (c != '%' || i + 2 >= encoded.size() ||
            !std::isxdigit(static_cast<unsigned char>(encoded[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(encoded[i + 2])))
            return false;
        i += 2;
    }
    return true;
}

bool plainServer(const std::string& server) {
    if (server.empty()) return false;
    for (unsigned char c : server)
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.') return false;
    return true;
}

bool staysInPlace(const std::string& component) {
    if (component.empty() || component == "." || component == "..") return false;
    for (unsigned char c : component)
        if (c < 0x20 || c == '\\' || c == '/' ||
            std::string("<>:\"|?*").find(static_cast<char>(c)) != std::string::npos)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!onlyUnreserved(percentEncode(text))) __builtin_trap();
    (void)isUncPath(text);
    UncPath path;
    if (parseUnc(text, path) != 0) return 0;
    if (!plainServer(path.server)) __builtin_trap();
    if (!path.share.empty() && !staysInPlace(path.share)) __builtin_trap();
    for (const auto& c : path.components)
        if (!staysInPlace(c)) __builtin_trap();
    for (std::size_t depth = 0; depth <= path.components.size() + 1; ++depth) {
        const std::string url = smbUrl(path, depth);
        if (url.rfind("smb://", 0) != 0) __builtin_trap();
        std::size_t slashes = 0;
        for (char c : url.substr(6)) slashes += c == '/';
        const std::size_t levels = path.share.empty() ? 1 : 1 + std::min(depth, path.components.size());
        if (slashes != levels) __builtin_trap();
    }
    (void)smbShareUrl(path);
    return 0;
}
