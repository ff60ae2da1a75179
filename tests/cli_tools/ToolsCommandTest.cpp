// quillsend-cli tools admin-rights | ping | disconnected over the data directory's copy of the
// demo lab.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_settings/CliUserEnvironment.h"
#include "discovery/MachineData.h"
#include "zyn/TableFile.h"

namespace qs::test {
namespace {

// quillsend-cli with a terminal as standard input, as a user at a prompt runs it; standard
// output and error go to files.
class TerminalCli {
public:
    // Opens a pseudo-terminal, forks, and runs the CLI in the child with the terminal's slave side
    // as standard input and the two files as standard output and error. If opening or unlocking
    // the master fails, it returns before forking: pid_ stays -1, started() is false, and the
    // destructor only closes the master.
    TerminalCli(const std::vector<std::string>& args, const std::filesystem::path& out,
                const std::filesystem::path& err) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        // The parent takes the slave's name before the fork, because the child opens it by that
        // path.
        const std::string terminal = ::ptsname(master_);
        // Core dumps allowed to start with, so only the program itself can switch them off.
        struct rlimit core {};
        ::getrlimit(RLIMIT_CORE, &core);
        // Only this local copy is raised to the hard limit, and only the child applies it, so the
        // test process's own limit never changes; with a hard limit of 0, the child still starts
        // at 0.
        core.rlim_cur = core.rlim_max;
        pid_ = ::fork();
        // setsid leaves the child without a controlling terminal, so the open of the slave without
        // O_NOCTTY makes it the controlling terminal. The mode changes the program makes there can
        // then be read back through the master in echoGoesOff.
        if (pid_ == 0) {
            ::setsid();
            ::setrlimit(RLIMIT_CORE, &core);
            const int in = ::open(terminal.c_str(), O_RDWR);
            // The output files are created or truncated with mode 0600, so each run starts from
            // empty output.
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(in, 0);
            ::dup2(o, 1);
            ::dup2(e, 2);
            // argv[0] is the program path. The char pointers point into the strings owned by all,
            // and the list ends in the null pointer that execv needs. If execv returns, the child
            // exits with 127, and wait reports that like any other exit code.
            std::vector<std::string> all = {QS_CLI_PATH};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(QS_CLI_PATH, argv.data());
            ::_exit(127);
        }
    }
    // The child is killed and reaped only while wait has not reaped it yet; once it is reaped, its
    // pid may belong to another process, so no signal is sent.
    ~TerminalCli() {
        if (pid_ > 0 && exitCode_ == kRunning) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    TerminalCli(const TerminalCli&) = delete;
    TerminalCli& operator=(const TerminalCli&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Whether the terminal's echo goes off (a hidden line is awaited) within the time.
    bool echoGoesOff(std::chrono::seconds limit) const {
        // Polls the terminal's local modes every 20 ms and answers true at the first reading with
        // ECHO cleared; a timeout, or tcgetattr failing every time, gives false.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            struct termios mode {};
            if (::tcgetattr(master_, &mode) == 0 && (mode.c_lflag & ECHO) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Types a line and answers what the terminal showed for it (up to its line end).
    std::string typeLine(const std::string& line) const {
        const std::string typed = line + "\n";
        // A short or failed write returns an empty string at once.
        if (::write(master_, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) return {};
        std::string shown;
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Reading stops at the first line end or after ten seconds, whichever comes first, so the
        // answer may hold more than one line, part of one, or nothing.
        while (shown.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
            char buffer[256];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0)
                shown.append(buffer, static_cast<std::size_t>(n));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return shown;
    }
    // Polls waitpid without blocking, every 20 ms. The exit status is stored in exitCode_ and
    // returned, -2 means an end other than a normal exit, and -1 a timeout. A timeout leaves
    // exitCode_ at kRunning, so the destructor still kills the child.
    int wait(std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_)
                return exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

private:
    // Lies outside the values wait stores (0 to 255 and -2) and marks a child not yet reaped.
    static constexpr int kRunning = -100;
    int master_ = -1;
    pid_t pid_ = -1;
    int exitCode_ = kRunning;
};

// "Max core file size" of /proc/PID/limits: the soft limit as written there.
std::string coreLimitOf(pid_t pid) {
    // Returns the first word after the label, such as "0" or "unlimited", or "?" when the file
    // cannot be read or holds no such line, as for a process that has already ended.
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(limits, line)) {
        if (line.rfind("Max core file size", 0) != 0) continue;
        std::istringstream words(line.substr(std::string("Max core file size").size()));
        std::string soft;
        words >> soft;
        return soft;
    }
    return "?";
}

// Fixture on CliUserEnvironment; these tests take run, dataDir_, dir_ and fileBytes from it.
class ToolsCommand : public CliUserEnvironment {
protected:
    // An enumerate file with one live machine and red ones (by default two).
    std::string enumFile(std::vector<std::pair<const char*, const char*>> red = {{"CORP", "XP-SALES01"},
                                                                                 {"CORP", "NOSUCH"}}) {
        using namespace qs::discovery;
        const std::string file = (dataDir_ / "Red.nml").string();
        zyn::MemTable table = NewMachineDataTable();
        struct Row {
            std::int64_t id;
            std::uint32_t flags;
            const char* domain;
            const char* machine;
        };
        // Row ids count up from 1 in order. With the default list, VISTA-HR (flags from
        // bits(DataContent::Base)) is 1, XP-SALES01 is 2 and NOSUCH is 3, and both of these carry
        // kRedMachineFlags.
        std::vector<Row> rows = {{1, bits(DataContent::Base), "CORP", "VISTA-HR"}};
        for (const auto& [domain, machine] : red)
            rows.push_back({static_cast<std::int64_t>(rows.size() + 1), kRedMachineFlags, domain, machine});
        for (const Row& r : rows) {
            std::vector<zyn::FieldValue> values(kMachineColumnCount);
            values[colID] = r.id;
            values[colDataContentFlag] = std::int64_t{r.flags};
            values[colProviderName] = std::string("Microsoft Windows Network");
            values[colDomainName] = std::string(r.domain);
            values[colMachineName] = std::string(r.machine);
            table.appendRecord(values);
        }
        zyn::SaveTableToFile(table, file, zyn::TableFileFormat::Binary);
        return file;
    }
};

TEST_F(ToolsCommand, AdminRightsAnswersYesOrNoPerMachine) {
    // A single no among the answers makes the exit code 1; the leading backslashes of the last
    // name do not appear in the output.
    const auto mixed = run({"tools", "admin-rights", "XP-SALES01", "WG-KIOSK", "\\\\VISTA-HR"});
    EXPECT_EQ(mixed.exitCode, 1) << mixed.err;
    EXPECT_EQ(mixed.out, "XP-SALES01\tyes\nWG-KIOSK\tno\nVISTA-HR\tyes\n");
    const auto all = run({"tools", "admin-rights", "XP-SALES01", "VISTA-HR"});
    EXPECT_EQ(all.exitCode, 0) << all.err;
}

// Each line on one line of its own, trailing blanks dropped ("Unknown Host " ends in one).
TEST_F(ToolsCommand, PingPrintsTheResultLinesOfEachMachine) {
    // One unknown host makes the exit code 1 even though the other machine answers with four
    // result lines.
    const auto pinged = run({"tools", "ping", "XP-SALES01", "NOSUCH"});
    EXPECT_EQ(pinged.exitCode, 1) << pinged.err;
    const std::string received = "XP-SALES01\tReceived 56 bytes from 10.1.0.21 in 1 msecs\n";
    EXPECT_EQ(pinged.out, received + received + received + received + "NOSUCH\tUnknown Host\n");
    EXPECT_EQ(run({"tools", "ping", "XP-SALES01"}).exitCode, 0);
}

TEST_F(ToolsCommand, NamesThatCouldNameAnotherPathAreRefused) {
    // Each name holds a separator, a parent part, a colon, or nothing. Both tools refuse every one
    // of them with exit code 2 and an error, before writing any output.
    for (const char* name : {"PC01\\C$", "..", "PC:01", ""}) {
        for (const char* tool : {"ping", "admin-rights"}) {
            const auto refused = run({"tools", tool, name});
            EXPECT_EQ(refused.exitCode, 2) << tool << " " << name;
            EXPECT_NE(refused.err.find("Invalid machine name"), std::string::npos) << refused.err;
            EXPECT_TRUE(refused.out.empty());
        }
    }
}

TEST_F(ToolsCommand, DisconnectedListsPingsAndRefreshesTheRedMachines) {
    // Only the red machines are listed, NOSUCH before XP-SALES01 though it was written after it.
    // Each line has an empty fourth column and the ping results joined by ", ", and a count line
    // closes the list.
    const std::string file = enumFile();
    const auto listed = run({"tools", "disconnected", "--file", file, "--ping"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    const std::string received = "Received 56 bytes from 10.1.0.21 in 1 msecs";
    EXPECT_EQ(listed.out,
              "NOSUCH\tCORP\tMicrosoft Windows Network\t\tUnknown Host\n"
              "XP-SALES01\tCORP\tMicrosoft Windows Network\t\t" +
                  received + ", " + received + ", " + received + ", " + received +
                  "\n"
                  "2 Records\n");

    // XP-SALES01 is refreshed and NOSUCH is not reached, yet the command still exits with 0.
    const auto refreshed = run({"tools", "disconnected", "--file", file, "--refresh"});
    EXPECT_EQ(refreshed.exitCode, 0) << refreshed.err;
    EXPECT_NE(refreshed.out.find("XP-SALES01\tCORP\tMicrosoft Windows Network\t"), std::string::npos);
    EXPECT_NE(refreshed.out.find("\trefreshed\n"), std::string::npos) << refreshed.out;
    EXPECT_NE(refreshed.out.find("NOSUCH\tCORP\tMicrosoft Windows Network\t\tnot reached\n"),
              std::string::npos)
        << refreshed.out;
    // The refresh wrote the file back, so only NOSUCH is still red.
    const auto after = run({"tools", "disconnected", "--file", file});
    EXPECT_EQ(after.out, "NOSUCH\tCORP\tMicrosoft Windows Network\t\n1 Records\n") << after.err;

    const auto missing = run({"tools", "disconnected", "--file", (dataDir_ / "none.nml").string()});
    EXPECT_EQ(missing.exitCode, 2);
}

// The kiosk lets only its own Administrator in: the refresh connects with the typed user (the
// password from standard input) where the registry refuses the operator.
TEST_F(ToolsCommand, RefreshConnectsWithTheTypedUserWhereNeeded) {
    const std::string file = enumFile({{"WORKGROUP", "WG-KIOSK"}});
    // Without --user the kiosk cannot be refreshed, yet the command succeeds.
    const auto plain = run({"tools", "disconnected", "--file", file, "--refresh"});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.out, "WG-KIOSK\tWORKGROUP\tMicrosoft Windows Network\t\tnot reached\n1 Records\n");

    // run's second argument is the text given on standard input; here it is a wrong password,
    // which leaves the machine not reached.
    const auto wrong =
        run({"tools", "disconnected", "--file", file, "--refresh", "--user", "WG-KIOSK\\Administrator"},
            "nope\n");
    EXPECT_EQ(wrong.out, "WG-KIOSK\tWORKGROUP\tMicrosoft Windows Network\t\tnot reached\n1 Records\n");

    const auto connected =
        run({"tools", "disconnected", "--file", file, "--refresh", "--user", "WG-KIOSK\\Administrator"},
            "Lab-Only-Kiosk-1\n");
    EXPECT_EQ(connected.exitCode, 0) << connected.err;
    EXPECT_EQ(connected.out, "WG-KIOSK\tWORKGROUP\tMicrosoft Windows Network\t\trefreshed\n1 Records\n");

    // --user with no standard input text given fails with exit code 2.
    const auto noPassword = run({"tools", "disconnected", "--file", file, "--refresh", "--user", "x"});
    EXPECT_EQ(noPassword.exitCode, 2);
}

// At a terminal the password of --user is typed without echo, by the reader of `credentials
// add`; and the process has switched off its core dumps before it holds it.
TEST_F(ToolsCommand, TheRefreshPasswordIsTypedWithoutEchoInAProcessThatLeavesNoCoreDump) {
    // The test's own hard core limit is read first. When it is 0, the child cannot be above 0
    // anyway, so a check for "0" would prove nothing, and it is skipped.
    struct rlimit core {};
    ::getrlimit(RLIMIT_CORE, &core);
    const std::string file = enumFile({{"WORKGROUP", "WG-KIOSK"}});
    TerminalCli cli({"--data-dir", dataDir_.string(), "tools", "disconnected", "--file", file, "--refresh",
                     "--user", "WG-KIOSK\\Administrator"},
                    dir_ / "out.txt", dir_ / "err.txt");
    ASSERT_TRUE(cli.started());
    // The core limit is read only after the echo went off, while the program waits at the prompt,
    // so it is the limit in force when the password arrives.
    const bool hidden = cli.echoGoesOff(std::chrono::seconds(30));
    EXPECT_TRUE(hidden) << "the terminal's echo is switched off for the password";
    if (core.rlim_max != 0) {
        EXPECT_EQ(coreLimitOf(cli.pid()), "0") << "core dumps are off";
    }
    // No part of the typed password may come back through the terminal.
    const std::string shown = cli.typeLine("Lab-Only-Kiosk-1");
    EXPECT_EQ(shown.find("Lab-Only"), std::string::npos) << shown;
    EXPECT_EQ(cli.wait(std::chrono::seconds(60)), 0) << fileBytes(dir_ / "err.txt");
    EXPECT_EQ(fileBytes(dir_ / "out.txt"),
              "WG-KIOSK\tWORKGROUP\tMicrosoft Windows Network\t\trefreshed\n1 Records\n");
    // Standard error holds only the prompt, with no line end.
    EXPECT_EQ(fileBytes(dir_ / "err.txt"), "Password: ");
}

}  // namespace
}  // namespace qs::test
