// `lab check` finds what makes a lab answer differently from what it describes, and lists
// every problem of every computer with its file and line.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "platform/lab/LabCheck.h"
#include "support/LabFixture.h"

using qs::platform::lab::checkLab;
using qs::platform::lab::LabProblems;
using qs::test::LabFixture;

namespace {

// Winlogon naming CORP\user as the last user.
std::string winlogon(const std::string& user) {
    // Builds the text of a .reg file with one Winlogon key whose DefaultUserName is user and whose
    // DefaultDomainName is always CORP. For example, winlogon("admin") names CORP\admin as the
    // last user.
    return "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon]\n"
           "\"DefaultUserName\"=\"" +
           user + "\"\n\"DefaultDomainName\"=\"CORP\"\n";
}

// 1-based line of the first line of `file` that contains `needle`; 0 when none does.
int lineContaining(const std::filesystem::path& file, const std::string& needle) {
    // A file that cannot be opened fails the first getline, so it yields 0 just like a file
    // without the needle.
    std::ifstream in(file);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.find(needle) != std::string::npos) return n;
    }
    return 0;
}

// Gives one problem's text() per line. The tests stream this as their failure message so that
// every reported problem is visible.
std::string joined(const LabProblems& problems) {
    std::string out;
    for (const auto& p : problems) out += p.text() + "\n";
    return out;
}

// The problems whose text has `needle`.
LabProblems matching(const LabProblems& problems, const std::string& needle) {
    // Keeps the problems in their original order. Callers pass "computers/NAME/" with a trailing
    // slash, so that "computers/VISTA/" does not also catch problems of "computers/VISTAOK/".
    LabProblems out;
    std::copy_if(problems.begin(), problems.end(), std::back_inserter(out),
                 [&](const auto& p) { return p.text().find(needle) != std::string::npos; });
    return out;
}

}  // namespace

// Only PC01 is added, yet 3 computers are counted. The fixture's base lab therefore brings two
// computers of its own, and all of them pass with a matching Winlogon and loggedOn.
TEST(LabCheck, TheFixtureLabAndAConsistentLogonPassTheCheck) {
    LabFixture lab;
    lab.computer("PC01").reg(winlogon("jdoe")).loggedOn("CORP\\jdoe", LabFixture::corpSid(1106));
    lab.write();
    const auto result = checkLab(lab.dir());
    EXPECT_TRUE(result.problems.empty()) << joined(result.problems);
    EXPECT_EQ(result.computers, 3u);
}

