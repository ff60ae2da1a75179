// A user of a managed computer sets the folders the administrator's work goes to: the logged-on
// user's Shell Folders under HKEY_USERS are theirs to change. Through the whole pipeline, one lab
// computer per value: the work goes only where the folder stands for, and a refused folder ends
// the computer with a results row and a failed-computers row that say why.

#include <gtest/gtest.h>

#include <filesystem>

#include "RunLab.h"
#include "engine/ShortCutThread.h"
#include "zyn/MachineName.h"

using namespace qs::engine;
using qs::test::LabFixture;
using qs::test::RecordingReports;
namespace fs = std::filesystem;

namespace {

struct DesktopCase {
    const char* computer;
    const char* desktop;  // the Shell Folders value the user set
    bool followServerFolders;
    // Where the link lands, below the lab's computers folder; empty when the folder is refused.
    const char* link;
    const char* why;  // part of the refusal
};

const DesktopCase kCases[] = {
    {"PC-SYS32", "C:\\WINDOWS\\system32", false, "", "lies outside the user's profile folder"},
    {"PC-STARTUP", "C:\\Documents and Settings\\All Users\\Start Menu\\Programs\\Startup", false, "",
     "lies outside the user's profile folder C:\\Documents and Settings\\jdoe"},
    {"PC-OTHER", "C:\\Documents and Settings\\admin\\Start Menu\\Programs\\Startup", false, "",
     "lies outside the user's profile folder"},
    {"PC-DRIVEREL", "C:x", false, "", "relative to the current folder of drive C:"},
    {"PC-DOTDOT", "C:\\Documents and Settings\\jdoe\\..\\..\\WINDOWS", false, "",
     "lies outside the user's profile folder"},
    {"PC-EVIL-OFF", "\\\\EVIL\\DROP\\jdoe", false, "", "the settings do not allow following such folders"},
    {"PC-EVIL-ON", "\\\\EVIL\\DROP\\jdoe", true, "", "\\\\EVIL is not a computer of the domain CORP"},
    {"PC-EVIL-IP", "\\\\10.0.0.99\\DROP\\jdoe", true, "", "is not named by a plain computer name"},
    {"PC-FS-OFF", "\\\\FS01\\HOME$\\jdoe\\Desktop", false, "",
     "the settings do not allow following such folders"},
    {"PC-FS-ON", "\\\\FS01\\HOME$\\jdoe\\Desktop", true, "FS01/drives/C/Home/jdoe/Desktop/Notepad.lnk", ""},
    {"PC-REDIRECTED", "c:\\documents and settings\\jdoe\\Redirected\\.\\Desktop", false,
     "PC-REDIRECTED/drives/C/Documents and Settings/jdoe/Redirected/Desktop/Notepad.lnk", ""},
};

std::string desktopHive(const std::string& desktop) {
    std::string escaped;
    for (char c : desktop) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders]\n"
           "\"Desktop\"=\"" +
           escaped + "\"\n";
}

class DestinationFolderTest : public ::testing::Test {
protected:
    DestinationFolderTest() {
        qs::test::buildRunLab(lab);
        for (const auto& c : kCases)
            lab.computer(c.computer)
                .reg(std::string(qs::test::kRunMachineBase) + qs::test::runWinlogon("jdoe"))
                .loggedOn("CORP\\jdoe", LabFixture::corpSid(1106), desktopHive(c.desktop));
        // A file server of CORP (its computer account is in the domain) and one that is not.
        lab.labJson()["domains"][0]["accounts"].push_back({{"name", "FS01$"}, {"rid", 1300}});
        lab.computer("FS01").json()["shares"] = {{"HOME$", "C:\\Home"}};
        lab.computer("FS01").file("C/Home/jdoe/Desktop/desktop.ini", "");
        lab.computer("EVIL").workgroup("EVILNET").json()["shares"] = {{"DROP", "C:\\Drop"}};
        lab.computer("EVIL").file("C/Drop/jdoe/desktop.ini", "");
        // What an earlier run left in System32: a removal must not take it either.
        lab.computer("PC-SYS32").file("C/WINDOWS/system32/Notepad.lnk", "not ours");
        platform = std::make_unique<qs::platform::ScopedPlatform>(lab.platform());
        qs::zyn::ResetLocalComputerName();
    }

    RecordingReports run(const DesktopCase& c, RunAction action = RunAction::CreateShortcut) {
        WorkerJob job;
        job.machine = c.computer;
        job.domain = "CORP";
        job.action = action;
        job.actionCaption = "Creating ShortCut";
        job.definition = qs::test::notepadDefinition("rsfDeskTop");
        job.definitionName = job.definition.shortCutName;
        job.shellSpecialFolder = job.definition.shellSpecialFolder;
        job.startDelay = false;
        job.settings.followServerFolders = c.followServerFolders;
        RecordingReports reports;
        MachinePipeline pipeline(job, reports);
        pipeline.run();
        return reports;
    }

    fs::path computers() const { return lab.dir() / "computers"; }

    std::size_t linksBelow(const fs::path& folder) const {
        std::size_t links = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.path().extension() == ".lnk") ++links;
        return links;
    }

    LabFixture lab;
    std::unique_ptr<qs::platform::ScopedPlatform> platform;
};

TEST_F(DestinationFolderTest, TheLinkGoesOnlyWhereTheUsersFolderStandsFor) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.computer);
        const RecordingReports r = run(c);
        const auto rows = r.rows();
        if (*c.link != '\0') {
            EXPECT_TRUE(fs::exists(computers() / c.link)) << c.link;
            EXPECT_TRUE(r.failedReasons().empty());
            ASSERT_FALSE(rows.empty());
            EXPECT_EQ(rows.back(),
                      std::make_pair(std::string("Creating Shortcut"), std::string("Notepad Link")));
            continue;
        }
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].first, "Destination Folder Refused");
        EXPECT_NE(rows[0].second.find(c.why), std::string::npos) << rows[0].second;
        EXPECT_NE(rows[0].second.find(c.desktop), std::string::npos)
            << "the value is named: " << rows[0].second;
        ASSERT_EQ(r.failedReasons().size(), 1u);
        EXPECT_EQ(r.failedReasons()[0], "Destination Folder Refused - " + rows[0].second);
        EXPECT_EQ(r.of("failed")[0].fields[4], "CREATESHORTCUT") << "Re-Apply runs the same action";
        const auto live = r.liveTexts();
        ASSERT_GE(live.size(), 2u);
        EXPECT_EQ(live[live.size() - 2], std::make_pair("Destination Folder Refused - " + rows[0].second, 1));
        EXPECT_EQ(live.back(), std::make_pair(std::string("All actions aborted for this computer"), 1));
        EXPECT_EQ(linksBelow(computers() / c.computer / "drives"),
                  std::string(c.computer) == "PC-SYS32" ? 1u : 0u)
            << "nothing written on the computer";
    }
    EXPECT_EQ(linksBelow(computers() / "EVIL"), 0u);
    // Not even asked: a connection to it would have offered the administrator's credentials.
    for (const auto& call : lab.script().calls()) EXPECT_NE(call.computer, "EVIL") << call.call;
}

TEST_F(DestinationFolderTest, ARemovalThroughARefusedFolderRemovesNothing) {
    const RecordingReports r = run(kCases[0], RunAction::RemoveShortcut);
    ASSERT_EQ(r.failedReasons().size(), 1u);
    EXPECT_EQ(r.of("failed")[0].fields[4], "REMOVESHORTCUT");
    EXPECT_TRUE(fs::exists(computers() / "PC-SYS32/drives/C/WINDOWS/system32/Notepad.lnk"));
}

}  // namespace
