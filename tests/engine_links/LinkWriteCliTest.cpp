/*
 * Drives the link write command through the CLI runner and checks the file it leaves on disk. One
 * test passes every option and reads each field back with the lnkinfo reader. Another checks that
 * show names are matched exactly against the header's show command value. A third checks that bad
 * input exits with code 2, prints one error line, and writes no link.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "support/LnkInfo.h"
#include "support/RunCli.h"

namespace fs = std::filesystem;
using qs::test::runCli;

namespace {

fs::path scratchDir(const char* name) {
    // The process id and the test's own name in the folder keep parallel runs and separate tests
    // from sharing files.
    const auto dir = fs::temp_directory_path() / ("qs-linkcli-" + std::to_string(::getpid()) + "-" + name);
    fs::create_directories(dir);
    return dir;
}

TEST(LinkWriteCli, WritesALinkEveryFieldOfWhichReadsBack) {
    const auto dir = scratchDir("all");
    const auto file = dir / "Notepad.lnk";
    const auto r = runCli({"link", "write", "--out", file.string(), "--target", "%windir%\\notepad.exe",
                           "--args", "readme.txt", "--workdir", "%windir%", "--description",
                           "Notepad Link Demo", "--show", "Maximized", "--icon", "C:\\icons\\n.ico"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto info = qs::test::readWithLnkInfo(file);
    ASSERT_EQ(info.exitCode, 0) << info.raw;
    EXPECT_EQ(info["Environment variables location"], "%windir%\\notepad.exe");
    EXPECT_EQ(info["Command line arguments"], "readme.txt");
    EXPECT_EQ(info["Working directory"], "%windir%");
    EXPECT_EQ(info["Description"], "Notepad Link Demo");
    EXPECT_EQ(info["Icon location"], "C:\\icons\\n.ico");
    // "Maximized" is stored as show command 3 in the header.
    EXPECT_EQ(qs::test::headerShowCommand(qs::test::readFileBytes(file)), 3u);
    // A successful write must leave no Notepad.lnk.tmp beside the link.
    EXPECT_FALSE(fs::exists(dir / "Notepad.lnk.tmp"));
    fs::remove_all(dir);
}

TEST(LinkWriteCli, ShowNamesMapExactly) {
    const auto dir = scratchDir("show");
    const struct {
        const char* show;
        std::uint32_t onDisk;
    } cases[] = {{"Minimized", 7}, {"minimized", 1}, {"Normal", 1}};
    for (const auto& c : cases) {
        const auto file = dir / "s.lnk";
        const auto r =
            runCli({"link", "write", "--out", file.string(), "--target", "C:\\a.exe", "--show", c.show});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(qs::test::headerShowCommand(qs::test::readFileBytes(file)), c.onDisk) << c.show;
    }
    fs::remove_all(dir);
}

TEST(LinkWriteCli, BadInputIsExitTwoWithOneLine) {
    const auto dir = scratchDir("bad");
    // The three cases are an empty target, an output folder that does not exist, and an
    // environment target far longer than a path may be.
    const struct {
        std::vector<std::string> args;
    } cases[] = {
        {{"link", "write", "--out", (dir / "x.lnk").string(), "--target", ""}},
        {{"link", "write", "--out", (dir / "missing" / "x.lnk").string(), "--target", "C:\\a.exe"}},
        {{"link", "write", "--out", (dir / "x.lnk").string(), "--target", "%P%\\" + std::string(300, 'x')}},
    };
    for (const auto& c : cases) {
        const auto r = runCli(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.back();
        ASSERT_FALSE(r.err.empty());
        // The only newline sits at the very end, so the error is exactly one line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    }
    // None of the refused cases may leave x.lnk behind.
    EXPECT_FALSE(fs::exists(dir / "x.lnk"));
    fs::remove_all(dir);
}

}  // namespace
