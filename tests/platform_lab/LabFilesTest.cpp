/*
 * Tests the lab's file layer. UNC paths to an admin share, such as \\PC01\C$\... or
 * \\PC01\admin$\..., resolve under computers/NAME/drives/C of the lab folder without regard to
 * letter case. Local drive paths resolve on ADMIN01, and absolute host paths are passed through.
 * Each call returns a Win32-style code, 0 on success, and a failure also leaves that code as the
 * thread's last OS error. Every test builds its own LabFixture and works through
 * lab.platform().files.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/LastOsError.h"
#include "support/LabFixture.h"

using namespace qs::platform;
using qs::test::LabFixture;

namespace {
// Turns a string into the byte vector that writeFile and readFile use.
std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// Keeps only the entry names, in the order findFiles returned them.
std::vector<std::string> names(const std::vector<FindData>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
}
}  // namespace

// The UNC path is spelled in different letter case from the files on disk and still resolves. A
// plain file reports only the archive attribute. admin$ maps to the WINDOWS folder of drive C.
TEST(LabFiles, AdminSharesResolveWithoutRegardToCase) {
    LabFixture lab;
    lab.computer("PC01").file("C/Documents and Settings/jo/Desktop/old.lnk", "L");
    auto& f = lab.platform().files;
    std::uint32_t attributes = 0;
    EXPECT_EQ(f.getFileAttributes("\\\\pc01\\c$\\DOCUMENTS AND SETTINGS\\Jo\\desktop\\OLD.LNK", attributes),
              0u);
    EXPECT_EQ(attributes, kFileAttributeArchive);
    ASSERT_EQ(f.writeFile("\\\\PC01\\admin$\\system32.txt", bytes("x"), CreateDisposition::CreateAlways), 0u);
    EXPECT_TRUE(std::filesystem::exists(lab.dir() / "computers/PC01/drives/C/WINDOWS/system32.txt"));
    // A new name keeps its own spelling inside the existing folder.
    ASSERT_EQ(f.writeFile("\\\\PC01\\C$\\documents and settings\\JO\\Desktop\\New App.lnk", bytes("L"),
                          CreateDisposition::CreateNew),
              0u);
    EXPECT_TRUE(std::filesystem::exists(
        lab.dir() / "computers/PC01/drives/C/Documents and Settings/jo/Desktop/New App.lnk"));
}

// Maps each kind of share failure to its code. adminShares false, or an unknown share such as Q$,
// gives kErrorBadNetName. A shares list without the caller gives kErrorAccessDenied. An offline or
// unknown computer gives kErrorBadNetpath. A missing file in an existing folder gives
// kErrorFileNotFound, and a missing folder gives kErrorPathNotFound.
TEST(LabFiles, ShareFailuresAnswerWin32Codes) {
    LabFixture lab;
    lab.computer("PC01");
    lab.computer("NOSHARE").faults()["adminShares"] = false;
    lab.computer("LOCKED").json()["access"]["shares"] = {"LOCKED\\Administrator"};
    lab.computer("OFF").faults()["offline"] = true;
    auto& f = lab.platform().files;
    std::uint32_t a = 0;
    EXPECT_EQ(f.getFileAttributes("\\\\NOSHARE\\C$\\WINDOWS", a), kErrorBadNetName);
    EXPECT_EQ(f.getFileAttributes("\\\\LOCKED\\C$\\WINDOWS", a), kErrorAccessDenied);
    EXPECT_EQ(f.getFileAttributes("\\\\OFF\\C$\\WINDOWS", a), kErrorBadNetpath);
    EXPECT_EQ(f.getFileAttributes("\\\\GHOST\\C$\\WINDOWS", a), kErrorBadNetpath);
    EXPECT_EQ(f.getFileAttributes("\\\\PC01\\Q$\\x", a), kErrorBadNetName);
    EXPECT_EQ(f.getFileAttributes("\\\\PC01\\C$\\WINDOWS\\missing.txt", a), kErrorFileNotFound);
    EXPECT_EQ(f.getFileAttributes("\\\\PC01\\C$\\nodir\\missing.txt", a), kErrorPathNotFound);
    // The ".." components would climb above the drive folder up to lab.json. That is answered with
    // kErrorBadPathname instead.
    EXPECT_EQ(f.getFileAttributes("\\\\PC01\\C$\\WINDOWS\\..\\..\\..\\lab.json", a), kErrorBadPathname);
}

// The link inside drive C points back at the lab folder. Reaching lab.json through it is answered
// with kErrorAccessDenied.
TEST(LabFiles, SymbolicLinksInsideADriveAreRefused) {
    LabFixture lab;
    lab.computer("PC01");
    lab.write();
    std::filesystem::create_directory_symlink(lab.dir(), lab.dir() / "computers/PC01/drives/C/escape");
    std::uint32_t a = 0;
    EXPECT_EQ(lab.platform().files.getFileAttributes("\\\\PC01\\C$\\escape\\lab.json", a),
              kErrorAccessDenied);
}

TEST(LabFiles, CopyDeleteAndDirectoriesBehaveLikeWin32) {
    LabFixture lab;
    lab.computer("PC01").file("C/src/a.lnk", "A").file("C/dst/keep.txt", "K");
    auto& f = lab.platform().files;
    const std::string src = "\\\\PC01\\C$\\src\\a.lnk";
    // The third argument set to true refuses an existing target with kErrorFileExists. Set to
    // false, the copy overwrites.
    EXPECT_EQ(f.copyFile(src, "\\\\PC01\\C$\\dst\\a.lnk", true), 0u);
    EXPECT_EQ(f.copyFile(src, "\\\\PC01\\C$\\dst\\a.lnk", true), kErrorFileExists);
    EXPECT_EQ(f.copyFile(src, "\\\\PC01\\C$\\dst\\a.lnk", false), 0u);
    EXPECT_EQ(f.copyFile(src, "\\\\PC01\\C$\\nodir\\a.lnk", false), kErrorPathNotFound);
    EXPECT_EQ(f.copyFile("\\\\PC01\\C$\\src\\none.lnk", "\\\\PC01\\C$\\dst\\x.lnk", false),
              kErrorFileNotFound);

    // A read-only file cannot be deleted or overwritten by copyFile, and both give
    // kErrorAccessDenied. Resetting to kFileAttributeNormal allows both again.
    ASSERT_EQ(f.setFileAttributes("\\\\PC01\\C$\\dst\\a.lnk", kFileAttributeReadonly | kFileAttributeHidden),
              0u);
    std::uint32_t a = 0;
    ASSERT_EQ(f.getFileAttributes("\\\\PC01\\C$\\dst\\a.lnk", a), 0u);
    EXPECT_EQ(a, kFileAttributeReadonly | kFileAttributeHidden);
    EXPECT_EQ(f.deleteFile("\\\\PC01\\C$\\dst\\a.lnk"), kErrorAccessDenied);
    EXPECT_EQ(f.copyFile(src, "\\\\PC01\\C$\\dst\\a.lnk", false), kErrorAccessDenied);
    ASSERT_EQ(f.setFileAttributes("\\\\PC01\\C$\\dst\\a.lnk", kFileAttributeNormal), 0u);
    EXPECT_EQ(f.deleteFile("\\\\PC01\\C$\\dst\\a.lnk"), 0u);
    EXPECT_EQ(f.deleteFile("\\\\PC01\\C$\\dst\\a.lnk"), kErrorFileNotFound);

    // Directory calls follow the same split. An existing name gives kErrorAlreadyExists, a missing
    // parent gives kErrorPathNotFound, and a non-empty folder gives kErrorDirNotEmpty. A file
    // passed as a folder gives kErrorDirectory. The final removal uses "DST", so these paths
    // ignore case too.
    EXPECT_EQ(f.createDirectory("\\\\PC01\\C$\\dst"), kErrorAlreadyExists);
    EXPECT_EQ(f.createDirectory("\\\\PC01\\C$\\a\\b"), kErrorPathNotFound);
    EXPECT_EQ(f.removeDirectory("\\\\PC01\\C$\\dst"), kErrorDirNotEmpty);
    EXPECT_EQ(f.removeDirectory("\\\\PC01\\C$\\dst\\keep.txt"), kErrorDirectory);
    EXPECT_EQ(f.removeDirectory("\\\\PC01\\C$\\none"), kErrorFileNotFound);
    ASSERT_EQ(f.deleteFile("\\\\PC01\\C$\\dst\\keep.txt"), 0u);
    EXPECT_EQ(f.removeDirectory("\\\\PC01\\C$\\DST"), 0u);
}

// Inside a folder, "." and ".." come first, followed by the names in order regardless of case.
// Patterns match regardless of case, so "*.lnk" finds b.LNK. No match gives kErrorFileNotFound. At
// the root of the share, no dot entries are listed.
TEST(LabFiles, FindListsDotEntriesExceptAtTheShareRoot) {
    LabFixture lab;
    lab.computer("PC01").file("C/d/Sub/x.txt", "x").file("C/d/b.LNK", "b").file("C/d/a.txt", "a");
    auto& f = lab.platform().files;
    std::vector<FindData> entries;
    ASSERT_EQ(f.findFiles("\\\\PC01\\C$\\d", "*.*", entries), 0u);
    EXPECT_EQ(names(entries), (std::vector<std::string>{".", "..", "a.txt", "b.LNK", "Sub"}));
    // Index 4 is "Sub", the only folder among the entries.
    EXPECT_EQ(entries[4].attributes & kFileAttributeDirectory, kFileAttributeDirectory);
    ASSERT_EQ(f.findFiles("\\\\PC01\\C$\\d", "*.lnk", entries), 0u);
    EXPECT_EQ(names(entries), (std::vector<std::string>{"b.LNK"}));
    EXPECT_EQ(f.findFiles("\\\\PC01\\C$\\d", "*.exe", entries), kErrorFileNotFound);
    EXPECT_EQ(f.findFiles("\\\\PC01\\C$\\missing", "*", entries), kErrorPathNotFound);
    ASSERT_EQ(f.findFiles("\\\\PC01\\C$", "*", entries), 0u);
    // WINDOWS is listed although the test added only d, so every lab computer's drive C holds a
    // WINDOWS folder.
    EXPECT_EQ(names(entries), (std::vector<std::string>{"d", "WINDOWS"}));
}

TEST(LabFiles, LocalDrivePathsAreTheOperatorsComputerAndHostPathsPassThrough) {
    LabFixture lab;
    lab.computer("ADMIN01").file("C/Links/app.lnk", "LNK");
    lab.computer("PC01");
    auto& f = lab.platform().files;
    EXPECT_EQ(f.copyFile("C:\\links\\APP.lnk", "\\\\PC01\\C$\\app.lnk", true), 0u);
    const auto host = lab.dir() / "host.lnk";
    std::ofstream(host) << "H";
    EXPECT_EQ(f.copyFile(host.string(), "\\\\PC01\\C$\\host.lnk", true), 0u);
    std::vector<std::uint8_t> content;
    ASSERT_EQ(f.readFile("\\\\PC01\\C$\\host.lnk", content), 0u);
    EXPECT_EQ(content, bytes("H"));
    EXPECT_EQ(f.copyFile("relative\\x.lnk", "\\\\PC01\\C$\\x.lnk", true), kErrorPathNotFound);
}

TEST(LabFiles, FailuresLeaveTheirCodeAsTheThreadsLastOsError) {
    LabFixture lab;
    lab.computer("PC01");
    auto& p = lab.platform();
    // Clearing the last error first makes sure the value checked below comes from the call, not
    // from an earlier test.
    SetLastOsError(0);
    EXPECT_EQ(p.files.deleteFile("\\\\PC01\\C$\\none.lnk"), kErrorFileNotFound);
    EXPECT_EQ(GetLastOsError(), kErrorFileNotFound);
    ScHandle m = 0;
    EXPECT_EQ(p.services.openSCManager("GHOST", kScManagerAllAccess, m), kRpcServerUnavailable);
    EXPECT_EQ(GetLastOsError(), kRpcServerUnavailable);
    IcmpHandle h = 0;
    p.icmp.icmpCreateFile(h);
    EchoReply reply;
    // The echo call returns 0 and still leaves kIpReqTimedOut as the thread's last error.
    EXPECT_EQ(p.icmp.icmpSendEcho(h, "10.9.9.9", {}, 10, reply), 0u);
    EXPECT_EQ(GetLastOsError(), kIpReqTimedOut);
}
