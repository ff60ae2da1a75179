/*
 * Tests how a grid's layout is kept in a per-user registry file and read back. SaveGridLayout
 * writes the layout as text values, with Band and Columns sub-keys. LoadGridLayout lays what it
 * finds over a layout the caller already holds. GridLayoutStore adds a FactoryDefault copy, which
 * it writes at start. Each test gets a fresh directory and registry file, and restart() rebuilds
 * the store over that same file so later reads go through a new store. The text helper fetches a
 * stored value as raw bytes, so a test can check its exact text form or tell a missing key from a
 * missing value.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/UserRegistry.h"
#include "platform/Win32.h"
#include "support/TestDirectory.h"
#include "zyn/GridFilter.h"
#include "zyn/GridLayout.h"
#include "zyn/RegIni.h"

namespace qs::zyn {
namespace {

// The design-time layout that tests load over and compare against. Both bands are visible, and the
// second band has id 1 and width 300, which the first test reads back from Band\Band1. Only
// colDomain is sorted: descending, and first in the sort order.
GridLayout designLayout() {
    GridLayout layout;
    layout.bands = {GridBandLayout{0, true, 0, 400}, GridBandLayout{1, true, 1, 300}};
    layout.columns = {
        GridColumnLayout{.name = "colDomain",
                         .index = 0,
                         .width = 120,
                         .sorted = ColumnSort::Descending,
                         .sortedOrder = 0},
        GridColumnLayout{.name = "colMachine", .index = 1, .width = 150},
        GridColumnLayout{.name = "colReason", .index = 2, .width = 300},
    };
    return layout;
}

// Gives "<no key>" when the key cannot be opened for reading and "<no value>" when the query
// fails. The handle is closed before the status is checked, so a failed query still releases it.
std::string text(platform::Registry& store, const std::string& key, const std::string& value) {
    platform::HKey handle = 0;
    if (store.openKey(platform::kHkeyCurrentUser, key, platform::kKeyRead, handle) != 0) return "<no key>";
    platform::RegValue data;
    const platform::Status status = store.queryValue(handle, value, data);
    store.closeKey(handle);
    if (status != 0) return "<no value>";
    // Trailing NUL bytes are stripped so that "1" compares equal whether or not the stored bytes
    // carry a terminator.
    std::string result(data.data.begin(), data.data.end());
    while (!result.empty() && result.back() == '\0') result.pop_back();
    return result;
}

class GridLayoutTest : public ::testing::Test {
protected:
    // A fresh directory per test keeps one test from seeing another's values. The store is held in
    // an optional so that restart() can destroy it and build it again.
    void SetUp() override {
        dir_ = test::freshTestDirectory("qs-grid-layout");
        store_.emplace(dir_ / "UserRegistry.reg");
    }
    // The store is reset first, so no store refers to the file once its directory is removed.
    void TearDown() override {
        store_.reset();
        std::filesystem::remove_all(dir_);
    }
    // A new store over the same file: the next start of the program.
    void restart() {
        store_.reset();
        store_.emplace(dir_ / "UserRegistry.reg");
    }

    std::filesystem::path dir_;
    std::optional<app::UserRegistry> store_;
};

// Checks the value names and their text forms. Integers are written in decimal with their sign,
// booleans as "1" and "0", and a descending sort as "2".
TEST_F(GridLayoutTest, KeyStructureIsWrittenWithTheNamesAndTextFormsOfTheLayout) {
    GridLayout layout = designLayout();
    // -1 checks that a negative count is written with its minus sign rather than dropped.
    layout.headerPanelRowCount = -1;
    layout.showGroupPanel = true;
    SaveGridLayout(*store_, kFailedComputersLayoutPath, layout);
    const std::string key = "Software\\Brakmoor\\Grids\\Failed PC";
    EXPECT_EQ(text(*store_, key, "ShowGrid"), "1");
    EXPECT_EQ(text(*store_, key, "ShowPreviewGrid"), "0");
    EXPECT_EQ(text(*store_, key, "HeaderPanelRowCount"), "-1");
    EXPECT_EQ(text(*store_, key, "ShowGroupPanel"), "1");
    // For these values only their presence is checked, not their text.
    for (const char* name : {"BandRowCount", "DefaultRowHeight", "ShowNewItemRow", "ShowRowFooter",
                             "ShowSummaryFooter", "Filter"})
        EXPECT_NE(text(*store_, key, name), "<no value>") << name;
    EXPECT_EQ(text(*store_, key + "\\Band\\Band1", "ID"), "1");
    EXPECT_EQ(text(*store_, key + "\\Band\\Band1", "Width"), "300");
    EXPECT_EQ(text(*store_, key + "\\Columns\\colDomain", "Sorted"), "2");
    EXPECT_EQ(text(*store_, key + "\\Columns\\colDomain", "SortedOrder"), "0");
    // colMachine was never grouped, and its GroupIndex still gets a value, "-1".
    EXPECT_EQ(text(*store_, key + "\\Columns\\colMachine", "GroupIndex"), "-1");
    for (const char* name :
         {"BandIndex", "RowIndex", "ColIndex", "Visible", "Index", "Width", "StoredRowIndex"})
        EXPECT_NE(text(*store_, key + "\\Columns\\colReason", name), "<no value>") << name;
}

// On a first start there is no user layout, so start returns the design unchanged. The design is
// written only below the FactoryDefault sub-key, so the user key has no Columns sub-key yet.
TEST_F(GridLayoutTest, FirstStartWritesTheFactoryDefaultAndLoadsNothing) {
    GridLayoutStore grid(*store_, kDetailedResultsLayoutPath);
    EXPECT_EQ(grid.start(designLayout()), designLayout());
    EXPECT_EQ(
        text(*store_, "Software\\Quillsend\\Grids\\Deatiled Results\\FactoryDefault\\Columns\\colMachine",
             "Width"),
        "150");
    EXPECT_EQ(text(*store_, "Software\\Quillsend\\Grids\\Deatiled Results\\Columns\\colMachine", "Width"),
              "<no key>");
}

TEST_F(GridLayoutTest, AWidenedColumnSurvivesARestartAndRevertBringsTheDesignBack) {
    // Each store here is a temporary object, so the width survives only through the registry file
    // and not through one store object.
    GridLayout shown = GridLayoutStore(*store_, kFailedComputersLayoutPath).start(designLayout());
    // Widens the second column from its designed 150 to 420.
    shown.columns[1].width = 420;
    GridLayoutStore(*store_, kFailedComputersLayoutPath).save(shown);

    restart();
    GridLayoutStore grid(*store_, kFailedComputersLayoutPath);
    // The second start finds the stored user layout and applies it over the design, so the width
    // comes back as 420.
    const GridLayout again = grid.start(designLayout());
    EXPECT_EQ(again.columns[1].width, 420);
    // The next start rewrote the factory layout from the design, not from the user's.
    EXPECT_EQ(grid.factoryLayout(again), designLayout());
}

// Checks that loading puts columns and bands in the order of their stored Index values.
TEST_F(GridLayoutTest, ColumnsAndBandsTakeTheOrderOfTheirStoredIndexComparedAsNumbers) {
    GridLayout stored = designLayout();
    // Sorted as numbers, the indexes 0, 2 and 10 give the order colReason, colMachine, colDomain.
    // The two bands swap, because their indexes are 1 and 0.
    stored.columns[0].index = 10;  // as text "10" sorts before "2"; as a number after it
    stored.columns[1].index = 2;
    stored.columns[2].index = 0;
    stored.bands[0].index = 1;
    stored.bands[1].index = 0;
    SaveGridLayout(*store_, "Software\\Test\\Grid", stored);

    GridLayout layout = designLayout();
    ASSERT_TRUE(LoadGridLayout(*store_, "Software\\Test\\Grid", layout));
    ASSERT_EQ(layout.columns.size(), 3u);
    EXPECT_EQ(layout.columns[0].name, "colReason");
    EXPECT_EQ(layout.columns[1].name, "colMachine");
    EXPECT_EQ(layout.columns[2].name, "colDomain");
    EXPECT_EQ(layout.bands[0].id, 1);
    EXPECT_EQ(layout.bands[1].id, 0);
}

// The values are written straight through RegIniFile with IDs 7 and 3. Loading applies Band0 to
// bands[0] and Band1 to bands[1] and keeps the design ids 0 and 1, so a stored ID never chooses
// which band is filled.
TEST_F(GridLayoutTest, BandValuesGoByPositionWhateverTheirStoredId) {
    RegIniFile ini(*store_, "Software\\Test\\Grid");
    ini.writeInteger("Band\\Band0", "ID", 7);
    ini.writeInteger("Band\\Band0", "Width", 111);
    ini.writeInteger("Band\\Band1", "ID", 3);
    ini.writeInteger("Band\\Band1", "Width", 222);
    ini.writeBool("Band\\Band1", "Visible", false);

    GridLayout layout = designLayout();
    ASSERT_TRUE(LoadGridLayout(*store_, "Software\\Test\\Grid", layout));
    EXPECT_EQ(layout.bands[0].id, 0);
    EXPECT_EQ(layout.bands[0].width, 111);
    EXPECT_EQ(layout.bands[1].id, 1);
    EXPECT_EQ(layout.bands[1].width, 222);
    EXPECT_FALSE(layout.bands[1].visible);
}

// Only one column width and one footer flag are stored, plus a DefaultRowHeight value that is not
// a number. The test checks which settings change and which keep their current values.
TEST_F(GridLayoutTest, MissingOrUnreadableValuesKeepTheCurrentSetting) {
    RegIniFile ini(*store_, "Software\\Test\\Grid");
    ini.writeInteger("Columns\\colMachine", "Width", 99);
    // An empty section writes the value on the layout key itself rather than on a sub-key.
    ini.writeBool("", "ShowSummaryFooter", true);
    platform::HKey key = 0;
    // The raw registry calls bypass RegIniFile, so that a string value can sit where the loader
    // expects a number.
    ASSERT_EQ(store_->createKey(platform::kHkeyCurrentUser, "Software\\Test\\Grid", platform::kKeyAllAccess,
                                nullptr, key),
              0);
    const std::string notNumber = "wide";
    ASSERT_EQ(store_->setValue(key, "DefaultRowHeight",
                               platform::RegValue{platform::kRegSz, {notNumber.begin(), notNumber.end()}}),
              0);
    store_->closeKey(key);

    GridLayout layout = designLayout();
    layout.defaultRowHeight = 23;
    layout.headerPanelRowCount = 2;
    ASSERT_TRUE(LoadGridLayout(*store_, "Software\\Test\\Grid", layout));
    EXPECT_EQ(layout.columns[1].width, 99);
    EXPECT_TRUE(layout.showSummaryFooter);
    // "wide" does not parse as a number, so the preset 23 is kept rather than replaced with zero.
    EXPECT_EQ(layout.defaultRowHeight, 23);
    EXPECT_EQ(layout.headerPanelRowCount, 2);  // missing reads as -1: not restored
    // colDomain has no sub-key, so it keeps both its design width of 120 and its design sort.
    EXPECT_EQ(layout.columns[0].width, 120);
    EXPECT_EQ(layout.columns[0].sorted, ColumnSort::Descending);
    // A column without its own sub-key keeps its place among the others.
    EXPECT_EQ(layout.columns[2].name, "colReason");
}

// Checks that a missing key leaves the layout untouched, and that key paths are normalised.
TEST_F(GridLayoutTest, AMissingKeyChangesNothingAndKeysAreNormalised) {
    GridLayout layout = designLayout();
    layout.columns[0].width = 5;
    const GridLayout before = layout;
    // The key does not exist, so LoadGridLayout returns false and the width of 5 set beforehand
    // stays as it is.
    EXPECT_FALSE(LoadGridLayout(*store_, "Software\\Nowhere", layout));
    EXPECT_EQ(layout, before);

    SaveGridLayout(*store_, "Software\\Test\\Grid", layout);
    GridLayout read = designLayout();
    // A leading backslash and a trailing double backslash still reach the key that was saved
    // without them.
    EXPECT_TRUE(LoadGridLayout(*store_, "\\Software\\Test\\Grid\\\\", read));
    EXPECT_EQ(read.columns[0].width, 5);

    // Normalising gives exactly one leading backslash and no trailing one, and it is idempotent.
    EXPECT_EQ(NormaliseLayoutKey("Software\\A\\"), "\\Software\\A");
    EXPECT_EQ(NormaliseLayoutKey("\\Software\\A"), "\\Software\\A");
}

TEST_F(GridLayoutTest, TheFilterValueRoundTripsAndAStrangeOneIsIgnored) {
    FilterCriteria criteria;
    criteria.entries.push_back(
        FilterEntry{FilterCondition{"Status", FilterOperator::Equal, std::string("Failed")}});
    GridLayout layout = designLayout();
    // The filter is stored as the bytes SerializeFilter produces and must deserialize to an equal
    // criteria object.
    layout.filter = SerializeFilter(criteria);
    SaveGridLayout(*store_, "Software\\Test\\Grid", layout);
    GridLayout read = designLayout();
    ASSERT_TRUE(LoadGridLayout(*store_, "Software\\Test\\Grid", read));
    EXPECT_EQ(DeserializeFilter(read.filter), criteria);

    std::vector<std::uint8_t> otherVersion = layout.filter;
    // Changing the first byte to 99, cutting off the last byte, or passing no bytes at all makes
    // DeserializeFilter give a result that tests false instead of partial criteria.
    otherVersion[0] = 99;
    EXPECT_FALSE(DeserializeFilter(otherVersion));
    std::vector<std::uint8_t> cut(layout.filter.begin(), layout.filter.end() - 1);
    EXPECT_FALSE(DeserializeFilter(cut));
    EXPECT_FALSE(DeserializeFilter({}));
}

// A path starting with "..\" is resolved below the base key. By default Grid_Layouts is inserted,
// and with an empty third argument nothing is. A trailing backslash on the base is not doubled. A
// path without "..\" is returned unchanged.
TEST(GridLayoutPaths, RelativePathsResolveBelowTheFormsPreferences) {
    EXPECT_EQ(ResolveRegistryPath("..\\Queue", "Software\\Quillsend\\Quillsend"),
              "Software\\Quillsend\\Quillsend\\Grid_Layouts\\Queue");
    EXPECT_EQ(ResolveRegistryPath("..\\Queue", "Software\\Q\\", ""), "Software\\Q\\Queue");
    EXPECT_EQ(ResolveRegistryPath("Software\\Brakmoor\\Grids\\Failed PC", "Software\\Q"),
              "Software\\Brakmoor\\Grids\\Failed PC");
}

}  // namespace
}  // namespace qs::zyn
