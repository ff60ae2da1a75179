/*
 * Tests the switch-off dialogs: ShowMessageDialog and AskYesNoDialog pass each request to the
 * installed presenter and keep a per-caption DWORD under kDialogsKey in the user store. Each test
 * installs a file-backed registry and a ScriptedDialogPresenter through scoped guards, queues the
 * outcomes the presenter will return, and then checks the answer, the stored value and the
 * recorded requests. Across these tests a stored 0 means the dialog stays hidden and a stored 1
 * means it shows. A missing or unreadable value also means it shows.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "app/UserRegistry.h"
#include "platform/UserStore.h"
#include "platform/formats/RegFile.h"
#include "support/TestDirectory.h"
#include "zyn/Dialogs.h"

using namespace qs::zyn;
using namespace qs::platform;
namespace fs = std::filesystem;

namespace {

// The second field says whether the "don't show again" box was ticked when the button was pressed.
constexpr DialogOutcome kOk{DialogButton::Ok, false};
constexpr DialogOutcome kOkHide{DialogButton::Ok, true};
constexpr DialogOutcome kYes{DialogButton::Yes, false};
constexpr DialogOutcome kYesHide{DialogButton::Yes, true};
constexpr DialogOutcome kNo{DialogButton::No, false};
constexpr DialogOutcome kEsc{DialogButton::Escape, false};
constexpr DialogOutcome kEscTicked{DialogButton::Escape, true};

class DialogsTest : public ::testing::Test {
protected:
    // Order matters: the scoped store must wrap a store that already exists, and the presenter is
    // installed last.
    void SetUp() override {
        dir_ = qs::test::freshTestDirectory("qs-dialogs");
        store_.emplace(dir_ / "UserRegistry.reg");
        scopedStore_.emplace(*store_);
        scopedPresenter_.emplace(presenter_);
    }
    // Guards are released in reverse order before the registry they point at, and only then is the
    // file's directory removed.
    void TearDown() override {
        scopedPresenter_.reset();
        scopedStore_.reset();
        store_.reset();
        fs::remove_all(dir_);
    }

    // The stored DWORD, or nothing when the value is absent.
    std::optional<std::uint32_t> stored(const std::string& caption) {
        HKey key = 0;
        // A missing key reads as "absent", which is the state right after ResetDialogsState.
        if (store_->openKey(kHkeyCurrentUser, kDialogsKey, kKeyRead, key) != 0) return std::nullopt;
        RegValue value;
        const Status status = store_->queryValue(key, caption, value);
        store_->closeKey(key);
        if (status != 0) return std::nullopt;
        EXPECT_EQ(value.type, kRegDword);
        // Only the low two bytes are combined, little-endian; `at` throws if the stored data is
        // shorter than two bytes.
        return value.data.at(0) | value.data.at(1) << 8;
    }

    // Writes a raw value under the dialogs key, so tests can plant states the dialog code itself
    // never writes.
    void storeValue(const std::string& caption, const RegValue& value) {
        HKey key = 0;
        ASSERT_EQ(store_->createKey(kHkeyCurrentUser, kDialogsKey, kKeyAllAccess, nullptr, key), 0u);
        ASSERT_EQ(store_->setValue(key, caption, value), 0u);
        store_->closeKey(key);
    }

    // Counts every request the presenter received; a dialog that is not shown adds nothing.
    std::size_t shownCount() const { return presenter_.requests().size(); }

    fs::path dir_;
    std::optional<qs::app::UserRegistry> store_;
    std::optional<ScopedUserStore> scopedStore_;
    ScriptedDialogPresenter presenter_;
    std::optional<ScopedDialogPresenter> scopedPresenter_;
};

}  // namespace

// Sequence: the ticked OK stores 0. The next call is suppressed, so the queued kOk stays unused.
// After the reset the same call consumes kOk and stores 1.
TEST_F(DialogsTest, TickedBoxSwitchesAMessageOffUntilTheStateIsReset) {
    presenter_.push(kOkHide);
    presenter_.push(kOk);
    ShowMessageDialog("Machine Queue is empty\r", "Machine Queue is Empty", true, 1, 2);
    EXPECT_EQ(stored("Machine Queue is Empty"), 0u);

    ShowMessageDialog("Machine Queue is empty\r", "Machine Queue is Empty", true, 1, 2);
    EXPECT_EQ(shownCount(), 1u) << "a message switched off by its box is not shown again";

    ResetDialogsState();
    HKey key = 0;
    EXPECT_NE(store_->openKey(kHkeyCurrentUser, kDialogsKey, kKeyRead, key), 0u)
        << "reset deletes the whole key";
    ShowMessageDialog("Machine Queue is empty\r", "Machine Queue is Empty", true, 1, 2);
    EXPECT_EQ(shownCount(), 2u);
    EXPECT_EQ(stored("Machine Queue is Empty"), 1u);

    // The state survives a restart: it is in the user's store file.
    presenter_.push(kOkHide);
    ShowMessageDialog("Machine Queue is empty\r", "Machine Queue is Empty", true, 1, 2);
    // A second registry opened on the same file sees the 0 written just before, even for a
    // question dialog with a different message.
    qs::app::UserRegistry restarted(dir_ / "UserRegistry.reg");
    ScopedUserStore again(restarted);
    EXPECT_EQ(AskYesNoDialog("x\r", "Machine Queue is Empty", true, 1, 1), kDialogNotShown);
}

// Yes and No both write 1 unless the box is ticked (which writes 0). Escape answers No and leaves
// the value absent.
TEST_F(DialogsTest, QuestionAnswersAndWhatEachButtonWrites) {
    struct Case {
        const char* name;
        DialogOutcome press;
        int answer;
        std::optional<std::uint32_t> written;
    } cases[] = {
        {"yes", kYes, kDialogYes, 1u},
        {"yes with the box ticked", kYesHide, kDialogYes, 0u},
        {"no", kNo, kDialogNo, 1u},
        {"escape", kEsc, kDialogNo, std::nullopt},
        {"escape with the box ticked", kEscTicked, kDialogNo, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a deleted key, so an absent value means this press wrote nothing.
        ResetDialogsState();
        presenter_.push(c.press);
        EXPECT_EQ(AskYesNoDialog("Do you want to clear all items?\r", "Clear All Items", true, 1, 1),
                  c.answer);
        EXPECT_EQ(stored("Clear All Items"), c.written);
    }
}

// Even a ticked Escape does not touch an existing value, including one outside 0/1 such as 7.
TEST_F(DialogsTest, EscapeLeavesAStoredStateAsItWas) {
    storeValue("Delete Items", regDword(7));
    presenter_.push(kEscTicked);
    EXPECT_EQ(AskYesNoDialog("Do you want to delete selected item?\r", "Delete Items", true, 1, 1),
              kDialogNo);
    EXPECT_EQ(stored("Delete Items"), 7u);
}

// A string, a one-byte DWORD and a QWORD all count as unreadable. Each one leads to the dialog
// being shown and the value being rewritten as DWORD 1.
TEST_F(DialogsTest, AValueThatCannotBeReadMeansShow) {
    const std::pair<const char*, RegValue> unreadable[] = {
        {"string", regString("0")},
        {"short binary", RegValue{kRegDword, {0}}},
        {"qword", regQword(0)},
    };
    for (const auto& [name, value] : unreadable) {
        SCOPED_TRACE(name);
        storeValue("Fill Required Fields", value);
        const std::size_t before = shownCount();
        presenter_.push(kOk);
        ShowMessageDialog("Please fill required fields!\r", "Fill Required Fields", true, 1, 3);
        EXPECT_EQ(shownCount(), before + 1);
        EXPECT_EQ(stored("Fill Required Fields"), 1u);
    }
}

// The caption alone names the stored state. Answering a same-caption dialog that offers no box
// (the false argument) writes 1 and revives the hidden question.
TEST_F(DialogsTest, AnsweringTheUnrememberedQuestionOfTheSameCaptionSwitchesTheRememberedOneOnAgain) {
    presenter_.push(kYesHide);
    EXPECT_EQ(AskYesNoDialog("Do you want to delete selected item?\r", "Delete Items", true, 1, 1),
              kDialogYes);
    EXPECT_EQ(AskYesNoDialog("Do you want to delete selected item?\r", "Delete Items", true, 1, 1),
              kDialogNotShown);

    presenter_.push(kNo);
    EXPECT_EQ(AskYesNoDialog("Delete the definition?\r", "Delete Items", false, 1, 1), kDialogNo);
    EXPECT_EQ(stored("Delete Items"), 1u);
    presenter_.push(kYes);
    EXPECT_EQ(AskYesNoDialog("Do you want to delete selected item?\r", "Delete Items", true, 1, 1),
              kDialogYes);
}

// With the box not offered, a ticked outcome is ignored. The value becomes 1 and the request
// reports the box as invisible.
TEST_F(DialogsTest, ATickLeftByAnEarlierMessageDoesNotSwitchOffADialogThatNeverOfferedTheBox) {
    presenter_.push(kOkHide);
    ShowMessageDialog("Domain/Workgroup already exist!\r", "Domain Or Workgroup already Exist", true, 1, 3);
    // The window would come up with its (hidden) box still ticked; it must not count.
    presenter_.push(kOkHide);
    ShowMessageDialog("Empty name not allowed!\r", "Fill Required Fields", false, 1, 3);
    EXPECT_EQ(stored("Fill Required Fields"), 1u);
    ASSERT_EQ(shownCount(), 2u);
    EXPECT_FALSE(presenter_.requests()[1].checkBoxVisible);
}

// The second request shows the box unticked after "First" was hidden. A sub-key named "Fourth"
// under the dialogs key makes the "Fourth" request come up still ticked.
TEST_F(DialogsTest, BoxIsClearedForARememberedDialogUnlessACaptionKeyExists) {
    presenter_.push(kOkHide);
    ShowMessageDialog("a\r", "First", true, 1, 0);
    presenter_.push(kOk);
    ShowMessageDialog("b\r", "Second", true, 1, 0);
    EXPECT_FALSE(presenter_.requests()[1].checkBoxChecked);

    presenter_.push(kOkHide);
    ShowMessageDialog("c\r", "Third", true, 1, 0);
    HKey key = 0;
    ASSERT_EQ(store_->createKey(kHkeyCurrentUser, std::string(kDialogsKey) + "\\Fourth", kKeyAllAccess,
                                nullptr, key),
              0u);
    store_->closeKey(key);
    presenter_.push(kOk);
    ShowMessageDialog("d\r", "Fourth", true, 1, 0);
    EXPECT_TRUE(presenter_.requests()[3].checkBoxChecked)
        << "a key named by the caption keeps the box as it was";
}

// Height is 103 for zero or one line, plus 13 per extra line (5 lines: 103 + 4×13 = 155). Text
// height is always 90 less.
TEST_F(DialogsTest, RequestCarriesSizeIconAndKind) {
    struct Case {
        int lines;
        int height;
    } sizes[] = {{0, 103}, {1, 103}, {2, 116}, {5, 155}};
    for (const Case& c : sizes) {
        EXPECT_EQ(DialogHeightForLines(c.lines), c.height) << c.lines;
        EXPECT_EQ(DialogTextHeightForLines(c.lines), c.height - 90) << c.lines;
    }

    // Three lines give 103 + 2×13 = 129. Icon 2 maps to Warning, and 9 leaves the previous icon in
    // place.
    ShowMessageDialog("one\rtwo\rthree\r", "Caption", false, 3, 2);
    ShowMessageDialog("again\r", "Caption", false, 1, 9);  // an unknown icon keeps the last one
    AskYesNoDialog("sure?\r", "Question", false, 1, 1);
    AskYesNoDialog("sure?\r", "Question", false, 1, -1);
    const auto requests = presenter_.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].kind, DialogKind::Message);
    EXPECT_EQ(requests[0].height, 129);
    EXPECT_EQ(requests[0].message, "one\rtwo\rthree\r");
    EXPECT_EQ(requests[0].icon, DialogIcon::Warning);
    EXPECT_EQ(requests[1].icon, DialogIcon::Warning);
    EXPECT_EQ(requests[2].kind, DialogKind::Question);
    EXPECT_EQ(requests[3].icon, DialogIcon::Confirmation);
}

// With no presenter a question answers No and writes nothing. With no store the question is shown
// and its answer is returned.
TEST_F(DialogsTest, WithoutAPresenterOrStoreNothingIsWrittenAndAQuestionIsNo) {
    scopedPresenter_.reset();
    EXPECT_EQ(AskYesNoDialog("sure?\r", "Clear All Items", true, 1, 1), kDialogNo);
    EXPECT_EQ(stored("Clear All Items"), std::nullopt);

    scopedStore_.reset();
    ScriptedDialogPresenter answers({kYes});
    ScopedDialogPresenter scoped(answers);
    ASSERT_FALSE(hasUserStore());
    EXPECT_EQ(AskYesNoDialog("sure?\r", "Clear All Items", true, 1, 1), kDialogYes) << "no store: shown";
    ResetDialogsState();  // nothing to reset, nothing thrown
}

// The presenter's exception propagates out of AskYesNoDialog before any value is stored.
TEST_F(DialogsTest, APresenterThatCannotAnswerWritesNothing) {
    struct Refusing : DialogPresenter {
        DialogOutcome present(const DialogRequest&) override { throw std::runtime_error("needs a person"); }
    } refusing;
    ScopedDialogPresenter scoped(refusing);
    EXPECT_THROW(AskYesNoDialog("sure?\r", "Clear All Items", true, 1, 1), std::runtime_error);
    EXPECT_EQ(stored("Clear All Items"), std::nullopt);
}

// The unattended presenter prints "caption: message", with runs of \r joined into single spaces
// and trailing ones dropped. It answers only the captions registered with answer() and throws
// NoPersonToAnswer for any other question.
TEST_F(DialogsTest, UnattendedDialogsPrintMessagesAndAnswerOnlyWhatTheyWereGiven) {
    std::ostringstream printed;
    UnattendedDialogPresenter unattended(printed);
    unattended.answer("Hyper Thread", false);
    unattended.answer("Clear All Items", true);
    ScopedDialogPresenter scoped(unattended);

    ShowMessageDialog("Machine Queue is empty.\rAdd computers first.\r", "Machine Queue is Empty", true, 2,
                      2);
    EXPECT_EQ(printed.str(), "Machine Queue is Empty: Machine Queue is empty. Add computers first.\n");
    EXPECT_EQ(AskYesNoDialog("Use more threads?\r", "Hyper Thread", false, 1, 1), kDialogNo);
    EXPECT_EQ(AskYesNoDialog("Do you want to clear all items?\r", "Clear All Items", true, 1, 1), kDialogYes);
    try {
        AskYesNoDialog("Do you want to delete selected item?\r", "Delete Items", true, 1, 1);
        FAIL() << "a question without an answer is refused";
    } catch (const NoPersonToAnswer& e) {
        EXPECT_STREQ(
            e.what(),
            "The question \"Delete Items\" (Do you want to delete selected item?) needs an answer and none "
            "was given");
    }
    // The refused question stores nothing, and the answered one stores 1 rather than 0.
    EXPECT_EQ(stored("Delete Items"), std::nullopt);
    EXPECT_EQ(stored("Clear All Items"), 1u) << "an unattended answer never switches a question off";
    EXPECT_EQ(DialogTextOnOneLine("a\r\rb\r"), "a b");
}
