// The SMB pieces share one credential table: a connection made through the network's
// connections is what its files and pipes present to that computer.

#include <gtest/gtest.h>

#include "SmbServers.h"
#include "platform/live/SmbNetwork.h"

namespace qs::platform::live {
namespace {

using namespace std::chrono_literals;

TEST(SmbNetwork, AConnectionServesFilesAndPipesOfItsComputer) {
    auto& servers = test::SmbServers::get();
    if (!servers.running()) GTEST_SKIP() << servers.whyNot();
    SmbOptions options;
    options.port = servers.port();
    options.configFile = servers.clientConfig();
    options.timeout = 5s;
    SmbNetwork network = makeSmbNetwork(options);
    const std::string server = servers.first().address;
    std::uint32_t attributes = 0;
    std::unique_ptr<rpc::RpcTransport> pipe;
    // With nothing yet in the network's credential table for this server, ADMIN$ answers with a
    // logon failure rather than letting an anonymous caller in.
    ASSERT_EQ(network.files->getFileAttributes("\\\\" + server + "\\ADMIN$", attributes), kErrorLogonFailure);

    NetResource resource;
    resource.remoteName = "\\\\" + server;
    // Adding the connection stores the password for this server in the table shared by
    // connections, files and pipes, so the two calls below use it without being given any
    // credential.
    ASSERT_EQ(network.connections->wnetAddConnection2(resource, servers.first().password, servers.user(), 0),
              0u);
    EXPECT_EQ(network.files->getFileAttributes("\\\\" + server + "\\ADMIN$", attributes), 0u);
    EXPECT_NE(attributes & kFileAttributeDirectory, 0u);
    EXPECT_EQ(network.pipes(server, "srvsvc", pipe), 0u);
    pipe.reset();

    // Cancelling removes the credential again, so the same ADMIN$ query goes back to the logon
    // failure seen before the connection.
    ASSERT_EQ(network.connections->wnetCancelConnection2("\\\\" + server, 0, true), 0u);
    EXPECT_EQ(network.files->getFileAttributes("\\\\" + server + "\\ADMIN$", attributes), kErrorLogonFailure);
}

}  // namespace
}  // namespace qs::platform::live
