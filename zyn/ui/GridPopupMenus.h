#pragma once
// The header and footer menus every DataGrid of the process shares: made at the first right
// click on any grid, set up for the grid and column each time they open, and gone when the
// program ends.

#include <QObject>
#include <QPoint>
#include <QPointer>

class QAction;
class QActionGroup;
class QMenu;

namespace qs::zyn::ui {

class DataGrid;

class GridPopupMenus : public QObject {
    Q_OBJECT
public:
    static GridPopupMenus& instance();
    // The shared menus exist (a right click has been seen).
    static bool exists();

    void popupHeader(DataGrid& grid, int sourceColumn, const QPoint& globalPoint);
    // groupRow: the footer of a group (its summaries are the group summaries).
    void popupFooter(DataGrid& grid, int sourceColumn, bool groupRow, const QPoint& globalPoint);

    QMenu* headerMenu() const { return header_; }
    QMenu* footerMenu() const { return footer_; }
    // Sets the menus' items for the grid and column, as opening them does.
    void prepareHeader(DataGrid& grid, int sourceColumn);
    void prepareFooter(DataGrid& grid, int sourceColumn, bool groupRow);

private:
    GridPopupMenus();
    ~GridPopupMenus() override;
    void buildHeader();
    void buildFooter();
    static void destroy();

    QMenu* header_ = nullptr;
    QMenu* footer_ = nullptr;
    QPointer<DataGrid> grid_;
    int column_ = -1;
    bool groupRow_ = false;

    QAction* sortAscending_ = nullptr;
    QAction* sortDescending_ = nullptr;
    QAction* groupBy_ = nullptr;
    QAction* columnSelector_ = nullptr;
    QAction* revert_ = nullptr;
    QAction* alignLeft_ = nullptr;
    QAction* alignRight_ = nullptr;
    QAction* alignCenter_ = nullptr;

    QAction* sum_ = nullptr;
    QAction* minimum_ = nullptr;
    QAction* maximum_ = nullptr;
    QAction* count_ = nullptr;
    QAction* average_ = nullptr;
    QAction* none_ = nullptr;
};

}  // namespace qs::zyn::ui
