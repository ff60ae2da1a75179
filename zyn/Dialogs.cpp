/*
 * Puts the program's message and question dialogs through one path: showDialog builds a request,
 * takes the icon and check-box state the previous dialog of the same kind left, and skips the
 * dialog when the user store remembers its caption as switched off. It hands the request to the
 * installed presenter, then writes the new show state unless the dialog was closed with Esc. The
 * presenter is a process-wide atomic pointer, which ScopedDialogPresenter swaps in and restores.
 * Two presenters are defined here: a scripted one that replays prepared answers, and an unattended
 * one that prints messages and answers questions per caption.
 */
#include "zyn/Dialogs.h"

#include <atomic>
#include <ostream>

#include "platform/Registry.h"
#include "platform/UserStore.h"

namespace qs::zyn {

namespace {

using platform::HKey;
using platform::Registry;

// Null means no presenter, so showDialog's outcome stays the default Esc and nothing is written.
std::atomic<DialogPresenter*> gPresenter{nullptr};

// Each of the two dialogs exists once for the whole program, so its check box and icon keep
// what the previous use left.
struct DialogMemory {
    bool boxChecked = false;
    DialogIcon icon = DialogIcon::Information;
};
std::mutex gMemoryMutex;
DialogMemory gMemory[2];

DialogMemory& memoryOf(DialogKind kind) {
    // Message uses slot 0 and Question slot 1; callers hold gMemoryMutex while touching the slot.
    return gMemory[kind == DialogKind::Message ? 0 : 1];
}

// Without a user store, every dialog counts as shown and no state is read or written.
Registry* userStoreOrNull() {
    return platform::hasUserStore() ? &platform::userStore() : nullptr;
}

// Missing, unreadable or not 0: shown. Opening creates the key, as the first use of a
// remembered dialog always did.
bool rememberedAsShown(const std::string& caption) {
    Registry* store = userStoreOrNull();
    if (!store) return true;
    HKey key = 0;
    if (store->createKey(platform::kHkeyCurrentUser, kDialogsKey, platform::kKeyAllAccess, nullptr, key) != 0)
        return true;
    platform::RegValue value;
    const platform::Status status = store->queryValue(key, caption, value);
    store->closeKey(key);
    if (status != 0 || value.type != platform::kRegDword || value.data.size() != 4) return true;
    // The DWORD is little-endian: bytes 00 00 00 00 give 0, so the dialog is hidden. The cast
    // keeps a high byte of 0x80 or more from shifting into the sign of an int.
    const std::uint32_t stored = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                                 (static_cast<std::uint32_t>(value.data[3]) << 24);
    return stored != 0;
}

// Looks for a sub-key named after the caption (not the value that writeShowState writes), opened
// only for reading so nothing is created.
bool captionKeyExists(const std::string& caption) {
    Registry* store = userStoreOrNull();
    if (!store) return false;
    HKey key = 0;
    if (store->openKey(platform::kHkeyCurrentUser, std::string(kDialogsKey) + "\\" + caption,
                       platform::kKeyRead, key) != 0)
        return false;
    store->closeKey(key);
    return true;
}

void writeShowState(const std::string& caption, bool show) {
    Registry* store = userStoreOrNull();
    if (!store) return;
    HKey key = 0;
    if (store->createKey(platform::kHkeyCurrentUser, kDialogsKey, platform::kKeyAllAccess, nullptr, key) != 0)
        return;
    // Stored as a four-byte DWORD whose low byte is 1 (show) or 0 (do not show).
    const std::uint32_t v = show ? 1 : 0;
    platform::RegValue value{platform::kRegDword, {static_cast<std::uint8_t>(v), 0, 0, 0}};
    store->setValue(key, caption, value);  // a failed write only means the dialog shows again
    store->closeKey(key);
}

// Deletes a key with everything below it; RegDeleteKey refuses keys that have sub-keys.
void deleteTree(Registry& store, HKey parent, const std::string& path) {
    HKey key = 0;
    if (store.openKey(parent, path, platform::kKeyAllAccess, key) != 0) return;
    std::vector<std::string> children;
    std::string child;
    // Collects every child name before deleting any, so deleting does not shift the indices the
    // enumeration walks.
    for (std::uint32_t i = 0; store.enumKey(key, i, child) == 0; ++i) children.push_back(child);
    for (const std::string& name : children) deleteTree(store, key, name);
    store.closeKey(key);
    // The key itself goes last, after its children are gone and its own handle is closed.
    store.deleteKey(parent, path);
}

// Shows the dialog and writes its state; answers the outcome.
DialogOutcome showDialog(DialogKind kind, const std::string& message, const std::string& caption,
                         bool remember, int lines, int icon, bool& shown) {
    shown = false;
    DialogRequest request;
    request.kind = kind;
    request.message = message;
    request.caption = caption;
    request.remember = remember;
    // For example, 5 lines give a window of 155 pixels with a 65-pixel text area.
    request.height = DialogHeightForLines(lines);
    request.textHeight = DialogTextHeightForLines(lines);
    request.checkBoxVisible = remember;
    {
        std::lock_guard lock(gMemoryMutex);
        DialogMemory& memory = memoryOf(kind);
        // An icon outside 0 to 3 keeps the icon of the previous dialog of this kind; a valid one
        // also becomes that memory.
        if (icon >= 0 && icon <= 3) memory.icon = static_cast<DialogIcon>(icon);
        request.icon = memory.icon;
        request.checkBoxChecked = memory.boxChecked;
    }
    if (remember) {
        if (!captionKeyExists(caption)) request.checkBoxChecked = false;
        // A switched-off dialog returns the default Esc outcome with shown still false, so no
        // presenter is called and nothing is written.
        if (!rememberedAsShown(caption)) return DialogOutcome{};
    }

    DialogPresenter* presenter = gPresenter.load(std::memory_order_acquire);
    DialogOutcome outcome = presenter ? presenter->present(request) : DialogOutcome{};
    // Counts as shown even when no presenter is installed; only the remembered switch-off leaves
    // shown false.
    shown = true;
    // A hidden box says nothing about this dialog: a tick left over from an earlier,
    // remembered message must not switch off a dialog whose user was never offered the box.
    if (!request.checkBoxVisible) outcome.doNotShowAgain = false;
    {
        std::lock_guard lock(gMemoryMutex);
        if (request.checkBoxVisible) memoryOf(kind).boxChecked = outcome.doNotShowAgain;
    }
    // Writes even when remember is false: Ok, Yes or No stores 1, or 0 if the visible box was
    // ticked. Esc leaves the store untouched.
    if (outcome.button != DialogButton::Escape) writeShowState(caption, !outcome.doNotShowAgain);
    return outcome;
}

}  // namespace

void installDialogPresenter(DialogPresenter* presenter) {
    gPresenter.store(presenter, std::memory_order_release);
}

DialogPresenter* installedDialogPresenter() {
    return gPresenter.load(std::memory_order_acquire);
}

ScopedDialogPresenter::ScopedDialogPresenter(DialogPresenter& presenter)
    : previous_(gPresenter.exchange(&presenter)) {}

ScopedDialogPresenter::~ScopedDialogPresenter() {
    gPresenter.store(previous_, std::memory_order_release);
}

int DialogHeightForLines(int lines) {
    // One line, or fewer, gives 103; 2 lines give 116; each further line adds 13.
    return lines < 2 ? 103 : 13 * lines + 90;
}

int DialogTextHeightForLines(int lines) {
    return DialogHeightForLines(lines) - 90;
}

void ShowMessageDialog(const std::string& message, const std::string& caption, bool remember, int lines,
                       int icon) {
    bool shown = false;
    showDialog(DialogKind::Message, message, caption, remember, lines, icon, shown);
}

int AskYesNoDialog(const std::string& message, const std::string& caption, bool remember, int lines,
                   int icon) {
    bool shown = false;
    const DialogOutcome outcome =
        showDialog(DialogKind::Question, message, caption, remember, lines, icon, shown);
    // Only a remembered switch-off gives kDialogNotShown; a missing presenter yields Esc, which
    // answers kDialogNo.
    if (!shown) return kDialogNotShown;
    return outcome.button == DialogButton::Yes ? kDialogYes : kDialogNo;
}

void ResetDialogsState() {
    Registry* store = userStoreOrNull();
    if (!store) return;
    // Removes the Dialogs key with every value and sub-key, so every remembered dialog shows
    // again.
    deleteTree(*store, platform::kHkeyCurrentUser, kDialogsKey);
}

void ScriptedDialogPresenter::push(DialogOutcome answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

DialogOutcome ScriptedDialogPresenter::present(const DialogRequest& request) {
    std::lock_guard lock(mutex_);
    // The request is recorded before the answer is chosen, so requests() also lists those answered
    // Esc after the list ran out.
    requests_.push_back(request);
    if (next_ >= answers_.size()) return DialogOutcome{};
    return answers_[next_++];
}

std::vector<DialogRequest> ScriptedDialogPresenter::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string DialogTextOnOneLine(const std::string& message) {
    std::string line;
    for (char c : message) {
        if (c == '\r' || c == '\n') {
            // Each CR or LF becomes one space, but never a leading one or a second one in a row:
            // "a\r\rb\r" gives "a b " before the trailing space is trimmed.
            if (!line.empty() && line.back() != ' ') line += ' ';
        } else {
            line += c;
        }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

void UnattendedDialogPresenter::answer(const std::string& caption, bool yes) {
    std::lock_guard lock(mutex_);
    // A later answer for the same caption replaces the earlier one.
    answers_[caption] = yes;
}

DialogOutcome UnattendedDialogPresenter::present(const DialogRequest& request) {
    std::lock_guard lock(mutex_);
    if (request.kind == DialogKind::Message) {
        messages_ << request.caption << ": " << DialogTextOnOneLine(request.message) << "\n";
        // Messages always answer Ok with the box unticked, so showDialog records them as shown.
        return {DialogButton::Ok, false};
    }
    const auto given = answers_.find(request.caption);
    if (given == answers_.end())
        throw NoPersonToAnswer("The question \"" + request.caption + "\" (" +
                               DialogTextOnOneLine(request.message) + ") needs an answer and none was given");
    return {given->second ? DialogButton::Yes : DialogButton::No, false};
}

}  // namespace qs::zyn
