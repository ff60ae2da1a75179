// The registry and service clients against real Samba servers on loopback addresses: the
// wire layouts of the byte-fixture tests checked against a server that was not written here.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "live_smb/SmbServers.h"
#include "platform/LastOsError.h"
#include "platform/live/LiveCredentials.h"
#include "platform/live/LiveRegistry.h"
#include "platform/live/LiveSecurity.h"
#include "platform/live/LiveServiceControl.h"
#include "platform/live/SmbContext.h"
#include "platform/live/SmbPipe.h"
#include "platform/live/rpc/Lsarpc.h"
#include "platform/live/rpc/Samr.h"
#include "platform/live/rpc/Srvsvc.h"
#include "platform/live/rpc/Wkssvc.h"

namespace qs::platform::live {
namespace {

using namespace std::chrono_literals;

// Each test gets a fresh fixture. SetUp skips the test when the shared loopback servers are not
// running. Otherwise it points the test at the first server and builds a pipe opener whose SMB
// client holds a credential for that one address.
class SambaRpcTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& servers = test::SmbServers::get();
        if (!servers.running()) GTEST_SKIP() << servers.whyNot();
        server = servers.first().address;
        auto table = std::make_shared<CredentialTable>();
        // The table holds a single entry keyed by the server's address, so any other host name
        // would find no credential here.
        table->set(server, credentialFor(servers.user(), servers.first().password));
        SmbOptions options;
        options.port = servers.port();
        options.timeout = 10s;
        // Every test in this file reaches the server only through this opener: the registry,
        // service, LSA and SAMR clients use it, and so does rpc::callOnce.
        opener = smbPipeOpener(std::make_shared<SmbClient>(table, options));
    }

    std::string server;
    rpc::PipeOpener opener;
};

// Copies the value's raw bytes into a string without conversion, so any terminating NUL the value
// carries stays in the result; that is why the expectations append '\0'.
std::string text(const RegValue& v) {
    return std::string(v.data.begin(), v.data.end());
}

