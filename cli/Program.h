#pragma once
// quillsend-cli but the process's own set-up: the global options, the commands, the session,
// the log and the exit code. main() runs it once on the process's own streams; the tests run
// it again and again inside their process, on streams of their own.

#include <iosfwd>
#include <string>
#include <vector>

namespace qs::cli {

// Where a run reads and writes.
struct ProgramStreams {
    std::ostream& out;
    std::ostream& err;
    bool errIsTerminal = false;  // progress is drawn on `err` only for a person watching it
    int passwordInput = 0;       // the descriptor passwords are read from (cli/PasswordInput.h)
};

// Parses `args` (the arguments after the program's name) and runs the command they choose;
// answers the exit code. `programPath` names the log: <data folder>/<its file name>.Log.
int RunProgram(const std::string& programPath, const std::vector<std::string>& args, ProgramStreams streams);

}  // namespace qs::cli
