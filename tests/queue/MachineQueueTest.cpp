/*
 * These tests check MachineQueue, the queue of machine rows. They cover appending and
 * case-sensitive lookup, the counter state shown to the user, removal by status and by selected
 * indexes with the cursor position that follows, and saving, loading and merging queue files.
 * Loading and merging either keep the queue untouched or keep the rows read before a fault, and
 * report that fault as a QueueFileError. The fixture supplies a scratch folder through path, read
 * and write. A hand-built one-row stream shows that rows are read by field position, and a small
 * test covers the default file extension.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "queue/MachineQueue.h"
#include "support/TestDirectory.h"
#include "zyn_table/TableStreamBuilder.h"

namespace fs = std::filesystem;
using namespace qs::queue;

namespace {

// The fixture keeps its files in a scratch folder named "qs-queue".
class MachineQueueTest : public qs::test::FolderTest {
protected:
    MachineQueueTest() : FolderTest("qs-queue") {}
};

// The machine names are returned in row order, which is what most checks compare.
std::vector<std::string> machines(const MachineQueue& queue) {
    std::vector<std::string> names;
    for (const QueueRow& r : queue.rows()) names.push_back(r.machine);
    return names;
}

// There is one row per status, including no status at all. Later tests treat the empty status as
// online. The IDs are 1 to 4.
void fill(MachineQueue& queue) {
    queue.AppendQueueRow(kDefaultProvider, "WORK", "ON", kStatusOnline, "XP", "Online");
    queue.AppendQueueRow(kDefaultProvider, "WORK", "OFF", kStatusOffline, "", "Failed to ping");
    queue.AppendQueueRow(kDefaultProvider, "WORK", "UNK", kStatusUnknown, "", "");
    queue.AppendQueueRow(kDefaultProvider, "WORK", "EMPTY", std::nullopt, "", "");
}

// A queue file of one row, written value by value: the reader must take rows by position.
std::string oneRowFile(const std::string& machine) {
    qs::test::TableStreamBuilder b;
    // The stream starts with the table header and the list of field definitions.
    b.signature().int16(251).list();
    // There are seven fields, with ImageIndex second. The row below sets it to null, which the
    // loaded row shows as having no status.
    b.fieldDef("ID", "AutoInc", 0, 10).fieldDef("ImageIndex", "Integer", 0, 10);
    b.fieldDef("ProviderName", "String", 60, 60).fieldDef("DomainName", "String", 60, 60);
    b.fieldDef("MachineName", "String", 60, 60).fieldDef("OperatingSystem", "String", 35, 35);
    b.fieldDef("Descriptions", "String", 255, 255).end();
    b.list().end();  // no indexes
    b.list();
    b.list().int8(0);
    // Each value is preceded by a null flag: false then the value, or true alone. ID is 7 here,
    // and ImageIndex is null.
    b.boolean(false).int8(7).boolean(true);  // ID 7, ImageIndex null
    b.boolean(false).str(kDefaultProvider).boolean(false).str("WORK").boolean(false).str(machine);
    // These are the operating system and description values, the last two fields.
    b.boolean(false).str("Windows XP").boolean(false).str("Online");
    b.end();
    b.end();
    return b.bytes();
}

}  // namespace

TEST_F(MachineQueueTest, AppendAndContainsCompareWithCase) {
    MachineQueue queue;
    queue.AppendQueueRow(kDefaultProvider, "WORK", "pc01", kStatusUnknown, "", "");
    // Lookup compares the domain and the machine name with case.
    EXPECT_TRUE(queue.QueueContains("WORK", "pc01"));
    EXPECT_FALSE(queue.QueueContains("WORK", "PC01"));
    EXPECT_FALSE(queue.QueueContains("work", "pc01"));
    queue.AppendQueueRow(kDefaultProvider, "WORK", "PC01", kStatusUnknown, "", "");
    EXPECT_EQ(queue.rowCount(), 2u);
    // IDs start at 1 and go up with each append.
    EXPECT_EQ(queue.row(0).id, 1);
    EXPECT_EQ(queue.row(1).id, 2);
    // Texts longer than their fields are cut, never split inside a character.
    queue.AppendQueueRow(kDefaultProvider, "WORK", std::string(59, 'A') + "\xC3\xA9" + "B", std::nullopt,
                         std::string(40, 'o'), "");
    // The cut counts characters, not bytes. 59 A's, one two-byte character and "B" make 61
    // characters, so cutting to 60 drops only "B", and 61 bytes remain.
    EXPECT_EQ(queue.row(2).machine, std::string(59, 'A') + "\xC3\xA9");
    // The operating system field holds 35, so 40 characters are cut to 35.
    EXPECT_EQ(queue.row(2).operatingSystem, std::string(35, 'o'));
}

TEST_F(MachineQueueTest, CounterTextHintAndButton) {
    MachineQueue queue;
    QueueCounterState state = queue.RefreshQueueCounter();
    EXPECT_EQ(state.text, "Queued: 0");
    // An empty queue shows the hint and disables the execute action. Rows reverse both.
    EXPECT_TRUE(state.hintVisible);
    EXPECT_FALSE(state.executeActionEnabled);
    fill(queue);
    state = queue.RefreshQueueCounter();
    EXPECT_EQ(state.text, "Queued: 4");
    EXPECT_FALSE(state.hintVisible);
    EXPECT_TRUE(state.executeActionEnabled);
    queue.Clear();
    // Clear empties the queue, and the counter goes back to 0.
    EXPECT_EQ(queue.RefreshQueueCounter().text, "Queued: 0");
}

TEST_F(MachineQueueTest, RemoveByStatusReadsEmptyAsOnline) {
    struct Case {
        int status;
        std::vector<std::string> left;
    };
    // Removing online also removes "EMPTY", because the empty status reads as online. Removing
    // offline or unknown leaves it.
    for (const Case& c : {Case{kStatusOnline, {"OFF", "UNK"}}, Case{kStatusOffline, {"ON", "UNK", "EMPTY"}},
                          Case{kStatusUnknown, {"ON", "OFF", "EMPTY"}}}) {
        MachineQueue queue;
        fill(queue);
        // The cursor is put on the last row to show that removal moves it back to the first row.
        queue.table().moveTo(3);
        queue.RemoveByStatus(c.status);
        EXPECT_EQ(machines(queue), c.left) << c.status;
        EXPECT_EQ(queue.table().recNo(), 0u);
    }
}

TEST_F(MachineQueueTest, DeleteSelectedMovesToTheLastRow) {
    MachineQueue queue;
    fill(queue);
    queue.table().moveTo(0);
    // The duplicate 2 and the out-of-range 99 are ignored. Rows 0 and 2 ("ON" and "UNK") are
    // deleted, so 2 is returned.
    EXPECT_EQ(queue.DeleteSelected({2, 0, 2, 99}), 2u);
    EXPECT_EQ(machines(queue), (std::vector<std::string>{"OFF", "EMPTY"}));
    // The cursor ends on the last remaining row, index 1.
    EXPECT_EQ(queue.table().recNo(), 1u);
}

TEST_F(MachineQueueTest, SaveLoadAndMergeRoundTrip) {
    MachineQueue queue;
    fill(queue);
    queue.SaveList(path("q.mqd"));
    const std::string saved = read("q.mqd");
    ASSERT_EQ(saved.substr(0, 4), "TPF0");

    MachineQueue loaded;
    // This row is not in the file. Loading drops it because a load replaces the queue.
    loaded.AppendQueueRow(kDefaultProvider, "X", "GONE", kStatusOnline, "", "");
    loaded.LoadList(path("q.mqd"));
    EXPECT_EQ(loaded.rows(), queue.rows());  // IDs, empty statuses and texts included
    loaded.SaveList(path("again.mqd"));
    // Saving a loaded queue gives the same bytes as the first save.
    EXPECT_EQ(read("again.mqd"), saved);

    loaded.MergeList(path("q.mqd"));  // no duplicate test: the rows are there twice
    EXPECT_EQ(machines(loaded),
              (std::vector<std::string>{"ON", "OFF", "UNK", "EMPTY", "ON", "OFF", "UNK", "EMPTY"}));
    std::set<std::int64_t> ids;
    for (const QueueRow& r : loaded.rows()) ids.insert(r.id);
    // Without fresh IDs, the merged rows would repeat 1 to 4.
    EXPECT_EQ(ids.size(), 8u) << "merged rows need IDs of their own";
    EXPECT_EQ(loaded.RefreshQueueCounter().text, "Queued: 8");
}

TEST_F(MachineQueueTest, LoadsAFileByPosition) {
    MachineQueue queue;
    queue.LoadList(write("one.mqd", oneRowFile("PC07")));
    ASSERT_EQ(queue.rowCount(), 1u);
    const QueueRow row = queue.row(0);
    EXPECT_EQ(row.id, 7);
    // The null ImageIndex gives a row with no status.
    EXPECT_EQ(row.status, std::nullopt);
    EXPECT_EQ(row.domain, "WORK");
    EXPECT_EQ(row.machine, "PC07");
    EXPECT_EQ(row.operatingSystem, "Windows XP");
    // statusOf reads that missing status as online.
    EXPECT_EQ(queue.statusOf(0), kStatusOnline);
    queue.AppendQueueRow(kDefaultProvider, "WORK", "NEXT", kStatusUnknown, "", "");
    EXPECT_EQ(queue.row(1).id, 8);  // the counter continues after a loaded ID
}

TEST_F(MachineQueueTest, FilesThatCannotBeReadKeepTheQueue) {
    MachineQueue queue;
    fill(queue);
    const auto before = queue.rows();
    // A missing file, a file that is plain text and a merge of a missing file all throw, and the
    // rows stay as they were.
    EXPECT_THROW(queue.LoadList(path("missing.mqd")), QueueFileError);
    EXPECT_THROW(queue.LoadList(write("text.mqd", "PC01\r\nPC02\r\n")), QueueFileError);
    EXPECT_THROW(queue.MergeList(path("missing.mqd")), QueueFileError);
    EXPECT_EQ(queue.rows(), before);
}

TEST_F(MachineQueueTest, AFileThatBreaksOffKeepsTheRowsReadBeforeIt) {
    MachineQueue queue;
    fill(queue);
    queue.SaveList(path("q.mqd"));
    const std::string bytes = read("q.mqd");
    // Cut inside the third record.
    const std::size_t cut = bytes.find("UNK") + 1;
    write("cut.mqd", bytes.substr(0, cut));

    MachineQueue loaded;
    loaded.AppendQueueRow(kDefaultProvider, "X", "GONE", kStatusOnline, "", "");
    try {
        loaded.LoadList(path("cut.mqd"));
        FAIL() << "no error for a cut file";
    } catch (const QueueFileError& e) {
        // The error reports how many rows were read, and its message says so.
        EXPECT_EQ(e.rowsRead(), 2u);
        EXPECT_NE(std::string(e.what()).find("2 rows read before the fault"), std::string::npos) << e.what();
    }
    // The load replaced "GONE" with the two rows read before the fault, and those rows are kept.
    EXPECT_EQ(machines(loaded), (std::vector<std::string>{"ON", "OFF"}));

    // The merge also throws, but it has already appended the two rows it read.
    EXPECT_THROW(loaded.MergeList(path("cut.mqd")), QueueFileError);
    EXPECT_EQ(machines(loaded), (std::vector<std::string>{"ON", "OFF", "ON", "OFF"}));
}

TEST(QueueFileNameTest, ATypedNameWithoutExtensionGetsMqd) {
    // The extension is added only when the name has none. Any other extension is kept as it
    // stands.
    EXPECT_EQ(WithQueueFileExtension("/tmp/queue"), "/tmp/queue.mqd");
    EXPECT_EQ(WithQueueFileExtension("/tmp/queue.mqd"), "/tmp/queue.mqd");
    EXPECT_EQ(WithQueueFileExtension("/tmp/queue.bak"), "/tmp/queue.bak");
}
