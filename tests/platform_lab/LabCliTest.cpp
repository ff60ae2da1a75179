/*
 * Runs the command-line tool in-process through runCli and checks its exit code, stdout and stderr
 * for the lab subcommands. An exit code of 0 means success or a clean check, 1 means the check
 * found problems, and 2 means bad input or a refusal. check runs on the shipped demo lab, on a
 * deliberately broken fixture lab and on a missing folder. generate is followed by check on its
 * output. reset is run twice into a data directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "support/LabFixture.h"
#include "support/RunCli.h"

using qs::test::runCli;
namespace fs = std::filesystem;

TEST(LabCli, BuiltInDemoLabPassesTheCheck) {
    const auto r = runCli({"lab", "check", QS_SOURCE_LAB_DIR});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // The shipped demo lab has 19 computers, all without problems.
    EXPECT_NE(r.out.find("19 computers, no problems"), std::string::npos) << r.out;
}

TEST(LabCli, CheckReportsEveryProblemWithFileAndLine) {
    qs::test::LabFixture lab;
    lab.computer("PC01").json()["services"][0]["state"] = "sleeping";
    lab.computer("PC02").json()["address"] = "10.0.0.300";
    lab.computer("PC03").reg("[HKEY_LOCAL_MACHINE\\X]\n\"A\"=dword:xyz\n");
    lab.labJson()["domains"][0]["controllers"] = {"DC09"};
    lab.write();
    const auto r = runCli({"lab", "check", lab.dir().string()});
    // Exit code 1 means the check ran and found problems, as opposed to 2 for bad input.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("computers/PC01/machine.json:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("service state \"sleeping\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("computers/PC02/machine.json:2: \"10.0.0.300\" is not a dotted IPv4 address"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("computers/PC03/registry/50-extra-1.reg:4: dword value"), std::string::npos)
        << r.out;
    // A regex is used because the line of DC09 depends on how the fixture lays out lab.json. Any
    // line from 1 up is accepted.
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("lab\\.json:[1-9][0-9]*: domain controller \"DC09\" has no folder")))
        << r.out;
}

TEST(LabCli, CheckOfAMissingFolderIsBadInput) {
    const auto r = runCli({"lab", "check", "/no/such/lab"});
    EXPECT_EQ(r.exitCode, 2);
    // A missing folder exits with 2 and writes exactly this line to stderr.
    EXPECT_EQ(r.err, "Lab folder not found: /no/such/lab\n");
}

// 25 computers are asked for and 3 infrastructure computers are added, giving 28. The ".* ms" part
// of the pattern lets the output path and the timing vary. The second generate into the same
// folder must be refused with exit code 2.
TEST(LabCli, GeneratedLabPassesTheCheckAndRefusesToOverwrite) {
    qs::test::LabFixture scratch;
    const fs::path out = scratch.dir() / "generated";
    auto r = runCli({"lab", "generate", "--machines", "25", "--out", out.string(), "--seed", "7"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The computers it adds to the ones asked for are named, a controller for each domain among them.
    EXPECT_TRUE(std::regex_search(
        r.out, std::regex("^Wrote 28 computers to .* ms: 25 as asked and 3 infrastructure computers "
                          "\\(DC01: controller of CORP, BRDC01: controller of BRANCH, ADMIN01: "
                          "the operator's computer\\)\n$")))
        << r.out;
    r = runCli({"lab", "check", out.string()});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("28 computers, no problems"), std::string::npos) << r.out;
    r = runCli({"lab", "generate", "--machines", "5", "--out", out.string()});
    EXPECT_EQ(r.exitCode, 2);
}

// Reset is run twice. The stray file placed between the runs must be gone afterwards, so reset
// replaces the Lab folder rather than copying over it.
TEST(LabCli, ResetCopiesTheDemoLabIntoTheDataDirectory) {
    qs::test::LabFixture scratch;
    const fs::path data = scratch.dir() / "data";
    fs::create_directories(data);
    auto r = runCli({"--data-dir", data.string(), "lab", "reset"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(data / "Lab" / "lab.json"));
    std::ofstream(data / "Lab" / "computers" / "XP-SALES01" / "drives" / "C" / "stray.lnk") << "x";
    r = runCli({"--data-dir", data.string(), "lab", "reset"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fs::exists(data / "Lab" / "computers" / "XP-SALES01" / "drives" / "C" / "stray.lnk"));
}
