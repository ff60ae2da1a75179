// "Fetched Machines": the machines a fetch wrote since it started, in provider, domain and machine
// order under the query's column names, the "%d Records" pane, its menu, and the ways to close it.

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "discovery/IpRange.h"
#include "discovery/ui/FetchedMachinesWindow.h"
#include "ui/support/ExportDialog.h"
#include "ui/support/MachineRecords.h"
#include "ui/support/WidgetTestSupport.h"
#include "zyn/ui/DataGrid.h"
#include "zyn/ui/StatusPanes.h"

using namespace qs::discovery;
using qs::discovery::ui::FetchedMachinesWindow;
using qs::test::addMachineRecord;
using qs::test::child;

namespace {

// Collects the display text of every column of one row, in column order, so a whole row can be
// compared at once.
QStringList rowTexts(const QStandardItemModel& model, int row) {
    QStringList texts;
    for (int column = 0; column < model.columnCount(); ++column) texts << model.item(row, column)->text();
    return texts;
}

}  // namespace

class FetchedMachinesWindowTest : public QObject {
    Q_OBJECT

private slots:
    void showsWhatTheFetchWroteInOrder() {
        // Written before the fetch started (39500.5), at its start, and after it.
        EnumTreeListData data;
        // Adds one Base machine record with its last-update time and an optional description.
        auto written = [&](const char* provider, const char* domain, const char* machine, double when,
                           const char* description = "") {
            addMachineRecord(data, provider, domain, machine, bits(DataContent::Base),
                             {{colLastUpdateDateTime, when}, {colDescription, std::string(description)}});
        };
        written("P", "WORK", "OLD01", 39500.25);
        written("P", "WORK", "PC09", 39500.75, "reception");
        written("P", "LAB", "PC01", 39500.5);
        written("A Net", "WORK", "PC02", 39501.0);
        written("P", "WORK", "PC03", 39500.6);
        // FetchedMachinesSince keeps records written at or after 39500.5. OLD01 at 39500.25 is
        // dropped and LAB PC01, exactly at 39500.5, is kept, which leaves four.
        const auto rows = FetchedMachinesSince(data.machineTable(), 39500.5);
        // RecordCountText turns the row count into the pane caption, here "4 Records".
        FetchedMachinesWindow window(rows, RecordCountText(rows.size()));

        QCOMPARE(window.windowTitle(), QStringLiteral("Fetched Machines"));
        QCOMPARE(child<QLabel>(window, "lblHeaderTitle")->text(), QStringLiteral("Fetched computers"));
        QCOMPARE(child<QLabel>(window, "lblHeaderText")->text(),
                 QStringLiteral("List of all network computers that where fetched."));
        QCOMPARE(child<qs::zyn::ui::ThreadCancelStatusPane>(window, "pnlRecords")->caption(),
                 QStringLiteral("4 Records"));
        // The records pane shows no button here.
        QVERIFY(!child<qs::zyn::ui::ThreadCancelStatusPane>(window, "pnlRecords")->showButton());
        QCOMPARE(child<QProgressBar>(window, "pbProgress")->value(), 0);

        // Rows come out by provider, then domain, then machine. "A Net" comes first, P/LAB before
        // P/WORK, and PC03 before PC09 though PC09 was written earlier.
        const QStandardItemModel& model = *window.rows();
        // The grid's source model is the window's rows model itself, so what rows() holds is what
        // the grid draws from.
        QCOMPARE(child<qs::zyn::ui::DataGrid>(window, "grdMachines")->sourceModel(), &model);
        QStringList titles;
        for (int column = 0; column < model.columnCount(); ++column)
            titles << model.headerData(column, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"ProviderName", "DomainName", "MachineName", "Description"}));
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(rowTexts(model, 0), (QStringList{"A Net", "WORK", "PC02", ""}));
        QCOMPARE(rowTexts(model, 1), (QStringList{"P", "LAB", "PC01", ""}));
        QCOMPARE(rowTexts(model, 2), (QStringList{"P", "WORK", "PC03", ""}));
        QCOMPARE(rowTexts(model, 3), (QStringList{"P", "WORK", "PC09", "reception"}));
        // Cells cannot be edited.
        QVERIFY(!(model.item(0, 2)->flags() & Qt::ItemIsEditable));
    }

    void anEmptyFetchShowsNoRecords() {
        // An empty list still builds the model, with no rows.
        FetchedMachinesWindow window({}, RecordCountText(0));
        QCOMPARE(window.rows()->rowCount(), 0);
        QCOMPARE(child<qs::zyn::ui::ThreadCancelStatusPane>(window, "pnlRecords")->caption(),
                 QStringLiteral("0 Records"));
    }

    void fileMenuOffersTheWindowsCommands() {
        FetchedMachinesWindow window({}, RecordCountText(0));
        QMenu* file = child<QMenu>(window, "menuFile");
        QCOMPARE(file->title(), QStringLiteral("&File"));
        // The File menu must be reachable from the menu bar, not just exist as a child.
        QVERIFY(child<QMenuBar>(window, "mnuMain")->actions().contains(file->menuAction()));
        QStringList items;
        for (QAction* action : file->actions())
            if (!action->isSeparator()) items << action->text();
        // Separators are skipped, so only the command texts are compared, in order.
        QCOMPARE(items, (QStringList{"Save &As...", "&Print...", "P&rint Preview", "&Close"}));
        // All four commands are enabled even when the list is empty.
        for (const char* ready : {"aiSaveAs", "aiPrint", "aiPrintPreview", "aiClose"})
            QVERIFY2(child<QAction>(window, ready)->isEnabled(), ready);
    }

    void printAndPreviewOpenQtsWindowsOverTheList() {
        // Each FetchedMachine is given as provider, domain, machine, description.
        const std::vector<FetchedMachine> rows{{"P", "WORK", "PC01", ""}, {"P", "WORK", "PC02", "lab"}};
        FetchedMachinesWindow window(rows, RecordCountText(rows.size()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        struct Case {
            const char* action;
            const char* dialogClass;
        };
        // Each action must open Qt's own dialog class with the window as its parent; the dialog is
        // rejected so nothing is printed.
        for (const Case c :
             {Case{"aiPrintPreview", "QPrintPreviewDialog"}, Case{"aiPrint", "QPrintDialog"}}) {
            bool shown = false;
            QString opened;
            QWidget* openedParent = nullptr;
            qs::test::whenShown<QDialog>(
                [&](QDialog& dialog) {
                    opened = QString::fromLatin1(dialog.metaObject()->className());
                    openedParent = dialog.parentWidget();
                    dialog.reject();
                },
                &shown);
            child<QAction>(window, c.action)->trigger();
            QVERIFY2(shown, c.action);
            QCOMPARE(opened, QString::fromLatin1(c.dialogClass));
            QCOMPARE(openedParent, &window);
        }
        // Rejecting both print dialogs leaves the window open.
        QVERIFY(window.isVisible());
    }

    // "Save &As..." writes the list as shown, in the chosen type (XML here, read back by Qt's XML
    // reader): a description from the network stays text.
    void saveAsWritesTheListInTheChosenType() {
        // Markup, quotes, a line break and formula-like text; the whole string must come back as
        // the text of one cell.
        const std::string hostile = "</Cell><script>\"x\" & 'y'</script>\r\n=cmd|' /C calc'!A0";
        const std::vector<FetchedMachine> rows{{"P", "WORK", "PC01", hostile}, {"P", "WORK", "PC02", "lab"}};
        FetchedMachinesWindow window(rows, RecordCountText(rows.size()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTemporaryDir dir;
        // exportThroughDialog triggers Save As, types a .txt name, picks type index 2, and returns
        // the types offered, which must equal saveAsTypes.
        QCOMPARE(qs::test::exportThroughDialog(*child<QAction>(window, "aiSaveAs"),
                                               dir.filePath("fetched.txt"), 2),
                 qs::test::saveAsTypes());
        // The name typed with another type's extension gets the chosen one's.
        const QStringList cells =
            qs::test::xmlElementTexts(dir.filePath("fetched.xml"), QStringLiteral("Cell"));
        // Two rows times the column count. If the description's markup split or closed a cell,
        // this count would differ.
        QCOMPARE(cells.size(), 2 * window.rows()->columnCount());
        QVERIFY2(cells.contains(QString::fromStdString(hostile)), qPrintable(cells.join('|')));
        // The file keeps the window's row order.
        QVERIFY(cells.indexOf(QStringLiteral("PC01")) < cells.indexOf(QStringLiteral("PC02")));
    }

    void escapeCloseAndTheMenuCloseTheWindow() {
        using Act = std::function<void(FetchedMachinesWindow&)>;
        // Four ways to close the window, Return in the grid among them.
        const Act closers[] = {
            [](FetchedMachinesWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); },
            [](FetchedMachinesWindow& w) {
                QTest::mouseClick(child<QPushButton>(w, "btnClose"), Qt::LeftButton);
            },
            [](FetchedMachinesWindow& w) { child<QAction>(w, "aiClose")->trigger(); },
            [](FetchedMachinesWindow& w) {
                QTest::keyClick(child<QAbstractItemView>(w, "grdMachines"), Qt::Key_Return);
            },
        };
        const std::vector<FetchedMachine> rows{{"P", "WORK", "PC01", ""}};
        // Each closer gets a fresh window from showFetched. shown is checked right after
        // showFetched returns, so the window must already have been shown and handled by then.
        for (const Act& close : closers) {
            bool shown = false;
            bool stillOpen = true;
            qs::test::whenShown<FetchedMachinesWindow>(
                [&](FetchedMachinesWindow& w) {
                    QCOMPARE(child<QPushButton>(w, "btnClose")->text(), QStringLiteral("Close"));
                    close(w);
                    // stillOpen is read right after the closer runs, so it shows the close took
                    // effect at once.
                    stillOpen = w.isVisible();
                },
                &shown);
            FetchedMachinesWindow::showFetched(nullptr, rows, RecordCountText(rows.size()));
            QVERIFY(shown);
            QVERIFY(!stillOpen);
        }
    }
};

QTEST_MAIN(FetchedMachinesWindowTest)
#include "FetchedMachinesWindowTest.moc"
