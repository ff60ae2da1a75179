#pragma once
// The layout of a data grid as it is kept in the user's settings store: the values of the
// layout key itself, one sub-key per band and one per column, and beside them the
// "FactoryDefault" sub-key with the layout the window was designed with. Administrators and
// support scripts know these names, so they are written exactly so.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Registry.h"

namespace qs::zyn {

// The order a column sorts in, numbered as the layouts store it.
enum class ColumnSort : int { None = 0, Ascending = 1, Descending = 2 };

struct GridBandLayout {
    int id = 0;
    bool visible = true;
    int index = 0;
    int width = 0;
    bool operator==(const GridBandLayout&) const = default;
};

struct GridColumnLayout {
    std::string name;  // the column's component name: the sub-key under "Columns"
    int bandIndex = 0;
    int rowIndex = 0;
    int colIndex = 0;
    bool visible = true;
    int index = 0;  // the visual position
    int width = 0;
    ColumnSort sorted = ColumnSort::None;
    int sortedOrder = -1;  // among the sorted columns; -1 when not sorted
    int storedRowIndex = 0;
    int groupIndex = -1;  // -1 when not grouped
    bool operator==(const GridColumnLayout&) const = default;
};

struct GridLayout {
    bool showGrid = true;
    bool showPreviewGrid = false;
    int bandRowCount = 1;
    int defaultRowHeight = 17;
    int headerPanelRowCount = 1;  // -1: not restored
    bool showGroupPanel = false;
    bool showNewItemRow = false;
    bool showRowFooter = false;
    bool showSummaryFooter = false;
    std::vector<std::uint8_t> filter;       // the criteria in SerializeFilter's form; empty: none
    std::vector<GridBandLayout> bands;      // in their current order
    std::vector<GridColumnLayout> columns;  // in their current visual order
    bool operator==(const GridLayout&) const = default;
};

inline constexpr const char* kFactoryDefaultSubKey = "FactoryDefault";

// A leading "\" added when missing, trailing "\" removed.
std::string NormaliseLayoutKey(std::string key);

// Writes every value of the layout under `key` (below HKEY_CURRENT_USER). Values of the same
// names are overwritten; other sub-keys (FactoryDefault) are left alone.
void SaveGridLayout(platform::Registry& store, const std::string& key, const GridLayout& layout);

// Reads the layout stored under `key` over `layout`: a missing value keeps the current setting,
// a missing "Index" the current position; bands and columns are then put in the ascending order
// of their read "Index" (compared as numbers). The values of Band<n> go to the n-th band
// whatever their stored "ID". Answers false, changing nothing, when the key cannot be opened.
bool LoadGridLayout(platform::Registry& store, const std::string& key, GridLayout& layout);

// The key of a layout stored relative to a form's preferences ("..\Sub"): the preferences key
// with a backslash, the relative sub-key with a backslash (none when empty), then the path after
// its "..\"; any other path comes back unchanged.
std::string ResolveRegistryPath(const std::string& registryPath, const std::string& userPrefsKey,
                                const std::string& relativeSubKey = "Grid_Layouts");

// One storing grid's layout over its life: at start the design is written to FactoryDefault and
// the user's layout read over it; when the grid goes the layout is written back.
class GridLayoutStore {
public:
    GridLayoutStore(platform::Registry& store, std::string registryPath);

    const std::string& registryPath() const { return registryPath_; }
    // Answers the layout the grid starts with: the user's, or the design when none is stored.
    GridLayout start(const GridLayout& design);
    void save(const GridLayout& layout);
    // The design of FactoryDefault read over `current`.
    GridLayout factoryLayout(const GridLayout& current);

private:
    platform::Registry& store_;
    std::string registryPath_;
};

// The two grids whose layout is kept.
inline constexpr const char* kFailedComputersLayoutPath = "Software\\Brakmoor\\Grids\\Failed PC";
inline constexpr const char* kDetailedResultsLayoutPath =
    "Software\\Quillsend\\Grids\\Deatiled Results";  // sic

}  // namespace qs::zyn
