/*
 * Edits a FilterCriteria as a tree of items. Each list is an item with an AND/OR combo in the
 * field column and a Not check. Each condition is an item with field and operator combos, a typed
 * value text and a Not check. kIsListRole on the field column tells the two kinds apart. The
 * constructor builds the tree from the given criteria, the buttons add or remove items under the
 * current list, and criteria() reads the whole tree back, turning value texts into typed values by
 * their field's type.
 */
#include "zyn/ui/GridFilterDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qs::zyn::ui {

namespace {

enum Column { kFieldColumn = 0, kOperatorColumn, kValueColumn, kNotColumn };
// Set on the field column of every item, so reading back can tell a list from a condition without
// looking at its widgets.
constexpr int kIsListRole = Qt::UserRole + 1;

// The operators offered, in this order, in every condition's operator combo.
constexpr FilterOperator kOperators[] = {FilterOperator::Equal,       FilterOperator::Greater,
                                         FilterOperator::Less,        FilterOperator::GreaterOrEqual,
                                         FilterOperator::LessOrEqual, FilterOperator::IsNull};

// Only the type is set; the other FieldDef members keep their defaults.
FieldDef fieldOfType(FieldType type) {
    FieldDef field;
    field.type = type;
    return field;
}

// The text a person typed as the field's kind of value; a text that is no such value stays text.
FilterValue valueFromText(const QString& text, FieldType type) {
    const std::string typed = text.toStdString();
    // String and unknown fields keep the text as typed, so "007" stays "007" rather than becoming
    // 7.
    if (IsStringType(type) || type == FieldType::Unknown) return typed;
    try {
        const FieldValue value = FieldValueFromText(fieldOfType(type), typed);
        // A date or time field's double is wrapped as FilterDateTime before the plain double case
        // below can take it.
        if (IsDateTimeType(type) && std::holds_alternative<double>(value))
            return FilterDateTime{std::get<double>(value)};
        if (const auto* b = std::get_if<bool>(&value)) return *b;
        if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
        if (const auto* d = std::get_if<double>(&value)) return *d;
    } catch (const TableError&) {
        // Kept as the text it is; the filter then compares it as text.
    }
    return typed;
}

// The reverse of valueFromText, for display: bools become "True" or "False", date times go through
// a DateTime field's text, and any other alternative becomes empty text.
QString valueText(const FilterValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return QString::fromStdString(*s);
    if (const auto* b = std::get_if<bool>(&value))
        return *b ? QStringLiteral("True") : QStringLiteral("False");
    if (const auto* i = std::get_if<std::int64_t>(&value)) return QString::number(*i);
    if (const auto* d = std::get_if<double>(&value)) return QString::number(*d);
    if (const auto* t = std::get_if<FilterDateTime>(&value))
        return QString::fromStdString(FieldValueText(fieldOfType(FieldType::DateTime), t->days));
    return {};
}

}  // namespace

GridFilterDialog::GridFilterDialog(std::vector<GridFilterField> fields, const FilterCriteria& criteria,
                                   QWidget* parent)
    : QDialog(parent), fields_(std::move(fields)) {
    setObjectName(QStringLiteral("frmGridFilter"));
    setWindowTitle(QStringLiteral("Filter Builder"));
    auto* layout = new QVBoxLayout(this);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("tvCriteria"));
    tree_->setHeaderLabels({QStringLiteral("Field"), QStringLiteral("Operator"), QStringLiteral("Value"),
                            QStringLiteral("Not")});
    tree_->header()->setStretchLastSection(false);
    tree_->header()->setSectionResizeMode(kValueColumn, QHeaderView::Stretch);
    layout->addWidget(tree_);

    auto* buttons = new QHBoxLayout;
    auto* addCondition = new QPushButton(QStringLiteral("Add &Condition"), this);
    addCondition->setObjectName(QStringLiteral("btnAddCondition"));
    auto* addList = new QPushButton(QStringLiteral("Add &Group"), this);
    addList->setObjectName(QStringLiteral("btnAddGroup"));
    auto* remove = new QPushButton(QStringLiteral("&Remove"), this);
    remove->setObjectName(QStringLiteral("btnRemoveCriterion"));
    buttons->addWidget(addCondition);
    buttons->addWidget(addList);
    buttons->addWidget(remove);
    buttons->addStretch();
    layout->addLayout(buttons);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(addCondition, &QPushButton::clicked, this, [this] { this->addCondition(); });
    connect(addList, &QPushButton::clicked, this, [this] { this->addList(); });
    connect(remove, &QPushButton::clicked, this, &GridFilterDialog::removeSelected);

    // The root list is made current so that the first Add Condition or Add Group lands in it.
    QTreeWidgetItem* root = listItem(nullptr, criteria);
    tree_->setCurrentItem(root);
    tree_->expandAll();
    resize(560, 320);
}

QTreeWidgetItem* GridFilterDialog::listItem(QTreeWidgetItem* parent, const FilterCriteria& criteria) {
    // A null parent makes the top-level item, which criteria() later reads as the root.
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
    item->setData(kFieldColumn, kIsListRole, true);
    item->setCheckState(kNotColumn, criteria.negated ? Qt::Checked : Qt::Unchecked);
    auto* join = new QComboBox(tree_);
    join->addItems({QStringLiteral("AND"), QStringLiteral("OR")});
    // Combo index 0 is AND and 1 is OR; readList relies on the same order.
    join->setCurrentIndex(criteria.join == FilterJoin::And ? 0 : 1);
    tree_->setItemWidget(item, kFieldColumn, join);
    for (const FilterEntry& entry : criteria.entries) {
        if (const auto* nested = std::get_if<FilterCriteria>(&entry.item))
            listItem(item, *nested);
        else
            conditionItem(item, std::get<FilterCondition>(entry.item));
    }
    return item;
}

