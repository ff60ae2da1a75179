#pragma once
// The column customising window of a DataGrid: the hidden columns, dragged from here to the
// grid's header to show them, and a header dragged here hides its column.

#include <QWidget>

class QListWidget;

namespace qs::zyn::ui {

class DataGrid;

inline constexpr char kColumnSelectorHint[] =
    "Drag-and-drop columns|To remove/add any column, drag-and-drop to/from grid";
inline constexpr char kGridColumnMimeType[] = "application/x-quillsend-grid-column";

class GridColumnSelector : public QWidget {
    Q_OBJECT
public:
    explicit GridColumnSelector(DataGrid& grid);
    // Lists the grid's hidden columns again.
    void refresh();
    QListWidget* list() const { return list_; }

private:
    DataGrid& grid_;
    QListWidget* list_ = nullptr;
};

}  // namespace qs::zyn::ui
