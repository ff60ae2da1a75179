/*
 * Checks the tagged binary stream that SaveTableBinary writes from a MemTable and LoadTableBinary
 * reads back. A stream holds a signature, a version, a list of field definitions, a list of index
 * definitions and a list of records. In the current version each record is a status followed by a
 * null flag and a tagged value for each field. Loading appends to a table whose fields are already
 * set and matches stored values to fields by position, while ReadTableBinaryDefinitions returns
 * only the stream's own definitions. TableStreamBuilder writes expected bytes one element at a
 * time, so tests can compare exact layouts or hand-build streams of older versions, other text
 * tags and broken input. Failures surface as TableFormatError, and records read before a failure
 * stay in the table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TableStreamBuilder.h"
#include "zyn/TableEncoding.h"
#include "zyn/TableFormats.h"

using namespace qs::zyn;
using qs::test::TableStreamBuilder;

namespace {

// A table with exactly one String field, sized 300 unless a test asks otherwise; savedValueOf
// depends on there being only this one field.
MemTable oneStringTable(int size = 300) {
    MemTable t("t");
    t.addField("Name", FieldType::String, size);
    return t;
}

// Bytes of the one record's value in a single-String-field table.
std::string savedValueOf(const std::string& text) {
    MemTable t = oneStringTable();
    t.appendRecord({text});
    const std::string all = SaveTableBinary(t);
    // ... list, status int8, null flag false, VALUE, end, end
    const std::size_t valueStart = all.rfind(std::string("\x01\x02\x02\x08", 4)) + 4;
    // The length leaves out the two end markers that close the record and the record list after
    // the value.
    return all.substr(valueStart, all.size() - 2 - valueStart);
}

}  // namespace

TEST(BinaryFormat, WritesTheWholeLayoutByteForByte) {
    MemTable t("kbm");
    t.addField("ShortCutName", FieldType::String, 200);
    t.addField("Count", FieldType::Integer);
    t.addField("Seen", FieldType::DateTime);
    // An index entry is a name, a field list, a third string and four flags; the stream below
    // writes them back in this same order.
    t.indexDefs().push_back({"ByName", "ShortCutName", "", false, true, false, true});
    // The DateTime value is null, so the stream must hold only its flag.
    t.appendRecord({std::string("Tools"), std::int64_t{128}, std::monostate{}});

    TableStreamBuilder b;
    b.signature().byte(3).byte(251).byte(0);  // 251 does not fit tag 2
    // Each field definition carries its name, its type name and two numbers, and all of them are
    // pinned exactly for each type.
    b.list()
        .fieldDef("ShortCutName", "String", 200, 200)
        .fieldDef("Count", "Integer", 0, 11)
        .fieldDef("Seen", "DateTime", 0, 18)
        .end();
    b.list()
        .str("ByName")
        .str("ShortCutName")
        .str("")
        .boolean(false)
        .boolean(true)
        .boolean(false)
        .boolean(true)
        .end();
    // Opens the record list and the single record, whose first element is its status.
    b.list().list().int8(2);
    // Each field is a null flag followed by its value; 128 is one past the 8-bit maximum, so it is
    // written in the 16-bit form.
    b.boolean(false).str("Tools");
    b.boolean(false).int16(128);
    // A null field is its flag set to true with no value after it.
    b.boolean(true);
    b.end().end();
    EXPECT_EQ(SaveTableBinary(t), b.bytes());
}

TEST(BinaryFormat, TextTagFollowsLengthAndCharacters) {
    // A 255-character text still uses the short form and 256 switches to the long form; non-ASCII
    // text uses the UTF-8 form, and an empty text uses the short form.
    EXPECT_EQ(savedValueOf(std::string(255, 'a')), TableStreamBuilder().str(std::string(255, 'a')).bytes());
    EXPECT_EQ(savedValueOf(std::string(256, 'a')),
              TableStreamBuilder().longStr(std::string(256, 'a')).bytes());
    EXPECT_EQ(savedValueOf("Caf\xC3\xA9"), TableStreamBuilder().utf8("Caf\xC3\xA9").bytes());
    EXPECT_EQ(savedValueOf(""), TableStreamBuilder().str("").bytes());
}

TEST(BinaryFormat, IntegersUseTheSmallestTag) {
    struct Case {
        std::int64_t value;
        std::string bytes;
    };
    // These are the values on each side of the 8- and 16-bit signed limits, plus the 32-bit
    // minimum; each must take the smallest tag that holds it.
    const Case cases[] = {
        {0, std::string("\x02\x00", 2)},
        {127, "\x02\x7F"},
        {-128, "\x02\x80"},
        {128, std::string("\x03\x80\x00", 3)},
        {-129, "\x03\x7F\xFF"},
        {32767, "\x03\xFF\x7F"},
        {-32768, std::string("\x03\x00\x80", 3)},
        {32768, std::string("\x04\x00\x80\x00\x00", 5)},
        {-2147483648LL, std::string("\x04\x00\x00\x00\x80", 5)},
    };
    for (const auto& c : cases) {
        MemTable t("t");
        t.addField("N", FieldType::Integer);
        t.appendRecord({c.value});
        const std::string all = SaveTableBinary(t);
        // The value's bytes sit just before the two closing end markers, so they are cut out by
        // counting back from the end.
        EXPECT_EQ(all.substr(all.size() - 2 - c.bytes.size(), c.bytes.size()), c.bytes) << c.value;
    }
}

TEST(BinaryFormat, ExtendedFloatsAreExact) {
    // Two values are pinned to their exact 10-byte encodings.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(EncodeExtended(1.0).data()), 10),
              std::string("\x00\x00\x00\x00\x00\x00\x00\x80\xFF\x3F", 10));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(EncodeExtended(-2.5).data()), 10),
              std::string("\x00\x00\x00\x00\x00\x00\x00\xA0\x00\xC0", 10));
    // The round trip covers both signed zeros, a subnormal, large magnitudes, the double maximum
    // and infinity; the signbit check separates -0.0 from 0.0, which == cannot.
    for (double v : {0.0, -0.0, 1e-310, 3.141592653589793, -1e300, 45000.75,
                     std::numeric_limits<double>::max(), std::numeric_limits<double>::infinity()}) {
        const auto e = EncodeExtended(v);
        const double back = DecodeExtended(e.data());
        EXPECT_EQ(back, v);
        EXPECT_EQ(std::signbit(back), std::signbit(v));
    }
    // NaN never compares equal to itself, so only its NaN-ness is checked.
    EXPECT_TRUE(std::isnan(DecodeExtended(EncodeExtended(std::nan("")).data())));
    // 2^53+1 cannot be held exactly by a double, so DecodeExtendedToInt64 has to recover it from
    // the extended bits without passing through double.
    for (std::int64_t v :
         {std::int64_t{0}, std::int64_t{1}, std::int64_t{-7}, std::numeric_limits<std::int64_t>::max(),
          std::numeric_limits<std::int64_t>::min(), std::int64_t{(1LL << 53) + 1}}) {
        EXPECT_EQ(DecodeExtendedToInt64(EncodeExtended(v).data()), v);
    }
}

TEST(BinaryFormat, EveryFieldTypeRoundTrips) {
    MemTable t("all");
    t.addField("S", FieldType::String, 50);
    t.addField("Small", FieldType::SmallInt);
    t.addField("Int", FieldType::Integer);
    t.addField("W", FieldType::Word);
    t.addField("B", FieldType::Boolean);
    t.addField("F", FieldType::Float);
    t.addField("Cur", FieldType::Currency);
    t.addField("D", FieldType::Date);
    t.addField("T", FieldType::Time);
    t.addField("DT", FieldType::DateTime);
    t.addField("Id", FieldType::AutoInc);
    t.addField("Blob", FieldType::Blob);
    t.addField("Memo", FieldType::Memo);
    t.addField("Big", FieldType::LargeInt);
    // The blob holds a NUL and high bytes, so it must be saved by length and not as a C string.
    const std::string blob("\x00\x01\x80\x81\xFF\x9D binary", 13);
    t.appendRecord({std::string("x\xE2\x82\xAC"), std::int64_t{-3}, std::int64_t{70000}, std::int64_t{65535},
                    true, 0.1, 12.3456, 36526.0, 0.5, 36526.25, std::int64_t{41}, blob,
                    std::string("line1\r\nline2"), std::int64_t{1234567890123456789}});
    // A second record of 14 default values, every one of them null.
    t.appendRecord(std::vector<FieldValue>(14));

    MemTable back("back");
    // The target needs its fields set before loading, because values are matched to fields by
    // position.
    back.setFields(t.fields());
    LoadTableBinary(back, SaveTableBinary(t));
    ASSERT_EQ(back.recordCount(), 2u);
    for (std::size_t i = 0; i < t.fieldCount(); ++i) {
        EXPECT_EQ(back.value(0, i), t.value(0, i)) << t.fields()[i].name;
        EXPECT_EQ(back.value(1, i), FieldValue{}) << t.fields()[i].name;
    }
    // Currency is held as an int64 scaled by 10000, so 12.3456 becomes 123456; the source table
    // holds the same int64, since the loop above compared the two as equal.
    EXPECT_EQ(std::get<std::int64_t>(back.value(0, 6)), 123456);
    // Loading an AutoInc value of 41 leaves the table's counter at 41.
    EXPECT_EQ(back.autoIncValue(), 41);
    // Records loaded from a stream are marked Inserted.
    EXPECT_EQ(back.record(0).status, UpdateStatus::Inserted);
}

TEST(BinaryFormat, NullDateIsOnlyAFlagAndZeroDateLoadsAsNull) {
    MemTable t("t");
    t.addField("When", FieldType::DateTime);
    t.appendRecord({std::monostate{}});
    const std::string bytes = SaveTableBinary(t);
    // A null DateTime saves as nothing but its flag, inside the usual record frame.
    EXPECT_EQ(bytes.substr(bytes.size() - 6), std::string("\x01\x02\x02\x09\x00\x00", 6));

    TableStreamBuilder b;
    b.signature().byte(3).byte(251).byte(0).list().fieldDef("When", "DateTime", 0, 18).end().list().end();
    // A non-null DateTime stored as ten zero bytes in the extended form loads as null.
    b.list().list().int8(0).boolean(false).extended(std::string(10, '\0')).end();
    // The second record's DateTime is the 8-bit integer 0, and it also loads as null.
    b.list().int8(0).boolean(false).int8(0).end().end();
    MemTable loaded("l");
    loaded.addField("When", FieldType::DateTime);
    LoadTableBinary(loaded, b.bytes());
    ASSERT_EQ(loaded.recordCount(), 2u);
    EXPECT_EQ(loaded.value(0, 0), FieldValue{});
    EXPECT_EQ(loaded.value(1, 0), FieldValue{});
}

// Every stored form of a text, loaded into a text field (kept as UTF-8) and into a blob field
// (kept as the 8-bit bytes): each is read straight from the stream into the value it becomes.
TEST(BinaryFormat, EveryStoredTextFormLoadsIntoTheFormItsFieldKeeps) {
    enum class Tag { String8, LongString8, Utf8, Utf16 };
    struct Case {
        const char* what;
        Tag tag;
        std::string stored;
        std::string asText;
        std::string asBytes;
    };
    // 70000 characters are far beyond the short text form.
    const std::string longText(70000, 'x');
    const Case cases[] = {
        {"plain", Tag::String8, "PC01", "PC01", "PC01"},
        {"empty", Tag::String8, "", "", ""},
        {"8-bit accent", Tag::String8, "Caf\xE9", "Caf\xC3\xA9", "Caf\xE9"},
        {"8-bit euro", Tag::String8, "\x80", "\xE2\x82\xAC", "\x80"},
        {"8-bit NUL inside", Tag::String8, std::string("a\0b", 3), std::string("a\0b", 3),
         std::string("a\0b", 3)},
        {"long 8-bit", Tag::LongString8, longText, longText, longText},
        {"UTF-8 accent", Tag::Utf8, "Caf\xC3\xA9", "Caf\xC3\xA9", "Caf\xE9"},
        {"UTF-8 NUL inside", Tag::Utf8, std::string("\0\xC3\xA9", 3), std::string("\0\xC3\xA9", 3),
         std::string("\0\xE9", 2)},
        {"UTF-8 broken", Tag::Utf8, "A\xFF", "A\xEF\xBF\xBD", "A?"},
        {"UTF-16 plain", Tag::Utf16, std::string("A\0B\0", 4), "AB", "AB"},
        {"UTF-16 accent", Tag::Utf16, std::string("\xE9\0", 2), "\xC3\xA9", "\xE9"},
        {"UTF-16 long", Tag::Utf16, std::string(2 * 40000, '\0'), std::string(40000, '\0'),
         std::string(40000, '\0')},
    };
    for (const Case& c : cases) {
        // Each stored form is loaded once into a Memo field and once into a Blob field.
        for (const FieldType type : {FieldType::Memo, FieldType::Blob}) {
            TableStreamBuilder b;
            b.signature().byte(3).byte(251).byte(0);
            b.list().fieldDef("V", FieldTypeName(type), 0, 10).end().list().end();
            b.list().list().int8(0).boolean(false);
            switch (c.tag) {
                case Tag::String8:
                    b.str(c.stored);
                    break;
                case Tag::LongString8:
                    b.longStr(c.stored);
                    break;
                case Tag::Utf8:
                    b.utf8(c.stored);
                    break;
                case Tag::Utf16:
                    // The builder has no UTF-16 helper: this writes tag 18, a 32-bit character
                    // count (bytes divided by 2), then the raw bytes.
                    b.byte(18).le32(static_cast<std::uint32_t>(c.stored.size() / 2)).raw(c.stored);
                    break;
            }
            b.end().end();
            MemTable t("t");
            t.addField("V", type);
            LoadTableBinary(t, b.bytes());
            ASSERT_EQ(t.recordCount(), 1u) << c.what;
            // A Memo keeps UTF-8 and a Blob keeps 8-bit bytes. For example, 8-bit "Caf\xE9"
            // becomes two-byte UTF-8 in the Memo, and broken UTF-8 becomes U+FFFD as text but "?"
            // as bytes.
            const std::string& expected = type == FieldType::Memo ? c.asText : c.asBytes;
            EXPECT_EQ(t.value(0, 0), FieldValue{expected}) << c.what << " in a " << FieldTypeName(type);
        }
    }
}

// Texts grown, shrunk and emptied in a loaded table, and records copied out of it, save as
// they are now; the copies change nothing in the table.
TEST(BinaryFormat, TextsChangedAfterLoadSaveAsChanged) {
    MemTable t = oneStringTable();
    for (const char* text : {"short", "a text longer than sixteen bytes", "third"})
        t.appendRecord({std::string(text)});
    MemTable loaded = oneStringTable();
    LoadTableBinary(loaded, SaveTableBinary(t));
    ASSERT_EQ(loaded.recordCount(), 3u);

    // The copy is its own Record, so appending the changed copy below must leave record 1 in the
    // table as it is.
    Record copy = loaded.record(1);
    std::get<std::string>(copy.values[0]) += " and changed in the copy";
    // Record 0 grows to 70000 characters, record 1 shrinks to one character, and record 2 gets an
    // embedded NUL.
    loaded.setValue(0, 0, std::string(70000, 'g'));
    loaded.setValue(1, 0, std::string("s"));
    loaded.setValue(2, 0, std::string("nul\0inside", 10));
    // The changed copy becomes a fourth record.
    loaded.appendRecord(copy.values);

    MemTable back = oneStringTable();
    LoadTableBinary(back, SaveTableBinary(loaded));
    const std::string expected[] = {std::string(70000, 'g'), "s", std::string("nul\0inside", 10),
                                    "a text longer than sixteen bytes and changed in the copy"};
    ASSERT_EQ(back.recordCount(), 4u);
    for (std::size_t row = 0; row < 4; ++row) EXPECT_EQ(back.value(row, 0), FieldValue{expected[row]}) << row;
}

TEST(BinaryFormat, LoadsPositionallyWhateverTheDefinitionsSay) {
    TableStreamBuilder b;
    b.signature().byte(3).byte(251).byte(0);
    // The stream's field names and sizes differ from the target's, yet the values still land in
    // the target's fields by position.
    b.list().fieldDef("Other", "String", 10, 10).fieldDef("Names", "Integer", 0, 11).end().list().end();
    b.list().list().int8(0).boolean(false).str("PC1").boolean(false).int8(5).end().end();
    MemTable t("t");
    t.addField("MachineName", FieldType::String, 100);
    t.addField("Count", FieldType::Integer);
    LoadTableBinary(t, b.bytes());
    ASSERT_EQ(t.recordCount(), 1u);
    EXPECT_EQ(t.value(0, 0), FieldValue{std::string("PC1")});
    EXPECT_EQ(t.value(0, 1), FieldValue{std::int64_t{5}});

    // The definitions come from the stream and ignore the target table's fields.
    const auto defs = ReadTableBinaryDefinitions(b.bytes());
    ASSERT_EQ(defs.fields.size(), 2u);
    EXPECT_EQ(defs.fields[1].name, "Names");
    EXPECT_EQ(defs.fields[1].type, FieldType::Integer);
}

TEST(BinaryFormat, LoadingAppendsAndHonoursTheAcceptEvent) {
    MemTable t = oneStringTable();
    t.appendRecord({std::string("a")});
    t.appendRecord({std::string("b")});
    t.appendRecord({std::string("c")});
    const std::string bytes = SaveTableBinary(t);
    MemTable target = oneStringTable();
    target.appendRecord({std::string("existing")});
    // The accept callback turns down any record whose text is "b".
    target.onAcceptRecord = [](const Record& r) { return std::get<std::string>(r.values[0]) != "b"; };
    LoadTableBinary(target, bytes);
    // Loading appends: the existing record plus "a" and "c", with the rejected "b" left out.
    ASSERT_EQ(target.recordCount(), 3u);
    EXPECT_EQ(target.value(0, 0), FieldValue{std::string("existing")});
    EXPECT_EQ(target.value(2, 0), FieldValue{std::string("c")});
    // Empty input adds nothing and does not throw.
    LoadTableBinary(target, "");
    EXPECT_EQ(target.recordCount(), 3u);
}

TEST(BinaryFormat, OlderVersionsAndOtherTextTagsLoad) {
    MemTable t("t");
    t.addField("Name", FieldType::String, 20);
    t.addField("N", FieldType::Integer);
    // Version 100: no version number, no index list, no record lists, no null flags.
    TableStreamBuilder v100;
    v100.signature()
        .list()
        .str("Name")
        .str("String")
        .int8(20)
        .str("Name")
        .str("")
        .int8(20)
        .boolean(false)
        .boolean(false)
        .end();
    // In version 100, records are plain values back to back: "A",1 and then "B",2, with "B" in the
    // long text form.
    v100.list().str("A").int8(1).longStr("B").int8(2).end();
    LoadTableBinary(t, v100.bytes());
    ASSERT_EQ(t.recordCount(), 2u);
    // Version 230: record lists with status but no null flags; a UTF-16 text; a version chain.
    TableStreamBuilder v230;
    // The version is written as a 16-bit number, followed by empty field and index lists.
    v230.signature().int16(230).list().end().list().end();
    // Status 1 followed by a UTF-16 text and the integer 3, then a nested list of an older record
    // version; the test expects it to add no record.
    v230.list()
        .list()
        .int8(1)
        .byte(18)
        .le32(2)
        .raw(std::string("\xE9\x00Z\x00", 4))
        .int8(3)
        .list()
        .int8(0)
        .str("old")
        .int8(0)
        .end()
        .end()
        .end();
    LoadTableBinary(t, v230.bytes());
    ASSERT_EQ(t.recordCount(), 3u);
    EXPECT_EQ(t.value(1, 0), FieldValue{std::string("B")});
    // The UTF-16 text loads as UTF-8, and status 1 maps to Modified.
    EXPECT_EQ(t.value(2, 0), FieldValue{std::string("\xC3\xA9Z")});
    EXPECT_EQ(t.record(2).status, UpdateStatus::Modified);
}

TEST(BinaryFormat, FieldKindAndDefaultExpressionFollowTheVersion) {
    // Version 249 entries end at the read-only flag, 250 adds the kind, 251 the default expression.
    for (int version : {249, 250, 251}) {
        SCOPED_TRACE(version);
        TableStreamBuilder b;
        b.signature().int16(version).list();
        b.str("Name").str("String").int8(20).str("Name").str("").int8(20).boolean(false).boolean(true);
        // Version 250 adds the kind string and 251 adds the default expression; older entries must
        // not read past the read-only flag.
        if (version >= 250) b.str("InternalCalc");
        if (version >= 251) b.str("'x'");
        b.end().list().end();
        // The second record has status 2 and a set null flag, so it loads as a null value marked
        // Inserted.
        b.list().list().int8(0).boolean(false).str("A").end().list().int8(2).boolean(true).end().end();
        const TableDefinitions defs = ReadTableBinaryDefinitions(b.bytes());
        ASSERT_EQ(defs.fields.size(), 1u);
        EXPECT_TRUE(defs.fields[0].readOnly);
        EXPECT_EQ(defs.fields[0].kind, version >= 250 ? FieldKind::InternalCalc : FieldKind::Data);
        EXPECT_EQ(defs.fields[0].defaultExpression, version >= 251 ? "'x'" : "");
        MemTable t("t");
        t.addField("Name", FieldType::String, 20);
        LoadTableBinary(t, b.bytes());
        ASSERT_EQ(t.recordCount(), 2u);
        EXPECT_EQ(t.value(0, 0), FieldValue{std::string("A")});
        EXPECT_EQ(t.value(1, 0), FieldValue{});
        EXPECT_EQ(t.record(1).status, UpdateStatus::Inserted);
    }
}

TEST(BinaryFormat, BadStreamsFailWithAReasonAndKeepEarlierRecords) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string reasonStart;
    };
    TableStreamBuilder unknownType;
    // "Cursor" is not a type name the loader knows.
    unknownType.signature().byte(3).byte(251).byte(0).list().fieldDef("C", "Cursor", 0, 10).end();
    TableStreamBuilder badTag;
    // Tag 7 sits where a record's null flag is expected.
    badTag.signature().byte(3).byte(251).byte(0).list().end().list().end().list().list().int8(0).byte(7);
    const Case cases[] = {
        {"signature", "TPF1\x02\x00", "Invalid stream format"},
        {"unknown type", unknownType.bytes(), "Unknown field type (Cursor)"},
        {"bad tag", badTag.bytes(), "Invalid stream format (expected a null flag, found tag 7)"},
        {"short", "TP", "Invalid stream format"},
    };
    // Reasons are checked by prefix only, so any detail after the expected start may vary.
    for (const auto& c : cases) {
        MemTable t = oneStringTable();
        try {
            LoadTableBinary(t, c.bytes);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const TableFormatError& e) {
            EXPECT_EQ(e.reason().rfind(c.reasonStart, 0), 0u) << c.name << ": " << e.reason();
        }
    }
    // A target with no fields cannot be matched by position, so loading fails with this fixed
    // reason.
    MemTable noFields("empty");
    try {
        LoadTableBinary(noFields, SaveTableBinary(oneStringTable()));
        ADD_FAILURE() << "no error";
    } catch (const TableFormatError& e) {
        EXPECT_EQ(e.reason(), "Couldnt determine field count for load.");
    }
}

TEST(BinaryFormat, EveryTruncationFailsCleanlyKeepingWholeRecords) {
    MemTable t("t");
    t.addField("Name", FieldType::String, 40);
    t.addField("Amount", FieldType::Float);
    for (int i = 0; i < 5; ++i) t.appendRecord({"machine-" + std::to_string(i), i * 1.5});
    const std::string full = SaveTableBinary(t);
    std::size_t previous = 0;
    // Every proper prefix of a valid stream must throw. Each longer cut keeps at least as many
    // records as the last one, and the kept records equal the source's, so a record is added only
    // after it has been fully read.
    for (std::size_t cut = 1; cut < full.size(); ++cut) {
        MemTable loaded("l");
        loaded.setFields(t.fields());
        EXPECT_THROW(LoadTableBinary(loaded, std::string_view(full).substr(0, cut)), TableFormatError) << cut;
        EXPECT_GE(loaded.recordCount(), previous);
        previous = loaded.recordCount();
        for (std::size_t r = 0; r < loaded.recordCount(); ++r)
            EXPECT_EQ(loaded.record(r).values, t.record(r).values);
    }
    EXPECT_EQ(previous, 5u);  // the cut inside the final end-of-list tags still kept all records
}

TEST(BinaryFormat, ProgressRunsFromZeroToHundred) {
    MemTable t = oneStringTable();
    // 250 records give the save several progress steps in between.
    for (int i = 0; i < 250; ++i) t.appendRecord({std::string("x")});
    std::vector<int> saved;
    t.onProgress = [&](int p) { saved.push_back(p); };
    const std::string bytes = SaveTableBinary(t);
    // 0 and 100 bracket the run; 40 and 80 match records 100 and 200 of 250.
    EXPECT_EQ(saved, (std::vector<int>{0, 40, 80, 100}));

    MemTable loaded = oneStringTable();
    std::vector<int> seen;
    loaded.onProgress = [&](int p) { seen.push_back(p); };
    LoadTableBinary(loaded, bytes);
    // Loading also reports four steps, running from 0 to 100 in non-decreasing order; the values
    // in between are not pinned.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}
