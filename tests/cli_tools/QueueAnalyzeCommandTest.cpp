// quillsend-cli queue analyze over the data directory's copy of the demo lab: one line per
// computer, the statuses saved back into the queue file, the settings and credentials in force.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_settings/CliUserEnvironment.h"

namespace qs::test {
namespace {

class QueueAnalyzeCommand : public CliUserEnvironment {
protected:
    // Every test keeps its queue in q.mqd inside the data directory.
    std::string queueFile() const { return (dataDir_ / "q.mqd").string(); }

    // Adds the names through queue add, all under one domain. ASSERT_EQ here leaves only this
    // helper on failure.
    void queueUp(const std::vector<std::string>& names, const std::string& domain) {
        std::vector<std::string> args = {"queue", "add"};
        args.insert(args.end(), names.begin(), names.end());
        args.insert(args.end(), {"--domain", domain, "--file", queueFile()});
        const auto added = run(args);
        ASSERT_EQ(added.exitCode, 0) << added.err;
    }

    // EXPECT_EQ is used here because ASSERT_* can only appear in functions returning void. A
    // failed list still goes on to parse whatever was printed.
    nlohmann::json savedRows() {
        const auto listed = run({"queue", "list", "--json", "--file", queueFile()});
        EXPECT_EQ(listed.exitCode, 0) << listed.err;
        return nlohmann::json::parse(listed.out)["rows"];
    }
};

TEST_F(QueueAnalyzeCommand, PrintsEachComputerAndSavesTheStatuses) {
    queueUp({"XP-SALES01", "XP-NOPING", "WIN7-DEV64", "NT4-LEGACY", "XP-NOSHARE", "XP-LOCKED", "XP-RRSTOP"},
            "CORP");
    queueUp({"WG-KIOSK"}, "WORKGROUP");
    // The credential's domain is given in lower case while the queue uses WORKGROUP. WG-KIOSK
    // still passes, so the domains are matched without regard to case.
    const auto added =
        run({"credentials", "add", "--domain", "workgroup", "--user", "WG-KIOSK\\Administrator"},
            "Lab-Only-Kiosk-1\n");
    ASSERT_EQ(added.exitCode, 0) << added.err;

    const auto analyzed = run({"queue", "analyze", "--queue", queueFile()});
    // One failed computer is enough for analyze to exit 1. The Started and Finished lines go to
    // stderr, and the table goes to stdout.
    EXPECT_EQ(analyzed.exitCode, 1) << analyzed.err;
    // Each line holds name, domain, Online or Offline, operating system and status text, separated
    // by tabs, in queue order.
    EXPECT_EQ(analyzed.out,
              "XP-SALES01\tCORP\tOnline\tWindows XP\tOK\n"
              "XP-NOPING\tCORP\tOffline\tUnknown\tFailed to Ping\n"
              "WIN7-DEV64\tCORP\tOnline\tUnknown\tOK\n"
              "NT4-LEGACY\tCORP\tOnline\tWindows NT4\tOK\n"
              "XP-NOSHARE\tCORP\tOffline\tUnknown\tFailed to Connect to ADMIN$ Share\n"
              "XP-LOCKED\tCORP\tOffline\tUnknown\tFailed to Connect to HKLM Registry Key\n"
              "XP-RRSTOP\tCORP\tOnline\tWindows XP\tOK\n"
              "WG-KIOSK\tWORKGROUP\tOnline\tWindows XP\tOK\n");
    EXPECT_NE(analyzed.err.find("Analyzing Remote Connection Status - Started!"), std::string::npos);
    EXPECT_NE(analyzed.err.find("Analyzing Remote Connection Status - Finished!"), std::string::npos);

    const auto rows = savedRows();
    ASSERT_EQ(rows.size(), 8u);
    // Status 0 goes with an OK line and 1 with a failed one, row by row in the same order as the
    // printed output.
    const std::vector<int> statuses = {0, 1, 0, 0, 1, 1, 0, 0};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]["status"], statuses[i]) << rows[i].dump();
        EXPECT_FALSE(rows[i]["descriptions"].get<std::string>().empty());
    }
    // The detected operating system is saved into the queue row as well.
    EXPECT_EQ(rows[7]["operatingSystem"], "Windows XP");
}

