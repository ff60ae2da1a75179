// The computers that docs/lab-format.md offers to copy work as it says: the test builds them
// from the text of the document itself (its `file=` and `merge=` blocks), so the document and
// the test cannot drift apart, and checks every one of the 44 Fetch Variables lines.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunCli.h"
#include "support/TestDirectory.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// One fenced block of the Markdown document.
struct DocBlock {
    std::string info;  // what follows the opening fence: "json file=computers/..."
    // The lines between the fences, each ending with "\n". The fence lines themselves are left
    // out.
    std::string text;
};

// Collects fenced blocks in document order. A line starting with ``` either opens a block, storing
// the rest of the line as its info, or closes the open one. Lines outside blocks are skipped. A
// block never closed runs to the end of the file. The pointer into blocks stays valid because
// push_back happens only while no block is open.
std::vector<DocBlock> fencedBlocks(const fs::path& markdown) {
    std::ifstream in(markdown);
    std::vector<DocBlock> blocks;
    std::string line;
    DocBlock* open = nullptr;
    while (std::getline(in, line)) {
        if (line.rfind("```", 0) == 0) {
            if (open) {
                open = nullptr;
            } else {
                blocks.push_back({line.substr(3), {}});
                open = &blocks.back();
            }
            continue;
        }
        if (open) open->text += line + "\n";
    }
    return blocks;
}

// The value of `key=` in a block's info string ("json file=a/b c.json" gives "a/b c.json" for
// "file": the value runs to the end, since paths hold blanks).
std::string attribute(const std::string& info, const std::string& key) {
    // The leading blank keeps a key from matching in the middle of another word. For "json
    // file=a/b c.json" and key "file", at is 4, and substr(4 + 4 + 2) starts at 10, giving "a/b
    // c.json". A missing key gives an empty string, which the callers treat as absent.
    const auto at = info.find(" " + key + "=");
    return at == std::string::npos ? std::string() : info.substr(at + key.size() + 2);
}

class LabFormatDoc : public ::testing::Test {
protected:
    // Builds the lab in a fresh folder, starting from a copy of the shipped demo lab, so the
    // shipped folder is never written. Every block of docs/lab-format.md is then applied. A file=
    // block is written verbatim, a merge=lab.json block is merged into lab.json as a JSON merge
    // patch, and an expect= block is kept for its machine. lab.json is written back once after the
    // loop, so every merge accumulates.
    void SetUp() override {
        root_ = qs::test::freshTestDirectory("qs-lab-doc");
        lab_ = root_ / "lab";
        fs::copy(QS_SOURCE_LAB_DIR, lab_, fs::copy_options::recursive);
        // The document is found two folders above the shipped lab folder.
        const auto blocks =
            fencedBlocks(fs::path(QS_SOURCE_LAB_DIR) / ".." / ".." / "docs" / "lab-format.md");
        json labJson = json::parse(std::ifstream(lab_ / "lab.json"));
        for (const auto& b : blocks) {
            if (const auto file = attribute(b.info, "file"); !file.empty()) {
                fs::create_directories((lab_ / file).parent_path());
                // Binary mode keeps the "\n" line endings exactly as they are in the document.
                std::ofstream(lab_ / file, std::ios::binary) << b.text;
                ++files_;
            } else if (attribute(b.info, "merge") == "lab.json") {
                labJson.merge_patch(json::parse(b.text));
                ++merges_;
            } else if (const auto machine = attribute(b.info, "expect"); !machine.empty()) {
                expected_[machine] = b.text;
            }
        }
        // lab.json is rewritten even when no merge block was found.
        std::ofstream(lab_ / "lab.json") << labJson.dump(2);
    }
    void TearDown() override { fs::remove_all(root_); }

