// A value read from a table and written back is the same value, for every field type a
// table may hold, whichever way it goes back: into the table, through JSON or through
// either file format.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "zyn/MemTable.h"
#include "zyn/TableFormats.h"
#include "zyn/TableJson.h"

using namespace qs::zyn;

namespace {

// All 256 byte values in order, so binary fields must carry NUL, high bytes and quotes alike.
std::string everyByte() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

// Pairs a field type with a value already in the form that field stores, so the table must keep it
// unchanged.
struct Sample {
    FieldType type;
    FieldValue value;  // in the form the field keeps
};

// Every type a table definition may use, with values that test the edges of its form.
std::vector<Sample> samples() {
    // The Currency samples cover the full int64 range, in units of 0.0001 as the comments beside
    // them show.
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    return {
        {FieldType::String, std::string("caf\xC3\xA9 \"100%\"")},
        {FieldType::SmallInt, std::int64_t{-32768}},
        {FieldType::Integer, std::int64_t{2147483647}},
        {FieldType::Word, std::int64_t{65535}},
        {FieldType::Boolean, true},
        {FieldType::Float, 0.1},
        {FieldType::Currency, std::int64_t{123450}},  // 12.345
        {FieldType::Currency, std::int64_t{-1}},      // -0.0001
        {FieldType::Currency, std::int64_t{7}},
        {FieldType::Currency, std::int64_t{922337203685470001}},
        {FieldType::Currency, kMax},
        {FieldType::Currency, kMax - 1},
        {FieldType::Currency, kMin + 1},
        {FieldType::Currency, kMin},
        {FieldType::BCD, std::int64_t{-98765432101}},
        {FieldType::Date, 36526.0},
        {FieldType::Time, 0.75},
        {FieldType::DateTime, 36526.25},
        {FieldType::Bytes, everyByte()},
        {FieldType::VarBytes, std::string("\x00\x9D", 2)},
        {FieldType::AutoInc, std::int64_t{41}},
        {FieldType::Blob, everyByte()},
        {FieldType::Memo, std::string("line1\r\nline2\t%n")},
        {FieldType::Graphic, std::string("\x89PNG\r\n\x1A\n", 8)},
        {FieldType::FmtMemo, std::string("{\\rtf1 x}")},
        {FieldType::ParadoxOle, std::string("\x01\x02", 2)},
        {FieldType::DBaseOle, std::string("\xFF", 1)},
        {FieldType::TypedBinary, std::string("\x80\x81", 2)},
        {FieldType::FixedChar, std::string("ABC")},
        {FieldType::LargeInt, std::int64_t{1234567890123456789}},
        {FieldType::ADT, 2.5},
        {FieldType::Array, -3.0},
        {FieldType::SQLTimeStamp, 39500.5},
        {FieldType::FMTBcdField, 1234.5678},
    };
}

// One table with a field per sample (named F<n>) and one record holding the samples.
MemTable sampleTable() {
    MemTable t("samples");
    const auto all = samples();
    std::vector<FieldValue> values;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // String types get size 100; every other type gets 0.
        t.addField("F" + std::to_string(i), all[i].type, IsStringType(all[i].type) ? 100 : 0);
        values.push_back(all[i].value);
    }
    t.appendRecord(values);
    return t;
}

// Compares one record field by field; on a mismatch the message names the type and the expected
// value's text.
void expectSameRecord(const MemTable& expected, std::size_t expectedRow, const MemTable& actual,
                      std::size_t actualRow, const char* how) {
    ASSERT_EQ(actual.fieldCount(), expected.fieldCount()) << how;
    for (std::size_t i = 0; i < expected.fieldCount(); ++i)
        EXPECT_EQ(actual.value(actualRow, i), expected.value(expectedRow, i))
            << how << ": " << FieldTypeName(expected.fields()[i].type) << " "
            << FieldValueText(expected.fields()[i], expected.value(expectedRow, i));
}

}  // namespace

TEST(FieldValueRoundTrip, TheTableKeepsTheSamplesAsGiven) {
    const MemTable t = sampleTable();
    const auto all = samples();
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(t.value(0, i), all[i].value) << FieldTypeName(all[i].type);
        // Coercing a value that is already in stored form must return it unchanged.
        EXPECT_EQ(CoerceFieldValue(t.fields()[i], all[i].value), all[i].value) << FieldTypeName(all[i].type);
    }
}

