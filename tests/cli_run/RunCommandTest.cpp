// quillsend-cli run over the data directory's copy of the demo lab: the links land in the right
// folders (read back with lnkinfo), every designed failure is reported with its text, removal
// takes the links away, Fetch Variables prints its lines, a failed-computers list is applied
// again, bad input ends with exit code 2 and one line, and Ctrl+C cancels in two steps.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "cli_settings/CliUserEnvironment.h"
#include "support/CliProcess.h"
#include "support/LnkInfo.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The name of the demo definition that SetUp adds; every run below selects it with --definition.
const std::string kDefinition = "Notepad Link";

// Where the demo lab's computers keep the Desktop the demo definition writes to: the logged-on
// user's own, else (nobody logged on) the operator's folder moved to the computer.
const std::map<std::string, std::string> kDesktops = {
    {"XP-SALES01", "C/Documents and Settings/jdoe/Desktop"},
    {"VISTA-HR", "C/Users/mjones/Desktop"},
    {"WIN7-DEV64", "C/Users/jdoe/Desktop"},
    {"BR-XP01", "C/Documents and Settings/jdoe.BRANCH/Desktop"},
    {"XP-RRSTOP", "C/Documents and Settings/jdoe/Desktop"},
    {"XP-SALES02", "C/Documents and Settings/admin/Desktop"},
    {"W2K-FILES", "C/Documents and Settings/admin/Desktop"},
    {"BR-LAPTOP", "C/Documents and Settings/admin/Desktop"},
};

// The demo lab's designed failures: computer and the reason its failed-computers row gives.
const std::map<std::string, std::string> kCreateFailures = {
    {"XP-NOPING", "Failed to Ping Machine under 3000ms"},
    {"XP-LOCKED", "Failed to Connect to Remote Registry Service"},
    {"WIN7-RRDIS", "Failed to Connect to Remote Registry Service"},
    {"XP-NOSHARE", "Failed to Create ShortCut - Notepad Link"},
    {"WG-KIOSK", "Failed to Connect to Remote Registry Service"},
    {"WG-ADMIN", "Failed to Connect to Remote Registry Service"},
};

// Each test starts from CliUserEnvironment's data directory with the demo definition added; the
// lab's computers are folders under dataDir_/Lab/computers, and their drives are ordinary
// directories the tests inspect.
class RunCommandTest : public qs::test::CliUserEnvironment {
protected:
    void SetUp() override {
        // The base SetUp runs first because the add below runs the CLI against the environment it
        // prepares.
        CliUserEnvironment::SetUp();
        const auto added = run({"definitions", "add", "--kind", "normal", "--demo"});
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without the
        // definition.
        ASSERT_EQ(added.exitCode, 0) << added.err;
    }

    // kDesktops.at throws for a machine it does not list, so this works only for computers with a
    // known desktop.
    fs::path link(const std::string& machine) const {
        return dataDir_ / "Lab" / "computers" / machine / "drives" / kDesktops.at(machine) / "Notepad.lnk";
    }

    // Maps each machine in "failed" to its reason; a machine listed twice keeps the last reason.
    static std::map<std::string, std::string> failedOf(const Json& j) {
        std::map<std::string, std::string> out;
        for (const auto& f : j["failed"]) out[f["machine"]] = f["reason"];
        return out;
    }

    // A parse error is recorded as a test failure together with the raw output, and an empty
    // object is returned, so the test goes on and its later checks fail with their own messages.
    static Json parse(const qs::test::CliResult& r) {
        try {
            return Json::parse(r.out);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what() << "\n" << r.out << r.err;
            return Json::object();
        }
    }
};

