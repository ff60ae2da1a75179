// Connections with alternate credentials and the browse list, against the loopback servers.

#include <gtest/gtest.h>

#include <set>

#include "SmbServers.h"
#include "platform/LastOsError.h"
#include "platform/live/SmbBrowse.h"
#include "platform/live/SmbFiles.h"

namespace qs::platform::live {
namespace {

using namespace std::chrono_literals;

class SmbBrowseTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& servers = test::SmbServers::get();
        if (!servers.running()) GTEST_SKIP() << servers.whyNot();
        first = &servers.first();
        second = &servers.second();
        table = std::make_shared<CredentialTable>();
        SmbOptions options;
        options.port = servers.port();
        options.configFile = servers.clientConfig();
        options.timeout = 5s;
        client = std::make_shared<SmbClient>(table, options);
        wnet = std::make_unique<SmbConnections>(client);
        files = std::make_unique<SmbFiles>(client);
    }

    static NetResource machine(const std::string& name) {
        NetResource r;
        r.remoteName = name;
        return r;
    }

    Status attributesOf(const test::SmbServers::Server& s) {
        std::uint32_t attributes = 0;
        return files->getFileAttributes("\\\\" + s.address + "\\C$", attributes);
    }

    const test::SmbServers::Server* first = nullptr;
    const test::SmbServers::Server* second = nullptr;
    std::shared_ptr<CredentialTable> table;
    std::shared_ptr<SmbClient> client;
    std::unique_ptr<SmbConnections> wnet;
    std::unique_ptr<SmbFiles> files;
};

// The first computer is connected by its bare name, and the same client then probes both
// computers, so a credential is kept per address and does not follow the session to the other one.
TEST_F(SmbBrowseTest, AConnectionGivesItsComputerAloneItsCredentialUntilCancelled) {
    const std::string one = "\\\\" + first->address;
    const std::string two = "\\\\" + second->address;
    ASSERT_EQ(wnet->wnetAddConnection2(machine(one), first->password, std::string("admin"), 0), 0u);
    EXPECT_EQ(attributesOf(*first), 0u);
    EXPECT_EQ(attributesOf(*second), kErrorLogonFailure) << "the first computer's credential stays with it";

    // A wrong password fails at once, after the good connection to the other computer, and
    // is not kept.
    EXPECT_EQ(wnet->wnetAddConnection2(machine(two), first->password, std::string("admin"), 0),
              kErrorLogonFailure);
    // The refused attempt leaves no table entry for the second address, so a later probe of it
    // still has nothing to offer.
    EXPECT_FALSE(table->find(second->address));
    // A user name with a domain prefix is accepted as well as a bare one.
    EXPECT_EQ(wnet->wnetAddConnection2(machine(two), second->password, std::string("LABWG\\admin"), 0), 0u);
    EXPECT_EQ(attributesOf(*second), 0u);

    // Another account while one is connected: the conflict Windows reports.
    EXPECT_EQ(wnet->wnetAddConnection2(machine(one), std::string("x"), std::string("someone"), 0),
              kErrorSessionCredentialConflict);
    // The conflicting attempt does not replace the stored credential, and the first computer is
    // still reached with it.
    EXPECT_EQ(attributesOf(*first), 0u) << "the conflicting attempt changed nothing";

    // Cancelling with force set removes the credential, so the next probe of the first computer
    // fails logon. A second cancel of the same name answers not connected, and the second
    // computer's connection is untouched.
    EXPECT_EQ(wnet->wnetCancelConnection2(one, 0, true), 0u);
    EXPECT_EQ(attributesOf(*first), kErrorLogonFailure) << "nothing opened with the credential is used again";
    EXPECT_EQ(wnet->wnetCancelConnection2(one, 0, true), kErrorNotConnected);
    EXPECT_EQ(attributesOf(*second), 0u);
}

// libsmbclient asks for the credentials of whatever server it is sent to, a DFS referral's
// target included: only a server this program addressed itself (through reach) is offered one.
TEST_F(SmbBrowseTest, CredentialsGoOnlyToServersTheProgramChose) {
    // Both a per-address credential and a default one are stored, yet neither server is offered
    // anything before reach is called.
    table->set(first->address, credentialFor("admin", first->password));
    table->setDefault(credentialFor("LAB\\operator", "own-logon"));
    EXPECT_FALSE(client->offeredCredential(first->address));
    EXPECT_FALSE(client->offeredCredential(second->address));
    // Reaching the first server is what makes its stored credential available to offer. The second
    // server is never reached, so it is not offered even the default credential.
    ASSERT_EQ(client->reach(first->address), 0u);
    const auto offered = client->offeredCredential(first->address);
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->user, "admin");
    EXPECT_FALSE(client->offeredCredential(second->address)) << "not even the own logon";
    EXPECT_EQ(attributesOf(*first), 0u);
}

