/*
 * Tests the CSV table format through SaveTableCsv and LoadTableCsv on MemTable objects, mostly by
 * saving a built table and loading the text back, or by loading hand-written CSV and reading the
 * values. The text holds a definitions block between table-definition markers, with one quoted
 * definition line per field and optional index lines, then a header row of column labels and one
 * row per record, each value followed by a comma and each line ended by CRLF. The tests cover
 * escaping, null versus empty text, mapping columns by label, appending versus rebuilding, type
 * text forms, six-bit packing of binary data, 8-bit and UTF-8 output, errors with their line,
 * input limits and progress reports.
 */
#include <gtest/gtest.h>

#include "support/FileCopyTable.h"
#include "zyn/TableEncoding.h"
#include "zyn/TableFormats.h"

using namespace qs::zyn;
using qs::test::kFileCopyExample;

namespace {

// Builds a String field definition with only name, type and size set; every other member keeps its
// FieldDef default.
FieldDef stringField(const std::string& name, int size) {
    FieldDef f;
    f.name = name;
    f.type = FieldType::String;
    f.size = size;
    return f;
}

// Three String fields with these sizes, meant to save to exactly the text of kFileCopyExample once
// its one record is added.
MemTable fileCopyTable() {
    MemTable t("kbmMTShortCutFile");
    t.addField(stringField("ShortCutName", 200));
    t.addField(stringField("SourceLinkFileName", 200));
    t.addField(stringField("ShellSpecialFolder", 100));
    return t;
}

// The definitions part of a table with one String field Name, followed by `rest`.
std::string nameTableCsv(const std::string& header, const std::string& rest) {
    // Declares two String fields, Name and Info, each of size 50, with an empty index block; each
    // test then supplies its own header row and data lines.
    return "\"@@FILE VERSION@@\",\"251\"\r\n\"@@TABLEDEF START@@\"\r\n"
           "\"Name=String,50,\"\"Name\"\",\"\"\"\",50,Data,\"\"\"\"\"\r\n"
           "\"Info=String,50,\"\"Info\"\",\"\"\"\",50,Data,\"\"\"\"\"\r\n"
           "\"@@INDEXDEF START@@\"\r\n\"@@INDEXDEF END@@\"\r\n\"@@TABLEDEF END@@\"\r\n" +
           header + "\r\n" + rest;
}

}  // namespace

TEST(CsvFormat, FileCopyDefinitionMatchesTheKnownFileByteForByte) {
    MemTable t = fileCopyTable();
    t.appendRecord({std::string("Tools"), std::string("C:\\Links\\Tools.lnk"), std::string("rsfDeskTop")});
    // Saving must reproduce the known file byte for byte; the load that follows goes into an
    // unrelated empty table, which must rebuild the three fields with their sizes and the one
    // record, and saving that again gives the same bytes.
    EXPECT_EQ(SaveTableCsv(t), kFileCopyExample);

    MemTable loaded("empty");
    LoadTableCsv(loaded, kFileCopyExample);
    ASSERT_EQ(loaded.fieldCount(), 3u);
    EXPECT_EQ(loaded.fields()[2].name, "ShellSpecialFolder");
    EXPECT_EQ(loaded.fields()[2].size, 100);
    ASSERT_EQ(loaded.recordCount(), 1u);
    EXPECT_EQ(loaded.value(0, 1), FieldValue{std::string("C:\\Links\\Tools.lnk")});
    EXPECT_EQ(SaveTableCsv(loaded), kFileCopyExample);
}

TEST(CsvFormat, EscapedTextRoundTripsAndPercentIsDoubled) {
    MemTable t("t");
    t.addField(stringField("Name", 50));
    FieldDef memo;
    memo.name = "Notes";
    memo.type = FieldType::Memo;
    t.addField(memo);
    const std::string tricky = "50% \"quoted\"\r\nnext\nline\0end";
    const std::string withNul(tricky.data(), tricky.size());
    // The explicit length of 3 keeps the NUL byte inside the string instead of ending the literal
    // there.
    std::string nul("a\0b", 3);
    t.appendRecord({std::string("50% \"quoted\"\r\nnext"), nul});
    const std::string csv = SaveTableCsv(t);
    // Escapes traced in the expectation: a percent sign becomes %%, a quote is doubled, CR becomes
    // %c, LF becomes %n and NUL becomes %0; each value is still followed by a comma and the line
    // by CRLF.
    EXPECT_NE(csv.find("\"50%% \"\"quoted\"\"%c%nnext\",\"a%0b\",\r\n"), std::string::npos) << csv;

    MemTable back("b");
    LoadTableCsv(back, csv);
    ASSERT_EQ(back.recordCount(), 1u);
    // Loading undoes every escape, so both values, the embedded NUL included, compare equal.
    EXPECT_EQ(back.value(0, 0), t.value(0, 0));
    EXPECT_EQ(back.value(0, 1), t.value(0, 1));
}

