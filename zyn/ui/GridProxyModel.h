#pragma once
// The model a DataGrid shows over a flat source model: rows filtered, sorted (stable, texts by
// the locale's collation, numbers and dates by their typed value) and grouped into a tree of
// group rows by the grouped columns, which leave the grid's columns while they group. It keeps
// the summaries of the footer and of each group. Rows a running worker appends are placed
// where they belong one by one while the grid is flat; a grouped grid regroups at most once
// per kRegroupDelayMs, so a stream of rows never regroups per row.

#include <QAbstractItemModel>
#include <QCollator>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "zyn/GridSummary.h"

namespace qs::zyn::ui {

class GridProxyModel : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int kRegroupDelayMs = 200;

    struct SortKey {
        int column = 0;  // of the source
        Qt::SortOrder order = Qt::AscendingOrder;
        bool operator==(const SortKey&) const = default;
    };

    explicit GridProxyModel(QObject* parent = nullptr);
    ~GridProxyModel() override;

    void setSourceModel(QAbstractItemModel* source);
    QAbstractItemModel* sourceModel() const { return source_; }

    // Outermost group first; the rows of each group keep the sort below.
    void setGrouping(std::vector<int> sourceColumns);
    const std::vector<int>& grouping() const { return grouping_; }
    void setSorting(std::vector<SortKey> keys);
    const std::vector<SortKey>& sorting() const { return sorting_; }
    // Null shows every row.
    void setRowFilter(std::function<bool(int sourceRow)> accepts);

    // ---- summaries, by source column ----
    void setFooterSummary(int sourceColumn, SummaryType type);
    SummaryType footerSummary(int sourceColumn) const;
    QVariant footerValue(int sourceColumn) const;
    void setGroupSummary(int sourceColumn, SummaryType type);
    SummaryType groupSummary(int sourceColumn) const;
    // The group summary of the group row `index`.
    QVariant groupValue(const QModelIndex& groupRow, int sourceColumn) const;

    // ---- columns and rows ----
    // The alignment of a column's cells; null gives the source's own.
    void setColumnAlignment(int sourceColumn, std::optional<Qt::Alignment> alignment);
    int sourceColumn(int proxyColumn) const;
    int proxyColumn(int sourceColumn) const;  // -1 while the column groups
    QModelIndex mapToSource(const QModelIndex& index) const;
    QModelIndex mapFromSource(const QModelIndex& source) const;
    bool isGroupRow(const QModelIndex& index) const;
    // The data rows shown, in their order.
    const std::vector<int>& shownSourceRows() const { return rows_; }
    // Applies waiting changes now.
    void refresh();

    // The typed value the grid sorts, groups, filters and sums by: kTypedValueRole, else the
    // display text.
    static QVariant typedValue(const QAbstractItemModel& model, const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

signals:
    // The summaries were calculated again.
    void summariesChanged();
    // The rows were regrouped or rebuilt as a whole (the grid opens its groups again).
    void rebuilt();

private:
    struct Group;
    struct SortValue;

    void connectSource();
    void rebuild();
    void rebuildRows();
    void scheduleRebuild();
    void recalculateSummaries();
    SortValue sortValueOf(int row, int column) const;
    void computeKeyValues();
    // The source changed beyond what its row notices say: every kept sort value is read again.
    void sourceChangedAsAWhole();
    int compareRows(int a, int b) const;
    std::vector<SortKey> effectiveKeys() const;
    Group* groupOf(const QModelIndex& index) const;  // the group row an index is, or null
    void updateColumns();
    int positionOf(int sourceRow) const;

    void sourceRowsInserted(const QModelIndex& parent, int first, int last);
    void sourceRowsRemoved(const QModelIndex& parent, int first, int last);
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);

    QPointer<QAbstractItemModel> source_;
    std::vector<QMetaObject::Connection> connections_;
    std::vector<int> grouping_;
    std::vector<SortKey> sorting_;
    std::function<bool(int)> filter_;
    std::vector<int> columns_;  // proxy column -> source column
    std::vector<int> rows_;     // shown data rows in order
    // The position in rows_ of each source row (-1 when not shown), made when first asked for
    // after rows_ changed.
    mutable std::vector<int> positions_;
    mutable bool positionsValid_ = false;
    std::unique_ptr<Group> root_;
    std::vector<SummaryType> footerTypes_;
    std::vector<SummaryType> groupTypes_;
    std::vector<QVariant> footerValues_;
    std::vector<std::optional<Qt::Alignment>> alignments_;
    QCollator collator_;
    QTimer rebuildTimer_;
    QTimer summaryTimer_;
    // The sort values of the source rows for each effective key, kept between rebuilds so a
    // row appended to a flat grid finds its place by a binary search.
    std::vector<std::vector<SortValue>> keyValues_;
    std::vector<SortKey> keys_;
    bool keysStale_ = true;
};

// zyn's field values and Qt's typed values: null, bool, integer, real, date-time (OLE days), text.
QVariant ToTypedVariant(const FieldValue& value, FieldType type);
FieldValue FromTypedVariant(const QVariant& value);

}  // namespace qs::zyn::ui
