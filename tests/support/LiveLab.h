#pragma once
// The live test network (scripts/live-lab) seen from a GoogleTest program: real Samba servers in
// network namespaces of their own, standing in for Windows computers, a silent server that
// accepts TCP 445 and never answers, and a client namespace from which they are reached.
//
//   class MyLiveTest : public qs::test::LiveLabTest {};
//   TEST_F(MyLiveTest, Something) { const auto& server = lab().servers().front(); ... }
//
// The network is started on first use in a process (or found running) and stopped when the last
// test process that uses it ends, unless a person started it (`scripts/live-lab up`) or
// QS_LIVE_LAB_KEEP is set. A machine that cannot host it (no root, no network namespaces, no
// Samba) skips the tests with the reason; it never fails them.
//
// Nothing here sends traffic anywhere but into the namespaces the script created: commands run
// inside the client namespace, which has no route off the machine.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qs::test {

struct LiveServer {
    std::string name;           // NetBIOS name, e.g. LIVE-PC1
    std::string address;        // e.g. 10.231.0.11
    std::string netns;          // the server's own network namespace
    std::string lastUser;       // the user named by the server's last-user registry values
    bool userLoggedOn = false;  // that user's hive (and its "_Classes" key) is loaded under HKU
    std::string userSid;
    std::filesystem::path drive;  // the folder the server shares as C$
};

struct LiveCommandResult {
    int exitCode = -1;  // -1: did not end within the time (it was killed)
    std::string out;
    std::string err;
};

