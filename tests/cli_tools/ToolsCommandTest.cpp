// quillsend-cli tools admin-rights | ping | disconnected over the data directory's copy of the
// demo lab.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli_settings/CliUserEnvironment.h"
#include "discovery/MachineData.h"
#include "zyn/TableFile.h"

namespace qs::test {
namespace {

class ToolsCommand : public CliUserEnvironment {
protected:
    // An enumerate file with one live machine and red ones (by default two).
    std::string enumFile(std::vector<std::pair<const char*, const char*>> red = {{"CORP", "XP-SALES01"},
                                                                                 {"CORP", "NOSUCH"}}) {
        using namespace qs::discovery;
        const std::string file = (dataDir_ / "Red.nml").string();
        zyn::MemTable table = NewMachineDataTable();
        struct Row {
            std::int64_t id;
            std::uint32_t flags;
            const char* domain;
            const char* machine;
        };
        std::vector<Row> rows = {{1, dcBase, "CORP", "VISTA-HR"}};
        for (const auto& [domain, machine] : red)
            rows.push_back({static_cast<std::int64_t>(rows.size() + 1), kRedMachineFlags, domain, machine});
        for (const Row& r : rows) {
            std::vector<zyn::FieldValue> values(kMachineColumnCount);
            values[colID] = r.id;
            values[colDataContentFlag] = std::int64_t{r.flags};
            values[colProviderName] = std::string("Microsoft Windows Network");
            values[colDomainName] = std::string(r.domain);
            values[colMachineName] = std::string(r.machine);
            table.appendRecord(values);
        }
        zyn::SaveTableToFile(table, file, zyn::TableFileFormat::Binary);
        return file;
    }
};

TEST_F(ToolsCommand, AdminRightsAnswersYesOrNoPerMachine) {
    const auto mixed = run({"tools", "admin-rights", "XP-SALES01", "WG-KIOSK", "\\\\VISTA-HR"});
    EXPECT_EQ(mixed.exitCode, 1) << mixed.err;
    EXPECT_EQ(mixed.out, "XP-SALES01\tyes\nWG-KIOSK\tno\nVISTA-HR\tyes\n");
    const auto all = run({"tools", "admin-rights", "XP-SALES01", "VISTA-HR"});
    EXPECT_EQ(all.exitCode, 0) << all.err;
}

// Each line on one line of its own, trailing blanks dropped ("Unknown Host " ends in one).
TEST_F(ToolsCommand, PingPrintsTheResultLinesOfEachMachine) {
    const auto pinged = run({"tools", "ping", "XP-SALES01", "NOSUCH"});
    EXPECT_EQ(pinged.exitCode, 1) << pinged.err;
    const std::string received = "XP-SALES01\tReceived 56 bytes from 10.1.0.21 in 1 msecs\n";
    EXPECT_EQ(pinged.out, received + received + received + received + "NOSUCH\tUnknown Host\n");
    EXPECT_EQ(run({"tools", "ping", "XP-SALES01"}).exitCode, 0);
}

TEST_F(ToolsCommand, NamesThatCouldNameAnotherPathAreRefused) {
    for (const char* name : {"PC01\\C$", "..", "PC:01", ""}) {
        for (const char* tool : {"ping", "admin-rights"}) {
            const auto refused = run({"tools", tool, name});
            EXPECT_EQ(refused.exitCode, 2) << tool << " " << name;
            EXPECT_NE(refused.err.find("Invalid machine name"), std::string::npos) << refused.err;
            EXPECT_TRUE(refused.out.empty());
        }
    }
}

TEST_F(ToolsCommand, DisconnectedListsPingsAndRefreshesTheRedMachines) {
    const std::string file = enumFile();
    const auto listed = run({"tools", "disconnected", "--file", file, "--ping"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    const std::string received = "Received 56 bytes from 10.1.0.21 in 1 msecs";
    EXPECT_EQ(listed.out,
              "NOSUCH\tCORP\tMicrosoft Windows Network\t\tUnknown Host\n"
              "XP-SALES01\tCORP\tMicrosoft Windows Network\t\t" +
                  received + ", " + received + ", " + received + ", " + received +
                  "\n"
                  "2 Records\n");

    const auto refreshed = run({"tools", "disconnected", "--file", file, "--refresh"});
    EXPECT_EQ(refreshed.exitCode, 0) << refreshed.err;
    EXPECT_NE(refreshed.out.find("XP-SALES01\tCORP\tMicrosoft Windows Network\t"), std::string::npos);
    EXPECT_NE(refreshed.out.find("\trefreshed\n"), std::string::npos) << refreshed.out;
    EXPECT_NE(refreshed.out.find("NOSUCH\tCORP\tMicrosoft Windows Network\t\tnot reached\n"),
              std::string::npos)
        << refreshed.out;
    const auto after = run({"tools", "disconnected", "--file", file});
    EXPECT_EQ(after.out, "NOSUCH\tCORP\tMicrosoft Windows Network\t\n1 Records\n") << after.err;

    const auto missing = run({"tools", "disconnected", "--file", (dataDir_ / "none.nml").string()});
    EXPECT_EQ(missing.exitCode, 2);
}

// The kiosk lets only its own Administrator in: the refresh connects with the typed user (the
// password from standard input) where the registry refuses the operator.
TEST_F(ToolsCommand, RefreshConnectsWithTheTypedUserWhereNeeded) {
    const std::string file = enumFile({{"WORKGROUP", "WG-KIOSK"}});
    const auto plain = run({"tools", "disconnected", "--file", file, "--refresh"});
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(plain.out, "WG-KIOSK\tWORKGROUP\tMicrosoft Windows Network\t\tnot reached\n1 Records\n");

    const auto wrong =
        run({"tools", "disconnected", "--file", file, "--refresh", "--user", "WG-KIOSK\\Administrator"},
            "nope\n");
    EXPECT_EQ(wrong.out, "WG-KIOSK\tWORKGROUP\tMicrosoft Windows Network\t\tnot reached\n1 Records\n");

    const auto connected =
        run({"tools", "disconnected", "--file", file, "--refresh", "--user", "WG-KIOSK\\Administrator"},
            "Lab-Only-Kiosk-1\n");
    EXPECT_EQ(connected.exitCode, 0) << connected.err;
    EXPECT_EQ(connected.out, "WG-KIOSK\tWORKGROUP\tMicrosoft Windows Network\t\trefreshed\n1 Records\n");

    const auto noPassword = run({"tools", "disconnected", "--file", file, "--refresh", "--user", "x"});
    EXPECT_EQ(noPassword.exitCode, 2);
}

}  // namespace
}  // namespace qs::test
