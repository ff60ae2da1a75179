#pragma once
// The parts a DataGrid lays around its rows: the group panel above the header (its grouped
// columns, outermost first; a header dropped on it groups by that column, a box dragged back
// to the header ungroups) and the summary footer below the rows (each column's summary, under
// its header section).

#include <QWidget>

namespace qs::zyn::ui {

class DataGrid;

class GridGroupPanel : public QWidget {
    Q_OBJECT
public:
    explicit GridGroupPanel(DataGrid& grid);
    QSize sizeHint() const override;
    // The grouped column whose box is at the point, -1 for none.
    int sourceColumnAt(const QPoint& point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect boxOf(int position) const;

    DataGrid& grid_;
    int pressedColumn_ = -1;
};

class GridSummaryFooter : public QWidget {
    Q_OBJECT
public:
    explicit GridSummaryFooter(DataGrid& grid);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DataGrid& grid_;
};

}  // namespace qs::zyn::ui
