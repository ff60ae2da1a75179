#pragma once
// The filter editor of a DataGrid: the criteria as a tree of AND/OR lists and conditions, each
// of which may be negated.

#include <QDialog>
#include <vector>

#include "zyn/GridFilter.h"
#include "zyn/MemTable.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace qs::zyn::ui {

struct GridFilterField {
    QString name;   // what the filter text names
    QString label;  // what the editor shows
    FieldType type = FieldType::String;
};

class GridFilterDialog : public QDialog {
    Q_OBJECT
public:
    GridFilterDialog(std::vector<GridFilterField> fields, const FilterCriteria& criteria,
                     QWidget* parent = nullptr);

    FilterCriteria criteria() const;
    QTreeWidget* tree() const { return tree_; }
    // Adds to the list selected (or the one holding the selected condition).
    QTreeWidgetItem* addCondition();
    QTreeWidgetItem* addList();
    void removeSelected();

private:
    QTreeWidgetItem* listItem(QTreeWidgetItem* parent, const FilterCriteria& criteria);
    QTreeWidgetItem* conditionItem(QTreeWidgetItem* parent, const FilterCondition& condition);
    QTreeWidgetItem* targetList() const;
    FilterCriteria readList(QTreeWidgetItem* item) const;
    FilterCondition readCondition(QTreeWidgetItem* item) const;

    std::vector<GridFilterField> fields_;
    QTreeWidget* tree_ = nullptr;
};

}  // namespace qs::zyn::ui
