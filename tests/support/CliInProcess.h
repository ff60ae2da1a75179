#pragma once
// quillsend-cli's commands run inside the test's own process: the arguments go through the
// program's own RunProgram (CLI11, the global options, the session, the log), standard output
// and error are captured, and standard input is the bytes given. No process to start per
// command, and the sanitizers of the test's build see the commands' code.
//
// A process starts clean; a run here has to be made to. Before each run this resets what the
// previous one (or a test) can leave behind in the process:
//   - forced logging, settled once per process from its command line (zyn/Log.h), and the
//     process log, which a run that ended by an exception did not stop;
//   - the last-error record (zyn/LastError.h) and this thread's last OS error and its detail;
//   - Ctrl+C counting (platform/host/Interrupts.h), which a command that ended by an
//     exception did not stop.
// After each run the session must have uninstalled the network and the user's settings store,
// as the end of a process would; a run that leaves either installed fails the test.
// The environment (HOME, XDG_CONFIG_HOME, ...) is the test process's: a test that sets a
// variable for the command sets it in its own process (see cli_settings/CliUserEnvironment.h).
//
// Not for a command that ends the process (a second Ctrl+C ends a run without its abandoned
// workers), needs a terminal, or must run in another network namespace: those start the real
// program (support/RunCli.h, support/CliProcess.h).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/Program.h"
#include "platform/LastOsError.h"
#include "platform/Platform.h"
#include "platform/UserStore.h"
#include "platform/host/Interrupts.h"
#include "support/RunCli.h"
#include "zyn/LastError.h"
#include "zyn/Log.h"

namespace qs::test {

namespace detail {

inline void resetProcessStateForCli() {
    zyn::StopProcessLog();
    zyn::ResetForcedLogging();
    zyn::ClearLastError();
    platform::SetLastOsError(0);
    platform::TakeLastOsErrorDetail();
    platform::host::StopCountingInterrupts();
    platform::host::ResetInterruptCount();
}

inline void expectSessionEnded() {
    EXPECT_FALSE(platform::hasCurrent()) << "a run left its network installed";
    EXPECT_FALSE(platform::hasUserStore()) << "a run left the settings store installed";
    platform::install(nullptr);
    platform::installUserStore(nullptr);
}

// Standard input for a run: a pipe holding `input`, then its end.
class InputPipe {
public:
    explicit InputPipe(const std::string& input) {
        if (::pipe(fds_) != 0) {
            ADD_FAILURE() << "no pipe for standard input";
            return;
        }
        // Written before the run, which reads it: what does not fit into the pipe at once
        // (64 KiB) is not given, and the test is told, rather than the write waiting forever.
        ::fcntl(fds_[1], F_SETFL, O_NONBLOCK);
        std::size_t written = 0;
        while (written < input.size()) {
            const ssize_t n = ::write(fds_[1], input.data() + written, input.size() - written);
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        EXPECT_EQ(written, input.size()) << "standard input does not fit into a pipe";
        ::close(fds_[1]);
    }
    ~InputPipe() {
        if (fds_[0] >= 0) ::close(fds_[0]);
    }
    InputPipe(const InputPipe&) = delete;
    InputPipe& operator=(const InputPipe&) = delete;

    int readEnd() const { return fds_[0]; }

private:
    int fds_[2] = {-1, -1};
};

}  // namespace detail

// quillsend-cli ARGS with `input` as standard input, in this process.
inline CliResult runCliInProcess(const std::vector<std::string>& args, const std::string& input = {}) {
    detail::resetProcessStateForCli();
    detail::InputPipe stdinPipe(input);
    std::ostringstream out;
    std::ostringstream err;
    CliResult result;
    result.exitCode = cli::RunProgram(
        QS_CLI_PATH, args,
        {.out = out, .err = err, .errIsTerminal = false, .passwordInput = stdinPipe.readEnd()});
    result.out = out.str();
    result.err = err.str();
    detail::expectSessionEnded();
    return result;
}

}  // namespace qs::test
