/*
 * Saves a grid layout to the settings store and reads it back through a RegIniFile opened on the
 * key's store path. Key-level values go in the unnamed section, each band in "Band\Band<n>" by its
 * position in the vector, and each column in "Columns\<name>". Loading reads over the caller's
 * layout, so an absent value keeps the current setting; bands and columns are then re-sorted by
 * their read Index and renumbered. GridLayoutStore combines these: start writes the design to the
 * FactoryDefault sub-key before reading the user's layout, save writes the layout back, and
 * factoryLayout reads FactoryDefault over a given layout.
 */
#include "zyn/GridLayout.h"

#include <algorithm>

#include "zyn/RegIni.h"

namespace qs::zyn {

namespace {

constexpr const char* kBandSection = "Band\\Band";
constexpr const char* kColumnsSection = "Columns\\";

// Bands are keyed by position, not by id: the band at position 2 is written and read as
// "Band\Band2".
std::string bandSection(std::size_t position) {
    return kBandSection + std::to_string(position);
}

// Columns are keyed by name, so a column finds its section again after its position changes.
std::string columnSection(const GridColumnLayout& column) {
    return kColumnsSection + column.name;
}

// The store's own path: the normalised key without its leading "\", below HKEY_CURRENT_USER.
std::string storePath(const std::string& key) {
    // NormaliseLayoutKey always returns at least "\", so dropping the first character cannot fail;
    // "Software\X\" becomes "Software\X".
    return NormaliseLayoutKey(key).substr(1);
}

void saveKeyValues(RegIniFile& ini, const GridLayout& layout) {
    ini.writeBool("", "ShowGrid", layout.showGrid);
    ini.writeBool("", "ShowPreviewGrid", layout.showPreviewGrid);
    ini.writeInteger("", "BandRowCount", layout.bandRowCount);
    ini.writeInteger("", "DefaultRowHeight", layout.defaultRowHeight);
    ini.writeInteger("", "HeaderPanelRowCount", layout.headerPanelRowCount);
    ini.writeBool("", "ShowGroupPanel", layout.showGroupPanel);
    ini.writeBool("", "ShowNewItemRow", layout.showNewItemRow);
    ini.writeBool("", "ShowRowFooter", layout.showRowFooter);
    ini.writeBool("", "ShowSummaryFooter", layout.showSummaryFooter);
    // An empty filter is still written, but loading skips an empty value, so storing one never
    // clears a filter that is already set.
    ini.writeBinary("", "Filter", layout.filter);
}

void saveBand(RegIniFile& ini, std::size_t position, const GridBandLayout& band) {
    const std::string section = bandSection(position);
    ini.writeInteger(section, "ID", band.id);
    ini.writeBool(section, "Visible", band.visible);
    ini.writeInteger(section, "Index", band.index);
    ini.writeInteger(section, "Width", band.width);
}

void saveColumn(RegIniFile& ini, const GridColumnLayout& column) {
    const std::string section = columnSection(column);
    ini.writeInteger(section, "BandIndex", column.bandIndex);
    ini.writeInteger(section, "RowIndex", column.rowIndex);
    ini.writeInteger(section, "ColIndex", column.colIndex);
    ini.writeBool(section, "Visible", column.visible);
    ini.writeInteger(section, "Index", column.index);
    ini.writeInteger(section, "Width", column.width);
    // The enum's numbers are stored as they are: None 0, Ascending 1, Descending 2.
    ini.writeInteger(section, "Sorted", static_cast<int>(column.sorted));
    ini.writeInteger(section, "SortedOrder", column.sortedOrder);
    ini.writeInteger(section, "StoredRowIndex", column.storedRowIndex);
    ini.writeInteger(section, "GroupIndex", column.groupIndex);
}

void loadKeyValues(const RegIniFile& ini, GridLayout& layout) {
    layout.showGrid = ini.readBool("", "ShowGrid", layout.showGrid);
    layout.showPreviewGrid = ini.readBool("", "ShowPreviewGrid", layout.showPreviewGrid);
    layout.bandRowCount = ini.readInteger("", "BandRowCount", layout.bandRowCount);
    layout.defaultRowHeight = ini.readInteger("", "DefaultRowHeight", layout.defaultRowHeight);
    // -1 stands for a missing value, so a stored -1 also leaves the current row count in place.
    const int headerRows = ini.readInteger("", "HeaderPanelRowCount", -1);
    if (headerRows != -1) layout.headerPanelRowCount = headerRows;
    layout.showGroupPanel = ini.readBool("", "ShowGroupPanel", layout.showGroupPanel);
    layout.showNewItemRow = ini.readBool("", "ShowNewItemRow", layout.showNewItemRow);
    layout.showRowFooter = ini.readBool("", "ShowRowFooter", layout.showRowFooter);
    layout.showSummaryFooter = ini.readBool("", "ShowSummaryFooter", layout.showSummaryFooter);
    if (auto filter = ini.readBinary("", "Filter"); filter && !filter->empty())
        layout.filter = std::move(*filter);
}

// Ascending by the read index; equal indexes in no promised order. The positions are then
// the new indexes, as the grid numbers them after the move.
template <typename Item>
void orderByIndex(std::vector<Item>& items) {
    // std::stable_sort keeps items with equal indexes in their current order. For read indexes {5,
    // 2, 5} the result is the second item, then the first, then the third, renumbered 0, 1, 2.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.index < b.index; });
    for (std::size_t position = 0; position < items.size(); ++position)
        items[position].index = static_cast<int>(position);
}

void loadBands(const RegIniFile& ini, std::vector<GridBandLayout>& bands) {
    for (std::size_t position = 0; position < bands.size(); ++position) {
        GridBandLayout& band = bands[position];
        const std::string section = bandSection(position);
        band.visible = ini.readBool(section, "Visible", band.visible);
        band.width = ini.readInteger(section, "Width", band.width);
        // A band with no stored Index defaults to its own position, so it keeps its place among
        // bands that were saved.
        band.index = ini.readInteger(section, "Index", static_cast<int>(position));
    }
    orderByIndex(bands);
}

// A stored value outside 0..2 keeps the current sort; for example, a stored 7 returns `current`
// unchanged.
ColumnSort sortFrom(int stored, ColumnSort current) {
    if (stored < static_cast<int>(ColumnSort::None) || stored > static_cast<int>(ColumnSort::Descending))
        return current;
    return static_cast<ColumnSort>(stored);
}

void loadColumns(const RegIniFile& ini, std::vector<GridColumnLayout>& columns) {
    for (std::size_t position = 0; position < columns.size(); ++position) {
        GridColumnLayout& column = columns[position];
        const std::string section = columnSection(column);
        column.groupIndex = ini.readInteger(section, "GroupIndex", column.groupIndex);
        column.visible = ini.readBool(section, "Visible", column.visible);
        column.width = ini.readInteger(section, "Width", column.width);
        column.sorted =
            sortFrom(ini.readInteger(section, "Sorted", static_cast<int>(column.sorted)), column.sorted);
        // -1, the reader's default, is also what an unsorted column stores: it leaves the
        // column's place among the sorted ones as it is.
        if (const int order = ini.readInteger(section, "SortedOrder", -1); order != -1)
            column.sortedOrder = order;
        // This index is only a sort key; orderByIndex then replaces it with the column's final
        // position.
        column.index = ini.readInteger(section, "Index", static_cast<int>(position));
    }
    orderByIndex(columns);
    // Placed once the order is settled, so each column's row lands in its final band.
    for (GridColumnLayout& column : columns) {
        const std::string section = columnSection(column);
        // Sections are found by name, so the reordering above does not change which section each
        // column reads.
        column.bandIndex = ini.readInteger(section, "BandIndex", column.bandIndex);
        column.rowIndex = ini.readInteger(section, "RowIndex", column.rowIndex);
        column.storedRowIndex = ini.readInteger(section, "StoredRowIndex", column.storedRowIndex);
    }
}

}  // namespace

// Examples: "" becomes "\", "A\B\" becomes "\A\B", and "\\\" becomes "\", because the loop stops
// at one character.
std::string NormaliseLayoutKey(std::string key) {
    if (key.empty() || key.front() != '\\') key.insert(key.begin(), '\\');
    while (key.size() > 1 && key.back() == '\\') key.pop_back();
    return key;
}

// Only values are overwritten. A band or column section written earlier and no longer in the
// layout stays in the store.
void SaveGridLayout(platform::Registry& store, const std::string& key, const GridLayout& layout) {
    RegIniFile ini(store, storePath(key));
    saveKeyValues(ini, layout);
    for (std::size_t position = 0; position < layout.bands.size(); ++position)
        saveBand(ini, position, layout.bands[position]);
    for (const GridColumnLayout& column : layout.columns) saveColumn(ini, column);
}

bool LoadGridLayout(platform::Registry& store, const std::string& key, GridLayout& layout) {
    const RegIniFile ini(store, storePath(key));
    // Nothing is read unless the layout key itself exists, so a failed load leaves `layout`
    // exactly as the caller passed it.
    if (!ini.sectionExists("")) return false;
    loadKeyValues(ini, layout);
    loadBands(ini, layout.bands);
    loadColumns(ini, layout.columns);
    return true;
}

// Example: "..\Sub" with preferences key "Software\App" gives "Software\App\Grid_Layouts\Sub" by
// default, or "Software\App\Sub" when the relative sub-key is empty.
std::string ResolveRegistryPath(const std::string& registryPath, const std::string& userPrefsKey,
                                const std::string& relativeSubKey) {
    constexpr std::string_view kRelative = "..\\";
    if (!registryPath.starts_with(kRelative)) return registryPath;
    std::string resolved = userPrefsKey;
    if (!resolved.ends_with('\\')) resolved += '\\';
    if (!relativeSubKey.empty()) {
        resolved += relativeSubKey;
        if (!resolved.ends_with('\\')) resolved += '\\';
    }
    return resolved + registryPath.substr(kRelative.size());
}

GridLayoutStore::GridLayoutStore(platform::Registry& store, std::string registryPath)
    : store_(store), registryPath_(std::move(registryPath)) {}

// The design is rewritten to FactoryDefault on every start. If no user layout can be loaded, the
// returned layout is the design itself.
GridLayout GridLayoutStore::start(const GridLayout& design) {
    SaveGridLayout(store_, registryPath_ + "\\" + kFactoryDefaultSubKey, design);
    GridLayout layout = design;
    LoadGridLayout(store_, registryPath_, layout);
    return layout;
}

void GridLayoutStore::save(const GridLayout& layout) {
    SaveGridLayout(store_, registryPath_, layout);
}

// When FactoryDefault cannot be opened, `current` is returned unchanged.
GridLayout GridLayoutStore::factoryLayout(const GridLayout& current) {
    GridLayout layout = current;
    LoadGridLayout(store_, registryPath_ + "\\" + kFactoryDefaultSubKey, layout);
    return layout;
}

}  // namespace qs::zyn
