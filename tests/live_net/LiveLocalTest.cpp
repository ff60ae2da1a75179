/*
 * Exercises LiveLocal, the Linux side of the local-machine platform calls: the computer name, user
 * name, version, environment expansion, bounded random numbers, an interruptible sleep and the
 * clock. Some cases pass a host-name function to the constructor so that the name conversion can
 * be checked with known inputs. Default-constructed objects read the real machine. The environment
 * test sets its own variables first and removes them afterwards, so it leaves no trace in later
 * tests.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "platform/Abandon.h"
#include "platform/LastOsError.h"
#include "platform/live/LiveLocal.h"

namespace qs::platform::live {
namespace {

using namespace std::chrono_literals;

TEST(LiveLocalTest, TheComputerNameIsTheHostsNetBiosName) {
    // Only the first dot-separated label counts, upper-cased and cut to 15 characters:
    // "build-agent-number-twelve" keeps its first 15, "BUILD-AGENT-NUM".
    const std::pair<const char*, const char*> cases[] = {
        {"ws01", "WS01"},
        {"ws01.corp.example", "WS01"},
        {"build-agent-number-twelve", "BUILD-AGENT-NUM"},
        {"Exactly15Chars1.x", "EXACTLY15CHARS1"},
    };
    for (const auto& [host, expected] : cases) {
        SCOPED_TRACE(host);
        LiveLocal local([h = std::string(host)] { return h; });
        std::string name;
        EXPECT_EQ(local.getComputerName(name), 0u);
        EXPECT_EQ(name, expected);
    }
    // An empty host name is a failure that clears the output, so "stale" must not survive, and it
    // leaves an error detail behind.
    LiveLocal nameless([] { return std::string(); });
    std::string name = "stale";
    EXPECT_NE(nameless.getComputerName(name), 0u);
    EXPECT_TRUE(name.empty());
    EXPECT_FALSE(TakeLastOsErrorDetail().empty());

    // The real one: never empty, never lower case, never longer than NetBIOS allows.
    LiveLocal real;
    ASSERT_EQ(real.getComputerName(name), 0u);
    EXPECT_FALSE(name.empty());
    EXPECT_LE(name.size(), 15u);
    // Converting an already converted name changes nothing, so equality shows it is upper case,
    // has no dot and has at most 15 characters.
    EXPECT_EQ(name, LiveLocal::netBiosName(name));
}

TEST(LiveLocalTest, TheUserIsTheProcesssAccount) {
    LiveLocal local;
    std::string name;
    ASSERT_EQ(local.getUserName(name), 0u);
    // The effective uid is used, so the expected name is the account the process acts as.
    const passwd* entry = ::getpwuid(::geteuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(name, entry->pw_name);
}

TEST(LiveLocalTest, LinuxIsAnNtClientOfNoWindowsVersion) {
    const OsVersionInfo v = LiveLocal().getVersionEx();
    EXPECT_EQ(v.platformId, kVerPlatformWin32Nt);
    EXPECT_EQ(v.majorVersion, 0u);
    EXPECT_EQ(v.minorVersion, 0u);
}

TEST(LiveLocalTest, EnvironmentReferencesExpandLikeWindowsDoes) {
    ::setenv("QS_LIVE_TEST_A", "alpha", 1);
    ::setenv("QS_LIVE_TEST_EMPTY", "", 1);
    ::unsetenv("QS_LIVE_TEST_UNSET");
    // An unset reference stays literal, and its closing % opens the next reference:
    // "%QS_LIVE_TEST_UNSET%QS_LIVE_TEST_A%" keeps "%QS_LIVE_TEST_UNSET" and expands
    // "%QS_LIVE_TEST_A%" to alpha.
    const std::pair<const char*, const char*> cases[] = {
        {"%QS_LIVE_TEST_A%\\x", "alpha\\x"},
        {"a%QS_LIVE_TEST_A%b%QS_LIVE_TEST_A%c", "aalphabalphac"},
        {"%QS_LIVE_TEST_UNSET%\\x", "%QS_LIVE_TEST_UNSET%\\x"},
        {"%QS_LIVE_TEST_UNSET%QS_LIVE_TEST_A%", "%QS_LIVE_TEST_UNSETalpha"},
        {"[%QS_LIVE_TEST_EMPTY%]", "[]"},
        {"100%", "100%"},
        {"%%", "%%"},
        {"no references", "no references"},
    };
    LiveLocal local;
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(local.expandEnvironmentStrings(text), expected);
    }
    ::unsetenv("QS_LIVE_TEST_A");
    ::unsetenv("QS_LIVE_TEST_EMPTY");
}

TEST(LiveLocalTest, RandomNumbersStayInTheirBounds) {
    LiveLocal local;
    std::set<std::uint32_t> seen;
    // 500 draws over five values make missing any one of them practically impossible, so all five
    // must appear.
    for (int i = 0; i < 500; ++i) {
        const auto n = local.randomBetween(10, 14);
        ASSERT_GE(n, 10u);
        ASSERT_LE(n, 14u);
        seen.insert(n);
    }
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(local.randomBetween(7, 7), 7u);
    // Reversed bounds are treated as the range 3 to 20.
    const auto swapped = local.randomBetween(20, 3);
    EXPECT_GE(swapped, 3u);
    EXPECT_LE(swapped, 20u);
}

TEST(LiveLocalTest, SleepEndsForAnAbandonedWorker) {
    LiveLocal local;
    AbandonToken token;
    // Starts true so that only a false returned by sleep can make the later check pass.
    bool finished = true;
    std::thread worker([&] {
        // Ties the token to this thread; abandoning it must cut the 60 s sleep short and make it
        // return false.
        AbandonScope scope(token);
        finished = local.sleep(60s);
    });
    std::this_thread::sleep_for(50ms);
    token.abandon();
    worker.join();  // a sleep that ignored the token would hold the test for a minute
    EXPECT_FALSE(finished);
    EXPECT_TRUE(local.sleep(1ms));
    const auto before = std::chrono::system_clock::now();
    const auto now = local.now();
    EXPECT_LE(std::chrono::abs(now - before), 5s);
}

}  // namespace
}  // namespace qs::platform::live
