#pragma once
// The Linux computer the program runs on, seen as the "local computer" of a Windows
// network: its name as a NetBIOS name (the host name's first label, upper case, at most 15
// characters), the effective user, the system clock, sleeps that end for an abandoned
// worker, and a random source shared by all threads.
//
// Linux is no Windows version: getVersionEx answers the NT platform family (the client
// speaks to Windows computers the way an NT computer does, with NT security) and version
// 0.0 build 0, which the library reads as an unknown Windows version.

#include <functional>
#include <mutex>
#include <random>

#include "platform/LocalSystem.h"

namespace qs::platform::live {

class LiveLocal final : public LocalSystem {
public:
    // hostName: where the host name comes from (tests); default gethostname.
    explicit LiveLocal(std::function<std::string()> hostName = {});

    Status getComputerName(std::string& name) override;
    Status getUserName(std::string& name) override;
    OsVersionInfo getVersionEx() override;
    std::string expandEnvironmentStrings(const std::string& text) override;
    std::chrono::system_clock::time_point now() override;
    bool sleep(std::chrono::milliseconds duration) override;
    std::uint32_t randomBetween(std::uint32_t low, std::uint32_t high) override;

    // The NetBIOS form of a host name: first label, upper case, cut to 15 characters.
    static std::string netBiosName(const std::string& hostName);

private:
    std::function<std::string()> hostName_;
    std::mutex randomLock_;
    std::mt19937 random_;
};

}  // namespace qs::platform::live
