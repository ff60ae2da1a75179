/*
 * Answers questions about the machine the program runs on: its host name cut to NetBIOS form, the
 * effective user, a fixed NT-family version, %NAME% expansion from the environment, the system
 * clock, sleeps that end for an abandoned thread, and a shared random generator seeded once. The
 * host-name source is injected, and gethostname is used when none is given.
 */
#include "platform/live/LiveLocal.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/Abandon.h"
#include "platform/LastOsError.h"
#include "platform/formats/AsciiCase.h"

namespace qs::platform::live {

namespace {
std::string systemHostName() {
    char buffer[256] = {};
    // The buffer is zeroed and one byte is kept back, so the name stays terminated even if
    // gethostname truncates it.
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return {};
    return buffer;
}
}  // namespace

LiveLocal::LiveLocal(std::function<std::string()> hostName)
    : hostName_(hostName ? std::move(hostName) : std::function<std::string()>(systemHostName)),
      random_(std::random_device{}()) {}

std::string LiveLocal::netBiosName(const std::string& hostName) {
    // "web01.example.com" becomes "WEB01"; a first label longer than 15 characters is cut to its
    // first 15.
    std::string name = hostName.substr(0, hostName.find('.'));
    if (name.size() > 15) name.resize(15);
    return toUpper(name);
}

Status LiveLocal::getComputerName(std::string& name) {
    name = netBiosName(hostName_());
    if (name.empty()) {
        SetLastOsErrorDetail("the host name of this computer could not be read");
        SetLastOsError(kErrorNotSupported);
        return kErrorNotSupported;
    }
    return 0;
}

Status LiveLocal::getUserName(std::string& name) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // A non-zero result, a missing entry or an empty name all fall back to the USER variable.
    const int rc = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
    if (rc == 0 && found && found->pw_name && *found->pw_name) {
        name = found->pw_name;
        return 0;
    }
    // An account without a passwd entry (a container's bare uid): the login name is all
    // that is left.
    if (const char* user = std::getenv("USER"); user && *user) {
        name = user;
        return 0;
    }
    SetLastOsErrorDetail("the user of this process has no account name");
    SetLastOsError(kErrorNoToken);
    return kErrorNoToken;
}

OsVersionInfo LiveLocal::getVersionEx() {
    OsVersionInfo info;
    info.platformId = kVerPlatformWin32Nt;
    info.majorVersion = 0;
    info.minorVersion = 0;
    info.buildNumber = 0;
    return info;
}

std::string LiveLocal::expandEnvironmentStrings(const std::string& text) {
    std::string result;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto open = text.find('%', i);
        if (open == std::string::npos) break;
        const auto close = text.find('%', open + 1);
        if (close == std::string::npos) break;
        const std::string name = text.substr(open + 1, close - open - 1);
        // An empty name between two adjacent % signs is never looked up. "%%PATH%" gives "%" and
        // then the value of PATH, because the second % opens the next reference.
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        result.append(text, i, open - i);
        if (value) {
            result += value;
            i = close + 1;
        } else {
            // Unknown: kept as written, and its closing % may open the next reference.
            result += '%';
            result += name;
            // Resuming at the closing %, not after it, lets that sign start the next reference.
            i = close;
        }
    }
    result.append(text, i, std::string::npos);
    return result;
}

std::chrono::system_clock::time_point LiveLocal::now() {
    return std::chrono::system_clock::now();
}

bool LiveLocal::sleep(std::chrono::milliseconds duration) {
    return interruptibleSleep(duration);
}

std::uint32_t LiveLocal::randomBetween(std::uint32_t low, std::uint32_t high) {
    // Swapped bounds are accepted, so (9, 3) draws from 3 to 9 inclusive.
    if (high < low) std::swap(low, high);
    // The lock serialises the draws, because all threads share one generator.
    std::lock_guard guard(randomLock_);
    return std::uniform_int_distribution<std::uint32_t>(low, high)(random_);
}

}  // namespace qs::platform::live
