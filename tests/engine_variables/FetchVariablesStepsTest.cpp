// The steps before the variables of a Fetch Variables run end the computer with the texts a
// run records for them: a lab registry wrapped so that one step can fail on cue.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>

#include "engine/MachineVariables.h"
#include "support/LabFixture.h"
#include "zyn/LastError.h"
#include "zyn/MachineName.h"
#include "zyn/UserProfile.h"

using namespace qs::engine;
using qs::platform::HKey;
using qs::platform::Status;
using qs::test::LabFixture;

namespace {

// Forwards everything to the lab's registry; openKey and loadKey first ask the test's hooks,
// which may answer a status of their own or throw.
class CuedRegistry : public qs::platform::Registry {
public:
    // Keeps only a reference to the lab's registry, so the lab must outlive the wrapper. In the
    // fixture below, `lab` is declared first, so it is built before the wrapper and destroyed
    // after it.
    explicit CuedRegistry(qs::platform::Registry& inner) : inner_(inner) {}

    // Called with the subkey of every openKey before the real open. A status it returns goes back
    // to the caller in place of the open, an empty optional lets the open through, and anything it
    // throws leaves openKey. If it is left empty, the wrapper only forwards.
    std::function<std::optional<Status>(const std::string& subKey)> onOpen;
    // Runs before every loadKey and cannot change its status. It can only throw or act first, for
    // example by loading the same hive itself, and the real load still runs afterwards.
    std::function<void()> onLoad;

    Status connectRegistry(const std::string& machineName, HKey root, HKey& result) override {
        return inner_.connectRegistry(machineName, root, result);
    }
    Status openKey(HKey parent, const std::string& subKey, std::uint32_t samDesired, HKey& result) override {
        // A hook that is set but returns nothing falls through to the lab's registry, so a test
        // can intercept one key by name and leave every other open untouched.
        if (onOpen)
            if (const auto cued = onOpen(subKey)) return *cued;
        return inner_.openKey(parent, subKey, samDesired, result);
    }
    Status createKey(HKey parent, const std::string& subKey, std::uint32_t samDesired,
                     const std::vector<std::uint8_t>* securityDescriptor, HKey& result,
                     bool* created) override {
        return inner_.createKey(parent, subKey, samDesired, securityDescriptor, result, created);
    }
    Status closeKey(HKey key) override { return inner_.closeKey(key); }
    Status enumKey(HKey key, std::uint32_t index, std::string& name) override {
        return inner_.enumKey(key, index, name);
    }
    Status enumValue(HKey key, std::uint32_t index, std::string& name,
                     qs::platform::RegValue& value) override {
        return inner_.enumValue(key, index, name, value);
    }
    Status queryInfoKey(HKey key, qs::platform::RegKeyInfo& info) override {
        return inner_.queryInfoKey(key, info);
    }
    Status queryValue(HKey key, const std::string& valueName, qs::platform::RegValue& value) override {
        return inner_.queryValue(key, valueName, value);
    }
    Status setValue(HKey key, const std::string& valueName, const qs::platform::RegValue& value) override {
        return inner_.setValue(key, valueName, value);
    }
    Status deleteValue(HKey key, const std::string& valueName) override {
        return inner_.deleteValue(key, valueName);
    }
    Status deleteKey(HKey parent, const std::string& subKey) override {
        return inner_.deleteKey(parent, subKey);
    }
    Status loadKey(HKey key, const std::string& subKey, const std::string& hiveFile) override {
        // The hook runs before the inner load, so anything it loads first is already present when
        // the real load happens.
        if (onLoad) onLoad();
        return inner_.loadKey(key, subKey, hiveFile);
    }
    Status unloadKey(HKey key, const std::string& subKey) override { return inner_.unloadKey(key, subKey); }

private:
    qs::platform::Registry& inner_;
};

// The size check comes first so that the offset text.size() - tail.size() cannot wrap below zero.
// For a key ending "_Classes", only the last 8 characters are compared. An empty tail matches any
// text.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class FetchVariablesStepsTest : public ::testing::Test {
protected:
    // Sets up three computers: ADMIN01 with nothing more; PC7 with a Winlogon last user who is
    // also logged on; and PC8 with the same last user but only a profile on disk, so a fetch there
    // must load the user's hive itself.
    FetchVariablesStepsTest() {
        lab.computer("ADMIN01");
        const std::string lastUser =
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon]\n"
            "\"DefaultUserName\"=\"jdoe\"\n\"DefaultDomainName\"=\"CORP\"\n";
        lab.computer("PC7").reg(lastUser).loggedOn("CORP\\jdoe", LabFixture::corpSid(1106));
        lab.computer("PC8").reg(lastUser).profile(LabFixture::corpSid(1106), "jdoe");
        // Rebuilds the platform with every lab service unchanged except the registry, which
        // becomes the cued wrapper. The ScopedPlatform then installs it, so the code under test
        // reaches the registry through the hooks.
        auto& p = lab.platform();
        registry = std::make_unique<CuedRegistry>(p.registry);
        // Built after `registry` because it takes *registry. Members are destroyed in reverse
        // order, so the scope goes first, then the platform, then the wrapper it points at.
        cued = std::make_unique<qs::platform::Platform>(
            qs::platform::Platform{*registry, p.services, p.netapi, p.security, p.wnet, p.icmp, p.resolver,
                                   p.wmi, p.files, p.local});
        scope = std::make_unique<qs::platform::ScopedPlatform>(*cued);
        // Clears state kept between calls, so a cached computer name or an error text from an
        // earlier test cannot decide the expectations here.
        qs::zyn::ResetLocalComputerName();
        qs::zyn::ClearLastError();
    }

    // Expects the fetch to fail, tags the assertion with the machine name, and returns the text
    // the run recorded so that each test compares only that text.
    std::string fetchFailure(const std::string& machine) {
        MachineVariables result;
        std::string error;
        EXPECT_FALSE(FetchMachineVariables(machine, "CORP", result, error)) << machine;
        return error;
    }

    LabFixture lab;
    std::unique_ptr<CuedRegistry> registry;
    std::unique_ptr<qs::platform::Platform> cued;
    std::unique_ptr<qs::platform::ScopedPlatform> scope;
    // Counts the _Classes opens seen by the first test's hook. Each test gets a fresh fixture, so
    // the count starts at zero.
    int logonQuestions = 0;
};

