/*
 * Exercises MemTable through its cursor calls (append or edit, setField, post, first, next,
 * locate), then checks fitting a value to its field's type, the text form of floats, currency
 * scaling, change notifications and the OLE and ISO date conversions of TableEncoding. Tests share
 * no state.
 */
#include <gtest/gtest.h>

#include "zyn/MemTable.h"
#include "zyn/TableEncoding.h"

using namespace qs::zyn;

TEST(MemTable, CursorEditingAndAutoIncrement) {
    MemTable t("tbStatusQueue");
    t.addField("Id", FieldType::AutoInc);
    t.addField("MachineName", FieldType::String, 100);
    t.addField("Count", FieldType::Integer);
    t.fields();
    t.append();
    t.setField("machinename", std::string("PC1"));
    t.setField("Count", std::int64_t{3});
    t.post();
    t.append();
    t.setField("MachineName", std::string("PC2"));
    t.post();
    ASSERT_EQ(t.recordCount(), 2u);
    // After post the cursor stays on the row just posted, and recNo counts from zero. AutoInc gave
    // the rows Ids 1 and 2, and Count, never set, reads as null. Field names match without regard
    // to case.
    EXPECT_EQ(t.recNo(), 1u);
    EXPECT_EQ(t.asInteger("Id"), 2);
    EXPECT_TRUE(t.isNull("Count"));

    ASSERT_TRUE(t.first());
    t.edit();
    t.setField("Count", std::string("7"));
    t.post();
    EXPECT_EQ(t.asString("Count"), "7");
    EXPECT_EQ(t.record(0).status, UpdateStatus::Inserted);
    // Deleting the current first row leaves the cursor on the former second row. next() then finds
    // no more rows, and after that field access throws TableError, as an unknown name does.
    t.deleteRecord();
    EXPECT_EQ(t.recordCount(), 1u);
    EXPECT_EQ(t.asString("MachineName"), "PC2");
    EXPECT_FALSE(t.next());
    EXPECT_TRUE(t.eof());
    EXPECT_THROW(t.field("Count"), TableError);
    EXPECT_THROW(t.requireField("Nope"), TableError);
}

TEST(MemTable, LocateFindsTheFirstMatchingRow) {
    MemTable t("tbMachineData");
    t.addField("ID", FieldType::AutoInc);
    t.addField("MachineName", FieldType::String, 60);
    for (const char* name : {"PC1", "pc2", "PC2"}) {
        t.append();
        t.setField("MachineName", std::string(name));
        t.post();
    }
    EXPECT_TRUE(t.locate("ID", std::int64_t{3}));
    EXPECT_EQ(t.asString("MachineName"), "PC2");
    // With the last argument true, "PC2" matches "pc2" at row 1 before the exact "PC2". findRow
    // without it returns row 2. A failed locate leaves the cursor where it was.
    EXPECT_TRUE(t.locate("MachineName", std::string("PC2"), true));
    EXPECT_EQ(t.recNo(), 1u);
    EXPECT_EQ(t.findRow("MachineName", std::string("PC2")), 2u);
    EXPECT_FALSE(t.locate("MachineName", std::string("PC9")));
    EXPECT_EQ(t.recNo(), 1u);
}

TEST(MemTable, ValuesAreCheckedAgainstTheirFields) {
    MemTable t("t");
    t.addField("S", FieldType::SmallInt);
    t.addField("W", FieldType::Word);
    // Each record is refused whole: a value out of its field's range, a text that is not a number,
    // or fewer values than fields.
    EXPECT_THROW(t.appendRecord({std::int64_t{40000}, std::int64_t{1}}), TableError);
    EXPECT_THROW(t.appendRecord({std::int64_t{1}, std::int64_t{-1}}), TableError);
    EXPECT_THROW(t.appendRecord({std::string("1x"), std::int64_t{1}}), TableError);
    EXPECT_THROW(t.appendRecord({std::int64_t{1}}), TableError);
    t.appendRecord({std::string("-5"), 2.6});
    EXPECT_EQ(t.value(0, 0), FieldValue{std::int64_t{-5}});
    EXPECT_EQ(t.value(0, 1), FieldValue{std::int64_t{3}});
}

