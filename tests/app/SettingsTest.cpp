/*
 * Tests the program settings kept under one current-user registry key. Reading converts stored
 * text by fixed rules, and a value of the wrong type stops the read and raises a dialog. OK writes
 * the values back as strings in a set order. The editor ties the thread count, live results and
 * result pages together. SettingsInForce holds the values in force, and SettingsEditor changes
 * those values directly, so edits act before OK. The editor's ok writes to a given store, cancel
 * restores the values from open, and close keeps the edits unwritten. The fixture routes dialogs
 * to a scripted presenter whose requests the tests inspect. RefusingStore makes one named write
 * fail.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/Settings.h"
#include "app/UserRegistry.h"
#include "platform/UserStore.h"
#include "platform/formats/AsciiCase.h"
#include "platform/formats/RegFile.h"
#include "support/TestDirectory.h"
#include "zyn/Dialogs.h"

using namespace qs::app;
using namespace qs::platform;
namespace fs = std::filesystem;

namespace {

// Forwards to a real store; refuses to write one named value (a full disk, a locked key).
class RefusingStore final : public Registry {
public:
    RefusingStore(Registry& inner, std::string refusedValue)
        : inner_(inner), refused_(std::move(refusedValue)) {}
    Status connectRegistry(const std::string& m, HKey r, HKey& out) override {
        return inner_.connectRegistry(m, r, out);
    }
    Status openKey(HKey p, const std::string& s, std::uint32_t a, HKey& out) override {
        return inner_.openKey(p, s, a, out);
    }
    Status createKey(HKey p, const std::string& s, std::uint32_t a, const std::vector<std::uint8_t>* sd,
                     HKey& out, bool* created) override {
        return inner_.createKey(p, s, a, sd, out, created);
    }
    Status closeKey(HKey k) override { return inner_.closeKey(k); }
    Status enumKey(HKey k, std::uint32_t i, std::string& n) override { return inner_.enumKey(k, i, n); }
    Status enumValue(HKey k, std::uint32_t i, std::string& n, RegValue& v) override {
        return inner_.enumValue(k, i, n, v);
    }
    Status queryInfoKey(HKey k, RegKeyInfo& info) override { return inner_.queryInfoKey(k, info); }
    Status queryValue(HKey k, const std::string& n, RegValue& v) override {
        return inner_.queryValue(k, n, v);
    }
    // The name matches without regard to case. A refused write returns access denied and never
    // reaches the inner store, so values written before it stay.
    Status setValue(HKey k, const std::string& n, const RegValue& v) override {
        return equalsNoCase(n, refused_) ? kErrorAccessDenied : inner_.setValue(k, n, v);
    }
    Status deleteValue(HKey k, const std::string& n) override { return inner_.deleteValue(k, n); }
    Status deleteKey(HKey p, const std::string& s) override { return inner_.deleteKey(p, s); }
    Status loadKey(HKey k, const std::string& s, const std::string& f) override {
        return inner_.loadKey(k, s, f);
    }
    Status unloadKey(HKey k, const std::string& s) override { return inner_.unloadKey(k, s); }

private:
    // Held by reference, so the wrapped store must outlive this wrapper.
    Registry& inner_;
    std::string refused_;
};

class SettingsTest : public ::testing::Test {
protected:
    // The scoped presenter is installed after the store and removed before it in TearDown, so
    // dialogs raised in a test land in `presenter_`.
    void SetUp() override {
        dir_ = qs::test::freshTestDirectory("qs-settings");
        file_ = dir_ / "UserRegistry.reg";
        store_.emplace(file_);
        scopedPresenter_.emplace(presenter_);
    }
    void TearDown() override {
        scopedPresenter_.reset();
        store_.reset();
        fs::remove_all(dir_);
    }

    // Creates the settings key if needed and overwrites one named value; a failed ASSERT returns
    // only from this helper.
    void put(const std::string& name, const RegValue& value) {
        HKey key = 0;
        ASSERT_EQ(store_->createKey(kHkeyCurrentUser, kSettingsKey, kKeyAllAccess, nullptr, key), 0u);
        ASSERT_EQ(store_->setValue(key, name, value), 0u);
        store_->closeKey(key);
    }

    // Every value under the key, in the order the store keeps them.
    std::vector<std::pair<std::string, RegValue>> storedValues() {
        std::vector<std::pair<std::string, RegValue>> values;
        HKey key = 0;
        // A missing key gives an empty list rather than a failure.
        if (store_->openKey(kHkeyCurrentUser, kSettingsKey, kKeyRead, key) != 0) return values;
        std::string name;
        RegValue value;
        // Enumeration stops at the first nonzero status, which is where the store runs out of
        // values.
        for (std::uint32_t i = 0; store_->enumValue(key, i, name, value) == 0; ++i)
            values.emplace_back(name, value);
        store_->closeKey(key);
        return values;
    }

    fs::path dir_;
    fs::path file_;
    std::optional<UserRegistry> store_;
    qs::zyn::ScriptedDialogPresenter presenter_;
    std::optional<qs::zyn::ScopedDialogPresenter> scopedPresenter_;
};

}  // namespace

// The defaults equal a value-initialised SettingsValues: ping on, the RRS check off, one worker.
// Loading them creates no file and shows no dialog.
TEST_F(SettingsTest, FirstStartGivesTheDefaultsAndWritesNothing) {
    SettingsInForce settings;
    const SettingsReadResult read = settings.loadAtStart(*store_);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(settings.values(), SettingsValues{});
    EXPECT_EQ(settings.values().enumFileToLoad, "");
    EXPECT_TRUE(settings.values().alwaysPing);
    EXPECT_FALSE(settings.values().checkForRRSRunning);
    EXPECT_EQ(settings.workerLimit(), 1);
    EXPECT_FALSE(fs::exists(file_));
    EXPECT_TRUE(presenter_.requests().empty());
}

// The table shows how stored text converts. Unreadable text gives the default (1 thread, ping on,
// the RRS check off). A leading space is accepted but a trailing one is not. "$A" reads as 10.
// Counts clamp to 30, so "45" becomes 30, and zero or negative gives 1. For booleans any nonzero
// number is true, so "-1" becomes 1.
TEST_F(SettingsTest, StoredTextsConvertAsTheWindowReadsThem) {
    struct Case {
        const char* name;
        const char* text;
        std::string shown;  // settingText after reading
    } cases[] = {
        {"MultiThreads", "abc", "1"},
        {"MultiThreads", "4", "4"},
        {"MultiThreads", " 7", "7"},
        {"MultiThreads", "$A", "10"},
        {"MultiThreads", "45", "30"},
        {"MultiThreads", "0", "1"},
        {"MultiThreads", "-3", "1"},
        {"MultiThreads", "4 ", "1"},
        {"MultiThreads", "99999999999", "1"},
        {"AlwaysPing", "0", "0"},
        {"AlwaysPing", "2", "1"},
        {"AlwaysPing", "no", "1"},
        {"AlwaysPing", "", "1"},
        {"CheckForRRSRunning", "1", "1"},
        {"CheckForRRSRunning", "yes", "0"},
        {"FollowServerFolders", "1", "1"},
        {"FollowServerFolders", "on", "0"},
        {"CheckForRRSRunning", "-1", "1"},
        {"EnumFileToLoad", "C:\\Nets\\Zoë.nml", "C:\\Nets\\Zoë.nml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.text);
        put(c.name, regString(c.text));
        const SettingsReadResult read = readSettings(*store_);
        ASSERT_TRUE(read.ok) << read.failedReason;
        EXPECT_EQ(settingText(read.values, c.name), c.shown);
        HKey key = 0;
        ASSERT_EQ(store_->openKey(kHkeyCurrentUser, kSettingsKey, kKeyAllAccess, key), 0u);
        // Each case removes its value afterwards, so the next case is read alone.
        store_->deleteValue(key, c.name);
        store_->closeKey(key);
    }
    // A REG_EXPAND_SZ value is read like a plain string.
    put("MultiThreads", regString("12", kRegExpandSz));
    EXPECT_EQ(readSettings(*store_).values.multiThreads, 12) << "expandable strings read like strings";
}

// The DWORD in SkipAdminAssureRights stops the read. Values before it are read as stored, and
// missing ones before it keep their defaults. From the failing value on, every box is off and one
// thread is used, even though "1" and "8" are stored later. takenWorkerLimit is 0, but workerLimit
// still gives 1.
TEST_F(SettingsTest, AValueOfAnotherTypeStopsTheReadingWithTheDesignStateForTheRest) {
    put("EnumFileToLoad", regString("C:\\Nets\\Office.nml"));
    put("EnableWorkDomainCheck", regString("1"));
    put("CheckForRRSRunning", regString("1"));
    put("SkipAdminAssureRights", regDword(1));
    put("LiveResults", regString("1"));
    put("MultiThreads", regString("8"));

    SettingsInForce settings;
    const SettingsReadResult read = settings.loadAtStart(*store_);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.failedValue, "SkipAdminAssureRights");
    const SettingsValues v = settings.values();
    EXPECT_EQ(v.enumFileToLoad, "C:\\Nets\\Office.nml");
    EXPECT_TRUE(v.enableWorkDomainCheck);
    EXPECT_TRUE(v.alwaysPing) << "missing before the failure: the default";
    EXPECT_TRUE(v.checkForAdminPrivilege);
    EXPECT_TRUE(v.checkForRRSRunning);
    EXPECT_FALSE(v.skipAdminAssureRights) << "from the failure on: every box off, one thread";
    EXPECT_FALSE(v.useAltCredentials);
    EXPECT_FALSE(v.startRegistryService);
    EXPECT_FALSE(v.liveResults);
    EXPECT_EQ(v.multiThreads, 1);
    EXPECT_EQ(read.takenWorkerLimit, 0);
    EXPECT_EQ(settings.workerLimit(), 1) << "a run still starts one worker at a time and ends";

    const auto requests = presenter_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].caption, "Failed To Read Settings");
    // The message uses carriage returns and ends the key path with a backslash.
    EXPECT_EQ(requests[0].message,
              "Unable to read settings from Registry\rHKEY_CURRENT_USER\\Software\\Quillsend\\Settings\\\r");
    EXPECT_EQ(requests[0].icon, qs::zyn::DialogIcon::Error);
    EXPECT_FALSE(requests[0].checkBoxVisible);
}

// "Unrelated" is stored first and stays at index 0. OK then writes every setting as REG_SZ after
// it, for 12 values in all. The surrounding quotes are stripped from the file name. OK stays
// disabled until something changes.
TEST_F(SettingsTest, OkWritesTheTenStringsInTableOrderAndARestartReadsThemBack) {
    put("Unrelated", regString("kept"));
    SettingsInForce settings;
    settings.loadAtStart(*store_);
    SettingsEditor editor(settings);
    editor.open();
    EXPECT_FALSE(editor.okEnabled());
    editor.setEnumFileToLoad("\"C:\\My Nets\\Lab.nml\"");
    editor.setCheckForRRSRunning(true);
    editor.setUseAltCredentials(false);
    editor.setMultiThreads(12);
    EXPECT_TRUE(editor.okEnabled());
    ASSERT_TRUE(editor.ok(*store_).ok);

    const auto values = storedValues();
    ASSERT_EQ(values.size(), 12u);
    const char* expected[][2] = {
        {"EnumFileToLoad", "C:\\My Nets\\Lab.nml"},
        {"EnableWorkDomainCheck", "0"},
        {"AlwaysPing", "1"},
        {"CheckForAdminPrivilege", "1"},
        {"CheckForRRSRunning", "1"},
        {"SkipAdminAssureRights", "1"},
        {"UseAltCredentials", "0"},
        {"StartRegistryService", "1"},
        {"LiveResults", "0"},
        {"MultiThreads", "12"},
        {"FollowServerFolders", "0"},
    };
    for (std::size_t i = 0; i < 11; ++i) {
        // The offset of one skips "Unrelated".
        EXPECT_EQ(values[i + 1].first, expected[i][0]);
        EXPECT_EQ(values[i + 1].second.type, kRegSz);
        EXPECT_EQ(regText(values[i + 1].second), expected[i][1]) << expected[i][0];
    }

    // The live settings take 12, but the worker limit changes only when a later start reads the
    // file again.
    EXPECT_EQ(settings.workerLimit(), 1) << "the worker limit keeps its start value";
    UserRegistry restarted(file_);
    SettingsInForce next;
    next.loadAtStart(restarted);
    EXPECT_EQ(next.values(), settings.values());
    EXPECT_EQ(next.workerLimit(), 12);
}

// The write stops at the refused value. The six values before it (EnumFileToLoad through
// SkipAdminAssureRights) stay on disk, including AlwaysPing "0" at index 2, and one dialog reports
// the failure.
TEST_F(SettingsTest, AFailedWriteIsReportedAndKeepsWhatWasWrittenBefore) {
    RefusingStore refusing(*store_, "UseAltCredentials");
    SettingsInForce settings;
    settings.loadAtStart(refusing);
    SettingsEditor editor(settings);
    editor.open();
    editor.setAlwaysPing(false);
    const SettingsWriteResult written = editor.ok(refusing);
    EXPECT_FALSE(written.ok);
    EXPECT_EQ(written.failedValue, "UseAltCredentials");
    const auto values = storedValues();
    ASSERT_EQ(values.size(), 6u) << "EnumFileToLoad .. SkipAdminAssureRights";
    EXPECT_EQ(values.back().first, "SkipAdminAssureRights");
    EXPECT_EQ(regText(values[2].second), "0");
    const auto requests = presenter_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].caption, "Failed To Write Settings");
    EXPECT_EQ(requests[0].message,
              "Error writing to Registry\rHKEY_CURRENT_USER\\Software\\Quillsend\\Settings\\\r");
}

// Worked numbers: 5 threads give no message but already turn live results off in the settings in
// force and disable the box. 6 threads bring the warning. 31 is clamped to 30. Going back to 1
// re-enables the box, restores live results and clears the message. Turning live results off then
// leaves no result page.
TEST_F(SettingsTest, ThreadCountAndLiveResultsPullOnEachOtherAndOnThePages) {
    SettingsInForce settings;
    settings.loadAtStart(*store_);
    SettingsEditor editor(settings);
    editor.open();
    EXPECT_EQ(editor.resultPages(), (ResultPages{true, false}));

    editor.setMultiThreads(5);
    EXPECT_EQ(editor.message(), "");
    EXPECT_FALSE(settings.values().liveResults) << "acts on the settings in force before OK";
    EXPECT_FALSE(editor.liveResultsEnabled());
    EXPECT_FALSE(editor.setLiveResults(true)) << "the box is disabled";
    EXPECT_EQ(editor.resultPages(), (ResultPages{false, true}));

    editor.setMultiThreads(6);
    EXPECT_EQ(editor.message(),
              "Having over 5. active threads can cause performance issue, Live results disabled.");
    editor.setMultiThreads(31);
    EXPECT_EQ(settings.values().multiThreads, 30);

    editor.setMultiThreads(1);
    EXPECT_TRUE(settings.values().liveResults);
    EXPECT_TRUE(editor.liveResultsEnabled());
    EXPECT_EQ(editor.message(), "");
    EXPECT_TRUE(editor.setLiveResults(false));
    EXPECT_EQ(editor.resultPages(), (ResultPages{false, false}));
}

// Cancel restores the values and pages from open, and OK goes back to disabled. Close keeps an
// edit in force and in runSettings, but nothing is written.
TEST_F(SettingsTest, CancelBringsBackTheCountAndThePagesEscapeKeepsTheChangesUnwritten) {
    SettingsInForce settings;
    settings.loadAtStart(*store_);
    SettingsEditor editor(settings);
    editor.open();
    editor.setMultiThreads(3);
    editor.setAlwaysPing(false);
    editor.cancel();
    EXPECT_EQ(settings.values(), SettingsValues{});
    EXPECT_TRUE(editor.liveResultsEnabled());
    EXPECT_EQ(editor.resultPages(), (ResultPages{true, false}));
    EXPECT_FALSE(editor.okEnabled());

    editor.open();
    editor.setMultiThreads(3);
    editor.close();
    EXPECT_EQ(settings.values().multiThreads, 3) << "Esc leaves the change in force";
    EXPECT_FALSE(fs::exists(file_)) << "and writes nothing";
    EXPECT_EQ(settings.runSettings().multiThreads, 3);
}

// The two functions differ only for live results with more than one thread: the table gives
// {false,true} normally and {true,true} at start.
TEST_F(SettingsTest, ResultPageTableAndTheStartRule) {
    struct Case {
        bool live;
        int threads;
        ResultPages pages;
        ResultPages atStart;
    } cases[] = {
        {true, 1, {true, false}, {true, false}},
        {true, 2, {false, true}, {true, true}},
        {false, 1, {false, false}, {false, false}},
        {false, 30, {false, true}, {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.live) + "/" + std::to_string(c.threads));
        EXPECT_EQ(resultPagesFor(c.live, c.threads), c.pages);
        EXPECT_EQ(startupResultPages(c.live, c.threads), c.atStart);
    }
}

// Surrounding quotes are removed and only the first quoted name is kept. Unquoted or unclosed text
// is returned unchanged, and an empty quoted name gives "".
TEST_F(SettingsTest, FileNamesLoseTheirQuotes) {
    EXPECT_EQ(unquoteFileName("\"C:\\a b\\x.nml\""), "C:\\a b\\x.nml");
    EXPECT_EQ(unquoteFileName("\"C:\\x.nml\" \"D:\\y.nml\""), "C:\\x.nml");
    EXPECT_EQ(unquoteFileName("C:\\x.nml"), "C:\\x.nml");
    EXPECT_EQ(unquoteFileName("\"unclosed"), "\"unclosed");
    EXPECT_EQ(unquoteFileName("\"\""), "");
}

// Names match in any case and "true" is accepted for a box. The count of 4 turns live results off.
// A stored AlwaysPing "2" reads as true, but here it is refused, as are out-of-range or partly
// numeric counts, LiveResults after the count of 4, and unknown names. Each error is one line, and
// no refused call changes a value.
TEST_F(SettingsTest, SetByNameValidatesAsTheWindowWould) {
    SettingsInForce settings;
    SettingsEditor editor(settings);
    editor.open();
    EXPECT_EQ(editor.setByName("alwaysping", "0"), std::nullopt) << "names compare without case";
    EXPECT_FALSE(settings.values().alwaysPing);
    EXPECT_EQ(editor.setByName("CheckForRRSRunning", "true"), std::nullopt);
    EXPECT_TRUE(settings.values().checkForRRSRunning);
    EXPECT_EQ(editor.setByName("MultiThreads", "4"), std::nullopt);
    EXPECT_FALSE(settings.values().liveResults);
    EXPECT_EQ(editor.setByName("EnumFileToLoad", "\"D:\\n.nml\""), std::nullopt);
    EXPECT_EQ(settings.values().enumFileToLoad, "D:\\n.nml");

    const SettingsValues before = settings.values();
    for (auto [name, text] : {std::pair{"MultiThreads", "0"},
                              {"MultiThreads", "31"},
                              {"MultiThreads", "abc"},
                              {"MultiThreads", ""},
                              {"MultiThreads", "4x"},
                              {"AlwaysPing", "2"},
                              {"AlwaysPing", "yes"},
                              {"LiveResults", "1"},
                              {"Colour", "1"}}) {
        const auto error = editor.setByName(name, text);
        ASSERT_TRUE(error.has_value()) << name << "=" << text;
        EXPECT_EQ(error->find('\n'), std::string::npos);
    }
    EXPECT_EQ(settings.values(), before);
}

// True and false are mixed across the fields, so a field copied to the wrong place would fail a
// check.
TEST_F(SettingsTest, RunSettingsCarryEveryValue) {
    SettingsValues v;
    v.enableWorkDomainCheck = true;
    v.alwaysPing = false;
    v.checkForAdminPrivilege = false;
    v.checkForRRSRunning = true;
    v.skipAdminAssureRights = false;
    v.useAltCredentials = false;
    v.startRegistryService = false;
    v.liveResults = false;
    v.multiThreads = 7;
    const qs::engine::RunSettings run = toRunSettings(v);
    EXPECT_TRUE(run.enableWorkDomainCheck);
    EXPECT_FALSE(run.alwaysPing);
    EXPECT_FALSE(run.checkForAdminPrivilege);
    EXPECT_TRUE(run.checkForRRSRunning);
    EXPECT_FALSE(run.skipAdminAssureRights);
    EXPECT_FALSE(run.useAltCredentials);
    EXPECT_FALSE(run.startRegistryService);
    EXPECT_FALSE(run.liveResults);
    EXPECT_EQ(run.multiThreads, 7);
}