TEST_F(FetchVariablesStepsTest, AUserGoneBetweenTheLogonQuestionAndTheUserQuestionEndsTheComputer) {
    // The && short-circuits, so only _Classes opens are counted. The first open makes the count 1
    // and reaches the registry; the second makes it 2 and gets not-found, as if the user had left
    // between the two questions.
    registry->onOpen = [&](const std::string& subKey) -> std::optional<Status> {
        // Each logon question opens the user's SID_Classes key: the first finds it.
        if (endsWith(subKey, "_Classes") && ++logonQuestions > 1) return qs::platform::kErrorFileNotFound;
        return std::nullopt;
    };
    EXPECT_EQ(fetchFailure("PC7"), "Failed to Fetch Current User Info");
}

TEST_F(FetchVariablesStepsTest, AnErrorWhileLoadingTheLastUsersHiveEndsTheComputer) {
    // The exception leaves loadKey through the wrapper. The expected text shows that the fetch
    // turns it into its recorded error and returns false.
    registry->onLoad = [] { throw std::runtime_error("hive service gone"); };
    EXPECT_EQ(fetchFailure("PC8"), "Failed to Load Profile Image to Registry Hive");
}

TEST_F(FetchVariablesStepsTest, AnErrorWhileAskingForTheSystemEndsTheComputerAndUnloadsTheHive) {
    // Set by the load hook, so the open below throws only after the fetch has loaded the hive.
    // Reads of the same key before the load go through.
    bool hiveLoaded = false;
    registry->onLoad = [&] { hiveLoaded = true; };
    registry->onOpen = [&](const std::string& subKey) -> std::optional<Status> {
        // The comparison is exact and case-sensitive, so only this spelling of the key is
        // intercepted.
        if (hiveLoaded && subKey == "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion")
            throw std::runtime_error("registry gone");
        return std::nullopt;
    };
    EXPECT_EQ(fetchFailure("PC8"), "Failed to Query Installed OS");

    // Shows that the load step was reached, so the check below really shows an unload on the
    // failure path.
    ASSERT_TRUE(hiveLoaded);
    // Cleared so the existence check reads the lab registry without the throwing hook.
    registry->onOpen = nullptr;
    EXPECT_FALSE(qs::zyn::UserHiveKeyExists("PC8", LabFixture::corpSid(1106)));
}