TEST_F(RunCommandTest, CreateOverTheWholeNetworkWritesTheLinksAndReportsEveryDesignedFailure) {
    const auto r = run({"run", "create", "--definition", kDefinition, "--all", "--no-delay", "--json"});
    // Exit 1 means the run finished but some computers failed; bad input gives 2 instead (see
    // RunBadInputTest).
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err, "");  // not a terminal: no progress bar
    const Json j = parse(r);

    // Exact equality: every designed failure, and no other computer.
    EXPECT_EQ(failedOf(j), kCreateFailures);
    for (const auto& f : j["failed"]) {
        EXPECT_EQ(f["provider"], "Microsoft Windows Network");
        EXPECT_EQ(f["action"], "CREATESHORTCUT");
    }
    for (const auto& [machine, folder] : kDesktops) {
        SCOPED_TRACE(machine);
        // Each link is read back with lnkinfo, so its contents are checked, not just that it
        // exists.
        const auto info = qs::test::readWithLnkInfo(link(machine));
        ASSERT_EQ(info.exitCode, 0) << info.raw;
        EXPECT_EQ(info["Environment variables location"], "%windir%\\notepad.exe");
        EXPECT_EQ(info["Working directory"], "%windir%");
        EXPECT_EQ(info["Description"], "Notepad Link Demo");
    }
    // XP-NOSHARE is not in kDesktops, so link() would throw for it; its path is spelled out.
    EXPECT_FALSE(fs::exists(dataDir_ / "Lab" / "computers" / "XP-NOSHARE" / "drives" / "C" /
                            "Documents and Settings" / "jdoe" / "Desktop" / "Notepad.lnk"));

    // One worker (the default setting): the live list, step by step.
    std::set<std::pair<std::string, std::string>> lines;
    // The live list is kept as (computer, text) pairs, so order does not matter.
    for (const auto& l : j["lines"]) lines.emplace(l["computer"], l["text"]);
    EXPECT_TRUE(lines.count({"XP-NOPING", "Failed to ping machine under 3000ms"}));
    EXPECT_TRUE(lines.count({"XP-NOPING", "All actions aborted for this computer"}));
    EXPECT_TRUE(lines.count({"XP-SALES01", "Creating Shortcut Successfully - Notepad Link"}));
    std::set<std::pair<std::string, std::string>> rows;
    for (const auto& row : j["results"]) rows.emplace(row["machine"], row["status"]);
    // XP-SALES02 has nobody logged on; its row status says so, and its link goes to the operator's
    // folder listed in kDesktops.
    EXPECT_TRUE(rows.count({"XP-SALES02", "No Interactive Logon"}));
    EXPECT_TRUE(rows.count({"XP-NOSHARE", "Failed to Create Shortcut"}));
    // Only fetch fills "variables"; create leaves it empty.
    EXPECT_TRUE(j["variables"].empty());
}

