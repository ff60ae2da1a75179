#pragma once
// The table a grid shows, taken at one moment: its visible columns in the order the header
// shows them, and its rows in the order the grid sorts, filters and groups them. Exports and
// printouts are written from this, so they show what the user sees, and the writers stay free
// of any window toolkit (the command line writes the same files).

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace qs::zyn {

// A moment as the grid shows it (the computer's own clock, no time zone).
struct GridDateTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    bool operator==(const GridDateTime&) const = default;
};

enum class CellKind { Null, Text, Integer, Real, DateTime, Boolean };

// A cell's value; the alternative's index is its CellKind.
using GridValue = std::variant<std::monostate, std::string, std::int64_t, double, GridDateTime, bool>;

inline CellKind KindOf(const GridValue& value) {
    return static_cast<CellKind>(value.index());
}

struct GridColumn {
    std::string caption;
    // What the column holds, when every cell agrees; Text otherwise. Writers use it for the
    // column's format (a date column gets a date format).
    CellKind kind = CellKind::Text;
};

// A group row heads the data rows below it (until the next group row of its depth or less);
// a data row has one cell per column. Depth counts the groups a row is inside, so a data row
// of a two-level grouping has depth 2 and its groups 0 and 1.
struct GridRow {
    bool group = false;
    int depth = 0;
    std::string caption;           // group rows only
    std::vector<GridValue> cells;  // data rows only

    static GridRow Group(int depth, std::string caption) {
        GridRow row;
        row.group = true;
        row.depth = depth;
        row.caption = std::move(caption);
        return row;
    }
    static GridRow Data(int depth, std::vector<GridValue> cells) {
        GridRow row;
        row.depth = depth;
        row.cells = std::move(cells);
        return row;
    }
};

struct GridSnapshot {
    std::string title;  // the window's or page's title: the sheet name and the printout's heading
    std::vector<GridColumn> columns;
    std::vector<GridRow> rows;
};

// Sets each column's kind from its cells: the one kind all non-null cells share, else Text.
void SettleColumnKinds(GridSnapshot& snapshot);

}  // namespace qs::zyn