// A hive is unloaded only by whoever loaded it: the user logged on, another worker or another
// program keeps the hive it found or loaded first.
TEST_F(FetchVariablesStepsTest, AHiveLoadedByAnotherIsStillLoadedAfterTheFetch) {
    const std::string sid = LabFixture::corpSid(1106);
    const std::string hiveFile = "C:\\Documents and Settings\\jdoe\\NTUSER.DAT";
    // Loads the hive before the fetch, acting as another loader. The fetch then finds the hive
    // loaded and must leave it.
    ASSERT_TRUE(qs::zyn::LoadUserHive("PC8", hiveFile, sid));
    MachineVariables result;
    std::string error;
    FetchMachineVariables("PC8", "CORP", result, error);
    EXPECT_TRUE(qs::zyn::UserHiveKeyExists("PC8", sid));
    ASSERT_TRUE(qs::zyn::UnloadUserHive("PC8", sid));

    // Loaded by another between the fetch's look and its own load.
    bool raced = false;
    // Loads the hive just before the fetch's own load. If that nested load passes through this
    // wrapper, it runs the hook again, and the flag makes the inner call return at once.
    registry->onLoad = [&] {
        if (raced) return;
        raced = true;
        EXPECT_TRUE(qs::zyn::LoadUserHive("PC8", hiveFile, sid));
    };
    // The fetch's own load then meets a hive that someone else loaded, and the check below shows
    // the fetch leaves that hive in place.
    FetchMachineVariables("PC8", "CORP", result, error);
    EXPECT_TRUE(raced);
    EXPECT_TRUE(qs::zyn::UserHiveKeyExists("PC8", sid));

    // Loaded by nobody else: the fetch takes away what it brought.
    registry->onLoad = nullptr;
    // Removes the hive the racing hook loaded, so this fetch finds none and loads it itself.
    ASSERT_TRUE(qs::zyn::UnloadUserHive("PC8", sid));
    ASSERT_TRUE(FetchMachineVariables("PC8", "CORP", result, error)) << error;
    EXPECT_FALSE(qs::zyn::UserHiveKeyExists("PC8", sid));
}

// A hive another program loaded (RegLoadKey without this library) is never unloaded by a
// load of this system that found it there, nor by a Fetch Variables run.
TEST_F(FetchVariablesStepsTest, AHiveAnotherProgramLoadedStaysLoaded) {
    const std::string sid = LabFixture::corpSid(1106);
    const std::string hiveFile = "C:\\Documents and Settings\\jdoe\\NTUSER.DAT";
    // This local `registry` hides the fixture member. It is the current platform's registry, which
    // is the cued wrapper with no hooks set, so these calls go straight to the lab.
    auto& registry = qs::platform::current().registry;
    HKey users = 0;
    ASSERT_EQ(registry.connectRegistry("\\\\PC8", qs::platform::kHkeyUsers, users), 0u);
    // Loads the hive with loadKey directly, not through LoadUserHive or UserHiveLoad.
    ASSERT_EQ(registry.loadKey(users, sid, hiveFile), 0u);

    {
        // Declared in its own block so its destructor runs before the check below, which then
        // shows that the destructor left the hive in place.
        qs::zyn::UserHiveLoad load;
        EXPECT_FALSE(load.Load("PC8", hiveFile, sid));
        EXPECT_EQ(qs::zyn::LastErrorText(), "The Hive for user: " + sid + " is already loaded.");
    }
    EXPECT_TRUE(qs::zyn::UserHiveKeyExists("PC8", sid));
    MachineVariables result;
    std::string error;
    FetchMachineVariables("PC8", "CORP", result, error);
    EXPECT_TRUE(qs::zyn::UserHiveKeyExists("PC8", sid));

    EXPECT_EQ(registry.unloadKey(users, sid), 0u);
    registry.closeKey(users);
}

