#pragma once
// The live update's loopback servers (live_update_servers.py beside this file) in processes of
// their own: an HTTPS server with a test CA made for the test, and an authenticating proxy.
// Each listens on 127.0.0.1 at a port it chose and is killed when its object goes.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qs::test {

inline std::string liveUpdateServersScript() {
    return std::string(QS_TEST_FIXTURES) + "/../support/live_update_servers.py";
}

class LiveUpdateServer {
public:
    // Starts the script with `args` and waits (at most 20 seconds) for the port it announces.
    explicit LiveUpdateServer(const std::vector<std::string>& args) {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            const int devnull = ::open("/dev/null", O_RDWR);
            ::dup2(devnull, 0);
            std::vector<std::string> all = {"python3", liveUpdateServersScript()};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execvp("python3", argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        port_ = readPort(out[0]);
        ::close(out[0]);
        if (port_ == 0) {
            stop();
            throw std::runtime_error("the test server did not start");
        }
    }
    ~LiveUpdateServer() { stop(); }
    LiveUpdateServer(const LiveUpdateServer&) = delete;
    LiveUpdateServer& operator=(const LiveUpdateServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(port_) + "/" + path;
    }

    // Makes ca.pem, server.pem and server.key in `folder`.
    static void makeCertificates(const std::filesystem::path& folder) {
        const std::string command =
            "python3 '" + liveUpdateServersScript() + "' certs '" + folder.string() + "'";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("no test certificates");
    }

private:
    static int readPort(int fd) {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end && line.find('\n') == std::string::npos) {
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, 200) <= 0) continue;
            char buffer[64];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) break;
            line.append(buffer, static_cast<std::size_t>(got));
        }
        if (!line.starts_with("PORT ")) return 0;
        return std::atoi(line.c_str() + 5);
    }

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    pid_t pid_ = -1;
    int port_ = 0;
};

// A loopback port that nothing listens on: bound by the system's choice, then closed.
inline int closedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

}  // namespace qs::test
