// How a table keeps its records: one block per record with the texts in place, and the
// FieldValues that value() hands out, made when first asked for.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "zyn/MemTable.h"

using namespace qs::zyn;

namespace {

// One value of every kind a record holds; texts on both sides of a string's own small buffer,
// an empty one (which is no null) and one with a NUL inside.
std::vector<FieldValue> everyKind() {
    return {std::monostate{},
            true,
            false,
            std::int64_t{-5},
            std::numeric_limits<std::int64_t>::min(),
            2.5,
            std::string(),
            std::string("short"),
            std::string(300, 'x'),
            std::string("a\0b", 3)};
}

// Cycles through everyKind's ten values, so each count gets the kinds in turn. Count 12 gives all
// ten, then null and true again.
std::vector<FieldValue> valuesOfCount(std::size_t count) {
    const std::vector<FieldValue> kinds = everyKind();
    std::vector<FieldValue> values;
    for (std::size_t i = 0; i < count; ++i) values.push_back(kinds[i % kinds.size()]);
    return values;
}

std::string longText(char c) {
    return std::string(100, c);
}

// Name (String), Count (Integer), Note (Memo).
MemTable threeFieldTable() {
    MemTable t("t");
    t.addField("Name", FieldType::String, 400);
    t.addField("Count", FieldType::Integer);
    t.addField("Note", FieldType::Memo);
    return t;
}

}  // namespace

TEST(PackedRecord, KeepsEveryKindOfValueWhateverTheFieldCount) {
    // Counts around the 8-byte alignment of the slots after the kind bytes, and a wide table.
    for (std::size_t count : {0, 1, 3, 4, 5, 11, 12, 13, 1000}) {
        SCOPED_TRACE(count);
        const std::vector<FieldValue> values = valuesOfCount(count);
        // pack makes a record in one call. values() must give back the vector exactly, including
        // INT64 min, the 300-character text and the NUL inside a text.
        const PackedRecord record = PackedRecordBuilder::pack(values);
        ASSERT_EQ(record.fieldCount(), count);
        EXPECT_EQ(record.values(), values);
        // isNull is true for monostate and only for it, so the empty text in the seventh slot is
        // not null.
        for (std::size_t i = 0; i < count; ++i)
            EXPECT_EQ(record.isNull(i), std::holds_alternative<std::monostate>(values[i])) << i;
    }
}

TEST(PackedRecord, FieldsSetInAnyOrderOrAgainKeepOnlyTheirLastValue) {
    PackedRecordBuilder builder;
    // start(5) begins five null fields. Field 2 is never set and comes out null, and any field may
    // be set in any order and any number of times.
    builder.start(5);
    builder.setText(3, "third, set first");
    builder.setText(0, longText('a'));
    builder.setText(3, longText('c'));  // longer than before
    builder.setInteger(0, 7);           // a text replaced by a number
    builder.setText(1, "x");
    builder.setNull(1);
    // An empty text stays an empty string, unlike setNull on field 1.
    builder.setText(4, "");
    const PackedRecord record = builder.build();
    const std::vector<FieldValue> expected = {std::int64_t{7}, std::monostate{}, std::monostate{},
                                              longText('c'), std::string()};
    EXPECT_EQ(record.values(), expected);
    // Packing the final values straight away must take the same bytes, so the earlier texts of
    // fields 0 and 3 leave nothing behind.
    EXPECT_EQ(record.byteSize(), PackedRecordBuilder::pack(expected).byteSize())
        << "replaced texts are dropped";

    // The builder's scratch space is reused; the record built from it is not.
    builder.start(1);
    builder.setText(0, longText('z'));
    EXPECT_EQ(builder.build().value(0), FieldValue(longText('z')));
    // The first record still holds its values after the builder was restarted and reused, so build
    // gives the record bytes of its own.
    EXPECT_EQ(record.values(), expected);
}