TEST_F(SmbBrowseTest, ConnectionFailuresAnswerTheirCodes) {
    struct Case {
        std::string remote;
        Status expected;
    };
    // The cases are a missing share, a loopback address with nothing listening, the silent server,
    // a host name carrying a user prefix, and a path that climbs out of a share.
    const Case cases[] = {
        {"\\\\" + first->address + "\\NOPE$", kErrorBadNetName},
        {"\\\\127.0.0.5", kErrorBadNetpath},
        {"\\\\" + test::SmbServers::get().silentAddress(), kErrorBadNetpath},
        {"\\\\user@" + first->address, kErrorBadNetName},
        {"\\\\" + first->address + "\\C$\\..", kErrorBadNetName},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wnet->wnetAddConnection2(machine(c.remote), first->password, std::string("admin"), 0),
                  c.expected)
            << c.remote;
        // Every failed attempt must leave the table without an entry for the first address. That
        // keeps each case independent of the ones before it.
        EXPECT_FALSE(table->find(first->address)) << c.remote;
    }
    ASSERT_EQ(wnet->wnetAddConnection2(machine("\\\\" + first->address + "\\ADMIN$"), first->password,
                                       std::string("admin"), 0),
              0u);
    // After a successful connection, the error detail left for this thread must not contain the
    // password that was used.
    EXPECT_EQ(TakeLastOsErrorDetail().find(first->password), std::string::npos);
}

TEST_F(SmbBrowseTest, ProvidersListOneNetworkAndAComputerListsItsShares) {
    std::string provider;
    ASSERT_EQ(wnet->wnetGetProviderName(kWnncNetLanman, provider), 0u);
    EXPECT_EQ(provider, "Microsoft Windows Network");

    // With no container given, the top-level enumeration yields exactly one entry, the network
    // itself.
    EnumHandle handle = 0;
    ASSERT_EQ(
        wnet->wnetOpenEnum(kResourceGlobalnet, kResourceTypeAny, kResourceUsageContainer, nullptr, handle),
        0u);
    std::vector<NetResource> entries;
    std::uint32_t count = 1000;
    // Here count works both ways: 1000 asks for up to that many entries, and it comes back holding
    // the number returned, here 1.
    ASSERT_EQ(wnet->wnetEnumResource(handle, count, 32000, entries), 0u);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(entries[0].remoteName, provider);
    EXPECT_EQ(entries[0].displayType, kResourceDisplayTypeNetwork);
    count = 1000;
    // The used-up handle answers no more items. Closing it twice shows that the first close
    // invalidated it.
    EXPECT_EQ(wnet->wnetEnumResource(handle, count, 32000, entries), kErrorNoMoreItems);
    EXPECT_EQ(wnet->wnetCloseEnum(handle), 0u);
    EXPECT_EQ(wnet->wnetCloseEnum(handle), kErrorInvalidHandle);

    // Listing a computer's shares needs a credential for that computer in the table.
    table->set(first->address, credentialFor("admin", first->password));
    NetResource computer;
    computer.remoteName = "\\\\" + first->address;
    computer.displayType = kResourceDisplayTypeServer;
    computer.provider = provider;
    // Passing the computer resource as the container enumerates its shares rather than the
    // network.
    ASSERT_EQ(wnet->wnetOpenEnum(kResourceGlobalnet, kResourceTypeAny, 0, &computer, handle), 0u);
    std::set<std::string> shares;
    // One entry per batch through a small buffer: each call returns what fits.
    for (count = 1; wnet->wnetEnumResource(handle, count, 200, entries) == 0; count = 1) {
        // Each call replaces entries with its own batch, which is one entry through the 200-byte
        // buffer.
        ASSERT_EQ(entries.size(), 1u);
        shares.insert(entries[0].remoteName);
        EXPECT_EQ(entries[0].type, kResourceTypeDisk);
    }
    EXPECT_TRUE(shares.count("\\\\" + first->address + "\\C$"));
    EXPECT_TRUE(shares.count("\\\\" + first->address + "\\ADMIN$"));
    count = 1;
    // After the loop ends, a further call answers no more items, even with a 10-byte buffer.
    EXPECT_EQ(wnet->wnetEnumResource(handle, count, 10, entries), kErrorNoMoreItems);
    wnet->wnetCloseEnum(handle);
}

// A network resource from the Windows provider has no browse service behind it, so the open fails
// and the handle stays 0.
TEST_F(SmbBrowseTest, ANetworkWithoutBrowseServiceIsUnavailable) {
    NetResource network;
    network.displayType = kResourceDisplayTypeNetwork;
    network.usage = kResourceUsageReserved;
    network.provider = "Microsoft Windows Network";
    EnumHandle handle = 0;
    EXPECT_EQ(
        wnet->wnetOpenEnum(kResourceGlobalnet, kResourceTypeAny, kResourceUsageContainer, &network, handle),
        kErrorNoNetwork);
    EXPECT_EQ(handle, 0u);
    // A different provider name is answered with a different code.
    network.provider = "Web Client Network";
    EXPECT_EQ(
        wnet->wnetOpenEnum(kResourceGlobalnet, kResourceTypeAny, kResourceUsageContainer, &network, handle),
        1204u);
    NetResource domain;
    domain.displayType = kResourceDisplayTypeDomain;
    // A domain name containing "/../" is rejected as a bad network path.
    domain.remoteName = "LAB/../x";
    EXPECT_EQ(
        wnet->wnetOpenEnum(kResourceGlobalnet, kResourceTypeAny, kResourceUsageContainer, &domain, handle),
        kErrorBadNetpath);
}

}  // namespace
}  // namespace qs::platform::live
