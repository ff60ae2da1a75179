// The steps of one worker over a small lab: the texts each step writes to which channel under
// which settings, the failed-computers rows, the hive and the connection cleaned up, and the
// steps that used to end a computer without a word.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <stdexcept>

#include "RunLab.h"
#include "engine/MachineVariables.h"
#include "engine/ShortCutThread.h"
#include "support/LnkInfo.h"
#include "zyn/MachineName.h"
#include "zyn/NetApi.h"
#include "zyn/Registry.h"
#include "zyn/Service.h"
#include "zyn/UserProfile.h"

using namespace qs::engine;
using qs::test::CuedPlatform;
using qs::test::LabFixture;
using qs::test::RecordingReports;
using qs::test::Report;
namespace fs = std::filesystem;

namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;
using Lines = std::vector<std::pair<std::string, int>>;

// These texts are pinned by many tests below. The ping text appears even when pinging is switched
// off.
const std::string kAborted = "Operation Aborted";
const std::string kPinging = "Pinging for 3000ms response time";
const std::string kAllAborted = "All actions aborted for this computer";

// Every test starts from a freshly built run lab. CuedPlatform wraps the lab's platform so a test
// can hook registry and service calls and read counts such as registry unloads. The computer-name
// cache is reset once the platform is in place, and the operator-change test resets it again after
// reopening the lab.
class MachinePipelineTest : public ::testing::Test {
protected:
    MachinePipelineTest() {
        qs::test::buildRunLab(lab);
        cued = std::make_unique<CuedPlatform>(lab.platform());
        qs::zyn::ResetLocalComputerName();
    }

    // WG-KIOSK is queued under WORKGROUP and every other computer under CORP.
    WorkerJob job(const std::string& machine, RunAction action = RunAction::CreateShortcut) {
        WorkerJob j;
        j.machine = machine;
        j.domain = machine == "WG-KIOSK" ? "WORKGROUP" : "CORP";
        j.action = action;
        j.actionCaption = "Creating ShortCut";
        j.definition = qs::test::notepadDefinition();
        j.definitionName = j.definition.shortCutName;
        j.shellSpecialFolder = j.definition.shellSpecialFolder;
        j.startDelay = false;
        // The settings are copied here, so a test must change `settings` before it builds or runs
        // a job.
        j.settings = settings;
        return j;
    }

    // lastState is taken only after run() returns. If run() throws, lastState keeps the previous
    // run's state.
    RecordingReports run(const WorkerJob& j) {
        RecordingReports reports;
        MachinePipeline pipeline(j, reports);
        pipeline.run();
        lastState = pipeline.state();
        return reports;
    }

    RecordingReports run(const std::string& machine, RunAction action = RunAction::CreateShortcut) {
        return run(job(machine, action));
    }

    // Each lab computer's C: drive is a folder below the lab directory, so tests can check results
    // with plain filesystem calls.
    fs::path drive(const std::string& machine) const {
        return lab.dir() / "computers" / machine / "drives" / "C";
    }
    // jdoe is the user the lab has logged on. Tests pass admin, the operator, for computers where
    // nobody is logged on.
    fs::path desktopLink(const std::string& machine, const std::string& user = "jdoe") const {
        return drive(machine) / "Documents and Settings" / user / "Desktop" / "Notepad.lnk";
    }

    LabFixture lab;
    std::unique_ptr<CuedPlatform> cued;
    RunSettings settings;  // the defaults of a fresh installation
    // The pipeline state as it stood at the end of the last run().
    PipelineState lastState;
};

// ---- the path of a computer that works ----------------------------------------------------

TEST_F(MachinePipelineTest, OneWorkerFollowsEveryStepOfASuccessfulCreateInPaneAndLiveList) {
    // Default settings give a single worker, so every step writes both a pane text and a live
    // line.
    const auto r = run("PC-OK");

    // Pane and live texts alternate step by step. The results row comes before the success texts,
    // and one progress report of 100 closes the run. Each live line carries the domain, the
    // computer, the text and image 0 for success.
    const std::vector<Report> expected = {
        {"pane", {"Processing: <RED>PC-OK</RED>"}},
        {"pane", {"Pinging \\\\PC-OK"}},
        {"live", {"CORP", "PC-OK", kPinging}, 0},
        {"pane", {"Connect to Registry Successfull \\\\PC-OK"}},
        {"live", {"CORP", "PC-OK", "Connect to Registry Successfull"}, 0},
        {"pane", {"Query for interactive logon: PC-OK"}},
        {"live", {"CORP", "PC-OK", "Query for interactive logon"}, 0},
        {"pane", {"Fetch current user informations: PC-OK"}},
        {"live", {"CORP", "PC-OK", "Fetch current user informations"}, 0},
        {"pane", {"Fetch user variables: PC-OK"}},
        {"live", {"CORP", "PC-OK", "Fetch user variables"}, 0},
        {"result", {"PC-OK", "Creating Shortcut", "Notepad Link"}},
        {"pane", {"Create ShortCut Successfully \\\\PC-OK"}},
        {"live", {"CORP", "PC-OK", "Creating Shortcut Successfully - Notepad Link"}, 0},
        {"progress", {}, 100},
    };
    EXPECT_EQ(r.reports, expected);
    EXPECT_EQ(lastState.failText, "No Error");
    EXPECT_EQ(lastState.osLabel, "XP");
    EXPECT_EQ(lastState.userName, "jdoe");

    // The link is read back with the LnkInfo tool: exit code 0 means it parsed, and its output
    // must name notepad.exe.
    const auto info = qs::test::readWithLnkInfo(desktopLink("PC-OK"));
    ASSERT_EQ(info.exitCode, 0) << info.raw;
    EXPECT_NE(info.raw.find("notepad.exe"), std::string::npos) << info.raw;
}