// Six computers each pair a logged-on user with a different last-user setup. Only NOVALUES, OTHER,
// VISTA and NODOMAIN should produce a problem, exactly one each. VISTAOK and WIN8 should produce
// none.
TEST(LabCheck, LoggedOnMustAgreeWithTheLastUserValues) {
    LabFixture lab;
    // Logged on, but Winlogon names nobody: Quillsend would see no logon at all.
    lab.computer("NOVALUES").loggedOn("CORP\\jdoe", LabFixture::corpSid(1106));
    // Winlogon names another user.
    lab.computer("OTHER").reg(winlogon("admin")).loggedOn("CORP\\jdoe", LabFixture::corpSid(1106));
    // Vista goes by LogonUI, whatever Winlogon says.
    lab.computer("VISTA")
        .version("6.0", "6002")
        .reg(winlogon("jdoe"))
        .loggedOn("CORP\\jdoe", LabFixture::corpSid(1106));
    // In the .reg text this value is corp\\JDOE, the .reg escaping of one backslash. It differs
    // from the logged-on CORP\jdoe only in letter case, and no problem is expected, so the
    // comparison ignores case.
    lab.computer("VISTAOK")
        .version("6.1", "7601")
        .reg(
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\LogonUI]\n"
            "\"LastLoggedOnSAMUser\"=\"corp\\\\JDOE\"\n")
        .loggedOn("CORP\\jdoe", LabFixture::corpSid(1106));
    // A last user without its domain names nobody.
    lab.computer("NODOMAIN")
        .version("6.0", "6002")
        .reg(
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\LogonUI]\n"
            "\"LastLoggedOnSAMUser\"=\"jdoe\"\n")
        .loggedOn("CORP\\jdoe", LabFixture::corpSid(1106));
    // Windows 8 is not a version that keeps its last user in LogonUI for Quillsend.
    lab.computer("WIN8")
        .version("6.2", "9200")
        .reg(winlogon("jdoe"))
        .loggedOn("CORP\\jdoe", LabFixture::corpSid(1106));
    // checkLab reads from disk, so the fixture must be written before it runs.
    lab.write();
    const auto problems = checkLab(lab.dir()).problems;
    const auto computers = lab.dir() / "computers";

    const auto noValues = matching(problems, "computers/NOVALUES/");
    ASSERT_EQ(noValues.size(), 1u) << joined(problems);
    // Problem files are reported relative to the lab folder, with forward slashes.
    EXPECT_EQ(noValues[0].file, "computers/NOVALUES/machine.json");
    // With no value to point at, the problem is placed on the "loggedOn" line of machine.json. Its
    // message spells out the Winlogon values to add.
    EXPECT_EQ(noValues[0].line, lineContaining(computers / "NOVALUES" / "machine.json", "\"loggedOn\""));
    EXPECT_NE(noValues[0].message.find("\"DefaultUserName\"=\"jdoe\" and \"DefaultDomainName\"=\"CORP\""),
              std::string::npos)
        << noValues[0].message;

    const auto other = matching(problems, "computers/OTHER/");
    ASSERT_EQ(other.size(), 1u) << joined(problems);
    // When a registry value is wrong, the problem points at the .reg file and line holding it,
    // rather than at machine.json.
    EXPECT_EQ(other[0].file, "computers/OTHER/registry/50-extra-1.reg");
    EXPECT_EQ(other[0].line,
              lineContaining(computers / "OTHER" / "registry" / "50-extra-1.reg", "DefaultUserName"));
    EXPECT_NE(other[0].message.find("names CORP\\admin as the last user"), std::string::npos)
        << other[0].message;

    const auto vista = matching(problems, "computers/VISTA/");
    ASSERT_EQ(vista.size(), 1u) << joined(problems);
    // The suggested value is shown in .reg escaping, with the backslash doubled.
    EXPECT_NE(vista[0].message.find("\"LastLoggedOnSAMUser\"=\"CORP\\\\jdoe\""), std::string::npos)
        << vista[0].message;

    const auto noDomain = matching(problems, "computers/NODOMAIN/");
    ASSERT_EQ(noDomain.size(), 1u) << joined(problems);
    EXPECT_EQ(noDomain[0].file, "computers/NODOMAIN/registry/50-extra-1.reg");
    // NODOMAIN's LogonUI value has no backslash, so the check cannot name a domain and reports
    // that.
    EXPECT_NE(noDomain[0].message.find("\"jdoe\" names no domain"), std::string::npos) << noDomain[0].message;

    EXPECT_TRUE(matching(problems, "computers/VISTAOK/").empty()) << joined(problems);
    EXPECT_TRUE(matching(problems, "computers/WIN8/").empty()) << joined(problems);
}

