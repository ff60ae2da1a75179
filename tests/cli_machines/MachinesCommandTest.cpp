// quillsend-cli machines list | add | to-text | rename | delete | describe | unmark over
// enumerate files written by each test.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "discovery/EnumTreeListData.h"
#include "support/CliInProcess.h"
#include "support/TestDirectory.h"

namespace {

using namespace qs::discovery;
namespace zyn = qs::zyn;
using qs::test::runCliInProcess;

// Every test gets its own folder; Machines.nml in it is the enumerate file the commands read and
// write when no --file is given.
class MachinesCommandTest : public qs::test::FolderTest {
protected:
    MachinesCommandTest() : FolderTest("qs-cli-machines") {}

    // Puts --data-dir with the test folder before every command, so each run reads and writes only
    // this folder's files.
    std::vector<std::string> args(std::vector<std::string> command) const {
        std::vector<std::string> all = {"--data-dir", dir_.string()};
        all.insert(all.end(), command.begin(), command.end());
        return all;
    }

    // P > WORK > PC01 (address row), PC02 (red), PC03 ; P > LAB > SRV1 with two applications
    std::string writeSample(const std::string& name = "Machines.nml") const {
        EnumTreeListData data;
        auto& table = data.machineTable();
        const auto add = [&](const char* domain, const char* machine, std::int64_t flags,
                             std::vector<std::pair<MachineColumn, zyn::FieldValue>> extra = {}) {
            // A record starts as kMachineColumnCount default values; only the columns set below
            // and those passed in extra are filled.
            std::vector<zyn::FieldValue> values(kMachineColumnCount);
            values[colID] = table.autoIncValue() + 1;
            values[colDataContentFlag] = flags;
            values[colProviderName] = std::string("P");
            values[colDomainName] = std::string(domain);
            values[colMachineName] = std::string(machine);
            for (auto& [column, value] : extra) values[column] = value;
            table.appendRecord(std::move(values));
        };
        // PC02 is added before PC01 so the list tests can show that output is sorted by name
        // rather than by file order; its Unreachable flag gives it the red mark.
        add("WORK", "PC02", DataContent::Base | DataContent::Unreachable);
        // PC01 holds an address, a description and a scan date; the list shows the description
        // after the name and the other two as child rows.
        add("WORK", "PC01", DataContent::Base | DataContent::IPAddress | DataContent::Description,
            {{colIPAddress, std::string("10.0.0.1")},
             {colDescription, std::string("Front desk")},
             {colScanDate, 39448.0}});
        // PC03 has only the base flag, so its node shows no description even once its record holds
        // one.
        add("WORK", "PC03", bits(DataContent::Base));
        // The installed applications are one CRLF-separated string; the list shows them sorted
        // under an "Installed Apps" row.
        add("LAB", "SRV1", DataContent::Base | DataContent::InstalledApps,
            {{colInstalledApps, std::string("Viewer\r\nEditor\r\n")}});
        const std::string file = path(name);
        // The callback handed to SaveEnumFile here always returns the same path as the file being
        // saved.
        data.SaveEnumFile(file, [&] { return std::optional<std::string>(file); });
        return file;
    }
};

// Two spaces per level; domains, machines and applications are each sorted by name (LAB before
// WORK, Editor before Viewer), and the unreachable machine carries a suffix.
TEST_F(MachinesCommandTest, ListShowsTheSortedTreeAsIndentedText) {
    writeSample();
    const auto r = runCliInProcess(args({"machines", "list"}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out,
              "P\n"
              "  LAB\n"
              "    SRV1\n"
              "      Installed Apps\n"
              "        Editor\n"
              "        Viewer\n"
              "  WORK\n"
              "    PC01: Front desk\n"
              "      IP Address: 10.0.0.1\n"
              "      Scan Date: 01/01/2008\n"
              "    PC02 (unreachable)\n"
              "    PC03\n");
}

TEST_F(MachinesCommandTest, ListAsJsonNestsTheNodes) {
    // Saved under another name, so only --file leads the command to it; Machines.nml does not
    // exist in this test.
    const std::string file = writeSample("other.nml");
    const auto r = runCliInProcess(args({"machines", "list", "--json", "--file", file}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["file"], file);
    // "machines" counts machine records (4 here), while "nodes" holds a single root because the
    // sample has one provider, P.
    EXPECT_EQ(j["machines"], 4);
    ASSERT_EQ(j["nodes"].size(), 1u);
    // Domains are sorted, so LAB is child 0 and WORK is child 1; PC01 is WORK's first machine.
    const auto& work = j["nodes"][0]["children"][1];
    EXPECT_EQ(work["caption"], "WORK");
    EXPECT_EQ(work["kind"], "domain");
    const auto& pc01 = work["children"][0];
    EXPECT_EQ(pc01["value"], "Front desk");
    EXPECT_EQ(pc01["children"][0]["caption"], "IP Address");
    EXPECT_EQ(pc01["children"][0]["kind"], "row");
    // In JSON, PC02's red mark appears as a distinct kind and image rather than as a caption
    // suffix.
    EXPECT_EQ(work["children"][1]["kind"], "unreachable machine");
    EXPECT_EQ(work["children"][1]["image"], 3);
}

TEST_F(MachinesCommandTest, AddUpperCasesNamesAndRefusesDuplicatesWithoutWriting) {
    auto r =
        runCliInProcess(args({"machines", "add", "pc10", "Pc11", "--domain", "WORK", "--provider", "P"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Added 2 machines"), std::string::npos) << r.out;
    const std::string before = read("Machines.nml");

    // PC12 is new but pc10 is a duplicate; the whole add is refused with exit 1 and the file keeps
    // its bytes, so PC12 is not written either.
    r = runCliInProcess(args({"machines", "add", "PC12", "pc10", "--domain", "WORK", "--provider", "P"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Duplicate Machine Name: Machine WORK/PC10 already exists.\n");
    EXPECT_EQ(read("Machines.nml"), before) << "nothing is added, the file stays";

    // A name such as "..\X" is bad input (exit 2), unlike a duplicate, which exits with 1.
    r = runCliInProcess(args({"machines", "add", "..\\X", "--domain", "WORK"}));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("Invalid machine name"), std::string::npos) << r.err;

    // Without --provider the machine goes under another provider, so PC10 in WORK is not a
    // duplicate there.
    r = runCliInProcess(args({"machines", "add", "PC10", "--domain", "WORK"}));
    EXPECT_EQ(r.exitCode, 0) << "another provider: " << r.err;

    // The domain node is found by its name alone: WORK, met first under P, holds the machines of
    // both providers, and the later provider keeps an empty node.
    r = runCliInProcess(args({"machines", "list"}));
    // The second provider sorts before P and shows no domain of its own; both PC10 records appear
    // under P's WORK.
    EXPECT_EQ(r.out, "Microsoft Windows Network\nP\n  WORK\n    PC10\n    PC10\n    PC11\n");
}

TEST_F(MachinesCommandTest, ToTextWritesAllOrConnectedNames) {
    writeSample();
    const struct {
        std::vector<std::string> options;
        const char* out;
    } cases[] = {
        {{}, "SRV1\nPC01\nPC02\nPC03\n"},
        {{"--connected"}, "SRV1\nPC01\nPC03\n"},
        {{"--domain", "work"}, "PC01\nPC02\nPC03\n"},
        {{"--domain", "WORK", "--connected"}, "PC01\nPC03\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> command = {"machines", "to-text"};
        command.insert(command.end(), c.options.begin(), c.options.end());
        const auto r = runCliInProcess(args(command));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }

    // Written to a file, each name ends in CRLF, while standard output ends lines with LF.
    auto r = runCliInProcess(args({"machines", "to-text", "--connected", "--output", path("names.txt")}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(read("names.txt"), "SRV1\r\nPC01\r\nPC03\r\n");

    // An unknown domain is bad input (exit 2), not an empty result.
    r = runCliInProcess(args({"machines", "to-text", "--domain", "NOWHERE"}));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("No domain NOWHERE"), std::string::npos) << r.err;
}

TEST_F(MachinesCommandTest, AnUnreadableFileIsReportedAndLeftAlone) {
    // The text begins with the same four bytes the saved tables start with (see the run tests'
    // check) but holds no table; each command below must name the file, exit 2 and print nothing.
    const std::string file = write("Machines.nml", "TPF0 but not really a table");
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"machines", "list"}, std::vector<std::string>{"machines", "to-text"},
          std::vector<std::string>{"machines", "add", "PC01", "--domain", "WORK"},
          std::vector<std::string>{"machines", "rename", "PC01", "PC09"},
          std::vector<std::string>{"machines", "delete", "PC01", "--yes"}}) {
        const auto r = runCliInProcess(args(command));
        EXPECT_EQ(r.exitCode, 2) << command[1];
        EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    // The editing commands in the loop must not rewrite or replace an unreadable file.
    EXPECT_EQ(read("Machines.nml"), "TPF0 but not really a table");

    const auto r = runCliInProcess(args({"machines", "list"}));
    EXPECT_EQ(r.exitCode, 2);
    // A missing file, unlike an unreadable one, reads as an empty tree: exit 0 and no output.
    std::filesystem::remove(file);
    const auto empty = runCliInProcess(args({"machines", "list"}));
    EXPECT_EQ(empty.exitCode, 0) << "no file yet is an empty tree";
    EXPECT_EQ(empty.out, "");
}

// The editing commands, each on a fresh copy of the sample tree. `out` and `err` may hold FILE for
// the enumerate file's name; a case that fails must leave the file's bytes as they were.
TEST_F(MachinesCommandTest, EditingCommandsChangeTheNamedNodesOrNothing) {
    // Exit 2 marks bad input (unknown name, bad level, missing --yes or --text, a missing file),
    // while exit 1 marks valid input that changes nothing, as with unmark on machines without the
    // red mark.
    const struct {
        std::vector<std::string> command;
        int exitCode;
        std::string out;
        std::string err;                        // a part of standard error
        std::vector<std::string> listHas = {};  // lines of `machines list` afterwards
        std::vector<std::string> listLacks = {};
    } cases[] = {
        {{"rename", "pc03", "pc08"},
         0,
         "Renamed machine PC03 to PC08 in FILE\n",
         "",
         {"    PC08\n"},
         {"    PC03\n"}},
        {{"rename", "--level", "domain", "work", "Office"},
         0,
         "Renamed domain WORK to Office in FILE\n",
         "",
         {"  Office\n    PC01: Front desk\n"},
         {"WORK"}},
        {{"rename", "--level", "provider", "p", "Q"},
         0,
         "Renamed provider P to Q in FILE\n",
         "",
         {"Q\n  LAB\n"},
         {"P\n"}},
        {{"rename", "PC03", " "}, 2, "", "The new name is empty\n"},
        {{"rename", "PC03", "..\\X"}, 2, "", "Invalid machine name"},
        {{"rename", "PC99", "PC98"}, 2, "", "No machine PC99 in FILE\n"},
        {{"rename", "--level", "domain", "NOWHERE", "X"}, 2, "", "No domain NOWHERE in FILE\n"},
        {{"rename", "--level", "domain", "WORK", "X", "--domain", "LAB"},
         2,
         "",
         "--domain names a machine's"},
        {{"rename", "--level", "computer", "PC03", "X"}, 2, "", "--level"},
        {{"delete", "pc01", "PC03", "--yes"},
         0,
         "Deleted 2 machines from FILE\n",
         "",
         {"    PC02 (unreachable)\n"},
         {"PC01", "PC03"}},
        {{"delete", "SRV1", "--yes"},
         0,
         "Deleted 1 machine from FILE\n",
         "",
         {"P\n  WORK\n"},
         {"LAB", "SRV1"}},
        {{"delete", "PC01"},
         2,
         "",
         "(Delete selected items?) needs an answer and none was given; --yes answers it"},
        {{"delete", "PC01", "PC99", "--yes"}, 2, "", "No machine PC99 in FILE\n"},
        {{"delete", "PC01", "--domain", "LAB", "--yes"}, 2, "", "No machine PC01 in domain LAB in FILE\n"},
        {{"describe", "PC01", "--text", "Back office"},
         0,
         "Set the description of 1 machine in FILE\n",
         "",
         {"    PC01: Back office\n"}},
        {{"describe", "PC01", "--text", ""},
         0,
         "Set the description of 1 machine in FILE\n",
         "",
         {"    PC01\n"}},
        {{"describe", "PC01"}, 2, "", "--text"},
        {{"unmark", "pc02"},
         0,
         "Removed the red mark of 1 machine in FILE\n",
         "",
         {"    PC02\n"},
         {"unreachable"}},
        {{"unmark", "PC01", "PC03"}, 1, "", "None of the machines named has the red mark\n"},
        {{"unmark", "PC02", "--file", "FILE.missing"}, 2, "", "No enumerate file FILE.missing\n"},
    };
    // Replaces every FILE with the real path; the search resumes after the inserted path, so a
    // path that itself contains "FILE" is not replaced again.
    const auto withFile = [](std::string text, const std::string& file) {
        for (auto at = text.find("FILE"); at != std::string::npos; at = text.find("FILE", at + file.size()))
            text.replace(at, 4, file);
        return text;
    };
    for (const auto& c : cases) {
        // The sample is rewritten for each case, so an edit made by one case never reaches the
        // next.
        const std::string file = writeSample();
        const std::string before = read("Machines.nml");
        std::vector<std::string> command = {"machines"};
        // Arguments go through withFile too, so "FILE.missing" becomes a name beside the real
        // file.
        for (const std::string& arg : c.command) command.push_back(withFile(arg, file));
        const auto r = runCliInProcess(args(command));
        SCOPED_TRACE(::testing::PrintToString(c.command));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_EQ(r.out, withFile(c.out, file));
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(withFile(c.err, file)), std::string::npos) << r.err;
        }
        // Only refused edits are checked for unchanged bytes; successful edits are checked through
        // the list below.
        if (c.exitCode != 0) {
            EXPECT_EQ(read("Machines.nml"), before) << "a refused edit leaves the file";
        }
        // Naming a missing file with --file must report it, not create it.
        EXPECT_FALSE(std::filesystem::exists(file + ".missing"));
        // The list is taken after every case, including refused ones, whose listHas and listLacks
        // are empty.
        const std::string list = runCliInProcess(args({"machines", "list"})).out;
        for (const std::string& line : c.listHas) EXPECT_NE(list.find(line), std::string::npos) << list;
        for (const std::string& text : c.listLacks) EXPECT_EQ(list.find(text), std::string::npos) << list;
    }
}

TEST_F(MachinesCommandTest, ADescriptionIsStoredEvenWhereTheTreeDoesNotShowIt) {
    // PC03 was scanned without its description: the record keeps the text, the node shows none.
    const std::string file = writeSample();
    // PC03, which lacks the description flag, and PC02 both get the text; the message counts
    // machines, 2 here.
    const auto r = runCliInProcess(args({"machines", "describe", "PC03", "PC02", "--text", "Spare"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Set the description of 2 machines in " + file + "\n");
    EnumTreeListData data;
    // The file is read back directly because the list does not show PC03's description.
    data.LoadEnumFile(false, file);
    std::map<std::string, std::string> descriptions;
    for (std::size_t row = 0; row < data.machineTable().recordCount(); ++row)
        descriptions[MachineText(data.machineTable(), row, colMachineName)] =
            MachineText(data.machineTable(), row, colDescription);
    // SRV1 was never given a description, so its entry is empty.
    EXPECT_EQ(descriptions, (std::map<std::string, std::string>{
                                {"PC01", "Front desk"}, {"PC02", "Spare"}, {"PC03", "Spare"}, {"SRV1", ""}}));
}

TEST_F(MachinesCommandTest, AMachineNamedInTwoDomainsNeedsItsDomain) {
    writeSample();
    // A second PC01, under LAB of the same provider, means the name alone no longer picks one
    // record.
    ASSERT_EQ(
        runCliInProcess(args({"machines", "add", "PC01", "--domain", "LAB", "--provider", "P"})).exitCode, 0);
    const std::string before = read("Machines.nml");
    // Without --domain, delete is refused with exit 2 and both domains named in sorted order (LAB,
    // WORK); the file is untouched.
    auto r = runCliInProcess(args({"machines", "delete", "PC01", "--yes"}));
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("Machine PC01 is in more than one domain (LAB, WORK): give --domain"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read("Machines.nml"), before);

    // --domain matches without regard to case, and only LAB's PC01 is renamed.
    r = runCliInProcess(args({"machines", "rename", "PC01", "PC05", "--domain", "lab"}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    r = runCliInProcess(args({"machines", "to-text"}));
    // LAB's machines come first in name order, so the renamed PC05 precedes SRV1.
    EXPECT_EQ(r.out, "PC05\nSRV1\nPC01\nPC02\nPC03\n")
        << "WORK's PC01 is another computer and keeps its name";
}

}  // namespace
