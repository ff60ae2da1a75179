/*
 * Tests the stored choice of network backend. It covers the text form of a choice and how that
 * text parses back, and how the choice is read from and written to a per-user registry file. It
 * also covers how a command-line choice outranks the stored one, and how an editor writes the
 * choice and the unsigned-SMB switch only on ok. The fixture gives each test a UserRegistry whose
 * file sits in a fresh test folder. `put` writes the backend value directly, so a test can plant a
 * value of any text or type.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/NetworkSetting.h"
#include "app/Settings.h"
#include "app/UserRegistry.h"
#include "platform/formats/RegFile.h"
#include "support/TestDirectory.h"

using namespace qs::app;
using namespace qs::platform;

namespace {

// Builds a Lab choice; an empty directory is what a missing or unusable stored value reads back as
// in the tests below.
NetworkChoice lab(const std::string& dir) {
    return NetworkChoice{NetworkKind::Lab, dir};
}
NetworkChoice live() {
    return NetworkChoice{NetworkKind::Live, ""};
}

// Compares the two fields one by one, so each check states exactly which parts of a choice must
// match.
bool same(const NetworkChoice& a, const NetworkChoice& b) {
    return a.kind == b.kind && a.labDir == b.labDir;
}

class NetworkSettingTest : public qs::test::FolderTest {
protected:
    NetworkSettingTest() : FolderTest("qs-backend") {}
    // The store is created only after FolderTest::SetUp, so the folder that `path` resolves into
    // already exists.
    void SetUp() override {
        FolderTest::SetUp();
        store_.emplace(path("UserRegistry.reg"));
    }
    // The store is released before FolderTest::TearDown runs, so it is gone before its folder is
    // cleaned up.
    void TearDown() override {
        store_.reset();
        FolderTest::TearDown();
    }
    // ASSERT_ failing inside this void helper returns only from the helper, not from the calling
    // test.
    void put(const RegValue& value) {
        HKey key = 0;
        ASSERT_EQ(store_->createKey(kHkeyCurrentUser, kSettingsKey, kKeyAllAccess, nullptr, key), 0u);
        ASSERT_EQ(store_->setValue(key, kBackendValue, value), 0u);
        store_->closeKey(key);
    }
    // Held in an optional so it can be built in SetUp and destroyed in TearDown, at a chosen point
    // relative to the folder.
    std::optional<UserRegistry> store_;
};

}  // namespace

// The Windows path contains colons after the drive letter and inside "lab: two". It still
// round-trips, so everything after the leading "lab:" must be taken as the directory.
TEST(BackendText, EveryChoiceReadsBackAsItself) {
    const NetworkChoice choices[] = {lab(""), lab("/srv/labs/office"), lab("C:\\Labs\\lab: two"), live()};
    for (const NetworkChoice& c : choices) {
        const auto back = parseBackendText(backendText(c));
        ASSERT_TRUE(back.has_value()) << backendText(c);
        EXPECT_TRUE(same(*back, c)) << backendText(c);
    }
    // An empty lab directory is written as the bare keyword, with no trailing colon.
    EXPECT_EQ(backendText(lab("")), "lab");
    EXPECT_EQ(backendText(lab("/x")), "lab:/x");
    EXPECT_EQ(backendText(live()), "live");
}

// Both "" and "lab:" give the lab with no directory, and keywords match in any case. A space in
// place of the colon, an extra letter ("livee") or a bare path are all rejected.
TEST(BackendText, KeywordsWithoutRegardToCaseAndNothingElse) {
    struct Case {
        const char* text;
        std::optional<NetworkChoice> choice;
    };
    const Case cases[] = {
        {"", lab("")},
        {"LAB", lab("")},
        {"Live", live()},
        {"LAB:/srv/x", lab("/srv/x")},
        {"lab:", lab("")},
        {"demo", std::nullopt},
        {"lab /x", std::nullopt},
        {"livee", std::nullopt},
        {"/srv/x", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = parseBackendText(c.text);
        // Presence is asserted first, so `*c.choice` is dereferenced only when both sides hold a
        // value.
        ASSERT_EQ(got.has_value(), c.choice.has_value()) << c.text;
        if (got) {
            EXPECT_TRUE(same(*got, *c.choice)) << c.text;
        }
    }
}

// With nothing stored the choice is lab(""), with stored false and no error. The second read uses
// a fresh UserRegistry on the same file, which proves the write reached the disk.
TEST_F(NetworkSettingTest, MissingGivesTheDemoLabAndAWrittenChoiceReadsBack) {
    BackendReadResult read = readBackendSetting(*store_);
    EXPECT_FALSE(read.stored);
    EXPECT_TRUE(read.error.empty());
    EXPECT_TRUE(same(read.choice, lab("")));

    ASSERT_EQ(writeBackendSetting(*store_, lab("/srv/labs/office")), 0u);
    UserRegistry restarted(path("UserRegistry.reg"));
    read = readBackendSetting(restarted);
    EXPECT_TRUE(read.stored);
    EXPECT_TRUE(same(read.choice, lab("/srv/labs/office")));
}

// A string naming no network falls back to lab(""), and the error quotes the text. A DWORD in the
// same value is reported as a wrong type instead. Each put overwrites the one value.
TEST_F(NetworkSettingTest, AnUnusableValueFallsBackToTheDemoLabAndSaysWhy) {
    put(regString("the office"));
    BackendReadResult read = readBackendSetting(*store_);
    EXPECT_FALSE(read.stored);
    EXPECT_TRUE(same(read.choice, lab("")));
    EXPECT_NE(read.error.find("\"the office\" names no network"), std::string::npos) << read.error;

    put(regDword(1));
    read = readBackendSetting(*store_);
    EXPECT_FALSE(read.stored);
    EXPECT_NE(read.error.find("not stored as a string"), std::string::npos) << read.error;
}

// With both arguments empty, the stored choice is used. A lab directory alone gives a lab with
// that directory. An explicit "lab" gives lab("") and ignores the stored directory. An unknown
// name throws rather than falling back.
TEST(StartNetworkChoice, TheCommandLineWinsOverTheStoredChoice) {
    BackendReadResult stored;
    stored.choice = lab("/stored/lab");
    stored.stored = true;
    EXPECT_TRUE(same(startNetworkChoice("", "", stored), lab("/stored/lab")));
    EXPECT_TRUE(same(startNetworkChoice("", "/given/lab", stored), lab("/given/lab")));
    EXPECT_TRUE(same(startNetworkChoice("live", "", stored), live()));
    EXPECT_TRUE(same(startNetworkChoice("lab", "", stored), lab("")));
    EXPECT_THROW(startNetworkChoice("moon", "", stored), NetworkError);
}

// Setting the same choice as the stored one is no change, so ok writes nothing and the file is
// never created. A change counts against the choice read at open, so live followed by the office
// lab is still a change. After ok, changed() is false again.
TEST_F(NetworkSettingTest, TheEditorWritesOnlyAChangedChoiceOnOk) {
    BackendEditor editor;
    editor.open(*store_);
    EXPECT_TRUE(same(editor.choice(), lab("")));
    editor.setChoice(lab(""));
    EXPECT_FALSE(editor.changed());
    EXPECT_EQ(editor.ok(*store_), 0u);
    EXPECT_FALSE(std::filesystem::exists(path("UserRegistry.reg")));  // nothing due, nothing written

    editor.setChoice(live());
    EXPECT_TRUE(editor.changed());
    editor.setChoice(lab("/srv/labs/office"));
    EXPECT_EQ(editor.ok(*store_), 0u);
    EXPECT_FALSE(editor.changed());
    EXPECT_TRUE(same(readBackendSetting(*store_).choice, lab("/srv/labs/office")));

    // Reopened, the stored choice is the one to compare with; a change not confirmed stays unwritten.
    editor.open(*store_);
    EXPECT_TRUE(same(editor.choice(), lab("/srv/labs/office")));
    editor.setChoice(live());
    // Opening again drops the unconfirmed live choice, so the store still holds the office lab.
    editor.open(*store_);
    EXPECT_TRUE(same(readBackendSetting(*store_).choice, lab("/srv/labs/office")));
    EXPECT_FALSE(editor.changed());
}

// Only a string exactly "1" relaxes signing. "0", "yes", a leading space and a DWORD 1 all keep it
// required. Each case overwrites the same value.
TEST_F(NetworkSettingTest, SigningIsRelaxedOnlyByAStoredOne) {
    EXPECT_FALSE(readAllowUnsignedSmb(*store_)) << "nothing stored: signing required";
    const struct {
        RegValue value;
        bool allowed;
    } cases[] = {
        {regString("1"), true},   {regString("0"), false}, {regString("yes"), false},
        {regString(" 1"), false}, {regDword(1), false},
    };
    for (const auto& c : cases) {
        HKey key = 0;
        ASSERT_EQ(store_->createKey(kHkeyCurrentUser, kSettingsKey, kKeyAllAccess, nullptr, key), 0u);
        ASSERT_EQ(store_->setValue(key, kAllowUnsignedSmbValue, c.value), 0u);
        store_->closeKey(key);
        EXPECT_EQ(readAllowUnsignedSmb(*store_), c.allowed) << regText(c.value);
    }
}

// Opening again discards the pending switch. On ok the switch is written without touching the
// stored network choice, and writing false takes it back.
TEST_F(NetworkSettingTest, TheEditorWritesTheSigningSwitchOnOkOnly) {
    BackendEditor editor;
    editor.open(*store_);
    EXPECT_FALSE(editor.allowUnsignedSmb());
    editor.setAllowUnsignedSmb(true);
    EXPECT_TRUE(editor.changed());
    editor.open(*store_);  // Cancel
    EXPECT_FALSE(readAllowUnsignedSmb(*store_));
    editor.setAllowUnsignedSmb(true);
    EXPECT_EQ(editor.ok(*store_), 0u);
    EXPECT_TRUE(readAllowUnsignedSmb(*store_));
    EXPECT_TRUE(same(readBackendSetting(*store_).choice, lab(""))) << "the network choice stays";
    editor.setAllowUnsignedSmb(false);
    EXPECT_EQ(editor.ok(*store_), 0u);
    EXPECT_FALSE(readAllowUnsignedSmb(*store_));
}