TEST_F(FetchVariablesStepsTest, OnlyTheHiveLoadThatLoadedAHiveUnloadsIt) {
    const std::string sid = LabFixture::corpSid(1106);
    const std::string hiveFile = "C:\\Documents and Settings\\jdoe\\NTUSER.DAT";
    {
        qs::zyn::UserHiveLoad first;
        ASSERT_TRUE(first.Load("PC8", hiveFile, sid)) << qs::zyn::LastErrorText();
        EXPECT_TRUE(first.Loaded());
        {
            qs::zyn::UserHiveLoad second;
            // Passing the name with leading backslashes still reaches the same hive, so both
            // spellings of the computer name refer to the same computer.
            EXPECT_FALSE(second.Load("\\\\PC8", hiveFile, sid));
            EXPECT_EQ(qs::zyn::LastErrorText(), "The Hive for user: " + sid + " is already loaded.");
            EXPECT_FALSE(second.Loaded());
            // Unloading through a load that did not load anything reports success and leaves the
            // hive in place.
            EXPECT_TRUE(second.Unload());
            EXPECT_TRUE(qs::zyn::UserHiveKeyExists("PC8", sid));
        }
        EXPECT_TRUE(qs::zyn::UserHiveKeyExists("PC8", sid));
        // A second Load by the owner fails because the hive is present, yet Loaded stays true, so
        // the failed call does not drop what it owns.
        EXPECT_FALSE(first.Load("PC8", hiveFile, sid));
        EXPECT_TRUE(first.Loaded());
    }
    // Leaving the block destroyed `first`, which unloaded the hive it had loaded.
    EXPECT_FALSE(qs::zyn::UserHiveKeyExists("PC8", sid));

    // The logged-on user's hive is never this system's to unload.
    {
        qs::zyn::UserHiveLoad mine;
        // PC7's hive is present because the user is logged on. The refused load leaves both that
        // hive and its _Classes key in place after the block ends.
        EXPECT_FALSE(mine.Load("PC7", hiveFile, sid));
    }
    EXPECT_TRUE(qs::zyn::UserHiveKeyExists("PC7", sid));
    EXPECT_TRUE(qs::zyn::UserHiveKeyExists("PC7", sid + "_Classes"));

    // A hive that will not go yet stays the loader's to unload.
    qs::zyn::UserHiveLoad held;
    ASSERT_TRUE(held.Load("PC8", hiveFile, sid));
    qs::platform::HKey users = 0, key = 0;
    ASSERT_EQ(qs::platform::current().registry.connectRegistry("\\\\PC8", qs::platform::kHkeyUsers, users),
              0u);
    // An open handle on the hive keeps it from unloading in the lab, so Unload fails and Loaded
    // stays true, leaving the hive for a later retry.
    ASSERT_EQ(qs::platform::current().registry.openKey(users, sid, qs::platform::kKeyRead, key), 0u);
    EXPECT_FALSE(held.Unload());
    EXPECT_TRUE(held.Loaded());
    qs::platform::current().registry.closeKey(key);
    qs::platform::current().registry.closeKey(users);
    // With both handles closed, the retry unloads the hive.
    EXPECT_TRUE(held.Unload());
    EXPECT_FALSE(qs::zyn::UserHiveKeyExists("PC8", sid));
}

}  // namespace