// Four ways a logged-on user can be unusable. NOACCOUNT names an unknown account and GROUP names a
// group. NOPROFILE sets loggedOn directly, skipping the helper, so no ProfileList entry is made.
// NOHIVE has its profile, but its NTUSER.DAT is deleted. Every problem must land on the "loggedOn"
// line of machine.json.
TEST(LabCheck, LoggedOnUserWithoutAccountProfileOrHive) {
    LabFixture lab;
    lab.computer("NOACCOUNT").reg(winlogon("nobody")).json()["loggedOn"] = "CORP\\nobody";
    lab.computer("GROUP").reg(winlogon("Helpdesk")).json()["loggedOn"] = "CORP\\Helpdesk";
    lab.computer("NOPROFILE").reg(winlogon("jdoe")).json()["loggedOn"] = "CORP\\jdoe";
    lab.computer("NOHIVE").reg(winlogon("jdoe")).loggedOn("CORP\\jdoe", LabFixture::corpSid(1106));
    lab.write();
    // Removal has to follow write(), which is what creates the hive file.
    std::filesystem::remove(lab.dir() / "computers" / "NOHIVE" / "drives" / "C" / "Documents and Settings" /
                            "jdoe" / "NTUSER.DAT");
    const auto problems = checkLab(lab.dir()).problems;
    const struct {
        const char* computer;
        std::string message;
    } cases[] = {
        {"NOACCOUNT", "\"CORP\\nobody\" is not a known account"},
        {"GROUP", "\"CORP\\Helpdesk\" is a group, not a user account"},
        {"NOPROFILE",
         "has no profile: its registry needs [HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows "
         "NT\\CurrentVersion\\ProfileList\\" +
             LabFixture::corpSid(1106) + "] with \"ProfileImagePath\""},
        {"NOHIVE",
         "has no hive: C:\\Documents and Settings\\jdoe\\NTUSER.DAT (drives/C/Documents and "
         "Settings/jdoe/NTUSER.DAT) is missing"},
    };
    for (const auto& c : cases) {
        // The trailing slash keeps one computer's name from matching another that starts with it.
        const auto found = matching(problems, std::string("computers/") + c.computer + "/");
        ASSERT_EQ(found.size(), 1u) << c.computer << "\n" << joined(problems);
        EXPECT_EQ(found[0].file, std::string("computers/") + c.computer + "/machine.json");
        EXPECT_EQ(found[0].line,
                  lineContaining(lab.dir() / "computers" / c.computer / "machine.json", "\"loggedOn\""));
        EXPECT_NE(found[0].message.find(c.message), std::string::npos) << found[0].message;
    }
}

// Three lab.json cross-references are broken: PC01's DNS forward entry is removed, the operator
// computer is set to one without a folder, and a domain gets an empty controller list. Each should
// be reported once, with a line in lab.json.
TEST(LabCheck, CrossReferencesOfLabJson) {
    LabFixture lab;
    lab.computer("PC01");
    lab.labJson()["dns"]["forward"].erase("PC01");
    lab.labJson()["operator"]["computer"] = "GHOST";
    lab.labJson()["domains"].push_back(
        {{"name", "EMPTY"}, {"sid", "S-1-5-21-9-9-9"}, {"controllers", nlohmann::json::array()}});
    lab.write();
    const auto problems = checkLab(lab.dir()).problems;
    const auto labJson = lab.dir() / "lab.json";

    const auto dns = matching(problems, "PC01 has no \"dns.forward\" entry");
    ASSERT_EQ(dns.size(), 1u) << joined(problems);
    EXPECT_EQ(dns[0].file, "lab.json");
    EXPECT_EQ(dns[0].line, lineContaining(labJson, "\"forward\""));
    // The message suggests the entry to add, with the address taken from the lab.
    EXPECT_NE(dns[0].message.find("add \"PC01\": \"10.0.0.12\""), std::string::npos) << dns[0].message;

    const auto op = matching(problems, "operator computer \"GHOST\" has no folder in computers/");
    ASSERT_EQ(op.size(), 1u) << joined(problems);
    EXPECT_EQ(op[0].line, lineContaining(labJson, "\"GHOST\""));

    const auto empty = matching(problems, "domain \"EMPTY\" has no \"controllers\"");
    ASSERT_EQ(empty.size(), 1u) << joined(problems);
    // Only checks that the problem points past the first line of lab.json.
    EXPECT_GT(empty[0].line, 1);
}