TEST(CsvFormat, ColumnsMapByLabelInAnyOrderAndUnknownOnesAreSkipped) {
    // The header is INFO, Extra, name: labels match fields without regard to case, so column 3
    // feeds Name and column 1 feeds Info, while Extra matches no field and its values are dropped.
    const std::string csv =
        nameTableCsv("\"INFO\",\"Extra\",\"name\",", "\"i1\",\"x\",\"n1\",\r\n,\"y\",\"n2\",\r\n");
    MemTable t("t");
    LoadTableCsv(t, csv);
    ASSERT_EQ(t.recordCount(), 2u);
    EXPECT_EQ(t.value(0, 0), FieldValue{std::string("n1")});
    EXPECT_EQ(t.value(0, 1), FieldValue{std::string("i1")});
    // The second data line starts with an empty unquoted value, so Info of record 1 is null.
    EXPECT_EQ(t.value(1, 1), FieldValue{});
}

TEST(CsvFormat, EmptyUnquotedIsNullAndTwoQuotesAreAnEmptyText) {
    MemTable t("t");
    // Line one is an empty unquoted value then two quotes; line two is a quoted doubled quote,
    // giving one quote, then unquoted text whose space is kept as written.
    LoadTableCsv(t, nameTableCsv("\"Name\",\"Info\",", ",\"\",\r\n\"\"\"\",x y,\r\n"));
    ASSERT_EQ(t.recordCount(), 2u);
    EXPECT_EQ(t.value(0, 0), FieldValue{});
    EXPECT_EQ(t.value(0, 1), FieldValue{std::string()});
    EXPECT_EQ(t.value(1, 0), FieldValue{std::string("\"")});
    EXPECT_EQ(t.value(1, 1), FieldValue{std::string("x y")});
    // Null stays null on the way out: nothing between the delimiters.
    EXPECT_NE(SaveTableCsv(t).find("\r\n,\"\",\r\n"), std::string::npos);
}

// Quoted fields end at their closing quote, wherever the line or the next delimiter is.
TEST(CsvFormat, QuotedFieldsEndAtTheirClosingQuote) {
    // Each case is one data line with the values expected in Name and Info.
    struct Case {
        std::string line;
        FieldValue name;
        FieldValue info;
    };
    // Cases in order: a doubled quote and a comma inside quotes; %% decoded inside quotes while
    // the unquoted x""y stays literal; text after a closing quote dropped up to the delimiter; an
    // unterminated quote running to the line end; a trailing doubled quote with no closing quote
    // keeping one quote; a 70000-character value, above 65535, followed by an empty unquoted Info
    // that loads as null.
    const Case cases[] = {
        {"\"a\"\"b\",\"c,d\",", std::string("a\"b"), std::string("c,d")},
        {"\"50%%\"\"\",x\"\"y,", std::string("50%\""), std::string("x\"\"y")},
        {"\"a\"junk,\"b\",", std::string("a"), std::string("b")},
        {"\"a\",\"unterminated", std::string("a"), std::string("unterminated")},
        {"\"a\",\"ends in a doubled quote\"\"", std::string("a"), std::string("ends in a doubled quote\"")},
        {"\"" + std::string(70000, 'q') + "\",,", std::string(70000, 'q'), FieldValue{}},
    };
    for (const Case& c : cases) {
        MemTable t("t");
        LoadTableCsv(t, nameTableCsv("\"Name\",\"Info\",", c.line + "\r\n"));
        ASSERT_EQ(t.recordCount(), 1u) << c.line;
        EXPECT_EQ(t.value(0, 0), c.name) << c.line;
        EXPECT_EQ(t.value(0, 1), c.info) << c.line;
    }
}

