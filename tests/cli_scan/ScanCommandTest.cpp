// quillsend-cli scan over small lab folders made for each case: what reaches the enumerate file,
// what the command prints, its refusals of bad input, and Ctrl+C.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "discovery/MachineData.h"
#include "support/CliInProcess.h"
#include "support/CliProcess.h"
#include "support/LabFixture.h"
#include "support/TestDirectory.h"
#include "zyn/MemTable.h"
#include "zyn/TableFile.h"

namespace {

namespace fs = std::filesystem;
using namespace qs::discovery;
using qs::test::runCliInProcess;

// The provider name every lab domain is listed under. writeMachines stores it in each record, and
// the domain, fetch and iprange commands pass it as their provider argument.
constexpr const char* kProvider = "Microsoft Windows Network";

class ScanCommandTest : public qs::test::FolderTest {
protected:
    ScanCommandTest() : FolderTest("qs-cli-scan") {}

    // The browse list holds one provider with two domains: CORP with PC01 and PC02, and WORK with
    // PC03.
    void SetUp() override {
        FolderTest::SetUp();
        using Json = nlohmann::json;
        Json corp = {{"name", "CORP"}, {"machines", Json::array({"PC01", "PC02"})}};
        Json work = {{"name", "WORK"}, {"machines", Json::array({"PC03"})}};
        Json provider = {{"provider", kProvider}, {"domains", Json::array({corp, work})}};
        lab.labJson()["browse"] = Json::array({provider});
        for (const char* machine : {"PC01", "PC02", "PC03"}) lab.computer(machine);
        // PC02 is offline in most tests, so a scan that visits it stores the Unreachable bit and
        // records() shows the row as " red".
        lab.computer("PC02").faults()["offline"] = true;
    }

    // Puts the data directory and lab folder before every command, so the CLI under test reads and
    // writes only the test's folders. For example, args({"scan", "network"}) gives --data-dir DIR
    // --lab LAB scan network.
    std::vector<std::string> args(std::vector<std::string> command) const {
        std::vector<std::string> all = {"--data-dir", dir_.string(), "--lab", lab.dir().string()};
        all.insert(all.end(), command.begin(), command.end());
        return all;
    }
    // The enumerate file a scan writes when no --file is given, as the expected "Saved to" line
    // shows.
    std::string machinesFile() const { return (dir_ / "Machines.nml").string(); }

    // Loads a saved enumerate file into a table with the machine-data columns, using the binary
    // format that writeMachines also uses.
    qs::zyn::MemTable readMachines(const std::string& file) const {
        qs::zyn::MemTable table = NewMachineDataTable();
        qs::zyn::LoadTableFromFile(table, file, qs::zyn::TableFileFormat::Binary);
        return table;
    }
    // Reduces each row to "DOMAIN/MACHINE", adding " red" when the Unreachable bit is set. Tests
    // can then compare the whole file, in row order, as one vector.
    static std::vector<std::string> records(const qs::zyn::MemTable& table) {
        std::vector<std::string> out;
        for (std::size_t row = 0; row < table.recordCount(); ++row) {
            const auto text = [&](MachineColumn column) {
                return std::get<std::string>(table.value(row, column));
            };
            // std::get throws if the flag column holds anything but an int64, so a wrongly typed
            // column fails the test instead of reading as zero.
            const auto flags = std::get<std::int64_t>(table.value(row, colDataContentFlag));
            out.push_back(text(colDomainName) + "/" + text(colMachineName) +
                          ((flags & DataContent::Unreachable) ? " red" : ""));
        }
        return out;
    }
    // An enumerate file as an earlier scan left it.
    void writeMachines(const std::vector<std::pair<std::string, std::string>>& machines) const {
        // Ids count up from 1 in the order given. Each record sets only the Base bit, the shared
        // provider, the domain and the machine; every other column keeps its default value.
        qs::zyn::MemTable table = NewMachineDataTable();
        std::int64_t id = 0;
        for (const auto& [domain, machine] : machines) {
            // Sized to the column count so every index assigned below is in range.
            std::vector<qs::zyn::FieldValue> values(kMachineColumnCount);
            values[colID] = ++id;
            values[colDataContentFlag] = std::int64_t{bits(DataContent::Base)};
            values[colProviderName] = std::string(kProvider);
            values[colDomainName] = domain;
            values[colMachineName] = machine;
            table.appendRecord(std::move(values));
        }
        qs::zyn::SaveTableToFile(table, machinesFile(), qs::zyn::TableFileFormat::Binary);
    }

