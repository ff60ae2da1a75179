/*
 * Turns library dialogs into command-line behaviour: a message is written to the messages stream
 * as "caption: text" on one line, while any other dialog is answered Yes or No from the answers
 * map keyed by its caption, and it throws when that caption has no answer.
 */
#include "cli/DialogAnswers.h"

#include <ostream>

namespace qs::cli {

// Each CR or LF becomes one space, unless the line is still empty or already ends in a space, and
// trailing spaces are then dropped. For example, "\r\nA\r\n\r\nB\n" gives "A B".
std::string DialogTextOnOneLine(const std::string& message) {
    std::string line;
    for (char c : message) {
        if (c == '\r' || c == '\n') {
            if (!line.empty() && line.back() != ' ') line += ' ';
        } else {
            line += c;
        }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

zyn::DialogOutcome CliDialogPresenter::present(const zyn::DialogRequest& request) {
    if (request.kind == zyn::DialogKind::Message) {
        messages_ << request.caption << ": " << DialogTextOnOneLine(request.message) << "\n";
        return {zyn::DialogButton::Ok, false};
    }
    // The lookup matches the caption exactly; true gives Yes and false gives No.
    const auto given = answers_.find(request.caption);
    if (given == answers_.end())
        throw NoPersonToAnswer("The question \"" + request.caption + "\" (" +
                               DialogTextOnOneLine(request.message) + ") needs an answer and none was given");
    return {given->second ? zyn::DialogButton::Yes : zyn::DialogButton::No, false};
}

}  // namespace qs::cli
