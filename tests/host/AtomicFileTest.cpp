/*
 * Tests a save that replaces a file atomically. WriteFileAtomically writes given bytes, and
 * WriteFileAtomicallyWith lets a callback fill the temporary file by name; both return an
 * error_code that is false on success. The tests check that a failed save keeps the previous file
 * and leaves no temporary file, and that a replaced file keeps its old permissions while a new one
 * gets the umask default. A hook installed with WatchAtomicSavesForTests sees the temporary file
 * while it holds the bytes, to show it is private then. Each test works in a fresh directory that
 * TearDown removes.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/host/AtomicFile.h"
#include "support/TestDirectory.h"

namespace qs::platform::host {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so embedded nul bytes come back whole; a file that cannot be opened yields
// an empty string.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts every entry, so a count of 1 shows that no temporary file was left beside the target.
std::size_t entriesIn(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = test::freshTestDirectory("qs-atomic"); }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(AtomicFileTest, ReplacesTheFileAndKeepsItsPermissions) {
    const fs::path file = dir_ / "AlternateCredentials.acr";
    ASSERT_FALSE(WriteFileAtomically(file, "first"));
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    // The length 17 keeps the embedded nul; the const char* constructor alone would stop at it.
    ASSERT_FALSE(WriteFileAtomically(file, std::string("second\0with a nul", 17)));
    EXPECT_EQ(readAll(file), std::string("second\0with a nul", 17));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Only the target is left, so the temporary file was moved into place and not left behind.
    EXPECT_EQ(entriesIn(dir_), 1u);
}

// What the watcher saw of the temporary file while its bytes were in it.
struct SeenTemporary {
    int count = 0;
    mode_t mode = 0;
    std::string bytes;
};
// A global because the hook is passed as a plain function pointer, which cannot capture test
// state; each case resets it with seen = {}.
SeenTemporary seen;

// Called with the temporary file's path while it holds the new bytes; the mask 07777 keeps the
// permission bits together with setuid, setgid and sticky.
void watchTemporary(const fs::path& temporary) {
    struct stat st {};
    ::stat(temporary.c_str(), &st);
    ++seen.count;
    seen.mode = st.st_mode & 07777;
    seen.bytes = readAll(temporary);
}

TEST_F(AtomicFileTest, NoByteIsReadableByOthersBeforeTheFileTakesItsFinalPermissions) {
    // With umask 022 a freshly created file gets 0666 & ~022 = 0644, the mode the new-file case
    // expects; the old mask is restored at the end.
    const mode_t previousMask = ::umask(022);
    WatchAtomicSavesForTests(&watchTemporary);
    struct Case {
        const char* name;
        std::optional<fs::perms> existing;  // the target's permissions before the save
        mode_t final;
    } cases[] = {
        {"a private file", fs::perms::owner_read | fs::perms::owner_write, 0600},
        {"a file others may read", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read,
         0604},
        {"a new file", std::nullopt, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir_ / "AlternateCredentials.acr";
        // Removed first so each case starts either from no target or from a target freshly made
        // with the case's permissions.
        fs::remove(file);
        if (c.existing) {
            std::ofstream(file) << "old";
            fs::permissions(file, *c.existing, fs::perm_options::replace);
        }
        seen = {};
        ASSERT_FALSE(WriteFileAtomically(file, "sealed passwords"));
        EXPECT_EQ(seen.count, 1);
        EXPECT_EQ(seen.bytes, "sealed passwords");
        EXPECT_EQ(seen.mode, 0600u) << "the bytes were written into a private file";
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.final);
    }
    WatchAtomicSavesForTests(nullptr);
    ::umask(previousMask);
}

TEST_F(AtomicFileTest, AFailedSaveLeavesThePreviousFileAndNoTemporaryFile) {
    const fs::path file = dir_ / "Machines.nml";
    ASSERT_FALSE(WriteFileAtomically(file, "kept"));
    // A file size limit makes the write fail part way, as a full disk would.
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // A 4-byte file size limit lets the save create its temporary file but stops the write after
    // the first few bytes.
    struct rlimit small = old;
    small.rlim_cur = 4;
    // SIGXFSZ is ignored because by default it ends the process; ignored, the oversized write
    // fails with an error instead.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &small);
    const std::error_code error = WriteFileAtomically(file, "a much longer text than four bytes");
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_TRUE(error);
    EXPECT_EQ(readAll(file), "kept");
    EXPECT_EQ(entriesIn(dir_), 1u);
}

// A library that writes by name fills the private temporary file; its failure keeps the
// previous file, and its success replaces it with the permissions the old file had.
TEST_F(AtomicFileTest, AWriterByNameFillsTheTemporaryFile) {
    const fs::path file = dir_ / "grid.xlsx";
    ASSERT_FALSE(WriteFileAtomically(file, "old"));
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    fs::path given;
    // The callback gets the temporary path and writes into it, but returning an error must still
    // make the save fail and discard those bytes.
    const std::error_code failed = WriteFileAtomicallyWith(file, [&given](const fs::path& temporary) {
        given = temporary;
        std::ofstream(temporary, std::ios::binary | std::ios::trunc) << "half a workbook";
        return std::make_error_code(std::errc::no_space_on_device);
    });
    EXPECT_EQ(failed, std::make_error_code(std::errc::no_space_on_device));
    // The temporary file is made in the target's own folder.
    EXPECT_EQ(given.parent_path(), dir_);
    EXPECT_EQ(readAll(file), "old");
    EXPECT_EQ(entriesIn(dir_), 1u);

    // Returning an empty error_code marks success, so the save replaces the file and the call's
    // result is false.
    EXPECT_FALSE(WriteFileAtomicallyWith(file, [](const fs::path& temporary) {
        // Private until the save is done.
        EXPECT_EQ(fs::status(temporary).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        std::ofstream(temporary, std::ios::binary | std::ios::trunc) << "new workbook";
        return std::error_code();
    }));
    EXPECT_EQ(readAll(file), "new workbook");
    // The group_read bit set on the old file carries over to the replacement.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entriesIn(dir_), 1u);
}

TEST_F(AtomicFileTest, AMissingFolderOrAFolderTargetIsAnError) {
    EXPECT_TRUE(WriteFileAtomically(dir_ / "no such folder" / "file", "x"));
    // Appending an empty name gives a path that names the directory itself, so this target is a
    // folder; neither call creates anything.
    EXPECT_TRUE(WriteFileAtomically(dir_ / "", "x"));
    EXPECT_EQ(entriesIn(dir_), 0u);
}

}  // namespace
}  // namespace qs::platform::host
