/*
 * Tests the rules that grid footers, form placement and header menus depend on. It checks which
 * summary kinds each field type allows, and how SummaryAccumulator folds a column's values and
 * leaves nulls out. It checks how ClampFormPosition puts a stored form rectangle back onto the
 * desktop. It also checks how the header and footer menu states follow from the grid's and
 * column's context. Each rule is checked against tables of inputs with expected results, and each
 * check names its failing case.
 */
#include <gtest/gtest.h>

#include <vector>

#include "zyn/FormPosition.h"
#include "zyn/GridSummary.h"

namespace qs::zyn {
namespace {

// Sum and Average go together, and so do Minimum and Maximum. Numeric types allow both pairs, date
// and time types only the second, and String, Boolean, LargeInt and Memo neither. Count and None
// are allowed for every type.
TEST(GridSummary, KindsAllowedByFieldType) {
    using S = SummaryType;
    const struct {
        FieldType type;
        bool sumAverage;
        bool minMax;
    } cases[] = {
        {FieldType::SmallInt, true, true},   {FieldType::Integer, true, true},
        {FieldType::Word, true, true},       {FieldType::Float, true, true},
        {FieldType::Currency, true, true},   {FieldType::BCD, true, true},
        {FieldType::AutoInc, true, true},    {FieldType::Date, false, true},
        {FieldType::Time, false, true},      {FieldType::DateTime, false, true},
        {FieldType::String, false, false},   {FieldType::Boolean, false, false},
        {FieldType::LargeInt, false, false}, {FieldType::Memo, false, false},
    };
    for (const auto& c : cases) {
        // The type's name is streamed so that a failure names the row that broke.
        EXPECT_EQ(SummaryAllowed(S::Sum, c.type), c.sumAverage) << FieldTypeName(c.type);
        EXPECT_EQ(SummaryAllowed(S::Average, c.type), c.sumAverage) << FieldTypeName(c.type);
        EXPECT_EQ(SummaryAllowed(S::Minimum, c.type), c.minMax) << FieldTypeName(c.type);
        EXPECT_EQ(SummaryAllowed(S::Maximum, c.type), c.minMax) << FieldTypeName(c.type);
        EXPECT_TRUE(SummaryAllowed(S::Count, c.type));
        EXPECT_TRUE(SummaryAllowed(S::None, c.type));
    }
}

// Feeds every value, in order, to a single accumulator and reads its result once at the end.
FieldValue summarise(SummaryType type, const std::vector<FieldValue>& values) {
    SummaryAccumulator accumulator(type);
    for (const FieldValue& value : values) accumulator.add(value);
    return accumulator.result();
}

TEST(GridSummary, ValuesLeaveNullsOut) {
    // The empty braces make a null value, which no summary kind counts.
    const std::vector<FieldValue> integers{std::int64_t{4}, {}, std::int64_t{-2}, std::int64_t{10}};
    // Sum is 4 - 2 + 10 = 12 and Count is 3, because the null is skipped. Average is 12 / 3 = 4.0
    // and comes back as a double even though the inputs are integers.
    EXPECT_EQ(summarise(SummaryType::Sum, integers), FieldValue{std::int64_t{12}});
    EXPECT_EQ(summarise(SummaryType::Count, integers), FieldValue{std::int64_t{3}});
    EXPECT_EQ(summarise(SummaryType::Average, integers), FieldValue{4.0});
    EXPECT_EQ(summarise(SummaryType::Minimum, integers), FieldValue{std::int64_t{-2}});
    EXPECT_EQ(summarise(SummaryType::Maximum, integers), FieldValue{std::int64_t{10}});
    // None yields a null result, not zero.
    EXPECT_EQ(summarise(SummaryType::None, integers), FieldValue{});
    // Mixing a double and an integer gives a double sum: 1.5 + 2 = 3.5.
    EXPECT_EQ(summarise(SummaryType::Sum, {1.5, std::int64_t{2}}), FieldValue{3.5});
    // An average over only nulls, or a minimum over nothing, is null rather than a division by
    // zero or a sentinel value.
    EXPECT_EQ(summarise(SummaryType::Average, {FieldValue{}}), FieldValue{});
    EXPECT_EQ(summarise(SummaryType::Minimum, {}), FieldValue{});
    // Count needs no numeric values, so strings are counted too.
    EXPECT_EQ(summarise(SummaryType::Count, {std::string("a"), std::string("b")}),
              FieldValue{std::int64_t{2}});
}

// A rectangle is x, y, width, height. A form past the right or bottom edge is moved back until 100
// pixels remain on the desktop: 1900 becomes 1920 - 100 = 1820 and 1070 becomes 980. A form past
// the left or top edge is moved to the desktop's own edge.
TEST(FormPosition, AtLeastAHundredPixelsStayOnTheDesktop) {
    const FormRect desktop{0, 0, 1920, 1080};
    const FormRect current{50, 60, 400, 300};
    const struct {
        const char* name;
        FormRect stored;
        FormTraits traits;
        FormRect placed;
    } cases[] = {
        {"inside", {100, 200, 640, 480}, {}, {100, 200, 640, 480}},
        {"left and above the desktop", {-500, -40, 640, 480}, {}, {0, 0, 640, 480}},
        {"beyond the right and bottom", {1900, 1070, 640, 480}, {}, {1820, 980, 640, 480}},
        {"larger than the desktop", {0, 0, 4000, 3000}, {}, {0, 0, 1920, 1080}},
        {"centred keeps its position", {1900, 1070, 640, 480}, {.centred = true}, {50, 60, 640, 480}},
        {"fixed border keeps its size", {10, 20, 640, 480}, {.sizeable = false}, {10, 20, 400, 300}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClampFormPosition(c.stored, current, desktop, c.traits), c.placed) << c.name;
    // The desktop can start at a negative x. -3000 is moved to its left edge at -1280, and y 2000
    // becomes 1024 - 100 = 924.
    const FormRect offset{-1280, 0, 1280, 1024};
    EXPECT_EQ(ClampFormPosition({-3000, 2000, 300, 200}, current, offset, {}),
              (FormRect{-1280, 924, 300, 200}));
    // An optional fifth rectangle limits the size: 900 by 900 comes back as 500 by 400 while the
    // position stays 10, 10.
    EXPECT_EQ(ClampFormPosition({10, 10, 900, 900}, current, desktop, {}, FormRect{0, 0, 500, 400}),
              (FormRect{10, 10, 500, 400}));
}

}  // namespace
}  // namespace qs::zyn

#include "zyn/GridMenus.h"

namespace qs::zyn {
namespace {

// With a default context, sorting is offered with no direction checked, the column selector is
// offered, and Group By and Revert are hidden.
TEST(GridMenus, HeaderItemsFollowTheGridAndTheColumn) {
    HeaderMenuContext plain;
    HeaderMenuState state = HeaderMenuStateFor(plain);
    EXPECT_TRUE(state.sortVisible);
    EXPECT_FALSE(state.ascendingChecked || state.descendingChecked);
    EXPECT_FALSE(state.groupByVisible);  // no group panel
    EXPECT_TRUE(state.columnSelectorVisible);
    EXPECT_FALSE(state.revertVisible);  // layout not stored

    HeaderMenuContext stored{.groupPanelShown = true,
                             .layoutStored = true,
                             .columnSelectorOpen = true,
                             .sort = ColumnSort::Descending,
                             .alignment = ColumnAlignment::Center};
    state = HeaderMenuStateFor(stored);
    EXPECT_TRUE(state.groupByVisible);
    EXPECT_TRUE(state.revertVisible);
    EXPECT_TRUE(state.columnSelectorChecked);
    EXPECT_TRUE(state.descendingChecked);
    EXPECT_FALSE(state.ascendingChecked);
    EXPECT_EQ(state.alignmentChecked, ColumnAlignment::Center);

    // Each step below changes one or two inputs at once and shows the item it hides. Group By
    // needs a groupable column and also loadsAllRecords. A hidden header hides both the column
    // selector and Revert. Turning off sortsAutomatically hides the sort items.
    stored.columnGroupable = false;
    EXPECT_FALSE(HeaderMenuStateFor(stored).groupByVisible);
    stored.headerShown = false;
    EXPECT_FALSE(HeaderMenuStateFor(stored).columnSelectorVisible);
    EXPECT_FALSE(HeaderMenuStateFor(stored).revertVisible);
    stored.sortsAutomatically = false;
    EXPECT_FALSE(HeaderMenuStateFor(stored).sortVisible);
    stored.loadsAllRecords = false;
    stored.columnGroupable = true;
    stored.headerShown = true;
    EXPECT_FALSE(HeaderMenuStateFor(stored).groupByVisible);
}

// Each item's enabled state follows SummaryAllowed for the field type, and the checked item is
// always the summary passed in. A string column allows only Count, a date-time allows Minimum and
// Maximum, and currency allows all four.
TEST(GridMenus, FooterItemsAreEnabledByFieldTypeAndTheCurrentOneIsChecked) {
    const FooterMenuState text = FooterMenuStateFor(SummaryType::Count, FieldType::String);
    EXPECT_EQ(text.checked, SummaryType::Count);
    EXPECT_FALSE(text.sumEnabled || text.minimumEnabled || text.maximumEnabled || text.averageEnabled);
    const FooterMenuState date = FooterMenuStateFor(SummaryType::Maximum, FieldType::DateTime);
    EXPECT_TRUE(date.minimumEnabled && date.maximumEnabled);
    EXPECT_FALSE(date.sumEnabled || date.averageEnabled);
    const FooterMenuState money = FooterMenuStateFor(SummaryType::None, FieldType::Currency);
    EXPECT_TRUE(money.sumEnabled && money.minimumEnabled && money.maximumEnabled && money.averageEnabled);
}

}  // namespace
}  // namespace qs::zyn