TEST(FieldValueRoundTrip, WritingAValueBackIntoTheTableChangesNothing) {
    MemTable t = sampleTable();
    const MemTable original = sampleTable();

    // Copies record 0's values into a new record 1, which must equal the original record.
    t.appendRecord(t.record(0).values);
    expectSameRecord(original, 0, t, 1, "appendRecord");

    // Writes each value back onto itself.
    for (std::size_t i = 0; i < t.fieldCount(); ++i) t.setValue(0, i, t.value(0, i));
    expectSameRecord(original, 0, t, 0, "setValue");

    // first() positions the table on record 0, so edit, setField and post act on that record.
    ASSERT_TRUE(t.first());
    t.edit();
    // Each value is read by field name and written back through the edit buffer.
    for (const FieldDef& f : original.fields()) t.setField(f.name, FieldValue(t.field(f.name)));
    t.post();
    expectSameRecord(original, 0, t, 0, "edit and post");

    // The text form is a way back too.
    for (std::size_t i = 0; i < t.fieldCount(); ++i) {
        const FieldDef& f = t.fields()[i];
        if (f.type == FieldType::Float || f.type == FieldType::FMTBcdField || IsDateTimeType(f.type) ||
            f.type == FieldType::SQLTimeStamp)
            continue;  // texts of these keep 15 digits or whole milliseconds only
        // Formats each value as text and parses it back; the types skipped above lose precision in
        // that text.
        EXPECT_EQ(FieldValueFromText(f, FieldValueText(f, t.value(0, i))), t.value(0, i))
            << FieldTypeName(f.type);
    }
}

TEST(FieldValueRoundTrip, JsonDumpAndBuildGiveTheSameTableAgainAndAgain) {
    const MemTable original = sampleTable();
    // After the first dump, building and dumping again must give the same JSON text each time.
    const auto once = TableToJson(original);
    const MemTable built = TableFromJson(once);
    expectSameRecord(original, 0, built, 0, "json");
    EXPECT_EQ(TableToJson(built).dump(), once.dump());
    EXPECT_EQ(TableToJson(TableFromJson(TableToJson(built))).dump(), once.dump());
}

TEST(FieldValueRoundTrip, BothFileFormatsGiveTheSameValuesBack) {
    const MemTable original = sampleTable();

    MemTable binary("binary");
    // The binary table gets the original fields before loading, while the CSV table below starts
    // empty and takes its fields from the file.
    binary.setFields(original.fields());
    LoadTableBinary(binary, SaveTableBinary(original));
    ASSERT_EQ(binary.recordCount(), 1u);
    expectSameRecord(original, 0, binary, 0, "binary");

    MemTable csv("csv");
    LoadTableCsv(csv, SaveTableCsv(original));
    ASSERT_EQ(csv.recordCount(), 1u);
    for (std::size_t i = 0; i < original.fieldCount(); ++i) {
        const FieldDef& f = original.fields()[i];
        if (f.type == FieldType::Float || f.type == FieldType::FMTBcdField)
            continue;  // the CSV text of a float keeps 15 digits
        EXPECT_EQ(csv.value(0, i), original.value(0, i)) << "csv: " << FieldTypeName(f.type);
    }
}

TEST(FieldValueRoundTrip, JsonAmountsAreAmounts) {
    // Currency and BCD both scale by 10000: 12.345 becomes 123450, 7 becomes 70000, the text
    // -0.0001 becomes -1 and 123456789.1234 becomes 1234567891234.
    const MemTable t = TableFromJson(nlohmann::ordered_json::parse(R"({
        "fields":[{"name":"Amount","type":"Currency"},{"name":"Rate","type":"BCD"}],
        "rows":[{"Amount":12.345,"Rate":7},{"Amount":"-0.0001","Rate":"123456789.1234"},
                {"Amount":"922337203685477.5807","Rate":-922337203685477}]})"));
    ASSERT_EQ(t.recordCount(), 3u);
    EXPECT_EQ(t.value(0, 0), FieldValue{std::int64_t{123450}});
    EXPECT_EQ(t.value(0, 1), FieldValue{std::int64_t{70000}});
    EXPECT_EQ(t.value(1, 0), FieldValue{std::int64_t{-1}});
    EXPECT_EQ(t.value(1, 1), FieldValue{std::int64_t{1234567891234}});
    // 922337203685477.5807 read with four decimals is the largest int64, and -922337203685477
    // times 10000 is -9223372036854770000.
    EXPECT_EQ(t.value(2, 0), FieldValue{std::numeric_limits<std::int64_t>::max()});
    EXPECT_EQ(t.value(2, 1), FieldValue{std::int64_t{-9223372036854770000}});

    const auto back = TableToJson(t);
    // Amounts that a JSON number holds go back out as numbers in their decimal form.
    EXPECT_EQ(back["rows"][0]["Amount"], 12.345);
    EXPECT_EQ(back["rows"][0]["Rate"], 7);
    EXPECT_EQ(back["rows"][1]["Amount"], -0.0001);
    // Beyond what a JSON number holds exactly the amount is its exact text.
    EXPECT_EQ(back["rows"][2]["Amount"], "922337203685477.5807");

    // 922337203685478 times 10000 and 1e300 exceed int64, .5808 is one unit past the maximum, and
    // the text 1e16 is out of range too, so each must throw TableJsonError.
    for (const char* tooLarge : {R"({"Amount":922337203685478})", R"({"Amount":1e300})",
                                 R"({"Amount":"922337203685477.5808"})", R"({"Amount":"1e16"})"}) {
        const auto doc = nlohmann::ordered_json::parse(
            std::string(R"({"fields":[{"name":"Amount","type":"Currency"}],"rows":[)") + tooLarge + "]}");
        EXPECT_THROW(TableFromJson(doc), TableJsonError) << tooLarge;
    }
}