QTreeWidgetItem* GridFilterDialog::conditionItem(QTreeWidgetItem* parent, const FilterCondition& condition) {
    auto* item = new QTreeWidgetItem(parent);
    // Made editable so that the value column can be typed in; the field and operator columns are
    // edited through their combos.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    item->setData(kFieldColumn, kIsListRole, false);
    item->setCheckState(kNotColumn, condition.negated ? Qt::Checked : Qt::Unchecked);
    auto* field = new QComboBox(tree_);
    for (const GridFilterField& f : fields_) field->addItem(f.label, f.name);
    // Each field combo item shows its label and keeps its name as data. A field name that is not
    // among fields_ leaves the combo on its first field.
    const int at = field->findData(QString::fromStdString(condition.field));
    if (at >= 0) field->setCurrentIndex(at);
    tree_->setItemWidget(item, kFieldColumn, field);
    auto* op = new QComboBox(tree_);
    for (const FilterOperator o : kOperators)
        op->addItem(QString::fromUtf8(FilterOperatorText(o)), static_cast<int>(o));
    op->setCurrentIndex(op->findData(static_cast<int>(condition.op)));
    tree_->setItemWidget(item, kOperatorColumn, op);
    item->setText(kValueColumn, valueText(condition.value));
    return item;
}

QTreeWidgetItem* GridFilterDialog::targetList() const {
    QTreeWidgetItem* item = tree_->currentItem();
    if (!item) return tree_->topLevelItem(0);
    // With a condition selected, new items go to the list holding it; with nothing selected, they
    // go to the root.
    if (!item->data(kFieldColumn, kIsListRole).toBool()) item = item->parent();
    return item;
}

QTreeWidgetItem* GridFilterDialog::addCondition() {
    FilterCondition condition;
    if (!fields_.empty()) condition.field = fields_.front().name.toStdString();
    QTreeWidgetItem* item = conditionItem(targetList(), condition);
    // The list is expanded so the new item is visible as it becomes current.
    item->parent()->setExpanded(true);
    tree_->setCurrentItem(item);
    return item;
}

QTreeWidgetItem* GridFilterDialog::addList() {
    QTreeWidgetItem* item = listItem(targetList(), FilterCriteria{});
    item->parent()->setExpanded(true);
    tree_->setCurrentItem(item);
    return item;
}

void GridFilterDialog::removeSelected() {
    QTreeWidgetItem* item = tree_->currentItem();
    // The outermost list is the filter itself: emptied, not removed.
    if (!item) return;
    if (!item->parent()) {
        // takeChildren detaches every child from the root, and qDeleteAll frees them.
        qDeleteAll(item->takeChildren());
        return;
    }
    delete item;
}

FilterCondition GridFilterDialog::readCondition(QTreeWidgetItem* item) const {
    FilterCondition condition;
    const auto* field = static_cast<QComboBox*>(tree_->itemWidget(item, kFieldColumn));
    const auto* op = static_cast<QComboBox*>(tree_->itemWidget(item, kOperatorColumn));
    condition.field = field->currentData().toString().toStdString();
    condition.op = static_cast<FilterOperator>(op->currentData().toInt());
    condition.negated = item->checkState(kNotColumn) == Qt::Checked;
    // A field name missing from fields_ is read as a String field, so its value stays text; if
    // several entries match, the last one's type is used.
    FieldType type = FieldType::String;
    for (const GridFilterField& f : fields_)
        if (f.name == field->currentData().toString()) type = f.type;
    // IsNull takes no value, so the value text is ignored and the condition's value keeps its
    // default.
    if (condition.op != FilterOperator::IsNull)
        condition.value = valueFromText(item->text(kValueColumn), type);
    return condition;
}

FilterCriteria GridFilterDialog::readList(QTreeWidgetItem* item) const {
    FilterCriteria criteria;
    const auto* join = static_cast<QComboBox*>(tree_->itemWidget(item, kFieldColumn));
    criteria.join = join->currentIndex() == 0 ? FilterJoin::And : FilterJoin::Or;
    criteria.negated = item->checkState(kNotColumn) == Qt::Checked;
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        if (child->data(kFieldColumn, kIsListRole).toBool()) {
            FilterCriteria nested = readList(child);
            // A list left empty says nothing; it is dropped rather than written as "()".
            if (!nested.empty()) criteria.entries.push_back(FilterEntry{std::move(nested)});
        } else {
            // Conditions are kept even when their value text is empty; only empty nested lists are
            // dropped.
            criteria.entries.push_back(FilterEntry{readCondition(child)});
        }
    }
    return criteria;
}

FilterCriteria GridFilterDialog::criteria() const {
    QTreeWidgetItem* root = tree_->topLevelItem(0);
    // With no top-level item, the answer is an empty criteria.
    return root ? readList(root) : FilterCriteria{};
}

}  // namespace qs::zyn::ui
