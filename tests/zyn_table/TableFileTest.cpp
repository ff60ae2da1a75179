/*
 * Saves a MemTable to files in its binary and CSV formats and loads it back, with Detect telling
 * the formats apart by content. The tests check that a save replaces the file with its permissions
 * kept, that a failed save leaves the previous file and no temporary one, and that load errors
 * name the file and the fault. Each test starts from a fresh directory and a two-row table made in
 * SetUp, and TearDown removes the directory.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/TestDirectory.h"
#include "zyn/TableFile.h"
#include "zyn/TableFormats.h"

namespace fs = std::filesystem;
using namespace qs::zyn;

namespace {

class TableFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = qs::test::freshTestDirectory("qs-tablefile");
        table_.addField("MachineName", FieldType::String, 100);
        table_.addField("Online", FieldType::Boolean);
        table_.appendRecord({std::string("PC1"), true});
        table_.appendRecord({std::string("PC2"), false});
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::size_t entriesInDir() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    fs::path dir_;
    MemTable table_{"tbServiceInstall"};
};

}  // namespace

TEST_F(TableFileTest, BothFormatsRoundTripThroughFilesAndAreToldApartByContent) {
    for (auto format : {TableFileFormat::Binary, TableFileFormat::Csv}) {
        // Neither name tells its format, so Detect has to decide by content.
        const std::string file = path(format == TableFileFormat::Binary ? "queue.mqd" : "defs.dat");
        SaveTableToFile(table_, file, format);
        MemTable loaded("l");
        // The loading table is given the same fields first, since loading fills records into
        // fields already there.
        loaded.setFields(table_.fields());
        LoadTableFromFile(loaded, file, TableFileFormat::Detect);
        ASSERT_EQ(loaded.recordCount(), 2u);
        EXPECT_EQ(loaded.value(1, 0), FieldValue{std::string("PC2")});
        EXPECT_EQ(loaded.value(1, 1), FieldValue{false});
    }
    EXPECT_EQ(entriesInDir(), 2u);  // no temporary files left behind
}

TEST_F(TableFileTest, SavingReplacesTheFileAndKeepsItsPermissions) {
    const std::string file = path("AlternateCredentials.acr");
    // The old content is longer than the new table, so the whole-byte comparison below would catch
    // a leftover tail.
    std::ofstream(file) << "a much longer previous content than the new table will have............";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    SaveTableToFile(table_, file, TableFileFormat::Binary);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadTableFileBytes(file), SaveTableBinary(table_));
    EXPECT_EQ(entriesInDir(), 1u);
}

TEST_F(TableFileTest, AFailedSaveLeavesThePreviousFileAlone) {
    const std::string file = path("Machines.nml");
    SaveTableToFile(table_, file, TableFileFormat::Binary);
    const std::string before = ReadTableFileBytes(file);

    // A file-size limit makes the disk "full" halfway through the new file.
    for (int i = 0; i < 200; ++i) table_.appendRecord({"PC-" + std::to_string(i), true});
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error rather than end the
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = before.size() + 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    try {
        SaveTableToFile(table_, file, TableFileFormat::Binary);
        ADD_FAILURE() << "save succeeded beyond the size limit";
    } catch (const TableFileError& e) {
        EXPECT_EQ(e.reason().rfind("Cannot write file: ", 0), 0u) << e.reason();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(ReadTableFileBytes(file), before);
    EXPECT_EQ(entriesInDir(), 1u);  // the partial temporary file is gone
    // A save into folders that do not exist throws TableFileError too.
    EXPECT_THROW(SaveTableToFile(table_, path("missing/sub/x.nml"), TableFileFormat::Binary), TableFileError);
}

TEST_F(TableFileTest, LoadErrorsNameTheFileAndTheFault) {
    const std::string bad = path("bad.nml");
    // A binary file cut short after its first bytes must fail with "Unexpected end of file".
    std::ofstream(bad, std::ios::binary) << std::string("TPF0\x04\x01", 6);
    try {
        MemTable t("t");
        t.setFields(table_.fields());
        LoadTableFromFile(t, bad, TableFileFormat::Binary);
        FAIL() << "no error";
    } catch (const TableFileError& e) {
        EXPECT_EQ(e.fileName(), bad);
        // what() begins with the file name and ": ", then the reason. reason() holds the reason
        // alone.
        EXPECT_EQ(std::string(e.what()).rfind(bad + ": ", 0), 0u) << e.what();
        EXPECT_EQ(e.reason().rfind("Unexpected end of file", 0), 0u) << e.reason();
    }
    try {
        MemTable t("t");
        LoadTableFromFile(t, path("nope.nml"), TableFileFormat::Detect);
        FAIL() << "no error";
    } catch (const TableFileError& e) {
        EXPECT_EQ(e.reason(), "Cannot open file: No such file or directory");
    }
    const std::string empty = path("empty.dat");
    // A zero-byte file under Detect loads as an empty table without error.
    std::ofstream{empty};
    MemTable t("t");
    t.setFields(table_.fields());
    EXPECT_NO_THROW(LoadTableFromFile(t, empty, TableFileFormat::Detect));
    EXPECT_EQ(t.recordCount(), 0u);
}
