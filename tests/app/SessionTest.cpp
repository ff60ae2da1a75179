/*
 * Tests Session, which holds the chosen network (a lab directory or live) and the user's own
 * settings store, and tests how network options on the command line are parsed. The tests show a
 * Session opening its network only on the first call to network(). At that point it installs the
 * network as the process-wide current platform, and it uninstalls it when destroyed. The fixture
 * points XDG_CONFIG_HOME into a fresh directory, so the user store file is created there. The last
 * test runs the command-line program itself.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "app/Session.h"
#include "platform/UserStore.h"
#include "support/LabFixture.h"
#include "support/RunCli.h"
#include "support/TestDirectory.h"

namespace qs::app {
namespace {

namespace fs = std::filesystem;
using platform::HKey;

// An empty network name means lab. "live" combined with a lab directory is a conflict and throws.
// Names here match case exactly, so "Live" throws, unlike parseBackendText. The directory is kept
// as given.
TEST(NetworkChoiceTest, NamesAndTheirConflicts) {
    struct Case {
        const char* network;
        const char* lab;
        bool valid;
        NetworkKind kind;
    };
    const Case cases[] = {
        {"", "", true, NetworkKind::Lab},       {"lab", "/some/lab", true, NetworkKind::Lab},
        {"live", "", true, NetworkKind::Live},  {"live", "/some/lab", false, NetworkKind::Live},
        {"Live", "", false, NetworkKind::Live}, {"win32", "", false, NetworkKind::Lab},
    };
    for (const auto& c : cases) {
        // Labels any failure in this loop with the case's network and lab text.
        SCOPED_TRACE(std::string(c.network) + " / " + c.lab);
        if (!c.valid) {
            EXPECT_THROW(ParseNetworkChoice(c.network, c.lab), NetworkError);
            continue;
        }
        const NetworkChoice choice = ParseNetworkChoice(c.network, c.lab);
        EXPECT_EQ(choice.kind, c.kind);
        EXPECT_EQ(choice.labDir, c.lab);
    }
}

class SessionTest : public ::testing::Test {
protected:
    // The trailing 1 lets setenv overwrite any value already in the environment.
    void SetUp() override {
        home_ = test::freshTestDirectory("qs-session");
        ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    }
    // The variable is unset before the directory it points into is removed.
    void TearDown() override {
        ::unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(home_);
    }
    fs::path home_;
};

// The inner braces matter: the final hasCurrent check runs after the Session destructor.
// Construction alone opens nothing, and the first network() call is what installs the current
// platform.
TEST_F(SessionTest, InstallsTheChosenLabForItsLifetimeOnly) {
    test::LabFixture lab;
    lab.write();
    {
        Session session(NetworkChoice{NetworkKind::Lab, lab.dir().string()}, home_.string());
        EXPECT_FALSE(session.networkOpen());
        EXPECT_FALSE(platform::hasCurrent());
        platform::Platform& network = session.network();
        EXPECT_TRUE(platform::hasCurrent());
        EXPECT_EQ(&platform::current(), &network);
        std::string name;
        ASSERT_EQ(platform::current().local.getComputerName(name), 0u);
        EXPECT_EQ(name, "ADMIN01");  // the lab's operator computer is the local computer
        EXPECT_NE(session.networkDescription().find(lab.dir().string()), std::string::npos);
    }
    EXPECT_FALSE(platform::hasCurrent());
}

// The program's own settings go to the real user's store, never into the lab's operator
// computer, and survive a change of lab.
TEST_F(SessionTest, TheUsersSettingsStoreIsNotTheLabsLocalComputer) {
    test::LabFixture lab;
    lab.write();
    {
        Session session(NetworkChoice{NetworkKind::Lab, lab.dir().string()}, home_.string());
        platform::Platform& network = session.network();
        platform::Registry& store = session.userStore();
        EXPECT_EQ(&platform::userStore(), &store);
        EXPECT_NE(&store, &network.registry);

        HKey key = 0;
        ASSERT_EQ(store.createKey(platform::kHkeyCurrentUser, "Software\\Quillsend\\Settings",
                                  platform::kKeyAllAccess, nullptr, key),
                  0u);
        ASSERT_EQ(store.setValue(key, "AlwaysPing", test::textValue("0")), 0u);
        store.closeKey(key);

        // The same key path is looked up in the lab's own current-user hive and must not be found
        // there.
        HKey labUser = 0;
        ASSERT_EQ(network.registry.connectRegistry("", platform::kHkeyCurrentUser, labUser), 0u);
        HKey found = 0;
        EXPECT_NE(
            network.registry.openKey(labUser, "Software\\Quillsend\\Settings", platform::kKeyRead, found),
            0u);
        network.registry.closeKey(labUser);
    }
    // Once the session has ended, the user store is uninstalled. Its file is left at
    // $XDG_CONFIG_HOME/Quillsend/UserRegistry.reg.
    EXPECT_FALSE(platform::hasUserStore());
    EXPECT_TRUE(fs::exists(home_ / "config" / "Quillsend" / "UserRegistry.reg"));
}

// Opening a lab directory that does not exist throws NetworkError with a one-line message. A
// failed open installs no current platform.
TEST_F(SessionTest, ANetworkThatCannotBeOpenedIsOneLineForTheUser) {
    Session missing(NetworkChoice{NetworkKind::Lab, (home_ / "no-such-lab").string()}, home_.string());
    try {
        missing.network();
        FAIL() << "a missing lab opened";
    } catch (const NetworkError& e) {
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
    EXPECT_FALSE(platform::hasCurrent());
}

// The description reads the same before and after the live network is opened.
TEST_F(SessionTest, TheLiveNetworkOpensAndSaysWhatLinuxCannotServe) {
    {
        Session live(NetworkChoice{NetworkKind::Live, ""}, home_.string());
        EXPECT_EQ(live.networkDescription(), "live network");
        platform::Platform& network = live.network();
        EXPECT_TRUE(live.networkOpen());
        EXPECT_EQ(&platform::current(), &network);
        EXPECT_EQ(live.networkDescription(), "live network");
        // WMI has no client on Linux: a clear refusal, never an answer made up.
        const auto wmi = network.wmi.queryFirst("PC01", "root\\cimv2", "Select * from Win32_BIOS", {});
        EXPECT_NE(wmi.connectStatus, 0u);
        EXPECT_EQ(wmi.connectError, "not available from Linux: WMI");
        EXPECT_FALSE(wmi.first.has_value());
    }
    EXPECT_FALSE(platform::hasCurrent());
}

// An unknown --network value ends the program with exit code 2 and a single line on stderr naming
// the accepted choices.
TEST_F(SessionTest, TheCommandLineRefusesAnUnknownNetworkOnOneLine) {
    const auto r = test::runCli({"--data-dir", home_.string(), "--network", "wan", "variables", "PC01"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "Unknown network \"wan\" (use lab or live)\n");
}

}  // namespace
}  // namespace qs::app