TEST_F(QueueAnalyzeCommand, SettingsInForceDecideTheCredentialAndTheServiceStart) {
    queueUp({"XP-RRSTOP"}, "CORP");
    queueUp({"WG-KIOSK"}, "WORKGROUP");
    ASSERT_EQ(run({"credentials", "add", "--domain", "WORKGROUP", "--user", "WG-KIOSK\\Administrator"},
                  "Lab-Only-Kiosk-1\n")
                  .exitCode,
              0);
    // With UseAltCredentials at 0, the stored WORKGROUP credential is not used. With
    // StartRegistryService at 0, XP-RRSTOP, which passes in the first test, fails at the registry
    // key.
    ASSERT_EQ(run({"settings", "set", "UseAltCredentials", "0"}).exitCode, 0);
    ASSERT_EQ(run({"settings", "set", "StartRegistryService", "0"}).exitCode, 0);
    // --file is accepted in place of --queue.
    const auto analyzed = run({"queue", "analyze", "--file", queueFile()});
    EXPECT_EQ(analyzed.exitCode, 1);
    EXPECT_EQ(analyzed.out,
              "XP-RRSTOP\tCORP\tOffline\tUnknown\tFailed to Connect to HKLM Registry Key\n"
              "WG-KIOSK\tWORKGROUP\tOffline\tUnknown\tFailed to Connect to HKLM Registry Key\n");
}

TEST_F(QueueAnalyzeCommand, AllPassingExitsZeroAndZeroSecondsFailsThePing) {
    queueUp({"XP-SALES01", "VISTA-HR", "W2K-FILES", "DC01"}, "CORP");
    const auto passed = run({"queue", "analyze", "--queue", queueFile()});
    // Exit code 0 only when every computer passes.
    EXPECT_EQ(passed.exitCode, 0) << passed.err;
    EXPECT_EQ(passed.out,
              "XP-SALES01\tCORP\tOnline\tWindows XP\tOK\n"
              "VISTA-HR\tCORP\tOnline\tWindows Vista\tOK\n"
              "W2K-FILES\tCORP\tOnline\tWindows 2000\tOK\n"
              "DC01\tCORP\tOnline\tWindows 2003\tOK\n");

    // A ping timeout of 0 seconds makes every ping fail, and that description is saved on each
    // row.
    const auto zero = run({"queue", "analyze", "--queue", queueFile(), "--ping-seconds", "0"});
    EXPECT_EQ(zero.exitCode, 1);
    for (const auto& row : savedRows()) EXPECT_EQ(row["descriptions"], "Failed to Ping") << row.dump();
}

TEST_F(QueueAnalyzeCommand, EmptyOrUnreadableQueueIsRefused) {
    // A queue file that does not exist counts as empty and is refused with exit 2 and nothing on
    // stdout.
    const auto empty = run({"queue", "analyze", "--queue", (dataDir_ / "none.mqd").string()});
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_NE(empty.err.find("Machine Queue is Empty"), std::string::npos) << empty.err;
    EXPECT_TRUE(empty.out.empty());

    const std::string broken = (dataDir_ / "broken.mqd").string();
    // A file holding text that is not a queue must be refused, and its bytes must be left exactly
    // as they were.
    std::ofstream(broken, std::ios::binary) << "not a queue";
    const auto unreadable = run({"queue", "analyze", "--queue", broken});
    EXPECT_EQ(unreadable.exitCode, 2);
    EXPECT_FALSE(unreadable.err.empty());
    std::ifstream kept(broken, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not a queue");
}

}  // namespace
}  // namespace qs::test
