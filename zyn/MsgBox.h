#pragma once
// The library's message box: a modal box with an icon, a word-wrapped message and a row of
// buttons, which can count down to a timeout, remember an answer in an INI-style store and
// copy itself as text. Everything here is the box's rules (buttons, default and focus,
// sizes from font measures, captions, the copy text, the answer store); who shows the box is
// a MsgBoxPresenter, so the desktop program shows a window and tests script the answers.
//
// Distinct from the program's remembered-answer dialogs (zyn/Dialogs.h).

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qs::platform {
class Registry;
}

namespace qs::zyn {

enum class MsgDlgType : int { Warning = 0, Error = 1, Information = 2, Confirmation = 3, Custom = 4 };

// In the order the box lays them out.
enum class MsgDlgBtn : int { Yes, No, Ok, Cancel, Abort, Retry, Ignore, All, NoToAll, YesToAll, Help };
inline constexpr int kMsgDlgButtonKinds = 11;

using MsgDlgButtons = std::uint16_t;  // one bit per MsgDlgBtn
constexpr MsgDlgButtons msgDlgButton(MsgDlgBtn button) {
    return static_cast<MsgDlgButtons>(1u << static_cast<int>(button));
}

// Modal results.
inline constexpr int kMrNone = 0;
inline constexpr int kMrOk = 1;
inline constexpr int kMrCancel = 2;
inline constexpr int kMrAbort = 3;
inline constexpr int kMrRetry = 4;
inline constexpr int kMrIgnore = 5;
inline constexpr int kMrYes = 6;
inline constexpr int kMrNo = 7;
inline constexpr int kMrAll = 8;
inline constexpr int kMrNoToAll = 9;
inline constexpr int kMrYesToAll = 10;

// Flags.
inline constexpr int kMsgBoxForeground = 1;  // come to the front when the program has no active window
inline constexpr int kMsgBoxTopmost = 2;     // stay above all windows

struct MsgDlgButtonInfo {
    const char* name;     // the control's name
    const char* caption;  // with its mnemonic
    int result;
};
const MsgDlgButtonInfo& msgDlgButtonInfo(MsgDlgBtn button);

// The buttons of a set, in layout order.
std::vector<MsgDlgBtn> msgDlgShownButtons(MsgDlgButtons buttons);
// Enter presses OK when shown, else Yes, else Retry (none when none of them is shown).
std::optional<MsgDlgBtn> msgDlgEnterButton(MsgDlgButtons buttons);
// Esc presses Cancel when shown, else No, else OK.
std::optional<MsgDlgBtn> msgDlgEscapeButton(MsgDlgButtons buttons);
// The button at a 1-based position among the shown ones; none when out of range.
std::optional<MsgDlgBtn> msgDlgFocusButton(MsgDlgButtons buttons, int focusPosition);

bool msgDlgHasIcon(MsgDlgType type);
// The system sound alias played when the box opens.
const char* msgDlgSoundAlias(MsgDlgType type);

inline constexpr const char* kSavedResponsesSection = "Saved Dialog Responses";
inline constexpr const char* kSaveResponseCaption = "&Save Response and don't display again";
inline constexpr const char* kTimeRemainingFormat = "%s, time remaining: %d";

// The title shown when a call passes none (the program's name unless set otherwise).
void setMsgBoxApplicationTitle(std::string title);
std::string msgBoxApplicationTitle();

// --- timeout ---------------------------------------------------------------------------

// 0 and negative timeouts mean none.
inline bool msgBoxHasTimeout(int timeoutMs) {
    return timeoutMs > 0;
}
std::string msgBoxTimeoutCaption(const std::string& title, int seconds);
// Remaining milliseconds in whole seconds, rounded to the nearest with halves to even.
int msgBoxRoundedSeconds(std::int64_t remainingMs);

// The countdown of a box with a timeout: the caption it starts with, the caption changes as
// time passes, and expiry (which ends the box with Ignore).
class MsgBoxCountdown {
public:
    MsgBoxCountdown(std::string title, int timeoutMs);

    const std::string& initialCaption() const { return initialCaption_; }
    // Called as time passes with the time left; answers a new caption when the shown seconds
    // change and are above 0.
    std::optional<std::string> tick(std::int64_t remainingMs);
    static bool expired(std::int64_t remainingMs) { return remainingMs <= 0; }

private:
    std::string title_;
    std::string initialCaption_;
    int shownSeconds_;
};

// --- layout ----------------------------------------------------------------------------

struct MsgBoxRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const MsgBoxRect&) const = default;
};

// Font and system measures in pixels, taken by the window that shows the box.
struct MsgBoxMeasures {
    int averageCharWidth = 0;  // width of the 52 letters A-Z a-z divided by 52
    int charHeight = 0;        // height of a line
    int textWidth = 0;         // the message, word-wrapped within half the screen width
    int textHeight = 0;
    int widestButtonCaption = 0;   // widest caption among the shown buttons
    int captionTextWidth = 0;      // the window title as the title bar draws it
    int captionButtonWidth = 0;    // one title-bar button
    int checkBoxCaptionWidth = 0;  // kSaveResponseCaption
};