// Runs argv with output captured and `input` as its standard input (empty: /dev/null), killing
// its process group when it outlives the limit.
inline LiveCommandResult runLiveCommand(const std::vector<std::string>& argv, std::chrono::seconds limit,
                                        const std::string& input = {}) {
    LiveCommandResult result;
    char outName[] = "/tmp/qs-live-out-XXXXXX";
    char errName[] = "/tmp/qs-live-err-XXXXXX";
    char inName[] = "/tmp/qs-live-in-XXXXXX";
    // Close-on-exec, so daemons the command starts do not keep them open.
    const int outFd = ::mkostemp(outName, O_CLOEXEC);
    const int errFd = ::mkostemp(errName, O_CLOEXEC);
    const int inFd = ::mkostemp(inName, O_CLOEXEC);
    if (outFd < 0 || errFd < 0 || inFd < 0) {
        for (int fd : {outFd, errFd, inFd})
            if (fd >= 0) ::close(fd);
        for (const char* name : {outName, errName, inName}) ::unlink(name);
        result.err = "cannot create a temporary file";
        return result;
    }
    // The input (a password, perhaps) lives only in an unlinked file readable by its owner.
    ::unlink(inName);
    std::string failure;
    if (!input.empty() && ::write(inFd, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        failure = "cannot write the command's input";
    ::lseek(inFd, 0, SEEK_SET);
    // Everything the child needs is made before fork: a test process may have other threads.
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (auto& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t pid = failure.empty() ? ::fork() : -1;
    if (pid < 0 && failure.empty()) failure = "cannot start " + argv.front();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::dup2(inFd, 0);
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    bool ended = false;
    while (pid > 0 && std::chrono::steady_clock::now() < end) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (pid > 0 && !ended) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    } else if (ended) {
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    auto slurp = [](const char* name) {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    result.out = slurp(outName);
    result.err = slurp(errName);
    ::close(outFd);
    ::close(errFd);
    ::close(inFd);
    ::unlink(outName);
    ::unlink(errName);
    if (!failure.empty()) result.err = failure;
    return result;
}

class LiveLab {
public:
    // The running network; null when it is not available, with the reason in whyNot and
    // `unsupported` telling a machine that cannot host it (skip) from a lab that failed (fail).
    static const LiveLab* get(std::string& whyNot, bool& unsupported) {
        static Holder holder;
        whyNot = holder.whyNot;
        unsupported = holder.unsupported;
        return holder.lab.get();
    }

    const std::vector<LiveServer>& servers() const { return servers_; }
    const std::string& workgroup() const { return env_.at("WORKGROUP"); }
    // An address that accepts a TCP connection on port 445 and then never says a word.
    const std::string& silentAddress() const { return env_.at("SILENT_ADDRESS"); }
    // The silent server's name in the client namespace's hosts file.
    const std::string& silentName() const { return env_.at("SILENT_NAME"); }
    // ... and a name only its NetBIOS name-query answers know.
    const std::string& silentNetBiosName() const { return env_.at("SILENT_NETBIOS_NAME"); }
    const std::string& clientNamespace() const { return env_.at("CLIENT_NS"); }
    // The client's Samba configuration (names by broadcast and lmhosts only) and a home folder
    // holding it as .smb/smb.conf, which is where libsmbclient looks when HOME points there.
    std::filesystem::path clientConfiguration() const { return env_.at("CLIENT_CONF"); }
    std::filesystem::path clientHome() const { return env_.at("CLIENT_HOME"); }
    const std::string& adminUser() const { return env_.at("ADMIN_USER"); }
    // A file in smbclient's authentication-file format (username = / password =), readable by
    // root only. Hand it to tools with -A so the password never reaches a command line.
    std::filesystem::path credentialsFile() const { return env_.at("CREDENTIALS"); }
    std::string adminPassword() const {
        std::ifstream in(credentialsFile());
        std::string line;
        const std::string key = "password = ";
        while (std::getline(in, line))
            if (line.rfind(key, 0) == 0) return line.substr(key.size());
        return {};
    }
    std::filesystem::path script() const { return script_; }

    // Runs a command inside the client namespace with the client's Samba configuration; `input`
    // is its standard input (a password for `quillsend-cli credentials add`, say).
    LiveCommandResult runInClient(const std::vector<std::string>& argv, std::chrono::seconds limit,
                                  const std::string& input = {}) const {
        std::vector<std::string> all = {
            script_.string(), "exec", "--", "timeout", "-s", "KILL", std::to_string(limit.count())};
        all.insert(all.end(), argv.begin(), argv.end());
        return runLiveCommand(all, limit + std::chrono::seconds(5), input);
    }

    // Moves the calling thread, and the threads it starts afterwards, into the client namespace, so
    // in-process network code reaches the servers and nothing else. Other threads stay where they
    // are: call it on a thread of the test's own making, or first thing in the test. (Stopping the
    // network spares the process that asks for it, wherever its threads are.)
    bool enterClientNetwork(std::string& error) const {
        const std::string path = "/run/netns/" + clientNamespace();
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = "cannot open " + path;
            return false;
        }
        const bool ok = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
        if (!ok) error = "cannot enter the client network namespace";
        return ok;
    }

    // Waits until the workgroup's browse list names every server (it takes 25-45 s to fill after
    // the servers start). Only the tests of browsing need this.
    bool waitForBrowseList(std::chrono::seconds limit) const {
        return runLiveCommand({script_.string(), "wait-browse", std::to_string(limit.count())},
                              limit + std::chrono::seconds(30))
                   .exitCode == 0;
    }

private:
    static std::filesystem::path baseDirectory() {
        const char* dir = std::getenv("QS_LIVE_LAB_DIR");
        return dir && *dir ? dir : "/var/tmp/quillsend-live-lab";
    }

    static std::filesystem::path scriptPath() {
        if (const char* s = std::getenv("QS_LIVE_LAB_SCRIPT"); s && *s) return s;
        // QS_SOURCE_LAB_DIR is <checkout>/lab/demo.
        return std::filesystem::path(QS_SOURCE_LAB_DIR).parent_path().parent_path() / "scripts" / "live-lab";
    }

    // Holds a shared lock on users.lock while this process uses the network; the last process to
    // let go (the exclusive lock is then free) stops a network that tests started.
    struct Holder {
        std::unique_ptr<LiveLab> lab;
        std::string whyNot;
        bool unsupported = false;
        bool startedForTests = false;  // by `up --for-tests`, so the last test process stops it
        std::filesystem::path script;
        int usersLock = -1;

        Holder() {
            if (::geteuid() != 0) {
                unsupported = true;
                whyNot = "the live test network needs root (network namespaces)";
                return;
            }
            const auto base = baseDirectory();
            std::error_code ec;
            std::filesystem::create_directories(base, ec);
            usersLock = ::open((base / "users.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            if (usersLock < 0) {
                whyNot = "cannot open " + (base / "users.lock").string();
                return;
            }
            // A process stopping the network holds the lock exclusively for a few seconds.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (::flock(usersLock, LOCK_SH | LOCK_NB) != 0) {
                if (std::chrono::steady_clock::now() >= end) {
                    whyNot = "the live test network is being stopped by another process for over 120 s";
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            auto made = std::make_unique<LiveLab>();
            made->script_ = scriptPath();
            const auto up =
                runLiveCommand({made->script_.string(), "up", "--for-tests"}, std::chrono::seconds(180));
            if (up.exitCode == 77) {
                unsupported = true;
                whyNot = "this machine cannot host the live test network: " + lastLine(up.err);
                return;
            }
            if (up.exitCode != 0) {
                whyNot = "scripts/live-lab up failed (exit " + std::to_string(up.exitCode) + "):\n" + up.err;
                return;
            }
            script = made->script_;
            const auto state = base / "state";
            const bool loaded = made->load(state, whyNot);
            startedForTests = made->env_["STARTED_FOR_TESTS"] == "1";
            if (loaded) lab = std::move(made);
        }

        ~Holder() {
            if (usersLock < 0) return;
            ::flock(usersLock, LOCK_UN);
            const char* keep = std::getenv("QS_LIVE_LAB_KEEP");
            if (startedForTests && !(keep && *keep) && ::flock(usersLock, LOCK_EX | LOCK_NB) == 0) {
                runLiveCommand({script.string(), "down"}, std::chrono::seconds(60));
                ::flock(usersLock, LOCK_UN);
            }
            ::close(usersLock);
        }
    };

    static std::string lastLine(const std::string& text) {
        auto end = text.find_last_not_of('\n');
        if (end == std::string::npos) return text;
        const auto start = text.rfind('\n', end);
        return text.substr(start == std::string::npos ? 0 : start + 1,
                           end - (start == std::string::npos ? 0 : start + 1) + 1);
    }

    bool load(const std::filesystem::path& state, std::string& error) {
        std::ifstream env(state / "lab.env");
        std::string line;
        while (std::getline(env, line)) {
            const auto eq = line.find('=');
            if (eq != std::string::npos) env_[line.substr(0, eq)] = line.substr(eq + 1);
        }
        for (const char* key : {"WORKGROUP", "SILENT_ADDRESS", "SILENT_NAME", "SILENT_NETBIOS_NAME",
                                "CLIENT_NS", "CLIENT_CONF", "CLIENT_HOME", "ADMIN_USER", "CREDENTIALS"})
            if (!env_.count(key)) {
                error = "the live test network's state has no " + std::string(key) + " (" +
                        (state / "lab.env").string() + ")";
                return false;
            }
        std::ifstream list(state / "servers");
        while (std::getline(list, line)) {
            std::istringstream fields(line);
            LiveServer server;
            std::string loggedOn;
            if (fields >> server.name >> server.address >> server.netns >> server.lastUser >> loggedOn >>
                server.userSid >> server.drive) {
                server.userLoggedOn = loggedOn == "yes";
                servers_.push_back(server);
            }
        }
        if (servers_.empty()) {
            error = "the live test network lists no servers (" + (state / "servers").string() + ")";
            return false;
        }
        return true;
    }

    std::filesystem::path script_;
    std::map<std::string, std::string> env_;
    std::vector<LiveServer> servers_;
};

// A test that needs the live network: skipped with the reason where the machine cannot host it,
// failed where the network would not start.
class LiveLabTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string whyNot;
        bool unsupported = false;
        lab_ = LiveLab::get(whyNot, unsupported);
        if (!lab_ && unsupported) GTEST_SKIP() << whyNot;
        ASSERT_NE(lab_, nullptr) << whyNot;
    }

    const LiveLab& lab() const { return *lab_; }

private:
    const LiveLab* lab_ = nullptr;
};

}  // namespace qs::test
