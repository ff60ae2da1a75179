#pragma once
// The program's dialogs on a command line, where no person may be there to answer: messages
// are printed on one line each; a question is answered from the answers the command was
// given (by the question's caption), and without one it is refused with an error that says
// which question needed an answer. A command catches NoPersonToAnswer and exits with it.

#include <iosfwd>
#include <map>
#include <stdexcept>
#include <string>

#include "zyn/Dialogs.h"

namespace qs::cli {

class NoPersonToAnswer : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CliDialogPresenter final : public zyn::DialogPresenter {
public:
    explicit CliDialogPresenter(std::ostream& messages) : messages_(messages) {}

    // The answer to give the question of this caption.
    void answer(const std::string& caption, bool yes) { answers_[caption] = yes; }

    zyn::DialogOutcome present(const zyn::DialogRequest& request) override;

private:
    std::ostream& messages_;
    std::map<std::string, bool> answers_;
};

// A dialog's text on one line: its CR-separated lines joined by spaces.
std::string DialogTextOnOneLine(const std::string& message);

}  // namespace qs::cli