TEST(CsvFormat, LoadingAppendsWhenTheFieldsAreUnchanged) {
    MemTable t = fileCopyTable();
    t.appendRecord({std::string("Existing"), std::string("x"), std::string("rsfPrograms")});
    // With the same fields already in place, loading keeps the existing record and adds the file's
    // record after it.
    LoadTableCsv(t, kFileCopyExample);
    ASSERT_EQ(t.recordCount(), 2u);
    EXPECT_EQ(t.value(0, 0), FieldValue{std::string("Existing")});
    EXPECT_EQ(t.value(1, 0), FieldValue{std::string("Tools")});

    // Same fields under other labels: the file's labels map its columns and replace the table's.
    std::string relabelled = kFileCopyExample;
    // The first pattern is the label in its doubled-quote form inside a definition line, the
    // second the header column; in each, ShortCutName, 12 characters, is swapped for Name.
    for (const char* from : {"\"\"ShortCutName\"\"", "\"ShortCutName\","}) {
        const std::string to = std::string(from).replace(std::string(from).find("ShortCutName"), 12, "Name");
        relabelled.replace(relabelled.find(from), std::string(from).size(), to);
    }
    // The fields still match, so this appends a third record, found through the new label, and
    // field 0 now carries that label.
    LoadTableCsv(t, relabelled);
    ASSERT_EQ(t.recordCount(), 3u);
    EXPECT_EQ(t.value(2, 0), FieldValue{std::string("Tools")});
    EXPECT_EQ(t.fields()[0].label(), "Name");

    // Other fields: the table is rebuilt from the file.
    MemTable other("other");
    // An Integer field differs from the file's fields, so the load replaces the fields and drops
    // the existing record, leaving 3 fields and 1 record.
    other.addField("Different", FieldType::Integer);
    other.appendRecord({std::int64_t{1}});
    LoadTableCsv(other, kFileCopyExample);
    EXPECT_EQ(other.fieldCount(), 3u);
    EXPECT_EQ(other.recordCount(), 1u);
}