TEST(PackedRecord, CopiesAreDeepMovesKeepTheBlockAndReplacingLeavesTheOriginal) {
    PackedRecord original = PackedRecordBuilder::pack({longText('a'), std::int64_t{1}});
    const PackedRecord copy = original;
    // view gives a string_view into the record's block, so its data pointer names the block.
    const char* block = std::get<std::string_view>(original.view(0)).data();
    const PackedRecord moved = std::move(original);
    // A move hands over the same bytes. The copy made before it points elsewhere, so copying
    // duplicates the block.
    EXPECT_EQ(std::get<std::string_view>(moved.view(0)).data(), block);

    // replaced returns a new record with one field changed and leaves the record it was called on
    // untouched.
    const PackedRecord changed = moved.replaced(0, std::string_view("shorter"));
    EXPECT_EQ(changed.values(), (std::vector<FieldValue>{std::string("shorter"), std::int64_t{1}}));
    EXPECT_EQ(moved.values(), copy.values());
    EXPECT_NE(std::get<std::string_view>(copy.view(0)).data(), block);
    EXPECT_EQ(copy.value(0), FieldValue(longText('a')));
}

TEST(MemTableRecords, ATextUpdatedToLongerShorterOrNullLeavesTheOtherFieldsAlone) {
    MemTable t = threeFieldTable();
    // Appended as Unmodified, so the Modified status checked after the loop comes from setValue.
    t.appendRecord({std::string("start"), std::int64_t{42}, longText('n')}, UpdateStatus::Unmodified);
    // Taken before the updates: a reference follows its field's value, as it always has.
    const FieldValue& name = t.value(0, 0);
    const FieldValue& note = t.value(0, 2);
    // The text grows, shrinks, empties, turns null and grows again. Each time Count must stay 42
    // and Note must keep its text.
    for (const FieldValue& next : std::vector<FieldValue>{longText('a'), std::string("b"), std::string(),
                                                          std::monostate{}, longText('c')}) {
        t.setValue(0, 0, next);
        EXPECT_EQ(name, next);
        EXPECT_EQ(t.value(0, 0), next);
        EXPECT_EQ(t.view(0, 0), ViewOf(next));
        const auto* text = std::get_if<std::string>(&next);
        // textView gives the text, or "" when the field is null, so an empty text and null read
        // the same here.
        EXPECT_EQ(t.textView(0, 0), text ? *text : "");
        EXPECT_EQ(t.view(0, 1), FieldView(std::int64_t{42}));
        EXPECT_EQ(note, FieldValue(longText('n')));
        EXPECT_EQ(t.textView(0, 2), longText('n'));
    }
    EXPECT_EQ(t.textView(0, 1), "") << "a number has no text view";
    EXPECT_EQ(t.recordStatus(0), UpdateStatus::Modified);
    // The reference to Note taken before the loop now holds null: references follow later changes
    // rather than keep an old copy.
    t.setValue(0, 2, std::monostate{});
    EXPECT_TRUE(std::holds_alternative<std::monostate>(note));
}

TEST(MemTableRecords, ValueReferencesOutliveGrowthAndDeletionOfOtherRows) {
    MemTable t = threeFieldTable();
    t.appendRecord({std::string("gone"), std::int64_t{0}, std::monostate{}});
    t.appendRecord({longText('k'), std::int64_t{1}, std::monostate{}});
    // A reference to row 1's text, taken before 1000 appends grow the table and row 0 is deleted.
    const std::string& kept = std::get<std::string>(t.value(1, 0));
    for (int i = 0; i < 1000; ++i) t.appendRecord({std::to_string(i), std::int64_t{i}, longText('r')});
    t.deleteRow(0);
    EXPECT_EQ(kept, longText('k'));
    // The same object is found at the row's new index 0, so neither growth nor deleting an earlier
    // row moved it.
    EXPECT_EQ(&std::get<std::string>(t.value(0, 0)), &kept);
    // 1002 rows less one leave 1001. The last, index 1000, holds the text of i = 999.
    EXPECT_EQ(t.textView(1000, 0), "999");
}

