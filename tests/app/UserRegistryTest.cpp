/*
 * Tests UserRegistry, a registry kept in a .reg file for the current user only. The tests check
 * that values persist across instances and that key and value names match without case. They check
 * that an unreadable file is moved aside rather than overwritten, and that other hives and
 * machines are refused. They also check the default file location and the counts from
 * queryInfoKey. Each test's file sits in a "Quillsend" subfolder of a fresh directory that does
 * not exist at first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/UserRegistry.h"
#include "platform/formats/RegFile.h"
#include "support/TestDirectory.h"

using namespace qs::platform;
using qs::app::UserRegistry;
namespace fs = std::filesystem;

namespace {

class UserRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = qs::test::freshTestDirectory("qs-userreg");
        file_ = dir_ / "Quillsend" / "UserRegistry.reg";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A nonzero status returns a marker instead of a value, so a failed comparison shows whether
    // the key or the value was missing.
    static std::string read(UserRegistry& r, const std::string& key, const std::string& value) {
        HKey k = 0;
        if (r.openKey(kHkeyCurrentUser, key, kKeyRead, k)) return "<no key>";
        RegValue v;
        const Status s = r.queryValue(k, value, v);
        r.closeKey(k);
        return s ? "<no value>" : qs::platform::regText(v);
    }

    fs::path dir_;
    fs::path file_;
};

}  // namespace

// The writer lives in its own scope and is gone before the file is parsed. The lookup uses other
// cases for both names. The deleted value is already absent for a fresh instance while `again`
// still holds the key open, so the delete reaches the file at once.
TEST_F(UserRegistryTest, SettingsSurviveARestartAsARegFile) {
    {
        UserRegistry r(file_);
        HKey k = 0;
        ASSERT_EQ(r.createKey(kHkeyCurrentUser, "Software\\Quillsend\\Settings", kKeyAllAccess, nullptr, k),
                  0u);
        ASSERT_EQ(r.setValue(k, "MultiThreads", qs::platform::regDword(8)), 0u);
        ASSERT_EQ(r.setValue(k, "LastFolder", qs::platform::regString("C:\\Temp\\Zoë")), 0u);
        r.closeKey(k);
    }
    EXPECT_EQ(qs::platform::readRegFile(file_).keys.back().path,
              "HKEY_CURRENT_USER\\Software\\Quillsend\\Settings");
    UserRegistry again(file_);
    EXPECT_TRUE(again.loadError().empty());
    EXPECT_EQ(read(again, "software\\QUILLSEND\\settings", "lastfolder"), "C:\\Temp\\Zoë");
    HKey k = 0;
    ASSERT_EQ(again.openKey(kHkeyCurrentUser, "Software\\Quillsend\\Settings", kKeyAllAccess, k), 0u);
    ASSERT_EQ(again.deleteValue(k, "LastFolder"), 0u);
    EXPECT_EQ(UserRegistry(file_).loadError(), "");
    EXPECT_EQ(read(*std::make_unique<UserRegistry>(file_), "Software\\Quillsend\\Settings", "LastFolder"),
              "<no value>");
}

TEST_F(UserRegistryTest, AnUnreadableFileIsKeptAsideNotOverwritten) {
    fs::create_directories(file_.parent_path());
    std::ofstream(file_) << "this is not a registry file";
    UserRegistry r(file_);
    EXPECT_NE(r.loadError().find("UserRegistry.reg:1:"), std::string::npos) << r.loadError();
    HKey k = 0;
    ASSERT_EQ(r.createKey(kHkeyCurrentUser, "Software\\Quillsend", kKeyAllAccess, nullptr, k), 0u);
    int corrupt = 0;
    for (const auto& e : fs::directory_iterator(file_.parent_path()))
        if (e.path().filename().string().find(".corrupt-") != std::string::npos) ++corrupt;
    EXPECT_EQ(corrupt, 1);
    EXPECT_TRUE(UserRegistry(file_).loadError().empty());
}

// Another machine and HKEY_LOCAL_MACHINE return not-supported; a missing key in the user's own
// branch returns file-not-found.
TEST_F(UserRegistryTest, OnlyTheUsersOwnBranchIsServed) {
    UserRegistry r(file_);
    HKey k = 0;
    EXPECT_EQ(r.connectRegistry("\\\\PC01", kHkeyCurrentUser, k), kErrorNotSupported);
    EXPECT_EQ(r.openKey(kHkeyLocalMachine, "SOFTWARE", kKeyRead, k), kErrorNotSupported);
    EXPECT_EQ(r.openKey(kHkeyCurrentUser, "Software\\Nothing", kKeyRead, k), kErrorFileNotFound);
    EXPECT_FALSE(fs::exists(file_));  // reading never creates the file
}

// The variable is saved and restored, so later tests see the environment as it was.
TEST(UserRegistryLocation, FollowsXdgConfigHome) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/qs-xdg", 1);
    EXPECT_EQ(UserRegistry::defaultFile(), fs::path("/tmp/qs-xdg/Quillsend/UserRegistry.reg"));
    if (old)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(UserRegistryTest, QueryInfoKeyCountsAndLongestLengths) {
    UserRegistry r(file_);
    HKey k = 0;
    ASSERT_EQ(r.createKey(kHkeyCurrentUser, "Software\\Quillsend", kKeyAllAccess, nullptr, k), 0u);
    HKey sub = 0;
    // `sub` is reused, so it ends on "Lists", which has no subkeys or values, as the last checks
    // show.
    ASSERT_EQ(r.createKey(k, "Settings", kKeyAllAccess, nullptr, sub), 0u);
    ASSERT_EQ(r.createKey(k, "Lists", kKeyAllAccess, nullptr, sub), 0u);
    ASSERT_EQ(r.setValue(k, "A", qs::platform::regDword(1)), 0u);
    ASSERT_EQ(r.setValue(k, "Folder", qs::platform::regString("C:\\Temp")), 0u);
    RegKeyInfo info;
    ASSERT_EQ(r.queryInfoKey(k, info), 0u);
    EXPECT_EQ(info.subKeys, 2u);
    EXPECT_EQ(info.maxSubKeyLen, 8u);  // "Settings"
    EXPECT_EQ(info.values, 2u);
    EXPECT_EQ(info.maxValueNameLen, 6u);  // "Folder"
    // The DWORD under "A" holds 4 bytes, fewer than the string's 8, so the string sets the longest
    // value length.
    EXPECT_EQ(info.maxValueLen, 8u);      // "C:\Temp" and its NUL

    ASSERT_EQ(r.queryInfoKey(sub, info), 0u);
    EXPECT_EQ(info.subKeys, 0u);
    EXPECT_EQ(info.values, 0u);
    EXPECT_EQ(info.maxValueLen, 0u);
}
