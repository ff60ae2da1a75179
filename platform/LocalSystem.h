#pragma once
// The computer the program runs on, and the program's sense of time. Mirrors:
//   getComputerName           GetComputerName (NetBIOS name, upper case)
//   getUserName               GetUserName
//   getVersionEx              GetVersionEx (platform id, major, minor)
//   expandEnvironmentStrings  ExpandEnvironmentStrings
//   now                       GetLocalTime / Now
//   sleep                     Sleep (ends early for an abandoned worker; see Abandon.h)
//   randomBetween             the random start delays of the workers
// In the lab backend "the local computer" is the lab's operator computer. Tests inject a
// clock and a sleeper so no test waits for real time.

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/Win32.h"

namespace qs::platform {

struct OsVersionInfo {
    std::uint32_t platformId = kVerPlatformWin32Nt;
    std::uint32_t majorVersion = 5;
    std::uint32_t minorVersion = 1;
    std::uint32_t buildNumber = 2600;
};

class LocalSystem {
public:
    virtual ~LocalSystem() = default;

    virtual Status getComputerName(std::string& name) = 0;
    virtual Status getUserName(std::string& name) = 0;
    virtual OsVersionInfo getVersionEx() = 0;
    // %NAME% references of the local environment replaced; unknown ones are left as they
    // are (like ExpandEnvironmentStrings).
    virtual std::string expandEnvironmentStrings(const std::string& text) = 0;

    virtual std::chrono::system_clock::time_point now() = 0;
    // false when the sleep ended early because the calling worker was abandoned.
    virtual bool sleep(std::chrono::milliseconds duration) = 0;
    // Uniform in [low, high].
    virtual std::uint32_t randomBetween(std::uint32_t low, std::uint32_t high) = 0;
};

}  // namespace qs::platform
