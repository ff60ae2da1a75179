#pragma once
// Two small Samba servers on loopback addresses for the SMB tests, started once per test
// program and stopped when it ends: 127.0.0.2 and 127.0.0.3, each with shares C$ and ADMIN$
// and one account "admin" with a password of its own, plus a silent peer on 127.0.0.4 that
// accepts connections and never answers. All listen on one high port (libsmbclient can be
// pointed at it), so nothing here touches port 445 or the host's accounts: the account maps
// to the user running the tests inside each server's private password database.
//
// Tests call SmbServers::get() and skip when the servers cannot run here (no smbd, not root).

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace qs::test {

class SmbServers {
public:
    struct Server {
        std::string address;
        std::string password;
        std::filesystem::path c;      // what \\address\C$ shows
        std::filesystem::path admin;  // what \\address\ADMIN$ shows
        pid_t pid = -1;
    };

    static SmbServers& get() {
        static SmbServers servers;
        return servers;
    }

    bool running() const { return running_; }
    const std::string& whyNot() const { return whyNot_; }
    std::uint16_t port() const { return port_; }
    const Server& first() const { return servers_[0]; }
    const Server& second() const { return servers_[1]; }
    const std::string& silentAddress() const { return silentAddress_; }
    std::string user() const { return "admin"; }
    // The client configuration the tests hand libsmbclient: names resolve from the (empty)
    // lmhosts file only and the only interface is loopback, so no test sends a name query or
    // a broadcast off this computer.
    const std::string& clientConfig() const { return clientConfig_; }

    ~SmbServers() {
        for (auto& s : servers_) {
            if (s.pid > 0) {
                ::kill(s.pid, SIGTERM);
                int status = 0;
                for (int i = 0; i < 50 && ::waitpid(s.pid, &status, WNOHANG) == 0; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (::waitpid(s.pid, &status, WNOHANG) == 0) {
                    ::kill(s.pid, SIGKILL);
                    ::waitpid(s.pid, &status, 0);
                }
            }
        }
        if (silentFd_ >= 0) ::close(silentFd_);
        if (!root_.empty()) endRpcHelpers(root_);
        // A daemon that was still ending may write a last log line: try once more.
        std::error_code ec;
        for (int attempt = 0; attempt < 2 && !root_.empty(); ++attempt) {
            std::filesystem::remove_all(root_, ec);
            if (!std::filesystem::exists(root_, ec)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }

private:
    // samba-dcerpcd, which smbd starts for the first named pipe, runs in a session of its own
    // and outlives smbd: end it and its rpcd workers, found by the configuration file given to them.
    static void endRpcHelpers(const std::filesystem::path& root) {
        const std::string marker = "--configfile=" + root.string() + "/";
        for (int round = 0; round < 2; ++round) {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
                const std::string name = entry.path().filename().string();
                if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
                // Plain reads: a process that ends meanwhile makes a stream throw, here in a destructor.
                std::string cmdline;
                const int fd = ::open((entry.path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0) continue;
                char buffer[4096];
                for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                    cmdline.append(buffer, static_cast<std::size_t>(n));
                ::close(fd);
                if (cmdline.find(marker) == std::string::npos) continue;
                ::kill(static_cast<pid_t>(std::stol(name)), round == 0 ? SIGTERM : SIGKILL);
            }
            if (round == 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }

    SmbServers() {
        if (::geteuid() != 0) {
            whyNot_ = "the Samba test servers need root (their account maps to root)";
            return;
        }
        if (::access("/usr/sbin/smbd", X_OK) != 0) {
            whyNot_ = "smbd is not installed";
            return;
        }
        port_ = static_cast<std::uint16_t>(44500 + ::getpid() % 900);
        root_ = std::filesystem::temp_directory_path() / ("qs-live-smb-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        // Samba's workers open their databases as the connecting user: every folder above
        // them must be traversable.
        ::chmod(root_.c_str(), 0755);
        writeClientConfig();
        servers_.push_back({"127.0.0.2", "First-Secret-1", {}, {}});
        servers_.push_back({"127.0.0.3", "Second-Secret-2", {}, {}});
        for (std::size_t i = 0; i < servers_.size(); ++i) {
            if (!start(servers_[i], "SRV" + std::to_string(i + 1))) return;
        }
        for (auto& s : servers_) {
            if (!waitForPort(s.address)) {
                whyNot_ = "smbd on " + s.address + " did not start listening";
                return;
            }
        }
        silentAddress_ = "127.0.0.4";
        silentFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port_);
        inet_pton(AF_INET, silentAddress_.c_str(), &a.sin_addr);
        // Listening without ever accepting: the kernel completes the handshake and the
        // peer then hears nothing.
        if (::bind(silentFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(silentFd_, 16) != 0) {
            whyNot_ = "the silent peer cannot listen";
            return;
        }
        running_ = true;
    }

    void writeClientConfig() {
        const auto dir = root_ / "client";
        for (const char* sub : {"lock", "state", "cache", "private"})
            std::filesystem::create_directories(dir / sub);
        std::ofstream(dir / "lmhosts") << "";
        // libsmbclient reads its network interfaces from ~/.smb/smb.conf when there is one,
        // before any context can name a file of its own: the tests' HOME holds the private
        // configuration, so the browse broadcast stays on loopback. (A test that starts Samba
        // tools for another network gives them a HOME of their own.)
        std::filesystem::create_directories(dir / "home" / ".smb");
        clientConfig_ = (dir / "home" / ".smb" / "smb.conf").string();
        {
            std::ofstream out(clientConfig_);
            out << "[global]\n"
                << "  workgroup = LABWG\n"
                << "  name resolve order = lmhosts\n"
                << "  interfaces = 127.0.0.1/8\n"
                << "  bind interfaces only = yes\n"
                << "  disable netbios = no\n"
                << "  lock directory = " << (dir / "lock").string() << "\n"
                << "  state directory = " << (dir / "state").string() << "\n"
                << "  cache directory = " << (dir / "cache").string() << "\n"
                << "  private dir = " << (dir / "private").string() << "\n";
        }
        ::setenv("HOME", (dir / "home").c_str(), 1);
    }

    bool start(Server& s, const std::string& name) {
        const auto dir = root_ / name;
        for (const char* sub : {"pid", "lock", "state", "cache", "private", "ncalrpc", "log", "c", "admin"})
            std::filesystem::create_directories(dir / sub);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
            ::chmod(entry.path().c_str(), 0755);
        ::chmod(dir.c_str(), 0755);
        s.c = dir / "c";
        s.admin = dir / "admin";
        const auto conf = dir / "smb.conf";
        {
            std::ofstream out(conf);
            out << "[global]\n"
                << "  workgroup = LABWG\n"
                << "  netbios name = " << name << "\n"
                << "  server role = standalone server\n"
                << "  interfaces = " << s.address << "/8\n"
                << "  bind interfaces only = yes\n"
                << "  smb ports = " << port_ << "\n"
                << "  pid directory = " << (dir / "pid").string() << "\n"
                << "  lock directory = " << (dir / "lock").string() << "\n"
                << "  state directory = " << (dir / "state").string() << "\n"
                << "  cache directory = " << (dir / "cache").string() << "\n"
                << "  private dir = " << (dir / "private").string() << "\n"
                << "  ncalrpc dir = " << (dir / "ncalrpc").string() << "\n"
                << "  log file = " << (dir / "log" / "log.%m").string() << "\n"
                << "  passdb backend = tdbsam:" << (dir / "private" / "passdb.tdb").string() << "\n"
                << "  username map = " << (dir / "users.map").string() << "\n"
                << "  map to guest = never\n"
                << "  load printers = no\n"
                << "  disable spoolss = yes\n"
                << "  store dos attributes = yes\n"
                << "  ea support = yes\n"
                << "[C$]\n  path = " << s.c.string() << "\n  read only = no\n"
                << "[ADMIN$]\n  path = " << s.admin.string() << "\n  read only = no\n";
        }
        std::ofstream(dir / "users.map") << "root = admin\n";
        // The password reaches smbpasswd on its standard input, never its command line.
        const std::string command =
            "/usr/bin/smbpasswd -c '" + conf.string() + "' -s -a root >/dev/null 2>&1";
        FILE* p = ::popen(command.c_str(), "w");
        if (!p) {
            whyNot_ = "smbpasswd cannot run";
            return false;
        }
        std::fprintf(p, "%s\n%s\n", s.password.c_str(), s.password.c_str());
        if (::pclose(p) != 0) {
            whyNot_ = "smbpasswd refused the test account";
            return false;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            // A group of its own: smbd signals its whole process group when it ends, which
            // would otherwise take the test program (and a ctest above it) with it.
            ::setpgid(0, 0);
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            ::execl("/usr/sbin/smbd", "smbd", "-F", "--no-process-group", "-s", conf.c_str(), nullptr);
            ::_exit(127);
        }
        s.pid = pid;
        return pid > 0;
    }

    bool waitForPort(const std::string& address) const {
        for (int i = 0; i < 100; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port_);
            inet_pton(AF_INET, address.c_str(), &a.sin_addr);
            const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(fd);
            if (ok) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    bool running_ = false;
    std::string whyNot_;
    std::uint16_t port_ = 0;
    std::filesystem::path root_;
    std::vector<Server> servers_;
    std::string silentAddress_;
    std::string clientConfig_;
    int silentFd_ = -1;
};

}  // namespace qs::test
