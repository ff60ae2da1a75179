/*
 * A floating tool window over the grid's top-level window that lists the grid's hidden source
 * columns by their header text. Each item keeps its source column number in Qt::UserRole. Dragging
 * an item carries that number under kGridColumnMimeType, and double-clicking an item shows its
 * column. The list changes only when refresh rebuilds it.
 */
#include "zyn/ui/GridColumnSelector.h"

#include <QDrag>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QVBoxLayout>

#include "zyn/ui/DataGrid.h"

namespace qs::zyn::ui {

namespace {

// A list whose items drag the column they stand for.
class ColumnList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override {
        // Only the first item's column goes into the drag, as decimal text; for example, source
        // column 3 becomes "3".
        if (items.isEmpty()) return nullptr;
        auto* data = new QMimeData;
        data->setData(QString::fromUtf8(kGridColumnMimeType),
                      QByteArray::number(items.first()->data(Qt::UserRole).toInt()));
        return data;
    }
    QStringList mimeTypes() const override { return {QString::fromUtf8(kGridColumnMimeType)}; }
};

}  // namespace

GridColumnSelector::GridColumnSelector(DataGrid& grid) : QWidget(grid.window(), Qt::Tool), grid_(grid) {
    setObjectName(QStringLiteral("frmColumnSelector"));
    setWindowTitle(QStringLiteral("Customize"));
    // The window is deleted when closed, and the grid's QPointer to it then turns null.
    setAttribute(Qt::WA_DeleteOnClose);
    const QString hint = QString::fromUtf8(kColumnSelectorHint);
    // The hint's short part before "|", its long part after it.
    const QString shortHint = hint.section(QLatin1Char('|'), 0, 0);
    const QString longHint = hint.section(QLatin1Char('|'), 1);
    setProperty("hint", hint);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(longHint, this);
    label->setWordWrap(true);
    label->setObjectName(QStringLiteral("lblColumnSelectorHint"));
    layout->addWidget(label);
    list_ = new ColumnList(this);
    list_->setObjectName(QStringLiteral("lbHiddenColumns"));
    list_->setToolTip(shortHint);
    list_->setStatusTip(longHint);
    list_->setDragEnabled(true);
    list_->setDragDropMode(QAbstractItemView::DragOnly);
    layout->addWidget(list_);
    connect(list_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { grid_.setColumnShown(item->data(Qt::UserRole).toInt(), true); });
    resize(180, 240);
    refresh();
}

void GridColumnSelector::refresh() {
    list_->clear();
    // Walks source columns rather than view columns, so each item's number is what setColumnShown
    // expects.
    for (int column = 0; column < grid_.sourceColumnCount(); ++column) {
        if (grid_.isColumnShown(column)) continue;
        auto* item =
            new QListWidgetItem(grid_.sourceModel()->headerData(column, Qt::Horizontal).toString(), list_);
        item->setData(Qt::UserRole, column);
    }
}

}  // namespace qs::zyn::ui
