/*
 * Draws and handles the two strips a DataGrid places around its rows; each widget is a child of
 * the grid and reads its state from it on demand. GridGroupPanel lays out one header-styled box
 * per entry of grid_.grouping(), left to right by text width. boxOf serves both painting and hit
 * testing, so the two always agree. A left press remembers the box's source column, and the
 * release decides: over the grid's header it ungroups, back on the same box it flips the sort.
 * GridSummaryFooter paints one framed cell under each visible header section, holding the grid's
 * footer text for that section's source column.
 */
#include "zyn/ui/GridPanels.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>

#include "zyn/ui/DataGrid.h"

namespace qs::zyn::ui {

namespace {

// Also the top inset of every box; with sizeHint's 6 * 4 the strip is the font height plus 24
// pixels.
constexpr int kPanelMargin = 4;
constexpr int kBoxSpacing = 8;
constexpr char kEmptyPanelText[] = "Drag a column header here to group by that column";

// Without a source model the text is empty, so each box shrinks to its 16 pixels of padding.
QString headerText(const DataGrid& grid, int sourceColumn) {
    const QAbstractItemModel* source = grid.sourceModel();
    return source ? source->headerData(sourceColumn, Qt::Horizontal).toString() : QString();
}

}  // namespace

GridGroupPanel::GridGroupPanel(DataGrid& grid) : QWidget(&grid), grid_(grid) {
    setObjectName(QStringLiteral("pnlGroupBy"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Dark);
}

QSize GridGroupPanel::sizeHint() const {
    return {100, fontMetrics().height() + 6 * kPanelMargin};
}

// A box's x is the sum of the boxes before it, each its text width plus 16, with 8 between. For
// texts 40 and 60 pixels wide, box 0 sits at x 4 with width 56, and box 1 at x 4 + 56 + 8 = 68
// with width 76. The position must be below grouping's size, since grouping is indexed unchecked.
QRect GridGroupPanel::boxOf(int position) const {
    const std::vector<int> grouping = grid_.grouping();
    int x = kPanelMargin;
    for (int i = 0; i < position; ++i)
        x += fontMetrics().horizontalAdvance(headerText(grid_, grouping[static_cast<std::size_t>(i)])) + 16 +
             kBoxSpacing;
    const int width =
        fontMetrics().horizontalAdvance(headerText(grid_, grouping[static_cast<std::size_t>(position)])) + 16;
    // Each level sits a little lower than the one it nests in, as the groups do in the rows.
    return {x, kPanelMargin + position % 2, width, height() - 2 * kPanelMargin - 1};
}

// Boxes do not overlap, so the first hit is the only one; each boxOf call walks the boxes before
// it again.
int GridGroupPanel::sourceColumnAt(const QPoint& point) const {
    const std::vector<int> grouping = grid_.grouping();
    for (int i = 0; i < static_cast<int>(grouping.size()); ++i)
        if (boxOf(i).contains(point)) return grouping[static_cast<std::size_t>(i)];
    return -1;
}

void GridGroupPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const std::vector<int> grouping = grid_.grouping();
    if (grouping.empty()) {
        painter.setPen(palette().color(QPalette::BrightText));
        painter.drawText(rect().adjusted(kPanelMargin, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         QString::fromUtf8(kEmptyPanelText));
        return;
    }
    for (int i = 0; i < static_cast<int>(grouping.size()); ++i) {
        QStyleOptionHeader option;
        option.initFrom(this);
        option.rect = boxOf(i);
        option.text = headerText(grid_, grouping[static_cast<std::size_t>(i)]);
        option.textAlignment = Qt::AlignCenter;
        const ColumnSort sort = grid_.columnSort(grouping[static_cast<std::size_t>(i)]);
        // Any sort but Descending, including none, draws the up arrow.
        option.sortIndicator =
            sort == ColumnSort::Descending ? QStyleOptionHeader::SortDown : QStyleOptionHeader::SortUp;
        style()->drawControl(QStyle::CE_Header, &option, &painter, this);
    }
}

void GridGroupPanel::mousePressEvent(QMouseEvent* event) {
    // A right press or a press between boxes stores -1, which makes the following release a plain
    // one.
    pressedColumn_ = event->button() == Qt::LeftButton ? sourceColumnAt(event->position().toPoint()) : -1;
    QWidget::mousePressEvent(event);
}

// A box released over the header goes back among the columns; clicked in place it turns its
// groups' order round.
void GridGroupPanel::mouseReleaseEvent(QMouseEvent* event) {
    // Cleared first, so that every return path leaves no stale press behind.
    const int column = pressedColumn_;
    pressedColumn_ = -1;
    if (column < 0 || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // The point goes through global coordinates because the release may lie outside this panel,
    // over the grid's header.
    const QPoint inGrid = grid_.mapFromGlobal(event->globalPosition().toPoint());
    if (grid_.areaAt(inGrid) == DataGrid::Area::Header) {
        grid_.ungroupSourceColumn(column);
        return;
    }
    // Descending becomes Ascending and any other state becomes Descending; a release anywhere else
    // drops the drag without a change.
    if (sourceColumnAt(event->position().toPoint()) == column) {
        const ColumnSort sort = grid_.columnSort(column);
        grid_.sortBySourceColumn(column,
                                 sort == ColumnSort::Descending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
}

GridSummaryFooter::GridSummaryFooter(DataGrid& grid) : QWidget(&grid), grid_(grid) {
    setObjectName(QStringLiteral("pnlSummaryFooter"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

QSize GridSummaryFooter::sizeHint() const {
    return {100, fontMetrics().height() + 8};
}

// sectionViewportPosition is relative to the viewport, so adding the viewport's x within the grid
// puts each cell under its section and follows horizontal scrolling.
void GridSummaryFooter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QHeaderView* header = grid_.header();
    const int offset = grid_.viewport()->x();
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section)) continue;
        const int sourceColumn = grid_.sourceColumnAt(section);
        const QRect cell(offset + header->sectionViewportPosition(section), 0, header->sectionSize(section),
                         height());
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(cell.adjusted(1, 1, -2, -2));
        const QString text = grid_.footerText(sourceColumn);
        // The frame is drawn before this check, so a column without a summary still shows an empty
        // cell.
        if (text.isEmpty()) continue;
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignRight, text);
    }
}

}  // namespace qs::zyn::ui