// With several workers the live list stays empty, and the whole computer is told in one
// multi-tasking line: the caption followed by " - Finished", with image 0. Results rows are still
// written.
TEST_F(MachinePipelineTest, SeveralWorkersWriteOnlyTheProcessingTextAndOneMultiTaskingLine) {
    settings.multiThreads = 3;
    const auto r = run("PC-OK");
    EXPECT_EQ(r.paneTexts(), std::vector<std::string>{"Processing: <RED>PC-OK</RED>"});
    EXPECT_TRUE(r.of("live").empty());
    EXPECT_EQ(r.of("multi"),
              (std::vector<Report>{{"multi", {"CORP", "PC-OK", "Creating ShortCut - Finished"}, 0}}));
    EXPECT_EQ(r.rows(), (Rows{{"Creating Shortcut", "Notepad Link"}}));
}

TEST_F(MachinePipelineTest, LiveResultsOffKeepsThePaneButNotTheLiveList) {
    settings.liveResults = false;
    const auto r = run("PC-OK");
    EXPECT_TRUE(r.of("live").empty());
    // These are the seven pane texts of the single-worker path: processing, ping, registry, logon
    // query, user info, variables and the success text.
    EXPECT_EQ(r.paneTexts().size(), 7u);
    EXPECT_TRUE(r.of("multi").empty());
}

// PC-IDLE has nobody logged on. The loading row carries Operation Aborted as its second column,
// yet it is no failure: no failed-computers row follows. The hive is unloaded exactly once, its
// key is gone afterwards, and the final state no longer marks it loaded.
TEST_F(MachinePipelineTest, NobodyLoggedOnLoadsTheLastUsersHiveOnceAndUnloadsItAfterTheAction) {
    settings.multiThreads = 2;
    const auto r = run("PC-IDLE");
    EXPECT_EQ(r.rows(),
              (Rows{{"No Interactive Logon - Loading last logged in user registry hive before processing",
                     kAborted},
                    {"Creating Shortcut", "Notepad Link"},
                    {"No Interactive Logon", "Unloading current user registry hive after processing"}}));
    EXPECT_TRUE(r.failedReasons().empty());
    EXPECT_EQ(r.of("multi").at(0).fields[2], "Creating ShortCut - Finished");
    // Without a logged-on user the user folders are the operator's own, moved to the computer.
    EXPECT_TRUE(fs::exists(desktopLink("PC-IDLE", "admin")));
    EXPECT_EQ(cued->registry.unloads, 1);
    EXPECT_FALSE(qs::zyn::UserHiveKeyExists("PC-IDLE", LabFixture::corpSid(1106)));
    EXPECT_FALSE(lastState.hiveLoaded);
}

// The hive is loaded before the run. The pipeline must neither unload it nor fail on it, and it
// still writes its loading row.
TEST_F(MachinePipelineTest, AHiveThatWasAlreadyLoadedIsLeftToWhoeverLoadedIt) {
    // Another worker of the same run (the queue may hold a computer twice) holds the hive.
    std::string sid = LabFixture::corpSid(1106);
    std::string hiveFile;
    ASSERT_TRUE(qs::zyn::GetUserHiveFile("PC-IDLE", sid, hiveFile));
    ASSERT_TRUE(qs::zyn::LoadUserHive("PC-IDLE", hiveFile, sid));

    const auto r = run("PC-IDLE");
    EXPECT_EQ(cued->registry.unloads, 0);
    EXPECT_TRUE(qs::zyn::UserHiveKeyExists("PC-IDLE", sid));
    EXPECT_EQ(r.rows().front().first,
              "No Interactive Logon - Loading last logged in user registry hive before processing");
    EXPECT_TRUE(fs::exists(desktopLink("PC-IDLE", "admin")));
    // The test unloads the hive itself; this call succeeding also shows the pipeline left the hive
    // loaded.
    EXPECT_TRUE(qs::zyn::UnloadUserHive("PC-IDLE", sid));
}

// PC-NOPING does not answer pings, as the NoPing case shows. With pinging off it is not asked, the
// ping text is shown all the same, and the create succeeds.
TEST_F(MachinePipelineTest, PingingOffStillShowsThePingTextAndGoesOnToTheNextCheck) {
    settings.alwaysPing = false;
    const auto r = run("PC-NOPING");
    const auto live = r.liveTexts();
    ASSERT_GE(live.size(), 2u);
    EXPECT_EQ(live[0], (std::pair<std::string, int>{kPinging, 0}));
    EXPECT_EQ(live[1], (std::pair<std::string, int>{"Connect to Registry Successfull", 0}));
    EXPECT_EQ(r.rows(), (Rows{{"Creating Shortcut", "Notepad Link"}}));
}

