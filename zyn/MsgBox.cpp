/*
 * Carries out the message box's rules, which are pure functions of their inputs: button lookup and
 * the Enter, Esc and focus choices, sound aliases, the countdown caption, a pixel layout from font
 * measures, and the clipboard text. ShowMessageBox is the path callers take. It picks the title,
 * returns a remembered answer from the store with a beep when there is one, and otherwise hands a
 * MsgBoxRequest to the installed presenter, writing the answer back when the outcome asks for it.
 * The presenter pointer and the application title are shared by the whole process: the first is
 * atomic, the second is guarded by a mutex.
 */
#include "zyn/MsgBox.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <initializer_list>

#include "platform/Registry.h"
#include "zyn/RegIni.h"

namespace qs::zyn {

namespace {

// Indexed by MsgDlgBtn's value, so the rows must stay in the enum's order; Help has no modal
// result of its own (kMrNone).
constexpr std::array<MsgDlgButtonInfo, kMsgDlgButtonKinds> kButtons{{
    {"Yes", "&Yes", kMrYes},
    {"No", "&No", kMrNo},
    {"OK", "OK", kMrOk},
    {"Cancel", "Cancel", kMrCancel},
    {"Abort", "&Abort", kMrAbort},
    {"Retry", "&Retry", kMrRetry},
    {"Ignore", "&Ignore", kMrIgnore},
    {"All", "&All", kMrAll},
    {"NoToAll", "N&o to All", kMrNoToAll},
    {"YesToAll", "Yes to &All", kMrYesToAll},
    {"Help", "&Help", kMrNone},
}};

// Atomic so that a thread installing a presenter and one showing a box see a whole pointer; stores
// use release and loads use acquire.
std::atomic<MsgBoxPresenter*> gPresenter{nullptr};
std::mutex gTitleMutex;
// Copied out under gTitleMutex on every read, so a caller never holds a reference that another
// thread may replace.
std::string gApplicationTitle = "Quillsend";

bool has(MsgDlgButtons buttons, MsgDlgBtn button) {
    return (buttons & msgDlgButton(button)) != 0;
}

// Rounded like the system's multiply-divide: to the nearest, halves away from zero.
int mulDiv(int number, int numerator, int denominator) {
    // Widened to 64 bits so that pixel times numerator cannot overflow int; adding or subtracting
    // half the denominator before truncating rounds, e.g. mulDiv(45, 7, 4) = (315 + 2) / 4 = 79.
    const long long product = static_cast<long long>(number) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

// Replaces each "%s" with the text and each "%d" with the number and copies every other character,
// e.g. kTimeRemainingFormat with "Quillsend" and 5 gives "Quillsend, time remaining: 5".
std::string format(const char* pattern, const std::string& text, int number) {
    std::string out;
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += text;
            // Steps over the conversion letter as well, so it is not copied on the next pass.
            ++p;
        } else if (p[0] == '%' && p[1] == 'd') {
            out += std::to_string(number);
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace

const MsgDlgButtonInfo& msgDlgButtonInfo(MsgDlgBtn button) {
    // at() throws std::out_of_range for a value outside the 11 kinds instead of reading past the
    // table.
    return kButtons.at(static_cast<std::size_t>(button));
}

std::vector<MsgDlgBtn> msgDlgShownButtons(MsgDlgButtons buttons) {
    std::vector<MsgDlgBtn> shown;
    // Bit i stands for button i, so scanning upward yields layout order, e.g. Ok|Cancel (bits 2
    // and 3) gives {Ok, Cancel}.
    for (int i = 0; i < kMsgDlgButtonKinds; ++i)
        if (has(buttons, static_cast<MsgDlgBtn>(i))) shown.push_back(static_cast<MsgDlgBtn>(i));
    return shown;
}

std::optional<MsgDlgBtn> msgDlgEnterButton(MsgDlgButtons buttons) {
    for (MsgDlgBtn candidate : {MsgDlgBtn::Ok, MsgDlgBtn::Yes, MsgDlgBtn::Retry})
        if (has(buttons, candidate)) return candidate;
    return std::nullopt;
}

std::optional<MsgDlgBtn> msgDlgEscapeButton(MsgDlgButtons buttons) {
    for (MsgDlgBtn candidate : {MsgDlgBtn::Cancel, MsgDlgBtn::No, MsgDlgBtn::Ok})
        if (has(buttons, candidate)) return candidate;
    return std::nullopt;
}

std::optional<MsgDlgBtn> msgDlgFocusButton(MsgDlgButtons buttons, int focusPosition) {
    const std::vector<MsgDlgBtn> shown = msgDlgShownButtons(buttons);
    // Position is 1-based among shown buttons only, so 2 with Ok|Cancel is Cancel whatever the bit
    // values are.
    if (focusPosition < 1 || focusPosition > static_cast<int>(shown.size())) return std::nullopt;
    return shown[static_cast<std::size_t>(focusPosition - 1)];
}

bool msgDlgHasIcon(MsgDlgType type) {
    return type != MsgDlgType::Custom;
}

const char* msgDlgSoundAlias(MsgDlgType type) {
    switch (type) {
        case MsgDlgType::Warning:
            return "SystemExclamation";
        case MsgDlgType::Error:
            return "SystemHand";
        case MsgDlgType::Information:
            return "SystemAsterisk";
        case MsgDlgType::Confirmation:
            return "SystemQuestion";
        case MsgDlgType::Custom:
            break;
    }
    // Custom leaves the switch and gets the default sound.
    return ".Default";
}

void setMsgBoxApplicationTitle(std::string title) {
    std::lock_guard lock(gTitleMutex);
    gApplicationTitle = std::move(title);
}

std::string msgBoxApplicationTitle() {
    std::lock_guard lock(gTitleMutex);
    return gApplicationTitle;
}

std::string msgBoxTimeoutCaption(const std::string& title, int seconds) {
    return format(kTimeRemainingFormat, title, seconds);
}

int msgBoxRoundedSeconds(std::int64_t remainingMs) {
    if (remainingMs <= 0) return 0;
    std::int64_t seconds = remainingMs / 1000;
    const std::int64_t rest = remainingMs % 1000;
    // Halves go to the even second: 2500 gives 2, 3500 gives 4, 2501 gives 3 and 499 gives 0.
    if (rest > 500 || (rest == 500 && seconds % 2 == 1)) ++seconds;
    return static_cast<int>(seconds);
}

MsgBoxCountdown::MsgBoxCountdown(std::string title, int timeoutMs)
    : title_(std::move(title)), shownSeconds_(timeoutMs > 0 ? timeoutMs / 1000 : 0) {
    // Without a timeout the caption is the plain title; with one it starts at the truncated whole
    // seconds, e.g. 10000 ms shows 10.
    initialCaption_ = timeoutMs > 0 ? msgBoxTimeoutCaption(title_, shownSeconds_) : title_;
}

std::optional<std::string> MsgBoxCountdown::tick(std::int64_t remainingMs) {
    const int seconds = msgBoxRoundedSeconds(remainingMs);
    // Nothing is answered when the rounded time is unchanged or has reached 0; e.g. with 10 shown,
    // 9600 ms still rounds to 10, while 9400 ms gives a caption with 9.
    if (seconds <= 0 || seconds == shownSeconds_) return std::nullopt;
    shownSeconds_ = seconds;
    return msgBoxTimeoutCaption(title_, seconds);
}

MsgBoxLayout layoutMsgBox(const MsgBoxMeasures& m, MsgDlgType type, MsgDlgButtons buttons,
                          bool withAnswerStore) {
    // Dialog units: a horizontal unit is a quarter of the average character width, a vertical one
    // an eighth of the line height.
    const auto hu = [&](int n) { return mulDiv(n, m.averageCharWidth, 4); };
    const auto vu = [&](int n) { return mulDiv(n, m.charHeight, 8); };
    const int hMargin = hu(8);
    const int vMargin = vu(4);
    const int hSpacing = hu(10);
    const int vSpacing = vu(10);
    const int buttonHeight = vu(14);
    const int buttonSpacing = hu(4);
    // At least 45 horizontal units, or the widest caption plus 8 pixels when that is wider.
    const int buttonWidth = std::max(hu(45), m.widestButtonCaption + 8);

    MsgBoxLayout layout;
    int iconTextWidth = m.textWidth;
    int iconTextHeight = m.textHeight;
    if (msgDlgHasIcon(type)) {
        layout.icon = MsgBoxRect{hMargin, vMargin, kMsgBoxIconSize, kMsgBoxIconSize};
        // With an icon the text sits beside the 32-pixel icon, separated by hSpacing, and the
        // block is at least as tall as the icon.
        iconTextWidth = m.textWidth + hSpacing + kMsgBoxIconSize;
        iconTextHeight = std::max(m.textHeight, kMsgBoxIconSize);
    }

    const std::vector<MsgDlgBtn> shown = msgDlgShownButtons(buttons);
    const int count = static_cast<int>(shown.size());
    // With two 79-pixel buttons and 7-pixel spacing the group is 2*79 + 7 = 165 pixels.
    const int groupWidth = count > 0 ? count * buttonWidth + (count - 1) * buttonSpacing : 0;

    layout.clientWidth = std::max(iconTextWidth, groupWidth) + 2 * hMargin;
    // Also wide enough for the title bar: the caption text plus two title-bar buttons.
    layout.clientWidth =
        std::max(layout.clientWidth, m.captionTextWidth + 2 * m.captionButtonWidth + 2 * hMargin);
    layout.clientHeight = iconTextHeight + buttonHeight + vSpacing + 2 * vMargin;

    if (withAnswerStore) {
        // The height grows first, so the bevel and check box below are placed from the new bottom
        // edge: a bevel 18 high starting 22 above it, and a check box 14 high inside it.
        layout.clientHeight += 24;
        layout.clientWidth =
            std::max(layout.clientWidth, 2 * hSpacing + m.checkBoxCaptionWidth + 2 * hMargin);
        const int width = layout.clientWidth - 2 * hMargin;
        layout.bevel = MsgBoxRect{hMargin, layout.clientHeight - 22, width, 18};
        layout.checkBox = MsgBoxRect{hMargin + 2, layout.clientHeight - 16, width, 14};
    }

    int labelLeft = iconTextWidth - m.textWidth + hMargin;
    // With the answer store the label moves right to be centred when that lies beyond its place
    // after the icon.
    if (withAnswerStore) labelLeft = std::max(labelLeft, (layout.clientWidth - m.textWidth) / 2);
    layout.label = MsgBoxRect{labelLeft, vMargin, m.textWidth, std::max(iconTextHeight, m.textHeight)};

    // The button row is centred across the client area, one vertical spacing below the icon and
    // text block.
    int x = (layout.clientWidth - groupWidth) / 2;
    const int y = iconTextHeight + vMargin + vSpacing;
    for (MsgDlgBtn button : shown) {
        layout.buttons.emplace_back(button, MsgBoxRect{x, y, buttonWidth, buttonHeight});
        x += buttonWidth + buttonSpacing;
    }
    return layout;
}

std::string msgBoxCopyText(const std::string& title, const std::string& message, MsgDlgButtons buttons) {
    const std::string rule(25, '-');
    std::string captions;
    for (MsgDlgBtn button : msgDlgShownButtons(buttons)) {
        captions += msgDlgButtonInfo(button).caption;
        captions += "  ";
    }
    std::string text;
    for (const std::string* line :
         std::initializer_list<const std::string*>{&rule, &title, &rule, &message, &rule, &captions, &rule}) {
        text += *line;
        text += "\r\n";
    }
    return text;
}

RegistryAnswerStore::RegistryAnswerStore(platform::Registry& registry, std::string basePath)
    : registry_(registry), basePath_(std::move(basePath)) {}

int RegistryAnswerStore::readInteger(const std::string& section, const std::string& ident, int defaultValue) {
    // Each call opens a fresh RegIniFile over the same registry and base path; nothing is kept
    // between calls.
    return RegIniFile(registry_, basePath_).readInteger(section, ident, defaultValue);
}

void RegistryAnswerStore::writeInteger(const std::string& section, const std::string& ident, int value) {
    RegIniFile(registry_, basePath_).writeInteger(section, ident, value);
}

void installMsgBoxPresenter(MsgBoxPresenter* presenter) {
    gPresenter.store(presenter, std::memory_order_release);
}

MsgBoxPresenter* installedMsgBoxPresenter() {
    return gPresenter.load(std::memory_order_acquire);
}

ScopedMsgBoxPresenter::ScopedMsgBoxPresenter(MsgBoxPresenter& presenter)
    : previous_(gPresenter.exchange(&presenter)) {}

ScopedMsgBoxPresenter::~ScopedMsgBoxPresenter() {
    gPresenter.store(previous_, std::memory_order_release);
}

int ShowMessageBox(const std::string& message, MsgDlgType type, MsgDlgButtons buttons, int focusPosition,
                   const std::string& title, int timeoutMs, MsgBoxAnswerStore* store, int flags) {
    MsgBoxPresenter* presenter = installedMsgBoxPresenter();
    const std::string shownTitle = title.empty() ? msgBoxApplicationTitle() : title;
    if (store) {
        // Answers are keyed by the shown title, so every box with the same title shares one
        // remembered answer; -1 and any other negative value mean none.
        const int saved = store->readInteger(kSavedResponsesSection, shownTitle, -1);
        if (saved >= 0) {
            if (presenter) presenter->beep();
            return saved;
        }
    }
    MsgBoxRequest request;
    request.message = message;
    request.type = type;
    request.buttons = buttons;
    request.focusPosition = focusPosition;
    request.title = shownTitle;
    request.timeoutMs = timeoutMs;
    request.flags = flags;
    request.withAnswerStore = store != nullptr;
    // With no presenter the default outcome stands: Cancel, with nothing saved.
    const MsgBoxOutcome outcome = presenter ? presenter->presentMsgBox(request) : MsgBoxOutcome{};
    // Writes only when a store was given and the presenter reports the check box ticked.
    if (store && outcome.saveResponse)
        store->writeInteger(kSavedResponsesSection, shownTitle, outcome.result);
    return outcome.result;
}

bool ConfirmOkCancel(const std::string& message, const std::string& title, int timeoutMs,
                     MsgBoxAnswerStore* store, int flags) {
    // Focus position 2 is the second shown button, Cancel here and No in ConfirmYesNo.
    return ShowMessageBox(message, MsgDlgType::Confirmation,
                          msgDlgButton(MsgDlgBtn::Ok) | msgDlgButton(MsgDlgBtn::Cancel), 2, title, timeoutMs,
                          store, flags) == kMrOk;
}

bool ConfirmYesNo(const std::string& message, const std::string& title, int timeoutMs,
                  MsgBoxAnswerStore* store, int flags) {
    return ShowMessageBox(message, MsgDlgType::Confirmation,
                          msgDlgButton(MsgDlgBtn::Yes) | msgDlgButton(MsgDlgBtn::No), 2, title, timeoutMs,
                          store, flags) == kMrYes;
}

void InformationBox(const std::string& message, const std::string& title, int timeoutMs,
                    MsgBoxAnswerStore* store, int flags) {
    ShowMessageBox(message, MsgDlgType::Information, msgDlgButton(MsgDlgBtn::Ok), 1, title, timeoutMs, store,
                   flags);
}

void ScriptedMsgBoxPresenter::push(MsgBoxOutcome outcome) {
    std::lock_guard lock(mutex_);
    answers_.push_back(outcome);
}

MsgBoxOutcome ScriptedMsgBoxPresenter::presentMsgBox(const MsgBoxRequest& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    // Requests are still recorded after the answers run out; the default outcome then answers
    // Cancel.
    if (next_ >= answers_.size()) return MsgBoxOutcome{};
    return answers_[next_++];
}

void ScriptedMsgBoxPresenter::beep() {
    std::lock_guard lock(mutex_);
    ++beeps_;
}

std::vector<MsgBoxRequest> ScriptedMsgBoxPresenter::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

int ScriptedMsgBoxPresenter::beeps() const {
    std::lock_guard lock(mutex_);
    return beeps_;
}

}  // namespace qs::zyn
