/*
 * Builds shell link bytes in memory with buildShellLinkBytes, writes them to a fresh folder, and
 * reads them back with the lnkinfo reader. The tests cover local, environment and network targets,
 * the item ID list built for local paths, and the defaults used when fields are empty. They also
 * cover Unicode text, relative paths, the clamping of show command values, refused links, and the
 * directory helper.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/ShellLinkWriter.h"
#include "support/LnkInfo.h"
#include "support/TestDirectory.h"

namespace fs = std::filesystem;
using qs::engine::buildShellLinkBytes;
using qs::engine::ShellLink;
using qs::test::readWithLnkInfo;

namespace {

// Each test gets a fresh folder from SetUp, and TearDown removes it. write() saves the built bytes
// as a binary file. A failed build is only an EXPECT failure, so the file is still written.
class ShellLinkWriterTest : public ::testing::Test {
protected:
    void SetUp() override { dir = qs::test::freshTestDirectory("qs-lnk"); }
    void TearDown() override { fs::remove_all(dir); }

    fs::path write(const ShellLink& link, const std::string& name = "t.lnk") {
        const auto built = buildShellLinkBytes(link);
        EXPECT_TRUE(built.ok()) << built.error;
        const fs::path file = dir / name;
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(built.bytes.data()),
                  static_cast<std::streamsize>(built.bytes.size()));
        return file;
    }

    fs::path dir;
};

struct TargetCase {
    const char* target;
    const char* targetField;  // the lnkinfo field that shows the target
    // This is true when the reader should report a link target identifier list. Only the local
    // drive path expects one.
    bool idList;
};

// Each target shape is reported under a different reader field, while the other fields must read
// back the same for all three.
TEST_F(ShellLinkWriterTest, EveryTargetShapeReadsBackWithAllFields) {
    const TargetCase cases[] = {
        {"C:\\Program Files\\App\\app.exe", "Local path", true},
        {"%windir%\\notepad.exe", "Environment variables location", false},
        {"\\\\FILES\\deploy\\tools\\setup.exe", "Network path", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        ShellLink link;
        link.targetPath = c.target;
        link.arguments = "/quiet \"C:\\a b\"";
        link.workingDirectory = "D:\\Work";
        link.description = "Notepad Link Demo";
        link.iconLocation = "C:\\icons\\app.ico";
        link.showCommand = 3;
        const auto file = write(link);
        const auto info = readWithLnkInfo(file);
        ASSERT_EQ(info.exitCode, 0) << info.raw;
        EXPECT_EQ(info[c.targetField], c.target);
        EXPECT_EQ(info["Working directory"], "D:\\Work");
        EXPECT_EQ(info["Description"], "Notepad Link Demo");
        EXPECT_EQ(info["Command line arguments"], "/quiet \"C:\\a b\"");
        EXPECT_EQ(info["Icon location"], "C:\\icons\\app.ico");
        EXPECT_EQ(info["Icon index"], "0");
        EXPECT_EQ(info.raw.find("Contains a link target identifier") != std::string::npos, c.idList)
            << info.raw;
        EXPECT_EQ(qs::test::headerShowCommand(qs::test::readFileBytes(file)), 3u);
        // No hotkey is set, so the header holds zero.
        EXPECT_EQ(qs::test::headerHotKey(qs::test::readFileBytes(file)), 0u);
    }
}

TEST_F(ShellLinkWriterTest, TargetIdListNamesEveryComponentFromMyComputerDown) {
    ShellLink link;
    link.targetPath = "C:\\Program Files\\App\\app.exe";
    const auto info = readWithLnkInfo(write(link));
    ASSERT_EQ(info.exitCode, 0) << info.raw;
    // Five items: My Computer, the volume C:\, Program Files, App and app.exe, one for each
    // component.
    EXPECT_EQ(info["Number of items"], "5");
    EXPECT_EQ(info["Shell folder name"], "My Computer");
    EXPECT_EQ(info["Volume name"], "C:\\");
    // 0x31 marks directory entries and 0x32 the final file entry.
    for (const char* expected :
         {"Long name\t\t: Program Files", "Long name\t\t: App", "Long name\t\t: app.exe",
          "0x31 (File entry: Directory)", "0x32 (File entry: File)"})
        EXPECT_NE(info.raw.find(expected), std::string::npos) << expected << "\n" << info.raw;
}

TEST_F(ShellLinkWriterTest, ATrailingBackslashMakesTheTargetAFolder) {
    ShellLink link;
    link.targetPath = "D:\\Deploy\\Tools\\";
    const auto info = readWithLnkInfo(write(link));
    ASSERT_EQ(info.exitCode, 0) << info.raw;
    // Four items: My Computer, D:\, Deploy and Tools. The attribute flags hold only the directory
    // bit 0x10, and no file entry is written.
    EXPECT_EQ(info["Number of items"], "4");
    EXPECT_EQ(info["File attribute flags"], "0x00000010");
    EXPECT_EQ(info.raw.find("0x32 (File entry: File)"), std::string::npos) << info.raw;
}

// With only a target set, the working directory becomes the target's directory with its trailing
// backslash, and the icon becomes the target itself with index 0. Description and arguments are
// left out entirely.
TEST_F(ShellLinkWriterTest, EmptyWorkingDirectoryAndIconFallBackToTheTarget) {
    const struct {
        const char* target;
        const char* workingDir;
    } cases[] = {
        {"C:\\Program Files\\App\\app.exe", "C:\\Program Files\\App\\"},
        {"%windir%\\notepad.exe", "%windir%\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        ShellLink link;
        link.targetPath = c.target;
        const auto info = readWithLnkInfo(write(link));
        ASSERT_EQ(info.exitCode, 0) << info.raw;
        EXPECT_EQ(info["Working directory"], c.workingDir);
        EXPECT_EQ(info["Icon location"], c.target);
        EXPECT_EQ(info["Icon index"], "0");
        EXPECT_FALSE(info.has("Description"));
        EXPECT_FALSE(info.has("Command line arguments"));
    }
}

// An environment target is written to an environment variables block and not as a local path. The
// icon location is carried in an icon location block.
TEST_F(ShellLinkWriterTest, EnvironmentTargetAndIconStayExpandableWhereTheLinkIsUsed) {
    ShellLink link;
    link.targetPath = "%windir%\\notepad.exe";
    link.workingDirectory = "%windir%";
    const auto info = readWithLnkInfo(write(link));
    ASSERT_EQ(info.exitCode, 0) << info.raw;
    EXPECT_EQ(info["Environment variables location"], "%windir%\\notepad.exe");
    EXPECT_EQ(info["Working directory"], "%windir%");
    EXPECT_NE(info.raw.find("Contains an environment variables block"), std::string::npos);
    EXPECT_NE(info.raw.find("Contains an icon location block"), std::string::npos);
    EXPECT_FALSE(info.has("Local path"));

    // A local target with an expandable icon carries only the icon block.
    link.targetPath = "C:\\App\\app.exe";
    link.iconLocation = "%SystemRoot%\\system32\\shell32.dll";
    const auto mixed = readWithLnkInfo(write(link, "mixed.lnk"));
    ASSERT_EQ(mixed.exitCode, 0) << mixed.raw;
    EXPECT_EQ(mixed["Local path"], "C:\\App\\app.exe");
    EXPECT_EQ(mixed.raw.find("Contains an environment variables block"), std::string::npos);
    EXPECT_NE(mixed.raw.find("Contains an icon location block"), std::string::npos);
}

// The reader returns the same UTF-8 strings, so characters outside Windows-1252 are written
// without loss, including inside the ID list's long names.
TEST_F(ShellLinkWriterTest, TextsOutsideWindows1252Survive) {
    ShellLink link;
    link.targetPath = "C:\\Daten\\Ärger 日本\\x.exe";
    link.description = "Ссылка – €";
    link.arguments = "--name=Zoë 漢字";
    const auto info = readWithLnkInfo(write(link));
    ASSERT_EQ(info.exitCode, 0) << info.raw;
    EXPECT_EQ(info["Local path"], "C:\\Daten\\Ärger 日本\\x.exe");
    EXPECT_EQ(info["Description"], "Ссылка – €");
    EXPECT_EQ(info["Command line arguments"], "--name=Zoë 漢字");
    EXPECT_EQ(info["Working directory"], "C:\\Daten\\Ärger 日本\\");
    EXPECT_NE(info.raw.find("Long name\t\t: Ärger 日本"), std::string::npos) << info.raw;
}

TEST_F(ShellLinkWriterTest, RelativePathOnlyWhenLinkAndTargetShareADrive) {
    const struct {
        const char* folder;
        const char* relative;  // nullptr: none written
    } cases[] = {
        {"C:\\Documents and Settings\\jo\\Desktop", "..\\..\\..\\Program Files\\App\\app.exe"},
        {"c:\\program files\\app", ".\\app.exe"},
        {"D:\\Users\\jo\\Desktop", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        ShellLink link;
        link.targetPath = "C:\\Program Files\\App\\app.exe";
        link.linkFolder = c.folder;
        const auto info = readWithLnkInfo(write(link));
        ASSERT_EQ(info.exitCode, 0) << info.raw;
        if (c.relative)
            EXPECT_EQ(info["Relative path"], c.relative);
        else
            EXPECT_FALSE(info.has("Relative path"));
    }
}

TEST(ShellLinkShowCommand, OnlyTheValuesTheFormatKnowsAreWritten) {
    // Values 1, 3 and 7 are kept and 2 becomes 7. Anything else, here 0 and 5, becomes 1.
    const struct { std::uint32_t given, written; } cases[] = {{1, 1}, {2, 7}, {3, 3}, {7, 7}, {0, 1}, {5, 1}};
    for (const auto& c : cases) {
        ShellLink link;
        link.targetPath = "C:\\a.exe";
        link.showCommand = c.given;
        const auto built = buildShellLinkBytes(link);
        ASSERT_TRUE(built.ok());
        EXPECT_EQ(qs::test::headerShowCommand(built.bytes), c.written) << "given " << c.given;
    }
}

// An empty link is refused. The environment target is 15 + 250 + 6 = 271 characters, past the 259
// limit named in the error, and no bytes come back.
TEST(ShellLinkWriterErrors, UnwritableLinksAreRefusedWithAReason) {
    ShellLink empty;
    EXPECT_FALSE(buildShellLinkBytes(empty).ok());

    ShellLink longEnv;
    longEnv.targetPath = "%ProgramFiles%\\" + std::string(250, 'x') + "\\a.exe";
    const auto built = buildShellLinkBytes(longEnv);
    EXPECT_FALSE(built.ok());
    EXPECT_NE(built.error.find("259"), std::string::npos);
    EXPECT_TRUE(built.bytes.empty());
}

// The result keeps everything up to and including the last backslash. "C:a.exe" keeps its drive
// prefix, and a bare name gives an empty string.
TEST(ShellLinkDirectory, DirectoryPartKeepsItsDelimiter) {
    EXPECT_EQ(qs::engine::directoryWithDelimiter("C:\\App\\a.exe"), "C:\\App\\");
    EXPECT_EQ(qs::engine::directoryWithDelimiter("C:a.exe"), "C:");
    EXPECT_EQ(qs::engine::directoryWithDelimiter("a.exe"), "");
}

}  // namespace