TEST(CsvFormat, OtherTypesUseTheFixedTextForms) {
    MemTable t("t");
    t.addField("B", FieldType::Boolean);
    t.addField("I", FieldType::Integer);
    t.addField("F", FieldType::Float);
    t.addField("C", FieldType::Currency);
    t.addField("D", FieldType::Date);
    t.addField("DT", FieldType::DateTime);
    t.addField("Bl", FieldType::Blob);
    t.addField("L", FieldType::LargeInt);
    // Five raw bytes including NUL, 0xFF and a quote, to exercise the six-bit packing and the
    // quote doubling applied after it.
    const std::string blob("\x00\x01\xFE\xFF\x22", 5);
    t.appendRecord(
        {true, std::int64_t{-12}, 1234.5, 3.25, 36526.0, 36526.75, blob, std::int64_t{9007199254740993}});
    // Every value of the second record is null except a false Boolean and an empty Blob, which is
    // written as two quotes rather than as nothing.
    t.appendRecord({false, std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{},
                    std::monostate{}, std::string(), std::monostate{}});
    const std::string csv = SaveTableCsv(t);
    const std::string packed = PackSixBit(blob);
    // Six bits per character: 5 bytes are 40 bits, and (5*4+2)/3 = 22/3 = 7 characters, the
    // ceiling of 40/6.
    EXPECT_EQ(packed.size(), (5u * 4 + 2) / 3);
    std::string quotedPacked;
    // The packed text can hold a quote character, which the CSV writer doubles like any other
    // quote in a value.
    for (char c : packed) quotedPacked += c == '"' ? std::string("\"\"") : std::string(1, c);
    // Expected forms: True, plain integer and decimal text, 36526.0 as 01/01/2000, its .75
    // fraction as 18:00:00, and the packed blob in quotes.
    EXPECT_NE(csv.find("\"True\",\"-12\",\"1234.5\",\"3.25\",\"01/01/2000\",\"01/01/2000 18:00:00\",\"" +
                       quotedPacked + "\",\"9007199254740993\",\r\n"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find("\"False\",,,,,,\"\",,\r\n"), std::string::npos) << csv;

    MemTable back("b");
    LoadTableCsv(back, csv);
    ASSERT_EQ(back.recordCount(), 2u);
    // Every value of both records, nulls included, must load back equal.
    for (std::size_t i = 0; i < t.fieldCount(); ++i) {
        EXPECT_EQ(back.value(0, i), t.value(0, i)) << i;
        EXPECT_EQ(back.value(1, i), t.value(1, i)) << i;
    }
}

TEST(CsvFormat, SixBitPackingRoundTripsEveryLength) {
    std::string bytes;
    // Lengths 0 to 39 hit each remainder of the length divided by 3 many times.
    for (int n = 0; n < 40; ++n) {
        EXPECT_EQ(UnpackSixBit(PackSixBit(bytes)), bytes) << n;
        // Every packed character must lie in 32 to 95.
        for (char c : PackSixBit(bytes)) EXPECT_TRUE(c >= 32 && c < 96);
        // n*37+11 spreads the appended bytes over many different values.
        bytes += static_cast<char>(n * 37 + 11);
    }
}

TEST(CsvFormat, DefinitionFlagsAreWholeItems) {
    const std::string csv =
        "\"@@TABLEDEF START@@\"\r\n"
        "\"A=String,10,\"\"Label,ROOM\"\",\"\"\"\",10,REQ,Data,\"\"x\"\"\"\r\n"
        "\"B=Integer,0,\"\"B\"\",\"\"\"\",11,RO,INV\"\r\n"
        "\"C=Float,0,\"\"C\"\",\"\"\"\",10\"\r\n"
        "\"@@INDEXDEF START@@\"\r\n"
        "\"ix=\"\"A;B\"\",\"\"Both\"\",DESC,UNIQ\"\r\n"
        "\"@@INDEXDEF END@@\"\r\n"
        "\"@@TABLEDEF END@@\"\r\n";
    MemTable t("t");
    LoadTableCsv(t, csv);
    ASSERT_EQ(t.fieldCount(), 3u);
    EXPECT_EQ(t.fields()[0].label(), "Label,ROOM");
    EXPECT_TRUE(t.fields()[0].required);
    EXPECT_FALSE(t.fields()[0].readOnly);
    EXPECT_EQ(t.fields()[0].defaultExpression, "x");
    EXPECT_TRUE(t.fields()[1].readOnly);
    EXPECT_FALSE(t.fields()[1].visible);
    EXPECT_EQ(t.fields()[2].kind, FieldKind::Data);
    ASSERT_EQ(t.indexDefs().size(), 1u);
    // Two of the four booleans are expected set, matching DESC and UNIQ, and saving writes the
    // index line back unchanged.
    EXPECT_EQ(t.indexDefs()[0], (IndexDef{"ix", "A;B", "Both", true, false, false, true}));
    EXPECT_NE(SaveTableCsv(t).find("\"ix=\"\"A;B\"\",\"\"Both\"\",DESC,UNIQ\"\r\n"), std::string::npos);
}

TEST(CsvFormat, TextsOutsideWindows1252SurviveInUtf8) {
    MemTable t("t");
    t.addField(stringField("Name", 50));
    t.appendRecord({std::string("Caf\xC3\xA9 \xE2\x82\xAC")});
    const std::string eightBit = SaveTableCsv(t);
    // Every character of this first text has a Windows-1252 byte, so the file is written 8-bit, as
    // the expected bytes show.
    EXPECT_NE(eightBit.find("\"Caf\xE9 \x80\""), std::string::npos);

    t.appendRecord({std::string("\xE6\x97\xA5\xE6\x9C\xAC")});
    const std::string unicode = SaveTableCsv(t);
    // The second record's characters have no single-byte form, so the whole file switches to UTF-8
    // and begins with the UTF-8 byte order mark.
    EXPECT_EQ(unicode.rfind("\xEF\xBB\xBF", 0), 0u);
    // Both files must give back the first record's UTF-8 text.
    for (const std::string& file : {eightBit, unicode}) {
        MemTable back("b");
        LoadTableCsv(back, file);
        ASSERT_GE(back.recordCount(), 1u);
        EXPECT_EQ(back.value(0, 0), t.value(0, 0));
    }
}

TEST(CsvFormat, BadFilesFailWithTheLineAndReason) {
    struct Case {
        const char* name;
        std::string csv;
        std::string reason;
    };
    // Each case names the exact reason; the definition shown in parentheses is the line with its
    // doubled quotes undone.
    const Case cases[] = {
        {"type", "\"@@TABLEDEF START@@\"\r\n\"A=Cursor,0,\"\"A\"\",\"\"\"\",10,Data,\"\"\"\"\"\r\n",
         "Unknown field type (Cursor) in CSV file. (A=Cursor,0,\"A\",\"\",10,Data,\"\")"},
        {"value",
         "\"@@TABLEDEF START@@\"\r\n\"N=Integer,0,\"\"N\"\",\"\"\"\",11,Data,\"\"\"\"\"\r\n\"@@TABLEDEF "
         "END@@\"\r\n\"N\",\r\n\"12x\",\r\n",
         "'12x' is not a valid Integer value for field N"},
        {"no fields", "\"Name\",\r\n\"x\",\r\n", "Couldnt determine field count for load."},
        {"definition", "\"@@TABLEDEF START@@\"\r\n\"nothing here\"\r\n",
         "Invalid field definition in CSV file. (nothing here)"},
    };
    for (const auto& c : cases) {
        MemTable t("t");
        try {
            LoadTableCsv(t, c.csv);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const TableFormatError& e) {
            EXPECT_EQ(e.reason(), c.reason) << c.name;
            // The location must start with "line ", so every error names the line it came from.
            EXPECT_EQ(e.where().rfind("line ", 0), 0u) << c.name;
        }
    }
}

TEST(CsvFormat, HostileDefinitionsAreRefused) {
    std::string many = "\"@@TABLEDEF START@@\"\r\n";
    // One definition more than kMaxFieldCount allows.
    for (std::size_t i = 0; i <= kMaxFieldCount; ++i) many += "\"F" + std::to_string(i) + "=String,1\"\r\n";
    // A and a count as the same name, and the reason names the later one.
    const std::string duplicate = "\"@@TABLEDEF START@@\"\r\n\"A=String,1\"\r\n\"a=Integer,0\"\r\n";
    std::string amplifying = "\"@@TABLEDEF START@@\"\r\n";
    for (std::size_t i = 0; i < kMaxFieldCount; ++i)
        amplifying += "\"F" + std::to_string(i) + "=String,1\"\r\n";
    // A full set of kMaxFieldCount fields, but a header with only F0.
    amplifying += "\"@@TABLEDEF END@@\"\r\n\"F0\",\r\n";
    // 300000 short lines each hold a single value against kMaxFieldCount fields, which must be
    // refused with the reason given below.
    for (int i = 0; i < 300000; ++i) amplifying += "x\n";
    for (const auto& [csv, reason] :
         {std::pair{amplifying, std::string("The lines hold far fewer values than the table has fields")},
          std::pair{many, std::string("Too many fields in CSV file.")},
          std::pair{duplicate, std::string("Duplicate field name (a) in CSV file.")}}) {
        MemTable t("t");
        try {
            LoadTableCsv(t, csv);
            ADD_FAILURE() << reason << ": no error";
        } catch (const TableFormatError& e) {
            EXPECT_EQ(e.reason(), reason);
        }
    }
}

TEST(CsvFormat, LinesEndAtCrLfOrNulAndEmptyLinesAreSkipped) {
    MemTable t("t");
    // LF alone, CR alone and NUL each end a line, and the doubled LF and CR leave empty lines that
    // add no record; the appended piece is 6 bytes because the literal's own terminating NUL is
    // taken too and ends the last line.
    LoadTableCsv(t, nameTableCsv("\"Name\",", "\"a\",\n\n\"b\",\r\r\"c\",") + std::string("\0\"d\",", 6));
    ASSERT_EQ(t.recordCount(), 4u);
    EXPECT_EQ(t.value(3, 0), FieldValue{std::string("d")});
}

TEST(CsvFormat, ProgressRunsFromZeroToHundred) {
    MemTable t = fileCopyTable();
    // About 90 bytes per line over 20000 lines is near 1.8 MB, well above the 819200 bytes of 100
    // blocks, so at least one report falls between 0 and 100.
    for (int i = 0; i < 20000; ++i)
        t.appendRecord({"Name " + std::to_string(i), std::string(60, 'p'), std::string("rsfDeskTop")});
    const std::string csv = SaveTableCsv(t);
    MemTable back("b");
    std::vector<int> seen;
    back.onProgress = [&](int p) { seen.push_back(p); };
    LoadTableCsv(back, csv);
    EXPECT_EQ(back.recordCount(), 20000u);
    ASSERT_GE(seen.size(), 3u);  // 0, one report per 100 blocks of 8192 bytes, 100
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    // Reports must never go backwards.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}