// With default settings a stopped Remote Registry service is started, and it is still running
// after the run.
TEST_F(MachinePipelineTest, AStoppedRemoteRegistryIsStartedAndTheComputerGoesOn) {
    const auto r = run("PC-RRSTOP");
    EXPECT_EQ(r.rows(), (Rows{{"Creating Shortcut", "Notepad Link"}}));
    EXPECT_TRUE(qs::zyn::IsServiceRunning("PC-RRSTOP", "RemoteRegistry"));
}

// ---- every way a check ends a computer ----------------------------------------------------

struct FailureCase {
    // Used as the suffix of the test's name.
    const char* name;
    const char* machine;
    // Optional; null leaves the default settings.
    std::function<void(RunSettings&)> configure;
    Rows rows;
    std::string failReason;  // also the multi-tasking line's text
    Lines failureLive;       // the live lines after the ping text
    // One pane text that must appear somewhere among the pane texts.
    std::string failurePane;
};

// Runs the fixture once for each case instantiated below.
class PipelineFailureTest : public MachinePipelineTest, public ::testing::WithParamInterface<FailureCase> {};

// Each case runs twice on the same lab, first with one worker and then with two. run(machine)
// rebuilds the job, so each run sees the current settings.
TEST_P(PipelineFailureTest, EndsTheComputerWithItsTexts) {
    const FailureCase& c = GetParam();
    if (c.configure) c.configure(settings);

    // One worker: results, pane and live list.
    settings.multiThreads = 1;
    auto r = run(c.machine);
    EXPECT_EQ(r.rows(), c.rows);
    EXPECT_EQ(r.failedReasons(), std::vector<std::string>{c.failReason});
    // Each failed-computers row names the network provider, the computer at index 2, and the
    // upper-case action at index 4.
    for (const auto& failed : r.of("failed")) {
        EXPECT_EQ(failed.fields[0], "Microsoft Windows Network");
        EXPECT_EQ(failed.fields[2], c.machine);
        EXPECT_EQ(failed.fields[4], "CREATESHORTCUT");
    }
    auto live = r.liveTexts();
    ASSERT_FALSE(live.empty());
    // The ping text leads even when the ping fails.
    EXPECT_EQ(live.front(), (Lines::value_type{kPinging, 0}));
    // Only the last lines are compared, as many as the case lists. NoPing lists two, so the
    // failed-ping line and the all-aborted line must close the list. If fewer lines exist, the
    // whole list is taken and the sizes differ.
    const auto tail = Lines(
        live.end() - static_cast<std::ptrdiff_t>(std::min(live.size(), c.failureLive.size())), live.end());
    EXPECT_EQ(tail, c.failureLive);
    const auto panes = r.paneTexts();
    EXPECT_NE(std::find(panes.begin(), panes.end(), c.failurePane), panes.end()) << c.failurePane;
    EXPECT_FALSE(fs::exists(desktopLink(c.machine)));
    // A failed computer still reports progress, exactly once.
    EXPECT_EQ(r.of("progress").size(), 1u);

    // Several workers: one multi-tasking line with the reason, no live lines.
    settings.multiThreads = 2;
    r = run(c.machine);
    EXPECT_TRUE(r.of("live").empty());
    // The multi-tasking line carries the failure reason with image 1.
    EXPECT_EQ(r.of("multi"), (std::vector<Report>{{"multi", {"CORP", c.machine, c.failReason}, 1}}));
}

// The reason given for both registry cases and for an error while checking the connection.
const std::string kNoRegistry = "Failed to Connect to Remote Registry Service";

// RegistryRefused expects the failure right after the ping text, with no all-aborted line after
// it, while NoPing ends with one. NoAdminShare fails at the create step: its results row and its
// failed reason spell ShortCut with different capitals, and both are pinned.
INSTANTIATE_TEST_SUITE_P(Checks, PipelineFailureTest,
                         ::testing::Values(FailureCase{"NoPing",
                                                       "PC-NOPING",
                                                       nullptr,
                                                       {{"Failed to Ping Machine under 3000ms", kAborted}},
                                                       "Failed to Ping Machine under 3000ms",
                                                       {{"Failed to ping machine under 3000ms", 1},
                                                        {kAllAborted, 1}},
                                                       "Failed to ping machine under 3000ms \\\\PC-NOPING"},
                                           FailureCase{"RegistryRefused",
                                                       "PC-LOCKED",
                                                       nullptr,
                                                       {{kNoRegistry, kAborted}},
                                                       kNoRegistry,
                                                       {{kPinging, 0}, {kNoRegistry, 1}},
                                                       kNoRegistry + " \\\\PC-LOCKED"},
                                           FailureCase{"RegistryServiceCannotStart",
                                                       "PC-RRDIS",
                                                       nullptr,
                                                       {{kNoRegistry, kAborted}},
                                                       kNoRegistry,
                                                       {{kNoRegistry, 1}},
                                                       kNoRegistry + " \\\\PC-RRDIS"},
                                           FailureCase{"RegistryServiceNotRunning",
                                                       "PC-RRSTOP",
                                                       [](RunSettings& s) {
                                                           // With starting switched off and the running check
                                                           // on, the stopped service ends the computer instead
                                                           // of being started.
                                                           s.startRegistryService = false;
                                                           s.checkForRRSRunning = true;
                                                       },
                                                       {{"Remote Registry Service not Started", kAborted}},
                                                       "Remote Registry Service not Started",
                                                       {{"Remote Registry Service not Started", 1}},
                                                       "Remote Registry Service not Started \\\\PC-RRSTOP"},
                                           FailureCase{"NoAdminShare",
                                                       "PC-NOSHARE",
                                                       nullptr,
                                                       {{"Failed to Create Shortcut", "Notepad Link"}},
                                                       "Failed to Create ShortCut - Notepad Link",
                                                       {{"Fetch user variables", 0},
                                                        {"Failed to Create Shortcut - Notepad Link", 1}},
                                                       "Failed to Create Shortcut \\\\PC-NOSHARE"}),
                         [](const auto& param) { return std::string(param.param.name); });

