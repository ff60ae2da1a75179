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
    explicit CuedRegistry(qs::platform::Registry& inner) : inner_(inner) {}

    std::function<std::optional<Status>(const std::string& subKey)> onOpen;
    std::function<void()> onLoad;

    Status connectRegistry(const std::string& machineName, HKey root, HKey& result) override {
        return inner_.connectRegistry(machineName, root, result);
    }
    Status openKey(HKey parent, const std::string& subKey, std::uint32_t samDesired, HKey& result) override {
        if (onOpen)
            if (const auto cued = onOpen(subKey)) return *cued;
        return inner_.openKey(parent, subKey, samDesired, result);
    }
    Status createKey(HKey parent, const std::string& subKey, std::uint32_t samDesired,
                     const std::vector<std::uint8_t>* securityDescriptor, HKey& result, bool* created) override {
        return inner_.createKey(parent, subKey, samDesired, securityDescriptor, result, created);
    }
    Status closeKey(HKey key) override { return inner_.closeKey(key); }
    Status enumKey(HKey key, std::uint32_t index, std::string& name) override { return inner_.enumKey(key, index, name); }
    Status enumValue(HKey key, std::uint32_t index, std::string& name, qs::platform::RegValue& value) override {
        return inner_.enumValue(key, index, name, value);
    }
    Status queryInfoKey(HKey key, qs::platform::RegKeyInfo& info) override { return inner_.queryInfoKey(key, info); }
    Status queryValue(HKey key, const std::string& valueName, qs::platform::RegValue& value) override {
        return inner_.queryValue(key, valueName, value);
    }
    Status setValue(HKey key, const std::string& valueName, const qs::platform::RegValue& value) override {
        return inner_.setValue(key, valueName, value);
    }
    Status deleteValue(HKey key, const std::string& valueName) override { return inner_.deleteValue(key, valueName); }
    Status deleteKey(HKey parent, const std::string& subKey) override { return inner_.deleteKey(parent, subKey); }
    Status loadKey(HKey key, const std::string& subKey, const std::string& hiveFile) override {
        if (onLoad) onLoad();
        return inner_.loadKey(key, subKey, hiveFile);
    }
    Status unloadKey(HKey key, const std::string& subKey) override { return inner_.unloadKey(key, subKey); }

private:
    qs::platform::Registry& inner_;
};

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class FetchVariablesStepsTest : public ::testing::Test {
protected:
    FetchVariablesStepsTest() {
        lab.computer("ADMIN01");
        const std::string lastUser =
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon]\n"
            "\"DefaultUserName\"=\"jdoe\"\n\"DefaultDomainName\"=\"CORP\"\n";
        lab.computer("PC7").reg(lastUser).loggedOn("CORP\\jdoe", LabFixture::corpSid(1106));
        lab.computer("PC8").reg(lastUser).profile(LabFixture::corpSid(1106), "jdoe");
        auto& p = lab.platform();
        registry = std::make_unique<CuedRegistry>(p.registry);
        cued = std::make_unique<qs::platform::Platform>(qs::platform::Platform{
            *registry, p.services, p.netapi, p.security, p.wnet, p.icmp, p.resolver, p.wmi, p.files, p.local});
        scope = std::make_unique<qs::platform::ScopedPlatform>(*cued);
        qs::zyn::ResetLocalComputerName();
        qs::zyn::ClearLastError();
    }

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
    int logonQuestions = 0;
};

TEST_F(FetchVariablesStepsTest, AUserGoneBetweenTheLogonQuestionAndTheUserQuestionEndsTheComputer) {
    registry->onOpen = [&](const std::string& subKey) -> std::optional<Status> {
        // Each logon question opens the user's SID_Classes key: the first finds it.
        if (endsWith(subKey, "_Classes") && ++logonQuestions > 1) return qs::platform::kErrorFileNotFound;
        return std::nullopt;
    };
    EXPECT_EQ(fetchFailure("PC7"), "Failed to Fetch Current User Info");
}

TEST_F(FetchVariablesStepsTest, AnErrorWhileLoadingTheLastUsersHiveEndsTheComputer) {
    registry->onLoad = [] { throw std::runtime_error("hive service gone"); };
    EXPECT_EQ(fetchFailure("PC8"), "Failed to Load Profile Image to Registry Hive");
}

TEST_F(FetchVariablesStepsTest, AnErrorWhileAskingForTheSystemEndsTheComputerAndUnloadsTheHive) {
    bool hiveLoaded = false;
    registry->onLoad = [&] { hiveLoaded = true; };
    registry->onOpen = [&](const std::string& subKey) -> std::optional<Status> {
        if (hiveLoaded && subKey == "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion")
            throw std::runtime_error("registry gone");
        return std::nullopt;
    };
    EXPECT_EQ(fetchFailure("PC8"), "Failed to Query Installed OS");

    ASSERT_TRUE(hiveLoaded);
    registry->onOpen = nullptr;
    EXPECT_FALSE(qs::zyn::UserHiveKeyExists("PC8", LabFixture::corpSid(1106)));
}

}  // namespace