struct MsgBoxLayout {
    int clientWidth = 0;
    int clientHeight = 0;
    std::optional<MsgBoxRect> icon;
    MsgBoxRect label;
    std::vector<std::pair<MsgDlgBtn, MsgBoxRect>> buttons;
    std::optional<MsgBoxRect> bevel;     // only with an answer store
    std::optional<MsgBoxRect> checkBox;  // only with an answer store
};

inline constexpr int kMsgBoxIconSize = 32;

MsgBoxLayout layoutMsgBox(const MsgBoxMeasures& measures, MsgDlgType type, MsgDlgButtons buttons,
                          bool withAnswerStore);

// --- copy ------------------------------------------------------------------------------

// What Ctrl+C puts on the clipboard: seven CR LF lines (rule, title, rule, message, rule, the
// button captions each followed by two blanks, rule).
std::string msgBoxCopyText(const std::string& title, const std::string& message, MsgDlgButtons buttons);

// --- showing ---------------------------------------------------------------------------

// Where answers are remembered: INI-style sections and idents with integer values.
class MsgBoxAnswerStore {
public:
    virtual ~MsgBoxAnswerStore() = default;
    virtual int readInteger(const std::string& section, const std::string& ident, int defaultValue) = 0;
    virtual void writeInteger(const std::string& section, const std::string& ident, int value) = 0;
};

// An INI-style accessor over a registry key: a section is a sub-key of `basePath` under
// HKEY_CURRENT_USER, an ident a value name, and integers are kept as decimal text. Unreadable
// or non-numeric values read as the default; failed writes are ignored (the box then simply
// asks again next time).
class RegistryAnswerStore final : public MsgBoxAnswerStore {
public:
    RegistryAnswerStore(platform::Registry& registry, std::string basePath);
    int readInteger(const std::string& section, const std::string& ident, int defaultValue) override;
    void writeInteger(const std::string& section, const std::string& ident, int value) override;

private:
    platform::Registry& registry_;
    std::string basePath_;
};

struct MsgBoxRequest {
    std::string message;
    MsgDlgType type = MsgDlgType::Information;
    MsgDlgButtons buttons = 0;
    int focusPosition = 1;
    std::string title;  // never empty: the application's title stands in
    int timeoutMs = -1;
    int flags = 0;
    bool withAnswerStore = false;  // the "save response" box is offered
};

struct MsgBoxOutcome {
    int result = kMrCancel;
    bool saveResponse = false;  // the box's check box when it closed
};

class MsgBoxPresenter {
public:
    virtual ~MsgBoxPresenter() = default;
    virtual MsgBoxOutcome presentMsgBox(const MsgBoxRequest& request) = 0;
    // A remembered answer is given without showing the box, with the default beep.
    virtual void beep() {}
};

// Installs the presenter used from now on (null uninstalls); the caller keeps it alive.
// With none installed a box counts as closed by its close box: Cancel.
void installMsgBoxPresenter(MsgBoxPresenter* presenter);
MsgBoxPresenter* installedMsgBoxPresenter();

class ScopedMsgBoxPresenter {
public:
    explicit ScopedMsgBoxPresenter(MsgBoxPresenter& presenter);
    ~ScopedMsgBoxPresenter();
    ScopedMsgBoxPresenter(const ScopedMsgBoxPresenter&) = delete;
    ScopedMsgBoxPresenter& operator=(const ScopedMsgBoxPresenter&) = delete;

private:
    MsgBoxPresenter* previous_;
};

int ShowMessageBox(const std::string& message, MsgDlgType type, MsgDlgButtons buttons, int focusPosition,
                   const std::string& title, int timeoutMs, MsgBoxAnswerStore* store, int flags);
// OK and Cancel with Cancel focused; true for OK.
bool ConfirmOkCancel(const std::string& message, const std::string& title, int timeoutMs = -1,
                     MsgBoxAnswerStore* store = nullptr, int flags = kMsgBoxForeground);
// Yes and No with No focused; true for Yes.
bool ConfirmYesNo(const std::string& message, const std::string& title, int timeoutMs = -1,
                  MsgBoxAnswerStore* store = nullptr, int flags = kMsgBoxForeground);
void InformationBox(const std::string& message, const std::string& title, int timeoutMs = -1,
                    MsgBoxAnswerStore* store = nullptr, int flags = kMsgBoxForeground);

// Answers from a prepared list and records every request (tests, scripts). When the list
// runs out it answers Cancel, as the close box does.
class ScriptedMsgBoxPresenter final : public MsgBoxPresenter {
public:
    void push(MsgBoxOutcome outcome);
    MsgBoxOutcome presentMsgBox(const MsgBoxRequest& request) override;
    void beep() override;

    std::vector<MsgBoxRequest> requests() const;
    int beeps() const;

private:
    mutable std::mutex mutex_;
    std::vector<MsgBoxOutcome> answers_;
    std::size_t next_ = 0;
    std::vector<MsgBoxRequest> requests_;
    int beeps_ = 0;
};

}  // namespace qs::zyn
