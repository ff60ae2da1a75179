/*
 * Runs the command-line definitions commands end to end against a throwaway data directory. Each
 * result is checked in the written .dat files and by reading them back through
 * ShortCutDefinitionStore. SetUp makes a fresh directory for each test and TearDown removes it, so
 * no file carries over between tests. Every command goes through cli(), which puts --data-dir
 * first, so the commands and the store look at the same folder. Bad input must exit with code 2
 * and exactly one stderr line; a damaged file that still lets a command go on gives exit code 1.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "definitions/ShortCutDefinitionStore.h"
#include "support/FileCopyTable.h"
#include "support/RunCli.h"
#include "support/TestDirectory.h"

namespace fs = std::filesystem;
using namespace qs::definitions;
using qs::test::runCli;

namespace {

class DefinitionsCliTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = qs::test::freshTestDirectory("qs-cli-definitions"); }
    void TearDown() override { fs::remove_all(dir_); }

    std::string data() const { return (dir_ / "data").string(); }
    // Takes the arguments by value so the data-dir option can be put in front without touching the
    // caller's list.
    qs::test::CliResult cli(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--data-dir", data()});
        return runCli(args);
    }
    std::string read(DefinitionKind kind) const {
        // Binary mode keeps line endings intact, so files can be compared byte for byte; a file
        // that cannot be opened reads as an empty string.
        std::ifstream in(DefinitionsFileName(data(), kind), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void expectBadInput(const qs::test::CliResult& r, const std::string& line) {
        // The stderr text is streamed with a wrong exit code so the failure shows why; the next
        // check demands one line ending in a single newline.
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(r.err, line + "\n");
    }

    fs::path dir_;
};

}  // namespace

TEST_F(DefinitionsCliTest, DemoAddWritesTheDatabaseFilesAsTheWindowDoes) {
    auto r = cli({"definitions", "add", "--kind", "normal", "--demo"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Added Normal definition \"Notepad Link\""), std::string::npos) << r.out;
    // All three files are written on close, the empty ones too.
    for (auto kind : {DefinitionKind::Normal, DefinitionKind::FileCopy, DefinitionKind::DirectoryCopy})
        EXPECT_TRUE(fs::exists(DefinitionsFileName(data(), kind)));
    ShortCutDefinitionStore store(data());
    // Reading back through the store proves the CLI wrote a format the store parses, and that the
    // demo values arrived unchanged.
    ASSERT_TRUE(store.RefreshShortCutDefinitions(true)) << store.lastError();
    EXPECT_EQ(store.Current(DefinitionKind::Normal), DemoDefinition());

    // A second demo clashes with the stored "Notepad Link"; a normal add given no --name is
    // refused as an empty name.
    expectBadInput(cli({"definitions", "add", "--kind", "normal", "--demo"}), "Dublicate name not allowed!");
    expectBadInput(cli({"definitions", "add", "--kind", "normal", "--target", "x"}),
                   "Empty name not allowed!");
    // Options after --demo change its values, as editing the dialog does.
    r = cli({"definitions", "add", "--kind", "normal", "--demo", "--name", "notepad link", "--show",
             "Maximized"});
    // This succeeds because duplicate names are compared case-sensitively: "notepad link" is not
    // "Notepad Link".
    ASSERT_EQ(r.exitCode, 0) << r.err;
    store.RefreshShortCutDefinitions(true);
    ASSERT_TRUE(store.SelectByName(DefinitionKind::Normal, "notepad link"));
    EXPECT_EQ(store.Current(DefinitionKind::Normal)->showCmd, "Maximized");
    // The demo's link name survives because only the name and show command were overridden.
    EXPECT_EQ(store.Current(DefinitionKind::Normal)->linkName, "Notepad");
}

TEST_F(DefinitionsCliTest, FileCopyAddGivesTheKnownFile) {
    auto r = cli({"definitions", "add", "--kind", "filecopy", "--name", "Tools", "--source",
                  "\"C:\\Links\\Tools.lnk\""});  // quotes as a paste delivers them
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The surrounding quotes are stripped; otherwise the bytes would not match the known example
    // file.
    EXPECT_EQ(read(DefinitionKind::FileCopy), qs::test::kFileCopyExample);

    r = cli({"definitions", "list", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    // The JSON keys are the lower-case kind names that --kind takes. A location that was not given
    // comes back as rsfDeskTop.
    EXPECT_EQ(j["filecopy"][0]["SourceLinkFileName"], "C:\\Links\\Tools.lnk");
    EXPECT_EQ(j["filecopy"][0]["ShellSpecialFolder"], "rsfDeskTop");
    EXPECT_TRUE(j["normal"].empty());
}

TEST_F(DefinitionsCliTest, BadInputIsOneLineAndChangesNothing) {
    ASSERT_EQ(cli({"definitions", "add", "--kind", "directorycopy", "--name", "Kit", "--source", "D:\\Kit"})
                  .exitCode,
              0);
    // Snapshot after the one good add; every refused command below must leave this file
    // byte-identical.
    const std::string before = read(DefinitionKind::DirectoryCopy);
    // A bare drive root has no last path part, so the copied directory name would be empty.
    expectBadInput(
        cli({"definitions", "add", "--kind", "directorycopy", "--name", "Root", "--source", "D:\\"}),
        "Definition \"Root\": the directory name copied from \"D:\\\" would leave its location folder: it "
        "is empty.");
    expectBadInput(
        cli({"definitions", "add", "--kind", "normal", "--name", "N", "--link-name", "..\\..\\x"}),
        "Definition \"N\": the link name \"..\\..\\x\" would leave its location folder: it contains the "
        "part \"..\".");
    expectBadInput(cli({"definitions", "add", "--kind", "directorycopy", "--name", "X", "--source", "D:\\X",
                        "--link-name", "y"}),
                   "--link-name does not belong to --kind directorycopy");
    expectBadInput(cli({"definitions", "add", "--kind", "filecopy", "--name", "X"}),
                   "--source is required for --kind filecopy");
    // Location names are matched exactly, so the lower-case spelling of rsfDeskTop is refused.
    expectBadInput(cli({"definitions", "add", "--kind", "normal", "--name", "X", "--location", "rsfdesktop"}),
                   "\"rsfdesktop\" is not a location of the list.");
    // Deleting matches names case-sensitively too: "kit" does not find "Kit".
    expectBadInput(cli({"definitions", "delete", "--kind", "directorycopy", "--name", "kit"}),
                   "No Directory Copy definition is named \"kit\"");
    EXPECT_EQ(read(DefinitionKind::DirectoryCopy), before);

    ASSERT_EQ(cli({"definitions", "delete", "--kind", "directorycopy", "--name", "Kit"}).exitCode, 0);
    ShortCutDefinitionStore store(data());
    store.RefreshShortCutDefinitions(true);
    // Deleting the only definition leaves every kind empty.
    EXPECT_TRUE(store.allEmpty());
}

TEST_F(DefinitionsCliTest, ADamagedFileIsReportedAndKept) {
    ASSERT_EQ(cli({"definitions", "add", "--kind", "normal", "--demo"}).exitCode, 0);
    // Written raw into the FileCopy file so that kind fails to load while the other two still
    // load.
    const std::string damaged = "\"@@FILE VERSION@@\",\"251\"\r\n\"@@TABLEDEF START@@\"\r\n\"X=Bogus,1\"\r\n";
    std::ofstream(DefinitionsFileName(data(), DefinitionKind::FileCopy), std::ios::binary) << damaged;

    auto r = cli({"definitions", "list"});
    // Exit code 1 marks a partial result: stderr names the damaged file, yet the kinds that did
    // load are still listed.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("ShortCut_FileCopy.dat"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Notepad Link"), std::string::npos) << r.out;  // the other kinds are still there

    r = cli({"definitions", "add", "--kind", "filecopy", "--name", "T", "--source", "C:\\t.lnk"});
    // Adding to the damaged kind is refused with exit 2, so its unreadable content is not
    // replaced.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("nothing was added"), std::string::npos) << r.err;
    // Adding to another kind works and leaves the damaged file for its owner.
    r = cli({"definitions", "add", "--kind", "directorycopy", "--name", "Kit", "--source", "D:\\Kit"});
    // The add goes through, but the damaged file is still reported, hence exit 1 rather than 0.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.out.find("Added Directory Copy definition"), std::string::npos);
    // A byte compare proves that saving the other kind left the FileCopy file untouched.
    EXPECT_EQ(read(DefinitionKind::FileCopy), damaged);
}
