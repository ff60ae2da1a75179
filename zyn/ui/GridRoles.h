#pragma once
// Item roles that every model shown in a data grid may answer beyond Qt's own. The grid sorts,
// groups, filters, sums and exports by the typed value, so a number sorts as a number and an
// export writes a date as a date, while the display text stays what the window shows.

#include <Qt>

namespace qs::zyn::ui {

// The cell's value with its type: int/qlonglong, double, QDateTime, bool or QString; an invalid
// QVariant is a null cell. A model that does not answer it is read through Qt::DisplayRole.
inline constexpr int kTypedValueRole = Qt::UserRole + 0x100;

}  // namespace qs::zyn::ui
