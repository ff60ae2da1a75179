// Named pipes on IPC$ and files held open, against the loopback Samba servers.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "SmbServers.h"
#include "platform/live/SmbFiles.h"
#include "platform/live/SmbPipe.h"

namespace qs::platform::live {
namespace {

using namespace std::chrono_literals;

// A DCE/RPC bind to the server service (srvsvc 3.0) over NDR.
std::vector<std::uint8_t> srvsvcBind() {
    return {
        0x05, 0x00, 0x0b, 0x03, 0x10, 0x00, 0x00, 0x00, 72,   0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // header
        0xb8, 0x10, 0xb8, 0x10, 0x00, 0x00, 0x00, 0x00,  // max fragments, association group
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,  // one context, id 0, one transfer syntax
        0xc8, 0x4f, 0x32, 0x4b, 0x70, 0x16, 0xd3, 0x01, 0x12, 0x78, 0x5a, 0x47, 0xbf, 0x6e, 0xe1, 0x88, 0x03,
        0x00, 0x00, 0x00,  // srvsvc 3.0
        0x04, 0x5d, 0x88, 0x8a, 0xeb, 0x1c, 0xc9, 0x11, 0x9f, 0xe8, 0x08, 0x00, 0x2b, 0x10, 0x48, 0x60, 0x02,
        0x00, 0x00, 0x00,  // NDR 2.0
    };
}

// Each test gets a fresh client whose credential table knows only the first server, so tests can
// forget or replace entries without affecting one another.
class SmbPipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& servers = test::SmbServers::get();
        if (!servers.running()) GTEST_SKIP() << servers.whyNot();
        server = &servers.first();
        table = std::make_shared<CredentialTable>();
        table->set(server->address, credentialFor(servers.user(), server->password));
        SmbOptions options;
        options.port = servers.port();
        options.configFile = servers.clientConfig();
        options.timeout = 5s;
        client = std::make_shared<SmbClient>(table, options);
    }

    const test::SmbServers::Server* server = nullptr;
    std::shared_ptr<CredentialTable> table;
    std::shared_ptr<SmbClient> client;
};

TEST_F(SmbPipeTest, BindOverThePipeReadsTheAnswerExactly) {
    const auto opener = smbPipeOpener(client);
    std::unique_ptr<rpc::RpcTransport> pipe;
    ASSERT_EQ(opener(server->address, "srvsvc", pipe), 0u);
    ASSERT_TRUE(pipe);
    const auto bind = srvsvcBind();
    ASSERT_EQ(pipe->write(bind), 0u);
    // The common DCE/RPC header is 16 bytes; reading exactly that much first tells how long the
    // whole bind_ack fragment is.
    std::array<std::uint8_t, 16> header{};
    ASSERT_EQ(pipe->read(header), 0u);
    EXPECT_EQ(header[0], 5);     // version
    EXPECT_EQ(header[2], 0x0c);  // bind_ack
    // The fragment length is little-endian at bytes 8 and 9: 0x44, 0x00 gives 68, so 52 more bytes
    // follow.
    const std::size_t fragment = header[8] | (header[9] << 8);
    ASSERT_GT(fragment, 16u);
    // Reading exactly the rest shows that the pipe returns the answer's remaining bytes and
    // nothing past them.
    std::vector<std::uint8_t> rest(fragment - 16);
    ASSERT_EQ(pipe->read(rest), 0u);
    // The presentation result of the one context: 0 (accepted), after the secondary address.
    const std::size_t address = rest[8] | (rest[9] << 8);
    // The secondary address's length sits at offsets 8 and 9 of the rest, and its text starts at
    // offset 10. Because the rest begins at offset 16 of the PDU, rounding up to four here matches
    // the PDU's 4-byte alignment: an address of 13 bytes gives 23, which rounds to 24.
    std::size_t at = 10 + address;
    at = (at + 3) & ~std::size_t{3};
    // This keeps the two-byte result at at + 4 inside what was read.
    ASSERT_LT(at + 6, rest.size());
    EXPECT_EQ(rest[at], 1) << "one result";
    EXPECT_EQ(rest[at + 4] | (rest[at + 5] << 8), 0) << "context accepted";
}

TEST_F(SmbPipeTest, OpenFailuresAnswerTheCodesTheRpcClientsExpect) {
    const auto opener = smbPipeOpener(client);
    std::unique_ptr<rpc::RpcTransport> pipe;
    EXPECT_EQ(opener(server->address, "qsnosuchpipe", pipe), kErrorFileNotFound);
    EXPECT_EQ(opener(server->address, "..\\C$\\x", pipe), kErrorInvalidName);
    EXPECT_EQ(opener(server->address, "winreg/../x", pipe), kErrorInvalidName);
    // No server listens on this address.
    EXPECT_EQ(opener("127.0.0.5", "winreg", pipe), kErrorBadNetpath);
    // No anonymous sessions: a server without a credential keeps its pipes closed, though
    // Samba would let an anonymous caller in.
    table->forget(server->address);
    // Once the entry is forgotten, the open fails with a logon failure.
    EXPECT_EQ(opener(server->address, "winreg", pipe), kErrorLogonFailure);
    // The first server's password is no key to the second one.
    table->set(test::SmbServers::get().second().address, credentialFor("admin", server->password));
    EXPECT_EQ(opener(test::SmbServers::get().second().address, "winreg", pipe), kErrorLogonFailure);
    table->set(server->address, credentialFor("admin", "not-the-password"));
    // The address is given here with leading backslashes, and a wrong password still yields a
    // logon failure.
    EXPECT_EQ(opener("\\\\" + server->address, "winreg", pipe), kErrorLogonFailure);
    // None of the failed opens leaves a transport behind.
    EXPECT_FALSE(pipe);
}

TEST_F(SmbPipeTest, AFileHeldOpenIsInUseForTheExclusiveOpenTest) {
    // The file is written straight into the directory the first server shares as C$.
    std::ofstream(server->c / "NTUSER.DAT") << "hive";
    const std::string hive = "\\\\" + server->address + "\\C$\\NTUSER.DAT";
    SmbFiles files(client);
    // When no one holds the file, the exclusive open succeeds.
    EXPECT_EQ(files.openExclusive(hive), 0u) << "nobody holds it";
    {
        // The file stays held for as long as this object lives, which ends at the closing brace.
        std::unique_ptr<SmbOpenFile> held;
        ASSERT_EQ(SmbOpenFile::open(client, hive, SmbOpenMode::ExclusiveAccess, held), 0u);
        EXPECT_EQ(files.openExclusive(hive), kErrorSharingViolation);
        std::unique_ptr<SmbOpenFile> second;
        EXPECT_EQ(SmbOpenFile::open(client, hive, SmbOpenMode::ExclusiveAccess, second),
                  kErrorSharingViolation);
        EXPECT_EQ(files.deleteFile(hive), kErrorSharingViolation);
    }
    // Destroying the held file at the end of the scope releases it, so the same check succeeds
    // again.
    EXPECT_EQ(files.openExclusive(hive), 0u) << "free again once closed";
    EXPECT_EQ(files.openExclusive("\\\\" + server->address + "\\C$\\none.dat"), kErrorFileNotFound);
    std::filesystem::remove(server->c / "NTUSER.DAT");
}

}  // namespace
}  // namespace qs::platform::live
