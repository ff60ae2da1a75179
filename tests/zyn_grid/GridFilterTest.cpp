/*
 * Checks the grid filter. BuildFilterText turns nested FilterCriteria into filter text, wrapping
 * text fields in UPPER, or a hooked function, when the case flag is set. SerializeFilter and
 * DeserializeFilter round-trip the criteria. ApplyGridFilter sets a MemTable's filter state and
 * reports through events. TableFilterEvaluator reads that state to pick matching rows.
 * ApplyTableFilter sets a filter text directly, and unreadable texts make the evaluator's
 * constructor throw TableError.
 */
#include <gtest/gtest.h>

#include <string>

#include "zyn/GridFilter.h"
#include "zyn/MemTable.h"
#include "zyn/TableFilter.h"

namespace qs::zyn {
namespace {

// A single condition, not negated unless asked.
FilterEntry condition(std::string field, FilterOperator op, FilterValue value, bool negated = false) {
    return FilterEntry{FilterCondition{std::move(field), op, std::move(value), negated}};
}

// A list of conditions or lists with its join, optionally negated as a whole.
FilterCriteria list(FilterJoin join, std::vector<FilterEntry> entries, bool negated = false) {
    return FilterCriteria{join, negated, std::move(entries)};
}

struct FilterTextCase {
    const char* name;
    FilterCriteria criteria;
    std::string text;
};

TEST(BuildFilterText, RendersTheCriteriaWithTheCaseInsensitiveFlag) {
    // Text values get UPPER on both sides and apostrophes doubled, and a dotted field keeps only
    // its last part. Each condition is parenthesised. A nested list is parenthesised, but the top
    // list is not unless it is negated. Empty criteria give "", and 7.0 is written as 7.
    const FilterTextCase cases[] = {
        {"text condition",
         list(FilterJoin::And, {condition("Status", FilterOperator::Equal, std::string("Failed"))}),
         "(UPPER(Status) = UPPER('Failed'))"},
        {"negated",
         list(FilterJoin::And, {condition("Status", FilterOperator::Equal, std::string("Failed"), true)}),
         "(NOT (UPPER(Status) = UPPER('Failed')))"},
        {"apostrophe", list(FilterJoin::And, {condition("Name", FilterOperator::Equal, std::string("a'b"))}),
         "(UPPER(Name) = UPPER('a''b'))"},
        {"dotted field",
         list(FilterJoin::And, {condition("Data.Status", FilterOperator::Equal, std::string("x"))}),
         "(UPPER(Status) = UPPER('x'))"},
        {"numbers joined by OR",
         list(FilterJoin::Or, {condition("ID", FilterOperator::Greater, std::int64_t{5}),
                               condition("ID", FilterOperator::Less, std::int64_t{2})}),
         "(ID > 5) OR (ID < 2)"},
        {"is null", list(FilterJoin::And, {condition("Status", FilterOperator::IsNull, {})}),
         "(Status Is Null)"},
        {"nested list",
         list(FilterJoin::And,
              {FilterEntry{list(FilterJoin::Or, {condition("A", FilterOperator::Equal, std::int64_t{1}),
                                                 condition("B", FilterOperator::Equal, std::int64_t{2})})},
               condition("C", FilterOperator::Equal, std::int64_t{3})}),
         "((A = 1) OR (B = 2)) AND (C = 3)"},
        {"empty", FilterCriteria{}, ""},
        {"negated list, booleans, reals and the remaining operators",
         list(FilterJoin::And,
              {condition("Done", FilterOperator::Equal, true),
               condition("Rate", FilterOperator::GreaterOrEqual, 2.5),
               condition("Rate", FilterOperator::LessOrEqual, 7.0)},
              true),
         "NOT ((Done = True) AND (Rate >= 2.5) AND (Rate <= 7))"},
    };
    for (const FilterTextCase& c : cases) EXPECT_EQ(BuildFilterText(c.criteria, true), c.text) << c.name;
}

TEST(BuildFilterText, WithoutTheFlagAndWithTheWindowsOwnHooks) {
    const FilterCriteria text =
        list(FilterJoin::And, {condition("Status", FilterOperator::Equal, std::string("Failed"))});
    // Without the flag the value is still quoted, but nothing is wrapped.
    EXPECT_EQ(BuildFilterText(text, false), "(Status = 'Failed')");
    FilterTextHooks hooks;
    hooks.caseInsensitiveFunc = [] { return std::string("UCASE"); };
    // This hook cuts the days to a whole number, so 46000.5 renders as #46000#.
    hooks.dateTimeValue = [](double days) { return "#" + std::to_string(static_cast<int>(days)) + "#"; };
    EXPECT_EQ(BuildFilterText(text, true, hooks), "(UCASE(Status) = UCASE('Failed'))");
    const FilterCriteria when =
        list(FilterJoin::And, {condition("At", FilterOperator::Less, FilterDateTime{46000.5})});
    EXPECT_EQ(BuildFilterText(when, true, hooks), "(At < #46000#)");
    // Without hooks a date-time is written as quoted text.
    EXPECT_EQ(BuildFilterText(when, true), "(At < '09/12/2025 12:00:00')");
}

TEST(FilterSerialisation, EveryKindOfEntryRoundTrips) {
    // The criteria cover every value type, a negated condition and a negated nested list inside a
    // negated top list.
    const FilterCriteria criteria = list(
        FilterJoin::Or,
        {condition("S", FilterOperator::Equal, std::string("it's")),
         condition("N", FilterOperator::Less, std::int64_t{-4}),
         condition("R", FilterOperator::Greater, 0.25, true), condition("B", FilterOperator::Equal, false),
         condition("D", FilterOperator::GreaterOrEqual, FilterDateTime{45000.75}),
         condition("Z", FilterOperator::IsNull, {}),
         FilterEntry{
             list(FilterJoin::And, {condition("X", FilterOperator::LessOrEqual, std::int64_t{1})}, true)}},
        true);
    EXPECT_EQ(DeserializeFilter(SerializeFilter(criteria)), criteria);
}

// ---- the table filter --------------------------------------------------------------------

class TableFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        table_.addField("ID", FieldType::Integer);
        table_.addField("Status", FieldType::String, 40);
        table_.addField("Rate", FieldType::Float);
        table_.addField("Stamp", FieldType::DateTime);
        // Rows 0 to 4. Row 2 has no Rate, and row 3 has neither Status nor Stamp.
        table_.appendRecord({std::int64_t{1}, std::string("Failed"), 1.5, 45000.0});
        table_.appendRecord({std::int64_t{4}, std::string("failed"), 3.0, 45001.5});
        table_.appendRecord({std::int64_t{7}, std::string("Success"), {}, 45002.0});
        table_.appendRecord({std::int64_t{9}, {}, 9.0, {}});
        table_.appendRecord({std::int64_t{12}, std::string("O'Neil"), 2.0, 45003.0});
    }
    std::vector<std::size_t> matching(const FilterCriteria& criteria) {
        // Applies the criteria with default options; matchingRows then gives the indices of the
        // rows that pass the table's filter.
        ApplyGridFilter(criteria, &table_, GridFilterOptions{});
        return TableFilterEvaluator(table_).matchingRows();
    }

