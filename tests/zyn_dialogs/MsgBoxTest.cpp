/*
 * Tests the message-box helpers. Button masks decide the enter, escape and focus buttons and their
 * layout order. A countdown rewrites the title in rounded seconds. The copy text and the pixel
 * layout are computed from fixed measures. The show path goes through a ScriptedMsgBoxPresenter,
 * with a registry-backed answer store that can answer a box without showing it. The layout tests
 * are pure functions of MsgBoxMeasures. MsgBoxShowTest installs the presenter and a fresh registry
 * file per test and releases them in reverse order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/UserRegistry.h"
#include "platform/UserStore.h"
#include "support/TestDirectory.h"
#include "zyn/MsgBox.h"

using namespace qs::zyn;
using namespace qs::platform;
namespace fs = std::filesystem;

namespace {

// Masks are ORs of single-button bits, so any subset can be shown.
constexpr MsgDlgButtons kYesNo = msgDlgButton(MsgDlgBtn::Yes) | msgDlgButton(MsgDlgBtn::No);
constexpr MsgDlgButtons kOkCancel = msgDlgButton(MsgDlgBtn::Ok) | msgDlgButton(MsgDlgBtn::Cancel);

// The focus position is 1-based over the shown buttons in layout order. Position 0 or one past the
// count gives no focus (Yes|No at 3). Escape is only set when a cancelling button is present:
// Abort|Retry|Ignore has none, and a lone OK serves as both enter and escape.
TEST(MsgBoxButtonsTest, EnterEscapeAndFocusFollowTheShownButtons) {
    using B = MsgDlgBtn;
    struct Case {
        MsgDlgButtons buttons;
        int focus;
        std::optional<B> enter, escape, focused;
    };
    const Case cases[] = {
        {kYesNo, 2, B::Yes, B::No, B::No},
        {kOkCancel, 2, B::Ok, B::Cancel, B::Cancel},
        {msgDlgButton(B::Ok), 1, B::Ok, B::Ok, B::Ok},
        {kYesNo | msgDlgButton(B::Cancel), 3, B::Yes, B::Cancel, B::Cancel},
        {msgDlgButton(B::Abort) | msgDlgButton(B::Retry) | msgDlgButton(B::Ignore), 1, B::Retry, std::nullopt,
         B::Abort},
        {msgDlgButton(B::Help) | msgDlgButton(B::YesToAll), 2, std::nullopt, std::nullopt, B::Help},
        {kYesNo, 3, B::Yes, B::No, std::nullopt},
        {kYesNo, 0, B::Yes, B::No, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        EXPECT_EQ(msgDlgEnterButton(c.buttons), c.enter);
        EXPECT_EQ(msgDlgEscapeButton(c.buttons), c.escape);
        EXPECT_EQ(msgDlgFocusButton(c.buttons, c.focus), c.focused);
    }
}

TEST(MsgBoxButtonsTest, AllElevenButtonsInLayoutOrderWithTheirCaptionsAndResults) {
    // 0x7FF sets all eleven button bits, so the full layout order comes back.
    const std::vector<MsgDlgBtn> all = msgDlgShownButtons(0x7FF);
    ASSERT_EQ(all.size(), 11u);
    std::string captions;
    std::vector<int> results;
    for (MsgDlgBtn b : all) {
        captions += std::string(msgDlgButtonInfo(b).caption) + "|";
        results.push_back(msgDlgButtonInfo(b).result);
    }
    EXPECT_EQ(captions, "&Yes|&No|OK|Cancel|&Abort|&Retry|&Ignore|&All|N&o to All|Yes to &All|&Help|");
    // Help's result is 0, so pressing it does not produce a closing result like the others.
    EXPECT_EQ(results, (std::vector<int>{6, 7, 1, 2, 3, 4, 5, 8, 9, 10, 0}));
    EXPECT_STREQ(msgDlgButtonInfo(MsgDlgBtn::NoToAll).name, "NoToAll");
}

// The first caption truncates to whole seconds (2999 ms shows 2). After that, tick returns a new
// caption only when the rounded second changes, and never for 0 seconds.
TEST(MsgBoxCountdownTest, CaptionCountsDownInRoundedSeconds) {
    MsgBoxCountdown countdown("Delete Records", 3000);
    EXPECT_EQ(countdown.initialCaption(), "Delete Records, time remaining: 3");
    EXPECT_EQ(countdown.tick(2600), std::nullopt) << "2.6 s still shows 3";
    EXPECT_EQ(countdown.tick(2500), "Delete Records, time remaining: 2") << "2.5 s rounds to the even 2";
    EXPECT_EQ(countdown.tick(1600), std::nullopt);
    EXPECT_EQ(countdown.tick(1499), "Delete Records, time remaining: 1");
    EXPECT_EQ(countdown.tick(300), std::nullopt) << "0 seconds is never shown";
    EXPECT_FALSE(MsgBoxCountdown::expired(1));
    EXPECT_TRUE(MsgBoxCountdown::expired(0));
    EXPECT_TRUE(MsgBoxCountdown::expired(-20));

    // Whole seconds are dropped for the first caption.
    EXPECT_EQ(MsgBoxCountdown("T", 2999).initialCaption(), "T, time remaining: 2");
    // A negative timeout means no countdown, so the caption is the title alone.
    EXPECT_EQ(MsgBoxCountdown("T", -1).initialCaption(), "T");
    EXPECT_FALSE(msgBoxHasTimeout(0));
    EXPECT_FALSE(msgBoxHasTimeout(-1));
}

// Exact halves go to the even second (500→0, 1500→2, 3500→4). Anything past a half goes up
// (501→1).
TEST(MsgBoxCountdownTest, HalvesRoundToEven) {
    const std::pair<std::int64_t, int> cases[] = {{500, 0},  {501, 1},  {1500, 2}, {2500, 2},
                                                  {3500, 4}, {3499, 3}, {999, 1},  {0, 0}};
    for (auto [ms, seconds] : cases) EXPECT_EQ(msgBoxRoundedSeconds(ms), seconds) << ms;
}

TEST(MsgBoxCopyTest, SevenLinesWithRulesTitleMessageAndButtons) {
    // Rules are 25 dashes and lines end in CRLF. Each button caption keeps its & and is followed
    // by two spaces.
    EXPECT_EQ(msgBoxCopyText("Delete Records", "Continue deleting the selected items?", kYesNo),
              "-------------------------\r\n"
              "Delete Records\r\n"
              "-------------------------\r\n"
              "Continue deleting the selected items?\r\n"
              "-------------------------\r\n"
              "&Yes  &No  \r\n"
              "-------------------------\r\n");
}

// Measures: average character 6 px, line 13 px. Units: horizontal margin 12, vertical margin
// 7, spacings 15 and 16, button 68 x 23, button spacing 6.
MsgBoxMeasures measures() {
    // Only these fields are set; the width cases below vary captionTextWidth and
    // widestButtonCaption.
    MsgBoxMeasures m;
    m.averageCharWidth = 6;
    m.charHeight = 13;
    m.textWidth = 200;
    m.textHeight = 13;
    m.widestButtonCaption = 20;
    m.captionTextWidth = 80;
    m.captionButtonWidth = 20;
    m.checkBoxCaptionWidth = 300;
    return m;
}

// Width 12 + 32 icon + 15 + 200 text + 12 = 271. The taller of icon (32) and text (13) gives
// height 7 + 32 + 16 + 23 + 7 = 85. Buttons sit at y 7 + 32 + 16 = 55, and their 142 px group is
// centred: (271 − 142) / 2 = 64, then 64 + 68 + 6 = 138.
TEST(MsgBoxLayoutTest, IconTextAndButtonsOfAConfirmation) {
    const MsgBoxLayout layout = layoutMsgBox(measures(), MsgDlgType::Confirmation, kYesNo, false);
    EXPECT_EQ(layout.clientWidth, 271);
    EXPECT_EQ(layout.clientHeight, 85);
    EXPECT_EQ(layout.icon, (MsgBoxRect{12, 7, 32, 32}));
    EXPECT_EQ(layout.label, (MsgBoxRect{59, 7, 200, 32}));
    ASSERT_EQ(layout.buttons.size(), 2u);
    EXPECT_EQ(layout.buttons[0], std::make_pair(MsgDlgBtn::Yes, MsgBoxRect{64, 55, 68, 23}));
    EXPECT_EQ(layout.buttons[1], std::make_pair(MsgDlgBtn::No, MsgBoxRect{138, 55, 68, 23}));
    EXPECT_FALSE(layout.checkBox.has_value());
    EXPECT_FALSE(layout.bevel.has_value());
}

TEST(MsgBoxLayoutTest, AnswerStoreAddsBevelAndCheckBoxAndCentresTheText) {
    // The box adds 24 to the height (109) and widens the client for the 300 px caption. Buttons
    // re-centre: (354 − 142) / 2 = 106.
    const MsgBoxLayout layout = layoutMsgBox(measures(), MsgDlgType::Confirmation, kYesNo, true);
    EXPECT_EQ(layout.clientWidth, 354) << "wide enough for the check box caption";
    EXPECT_EQ(layout.clientHeight, 109);
    EXPECT_EQ(layout.bevel, (MsgBoxRect{12, 87, 330, 18}));
    EXPECT_EQ(layout.checkBox, (MsgBoxRect{14, 93, 330, 14}));
    EXPECT_EQ(layout.label.x, 77);
    EXPECT_EQ(layout.buttons[0].second.x, 106);
}

TEST(MsgBoxLayoutTest, WidthFollowsTitleAndWideCaptionsAndNoIconForCustom) {
    MsgBoxMeasures m = measures();
    m.captionTextWidth = 400;
    m.widestButtonCaption = 80;
    // Width 400 title + 2×20 title-bar buttons + 2×12 margins = 464. Buttons grow to 80 + 8 = 88
    // wide, so they step by 88 + 6 = 94.
    const MsgBoxLayout layout = layoutMsgBox(m, MsgDlgType::Custom, kOkCancel, false);
    EXPECT_EQ(layout.clientWidth, 464) << "the title with two title-bar buttons must fit";
    // With no icon the height is 13 text + 23 button + 16 spacing + 2×7 margins.
    EXPECT_EQ(layout.clientHeight, 13 + 23 + 16 + 14) << "no icon: the text alone sets the height";
    EXPECT_FALSE(layout.icon.has_value());
    EXPECT_EQ(layout.label.x, 12);
    ASSERT_EQ(layout.buttons.size(), 2u);
    EXPECT_EQ(layout.buttons[0].first, MsgDlgBtn::Ok);
    EXPECT_EQ(layout.buttons[0].second.width, 88) << "widest caption plus 8";
    EXPECT_EQ(layout.buttons[1].second.x - layout.buttons[0].second.x, 94);
}

class MsgBoxShowTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = qs::test::freshTestDirectory("qs-msgbox");
        store_.emplace(dir_ / "UserRegistry.reg");
        scoped_.emplace(presenter_);
    }
    void TearDown() override {
        scoped_.reset();
        store_.reset();
        fs::remove_all(dir_);
    }

    ScriptedMsgBoxPresenter presenter_;
    std::optional<ScopedMsgBoxPresenter> scoped_;
    fs::path dir_;
    std::optional<qs::app::UserRegistry> store_;
};

TEST_F(MsgBoxShowTest, ShortFormsAskTheirBoxesAndMapTheResult) {
    struct Case {
        int result;
        bool yesNo, okCancel;
    };
    // ConfirmYesNo is true only for Yes and ConfirmOkCancel only for OK. Every other result maps
    // to false.
    const Case cases[] = {{kMrYes, true, false},
                          {kMrNo, false, false},
                          {kMrOk, false, true},
                          {kMrCancel, false, false},
                          {kMrIgnore, false, false}};
    for (const Case& c : cases) {
        presenter_.push({c.result, false});
        EXPECT_EQ(ConfirmYesNo("Stop process?", "Stop"), c.yesNo) << c.result;
        presenter_.push({c.result, false});
        EXPECT_EQ(ConfirmOkCancel("Stop process?", "Stop"), c.okCancel) << c.result;
    }
    // An empty title is replaced by the application's title, as the last request shows.
    InformationBox("Please wait fo the thread to finish before closing the application", "");

    const std::vector<MsgBoxRequest> requests = presenter_.requests();
    // Five cases × two short forms + the information box = 11 requests.
    ASSERT_EQ(requests.size(), 11u);
    EXPECT_EQ(requests[0].type, MsgDlgType::Confirmation);
    EXPECT_EQ(requests[0].buttons, kYesNo);
    // Both short forms put the focus on the second button, No or Cancel.
    EXPECT_EQ(msgDlgFocusButton(requests[0].buttons, requests[0].focusPosition), MsgDlgBtn::No);
    EXPECT_EQ(requests[1].buttons, kOkCancel);
    EXPECT_EQ(msgDlgFocusButton(requests[1].buttons, requests[1].focusPosition), MsgDlgBtn::Cancel);
    EXPECT_EQ(requests[0].flags, kMsgBoxForeground);
    EXPECT_EQ(requests[0].timeoutMs, -1);
    EXPECT_FALSE(requests[0].withAnswerStore);
    const MsgBoxRequest& info = requests.back();
    EXPECT_EQ(info.type, MsgDlgType::Information);
    EXPECT_EQ(info.buttons, msgDlgButton(MsgDlgBtn::Ok));
    EXPECT_EQ(info.title, "Quillsend") << "no title: the application's title";
}

TEST_F(MsgBoxShowTest, WithoutAPresenterAConfirmationIsRefused) {
    // With no presenter installed, both confirmations return false.
    scoped_.reset();
    EXPECT_FALSE(ConfirmYesNo("Stop process?", "Stop"));
    EXPECT_FALSE(ConfirmOkCancel("Stop process?", "Stop"));
}

TEST_F(MsgBoxShowTest, StoredAnswerIsGivenWithABeepAndATickedBoxStoresTheAnswer) {
    // Answers live under the root plus "\Saved Dialog Responses", keyed by the dialog's caption.
    RegistryAnswerStore answers(*store_, "Software\\Quillsend");
    presenter_.push({kMrNo, true});
    // A ticked box with answer No stores the result under the caption "Delete Records".
    EXPECT_EQ(
        ShowMessageBox("Continue?", MsgDlgType::Confirmation, kYesNo, 2, "Delete Records", -1, &answers, 1),
        kMrNo);
    ASSERT_EQ(presenter_.requests().size(), 1u);
    EXPECT_TRUE(presenter_.requests()[0].withAnswerStore);
    EXPECT_EQ(answers.readInteger(kSavedResponsesSection, "Delete Records", -1), kMrNo);

    // Stored as decimal text under the section's sub-key.
    HKey key = 0;
    ASSERT_EQ(store_->openKey(kHkeyCurrentUser, "Software\\Quillsend\\Saved Dialog Responses", kKeyRead, key),
              0u);
    RegValue value;
    ASSERT_EQ(store_->queryValue(key, "Delete Records", value), 0u);
    store_->closeKey(key);
    EXPECT_EQ(value.type, kRegSz);
    // The result is stored as REG_SZ decimal text including its terminating NUL (No's result 7
    // becomes "7\0").
    EXPECT_EQ(std::string(value.data.begin(), value.data.end()), std::string("7\0", 2));

    answers.writeInteger(kSavedResponsesSection, "Delete Records", kMrYes);
    // With an answer already stored, the box is skipped: the stored result comes back with one
    // beep and no request.
    EXPECT_EQ(
        ShowMessageBox("Continue?", MsgDlgType::Confirmation, kYesNo, 2, "Delete Records", -1, &answers, 1),
        kMrYes);
    EXPECT_EQ(presenter_.requests().size(), 1u) << "a stored answer shows nothing";
    EXPECT_EQ(presenter_.beeps(), 1);
}

TEST_F(MsgBoxShowTest, UntickedOrUnreadableAnswersStoreNothingAndShowTheBox) {
    RegistryAnswerStore answers(*store_, "Software\\Quillsend");
    presenter_.push({kMrYes, false});
    // An unticked answer writes nothing, so the read falls back to the default −1.
    ShowMessageBox("Continue?", MsgDlgType::Confirmation, kYesNo, 2, "Other", -1, &answers, 1);
    EXPECT_EQ(answers.readInteger(kSavedResponsesSection, "Other", -1), -1);

    HKey key = 0;
    ASSERT_EQ(store_->createKey(kHkeyCurrentUser, "Software\\Quillsend\\Saved Dialog Responses",
                                kKeyAllAccess, nullptr, key),
              0u);
    // Text that is not a whole number and a DWORD of the right value are both unreadable, and
    // readInteger returns the default.
    const std::string junk = "6x";
    store_->setValue(key, "Junk", RegValue{kRegSz, {junk.begin(), junk.end()}});
    store_->setValue(key, "Dword", RegValue{kRegDword, {6, 0, 0, 0}});
    store_->closeKey(key);
    EXPECT_EQ(answers.readInteger(kSavedResponsesSection, "Junk", -1), -1);
    EXPECT_EQ(answers.readInteger(kSavedResponsesSection, "Dword", -1), -1);
    // An unreadable stored answer does not suppress the box; the presenter is asked again.
    presenter_.push({kMrNo, false});
    EXPECT_EQ(ShowMessageBox("Continue?", MsgDlgType::Confirmation, kYesNo, 2, "Junk", -1, &answers, 1),
              kMrNo);
    EXPECT_EQ(presenter_.requests().size(), 2u);
}

}  // namespace
