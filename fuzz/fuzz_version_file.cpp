// The live update's version file comes from a server; it is read only once its signature
// verifies, but its reader must still hold against any bytes: nothing but an answer (a version
// file or a reason), no exception, no crash, and a version file read names an https:// package
// with a plain file name and a version that compares equal to itself.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/LiveUpdate.h"

using namespace qs::app;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;
    const auto info = parseVersionInfo(text, "https://updates.example/q/latest.json", why);
    if (!info) {
        if (why.empty()) __builtin_trap();
    } else {
        const auto version = parseVersionNumber(info->version);
        if (!info->packageUrl.starts_with("https://") || info->packageName.empty() ||
            info->packageName.find('/') != std::string::npos || !version ||
            compareVersionNumbers(*version, *version) != 0)
            __builtin_trap();
    }
    (void)parseVersionNumber(text);
    (void)proxyBypassHosts(text);
    return 0;
}