// Checking does not stop at the first fault. Four unrelated problems on PC01 and one on PC02 must
// all appear in the report.
TEST(LabCheck, EveryProblemOfEveryComputerIsListed) {
    LabFixture lab;
    // One computer broken in four independent ways: a setting, a registry file, a required
    // value, and its logon.
    auto& pc = lab.computer("PC01");
    pc.json()["services"][0]["state"] = "sleeping";
    pc.reg("[HKEY_LOCAL_MACHINE\\X]\n\"A\"=dword:xyz\n");
    // A leading "-" in a .reg key header deletes the key. The lab then lacks the required
    // CurrentVersion key, which is reported against the registry folder with no line.
    pc.reg("[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\n");
    pc.json()["loggedOn"] = "CORP\\jdoe";
    // A second broken computer.
    lab.computer("PC02").json()["address"] = "10.0.0.300";
    lab.write();
    const auto problems = checkLab(lab.dir()).problems;
    const std::string text = joined(problems);
    EXPECT_NE(text.find("computers/PC01/machine.json:"), std::string::npos) << text;
    EXPECT_NE(text.find("service state \"sleeping\""), std::string::npos) << text;
    EXPECT_NE(text.find("computers/PC01/registry/50-extra-1.reg:4: dword value"), std::string::npos) << text;
    EXPECT_NE(text.find("computers/PC01/registry: HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows "
                        "NT\\CurrentVersion needs"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("the logged-on user CORP\\jdoe has no profile"), std::string::npos) << text;
    EXPECT_NE(text.find("computers/PC02/machine.json:"), std::string::npos) << text;
    EXPECT_NE(text.find("\"10.0.0.300\" is not a dotted IPv4 address"), std::string::npos) << text;
}

// Even when lab.json cannot be parsed, computers are still checked on their own. No
// cross-reference against lab.json is attempted.
TEST(LabCheck, AComputerNextToABrokenLabJsonIsStillChecked) {
    LabFixture lab;
    lab.computer("PC01").json()["services"][0]["state"] = "sleeping";
    lab.write();
    // Overwrites the written lab.json with truncated JSON after write(), so only that file is
    // broken.
    std::ofstream(lab.dir() / "lab.json") << "{ \"operator\": ";
    const auto problems = checkLab(lab.dir()).problems;
    const std::string text = joined(problems);
    EXPECT_NE(text.find("lab.json:1: not valid JSON"), std::string::npos) << text;
    EXPECT_NE(text.find("service state \"sleeping\""), std::string::npos) << text;
    // Nothing is compared with a lab.json that could not be read.
    EXPECT_EQ(text.find("dns.forward"), std::string::npos) << text;
}

// The operator's computer is exempt from the logon check until it has a profile. Once it has one,
// its Winlogon must name the operator, like any other computer.
TEST(LabCheck, TheOperatorsOwnLogonIsCheckedOnceItHasAProfile) {
    // Without a profile the operator's computer simply has no current-user hive: allowed.
    LabFixture bare;
    bare.write();
    // checkLab is run a second time only to build the failure message.
    EXPECT_TRUE(checkLab(bare.dir()).problems.empty()) << joined(checkLab(bare.dir()).problems);

    // With one, the registry must name the operator as its user, as on any other computer.
    LabFixture lab;
    // profile() adds its own registry file before reg() is called. The Winlogon text therefore
    // lands in 50-extra-2.reg.
    lab.computer("ADMIN01").profile(LabFixture::corpSid(1105), "admin").reg(winlogon("jdoe"));
    lab.write();
    const auto problems = checkLab(lab.dir()).problems;
    ASSERT_EQ(problems.size(), 1u) << joined(problems);
    EXPECT_EQ(problems[0].file, "computers/ADMIN01/registry/50-extra-2.reg");
    EXPECT_NE(problems[0].message.find(
                  "names CORP\\jdoe as the last user, but the operator CORP\\admin is logged on"),
              std::string::npos)
        << problems[0].message;
}