// An unknown special-folder name resolves to no folder, so the create fails with the definition's
// failed reason.
TEST_F(MachinePipelineTest, AnUnknownLocationNameLeavesNoFolderAndTheCreateFails) {
    auto j = job("PC-OK");
    j.shellSpecialFolder = "rsfNowhere";
    const auto r = run(j);
    EXPECT_EQ(lastState.destinationFolder, "");
    EXPECT_EQ(r.failedReasons(), std::vector<std::string>{"Failed to Create ShortCut - Notepad Link"});
}

// A link name that climbs two folders up out of its folder is refused. The walk over the whole
// drive then shows no link was written anywhere.
TEST_F(MachinePipelineTest, ADefinitionWhoseLinkNameLeavesItsFolderIsRefusedOnTheComputer) {
    auto j = job("PC-OK");
    j.definition.linkName = "..\\..\\Startup\\Evil";
    const auto r = run(j);
    EXPECT_EQ(r.rows(), (Rows{{"Failed to Create Shortcut", "Notepad Link"}}));
    EXPECT_EQ(r.failedReasons(), std::vector<std::string>{"Failed to Create ShortCut - Notepad Link"});
    for (const auto& entry : fs::recursive_directory_iterator(drive("PC-OK")))
        EXPECT_NE(entry.path().extension(), ".lnk") << entry.path();
}

// ---- alternate credentials and the domain check --------------------------------------------

TEST_F(MachinePipelineTest, AnAlternateCredentialOpensTheComputerAndTheConnectionIsCancelledAfterwards) {
    // The credential's setup text follows the ping text directly, no failure is recorded, and all
    // 44 variable lines come back.
    auto j = job("WG-KIOSK", RunAction::FetchVariables);
    j.credential = WorkerCredential("WG-KIOSK\\Administrator", "kiosk-pass");
    const auto r = run(j);
    const auto live = r.liveTexts();
    ASSERT_GE(live.size(), 2u);
    EXPECT_EQ(live[1], (Lines::value_type{"Initialize Alternate Credential", 0}));
    const auto panes = r.paneTexts();
    EXPECT_NE(std::find(panes.begin(), panes.end(), "Initialize Alternate Credential \\\\WG-KIOSK"),
              panes.end());
    EXPECT_TRUE(r.failedReasons().empty());
    EXPECT_EQ(r.of("variable").size(), 44u);
    // The operator alone is not let in again: the credential's connection is gone.
    EXPECT_FALSE(qs::zyn::CanConnectRegistry("WG-KIOSK"));
}

