// The live test domain itself, checked with Samba's and the system's own client tools from the
// domain's client namespace: names come from the DC's DNS and nothing else, the administrative
// shares are for Domain Admins, and the second member takes Kerberos only.

#include <gtest/gtest.h>

#include "support/LiveDomain.h"

namespace qs::test {
namespace {

using namespace std::chrono_literals;

class LiveDomainLabTest : public LiveDomainTest {};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(LiveDomainLabTest, NamesComeFromTheDomainsDnsAndNoQueryLeaves) {
    const auto known = lab().runInClient({"getent", "hosts", lab().member(), lab().dcName()}, 30s);
    EXPECT_EQ(known.exitCode, 0) << known.out << known.err;
    EXPECT_TRUE(contains(known.out, "." + lab().dnsDomain())) << known.out;
    // The DC forwards nothing: a name outside the domain is not found, and quickly.
    const auto outside = lab().runInClient({"getent", "hosts", "www.example.com"}, 30s);
    EXPECT_EQ(outside.exitCode, 2) << outside.out << outside.err;
    const auto stale = lab().runInClient({"getent", "hosts", lab().staleComputer()}, 30s);
    EXPECT_EQ(stale.exitCode, 2) << stale.out << stale.err;
}

// smbclient with the credentials files the lab writes (passwords never on a command line).
LiveCommandResult listShare(const LiveDomain& lab, const std::string& server, const std::string& file,
                            const std::string& kerberos) {
    return lab.runInClient(
        {"smbclient", "//" + server + "/C$", "-A", file, "--use-kerberos=" + kerberos, "-c", "ls"}, 60s);
}

TEST_F(LiveDomainLabTest, TheAdministrativeShareIsForDomainAdmins) {
    const auto admin = listShare(lab(), lab().member(), lab().value("ADMIN_CREDENTIALS"), "disabled");
    EXPECT_EQ(admin.exitCode, 0) << admin.out << admin.err;
    EXPECT_TRUE(contains(admin.out, "Users")) << admin.out;
    const auto plain = listShare(lab(), lab().member(), lab().value("PLAIN_CREDENTIALS"), "disabled");
    EXPECT_NE(plain.exitCode, 0) << plain.out << plain.err;
    EXPECT_TRUE(contains(plain.out + plain.err, "NT_STATUS_ACCESS_DENIED")) << plain.out << plain.err;
}

TEST_F(LiveDomainLabTest, TheSecondMemberRefusesNtlm) {
    const auto ntlm = listShare(lab(), lab().kerberosMember(), lab().value("ADMIN_CREDENTIALS"), "disabled");
    EXPECT_NE(ntlm.exitCode, 0) << ntlm.out << ntlm.err;
    // A ticket of the lab's own credential cache (the password on standard input), then Kerberos only.
    const std::string script = "kinit " + lab().adminUser() + "@" + lab().realm() +
                               " >/dev/null && smbclient //" + lab().kerberosMember() +
                               "/C\\$ --use-kerberos=required -c ls; rc=$?; kdestroy; exit $rc";
    const auto kerberos = lab().runInClient({"sh", "-c", script}, 60s, lab().adminPassword() + "\n");
    EXPECT_EQ(kerberos.exitCode, 0) << kerberos.out << kerberos.err;
    EXPECT_TRUE(contains(kerberos.out, "Users")) << kerberos.out;
}

}  // namespace
}  // namespace qs::test