TEST_F(SambaRpcTest, ReadsTheBuiltInVersionKey) {
    LiveRegistry registry(opener);
    HKey hklm = 0, key = 0;
    // The machine is given with leading backslashes here and bare in the next test, and both forms
    // are expected to connect.
    ASSERT_EQ(registry.connectRegistry("\\\\" + server, kHkeyLocalMachine, hklm), 0u);
    ASSERT_EQ(registry.openKey(hklm, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", kKeyRead, key), 0u);
    RegValue value;
    ASSERT_EQ(registry.queryValue(key, "CurrentVersion", value), 0u);
    EXPECT_EQ(value.type, kRegSz);
    EXPECT_EQ(text(value), std::string("6.1") + '\0');
    // A missing value fails with kErrorFileNotFound; it is not reported as success with empty
    // data.
    EXPECT_EQ(registry.queryValue(key, "NoSuchValue", value), kErrorFileNotFound);

    RegKeyInfo info;
    ASSERT_EQ(registry.queryInfoKey(key, info), 0u);
    // At least two values are required: CurrentVersion, read above, and SystemRoot, which the loop
    // below looks for.
    EXPECT_GE(info.values, 2u);
    bool sawSystemRoot = false;
    // Values are enumerated by index from 0 up to the count that queryInfoKey reported; every
    // index must succeed, and the streamed index names the one that failed.
    for (std::uint32_t i = 0; i < info.values; ++i) {
        std::string name;
        ASSERT_EQ(registry.enumValue(key, i, name, value), 0u) << i;
        if (name == "SystemRoot") {
            sawSystemRoot = true;
            EXPECT_EQ(text(value), std::string("c:\\Windows") + '\0');
        }
    }
    EXPECT_TRUE(sawSystemRoot);
    std::string name;
    // The index equal to the count is one past the last value and must end the enumeration with
    // kErrorNoMoreItems.
    EXPECT_EQ(registry.enumValue(key, info.values, name, value), kErrorNoMoreItems);

    HKey missing = 0;
    EXPECT_EQ(registry.openKey(hklm, "SOFTWARE\\QsNoSuchKey", kKeyRead, missing), kErrorFileNotFound);
    std::vector<std::string> keys;
    // The root's sub-keys have no known count here, so the loop runs until kErrorNoMoreItems; any
    // other non-zero status stops the test at that index.
    for (std::uint32_t i = 0;; ++i) {
        const Status s = registry.enumKey(hklm, i, name);
        if (s == kErrorNoMoreItems) break;
        ASSERT_EQ(s, 0u) << i;
        keys.push_back(name);
    }
    EXPECT_NE(std::find(keys.begin(), keys.end(), "SOFTWARE"), keys.end());
    // The sub-key is closed before the root handle it was opened from.
    EXPECT_EQ(registry.closeKey(key), 0u);
    EXPECT_EQ(registry.closeKey(hklm), 0u);
}

TEST_F(SambaRpcTest, CreatesWritesAndDeletesKeysAndValues) {
    LiveRegistry registry(opener);
    HKey hklm = 0, key = 0, child = 0;
    ASSERT_EQ(registry.connectRegistry(server, kHkeyLocalMachine, hklm), 0u);
    bool created = false;
    // The flag from this first call is overwritten before it is checked, so only the creation of
    // Child has to report a new key.
    ASSERT_EQ(registry.createKey(hklm, "SOFTWARE\\QsRpcTest", kKeyAllAccess, nullptr, key, &created), 0u);
    ASSERT_EQ(registry.createKey(key, "Child", kKeyAllAccess, nullptr, child, &created), 0u);
    EXPECT_TRUE(created);
    // A path with non-ASCII characters in UTF-8 is written with a NUL appended and must come back
    // byte for byte, type included.
    const std::string path = "C:\\\xC3\xA9t\xC3\xA9";
    RegValue written{kRegExpandSz, std::vector<std::uint8_t>(path.begin(), path.end())};
    written.data.push_back(0);
    ASSERT_EQ(registry.setValue(key, "Path", written), 0u);
    // A DWORD is passed as its four little-endian bytes, so 7 is {7, 0, 0, 0}.
    ASSERT_EQ(registry.setValue(key, "Count", {kRegDword, {7, 0, 0, 0}}), 0u);
    RegValue read;
    ASSERT_EQ(registry.queryValue(key, "Path", read), 0u);
    EXPECT_EQ(read.type, kRegExpandSz);
    EXPECT_EQ(read.data, written.data);
    ASSERT_EQ(registry.queryValue(key, "Count", read), 0u);
    EXPECT_EQ(read.data, (std::vector<std::uint8_t>{7, 0, 0, 0}));

    // While Child exists the parent cannot be deleted; the streamed text gives the reason when
    // this expectation fails.
    EXPECT_EQ(registry.deleteKey(hklm, "SOFTWARE\\QsRpcTest"), kErrorAccessDenied) << "it has a sub-key";
    EXPECT_EQ(registry.deleteValue(key, "Count"), 0u);
    EXPECT_EQ(registry.queryValue(key, "Count", read), kErrorFileNotFound);
    // Samba loads no hives. Its own declaration of LoadKey takes unique pointers where Windows
    // takes reference pointers, so the request Windows understands is bad stub data to it.
    EXPECT_EQ(registry.loadKey(hklm, "QsHive", "C:\\x\\NTUSER.DAT"), 1783u) << TakeLastOsErrorDetail();
    EXPECT_EQ(registry.unloadKey(hklm, "QsHive"), 1745u) << TakeLastOsErrorDetail();
    // Teardown order matters: Child is closed and deleted first, since the refusal above shows the
    // parent cannot go while it exists. The parent key is deleted next, and the root handle is
    // closed last.
    EXPECT_EQ(registry.closeKey(child), 0u);
    EXPECT_EQ(registry.deleteKey(key, "Child"), 0u);
    EXPECT_EQ(registry.closeKey(key), 0u);
    EXPECT_EQ(registry.deleteKey(hklm, "SOFTWARE\\QsRpcTest"), 0u);
    EXPECT_EQ(registry.closeKey(hklm), 0u);
}

TEST_F(SambaRpcTest, QueriesServices) {
    LiveServiceControl scm(opener);
    ScHandle manager = 0, service = 0, missing = 0;
    // kScManagerConnect is enough to ask for a service by name; a missing name yields
    // kErrorServiceDoesNotExist instead of a handle.
    ASSERT_EQ(scm.openSCManager(server, kScManagerConnect, manager), 0u);
    EXPECT_EQ(scm.openService(manager, "QsNoSuchService", kServiceQueryStatus, missing),
              kErrorServiceDoesNotExist);
    // Both query rights are combined because status and configuration are both read through this
    // one handle.
    ASSERT_EQ(scm.openService(manager, "RemoteRegistry", kServiceQueryStatus | kServiceQueryConfig, service),
              0u);
    ServiceStatus status;
    ASSERT_EQ(scm.queryServiceStatus(service, status), 0u);
    EXPECT_EQ(status.currentState, kServiceRunning);
    ServiceConfig config;
    EXPECT_EQ(scm.queryServiceConfig(service, config), 0u);
    EXPECT_FALSE(config.displayName.empty());
    EXPECT_EQ(scm.closeServiceHandle(service), 0u);
    EXPECT_EQ(scm.closeServiceHandle(manager), 0u);
}

TEST_F(SambaRpcTest, TranslatesAccountsAndReadsTheDomain) {
    std::unique_ptr<rpc::lsarpc::LsaClient> lsa;
    ASSERT_EQ(rpc::lsarpc::LsaClient::open(opener, server, lsa), 0u);
    rpc::ContextHandle policy;
    // lastFailure() is streamed so that a refused open shows the client's own account of the
    // failure.
    ASSERT_EQ(lsa->openPolicy(kPolicyViewLocalInformation | kPolicyLookupNames, policy), 0u)
        << lsa->lastFailure();
    PrimaryDomainInfo primary, account;
    ASSERT_EQ(lsa->queryDomain(policy, rpc::lsarpc::kPolicyPrimaryDomainInformation, primary), 0u);
    // The primary domain is the workgroup, which has no SID; the account domain is the server's
    // own and does carry one.
    EXPECT_EQ(primary.name, "LABWG");
    EXPECT_FALSE(primary.sid) << "a workgroup member";
    ASSERT_EQ(lsa->queryDomain(policy, rpc::lsarpc::kPolicyAccountDomainInformation, account), 0u);
    EXPECT_EQ(account.name, "SRV1");
    ASSERT_TRUE(account.sid);

    std::vector<AccountLookup> found;
    // One name resolves and one does not. The call reports kStatusSomeNotMapped yet still fills
    // one entry per name in the order given, marking the unknown one SidNameUse::Unknown.
    EXPECT_EQ(lsa->lookupNames(policy, {"BUILTIN\\Administrators", "QsNoSuchUser"}, found),
              rpc::lsarpc::kStatusSomeNotMapped);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].sid.toString(), "S-1-5-32-544");
    EXPECT_EQ(found[0].use, SidNameUse::Alias);
    EXPECT_EQ(found[1].use, SidNameUse::Unknown);

    // The same vector is reused here, and the expected size of 1 shows that lookupSids replaces
    // its contents rather than appending to them.
    ASSERT_EQ(lsa->lookupSids(policy, {*Sid::parse("S-1-5-32-544")}, found), 0u) << lsa->lastFailure();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Administrators");
    EXPECT_EQ(found[0].referencedDomain, "BUILTIN");
    EXPECT_EQ(lsa->close(policy), 0u);
}

