/*
 * Tests who sees the fetch-variables feature. fetchVariablesShownFor compares the name an
 * administrator set with the current user's name. readFetchVariablesUser and fetchVariablesShown
 * read that name from a UserRegistry kept in a file in a temporary folder. FixedUser replaces the
 * local-system calls, answering either a fixed user name or a failing status. put writes the
 * setting under the settings key, and the last test checks that OK in the settings editor keeps
 * that value.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/FetchVariablesUser.h"
#include "app/Settings.h"
#include "app/UserRegistry.h"
#include "platform/formats/RegFile.h"
#include "support/TestDirectory.h"

namespace fs = std::filesystem;
using namespace qs::app;
using namespace qs::platform;

namespace {

// The user the program runs as; a name that cannot be read answers an error.
class FixedUser final : public LocalSystem {
public:
    explicit FixedUser(std::optional<std::string> name) : name_(std::move(name)) {}
    Status getComputerName(std::string& name) override {
        name = "ADMINPC";
        return 0;
    }
    Status getUserName(std::string& name) override {
        // A non-zero status, so the code under test gets no user name.
        if (!name_) return 1326;
        name = *name_;
        return 0;
    }
    OsVersionInfo getVersionEx() override { return {}; }
    std::string expandEnvironmentStrings(const std::string& text) override { return text; }
    std::chrono::system_clock::time_point now() override { return {}; }
    bool sleep(std::chrono::milliseconds) override { return true; }
    std::uint32_t randomBetween(std::uint32_t low, std::uint32_t) override { return low; }

private:
    std::optional<std::string> name_;
};

class FetchVariablesUserTest : public qs::test::FolderTest {
protected:
    FetchVariablesUserTest() : FolderTest("qs-fetch-user") {}
    void SetUp() override {
        FolderTest::SetUp();
        // Each test gets a fresh store in its own folder, and TearDown releases the store before
        // the folder goes.
        store_.emplace(fs::path(path("UserRegistry.reg")));
    }
    void TearDown() override {
        store_.reset();
        FolderTest::TearDown();
    }

    void put(const RegValue& value) {
        HKey key = 0;
        // A failed ASSERT here ends only put; the calling test records the failure and goes on.
        ASSERT_EQ(store_->createKey(kHkeyCurrentUser, kSettingsKey, kKeyAllAccess, nullptr, key), 0u);
        ASSERT_EQ(store_->setValue(key, kFetchVariablesUserValue, value), 0u);
        store_->closeKey(key);
    }

    std::optional<UserRegistry> store_;
};

}  // namespace

TEST(FetchVariablesShownFor, OnlyTheNamedUserWithoutRegardToCase) {
    struct Case {
        const char* named;
        const char* current;
        bool shown;
    };
    // An empty name hides the feature. The match ignores case but nothing else, so a domain prefix
    // or a leading blank makes it fail.
    const Case cases[] = {
        {"", "jdoe", false},           {"", "", false},          {"jdoe", "", false},
        {"jdoe", "jdoe", true},        {"JDoe", "jdoe", true},   {"jdoe", "jdoe2", false},
        {"jdoe", "CORP\\jdoe", false}, {" jdoe", "jdoe", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fetchVariablesShownFor(c.named, c.current), c.shown) << c.named << " / " << c.current;
}

TEST_F(FetchVariablesUserTest, HiddenUntilAnAdministratorNamesTheUser) {
    FixedUser jdoe("jdoe");
    EXPECT_EQ(readFetchVariablesUser(*store_), "");
    EXPECT_FALSE(fetchVariablesShown(*store_, jdoe));
    // Reading the setting must not create the store's file.
    EXPECT_FALSE(fs::exists(fs::path(path("UserRegistry.reg"))));  // asking writes nothing

    put(regString("JDOE"));
    EXPECT_EQ(readFetchVariablesUser(*store_), "JDOE");
    EXPECT_TRUE(fetchVariablesShown(*store_, jdoe));
    FixedUser other("asmith");
    EXPECT_FALSE(fetchVariablesShown(*store_, other));
    FixedUser unknown(std::nullopt);
    // A user name that cannot be read hides the feature rather than matching anyone.
    EXPECT_FALSE(fetchVariablesShown(*store_, unknown));
}

TEST_F(FetchVariablesUserTest, AValueThatIsNoTextNamesNobody) {
    FixedUser jdoe("jdoe");
    // A DWORD is not text and names nobody, while an expandable string counts as a name.
    put(regDword(1));
    EXPECT_EQ(readFetchVariablesUser(*store_), "");
    EXPECT_FALSE(fetchVariablesShown(*store_, jdoe));
    put(regString("jdoe", kRegExpandSz));
    EXPECT_TRUE(fetchVariablesShown(*store_, jdoe));
}

TEST_F(FetchVariablesUserTest, TheSettingsOkLeavesTheNamedUserInPlace) {
    put(regString("jdoe"));
    SettingsInForce settings;
    settings.loadAtStart(*store_);
    SettingsEditor editor(settings);
    editor.open();
    // Changing an unrelated setting and pressing OK must neither rewrite nor drop the named user.
    editor.setMultiThreads(3);
    ASSERT_TRUE(editor.ok(*store_).ok);
    EXPECT_EQ(readFetchVariablesUser(*store_), "jdoe");
}