    // The Fetch Variables lines of `machine` as (variable, data) pairs, in order.
    std::vector<std::pair<std::string, std::string>> variables(const std::string& machine) {
        // Runs the variables command for machine on the built lab with domain CORP and JSON
        // output. Each element of the result carries domain, computer, variable and data.
        const auto r = qs::test::runCli({"--data-dir", root_.string(), "--lab", lab_.string(), "variables",
                                         machine, "--domain", "CORP", "--json"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::pair<std::string, std::string>> lines;
        // On failure an empty list is returned without parsing the output, so the size check in
        // expectLines then fails.
        if (r.exitCode != 0) return lines;
        for (const auto& l : json::parse(r.out)) {
            EXPECT_EQ(l["domain"], "CORP");
            EXPECT_EQ(l["computer"], machine);
            lines.emplace_back(l["variable"], l["data"]);
        }
        return lines;
    }

    // The document's own "among them" lines for `machine` are in its output.
    void expectDocumentedLines(const std::string& machine,
                               const std::vector<std::pair<std::string, std::string>>& lines) {
        // Each line of an expect= block is a variable name, one or more blanks, and then the data
        // up to the end of the line. For example, "%windir%   X" yields ("%windir%", "X"). Only
        // membership in the output is checked, not position.
        ASSERT_TRUE(expected_.count(machine)) << "no expect=" << machine << " block";
        std::istringstream in(expected_[machine]);
        int checked = 0;
        for (std::string line; std::getline(in, line);) {
            const auto blank = line.find(' ');
            const std::string variable = line.substr(0, blank);
            const std::string data = line.substr(line.find_first_not_of(' ', blank));
            EXPECT_NE(std::find(lines.begin(), lines.end(), std::make_pair(variable, data)), lines.end())
                << line;
            ++checked;
        }
        // At least three lines must be checked, so an empty or nearly empty expect= block cannot
        // pass unnoticed.
        EXPECT_GE(checked, 3);
    }

    fs::path root_, lab_;
    // Counted in SetUp and compared in TheTemplatesPassTheCheck with what the document is meant to
    // hold.
    int files_ = 0, merges_ = 0;
    std::map<std::string, std::string> expected_;
};

// Compares the output line by line, in order. A count mismatch hits ASSERT, which returns only
// from this helper, so the calling test still goes on to expectDocumentedLines. Failures are
// reported with 1-based line numbers.
void expectLines(const std::vector<std::pair<std::string, std::string>>& actual,
                 const std::vector<std::pair<std::string, std::string>>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << "line " << i + 1;
}

}  // namespace

TEST_F(LabFormatDoc, TheTemplatesPassTheCheck) {
    // One merge into lab.json is expected. The check must report 21 computers: the 19 of the demo
    // lab that LabCli reports, plus the two computers from the document.
    EXPECT_EQ(files_, 6);  // machine.json, HKLM.reg and NTUSER.DAT of each computer
    EXPECT_EQ(merges_, 1);
    const auto r = qs::test::runCli({"--data-dir", root_.string(), "lab", "check", lab_.string()});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("21 computers, no problems"), std::string::npos) << r.out;
}

// All 44 lines of PC-XP, in order. %rootdir% and %profilecurr% each appear twice, so a match
// anywhere in the list would not be enough.
TEST_F(LabFormatDoc, TheXpTemplateFillsEveryFetchVariablesLine) {
    const std::string share = "\\\\PC-XP\\C$";
    const std::string user = share + "\\Documents and Settings\\jdoe";
    const std::string all = share + "\\Documents and Settings\\All Users";
    const auto lines = variables("PC-XP");
    expectLines(lines, {
                           {"%rootdir%", share},
                           {"%windir%", share + "\\WINDOWS"},
                           {"%winsysdir%", share + "\\WINDOWS\\System32"},
                           {"%programfilesdir%", share + "\\Program Files"},
                           {"%cookiesdir%", user + "\\Cookies"},
                           {"%startupcurrentuser%", user + "\\Start Menu\\Programs\\Startup"},
                           {"%startupallusers%", all + "\\Start Menu\\Programs\\Startup"},
                           {"%profilecurr%", user},
                           {"%profileall%", all},
                           {"%favorites%", user + "\\Favorites"},
                           {"%commonfavorites%", all + "\\Favorites"},
                           {"%personal%", user + "\\My Documents"},
                           {"%fonts%", share + "\\WINDOWS\\Fonts"},
                           {"%appdata%", user + "\\Application Data"},
                           {"%localappdata%", user + "\\Local Settings\\Application Data"},
                           {"%commonappdata%", all + "\\Application Data"},
                           {"%history%", user + "\\Local Settings\\History"},
                           {"%programfilesdirx86%", ""},  // a 32-bit computer has no "ProgramFilesDir (x86)"
                           {"%commondocuments%", all + "\\Documents"},
                           {"%admintools%", user + "\\Start Menu\\Programs\\Administrative Tools"},
                           {"%commonadmintools%", all + "\\Start Menu\\Programs\\Administrative Tools"},
                           {"%startmenu%", user + "\\Start Menu"},
                           {"%programs%", user + "\\Start Menu\\Programs"},
                           {"%commonprograms%", all + "\\Start Menu\\Programs"},
                           {"%desktopdirectory%", user + "\\Desktop"},
                           {"%commondesktopdirectory%", all + "\\Desktop"},
                           {"%commonstartup%", all + "\\Start Menu\\Programs\\Startup"},
                           {"%mypictures%", user + "\\My Documents\\My Pictures"},
                           {"%templates%", user + "\\Templates"},
                           {"%nethood%", user + "\\NetHood"},
                           {"%printhood%", user + "\\PrintHood"},
                           {"%windowsfolder%", "WINDOWS"},
                           {"%rootdir%", share},
                           {"%profilerootpart%", "Documents and Settings"},
                           {"%installdrive%", "C:"},
                           {"%profilecurr%", user},
                           {"%username%", "jdoe"},
                           {"%UserDomain%", "CORP"},
                           {"%InstUserData%", "S-1-5-18"},
                           {"%InstUserDataRemote%", "S-1-5-18"},
                           {"%WobGetAllUsersPath%", all},
                           {"%WobGetCurrentUserPath%", user},
                           {"%WobGetUserName%", "jdoe"},
                           {"%WobGetAllUsersPartName%", "All Users"},
                       });
    expectDocumentedLines("PC-XP", lines);
}

