/*
 * Tests the credentials command run in-process in a private user environment: adding, listing and
 * deleting alternate credentials, refusing bad input, and setting or clearing the own logon as a
 * stored account or a Kerberos ticket. Passwords arrive on standard input, and expectHidden checks
 * that no output and no byte of the credentials file holds them. Several tests also read back what
 * the command stored through the library directly, with AlternateCredentials over the key file or
 * LoadLiveLogon. That way both the command and the program's own readers are exercised.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "app/LiveLogon.h"
#include "cli_settings/CliUserEnvironment.h"
#include "zyn/AlternateCredentials.h"
#include "zyn/TableFile.h"

namespace fs = std::filesystem;

namespace {

class CredentialsCommandTest : public qs::test::CliUserEnvironment {
protected:
    // Nothing the command printed, and nothing in the file, shows the password.
    void expectHidden(const qs::test::CliResult& result, const std::string& password) {
        EXPECT_EQ(result.out.find(password), std::string::npos) << result.out;
        EXPECT_EQ(result.err.find(password), std::string::npos) << result.err;
        if (fs::exists(acrFile())) {
            const std::string bytes = fileBytes(acrFile());
            EXPECT_EQ(bytes.find(password), std::string::npos);
            // The base64 form is checked too, since a file holding only the encoded password would
            // pass the plain-text check.
            EXPECT_EQ(bytes.find(qs::zyn::EncodeBase64Password(password)), std::string::npos);
        }
    }
};

}  // namespace

TEST_F(CredentialsCommandTest, AddListAndDeleteWithoutEverShowingThePassword) {
    const std::string password = "c0rrect-h0rse-battery";
    const auto added = run(
        {"credentials", "add", "--domain", "workgroup", "--user", "admin", "--description", "lab machines"},
        password + "\n");
    EXPECT_EQ(added.exitCode, 0) << added.err;
    // The domain is stored and reported in upper case: workgroup becomes WORKGROUP.
    EXPECT_EQ(added.out, "Added the alternate credential for WORKGROUP\n");
    expectHidden(added, password);

    const auto second =
        run({"credentials", "add", "--domain", "CORP", "--user", "deploy"}, "other-secret\r\n");
    EXPECT_EQ(second.exitCode, 0) << second.err;

    const auto listed = run({"credentials", "list"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("WORKGROUP"), std::string::npos);
    EXPECT_NE(listed.out.find("admin"), std::string::npos);
    EXPECT_NE(listed.out.find("lab machines"), std::string::npos);
    // The listing names the key file under the config folder. That is where the fixture's keyfile
    // secret store setting points.
    EXPECT_NE(listed.out.find("sealed (key file " + keyFile().string() + ")"), std::string::npos)
        << listed.out;
    expectHidden(listed, password);
    expectHidden(listed, "other-secret");

    const auto json = run({"credentials", "list", "--json"});
    ASSERT_EQ(json.exitCode, 0);
    const auto rows = nlohmann::json::parse(json.out);
    ASSERT_EQ(rows.size(), 2u);
    // rows[1] is the second credential added, so the JSON list keeps the order of adding.
    EXPECT_EQ(rows[1]["domain"], "CORP");
    EXPECT_EQ(rows[1]["userName"], "deploy");
    expectHidden(json, password);

    // The key lives with the user's configuration, private, never beside the data.
    struct stat st {};
    ASSERT_EQ(::stat(keyFile().c_str(), &st), 0);
    // 0600 gives read and write to the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No file in the data folder has ".key" in its name, so the key never sits beside the
    // credentials file.
    for (const auto& entry : fs::directory_iterator(dataDir_))
        EXPECT_EQ(entry.path().filename().string().find(".key"), std::string::npos) << entry.path();

    // The program reads back what the command stored.
    qs::platform::host::UserSecrets secrets(qs::platform::host::SecretStoreOptions{keyFile(), false});
    qs::zyn::AlternateCredentials creds(secrets);
    ASSERT_TRUE(creds.Load(acrFile().string()));
    // Lookups ignore case: "Workgroup" and "corp" find the entries stored as WORKGROUP and CORP.
    EXPECT_EQ(creds.FindCredential("Workgroup")->password.reveal(), password);
    EXPECT_EQ(creds.FindCredential("corp")->password.reveal(), "other-secret")
        << "the CR of a CR LF line is not kept";

    // Delete matches without regard to case too, and reports the stored upper-case name.
    const auto deleted = run({"credentials", "delete", "--domain", "workGROUP"});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.err;
    EXPECT_EQ(deleted.out, "Deleted the alternate credential for WORKGROUP\n");
    const auto after = run({"credentials", "list", "--json"});
    EXPECT_EQ(nlohmann::json::parse(after.out).size(), 1u);
}

// After one good add, each case must exit with 2, write nothing to stdout and leave the file as it
// was. The cases are an existing domain in other case, an empty password line, an empty domain, no
// input at all, a 112-character password, a password on the command line, a missing --user and
// deleting an unknown domain. Cases with an empty err only check the one-line rule.
TEST_F(CredentialsCommandTest, RefusalsOnOneLine) {
    ASSERT_EQ(run({"credentials", "add", "--domain", "WORK", "--user", "ann"}, "pw-one\n").exitCode, 0);
    const std::string before = fileBytes(acrFile());
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int exitCode;
        std::string err;
    } cases[] = {
        {{"credentials", "add", "--domain", "work", "--user", "bob"},
         "pw\n",
         2,
         "Domain/Workgroup already exist!\n"},
        {{"credentials", "add", "--domain", "NEW", "--user", "bob"},
         "\n",
         2,
         "Please fill required fields!\n"},
        {{"credentials", "add", "--domain", "", "--user", "bob"},
         "pw\n",
         2,
         "Please fill required fields!\n"},
        {{"credentials", "add", "--domain", "NEW", "--user", "bob"}, "", 2, ""},
        {{"credentials", "add", "--domain", "NEW", "--user", "bob"}, std::string(112, 'x') + "\n", 2, ""},
        {{"credentials", "add", "--domain", "NEW", "--user", "bob", "--password", "pw"}, "", 2, ""},
        {{"credentials", "add", "--domain", "NEW"}, "pw\n", 2, ""},
        {{"credentials", "delete", "--domain", "NOPE"}, "", 2, "No alternate credential for NOPE\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const auto result = run(c.args, c.input);
        EXPECT_EQ(result.exitCode, c.exitCode);
        if (!c.err.empty()) {
            EXPECT_EQ(result.err, c.err);
        }
        ASSERT_FALSE(result.err.empty());
        // The first newline is at the last position only when stderr is exactly one line ending in
        // a newline.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        EXPECT_EQ(result.out, "");
        expectHidden(result, "pw-one");
    }
    EXPECT_EQ(fileBytes(acrFile()), before) << "a refused command leaves the file as it was";
}

TEST_F(CredentialsCommandTest, AnUnreadableFileIsReportedAndLeftAlone) {
    // Bytes that do not load as a table.
    const std::string garbage = "TPF0\x05not a table";
    std::ofstream(acrFile(), std::ios::binary) << garbage;
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"credentials", "list"}, {"credentials", "add", "--domain", "D", "--user", "u"}}) {
        const auto result = run(args, "pw\n");
        // Both list and add exit with 1 and name the file; add does not overwrite it.
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find("AlternateCredentials.acr"), std::string::npos) << result.err;
        EXPECT_EQ(fileBytes(acrFile()), garbage);
    }
}

// The account that stands for the operator's own logon on a live network: set (replacing any
// earlier one), shown without its password, read back whole by the network, and removed.
TEST_F(CredentialsCommandTest, TheOwnLogonIsSetShownReadBackAndCleared) {
    const std::string password = "own-l0gon-secret";
    const fs::path file = dataDir_ / qs::app::kLiveLogonFileName;
    // With no own logon set, showing it prints a hint and not an error.
    EXPECT_EQ(run({"credentials", "logon"}).out,
              "No own logon: on a live network every computer needs an alternate credential\n");
    // A first account is set so the next call must replace it.
    ASSERT_EQ(run({"credentials", "logon", "--domain", "corp", "--user", "old"}, "old-pw\n").exitCode, 0);
    const auto set = run({"credentials", "logon", "--domain", "corp", "--user", "jdoe"}, password + "\n");
    ASSERT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(set.out, "Own logon: CORP\\jdoe\n");
    EXPECT_EQ(run({"credentials", "logon"}).out, "Own logon: CORP\\jdoe\n");
    expectHidden(set, password);
    EXPECT_EQ(fileBytes(file).find(password), std::string::npos);
    // The own logon has its own file; setting it never creates the alternate credentials file.
    EXPECT_FALSE(fs::exists(acrFile())) << "the alternate credentials are another list";

    std::string problem;
    const auto logon = qs::app::LoadLiveLogon(dataDir_.string(), problem);
    ASSERT_TRUE(logon) << problem;
    EXPECT_EQ(logon->account(), "CORP\\jdoe");
    EXPECT_EQ(logon->password.reveal(), password);

    // --user without --domain is refused with exit code 2.
    const auto half = run({"credentials", "logon", "--user", "x"}, "pw\n");
    EXPECT_EQ(half.exitCode, 2);
    EXPECT_EQ(half.err, "Give both --domain and --user (or --clear)\n");
    EXPECT_EQ(run({"credentials", "logon", "--clear"}).out, "Removed the own logon\n");
    // Clearing twice is not an error; the second call says nothing was set.
    EXPECT_EQ(run({"credentials", "logon", "--clear"}).out, "No own logon was set\n");
    EXPECT_FALSE(qs::app::LoadLiveLogon(dataDir_.string(), problem));
    // A missing own logon leaves problem empty, so absence is not reported as a fault.
    EXPECT_EQ(problem, "");
}

// The Kerberos ticket as the own logon and a stored account replace each other; no password is
// kept for the ticket, and clearing removes whichever is set.
TEST_F(CredentialsCommandTest, TheKerberosTicketAndAStoredAccountReplaceEachOther) {
    const fs::path stored = dataDir_ / qs::app::kLiveLogonFileName;
    const fs::path ticket = dataDir_ / qs::app::kLiveLogonKerberosFileName;
    ASSERT_EQ(run({"credentials", "logon", "--domain", "corp", "--user", "jdoe"}, "pw\n").exitCode, 0);
    const auto kerberos = run({"credentials", "logon", "--kerberos"});
    ASSERT_EQ(kerberos.exitCode, 0) << kerberos.err;
    EXPECT_EQ(kerberos.out, "Own logon: the Kerberos ticket of your credential cache\n");
    EXPECT_EQ(run({"credentials", "logon"}).out, "Own logon: the Kerberos ticket of your credential cache\n");
    EXPECT_FALSE(fs::exists(stored)) << "no stored account stays beside the ticket";
    // LiveLogonIsKerberos sees the ticket choice through the same data folder the command wrote.
    EXPECT_TRUE(qs::app::LiveLogonIsKerberos(dataDir_.string()));

    // --kerberos together with an account option is refused with exit code 2.
    const auto both = run({"credentials", "logon", "--kerberos", "--user", "x"});
    EXPECT_EQ(both.exitCode, 2) << both.out << both.err;

    // Setting an account removes the ticket file, the reverse of the --kerberos step above.
    ASSERT_EQ(run({"credentials", "logon", "--domain", "corp", "--user", "jdoe"}, "pw\n").exitCode, 0);
    EXPECT_FALSE(fs::exists(ticket));
    EXPECT_EQ(run({"credentials", "logon"}).out, "Own logon: CORP\\jdoe\n");

    ASSERT_EQ(run({"credentials", "logon", "--kerberos"}).exitCode, 0);
    // Clearing removes whichever file is set, and neither remains afterwards.
    EXPECT_EQ(run({"credentials", "logon", "--clear"}).out, "Removed the own logon\n");
    EXPECT_FALSE(fs::exists(ticket));
    EXPECT_FALSE(fs::exists(stored));
    EXPECT_EQ(run({"credentials", "logon", "--clear"}).out, "No own logon was set\n");
}

// The file is written in an older form, whose password field holds the base64 encoding. The first
// load must return the password and rewrite the file sealed: the base64 text is gone and the
// sealed prefix appears. A second load still returns the same password.
TEST_F(CredentialsCommandTest, AnOwnLogonOfAnOlderFormIsSealedAnewWhenFirstUsed) {
    const fs::path file = dataDir_ / qs::app::kLiveLogonFileName;
    qs::zyn::MemTable older("tbAltCredentials");
    older.setFields(qs::zyn::AltCredentialFields());
    // The four values follow the order of AltCredentialFields.
    older.appendRecord({"CORP", "jdoe", qs::zyn::EncodeBase64Password("older-own-pw"), ""});
    qs::zyn::SaveTableToFile(older, file.string(), qs::zyn::TableFileFormat::Binary);

    std::string problem;
    const auto logon = qs::app::LoadLiveLogon(dataDir_.string(), problem);
    ASSERT_TRUE(logon) << problem;
    EXPECT_EQ(logon->password.reveal(), "older-own-pw");
    const std::string bytes = fileBytes(file);
    EXPECT_EQ(bytes.find(qs::zyn::EncodeBase64Password("older-own-pw")), std::string::npos);
    EXPECT_NE(bytes.find(qs::zyn::kSealedPasswordPrefix), std::string::npos);
    const auto again = qs::app::LoadLiveLogon(dataDir_.string(), problem);
    ASSERT_TRUE(again) << problem;
    EXPECT_EQ(again->password.reveal(), "older-own-pw");
}

TEST_F(CredentialsCommandTest, AnUnreadableOwnLogonIsReportedAndNotUsed) {
    // Bytes that do not load as a table.
    std::ofstream(dataDir_ / qs::app::kLiveLogonFileName, std::ios::binary) << "TPF0\x05not a table";
    const auto shown = run({"credentials", "logon"});
    // Showing the logon exits with 1 and names the file.
    EXPECT_EQ(shown.exitCode, 1);
    EXPECT_NE(shown.err.find(qs::app::kLiveLogonFileName), std::string::npos) << shown.err;
    std::string problem;
    EXPECT_FALSE(qs::app::LoadLiveLogon(dataDir_.string(), problem));
    // rfind at position 0 is a starts-with test, so problem must begin with "Own logon not used: "
    // while LoadLiveLogon returns nothing.
    EXPECT_EQ(problem.rfind("Own logon not used: ", 0), 0u) << problem;
}
