// What a file session asks of a server before any credential is sent: signing, unless the
// operator relaxed it. A listener on loopback plays the server far enough to read the client's
// SMB2 NEGOTIATE; the client under test is the live backend's own, through libsmbclient.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <thread>

#include "platform/live/SmbBrowse.h"
#include "platform/live/SmbFiles.h"

namespace qs::platform::live {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kSigningEnabled = 0x01;
constexpr std::uint16_t kSigningRequired = 0x02;

// Accepts one connection on 127.0.0.1, reads the first SMB2 NEGOTIATE and hangs up.
class NegotiateRecorder {
public:
    NegotiateRecorder() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
            return;
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~NegotiateRecorder() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    std::uint16_t port() const { return port_; }
    // The SecurityMode of the NEGOTIATE, once the thread is done.
    std::optional<std::uint16_t> securityMode() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return mode_;
    }

private:
    void serve() {
        // Bounded: the client gives up within its 3 s time-out.
        for (int slice = 0; !stop_ && !mode_ && slice < 200; ++slice) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            std::uint8_t buffer[4096];
            std::size_t got = 0;
            for (int wait = 0; wait < 40 && got < 4 + 64 + 4; ++wait) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 50) <= 0) continue;
                const ssize_t n = ::recv(c, buffer + got, sizeof buffer - got, 0);
                if (n <= 0) break;
                got += static_cast<std::size_t>(n);
            }
            const std::uint8_t* h = buffer + 4;
            if (got >= 4 + 64 + 4 && h[0] == 0xFE && h[1] == 'S' && h[12] == 0 && h[13] == 0)  // NEGOTIATE
                mode_ = static_cast<std::uint16_t>(h[64 + 4] | h[64 + 5] << 8);
            ::close(c);
        }
    }

    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::optional<std::uint16_t> mode_;
};

std::optional<std::uint16_t> negotiatedSecurityMode(bool requireSigning) {
    NegotiateRecorder server;
    EXPECT_NE(server.port(), 0u);
    auto table = std::make_shared<CredentialTable>();
    table->setDefault(credentialFor("LAB\\operator", "not-sent-before-signing-is-agreed"));
    SmbOptions options;
    options.port = server.port();
    options.timeout = 3s;
    options.probe = false;
    options.requireSigning = requireSigning;
    auto client = std::make_shared<SmbClient>(table, options);
    SmbFiles files(client);
    std::uint32_t attributes = 0;
    EXPECT_NE(files.getFileAttributes("\\\\127.0.0.1\\C$", attributes), 0u);
    return server.securityMode();
}

TEST(SmbSigningTest, FileSessionsRequireSigningUnlessRelaxed) {
    const auto required = negotiatedSecurityMode(true);
    ASSERT_TRUE(required) << "no SMB2 NEGOTIATE arrived";
    EXPECT_EQ(*required & kSigningRequired, kSigningRequired);

    const auto relaxed = negotiatedSecurityMode(false);
    ASSERT_TRUE(relaxed) << "no SMB2 NEGOTIATE arrived";
    EXPECT_EQ(*relaxed & kSigningRequired, 0);
    EXPECT_EQ(*relaxed & kSigningEnabled, kSigningEnabled) << "signing is still offered";
}

}  // namespace
}  // namespace qs::platform::live