    qs::test::LabFixture lab;
};

TEST_F(ScanCommandTest, NetworkScanWritesEveryComputerToTheEnumerateFile) {
    lab.write();
    // The dcIPAddress and OSVersion options ask for two more kinds of data per machine, on top of
    // the Base entry.
    const auto r = runCliInProcess(args({"scan", "network", "--options", "dcIPAddress,OSVersion"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Three machines are listed, and PC02 is counted once as red. It also counts as scanned, not
    // as failed.
    EXPECT_EQ(r.out, "Machines:  3 (1 red), 3 of 3 computers scanned, 0 failed, 0 refused names\nSaved to " +
                         machinesFile() + "\n");
    EXPECT_NE(r.err.find("Processing Machine: \\\\PC01 starting..."), std::string::npos) << r.err;

    const auto table = readMachines(machinesFile());
    EXPECT_EQ(records(table), (std::vector<std::string>{"CORP/PC01", "CORP/PC02 red", "WORK/PC03"}));
    // For the reachable PC01 the flags are exactly Base|IPAddress|OSVersion, so each option adds
    // only its own bit.
    EXPECT_EQ(std::get<std::int64_t>(table.value(0, colDataContentFlag)),
              DataContent::Base | DataContent::IPAddress | DataContent::OSVersion);
    EXPECT_EQ(std::get<std::string>(table.value(0, colOSVersion)), "5.1");
    // The stored address is the one the lab gave PC03.
    EXPECT_EQ(std::get<std::string>(table.value(2, colIPAddress)), lab.computer("PC03").address());
}

TEST_F(ScanCommandTest, DomainScanKeepsTheOtherMachinesOfTheFile) {
    lab.write();
    // GONE stands for a CORP row the browse list no longer names.
    writeMachines({{"CORP", "PC01"}, {"CORP", "GONE"}, {"WORK", "PC03"}});
    const auto r = runCliInProcess(args({"scan", "domain", kProvider, "CORP", "--options", "all"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A domain scan keeps the rows of other domains and the CORP rows it did not find, such as
    // GONE. It appends the CORP machines it scanned after them. PC01, already in the file, ends up
    // as a new row at the end rather than updated in place.
    EXPECT_EQ(records(readMachines(machinesFile())),
              (std::vector<std::string>{"CORP/GONE", "WORK/PC03", "CORP/PC01", "CORP/PC02 red"}));
    EXPECT_NE(r.err.find("Building Microsoft Windows Network Network Information"), std::string::npos)
        << r.err;
}

// A domain the browse list does not know, on a network that has no other source for its
// computers: the scan fails and says so, never with the text of a success.
TEST_F(ScanCommandTest, ADomainNobodyListsIsAFailureWithItsOwnText) {
    lab.write();
    const auto r = runCliInProcess(args({"scan", "domain", kProvider, "ELSEWHERE"}));
    // Exit code 1 marks a scan that ran and failed. Input refused before scanning gives 2 instead,
    // as BadInputIsRefusedBeforeAnythingIsScanned expects.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("No computers of ELSEWHERE (Microsoft Windows Network) in the network browse list"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("completed successfully"), std::string::npos) << r.err;
}

// Runs four commands in turn against other.nml, a copy of the default file, so every result is
// read from that copy. Fetch with only the provider adds the browse-list machines the file lacks.
// Here that is just WORK/PC03, printed as a tab-separated line and then "1 Records". Fetching CORP
// afterwards finds nothing new. update and refresh then show which of them marks the offline PC02
// red.
TEST_F(ScanCommandTest, FetchListsTheMachinesItAddedAndRefreshMarksAnUnreachableOneRed) {
    lab.write();
    writeMachines({{"CORP", "PC01"}, {"CORP", "PC02"}});
    const std::string other = path("other.nml");
    fs::copy_file(machinesFile(), other);

    auto r = runCliInProcess(args({"scan", "fetch", kProvider, "--file", other}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find("Machines:")),
              std::string(kProvider) + "\tWORK\tPC03\t\n1 Records\n");
    EXPECT_EQ(records(readMachines(other)),
              (std::vector<std::string>{"CORP/PC01", "CORP/PC02", "WORK/PC03"}));

    r = runCliInProcess(args({"scan", "fetch", kProvider, "CORP", "--file", other}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // A second fetch limited to CORP adds nothing, since both CORP machines are already in the
    // copy.
    EXPECT_EQ(r.out.substr(0, r.out.find("Machines:")), "0 Records\n");

    // The lowercase pc02 still finds PC02, so names are matched without regard to case. The row
    // stays unmarked even though the machine is offline.
    r = runCliInProcess(args({"scan", "update", "pc02", "--file", other}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(records(readMachines(other)),
              (std::vector<std::string>{"CORP/PC01", "CORP/PC02", "WORK/PC03"}));

    // refresh visits the named machines and stores PC02 as unreachable. PC03 is reachable and
    // stays plain.
    r = runCliInProcess(args({"scan", "refresh", "pc02", "PC03", "--file", other}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(records(readMachines(other)),
              (std::vector<std::string>{"CORP/PC01", "CORP/PC02 red", "WORK/PC03"}));
    // --file steers every write to the copy, so the default file still holds just the two rows
    // writeMachines put there.
    EXPECT_EQ(records(readMachines(machinesFile())), (std::vector<std::string>{"CORP/PC01", "CORP/PC02"}));
}

TEST_F(ScanCommandTest, AddressRangeScanReplacesTheListWithTheNamesFound) {
    lab.labJson()["dns"]["reverse"][lab.computer("PC03").address()] = "pc03.work.example";
    // The backslash makes this reverse name one the scan refuses. PC01 is given no reverse entry.
    lab.labJson()["dns"]["reverse"][lab.computer("PC02").address()] = "bad\\name.work.example";
    lab.write();
    // The earlier OLD row is replaced, not merged, by an address-range scan.
    writeMachines({{"CORP", "OLD"}});
    const auto r = runCliInProcess(
        args({"scan", "iprange", lab.computer("PC01").address(), lab.computer("PC03").address(), "--provider",
              kProvider, "--domain", "BRANCH"}));
    // The refused reverse name makes the scan end with problems; it is reported, never used.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // The refused name is reported cut at its first dot and in upper case: "bad\name.work.example"
    // becomes "BAD\NAME".
    EXPECT_NE(r.err.find("Refused name: \"BAD\\NAME\""), std::string::npos) << r.err;
    // Every machine found goes under the --domain given, BRANCH. PC03's reverse name yields PC03,
    // and the address with the refused name gives no row.
    EXPECT_EQ(records(readMachines(machinesFile())),
              (std::vector<std::string>{"BRANCH/PC01", "BRANCH/PC03"}));
    EXPECT_NE(r.out.find("1 refused names"), std::string::npos) << r.out;
}

// Each case must exit with 2, print its message on stderr and leave Machines.nml exactly as it
// was. The cases are an unknown option name, an octet of 256, a repeated ignore address, a name
// not in the list, PC01 asked for under WORK although it sits in CORP, and a --file whose folder
// is missing.
TEST_F(ScanCommandTest, BadInputIsRefusedBeforeAnythingIsScanned) {
    lab.write();
    writeMachines({{"CORP", "PC01"}});
    struct Case {
        std::vector<std::string> command;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"scan", "network", "--options", "dcIPAddress,dcColour"}, "--options: "},
        {{"scan", "iprange", "10.0.0.1", "10.0.0.256", "--provider", "P", "--domain", "D"},
         "TO: not an IPv4 address: \"10.0.0.256\""},
        {{"scan", "iprange", "10.0.0.1", "10.0.0.9", "--provider", "P", "--domain", "D", "--ignore",
          "10.0.0.3,10.0.0.3"},
         "Dulicate IP Addresses not allowed: 10.0.0.3"},
        {{"scan", "update", "PC01", "NOSUCH"}, "Not in the machine list: NOSUCH"},
        {{"scan", "refresh", "PC01", "--domain", "WORK"}, "Not in the machine list: PC01"},
        {{"scan", "network", "--file", "/nonexistent-folder/x.nml"}, "--file: folder not found"},
    };
    // Read once, before the loop, so a write by any case shows up as a difference in that case and
    // every later one.
    const std::string before = read("Machines.nml");
    for (const auto& c : cases) {
        const auto r = runCliInProcess(args(c.command));
        EXPECT_EQ(r.exitCode, 2) << c.message << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(read("Machines.nml"), before) << c.message;
    }
}

// ---- Ctrl+C ----------------------------------------------------------------------------------------

// Waits until the file holds the text.
bool waitForText(const fs::path& file, const std::string& text) {
    // Polls every 10 ms for up to 30 s, rereading the whole file each time because the child
    // process keeps writing it. On timeout it returns false, so the caller's ASSERT fails instead
    // of the test hanging.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(ScanCommandTest, CtrlCStopsAfterTheMachineInProgressAndASecondOneAtOnce) {
    // Every call to a computer takes a while, so the scan is still busy when interrupted.
    for (const char* machine : {"PC01", "PC02", "PC03"}) lab.computer(machine).json()["latencyMs"] = 150;
    // PC02 is made reachable here so that only the interrupt can keep it from being scanned; its
    // missing "starting" line shows the stop.
    lab.computer("PC02").faults().erase("offline");
    lab.write();
    writeMachines({{"CORP", "KEPT"}});
    const std::string before = read("Machines.nml");
    const std::vector<std::string> command = args({"scan", "network", "--options", "all"});

    // One press is a normal stop and two presses are a hard stop. Each runs in a fresh child
    // process with its own out and err files.
    for (const int presses : {1, 2}) {
        SCOPED_TRACE(presses);
        const fs::path out = dir_ / ("out" + std::to_string(presses));
        const fs::path err = dir_ / ("err" + std::to_string(presses));
        qs::test::CliProcess child(command, out, err);
        // The interrupt is sent only after PC01 has started, so there is a machine in progress to
        // finish or abandon.
        ASSERT_TRUE(waitForText(err, "\\\\PC01 starting..."));
        child.interrupt();
        if (presses == 2) {
            // The second press waits for the first to be acknowledged, so the two arrive as
            // separate interrupts.
            ASSERT_TRUE(waitForText(err, "Ctrl+C again"));
            child.interrupt();
        }
        // Both kinds of stop end with exit code 1 within 60 s.
        EXPECT_EQ(child.wait(std::chrono::seconds(60)), 1);
        const std::string errText = read(err.filename().string());
        const std::string outText = read(out.filename().string());
        EXPECT_NE(errText.find("Stopping after the machine in progress"), std::string::npos) << errText;
        EXPECT_EQ(errText.find("\\\\PC02 starting..."), std::string::npos) << errText;
        EXPECT_NE(outText.find("Cancelled: " + machinesFile() + " was left unchanged"), std::string::npos)
            << outText;
        // A normal stop finishes PC01; a hard one leaves it unwritten.
        EXPECT_NE(outText.find(presses == 1 ? "Machines:  1" : "Machines:  0"), std::string::npos) << outText;
        EXPECT_EQ(errText.find("Stopping now") != std::string::npos, presses == 2) << errText;
        // Either way the cancelled scan leaves the enumerate file holding only KEPT.
        EXPECT_EQ(read("Machines.nml"), before);
    }
}

}  // namespace