TEST_F(RunCommandTest, SeveralThreadsGiveOneMultiTaskingLinePerComputerAndGroupedText) {
    // Without --json the text report is produced, and that is what is checked here.
    const auto r =
        run({"run", "create", "--definition", kDefinition, "--all", "--no-delay", "--threads", "4"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // 19 computers in all: 6 designed failures, and 13 that finish, counted below.
    EXPECT_NE(r.out.find("Multi-tasking results (19)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\tXP-LOCKED\tFailed to Connect to Remote Registry Service\t[failed]\n"),
              std::string::npos);
    // The first four workers carry the first batch's caption, the later ones the action's.
    const auto count = [&](const std::string& text) {
        std::size_t n = 0;
        for (auto at = r.out.find(text); at != std::string::npos; at = r.out.find(text, at + 1)) ++n;
        return n;
    };
    // With 4 threads at most the first four workers finish under the first batch's caption,
    // spelled "ShortCut"; later ones use the action's "Shortcut".
    EXPECT_LE(count("\tCreating ShortCut - Finished\n"), 4u);
    EXPECT_GE(count("\tCreating Shortcut - Finished\n"), 1u);
    // Both spellings together must give the 13 computers that finish, since 19 − 6 = 13.
    EXPECT_EQ(count("\tCreating ShortCut - Finished\n") + count("\tCreating Shortcut - Finished\n"), 13u);
    // Grouped by status: every "Creating Shortcut" row under one heading, machines in order.
    const auto heading = r.out.find("\n  Creating Shortcut\n");
    ASSERT_NE(heading, std::string::npos) << r.out;
    // Searching again from just past the first heading must find nothing, so the heading appears
    // only once.
    EXPECT_EQ(r.out.find("\n  Creating Shortcut\n", heading + 1), std::string::npos);
    // Rows within the group are in name order: VISTA-HR before XP-SALES01.
    EXPECT_LT(r.out.find("    VISTA-HR\t", heading), r.out.find("    XP-SALES01\t", heading));
    EXPECT_NE(r.out.find("Failed computers (6)\n"), std::string::npos);
}

TEST_F(RunCommandTest, RemoveTakesTheLinksAwayAgain) {
    // The create exits 1 because of the designed failures; the check that follows makes sure a
    // link exists before removal.
    ASSERT_EQ(run({"run", "create", "--definition", kDefinition, "--all", "--no-delay"}).exitCode, 1);
    ASSERT_TRUE(fs::exists(link("XP-SALES01")));

    const auto r = run({"run", "remove", "--definition", kDefinition, "--all", "--no-delay", "--json"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // After removal, no desktop in kDesktops keeps the link.
    for (const auto& [machine, folder] : kDesktops) EXPECT_FALSE(fs::exists(link(machine))) << machine;
    const auto failed = failedOf(parse(r));
    EXPECT_EQ(failed.at("XP-NOSHARE"), "Failed to Remove Shortcut - Notepad Link");
    EXPECT_EQ(failed.at("XP-NOPING"), "Failed to Ping Machine under 3000ms");
    // XP-SALES01 had a link to remove, so it is not among the failures.
    EXPECT_EQ(failed.count("XP-SALES01"), 0u);

    // Nothing left to remove: every reachable computer now fails its removal.
    const auto again = run(
        {"run", "remove", "--definition", kDefinition, "--machines", "XP-SALES01", "--no-delay", "--json"});
    // With the link already gone, removal fails, so the run exits 1 and XP-SALES01 now appears in
    // "failed".
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(failedOf(parse(again)).at("XP-SALES01"), "Failed to Remove Shortcut - Notepad Link");
}

// A Directory Copy from a folder of the machine Quillsend runs on, named by its POSIX path, as
// the lab promises for sources: the tree lands in the desktop and its removal takes it back.
TEST_F(RunCommandTest, DirectoryCopyFromTheOperatorsOwnFolderIsCreatedAndRemoved) {
    // The source folder sits beside the data directory, outside the lab, and is named by its host
    // path.
    const fs::path kit = dataDir_.parent_path() / "Kit";
    for (const char* f : {"setup.exe", "docs/readme.txt"}) {
        fs::create_directories((kit / f).parent_path());
        // Each file contains its own relative name as its text.
        std::ofstream(kit / f) << f;
    }
    ASSERT_EQ(
        run({"definitions", "add", "--kind", "directorycopy", "--name", "Kit", "--source", kit.string()})
            .exitCode,
        0);
    // The copy is expected as a "Kit" folder inside XP-SALES01's desktop, where the link would
    // otherwise go.
    const fs::path copy = link("XP-SALES01").parent_path() / "Kit";
    const std::vector<std::string> machine = {"--definition", "Kit", "--machines", "XP-SALES01",
                                              "--no-delay"};
    auto create = std::vector<std::string>{"run", "create"};
    create.insert(create.end(), machine.begin(), machine.end());
    const auto created = run(create);
    // XP-SALES01 has no designed failure, so a one-computer run exits 0.
    ASSERT_EQ(created.exitCode, 0) << created.out << created.err;
    EXPECT_NE(created.out.find("Creating Directory Shortcut Successfully - Kit"), std::string::npos)
        << created.out;
    EXPECT_TRUE(fs::exists(copy / "setup.exe"));
    EXPECT_TRUE(fs::exists(copy / "docs" / "readme.txt"));

    auto remove = std::vector<std::string>{"run", "remove"};
    remove.insert(remove.end(), machine.begin(), machine.end());
    const auto removed = run(remove);
    EXPECT_EQ(removed.exitCode, 0) << removed.out << removed.err;
    EXPECT_NE(removed.out.find("Removing Directory Shortcut Successfully - Kit"), std::string::npos)
        << removed.out;
    EXPECT_FALSE(fs::exists(copy));
    // Removal deletes only the copy on the desktop; the source tree stays.
    EXPECT_TRUE(fs::exists(kit / "docs" / "readme.txt"));
}

TEST_F(RunCommandTest, FetchPrintsTheFortyFourVariableLinesOfEachComputer) {
    // Names are given in lower case and separated by commas; the output names them in upper case.
    const auto r = run({"run", "fetch", "--machines", "xp-sales01,vista-hr", "--no-delay", "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const Json j = parse(r);
    std::map<std::string, int> perComputer;
    for (const auto& v : j["variables"]) ++perComputer[v["computer"]];
    // The map is sorted by key, so VISTA-HR comes first; each computer gives 44 lines.
    EXPECT_EQ(perComputer, (std::map<std::string, int>{{"VISTA-HR", 44}, {"XP-SALES01", 44}}));
    EXPECT_EQ(j["variables"][0]["domain"], "CORP");
    EXPECT_EQ(j["variables"][0]["variable"], "%rootdir%");
    // The first line is XP-SALES01's %rootdir%, whose data is the UNC path of its C$ share.
    EXPECT_EQ(j["variables"][0]["data"], "\\\\XP-SALES01\\C$");
    EXPECT_TRUE(j["failed"].empty());

    // The text form prints the same lines, and matches the variables command line for line.
    const auto text = run({"run", "fetch", "--machines", "XP-SALES01", "--no-delay"});
    // The variables command prints a heading and then one line per variable; each of those lines
    // must appear in the fetch text, indented by two spaces.
    const auto single = run({"variables", "XP-SALES01", "--domain", "CORP"});
    ASSERT_EQ(single.exitCode, 0) << single.err;
    std::istringstream lines(single.out);
    std::string line;
    // The heading is not compared; only the variable lines that follow it are.
    std::getline(lines, line);  // its heading
    int found = 0;
    while (std::getline(lines, line)) {
        EXPECT_NE(text.out.find("  " + line + "\n"), std::string::npos) << line;
        ++found;
    }
    // 44 lines, the same count as in the JSON above.
    EXPECT_EQ(found, 44);
}

TEST_F(RunCommandTest, TypedNamesTakeTheirDomainFromTheBrowseListAndAFailedListIsAppliedAgain) {
    const fs::path fcl = dir_ / "failed.fcl";
    // Only names are typed here; WG-KIOSK's domain, WORKGROUP, comes from the browse list.
    const auto first =
        run({"run", "create", "--definition", kDefinition, "--machines", "WG-KIOSK,XP-SALES01,XP-NOPING",
             "--no-delay", "--failed-out", fcl.string(), "--json"});
    EXPECT_EQ(first.exitCode, 1);
    const Json j = parse(first);
    // Two of the three fail: WG-KIOSK, which has no credential, and XP-NOPING; XP-SALES01 succeeds
    // and is not listed.
    ASSERT_EQ(j["failed"].size(), 2u);
    EXPECT_EQ(j["failed"][0]["machine"], "WG-KIOSK");
    EXPECT_EQ(j["failed"][0]["domain"], "WORKGROUP");
    ASSERT_TRUE(fs::exists(fcl));

    // With the kiosk's credential stored, applying the list again reaches it.
    const auto cred =
        run({"credentials", "add", "--domain", "WORKGROUP", "--user", "WG-KIOSK\\Administrator"},
            "Lab-Only-Kiosk-1\n");
    // The password goes in on standard input, not on the command line.
    ASSERT_EQ(cred.exitCode, 0) << cred.err;
    const auto again =
        run({"run", "reapply", fcl.string(), "--definition", kDefinition, "--no-delay", "--json"});
    // XP-NOPING still fails, so the run exits 1.
    EXPECT_EQ(again.exitCode, 1) << again.err;
    const Json k = parse(again);
    std::set<std::string> processed;
    for (const auto& row : k["results"]) processed.insert(row["machine"]);
    // reapply processes only the two computers in the list, not XP-SALES01.
    EXPECT_EQ(processed, (std::set<std::string>{"WG-KIOSK", "XP-NOPING"}));
    EXPECT_EQ(failedOf(k),
              (std::map<std::string, std::string>{{"XP-NOPING", "Failed to Ping Machine under 3000ms"}}));
    // The kiosk's desktop belongs to its own user and is not in kDesktops, so its path is spelled
    // out.
    const fs::path kioskLink = dataDir_ / "Lab" / "computers" / "WG-KIOSK" / "drives" / "C" /
                               "Documents and Settings" / "kiosk" / "Desktop" / "Notepad.lnk";
    EXPECT_EQ(qs::test::readWithLnkInfo(kioskLink).exitCode, 0) << kioskLink;
    // The stored password must not appear on either output stream.
    EXPECT_EQ(again.out.find("Lab-Only-Kiosk-1"), std::string::npos);
    EXPECT_EQ(again.err.find("Lab-Only-Kiosk-1"), std::string::npos);
}

TEST_F(RunCommandTest, ResultsAndFailedComputersAreSavedAsTables) {
    const fs::path results = dir_ / "results.dat";
    const fs::path failed = dir_ / "failed.fcl";
    // XP-LOCKED alone gives one failure, so both output files are written with something in them.
    const auto r = run({"run", "create", "--definition", kDefinition, "--machines", "XP-LOCKED", "--no-delay",
                        "--results-out", results.string(), "--failed-out", failed.string()});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    for (const auto& file : {results, failed}) {
        const std::string bytes = fileBytes(file);
        ASSERT_GE(bytes.size(), 4u) << file;
        // Both files must begin with the same four-byte header; only this prefix is checked.
        EXPECT_EQ(bytes.substr(0, 4), "TPF0") << file;
    }
    // The failed list must contain the failed machine's name somewhere in its bytes.
    EXPECT_NE(fileBytes(failed).find("XP-LOCKED"), std::string::npos);
}

TEST_F(RunCommandTest, OnATerminalAProgressBarCountsTheComputersAndTheFailures) {
    // A progress bar is drawn only on a terminal (stderr stays empty when piped, as checked
    // earlier), so script provides one; without script the test is skipped.
    if (std::system("command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "script (util-linux) is not installed";
    const std::string cli =
        qs::test::shellQuote(QS_CLI_PATH) + " --data-dir " + qs::test::shellQuote(dataDir_.string()) +
        " run create --definition 'Notepad Link' --machines XP-SALES01,XP-LOCKED,XP-RRSTOP"
        " --no-delay --json";
    // script gives the command a terminal of its own and copies what it shows.
    FILE* pipe = ::popen(("script -qec " + qs::test::shellQuote(cli) + " /dev/null </dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string shown;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) shown.append(buf, n);
    ::pclose(pipe);
    // XP-LOCKED is designed to fail, so the bar counts 1 of 3 partway through and ends at 3 of 3
    // with 1 failed, even with --json.
    EXPECT_NE(shown.find("] 1 of 3 computers, "), std::string::npos) << shown;
    EXPECT_NE(shown.find("] 3 of 3 computers, 1 failed"), std::string::npos) << shown;
}

// name becomes the test's suffix; errorStart is the prefix standard error must start with, and an
// empty one accepts any single line.
struct BadInputCase {
    const char* name;
    std::vector<std::string> args;
    std::string errorStart;
};

class RunBadInputTest : public RunCommandTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(RunBadInputTest, EndsWithCodeTwoAndOneLine) {
    // These files hold only a plain name line and are not valid queue or failed-list files; cases
    // refer to them with DIR/.
    std::ofstream(dir_ / "not-a-queue.mqd") << "PC01\n";
    std::ofstream(dir_ / "not-a-list.fcl") << "PC01\n";
    auto args = GetParam().args;
    for (auto& a : args)
        if (a.rfind("DIR/", 0) == 0) a = (dir_ / a.substr(4)).string();
    const auto r = run(args);
    EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
    EXPECT_EQ(r.err.rfind(GetParam().errorStart, 0), 0u) << r.err;
    // Exactly one newline: the error is a single line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
}

// Each case's name becomes the test name through the lambda at the end; the cases include a
// definition asked for under the wrong kind, two ways of giving the computers at once, and 31
// threads, which is out of range.
INSTANTIATE_TEST_SUITE_P(
    Run, RunBadInputTest,
    ::testing::Values(
        BadInputCase{"UnknownDefinition",
                     {"run", "create", "--definition", "Nothing", "--all"},
                     "Unknown definition: \"Nothing\""},
        BadInputCase{"WrongKind",
                     {"run", "create", "--definition", kDefinition, "--kind", "filecopy", "--all"},
                     "Unknown definition: \"Notepad Link\" of kind File Copy"},
        BadInputCase{
            "NoComputers", {"run", "create", "--definition", kDefinition}, "Give the computers with one of"},
        BadInputCase{
            "TwoSources", {"run", "fetch", "--all", "--machines", "PC1"}, "Give the computers with one of"},
        BadInputCase{"EmptyQueue",
                     {"run", "create", "--definition", kDefinition, "--machines", " , "},
                     "Machine Queue: Machine queue is empty! Before you can execute your action"},
        BadInputCase{"UnreadableQueue",
                     {"run", "create", "--definition", kDefinition, "--queue", "DIR/not-a-queue.mqd"},
                     ""},
        BadInputCase{"MissingQueue", {"run", "fetch", "--queue", "DIR/none.mqd"}, ""},
        BadInputCase{"UnreadableFailedList", {"run", "reapply", "DIR/not-a-list.fcl"}, ""},
        BadInputCase{"BadMachineName", {"run", "fetch", "--machines", "..\\PC"}, ""},
        BadInputCase{
            "ThreadsOutOfRange", {"run", "fetch", "--all", "--threads", "31"}, "--threads: a number from 1"},
        BadInputCase{"OutputFolderMissing",
                     {"run", "fetch", "--all", "--failed-out", "DIR/none/f.fcl"},
                     "--failed-out: folder not found"}),
    [](const auto& param) { return std::string(param.param.name); });

// ---- Ctrl+C ----------------------------------------------------------------------------------

TEST_F(RunCommandTest, CtrlCFinishesTheRunningComputersAndASecondOneStopsAtOnce) {
    // No --no-delay here: each worker waits its start delay, and the interrupts arrive during that
    // wait.
    const std::vector<std::string> args = {
        "--data-dir", dataDir_.string(), "run",       "create", "--definition",
        kDefinition,  "--all",           "--threads", "2",      "--json"};
    {
        // With the start delay of 2-10 s the first two workers are still waiting when asked; a
        // second gives a slow start (a sanitizer build on a busy machine) time to take Ctrl+C.
        qs::test::CliProcess child(args, dir_ / "out1.json", dir_ / "err1.txt");
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        child.interrupt();
        // A single interrupt lets the computers being processed finish; the run still exits 1.
        EXPECT_EQ(child.wait(std::chrono::seconds(60)), 1);
        const Json j = Json::parse(fileBytes(dir_ / "out1.json"));
        // Only the two computers already being processed are reported, each completed.
        EXPECT_EQ(j["lines"].size(), 2u) << j.dump();  // the two computers being processed, completed
        const std::string err = fileBytes(dir_ / "err1.txt");
        EXPECT_NE(err.find("Stopping after the computers being processed"), std::string::npos) << err;
        // The closing message counts the processed computers against all 19.
        EXPECT_NE(err.find("Cancelled: 2 of 19 computers processed"), std::string::npos) << err;
    }
    {
        qs::test::CliProcess child(args, dir_ / "out2.json", dir_ / "err2.txt");
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        child.interrupt();
        // The second interrupt comes 100 ms after the first, while the workers are still in their
        // start delay.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        child.interrupt();
        // Timing starts after the second interrupt, so the limit below measures only how quickly
        // the run stops.
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(child.wait(std::chrono::seconds(60)), 1);
        // Abandoned in their start delay: nothing of theirs is reported, and no 2-10 s wait.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
        const Json j = Json::parse(fileBytes(dir_ / "out2.json"));
        // Workers abandoned in their delay report no lines and no results.
        EXPECT_TRUE(j["lines"].empty()) << j.dump();
        EXPECT_TRUE(j["results"].empty());
        EXPECT_NE(fileBytes(dir_ / "err2.txt").find("Stopping now"), std::string::npos);
    }
}

}  // namespace