TEST(MemTableRecords, RecordsMoveAndCopyBetweenTablesWithTheirStatus) {
    MemTable source = threeFieldTable();
    source.addField("Id", FieldType::AutoInc);
    source.appendRecord({longText('a'), std::int64_t{1}, std::monostate{}, std::int64_t{7}},
                        UpdateStatus::Deleted);
    source.appendRecord({std::string("b"), std::monostate{}, longText('m'), std::int64_t{3}},
                        UpdateStatus::Unmodified);
    const FieldValue& held = source.value(1, 2);

    const MemTable moved = std::move(source);
    // The moved table hands out the very object the source did, so moving a MemTable keeps its
    // records' values where they were.
    EXPECT_EQ(&moved.value(1, 2), &held);

    MemTable target = threeFieldTable();
    target.addField("Id", FieldType::AutoInc);
    // A record moves over either as a PackedRecord with a status or as record(row) with its own
    // status. Both keep the Deleted and Unmodified statuses.
    EXPECT_TRUE(target.appendLoadedRecord(moved.packedRecord(0), moved.recordStatus(0)));
    EXPECT_TRUE(target.appendLoadedRecord(moved.record(1)));
    for (std::size_t row = 0; row < 2; ++row) {
        EXPECT_EQ(target.record(row).values, moved.record(row).values);
        EXPECT_EQ(target.recordStatus(row), moved.recordStatus(row));
    }
    // The loaded Ids are 7 and then 3. autoIncValue stays 7: the later, smaller Id does not lower
    // it.
    EXPECT_EQ(target.autoIncValue(), 7);
    EXPECT_THROW(threeFieldTable().appendLoadedRecord(moved.packedRecord(0), UpdateStatus::Inserted),
                 TableError)
        << "a record of four fields does not fit a table of three";
}

// Appended records lie in memory the table takes in pieces of growing size; a record larger
// than a piece gets one of its own.
TEST(MemTableRecords, RecordsOfEverySizeSurviveEmptyingRefillingAndMovingTheTable) {
    const auto textOf = [](int i) {
        // Row 7 holds 3 MiB, larger than a piece of memory. The other texts run from 0 to 299
        // characters, and every three-hundredth one is empty.
        return i == 7 ? std::string(3 * 1024 * 1024, 'B')
                      : std::string(static_cast<std::size_t>(i % 300), 'a');
    };
    const auto fill = [&](MemTable& t) {
        for (int i = 0; i < 3000; ++i) t.appendRecord({textOf(i), std::int64_t{i}, std::monostate{}});
    };
    const auto check = [&](const MemTable& t) {
        ASSERT_EQ(t.recordCount(), 3000u);
        for (int i = 0; i < 3000; ++i) {
            const auto row = static_cast<std::size_t>(i);
            ASSERT_EQ(t.textView(row, 0), textOf(i)) << i;
            ASSERT_EQ(t.view(row, 1), FieldView(std::int64_t{i})) << i;
        }
    };
    MemTable t = threeFieldTable();
    fill(t);
    check(t);
    // After emptying, the table must take all 3000 records again, and after a move the records
    // must still read back whole.
    t.emptyTable();
    EXPECT_EQ(t.recordCount(), 0u);
    fill(t);
    const MemTable moved = std::move(t);
    check(moved);
}

