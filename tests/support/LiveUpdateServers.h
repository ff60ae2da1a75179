#pragma once
// The live update's loopback servers (live_update_servers.py beside this file) in processes of
// their own: an HTTPS server with a test CA made for the test, and an authenticating proxy.
// Each listens on 127.0.0.1 at a port it chose and is killed when its object goes. And a
// publisher that signs what the server serves with a test's own key pair.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

inline std::string hexText(const unsigned char* bytes, std::size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Publishes updates as the maker does, with a key pair of its own: a package, its version file
// and the file's detached Ed25519 signature, into a served folder.
class UpdatePublisher {
public:
    explicit UpdatePublisher(std::filesystem::path root) : root_(std::move(root)) {
        if (sodium_init() < 0) throw std::runtime_error("libsodium");
        crypto_sign_keypair(publicKey_.data(), secretKey_.data());
    }

    const std::array<unsigned char, 32>& publicKey() const { return publicKey_; }
    const std::filesystem::path& root() const { return root_; }

    std::string sign(std::string_view message) const {
        std::string signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                             secretKey_.data());
        return signature;
    }

    // NAME.pkg, NAME.json naming it as `version`, and NAME.json.sig; answers "NAME.json".
    std::string publish(const std::string& name, const std::string& version,
                        const std::string& package = "package bytes") const {
        unsigned char digest[crypto_hash_sha256_BYTES];
        crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(package.data()), package.size());
        write(name + ".pkg", package);
        const std::string info = R"({"product": "Quillsend", "version": ")" + version +
                                 R"(", "package": {"url": ")" + name + R"(.pkg", "size": )" +
                                 std::to_string(package.size()) + R"(, "sha256": ")" +
                                 hexText(digest, sizeof digest) + "\"}}\n";
        write(name + ".json", info);
        write(name + ".json.sig", sign(info));
        return name + ".json";
    }

    void write(const std::string& name, std::string_view bytes) const {
        std::ofstream(root_ / name, std::ios::binary) << bytes;
    }

private:
    std::filesystem::path root_;
    std::array<unsigned char, 32> publicKey_{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey_{};
};

}  // namespace qs::test
