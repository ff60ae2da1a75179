/*
 * Checks that SaveFormPosition and LoadFormPosition keep a form's placement in a Forms\<name>
 * section of a user registry file. Read back through RegIniFile, a saved rectangle is moved to fit
 * the desktop when loaded, and traits decide what is written or restored. A maximised form stores
 * only its state. A minimised or dialog-border form, or a save that passes true, writes nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/UserRegistry.h"
#include "support/TestDirectory.h"
#include "zyn/FormPosition.h"
#include "zyn/RegIni.h"

namespace qs::zyn {
namespace {

constexpr const char* kPrefs = "Software\\Quillsend\\Quillsend";
// LoadFormPosition receives the desktop and the form's current rectangle together with the form's
// name.
const FormRect kDesktop{0, 0, 1600, 900};
const FormRect kCurrent{30, 40, 500, 400};

class FormPositionStoreTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = test::freshTestDirectory("qs-form-position"); }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(FormPositionStoreTest, SavedPlacementComesBackClampedAndOnlyWhereTheRulesAllow) {
    app::UserRegistry store(dir_ / "UserRegistry.reg");
    // Nothing has been saved yet, so loading returns no result.
    EXPECT_FALSE(LoadFormPosition(store, kPrefs, "frmQueue", kCurrent, kDesktop, {}));

    SaveFormPosition(store, kPrefs, "frmQueue", FormRect{1580, 20, 700, 500}, {});
    const auto loaded = LoadFormPosition(store, kPrefs, "frmQueue", kCurrent, kDesktop, {});
    ASSERT_TRUE(loaded && loaded->rect);
    // A saved left of 1580 comes back as 1500, while top, width and height stay as saved.
    EXPECT_EQ(*loaded->rect, (FormRect{1500, 20, 700, 500}));
    // A normal form also stores WindowState 0.
    EXPECT_EQ(RegIniFile(store, kPrefs).readInteger("Forms\\frmQueue", "WindowState", -1), 0);

    // A placement is already saved, yet loading with a dialog border or a minimised state restores
    // nothing.
    EXPECT_FALSE(LoadFormPosition(store, kPrefs, "frmQueue", kCurrent, kDesktop, {.dialogBorder = true}));
    EXPECT_FALSE(LoadFormPosition(store, kPrefs, "frmQueue", kCurrent, kDesktop,
                                  {.state = FormWindowState::Minimized}));

    // Maximised: the state is written and nothing else; read back it is the state alone.
    SaveFormPosition(store, kPrefs, "frmMax", FormRect{1, 2, 3, 4}, {.state = FormWindowState::Maximized});
    // The Left value is absent (the default -1 comes back).
    EXPECT_EQ(RegIniFile(store, kPrefs).readInteger("Forms\\frmMax", "Left", -1), -1);
    const auto maximised = LoadFormPosition(store, kPrefs, "frmMax", kCurrent, kDesktop, {});
    ASSERT_TRUE(maximised);
    EXPECT_EQ(maximised->state, FormWindowState::Maximized);
    EXPECT_FALSE(maximised->rect);

    // Nothing is written while minimised, terminating, or for a dialog; a centred window keeps
    // no position and a fixed border no size.
    for (const FormTraits traits :
         {FormTraits{.state = FormWindowState::Minimized}, FormTraits{.dialogBorder = true}})
        SaveFormPosition(store, kPrefs, "frmNone", kCurrent, traits);
    // Passing true as the last argument writes nothing either, even with default traits.
    SaveFormPosition(store, kPrefs, "frmNone", kCurrent, {}, true);
    EXPECT_FALSE(RegIniFile(store, kPrefs).sectionExists("Forms\\frmNone"));
    // A centred, non-sizeable form stores neither position nor size, only WindowState 0.
    SaveFormPosition(store, kPrefs, "frmFixed", kCurrent, {.sizeable = false, .centred = true});
    const RegIniFile ini(store, kPrefs);
    EXPECT_EQ(ini.readInteger("Forms\\frmFixed", "Left", -1), -1);
    EXPECT_EQ(ini.readInteger("Forms\\frmFixed", "Width", -1), -1);
    EXPECT_EQ(ini.readInteger("Forms\\frmFixed", "WindowState", -1), 0);
}

}  // namespace
}  // namespace qs::zyn