// The one-computer variables fetch opens a computer the way a run does: the credential only
// when the operator's own rights are not enough, and the connection gone afterwards.
TEST_F(MachinePipelineTest, OneComputersVariablesAreFetchedWithItsDomainsCredential) {
    // The same result and error objects serve all three calls. No credential fails with some
    // error, a wrong password fails with the credential setup text, and the right one returns 44
    // lines with the kiosk's user.
    MachineVariables result;
    std::string error;
    EXPECT_FALSE(FetchMachineVariables("WG-KIOSK", "WORKGROUP", result, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(FetchMachineVariables("WG-KIOSK", "WORKGROUP", result, error,
                                       WorkerCredential("WG-KIOSK\\Administrator", "wrong")));
    EXPECT_EQ(error, "Initialize Alternate Credential Failed");
    ASSERT_TRUE(FetchMachineVariables("WG-KIOSK", "WORKGROUP", result, error,
                                      WorkerCredential("WG-KIOSK\\Administrator", "kiosk-pass")))
        << error;
    EXPECT_EQ(result.lines.size(), 44u);
    EXPECT_EQ(result.userName, "kiosk");
    EXPECT_FALSE(qs::zyn::CanConnectRegistry("WG-KIOSK"));
}

// A wrong password ends the computer like a failed check: an aborted row, a failed row naming
// FETCHVARIABLES, the failure and all-aborted lines last, and no variables.
TEST_F(MachinePipelineTest, AWrongAlternatePasswordEndsTheComputer) {
    auto j = job("WG-KIOSK", RunAction::FetchVariables);
    j.credential = WorkerCredential("WG-KIOSK\\Administrator", "wrong");
    const auto r = run(j);
    EXPECT_EQ(r.rows(), (Rows{{"Initialize Alternate Credential Failed", kAborted}}));
    EXPECT_EQ(r.failedReasons(), std::vector<std::string>{"Initialize Alternate Credential Failed"});
    EXPECT_EQ(r.of("failed").at(0).fields[4], "FETCHVARIABLES");
    const auto live = r.liveTexts();
    EXPECT_EQ(Lines(live.end() - 2, live.end()),
              (Lines{{"Initialize Alternate Credential Failed", 1}, {kAllAborted, 1}}));
    EXPECT_TRUE(r.of("variable").empty());
}

TEST_F(MachinePipelineTest, WithoutACredentialRowTheOperatorsOwnRightsAreUsed) {
    const auto r = run("PC-OK");
    EXPECT_EQ(r.rows(), (Rows{{"Creating Shortcut", "Notepad Link"}}));
    // No live text mentions an alternate credential when the job carries none.
    for (const auto& [text, image] : r.liveTexts()) EXPECT_EQ(text.find("Alternate"), std::string::npos);
}

// The first run uses the lab's default operator and succeeds. The operator is then made a local
// account of WG-KIOSK and the lab is reopened: the old CuedPlatform is released first, a new one
// wraps the reopened platform, and the name cache is reset. The same computer is then refused,
// with the text below as its row, its failed reason and its last live line.
TEST_F(MachinePipelineTest, AnOperatorOutsideAnyDomainIsRefusedADomainMember) {
    settings.enableWorkDomainCheck = true;
    // The registry check comes first and would refuse the stranger on its own.
    settings.checkForAdminPrivilege = false;
    EXPECT_EQ(run("PC-OK").rows(), (Rows{{"Creating Shortcut", "Notepad Link"}}));

    lab.labJson()["operator"] = {{"computer", "WG-KIOSK"}, {"user", "kiosk"}, {"domain", "WG-KIOSK"}};
    cued.reset();
    lab.open(LabFixture::zeroLatency());
    cued = std::make_unique<CuedPlatform>(lab.platform());
    qs::zyn::ResetLocalComputerName();
    const std::string text =
        "Failed to assign privileges to a machine that is part of a domain and you not!, please log in as a "
        "domain "
        "administrator";
    const auto r = run("PC-OK");
    EXPECT_EQ(r.rows(), (Rows{{text, kAborted}}));
    EXPECT_EQ(r.failedReasons(), std::vector<std::string>{text});
    EXPECT_EQ(r.liveTexts().back(), (Lines::value_type{text, 1}));
}

// ---- errors raised inside a step ------------------------------------------------------------

TEST_F(MachinePipelineTest, AnErrorWhileCheckingTheRegistryConnectionIsRecordedAsAQueryFailure) {
    // Throwing from the connection hook turns the step into a query failure. The row names the
    // query, but the failed-computers reason is the plain registry failure.
    cued->registry.onConnect = [](const std::string&) -> std::optional<qs::platform::Status> {
        throw std::runtime_error("RPC gone");
    };
    const auto r = run("PC-OK");
    EXPECT_EQ(r.rows(), (Rows{{"Failed to Query Administrator Rights Check to Remote Registry", kAborted}}));
    EXPECT_EQ(r.failedReasons(), std::vector<std::string>{kNoRegistry});
    EXPECT_EQ(r.liveTexts().back(),
              (Lines::value_type{"Failed to Query Administrator Rights Check to Remote Registry", 1}));
}

TEST_F(MachinePipelineTest, AnErrorWhileAskingTheRegistryServiceIsAQueryFailure) {
    settings.startRegistryService = false;
    settings.checkForRRSRunning = true;
    // Opening the service manager throws. The row names the query failure, while the failed reason
    // is the not-started text.
    cued->services.onOpenManager = [] { throw std::runtime_error("SCM gone"); };
    const auto r = run("PC-OK");
    EXPECT_EQ(r.rows(), (Rows{{"Failed to Query Remote Registry Service is Started", kAborted}}));
    EXPECT_EQ(r.failedReasons(), std::vector<std::string>{"Remote Registry Service not Started"});
}

// Only the first manager open throws. The start failure is recorded as a failed reason and in the
// multi-tasking line with image 1, yet the computer goes on and the link is created.
TEST_F(MachinePipelineTest, AnErrorWhileStartingTheRegistryServiceIsListedButTheComputerGoesOn) {
    settings.multiThreads = 2;
    int calls = 0;
    cued->services.onOpenManager = [&] {
        if (++calls == 1) throw std::runtime_error("SCM gone");
    };
    const auto r = run("PC-OK");
    EXPECT_EQ(r.rows(), (Rows{{"Creating Shortcut", "Notepad Link"}}));
    EXPECT_EQ(r.failedReasons(), std::vector<std::string>{"Failed to start Remote Registry service"});
    EXPECT_EQ(r.of("multi").at(0).fields[2], "Failed to start Remote Registry service");
    EXPECT_EQ(r.of("multi").at(0).image, 1);
    EXPECT_TRUE(fs::exists(desktopLink("PC-OK")));
}

TEST_F(MachinePipelineTest, AnErrorInTheSecondLogonQuestionIsAFailureNotASilentEnd) {
    settings.multiThreads = 2;
    int questions = 0;
    // Counts only opens of keys ending in _Classes; requiring a size above 8 skips a key that is
    // just that suffix. The second such open throws. Returning nullopt leaves every other open to
    // the lab, as missingKey below also relies on.
    cued->registry.onOpen = [&](const std::string& subKey) -> std::optional<qs::platform::Status> {
        if (subKey.size() > 8 && subKey.substr(subKey.size() - 8) == "_Classes" && ++questions == 2)
            throw std::runtime_error("registry gone");
        return std::nullopt;
    };
    // The error ends the computer with its own failure, and nothing is unloaded.
    const auto r = run("PC-IDLE");
    EXPECT_EQ(r.rows(), (Rows{{"Failed to Fetch Current User Info", kAborted}}));
    EXPECT_EQ(r.failedReasons(), std::vector<std::string>{"Failed to Fetch Current User Info"});
    EXPECT_EQ(r.of("multi").at(0).fields[2], "Failed to Fetch Current User Info");
    EXPECT_EQ(cued->registry.unloads, 0);
}

TEST_F(MachinePipelineTest, AnErrorWhileLoadingTheHiveEndsTheComputerWithoutPaneOrLiveText) {
    // A throwing hive load ends the computer with a row and a failed reason only. The last live
    // line is still the user-info step, with image 0.
    cued->registry.onLoad = [] { throw std::runtime_error("hive service gone"); };
    const auto r = run("PC-IDLE");
    EXPECT_EQ(r.rows(), (Rows{{"Failed to Load Profile Image to Registry Hive", kAborted}}));
    EXPECT_EQ(r.failedReasons(), std::vector<std::string>{"Failed to Load Profile Image to Registry Hive"});
    EXPECT_EQ(r.liveTexts().back(), (Lines::value_type{"Fetch current user informations", 0}));
}

TEST_F(MachinePipelineTest, AnErrorWhileAskingForTheSystemIsAFailureAndTheHiveIsStillUnloaded) {
    settings.multiThreads = 2;
    bool hiveLoaded = false;
    // The flag lets the hook throw only on system queries made after the hive is loaded.
    cued->registry.onLoad = [&] { hiveLoaded = true; };
    cued->registry.onOpen = [&](const std::string& subKey) -> std::optional<qs::platform::Status> {
        if (hiveLoaded && subKey == "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion")
            throw std::runtime_error("registry gone");
        return std::nullopt;
    };
    const auto r = run("PC-IDLE");
    // The loading row, the failure and the unloading row appear in that order, so the hive loaded
    // before the error is unloaded anyway.
    EXPECT_EQ(r.rows(),
              (Rows{{"No Interactive Logon - Loading last logged in user registry hive before processing",
                     kAborted},
                    {"Failed to Query Installed OS", kAborted},
                    {"No Interactive Logon", "Unloading current user registry hive after processing"}}));
    EXPECT_EQ(r.failedReasons(), std::vector<std::string>{"Failed to Query Installed OS"});
    EXPECT_EQ(r.of("multi").at(0), (Report{"multi", {"CORP", "PC-IDLE", "Failed to Query Installed OS"}, 1}));
    // The hook is cleared so the key check below reaches the lab without it.
    cued->registry.onOpen = nullptr;
    EXPECT_FALSE(qs::zyn::UserHiveKeyExists("PC-IDLE", LabFixture::corpSid(1106)));
}

// Nobody logged on, and yet no hive to load: the last user is unknown, has no profile, or has
// logged on since the logon question. Nothing is loaded or unloaded, and the computer goes on
// with the operator's own folders as the rules for an unused computer have it.
struct NoHiveCase {
    // `name` is the test-name suffix and `machine` the computer to run. `arrange` removes the
    // missing piece from the lab or hides it through the cued registry.
    const char* name;
    const char* machine;
    std::function<void(LabFixture& lab, qs::test::CuedRegistry& registry)> arrange;
};

// Lets gtest print a case by its name.
void PrintTo(const NoHiveCase& c, std::ostream* os) {
    *os << c.name;
}

// The key is missing for its first `opens` opens (every open when 0).
void missingKey(qs::test::CuedRegistry& registry, const std::string& key, int opens = 0) {
    // `seen` counts matching opens only. With opens 2, the first two matching opens get
    // file-not-found, and the third sees seen 3, which is above 2, so it reaches the lab. With
    // opens 0 the second test short-circuits, so every matching open fails.
    registry.onOpen = [key, opens,
                       seen = 0](const std::string& subKey) mutable -> std::optional<qs::platform::Status> {
        if (subKey != key || (opens != 0 && ++seen > opens)) return std::nullopt;
        return qs::platform::kErrorFileNotFound;
    };
}

class NoHiveToLoadTest : public MachinePipelineTest, public ::testing::WithParamInterface<NoHiveCase> {};

TEST_P(NoHiveToLoadTest, TheComputerGoesOnWithoutLoadingAnything) {
    const NoHiveCase& c = GetParam();
    // The arrangement runs before loads are counted. No unloading row appears, and no load or
    // unload happens.
    c.arrange(lab, cued->registry);
    int loads = 0;
    cued->registry.onLoad = [&] { ++loads; };

    const auto r = run(c.machine);
    EXPECT_EQ(r.rows(),
              (Rows{{"No Interactive Logon - Loading last logged in user registry hive before processing",
                     kAborted},
                    {"Creating Shortcut", "Notepad Link"}}));
    EXPECT_TRUE(r.failedReasons().empty());
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(cued->registry.unloads, 0);
    EXPECT_FALSE(lastState.hiveLoaded);
    // The user folders fall back to the operator's.
    EXPECT_TRUE(fs::exists(desktopLink(c.machine, "admin")));
}

// Unknown removes the last user's name from Winlogon. WithoutProfile hides that user's profile
// entry on every open.
INSTANTIATE_TEST_SUITE_P(
    LastUser, NoHiveToLoadTest,
    ::testing::Values(NoHiveCase{"Unknown", "PC-IDLE",
                                 [](LabFixture& lab, qs::test::CuedRegistry&) {
                                     lab.deleteValue(
                                         "PC-IDLE",
                                         "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
                                         "DefaultUserName");
                                 }},
                      NoHiveCase{"WithoutProfile", "PC-IDLE",
                                 [](LabFixture&, qs::test::CuedRegistry& registry) {
                                     missingKey(
                                         registry,
                                         "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" +
                                             LabFixture::corpSid(1106));
                                 }},
                      // Both logon questions miss the user's classes key; the user's own question finds it.
                      NoHiveCase{"LoggedOnSince", "PC-OK",
                                 [](LabFixture&, qs::test::CuedRegistry& registry) {
                                     missingKey(registry, LabFixture::corpSid(1106) + "_Classes", 2);
                                 }}),
    [](const ::testing::TestParamInfo<NoHiveCase>& param) { return std::string(param.param.name); });

// An error of no standard type leaves run() at once, past the closing steps: the hive the worker
// loaded goes all the same.
TEST_F(MachinePipelineTest, AWorkerLeftByAnErrorOfNoStandardTypeStillUnloadsItsHive) {
    // The flag makes the throw land only after the hive is loaded, and the ASSERT confirms it did.
    bool hiveLoaded = false;
    cued->registry.onLoad = [&] { hiveLoaded = true; };
    cued->registry.onOpen = [&](const std::string& subKey) -> std::optional<qs::platform::Status> {
        // An int is of no standard exception type. EXPECT_THROW shows run() passes it on, and the
        // single unload shows the loaded hive was released on the way out.
        if (hiveLoaded && subKey == "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion") throw 42;
        return std::nullopt;
    };
    EXPECT_THROW(run("PC-IDLE"), int);
    ASSERT_TRUE(hiveLoaded);
    cued->registry.onOpen = nullptr;
    EXPECT_EQ(cued->registry.unloads, 1);
    EXPECT_FALSE(qs::zyn::UserHiveKeyExists("PC-IDLE", LabFixture::corpSid(1106)));
}

// ---- the action steps ------------------------------------------------------------------------

TEST_F(MachinePipelineTest, RemoveTakesTheLinkAwayAndSaysSoTwice) {
    // A first run creates the link that the removal then takes away.
    run("PC-OK");
    ASSERT_TRUE(fs::exists(desktopLink("PC-OK")));
    const auto r = run("PC-OK", RunAction::RemoveShortcut);
    EXPECT_FALSE(fs::exists(desktopLink("PC-OK")));
    EXPECT_EQ(r.rows(), (Rows{{"Removing Shortcut", "Notepad Link"}}));
    const auto live = r.liveTexts();
    // A removal writes a success line for the definition and then a general one, both with image
    // 0, and the pane does the same.
    EXPECT_EQ(Lines(live.end() - 2, live.end()), (Lines{{"Removing Shortcut Successfully - Notepad Link", 0},
                                                        {"Remove ShortCut Successfully", 0}}));
    const auto panes = r.paneTexts();
    EXPECT_EQ(std::vector<std::string>(panes.end() - 2, panes.end()),
              (std::vector<std::string>{"Removing Shortcut Successfully \\\\PC-OK",
                                        "Remove ShortCut Successfully \\\\PC-OK"}));
}

TEST_F(MachinePipelineTest, AFailedRemovalShowsNoRemovedText) {
    // On a fresh lab there is no link to remove, so the removal fails and neither success text
    // appears.
    const auto r = run("PC-OK", RunAction::RemoveShortcut);
    EXPECT_EQ(r.rows(), (Rows{{"Failed to Remove Shortcut", "Notepad Link"}}));
    EXPECT_EQ(r.failedReasons(), std::vector<std::string>{"Failed to Remove Shortcut - Notepad Link"});
    EXPECT_EQ(r.of("failed").at(0).fields[4], "REMOVESHORTCUT");
    for (const auto& [text, image] : r.liveTexts())
        EXPECT_EQ(text.find("Remove ShortCut Successfully"), std::string::npos);
}

// Each copy kind is created, removed, and then removed again; the third run fails because nothing
// is left.
TEST_F(MachinePipelineTest, FileAndDirectoryCopiesUseTheirOwnWordsBothWays) {
    // The sources lie on the operator's own computer.
    const fs::path source = drive("ADMIN01") / "Deploy";
    fs::create_directories(source / "Kit" / "sub");
    std::ofstream(source / "Tools.lnk") << "link bytes";
    std::ofstream(source / "Kit" / "sub" / "a.txt") << "a";
    // A copied link file needs its folder; the Normal create is the one that makes folders.
    fs::create_directories(desktopLink("PC-OK").parent_path());
    std::ofstream(source / "Kit" / "sub" / "a.txt") << "a";

    struct Case {
        qs::definitions::DefinitionKind kind;
        std::string created;             // below jdoe's Desktop
        std::vector<std::string> words;  // create ok, create live, remove ok, remove live, remove fail reason
    };
    const std::vector<Case> cases = {
        {qs::definitions::DefinitionKind::FileCopy,
         "Tools.lnk",
         {"Creating File Shortcut", "Creating File Shortcut Successfully - Kit Def", "Removing File Shortcut",
          "Removing File Shortcut Successfully - Kit Def", "Failed to Remove File Shortcut - Kit Def"}},
        {qs::definitions::DefinitionKind::DirectoryCopy,
         "Kit/sub/a.txt",
         {"Creating Directory Shortcut", "Creating Directory Shortcut Successfully - Kit Def",
          "Removing Directory Shortcut", "Removing Directory Shortcut Successfully - Kit Def",
          "Failed to Remove Directory Shortcut - Kit Def"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        auto j = job("PC-OK");
        j.definition.kind = c.kind;
        // Sets both the definition's name and the job's to Kit Def.
        j.definition.shortCutName = j.definitionName = "Kit Def";
        j.definition.sourceLinkFileName = "C:\\Deploy\\Tools.lnk";
        j.definition.sourceDirectory = "C:\\Deploy\\Kit";

        auto r = run(j);
        // The results row and the live line use the kind's own words.
        EXPECT_EQ(r.rows(), (Rows{{c.words[0], "Kit Def"}}));
        EXPECT_EQ(r.liveTexts().back(), (Lines::value_type{c.words[1], 0}));
        EXPECT_TRUE(fs::exists(desktopLink("PC-OK").parent_path() / c.created));

        j.action = RunAction::RemoveShortcut;
        r = run(j);
        EXPECT_EQ(r.rows(), (Rows{{c.words[2], "Kit Def"}}));
        // The last live line of a removal is the general one for either kind.
        EXPECT_EQ(r.liveTexts().back(), (Lines::value_type{"Remove ShortCut Successfully", 0}));
        EXPECT_FALSE(fs::exists(desktopLink("PC-OK").parent_path() / c.created));

        // Removing again finds nothing and fails with the kind's own reason.
        r = run(j);
        EXPECT_EQ(r.failedReasons(), std::vector<std::string>{c.words[4]});
    }
    // The directory source survives both the copy and the removal.
    EXPECT_TRUE(fs::exists(source / "Kit" / "sub" / "a.txt"));
}

// Runs with two workers. The first of the 44 lines maps %rootdir% to the computer's admin share;
// there is no results row, the multi-tasking line says Finished, and no link is made.
TEST_F(MachinePipelineTest, FetchVariablesShowsFortyFourLinesAndChangesNothing) {
    settings.multiThreads = 2;
    auto j = job("PC-OK", RunAction::FetchVariables);
    j.actionCaption = "Fetching Variables";
    const auto r = run(j);
    const auto lines = r.of("variable");
    ASSERT_EQ(lines.size(), 44u);
    EXPECT_EQ(lines[0].fields, (std::vector<std::string>{"CORP", "PC-OK", "%rootdir%", "\\\\PC-OK\\C$"}));
    EXPECT_TRUE(r.rows().empty());
    EXPECT_EQ(r.of("multi").at(0).fields[2], "Fetching Variables - Finished");
    EXPECT_FALSE(fs::exists(desktopLink("PC-OK")));
}

// All three runs share one finished counter over a queue of three rows, so the percents fit
// finished × 100 / 3 truncated: 1 gives 33, 2 gives 66 and 3 gives 100. PC-LOCKED fails each time,
// and failures count too.
TEST_F(MachinePipelineTest, ProgressCountsEveryFinishedComputerOfTheRunAndTruncates) {
    auto j = job("PC-LOCKED");
    j.finishedCount = std::make_shared<std::atomic<int>>(0);
    j.queueRows = 3;
    std::vector<int> percents;
    for (int i = 0; i < 3; ++i) percents.push_back(run(j).of("progress").at(0).image);
    EXPECT_EQ(percents, (std::vector<int>{33, 66, 100}));
}

// The lab is reopened with waits kept at their requested length and passed to a sleeper that
// records them.
TEST_F(MachinePipelineTest, TheStartDelayIsDrawnBetween2000And9999Milliseconds) {
    std::vector<std::chrono::milliseconds> waits;
    // The lab scales every wait of the program by its latency factor; 1 keeps them as asked.
    auto options = LabFixture::zeroLatency();
    options.latencyFactor = 1;
    options.sleeper = [&](std::chrono::milliseconds d) {
        waits.push_back(d);
        return true;
    };
    cued.reset();
    lab.open(options);
    cued = std::make_unique<CuedPlatform>(lab.platform());
    auto j = job("PC-LOCKED");
    j.startDelay = true;
    // Apart from the start delay the lab only waits for ping round trips of a millisecond or two.
    const auto startDelays = [&] {
        std::vector<long> out;
        for (auto w : waits)
            if (w.count() > 100) out.push_back(static_cast<long>(w.count()));
        return out;
    };
    // Twenty runs must give twenty delays inside the range. The final run without the delay must
    // add none.
    for (int i = 0; i < 20; ++i) run(j);
    const auto delays = startDelays();
    ASSERT_EQ(delays.size(), 20u);
    for (long d : delays) {
        EXPECT_GE(d, 2000);
        EXPECT_LE(d, 9999);
    }
    // A minimum that differs from the maximum shows the delay varies between runs.
    EXPECT_NE(*std::min_element(delays.begin(), delays.end()),
              *std::max_element(delays.begin(), delays.end()));
    j.startDelay = false;
    run(j);
    EXPECT_EQ(startDelays().size(), 20u);
}

}  // namespace