TEST_F(SambaRpcTest, RemoteTimeOfDayAndTheMissingTransportList) {
    std::string why;
    TimeOfDayInfo info;
    // callOnce is given the pipe name, the interface id, the operation number and the encoded
    // request. It also takes a lambda that decodes the answer stub into info, and why collects the
    // failure text that is streamed on a mismatch.
    const Status tod = rpc::callOnce(
        opener, server, "srvsvc", rpc::srvsvc::interfaceId(), rpc::srvsvc::kNetrRemoteTOD,
        rpc::srvsvc::encodeRemoteTOD("\\\\" + server),
        [&info](std::span<const std::uint8_t> stub) { return rpc::srvsvc::decodeRemoteTOD(stub, info); },
        why);
    ASSERT_EQ(tod, 0u) << why;
    const auto now = static_cast<std::uint32_t>(std::time(nullptr));
    // The distance is taken as larger minus smaller so the unsigned subtraction cannot wrap. For
    // example, with now 1000 and elapsedt 990 the distance is 10, within the 120 seconds allowed
    // between the two clocks.
    EXPECT_LE(info.elapsedt > now ? info.elapsedt - now : now - info.elapsedt, 120u);
    // The year is a plausibility check on the decoded date fields beside elapsedt.
    EXPECT_GE(info.year, 2024u);

    std::vector<WkstaTransportInfo> transports;
    const Status list = rpc::callOnce(
        opener, server, "wkssvc", rpc::wkssvc::interfaceId(), rpc::wkssvc::kNetrWkstaTransportEnum,
        rpc::wkssvc::encodeTransportEnum("\\\\" + server),
        [&transports](std::span<const std::uint8_t> stub) {
            return rpc::wkssvc::decodeTransportEnum(stub, transports);
        },
        why);
    // The why string is reused from the first call, and it is streamed here to show what the
    // server answered alongside the expected refusal.
    EXPECT_EQ(list, 1745u) << "Samba does not implement the transport list: " << why;
}