TEST(MemTable, FloatTextsSpellExponentsWithoutPlusOrPadding) {
    FieldDef f;
    f.type = FieldType::Float;
    const struct {
        double value;
        const char* text;
    } cases[] = {{1e20, "1E20"},
                 {1.5e-7, "1.5E-7"},
                 {-2.5e-10, "-2.5E-10"},
                 {1e15, "1E15"},
                 {1e14, "100000000000000"},
                 {0.0001, "0.0001"},
                 {0.00001, "1E-5"},
                 {1.0 / 3, "0.333333333333333"},
                 {1234.5, "1234.5"}};
    // Exponents use E with no plus sign or leading zeros. 1e14 still prints as digits but 1e15
    // does not, 0.00001 takes an exponent where 0.0001 does not, and 1/3 is cut to 15 digits. Each
    // text must parse back to the double stod gives.
    for (const auto& c : cases) {
        EXPECT_EQ(FieldValueText(f, c.value), c.text);
        EXPECT_EQ(FieldValueFromText(f, c.text), FieldValue{std::stod(c.text)}) << c.text;
    }
}

TEST(MemTable, CurrencyAmountsTooLargeToScaleAreRefused) {
    FieldDef f;
    f.name = "Amount";
    f.type = FieldType::Currency;
    // Currency keeps ten-thousandths in an int64: -7.0 becomes -70000, while 1e15 times 10000 no
    // longer fits. Halves round away from zero: 12345.6 becomes 12346 and -12345.5 becomes -12346.
    EXPECT_THROW(CoerceFieldValue(f, 1e15), TableError);
    EXPECT_THROW(CoerceFieldValue(f, -1e15), TableError);
    // -922337203685477.5808 is exactly INT64_MIN in ten-thousandths, so one step beyond either end
    // is refused.
    EXPECT_THROW(CoerceFieldValue(f, std::string("922337203685477.5808")), TableError);
    EXPECT_THROW(CoerceFieldValue(f, std::string("-922337203685477.5809")), TableError);
    EXPECT_EQ(CoerceFieldValue(f, std::string("-922337203685477.5808")), FieldValue{INT64_MIN});
    EXPECT_EQ(CoerceFieldValue(f, -7.0), FieldValue{std::int64_t{-70000}});
    EXPECT_EQ(CoerceFieldValue(f, std::string("1.23456")), FieldValue{std::int64_t{12346}});
    EXPECT_EQ(CoerceFieldValue(f, std::string("-1.23455")), FieldValue{std::int64_t{-12346}});
    EXPECT_EQ(CoerceFieldValue(f, std::string("1.5E3")), FieldValue{std::int64_t{15000000}});
    // A whole number is what the field keeps, ten-thousandths: it is taken as it is.
    EXPECT_EQ(CoerceFieldValue(f, std::int64_t{-7}), FieldValue{std::int64_t{-7}});
}

TEST(MemTable, NotificationsCanBeSuspended) {
    MemTable t("t");
    t.addField("N", FieldType::Integer);
    std::vector<TableChange::Kind> seen;
    const int id = t.subscribe([&](const TableChange& c) { seen.push_back(c.kind); });
    t.appendRecord({std::int64_t{1}});
    // While controls are disabled no change is reported. enableControls sends one Reset in their
    // place, and after unsubscribe the deletion reaches no one.
    t.disableControls();
    t.appendRecord({std::int64_t{2}});
    t.setValue(0, 0, std::int64_t{5});
    t.enableControls();
    t.unsubscribe(id);
    t.deleteRow(0);
    EXPECT_EQ(seen, (std::vector<TableChange::Kind>{TableChange::Kind::Inserted, TableChange::Kind::Reset}));
}

TEST(TableEncoding, OleDates) {
    struct Case {
        double days;
        const char* text;
    };
    // Day 0 is 30/12/1899, and the fraction is the time of day, printed only when not zero. For
    // -1.25 the date goes back one day while .25 still counts forward as 06:00. Day 60 is
    // 28/02/1900, so 1900 has no 29 February.
    const Case cases[] = {{0.0, "30/12/1899"},
                          {2.0, "01/01/1900"},
                          {36526.0, "01/01/2000"},
                          {36526.5, "01/01/2000 12:00:00"},
                          {-1.25, "29/12/1899 06:00:00"},
                          {60.0, "28/02/1900"}};
    for (const auto& c : cases) {
        EXPECT_EQ(FormatOleDateTime(c.days), c.text) << c.days;
        EXPECT_EQ(ParseOleDateTime(c.text), c.days) << c.text;
    }
    EXPECT_EQ(ParseIsoDateTime("2000-01-01T12:00:00"), 36526.5);
    EXPECT_EQ(ParseIsoDateTime("12:00"), 0.5);
    EXPECT_EQ(FormatIsoDateTime(36526.5), "2000-01-01T12:00:00");
    // Impossible days, months, hours and minutes, an empty text and junk each give no value from
    // either parser.
    for (const char* bad : {"31/02/2000", "1/13/2000", "2000-01-01T25:00", "", "12:61", "x"}) {
        EXPECT_FALSE(ParseOleDateTime(bad).has_value()) << bad;
        EXPECT_FALSE(ParseIsoDateTime(bad).has_value()) << bad;
    }
}
