/*
 * Fixes each column's kind from the cells of the data rows only, with group rows and null cells
 * ignored.
 */
#include "zyn/GridSnapshot.h"

#include <optional>

namespace qs::zyn {

void SettleColumnKinds(GridSnapshot& snapshot) {
    std::vector<std::optional<CellKind>> seen(snapshot.columns.size());
    std::vector<bool> mixed(snapshot.columns.size(), false);
    for (const GridRow& row : snapshot.rows) {
        if (row.group) continue;
        // Cells beyond the column count are ignored, and a shorter row simply covers fewer
        // columns.
        for (std::size_t column = 0; column < row.cells.size() && column < seen.size(); ++column) {
            const CellKind kind = KindOf(row.cells[column]);
            if (kind == CellKind::Null) continue;
            if (!seen[column])
                seen[column] = kind;
            else if (*seen[column] != kind)
                mixed[column] = true;
        }
    }
    for (std::size_t column = 0; column < snapshot.columns.size(); ++column)
        snapshot.columns[column].kind = seen[column] && !mixed[column] ? *seen[column] : CellKind::Text;
}

}  // namespace qs::zyn