TEST_F(SambaRpcTest, LooksUpAccountsLikeTheSecurityApi) {
    LiveSecurity security(opener);
    AccountLookup a;
    // A bare account name with no domain is accepted and resolves to the BUILTIN alias.
    ASSERT_EQ(security.lookupAccountName("\\\\" + server, "Administrators", a), 0u)
        << TakeLastOsErrorDetail();
    EXPECT_EQ(a.sid.toString(), "S-1-5-32-544");
    EXPECT_EQ(a.use, SidNameUse::Alias);
    EXPECT_EQ(a.referencedDomain, "BUILTIN");
    EXPECT_EQ(a.name, "Administrators");
    // The plain server form is accepted here too, and the output struct is reused and overwritten.
    ASSERT_EQ(security.lookupAccountSid(server, *Sid::parse("S-1-5-32-545"), a), 0u);
    EXPECT_EQ(a.name, "Users");
    EXPECT_EQ(a.sid.toString(), "S-1-5-32-545");
    // Unlike LsaClient::lookupNames, which reports a partial mapping, this API returns
    // kErrorNoneMapped when its single name or SID cannot be translated.
    EXPECT_EQ(security.lookupAccountName(server, "QsNoSuchUser", a), kErrorNoneMapped);
    EXPECT_EQ(security.lookupAccountSid(server, *Sid::parse("S-1-5-21-9-9-9-4242"), a), kErrorNoneMapped);
}

TEST_F(SambaRpcTest, GroupsOfAUser) {
    std::string why;
    std::vector<std::string> names;
    // The test account is the server's "root" (the name "admin" maps to it on logon).
    ASSERT_EQ(rpc::samr::userGroups(opener, server, "root", false, false, names, why), 0u) << why;
    // With both flags false, the root account is in exactly one group, "None".
    EXPECT_EQ(names, std::vector<std::string>{"None"});
    // A domain-qualified name is accepted as well; with both flags true the test requires only
    // non-empty names, not any particular list.
    ASSERT_EQ(rpc::samr::userGroups(opener, server, "SRV1\\root", true, true, names, why), 0u) << why;
    for (const auto& n : names) EXPECT_FALSE(n.empty());
    EXPECT_EQ(rpc::samr::userGroups(opener, server, "QsNoSuchUser", false, false, names, why),
              kNerrUserNotFound)
        << why;
    // On kNerrUserNotFound the output list is left empty rather than holding the previous call's
    // names.
    EXPECT_TRUE(names.empty());
}

}  // namespace
}  // namespace qs::platform::live
