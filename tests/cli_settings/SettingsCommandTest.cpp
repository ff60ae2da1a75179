/*
 * Drives the settings command through the inherited run helper against a per-test user registry
 * file, then checks the printed output, the exit codes and what the command left in that registry.
 * The fixture's putValue writes raw registry values directly, so a test can plant broken or
 * leftover data before it runs a command. The tests cover: show with no registry file; set with
 * the thread-count rule that switches LiveResults; refusal of bad input before anything is
 * written; reporting and repair of a value of the wrong type; and reset-dialogs deleting the
 * dialogs key.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/Settings.h"
#include "app/UserRegistry.h"
#include "cli_settings/CliUserEnvironment.h"
#include "platform/formats/RegFile.h"
#include "zyn/Dialogs.h"

using qs::app::UserRegistry;
using namespace qs::platform;

namespace {

class SettingsCommandTest : public qs::test::CliUserEnvironment {
protected:
    // Opens a fresh UserRegistry on the fixture's file for each call and sets one value under the
    // key. ASSERT_EQ inside a void helper returns only from this helper, so a failed write does
    // not by itself stop the calling test.
    void putValue(const std::string& key, const std::string& name, const RegValue& value) {
        UserRegistry store(userRegistryFile());
        HKey k = 0;
        ASSERT_EQ(store.createKey(kHkeyCurrentUser, key, kKeyAllAccess, nullptr, k), 0u);
        ASSERT_EQ(store.setValue(k, name, value), 0u);
        store.closeKey(k);
    }
};

// The exact text show prints when nothing is stored: eleven name=value lines in this order, with
// flags as 0 or 1 and EnumFileToLoad empty.
constexpr const char* kDefaults =
    "EnumFileToLoad=\n"
    "EnableWorkDomainCheck=0\n"
    "AlwaysPing=1\n"
    "CheckForAdminPrivilege=1\n"
    "CheckForRRSRunning=0\n"
    "SkipAdminAssureRights=1\n"
    "UseAltCredentials=1\n"
    "StartRegistryService=1\n"
    "LiveResults=1\n"
    "MultiThreads=1\n"
    "FollowServerFolders=0\n";

}  // namespace

TEST_F(SettingsCommandTest, ShowOnAFirstStartGivesTheDefaultsAndWritesNothing) {
    const auto shown = run({"settings", "show"});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(shown.out, kDefaults);
    EXPECT_EQ(shown.err, "");
    // Showing the defaults must not create the registry file, so a first start leaves nothing
    // behind.
    EXPECT_FALSE(std::filesystem::exists(userRegistryFile()));

    // The JSON form gives each value its own type: MultiThreads as a number, flags as true or
    // false, and EnumFileToLoad as a string. The text form prints all of them as digits or bare
    // text.
    const auto json = run({"settings", "show", "--json"});
    ASSERT_EQ(json.exitCode, 0);
    const auto j = nlohmann::json::parse(json.out);
    EXPECT_EQ(j["MultiThreads"], 1);
    EXPECT_EQ(j["AlwaysPing"], true);
    EXPECT_EQ(j["EnumFileToLoad"], "");
    EXPECT_EQ(j["FollowServerFolders"], false) << "server folders are not followed unless asked for";
}

TEST_F(SettingsCommandTest, SetWritesAsOkDoesWithTheWindowsRules) {
    // 6 is above 5, so set also turns LiveResults off. It prints both changed values, then the
    // warning line.
    const auto set = run({"settings", "set", "MultiThreads", "6"});
    EXPECT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(set.out,
              "LiveResults=0\nMultiThreads=6\n"
              "Having over 5. active threads can cause performance issue, Live results disabled.\n");

    // All eleven values are written, as strings, the way the settings window's OK writes them.
    UserRegistry store(userRegistryFile());
    const qs::app::SettingsReadResult read = qs::app::readSettings(store);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.values.multiThreads, 6);
    EXPECT_FALSE(read.values.liveResults);
    HKey key = 0;
    ASSERT_EQ(store.openKey(kHkeyCurrentUser, qs::app::kSettingsKey, kKeyRead, key), 0u);
    RegKeyInfo info;
    ASSERT_EQ(store.queryInfoKey(key, info), 0u);
    EXPECT_EQ(info.values, 11u);
    RegValue value;
    ASSERT_EQ(store.queryValue(key, "AlwaysPing", value), 0u);
    EXPECT_EQ(value.type, kRegSz);
    store.closeKey(key);

    // The name matches without regard to case, and the surrounding double quotes are stripped from
    // the value before it is stored and printed.
    EXPECT_EQ(run({"settings", "set", "enumfiletoload", "\"/srv/nets/Office.nml\""}).out,
              "EnumFileToLoad=/srv/nets/Office.nml\n");
    EXPECT_EQ(run({"settings", "set", "MultiThreads", "1"}).out, "LiveResults=1\nMultiThreads=1\n");
    EXPECT_EQ(run({"settings", "set", "AlwaysPing", "false"}).out, "AlwaysPing=0\n");
    const auto shown = run({"settings", "show"});
    EXPECT_NE(shown.out.find("EnumFileToLoad=/srv/nets/Office.nml\n"), std::string::npos);
    EXPECT_NE(shown.out.find("AlwaysPing=0\n"), std::string::npos);
}

TEST_F(SettingsCommandTest, BadNamesAndValuesAreRefusedOnOneLine) {
    // The cases are: a value below range (0), a value above range (31), a non-number, a flag other
    // than 0 or 1, an unknown name, and a missing value.
    const std::vector<std::vector<std::string>> bad = {
        {"settings", "set", "MultiThreads", "0"},   {"settings", "set", "MultiThreads", "31"},
        {"settings", "set", "MultiThreads", "abc"}, {"settings", "set", "AlwaysPing", "2"},
        {"settings", "set", "Colour", "1"},         {"settings", "set", "AlwaysPing"},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args.back());
        const auto result = run(args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        ASSERT_FALSE(result.err.empty());
        // The only newline is the last character, which proves the error is exactly one line.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    }
    // None of the six refusals may create the registry file.
    EXPECT_FALSE(std::filesystem::exists(userRegistryFile())) << "nothing written";
}

TEST_F(SettingsCommandTest, AValueThatCannotBeReadIsReportedAndCanBeRepairedAlone) {
    // Plants LiveResults as a string and AlwaysPing as a REG_DWORD, a type show reports as
    // unreadable, which makes show exit 1.
    putValue(qs::app::kSettingsKey, "LiveResults", regString("1"));
    putValue(qs::app::kSettingsKey, "AlwaysPing", regDword(0));

    const auto shown = run({"settings", "show"});
    EXPECT_EQ(shown.exitCode, 1);
    EXPECT_NE(shown.err.find("AlwaysPing is stored as REG_DWORD"), std::string::npos) << shown.err;
    EXPECT_EQ(shown.err.find('\n'), shown.err.size() - 1);

    // Setting an unrelated name is refused with exit 1 while another value is unreadable. The
    // message names the value to set first.
    const auto other = run({"settings", "set", "CheckForRRSRunning", "1"});
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_NE(other.err.find("set AlwaysPing first"), std::string::npos) << other.err;

    const auto repaired = run({"settings", "set", "AlwaysPing", "1"});
    EXPECT_EQ(repaired.exitCode, 0) << repaired.err;
    const auto after = run({"settings", "show"});
    EXPECT_EQ(after.exitCode, 0) << after.err;
    // Repairing AlwaysPing must keep the LiveResults value stored before it.
    EXPECT_NE(after.out.find("LiveResults=1\n"), std::string::npos) << "values after the broken one are kept";
}

TEST_F(SettingsCommandTest, ResetDialogsForgetsTheRememberedAnswers) {
    putValue(qs::zyn::kDialogsKey, "Machine Queue is Empty", regDword(0));
    // reset-dialogs deletes the whole dialogs key, so opening it afterwards fails with
    // file-not-found.
    const auto reset = run({"settings", "reset-dialogs"});
    EXPECT_EQ(reset.exitCode, 0) << reset.err;
    UserRegistry store(userRegistryFile());
    HKey key = 0;
    EXPECT_EQ(store.openKey(kHkeyCurrentUser, qs::zyn::kDialogsKey, kKeyRead, key), kErrorFileNotFound);
}
