#pragma once
// A results list (domain, computer, text lines or the Fetch Variables lines) as a Qt table:
// column 0 is the line's caption, the others its sub-items, and the first column carries the
// line's image. It follows the list as the run adds lines.

#include <QAbstractTableModel>
#include <QIcon>
#include <QStringList>

#include "engine/Results.h"

namespace qs::engine::ui {

class ListViewLinesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The list outlives the model.
    ListViewLinesModel(ListViewModel& list, QStringList titles, QObject* parent = nullptr);
    ~ListViewLinesModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const QStringList& titles() const { return titles_; }
    // Image 0 marks progress and success, 1 a failure.
    static QIcon imageIcon(int imageIndex);

private:
    void listChanged(const zyn::TableChange& change);

    ListViewModel& list_;
    QStringList titles_;
    int listenerId_ = 0;
    // The row count the views were last told; the list has already changed when it notifies.
    int rows_ = 0;
};

}  // namespace qs::engine::ui
