// quillsend-cli against the live test domain (scripts/live-lab domain-up): a Samba AD domain
// controller and two member servers, reached from the domain's client namespace, whose only
// name server is the controller. Skipped where the domain is not up.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "support/LiveCliHome.h"
#include "support/LiveDomain.h"
#include "support/LiveLab.h"
#include "support/LnkInfo.h"
#include "support/TestDirectory.h"

namespace qs::test {
namespace {

using namespace std::chrono_literals;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class LiveDomainCliTest : public LiveDomainTest {
protected:
    void SetUp() override {
        LiveDomainTest::SetUp();
        if (IsSkipped()) return;
        cliHome_.emplace("live_domain_cli", lab().clientConfiguration());
        home_ = cliHome_->path();
    }

    // The program in the domain's client namespace, with a credential cache of the test's own.
    LiveCommandResult cli(std::vector<std::string> args, const std::string& input = {}) {
        return lab().runInClient(cliHome_->command(args, {"KRB5CCNAME=FILE:" + (home_ / "ccache").string()}),
                                 150s, input);
    }

    void setOwnLogon(const std::string& user, const std::string& password) {
        const auto set =
            cli({"credentials", "logon", "--domain", lab().domain(), "--user", user}, password + "\n");
        ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
    }

    void addDemoDefinition() {
        const auto added = cli({"definitions", "add", "--kind", "normal", "--demo", "--name", "Domain Demo"});
        ASSERT_EQ(added.exitCode, 0) << added.out << added.err;
    }

    std::vector<std::string> runArgs(const std::string& action, const std::string& machine) const {
        return {"run",   action,     "--definition", "Domain Demo", "--machines",
                machine, "--domain", lab().domain(), "--no-delay"};
    }

    std::string logText() const { return cliHome_->logText(); }

    std::optional<LiveCliHome> cliHome_;
    std::filesystem::path home_;
};

// The own logon is a domain account in Domain Admins: the member's registry opens with it.
TEST_F(LiveDomainCliTest, VariablesOfAMemberAreReadWithTheOwnDomainLogon) {
    const std::string password = lab().adminPassword();
    ASSERT_NO_FATAL_FAILURE(setOwnLogon(lab().adminUser(), password));
    const auto variables = cli({"variables", lab().member(), "--domain", lab().domain()});
    EXPECT_EQ(variables.exitCode, 0) << variables.out << variables.err;
    EXPECT_TRUE(contains(variables.out, "%windir%\t\\\\" + lab().member() + "\\c$\\Windows\n"))
        << variables.out;
    EXPECT_FALSE(contains(variables.out + variables.err + logText(), password));
}

// The shortcut lands on the desktop of the domain user logged on at the member, and goes again.
TEST_F(LiveDomainCliTest, RunCreateAndRemoveOnAMemberForTheLoggedOnDomainUser) {
    const std::string password = lab().adminPassword();
    ASSERT_NO_FATAL_FAILURE(setOwnLogon(lab().adminUser(), password));
    ASSERT_NO_FATAL_FAILURE(addDemoDefinition());
    const auto link = lab().memberDrive() / "Users" / lab().plainUser() / "Desktop" / "Notepad.lnk";
    std::filesystem::remove(link);

    const auto created = cli(runArgs("create", lab().member()));
    ASSERT_EQ(created.exitCode, 0) << created.out << created.err;
    EXPECT_TRUE(contains(created.out, "Creating Shortcut Successfully - Domain Demo")) << created.out;
    ASSERT_TRUE(std::filesystem::exists(link)) << link << "\n" << created.out;
    const LnkInfo info = readWithLnkInfo(link);
    EXPECT_EQ(info["Description"], "Notepad Link Demo") << info.raw;

    const auto removed = cli(runArgs("remove", lab().member()));
    EXPECT_EQ(removed.exitCode, 0) << removed.out << removed.err;
    EXPECT_FALSE(std::filesystem::exists(link));
    EXPECT_FALSE(contains(created.out + created.err + removed.out + removed.err + logText(), password));
}

// Without an own logon, the domain's alternate credential opens its members; a wrong one is a
// logon failure.
TEST_F(LiveDomainCliTest, AnAlternateCredentialOfTheDomainOpensItsMember) {
    const std::string password = lab().adminPassword();
    const auto added = cli({"credentials", "add", "--domain", lab().domain(), "--user",
                            lab().domain() + "\\" + lab().adminUser()},
                           password + "\n");
    ASSERT_EQ(added.exitCode, 0) << added.out << added.err;
    const auto variables = cli({"variables", lab().member(), "--domain", lab().domain()});
    EXPECT_EQ(variables.exitCode, 0) << variables.out << variables.err;
    EXPECT_TRUE(contains(variables.out, "%windir%\t\\\\" + lab().member() + "\\c$\\Windows\n"))
        << variables.out;
    // Queued under another domain, the member is not offered this domain's credential (nor any).
    const auto elsewhere =
        cli({"run", "fetch", "--machines", lab().member(), "--domain", "OTHERDOM", "--no-delay"});
    EXPECT_EQ(elsewhere.exitCode, 1) << elsewhere.out << elsewhere.err;
    EXPECT_FALSE(contains(elsewhere.out, "Initialize Alternate Credential\n")) << elsewhere.out;

    const auto replaced = cli({"credentials", "delete", "--domain", lab().domain()});
    ASSERT_EQ(replaced.exitCode, 0) << replaced.out << replaced.err;
    const auto wrong = cli({"credentials", "add", "--domain", lab().domain(), "--user",
                            lab().domain() + "\\" + lab().adminUser()},
                           "not-" + password + "\n");
    ASSERT_EQ(wrong.exitCode, 0) << wrong.out << wrong.err;
    const auto refused = cli({"variables", lab().member(), "--domain", lab().domain()});
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    EXPECT_TRUE(contains(refused.err, "Initialize Alternate Credential Failed \\\\" + lab().member()))
        << refused.err;
    EXPECT_FALSE(contains(variables.out + variables.err + refused.out + refused.err + logText(), password));
}

// The rights tool asks the computer itself: a member of Domain Admins administers the member
// and the controller (through BUILTIN\Administrators), a plain domain user neither.
TEST_F(LiveDomainCliTest, TheRightsToolAnswersForTheOwnDomainLogon) {
    ASSERT_NO_FATAL_FAILURE(setOwnLogon(lab().adminUser(), lab().adminPassword()));
    const auto admin = cli({"tools", "admin-rights", lab().member(), lab().dcName()});
    EXPECT_EQ(admin.exitCode, 0) << admin.out << admin.err;
    EXPECT_TRUE(contains(admin.out, lab().member() + "\tyes\n")) << admin.out << admin.err;
    EXPECT_TRUE(contains(admin.out, lab().dcName() + "\tyes\n")) << admin.out << admin.err;

    ASSERT_NO_FATAL_FAILURE(setOwnLogon(lab().plainUser(), lab().plainPassword()));
    const auto plain = cli({"tools", "admin-rights", lab().member(), lab().dcName()});
    EXPECT_EQ(plain.exitCode, 1) << plain.out << plain.err;
    EXPECT_TRUE(contains(plain.out, lab().member() + "\tno\n")) << plain.out << plain.err;
    EXPECT_TRUE(contains(plain.out, lab().dcName() + "\tno\n")) << plain.out << plain.err;
}

// An Active Directory domain has no browse list: the scan of the domain lists the computer
// accounts its controller holds, resolved in the domain's DNS, says so, and collects their
// inventory; an account that no DNS record names is left out and named.
TEST_F(LiveDomainCliTest, AScanOfTheDomainListsTheControllersComputerAccounts) {
    ASSERT_NO_FATAL_FAILURE(setOwnLogon(lab().adminUser(), lab().adminPassword()));
    const auto scanned = cli({"scan", "domain", "Microsoft Windows Network", lab().domain(), "--options",
                              "dcIPAddress,dcProcessor"});
    EXPECT_EQ(scanned.exitCode, 0) << scanned.out << scanned.err;
    EXPECT_TRUE(contains(scanned.err, "Computers of " + lab().domain() + " from the computer accounts of " +
                                          lab().domain() + " from its domain controller"))
        << scanned.err;
    EXPECT_TRUE(contains(scanned.err, "the DNS does not resolve, left out: " + lab().staleComputer()))
        << scanned.err;
    EXPECT_FALSE(contains(scanned.out + scanned.err, "completed successfully")) << scanned.err;

    const auto listed = cli({"machines", "list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.out << listed.err;
    EXPECT_TRUE(contains(listed.out, "Microsoft Windows Network\n  " + lab().domain() + "\n")) << listed.out;
    for (const auto& name : {lab().dcName(), lab().member()})
        EXPECT_TRUE(contains(listed.out, "    " + name + "\n")) << name << "\n" << listed.out;
    // Listed too, though the password logon (NTLM) does not reach it.
    EXPECT_TRUE(contains(listed.out, "    " + lab().kerberosMember() + " (unreachable)\n")) << listed.out;
    EXPECT_FALSE(contains(listed.out, lab().staleComputer())) << listed.out;
    // The inventory of the member, read with the own logon: its address and its processor.
    EXPECT_TRUE(contains(listed.out, "10.231.1.11")) << listed.out;
    EXPECT_TRUE(contains(listed.out, "Intel(R) Core(TM)2 Duo CPU")) << listed.out;
}

// A domain that neither the browse list nor the DNS knows: the scan fails with its own reason,
// never with a success text.
TEST_F(LiveDomainCliTest, AScanOfAnUnknownDomainSaysWhyItFound) {
    ASSERT_NO_FATAL_FAILURE(setOwnLogon(lab().adminUser(), lab().adminPassword()));
    const auto scanned = cli({"scan", "domain", "Microsoft Windows Network", "NOSUCHDOM"});
    EXPECT_EQ(scanned.exitCode, 1) << scanned.out << scanned.err;
    EXPECT_TRUE(contains(scanned.err,
                         "No computers of NOSUCHDOM (Microsoft Windows Network) in the network browse list"))
        << scanned.err;
    EXPECT_TRUE(contains(scanned.err, "no domain controller of NOSUCHDOM found in the DNS")) << scanned.err;
    EXPECT_FALSE(contains(scanned.err, "completed successfully")) << scanned.err;
}

// The own logon is the operator's Kerberos ticket: a run reaches the member that refuses NTLM,
// which the same account's password (NTLM) does not.
TEST_F(LiveDomainCliTest, AKerberosTicketReachesAMemberWithoutNtlm) {
    const std::string password = lab().adminPassword();
    ASSERT_NO_FATAL_FAILURE(addDemoDefinition());
    const auto link = lab().kerberosMemberDrive() / "Users" / lab().plainUser() / "Desktop" / "Notepad.lnk";
    std::filesystem::remove(link);

    ASSERT_NO_FATAL_FAILURE(setOwnLogon(lab().adminUser(), password));
    const auto refused = cli(runArgs("create", lab().kerberosMember()));
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    EXPECT_FALSE(std::filesystem::exists(link));

    const auto ticket = lab().runInClient({"env", "KRB5CCNAME=FILE:" + (home_ / "ccache").string(), "kinit",
                                           lab().adminUser() + "@" + lab().realm()},
                                          60s, password + "\n");
    ASSERT_EQ(ticket.exitCode, 0) << ticket.out << ticket.err;
    const auto logon = cli({"credentials", "logon", "--kerberos"});
    ASSERT_EQ(logon.exitCode, 0) << logon.out << logon.err;
    EXPECT_EQ(cli({"credentials", "logon"}).out, "Own logon: the Kerberos ticket of your credential cache\n");
    EXPECT_FALSE(std::filesystem::exists(home_ / "data" / "LiveLogon.acr"));

    const auto created = cli(runArgs("create", lab().kerberosMember()));
    ASSERT_EQ(created.exitCode, 0) << created.out << created.err;
    EXPECT_TRUE(std::filesystem::exists(link)) << created.out;
    const auto rights = cli({"tools", "admin-rights", lab().kerberosMember()});
    EXPECT_TRUE(contains(rights.out, lab().kerberosMember() + "\tyes\n")) << rights.out << rights.err;
    const auto removed = cli(runArgs("remove", lab().kerberosMember()));
    EXPECT_EQ(removed.exitCode, 0) << removed.out << removed.err;
    EXPECT_FALSE(std::filesystem::exists(link));

    // Without a ticket the Kerberos logon has nothing to present.
    lab().runInClient({"env", "KRB5CCNAME=FILE:" + (home_ / "ccache").string(), "kdestroy"}, 30s);
    const auto without = cli({"variables", lab().kerberosMember(), "--domain", lab().domain()});
    EXPECT_EQ(without.exitCode, 1) << without.out << without.err;
}

}  // namespace

// The rights tool on the workgroup's servers: the own logon is the server's own Administrator.
class LiveAdminRightsTest : public LiveLabTest {};

TEST_F(LiveAdminRightsTest, TheServersAdministratorAdministersIt) {
    const auto& server = lab().servers().front();
    const auto home = freshTestDirectory("live_admin_rights");
    std::filesystem::create_directories(home / ".smb");
    std::filesystem::copy_file(lab().clientConfiguration(), home / ".smb" / "smb.conf");
    const auto cli = [&](std::vector<std::string> args, const std::string& input = {}) {
        std::vector<std::string> argv = {"env",        "HOME=" + home.string(),  QS_CLI_PATH,
                                         "--data-dir", (home / "data").string(), "--network",
                                         "live"};
        argv.insert(argv.end(), args.begin(), args.end());
        return lab().runInClient(argv, 120s, input);
    };
    const auto none = cli({"tools", "admin-rights", server.name});
    EXPECT_TRUE(contains(none.out, server.name + "\tno\n")) << none.out << none.err;
    const auto logon = cli({"credentials", "logon", "--domain", server.name, "--user", lab().adminUser()},
                           lab().adminPassword() + "\n");
    ASSERT_EQ(logon.exitCode, 0) << logon.out << logon.err;
    const auto rights = cli({"tools", "admin-rights", server.name});
    EXPECT_EQ(rights.exitCode, 0) << rights.out << rights.err;
    EXPECT_TRUE(contains(rights.out, server.name + "\tyes\n")) << rights.out << rights.err;
    std::filesystem::remove_all(home);
}

}  // namespace qs::test