// Blocks of deleted and replaced records are given back by moving the live ones to new
// memory once they are most of it; what the records hold stays, and so do value() references.
TEST(MemTableRecords, DeletingOrReplacingMostRecordsKeepsTheRest) {
    const auto textOf = [](int i) {
        // 400 repeats of a letter plus the row number, so every text differs and a record put in
        // the wrong place shows.
        return std::string(400, static_cast<char>('a' + i % 26)) + std::to_string(i);
    };
    MemTable t = threeFieldTable();
    constexpr int kRows = 6000;
    for (int i = 0; i < kRows; ++i) t.appendRecord({textOf(i), std::int64_t{i}, std::monostate{}});
    // Row 5997 is a multiple of 3, so it is kept, and its reference must survive the moves to new
    // memory.
    const FieldValue& held = t.value(kRows - 3, 0);
    const auto check = [&](std::int64_t factor) {
        // After the deletions 2000 rows remain, and row r holds the record first appended as i =
        // 3r. factor is 1, then 2 once Count is doubled.
        ASSERT_EQ(t.recordCount(), static_cast<std::size_t>(kRows / 3));
        for (int i = 0; i < kRows; i += 3) {
            const auto row = static_cast<std::size_t>(i / 3);
            ASSERT_EQ(t.textView(row, 0), textOf(i)) << i;
            ASSERT_EQ(t.view(row, 1), FieldView(std::int64_t{i} * factor)) << i;
        }
        EXPECT_EQ(held, FieldValue(textOf(kRows - 3)));
    };
    // Deletes from the back so rows not yet visited keep their indexes. Two of every three records
    // go, most of the memory.
    for (std::size_t row = t.recordCount(); row-- > 0;)
        if (row % 3 != 0) t.deleteRow(row);
    check(1);
    // setValue replaces every remaining record once, so the old blocks again become most of the
    // memory.
    for (std::size_t row = 0; row < t.recordCount(); ++row)
        t.setValue(row, 1, std::get<std::int64_t>(t.view(row, 1)) * 2);
    check(2);
}

TEST(MemTableRecords, SortingIsStableAndMovesWholeRecords) {
    MemTable t = threeFieldTable();
    const std::vector<std::pair<std::int64_t, std::string>> rows = {
        {2, "first two"}, {1, longText('o')}, {2, "second two"}, {0, "zero"}};
    for (const auto& [count, name] : rows) t.appendRecord({name, count, std::monostate{}});
    // The comparator gets row indexes and reads the rows through the table while the sort runs.
    t.sortRows([&t](std::size_t a, std::size_t b) {
        return std::get<std::int64_t>(t.view(a, 1)) < std::get<std::int64_t>(t.view(b, 1));
    });
    std::vector<std::string> names;
    for (std::size_t row = 0; row < t.recordCount(); ++row) names.emplace_back(t.textView(row, 0));
    // The two rows of count 2 keep the order they were appended in, and the long text travels with
    // its count.
    EXPECT_EQ(names, (std::vector<std::string>{"zero", longText('o'), "first two", "second two"}));
}

// Workers read a shared table (the alternate credentials) at once: the values value() makes
// on their first request must come out whole for every reader.
TEST(MemTableRecords, ReadersOfASharedTableAtOnceGetTheSameValues) {
    MemTable t = threeFieldTable();
    constexpr int kRows = 200;
    for (int i = 0; i < kRows; ++i)
        t.appendRecord({longText(static_cast<char>('a' + i % 26)) + std::to_string(i), std::int64_t{i},
                        std::monostate{}});
    // One counter per reader, so the threads write to no shared int.
    std::vector<int> mismatches(4, 0);
    {
        // The jthreads join at the end of this block, so mismatches is read only after every
        // reader has finished.
        std::vector<std::jthread> readers;
        for (int& count : mismatches) {
            readers.emplace_back([&t, &count] {
                for (int i = 0; i < kRows; ++i) {
                    const auto row = static_cast<std::size_t>(i);
                    const std::string expected =
                        longText(static_cast<char>('a' + i % 26)) + std::to_string(i);
                    // value() makes its FieldValue on the first request for it. Here four threads
                    // may make that first request at once.
                    if (std::get<std::string>(t.value(row, 0)) != expected) ++count;
                    if (std::get<std::int64_t>(t.value(row, 1)) != i) ++count;
                    if (!std::holds_alternative<std::monostate>(t.value(row, 2))) ++count;
                }
            });
        }
    }
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}
