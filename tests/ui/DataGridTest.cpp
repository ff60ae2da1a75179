// The data grid as a user drives it: clicking headers to sort (numbers, dates and accented
// texts, stable), grouping and its summaries, filters, the layout a storing grid keeps over a
// restart, and which menu the right button opens where.

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QMenu>
#include <QStandardItemModel>
#include <QTest>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/UserRegistry.h"
#include "ui/support/WidgetTestSupport.h"
#include "zyn/MemTable.h"
#include "zyn/ui/DataGrid.h"
#include "zyn/ui/GridPanels.h"
#include "zyn/ui/GridPopupMenus.h"
#include "zyn/ui/GridProxyModel.h"
#include "zyn/ui/GridRoles.h"

using namespace qs::zyn;
using namespace qs::zyn::ui;

namespace {

// Column numbers of the source model, in the order makeModel sets its header labels and fills each
// row.
constexpr int kName = 0;
constexpr int kCount = 1;
constexpr int kWhen = 2;
constexpr int kStatus = 3;

// One source row; count and when also go into the model as typed values under kTypedValueRole,
// name and status only as text.
struct Row {
    QString name;
    int count;
    QDateTime when;
    QString status;
};

// A model as the windows' models are: display texts, and the typed value beside them.
std::unique_ptr<QStandardItemModel> makeModel(const std::vector<Row>& rows) {
    // Starts with no rows and four columns, so each appended row fills exactly Name, Count, When,
    // Status.
    auto model = std::make_unique<QStandardItemModel>(0, 4);
    model->setHorizontalHeaderLabels({"Name", "Count", "When", "Status"});
    for (const Row& row : rows) {
        auto* name = new QStandardItem(row.name);
        // The text of a count is its decimal string, and the int beside it lets the grid sort by
        // number: as texts "100" would come before "9", as numbers 9 comes before 100.
        auto* count = new QStandardItem(QString::number(row.count));
        count->setData(row.count, kTypedValueRole);
        // The date is shown as dd/MM/yyyy, which as text compares days first: "02/01/2025" would
        // sort before "15/06/2023", while the QDateTime beside it puts 2023 first, as the When
        // sort below expects.
        auto* when = new QStandardItem(row.when.toString("dd/MM/yyyy"));
        when->setData(row.when, kTypedValueRole);
        auto* status = new QStandardItem(row.status);
        model->appendRow({name, count, when, status});
    }
    return model;
}

// Every row gets the same time of day, so rows differ only by their date.
QDateTime day(int d, int m, int y) {
    return QDateTime(QDate(y, m, d), QTime(12, 0));
}

// Two rows share count 9 (Émile before Zoë in source order) to show the sort is stable; two names
// carry accents; three rows are Failed and two Success, which the group tests count on.
const std::vector<Row> kRows{
    {"zoe", 10, day(3, 1, 2025), "Failed"},   {"Émile", 9, day(1, 12, 2024), "Success"},
    {"adam", 100, day(2, 1, 2025), "Failed"}, {"Zoë", 9, day(15, 6, 2023), "Success"},
    {"bob", 2, day(1, 1, 2026), "Failed"},
};

// Reads the display texts of one column in the order the given model shows them; the default
// parent reads the top-level rows, a group index reads that group's children.
QStringList column(QAbstractItemModel* model, int col, const QModelIndex& parent = {}) {
    QStringList out;
    for (int r = 0; r < model->rowCount(parent); ++r) out << model->index(r, col, parent).data().toString();
    return out;
}

// The source column is turned into the proxy's section first, since grouping takes columns out of
// the header; the point is in header viewport coordinates, at the middle of that section and of
// the header's height.
QPoint sectionCentre(DataGrid& grid, int sourceColumn) {
    const int section = grid.proxy()->proxyColumn(sourceColumn);
    return {grid.header()->sectionViewportPosition(section) + grid.header()->sectionSize(section) / 2,
            grid.header()->height() / 2};
}

// Press and release at the same point, so the grid sees both halves of a right click.
void rightClick(QWidget* widget, const QPoint& at) {
    QTest::mousePress(widget, Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(widget, Qt::RightButton, Qt::NoModifier, at);
}

// Returns the object name of the popup the last click opened and closes it, so the next click
// starts with no popup open; an empty string means nothing opened.
QString openPopup() {
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup) return {};
    const QString name = popup->objectName();
    popup->close();
    return name;
}

// Finds a menu action by its object name.
QAction* item(QMenu* menu, const char* name) {
    return qs::test::child<QAction>(*menu, name);
}

}  // namespace

class DataGridTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QStandardItemModel> model_;
    // The grid shows model_, so it must go before the model does; cleanup resets them in that
    // order.
    std::unique_ptr<DataGrid> grid_;

    DataGrid& grid() { return *grid_; }

private slots:
    // Runs before each test, so every test starts from an unsorted, ungrouped, unfiltered grid
    // over the five rows of kRows.
    void init() {
        model_ = makeModel(kRows);
        grid_ = std::make_unique<DataGrid>();
        grid_->setSourceModel(model_.get());
        grid_->resize(700, 300);
        // With no stretch and each column at 120, the header is 4 × 120 = 480 wide inside the
        // 700-wide grid, so section positions are known and a point at 500 lies right of the last
        // column.
        grid_->header()->setStretchLastSection(false);
        for (int c = 0; c < 4; ++c) grid_->setSourceColumnWidth(c, 120);
        grid_->show();
        // Mouse events are only sent once the grid is shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(grid_.get()));
    }
    void cleanup() {
        grid_.reset();
        model_.reset();
    }

    void clickingHeadersSortsByTypedValueCollationAndStably() {
        // Ascending by count: bob 2, Émile 9, Zoë 9, zoe 10, adam 100.
        QTest::mouseClick(grid().header()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          sectionCentre(grid(), kCount));
        // 9 before 10 before 100 (numbers, not texts), the two 9s in the order they came.
        QCOMPARE(column(grid().model(), kName), (QStringList{"bob", "Émile", "Zoë", "zoe", "adam"}));
        QCOMPARE(grid().columnSort(kCount), ColumnSort::Ascending);
        // A second click on the same header sorts descending: adam 100, zoe 10, then the two 9s
        // still as Émile before Zoë, so descending is not the ascending list reversed.
        QTest::mouseClick(grid().header()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          sectionCentre(grid(), kCount));
        QCOMPARE(column(grid().model(), kName), (QStringList{"adam", "zoe", "Émile", "Zoë", "bob"}));

        // A click on another column clears the first one's sort.
        QTest::mouseClick(grid().header()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          sectionCentre(grid(), kWhen));
        QCOMPARE(grid().columnSort(kCount), ColumnSort::None);
        // By date: Zoë 15/06/2023, Émile 01/12/2024, adam 02/01/2025, zoe 03/01/2025, bob
        // 01/01/2026.
        QCOMPARE(column(grid().model(), kName), (QStringList{"Zoë", "Émile", "adam", "zoe", "bob"}));

        QTest::mouseClick(grid().header()->viewport(), Qt::LeftButton, Qt::NoModifier,
                          sectionCentre(grid(), kName));
        const QStringList names = column(grid().model(), kName);
        // The accented name sorts with its letter, not after "z".
        QVERIFY(names.indexOf("Émile") < names.indexOf("zoe"));
        QVERIFY(names.indexOf("adam") < names.indexOf("Émile"));
        // The lowercase "adam" comes first even though the list holds capitalised names.
        QCOMPARE(names.first(), QStringLiteral("adam"));
    }

    void groupingMakesGroupRowsWithTheirSummaries() {
        grid().setGroupPanelShown(true);
        grid().groupBySourceColumn(kStatus);
        QAbstractItemModel* model = grid().model();
        // The grouped column leaves the header while it groups.
        QCOMPARE(model->columnCount(), 3);
        // At the top level only group rows remain, one per Status value, and column 0 shows that
        // value.
        QCOMPARE(column(model, 0), (QStringList{"Failed", "Success"}));
        const QModelIndex failed = model->index(0, 0);
        QVERIFY(grid().isExpanded(failed));
        // Status is the last column, so Name keeps proxy column 0; a group's children keep their
        // source order while no sort is set.
        QCOMPARE(column(model, kName, failed), (QStringList{"zoe", "adam", "bob"}));
        // sourceRow maps the group's second child, adam, back to source row 2.
        QCOMPARE(grid().sourceRow(model->index(1, 0, failed)), 2);

        grid().sortBySourceColumn(kCount, Qt::DescendingOrder);
        // Within Failed, descending count gives adam 100, zoe 10, bob 2.
        QCOMPARE(column(model, kName, model->index(0, 0)), (QStringList{"adam", "zoe", "bob"}));
        grid().setGroupSummary(kCount, SummaryType::Sum);
        // The sum shows on each group row in Count's proxy column: Failed 10 + 100 + 2 = 112,
        // Success 9 + 9 = 18.
        QCOMPARE(model->index(0, grid().proxy()->proxyColumn(kCount)).data().toLongLong(), 112LL);
        QCOMPARE(model->index(1, grid().proxy()->proxyColumn(kCount)).data().toLongLong(), 18LL);

        // Nested: Status, then Count; the descending sort of Count orders its groups.
        grid().groupBySourceColumn(kCount);
        // Inside Success (group row 1) both counts are 9, so there is a single Count group, "9",
        // holding Émile and Zoë.
        QCOMPARE(column(model, 0, model->index(1, 0)), (QStringList{"9"}));
        QCOMPARE(model->rowCount(model->index(0, 0, model->index(1, 0))), 2);
        grid().ungroupSourceColumn(kStatus);
        grid().ungroupSourceColumn(kCount);
        // Once both groupings are removed, all four columns and the five flat rows come back.
        QCOMPARE(model->columnCount(), 4);
        QCOMPARE(model->rowCount(), 5);
    }

    void rowsArrivingWhileSortedOrGroupedFindTheirPlace() {
        grid().sortBySourceColumn(kCount, Qt::AscendingOrder);
        // takeRow moves the new row's items out of a throwaway model; carl's count 9 equals two
        // others, and he lands after them, as the last to arrive.
        model_->appendRow(makeModel({{"carl", 9, day(1, 1, 2020), "Failed"}})->takeRow(0));
        QCOMPARE(column(grid().model(), kName), (QStringList{"bob", "Émile", "Zoë", "carl", "zoe", "adam"}));
        grid().groupBySourceColumn(kStatus);
        model_->appendRow(makeModel({{"dora", 1, day(1, 1, 2020), "Success"}})->takeRow(0));
        // Regroups before the Success group is read.
        grid().proxy()->refresh();
        // Success, ascending by count: dora 1, then Émile and Zoë at 9.
        QCOMPARE(column(grid().model(), kName, grid().model()->index(1, 0)),
                 (QStringList{"dora", "Émile", "Zoë"}));
        model_->removeRow(0);  // zoe
        // Removing source row 0 (zoe) leaves Failed as bob 2, carl 9, adam 100.
        QCOMPARE(column(grid().model(), kName, grid().model()->index(0, 0)),
                 (QStringList{"bob", "carl", "adam"}));
    }

    void filterCriteriaFilterTheRowsAndTheTable() {
        MemTable table;
        // The MemTable is told of each filter too, through its filterState.
        grid().setFilterTable(&table);
        QStringList told;
        // Collects the text of each filterChanged, one entry per change.
        connect(&grid(), &DataGrid::filterChanged, this, [&](const QString& text) { told << text; });
        FilterCriteria failed;
        // The lowercase "failed" still matches "Failed": the reported text compares both sides in
        // upper case. With Count > 5, bob (2) drops out and zoe and adam stay.
        failed.entries.push_back(
            FilterEntry{FilterCondition{"Status", FilterOperator::Equal, std::string("failed")}});
        failed.entries.push_back(
            FilterEntry{FilterCondition{"Count", FilterOperator::Greater, std::int64_t{5}}});
        grid().setFilterCriteria(failed);
        QCOMPARE(column(grid().model(), kName), (QStringList{"zoe", "adam"}));
        QCOMPARE(told, QStringList{"(UPPER(Status) = UPPER('failed')) AND (Count > 5)"});
        QVERIFY(table.filterState().filtered);
        // Empty criteria bring back all five rows and clear the table's filtered flag.
        grid().setFilterCriteria({});
        QCOMPARE(grid().model()->rowCount(), 5);
        QVERIFY(!table.filterState().filtered);

        // The quick filter of a column: its values, each once.
        QMenu* quick = grid().quickFilterMenu(kStatus);
        QStringList texts;
        for (QAction* action : quick->actions()) texts << action->text();
        // After the two fixed entries and one with empty text come the column's distinct values,
        // once each, though Failed is on three rows and Success on two.
        QCOMPARE(texts, (QStringList{"(All)", "(Custom...)", "", "Failed", "Success"}));
        // Entry 4 is Success, which keeps Émile and Zoë.
        quick->actions().at(4)->trigger();
        QCOMPARE(column(grid().model(), kName), (QStringList{"Émile", "Zoë"}));
        // The test deletes the quick filter menu itself.
        delete quick;
    }

    void theRightButtonOpensTheMenuOfWhereItIs() {
        QMenu own;
        own.setObjectName("pmOwn");
        own.addAction("Own item");
        // The grid's own popup is told apart from the grid's built-in menus by its object name.
        grid().setPopupMenu(&own);
        grid().setSummaryFooterShown(true);
        grid().setGroupPanelShown(true);
        // Lets the newly shown footer and group panel take their place before any positions are
        // read.
        QApplication::processEvents();

        rightClick(grid().header()->viewport(), sectionCentre(grid(), kCount));
        QCOMPARE(openPopup(), QStringLiteral("pmGridHeader"));
        // A right click on a data cell opens the grid's own popup.
        rightClick(grid().viewport(), grid().visualRect(grid().model()->index(1, 1)).center());
        QCOMPARE(openPopup(), QStringLiteral("pmOwn"));
        GridSummaryFooter* footer = grid().summaryFooter();
        // The footer is hit at the x of the When header section and halfway down its own height.
        rightClick(footer, QPoint(sectionCentre(grid(), kWhen).x(), footer->height() / 2));
        QCOMPARE(openPopup(), QStringLiteral("pmGridFooter"));
        // Right of the last column there is no column: nothing opens.
        rightClick(grid().header()->viewport(), QPoint(grid().header()->length() + 20, 5));
        QCOMPARE(openPopup(), QString());

        // A group row is a group's footer: no own popup at the press, the footer menu at the release.
        grid().groupBySourceColumn(kStatus);
        const QPoint group = grid().visualRect(grid().model()->index(0, 0)).center();
        QTest::mousePress(grid().viewport(), Qt::RightButton, Qt::NoModifier, group);
        // Only the press has happened here, and no popup is open.
        QVERIFY(!QApplication::activePopupWidget());
        QTest::mouseRelease(grid().viewport(), Qt::RightButton, Qt::NoModifier, group);
        QCOMPARE(openPopup(), QStringLiteral("pmGridFooter"));
    }

    void headerMenuItemsFollowTheGridAndTheColumn() {
        // A single shared set of menus: before each use prepareHeader fits the header menu to one
        // grid and column, and the items then act on that grid and column.
        GridPopupMenus& menus = GridPopupMenus::instance();
        QMenu* header = menus.headerMenu();
        QStringList texts;
        // Separators are listed as "-" so their places are checked along with the item texts.
        for (QAction* action : header->actions()) texts << (action->isSeparator() ? "-" : action->text());
        QCOMPARE(texts,
                 (QStringList{"Sort &Ascending", "Sort &Descending", "-", "&Group By This Column",
                              "&Remove This Column", "Column &Selector...", "Revert to &Factory Layout", "-",
                              "&Alignment", "Best &Fit", "-", "Best Fit (All Columns)"}));

        grid().sortBySourceColumn(kName, Qt::DescendingOrder);
        grid().setColumnAlignment(kName, ColumnAlignment::Right);
        menus.prepareHeader(grid(), kName);
        QVERIFY(item(header, "mniSortDescending")->isChecked());
        QVERIFY(!item(header, "mniSortAscending")->isChecked());
        QVERIFY(!item(header, "mniGroupByColumn")->isVisible());        // no group panel
        // This grid was never given layout storage.
        QVERIFY(!item(header, "mniRevertFactoryLayout")->isVisible());  // no stored layout
        QVERIFY(item(header, "mniAlignRight")->isChecked());
        // The chosen alignment also reaches the cells: the Name cell reports right alignment in
        // its horizontal bits.
        QCOMPARE(grid().model()->index(0, 0).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
                 int(Qt::AlignRight));

        grid().setGroupPanelShown(true);
        menus.prepareHeader(grid(), kStatus);
        QVERIFY(item(header, "mniGroupByColumn")->isVisible());
        // The item acts on the column last prepared, Status here.
        item(header, "mniGroupByColumn")->trigger();
        QCOMPARE(grid().grouping(), std::vector<int>{kStatus});
        menus.prepareHeader(grid(), kName);
        // Prepared for Name, so removing hides the Name column.
        item(header, "mniRemoveColumn")->trigger();
        QVERIFY(!grid().isColumnShown(kName));
        menus.prepareHeader(grid(), kCount);
        item(header, "mniColumnSelector")->trigger();
        QVERIFY(grid().columnSelectorOpen());
        // The selector is found as a child of the grid's window, named frmColumnSelector.
        auto* selector = qs::test::child<QWidget>(*grid().window(), "frmColumnSelector");
        QCOMPARE(
            selector->property("hint").toString(),
            QStringLiteral("Drag-and-drop columns|To remove/add any column, drag-and-drop to/from grid"));
        menus.prepareHeader(grid(), kCount);
        QVERIFY(item(header, "mniColumnSelector")->isChecked());
        // A second trigger closes the selector again, the item being checked while it is open.
        item(header, "mniColumnSelector")->trigger();
        QVERIFY(!grid().columnSelectorOpen());
    }

    void footerMenuIsEnabledByFieldTypeAndRecalculates() {
        GridPopupMenus& menus = GridPopupMenus::instance();
        QMenu* footer = menus.footerMenu();
        QStringList texts;
        for (QAction* action : footer->actions()) texts << (action->isSeparator() ? "-" : action->text());
        QCOMPARE(texts, (QStringList{"Summary", "Minimum", "Maximum", "Count", "Average", "-", "None"}));

        const struct {
            int column;
            bool sum, minMax;
        } cases[] = {{kName, false, false}, {kCount, true, true}, {kWhen, false, true}};
        for (const auto& c : cases) {
            menus.prepareFooter(grid(), c.column, false);
            QCOMPARE(item(footer, "mniSummarySum")->isEnabled(), c.sum);
            QCOMPARE(item(footer, "mniSummaryAverage")->isEnabled(), c.sum);
            QCOMPARE(item(footer, "mniSummaryMinimum")->isEnabled(), c.minMax);
            QCOMPARE(item(footer, "mniSummaryMaximum")->isEnabled(), c.minMax);
            QVERIFY(item(footer, "mniSummaryCount")->isEnabled());
            // No footer summary is set yet, so None is the checked item.
            QVERIFY(item(footer, "mniSummaryNone")->isChecked());
        }
        menus.prepareFooter(grid(), kCount, false);
        item(footer, "mniSummaryAverage")->trigger();
        QCOMPARE(grid().footerSummary(kCount), SummaryType::Average);
        // Average of the counts: (10 + 9 + 100 + 9 + 2) / 5 = 130 / 5 = 26.
        QCOMPARE(grid().footerText(kCount), QStringLiteral("26"));
        menus.prepareFooter(grid(), kCount, false);
        QVERIFY(item(footer, "mniSummaryAverage")->isChecked());
        // Only the typed value changes, the shown text stays "10": with zoe at 20 the sum is 140,
        // and 140 / 5 = 28.
        model_->item(0, kCount)->setData(20, kTypedValueRole);
        grid().proxy()->refresh();
        QCOMPARE(grid().footerText(kCount), QStringLiteral("28"));
    }

    void aStoringGridKeepsItsLayoutOverARestart() {
        namespace fs = std::filesystem;
        const fs::path dir =
            fs::temp_directory_path() / ("qs-grid-ui-" + std::to_string(QCoreApplication::applicationPid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Builds a grid with its factory layout (names, Name at 150, sorted by When descending)
        // and only then attaches storage, so what the store holds is applied over that layout.
        const auto start = [&](qs::platform::Registry& store) {
            auto grid = std::make_unique<DataGrid>();
            grid->setSourceModel(model_.get());
            grid->setColumns(
                {{"colName", "Name"}, {"colCount", "Count"}, {"colWhen", "When"}, {"colStatus", "Status"}});
            grid->setSourceColumnWidth(kName, 150);
            grid->sortBySourceColumn(kWhen, Qt::DescendingOrder);
            grid->setLayoutStorage(store, "Software\\Quillsend\\Grids\\Test");
            return grid;
        };
        {
            // The first store and grid end with this block; the second start then reads what they
            // left in the file.
            qs::app::UserRegistry store(dir / "UserRegistry.reg");
            auto first = start(store);
            QCOMPARE(first->sourceColumnWidth(kName), 150);
            first->setSourceColumnWidth(kName, 333);
            first->setColumnShown(kStatus, false);
            first->sortBySourceColumn(kCount, Qt::AscendingOrder);
        }
        qs::app::UserRegistry store(dir / "UserRegistry.reg");
        auto again = start(store);
        QCOMPARE(again->sourceColumnWidth(kName), 333);
        QVERIFY(!again->isColumnShown(kStatus));
        // Count's ascending sort replaced the When sort of the factory layout.
        QCOMPARE(again->columnSort(kCount), ColumnSort::Ascending);
        QCOMPARE(again->columnSort(kWhen), ColumnSort::None);
        GridPopupMenus::instance().prepareHeader(*again, kName);
        // Now that a stored layout exists, the revert item shows.
        QVERIFY(item(GridPopupMenus::instance().headerMenu(), "mniRevertFactoryLayout")->isVisible());
        item(GridPopupMenus::instance().headerMenu(), "mniRevertFactoryLayout")->trigger();
        // Reverting gives back the factory layout that start set before storage was attached.
        QCOMPARE(again->sourceColumnWidth(kName), 150);
        QVERIFY(again->isColumnShown(kStatus));
        QCOMPARE(again->columnSort(kWhen), ColumnSort::Descending);
        // The grid goes before its folder is removed.
        again.reset();
        fs::remove_all(dir);
    }
};

// Creates the application the widgets need and runs each private slot as a test.
QTEST_MAIN(DataGridTest)
#include "DataGridTest.moc"