// The same 44 lines for PC-VISTA. Here profiles sit under Users, and the all-users folders split
// between Users\Public and ProgramData\...\Start Menu. Most per-user shell folders fall under
// AppData\Roaming\Microsoft\Windows.
TEST_F(LabFormatDoc, TheVistaTemplateFillsEveryFetchVariablesLine) {
    const std::string share = "\\\\PC-VISTA\\C$";
    const std::string user = share + "\\Users\\jdoe";
    const std::string roaming = user + "\\AppData\\Roaming\\Microsoft\\Windows";
    const std::string common = share + "\\ProgramData\\Microsoft\\Windows\\Start Menu";
    const std::string publicFolder = share + "\\Users\\Public";
    const auto lines = variables("PC-VISTA");
    expectLines(lines, {
                           {"%rootdir%", share},
                           {"%windir%", share + "\\Windows"},
                           {"%winsysdir%", share + "\\Windows\\System32"},
                           {"%programfilesdir%", share + "\\Program Files"},
                           {"%cookiesdir%", roaming + "\\Cookies"},
                           {"%startupcurrentuser%", roaming + "\\Start Menu\\Programs\\Startup"},
                           {"%startupallusers%", common + "\\Programs\\Startup"},
                           {"%profilecurr%", user},
                           {"%profileall%", publicFolder},
                           {"%favorites%", user + "\\Favorites"},
                           {"%commonfavorites%", publicFolder + "\\Favorites"},
                           {"%personal%", user + "\\Documents"},
                           {"%fonts%", share + "\\Windows\\Fonts"},
                           {"%appdata%", user + "\\AppData\\Roaming"},
                           {"%localappdata%", user + "\\AppData\\Local"},
                           {"%commonappdata%", share + "\\ProgramData"},
                           {"%history%", user + "\\AppData\\Local\\Microsoft\\Windows\\History"},
                           {"%programfilesdirx86%", ""},
                           {"%commondocuments%", publicFolder + "\\Documents"},
                           {"%admintools%", roaming + "\\Start Menu\\Programs\\Administrative Tools"},
                           {"%commonadmintools%", common + "\\Programs\\Administrative Tools"},
                           {"%startmenu%", roaming + "\\Start Menu"},
                           {"%programs%", roaming + "\\Start Menu\\Programs"},
                           {"%commonprograms%", common + "\\Programs"},
                           {"%desktopdirectory%", user + "\\Desktop"},
                           {"%commondesktopdirectory%", publicFolder + "\\Desktop"},
                           {"%commonstartup%", common + "\\Programs\\Startup"},
                           {"%mypictures%", user + "\\Pictures"},
                           {"%templates%", roaming + "\\Templates"},
                           {"%nethood%", roaming + "\\Network Shortcuts"},
                           {"%printhood%", roaming + "\\Printer Shortcuts"},
                           {"%windowsfolder%", "Windows"},
                           {"%rootdir%", share},
                           {"%profilerootpart%", "Users"},
                           {"%installdrive%", "C:"},
                           {"%profilecurr%", user},
                           {"%username%", "jdoe"},
                           {"%UserDomain%", "CORP"},
                           {"%InstUserData%", "S-1-5-18"},
                           {"%InstUserDataRemote%", "S-1-5-18"},
                           {"%WobGetAllUsersPath%", publicFolder},
                           {"%WobGetCurrentUserPath%", user},
                           {"%WobGetUserName%", "jdoe"},
                           {"%WobGetAllUsersPartName%", "Public"},
                       });
    // The document's own sample lines must also appear among PC-VISTA's output.
    expectDocumentedLines("PC-VISTA", lines);
}
