#pragma once
// The program's own message and question dialogs, with the "Do not show dialog again" memory
// kept per caption under HKEY_CURRENT_USER\Software\Quillsend\Dialogs (REG_DWORD, 1 show,
// 0 do not show; a missing value means show). The memory lives in the real user's store
// (platform::userStore), never in a simulated computer.
//
// Who answers is a DialogPresenter: the desktop program shows a window, the command line
// prints messages and answers questions from its options, tests script the answers. The
// rules (when a dialog is shown at all, what is written on which button) live here, so every
// front end behaves alike.

#include <iosfwd>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace qs::zyn {

enum class DialogKind { Message, Question };

// The icon numbers callers pass; any other number keeps the icon of the previous use.
enum class DialogIcon : int { Information = 0, Confirmation = 1, Warning = 2, Error = 3 };

struct DialogRequest {
    DialogKind kind = DialogKind::Message;
    std::string message;  // lines separated by "\r"; the program's texts end with one
    std::string caption;  // window title, and the value name of the remembered state
    bool remember = false;
    DialogIcon icon = DialogIcon::Information;
    int height = 103;     // window height in pixels for the requested line count
    int textHeight = 13;  // text area height in pixels
    bool checkBoxVisible = false;
    bool checkBoxChecked = false;  // the box's state when the dialog opens
};

enum class DialogButton {
    Ok,      // message dialog
    Yes,     // question dialog
    No,      // question dialog
    Escape,  // Esc or the close box: nothing is written
};

struct DialogOutcome {
    DialogButton button = DialogButton::Escape;
    bool doNotShowAgain = false;  // the box's state when the button was pressed
};

class DialogPresenter {
public:
    virtual ~DialogPresenter() = default;
    // Shows the dialog modally and answers how it was closed. May throw (for example a
    // command line that has no answer for a question); the exception reaches the caller of
    // ShowMessageDialog / AskYesNoDialog and nothing is written.
    virtual DialogOutcome present(const DialogRequest& request) = 0;
};

// Installs the presenter used from now on (null uninstalls); the caller keeps it alive.
// With none installed a dialog counts as closed with Esc: nothing is written and a question
// answers 1.
void installDialogPresenter(DialogPresenter* presenter);
DialogPresenter* installedDialogPresenter();

class ScopedDialogPresenter {
public:
    explicit ScopedDialogPresenter(DialogPresenter& presenter);
    ~ScopedDialogPresenter();
    ScopedDialogPresenter(const ScopedDialogPresenter&) = delete;
    ScopedDialogPresenter& operator=(const ScopedDialogPresenter&) = delete;

private:
    DialogPresenter* previous_;
};

// Answers of AskYesNoDialog.
inline constexpr int kDialogYes = 0;
inline constexpr int kDialogNo = 1;        // No, Esc or the close box
inline constexpr int kDialogNotShown = 2;  // switched off by its box; callers treat it as No

inline constexpr const char* kDialogsKey = "Software\\Quillsend\\Dialogs";

// `lines` sizes the window (103 pixels below 2 lines, else 13 x lines + 90); `icon` is a
// DialogIcon number.
void ShowMessageDialog(const std::string& message, const std::string& caption, bool remember, int lines,
                       int icon);
int AskYesNoDialog(const std::string& message, const std::string& caption, bool remember, int lines,
                   int icon);

// "Reset Dialogs State": forgets every remembered answer. Errors are ignored.
void ResetDialogsState();

// Window height for a line count, and the text area's height within it.
int DialogHeightForLines(int lines);
int DialogTextHeightForLines(int lines);

// A presenter that answers from a prepared list and records every request; for tests and
// for callers that know their answers in advance. When the list runs out it answers Esc.
class ScriptedDialogPresenter final : public DialogPresenter {
public:
    ScriptedDialogPresenter() = default;
    explicit ScriptedDialogPresenter(std::vector<DialogOutcome> answers) : answers_(std::move(answers)) {}

    void push(DialogOutcome answer);
    DialogOutcome present(const DialogRequest& request) override;

    std::vector<DialogRequest> requests() const;

private:
    mutable std::mutex mutex_;
    std::vector<DialogOutcome> answers_;
    std::size_t next_ = 0;
    std::vector<DialogRequest> requests_;
};

// Thrown by UnattendedDialogPresenter for a question it has no answer to.
class NoPersonToAnswer : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The dialogs where no person may be there to answer (the command line, a script): a
// message is written to a stream on one line ("Caption: text"); a question is answered
// from the answers given for its caption, and without one it is refused with
// NoPersonToAnswer, whose text names the question. The do-not-show box is never ticked.
class UnattendedDialogPresenter final : public DialogPresenter {
public:
    explicit UnattendedDialogPresenter(std::ostream& messages) : messages_(messages) {}

    void answer(const std::string& caption, bool yes);
    DialogOutcome present(const DialogRequest& request) override;

private:
    std::mutex mutex_;
    std::ostream& messages_;
    std::map<std::string, bool> answers_;
};

// A dialog's text on one line: its CR-separated lines joined by single spaces.
std::string DialogTextOnOneLine(const std::string& message);

}  // namespace qs::zyn