    MemTable table_;
};

TEST_F(TableFilterTest, RecordsMatchWhatTheBuiltTextSays) {
    using Rows = std::vector<std::size_t>;
    const struct {
        const char* name;
        FilterCriteria criteria;
        Rows rows;
    } cases[] = {
        {"text without case",
         list(FilterJoin::And, {condition("Status", FilterOperator::Equal, std::string("FAILED"))}),
         {0, 1}},
        {"negated text keeps nulls out",
         list(FilterJoin::And, {condition("Status", FilterOperator::Equal, std::string("failed"), true)}),
         {2, 3, 4}},
        {"apostrophe",
         list(FilterJoin::And, {condition("Status", FilterOperator::Equal, std::string("o'neil"))}),
         {4}},
        {"numbers by OR",
         list(FilterJoin::Or, {condition("ID", FilterOperator::Greater, std::int64_t{8}),
                               condition("ID", FilterOperator::Less, std::int64_t{2})}),
         {0, 3, 4}},
        {"is null", list(FilterJoin::And, {condition("Rate", FilterOperator::IsNull, {})}), {2}},
        {"real and nested",
         list(FilterJoin::And,
              {FilterEntry{list(FilterJoin::Or, {condition("Rate", FilterOperator::GreaterOrEqual, 3.0),
                                                 condition("Rate", FilterOperator::LessOrEqual, 1.5)})},
               condition("ID", FilterOperator::Less, std::int64_t{9})}),
         {0, 1}},
        {"date-time",
         list(FilterJoin::And, {condition("Stamp", FilterOperator::Greater, FilterDateTime{45001.0})}),
         {1, 2, 4}},
        {"negated list",
         list(FilterJoin::And, {condition("ID", FilterOperator::Less, std::int64_t{9})}, true),
         {3, 4}},
        {"empty", FilterCriteria{}, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases) EXPECT_EQ(matching(c.criteria), c.rows) << c.name;
}

TEST_F(TableFilterTest, TheTableStateFollowsTheCriteriaAndTheEventsComeInOrder) {
    std::vector<std::string> told;
    // The first event receives the text given to the table, and the second the display text. Each
    // event is recorded in the order it fires.
    const GridFilterEvents events{[&](const std::string& text) { told.push_back("changed " + text); },
                                  [&](const std::string& display) { told.push_back("after " + display); }};
    const FilterCriteria failed =
        list(FilterJoin::And, {condition("Status", FilterOperator::Equal, std::string("F"))});
    ApplyGridFilter(failed, &table_, GridFilterOptions{true, true}, {}, events);
    // The state holds the built text and both option flags.
    EXPECT_EQ(table_.filterState(), (TableFilterState{"(UPPER(Status) = UPPER('F'))", true, true}));
    ApplyGridFilter(FilterCriteria{}, &table_, GridFilterOptions{true, false}, {}, events);
    EXPECT_EQ(table_.filterState(), (TableFilterState{"", false, false}));
    // The table text carries UPPER, while the display text is built without it. Clearing fires
    // both events again with empty strings.
    EXPECT_EQ(told, (std::vector<std::string>{"changed (UPPER(Status) = UPPER('F'))", "after (Status = 'F')",
                                              "changed ", "after "}));
    // Without the automatic table filter the table is left as it was.
    ApplyGridFilter(failed, &table_, GridFilterOptions{false, true});
    EXPECT_FALSE(table_.filterState().filtered);
}

TEST_F(TableFilterTest, TheTablesCaseOptionAndUnreadableTexts) {
    // With the table's case option off, only the exact "failed" in row 1 matches.
    ApplyTableFilter(table_, "Status = 'failed'", false);
    EXPECT_EQ(TableFilterEvaluator(table_).matchingRows(), std::vector<std::size_t>{1});
    ApplyTableFilter(table_, "Status = 'failed'", true);
    EXPECT_EQ(TableFilterEvaluator(table_).matchingRows(), (std::vector<std::size_t>{0, 1}));
    // An unclosed parenthesis, an unknown field, an unclosed quote, Is without Null and a missing
    // operand. The filter is accepted when set, but reading it into an evaluator throws.
    for (const char* bad : {"(Status = 'x'", "Nope = 1", "Status = 'open", "Status Is 1", "ID >"}) {
        ApplyTableFilter(table_, bad, true);
        EXPECT_THROW(TableFilterEvaluator{table_}, TableError) << bad;
    }
}

}  // namespace
}  // namespace qs::zyn
