// The "Fetch variables" window as a fetch run and a user see it: lines appearing while it is
// open, a new run emptying it, the menu that offers nothing for an empty list, Clear, and
// Export Data through the save dialog.

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "engine/Results.h"
#include "engine/ui/FetchVariablesWindow.h"
#include "ui/support/WidgetTestSupport.h"
#include "zyn/Dialogs.h"

using qs::engine::ListViewLine;
using qs::engine::RunResults;
using qs::engine::ui::FetchVariablesWindow;

namespace {

using qs::test::child;
using qs::test::whenShown;

// Reads the whole file as raw bytes; binary mode keeps the \r\n endings and the leading byte-order
// mark intact for an exact comparison. A file that cannot be opened gives an empty string.
std::string readFile(const QString& file) {
    std::ifstream in(file.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

class FetchVariablesWindowTest : public QObject {
    Q_OBJECT

private:
    // results_ owns the list the window shows; cleanup destroys window_ before results_ so the
    // window never outlives that list.
    std::unique_ptr<RunResults> results_;
    std::unique_ptr<FetchVariablesWindow> window_;
    // presenter_ records message requests instead of showing them, and scopedPresenter_ installs
    // it for one test so an error box neither blocks nor goes uncounted.
    qs::zyn::ScriptedDialogPresenter presenter_;
    std::unique_ptr<qs::zyn::ScopedDialogPresenter> scopedPresenter_;

    QTreeView* view() { return child<QTreeView>(*window_, "lvVariables"); }
    // Reads a cell's display text through the view's own model, the one the user sees.
    QString cell(int row, int column) { return view()->model()->index(row, column).data().toString(); }
    QAction* item(const char* name) { return child<QAction>(*window_, name); }

    // What a worker hands over for one computer (a few of its lines).
    void addComputer(const std::string& domain, const std::string& computer) {
        // Three lines per computer, the second with empty data. The paths are built from the
        // computer name, so PC01 gives \\PC01\C$\WINDOWS.
        results_->AddVariableLine(domain, computer, "%windir%", "\\\\" + computer + "\\C$\\WINDOWS");
        results_->AddVariableLine(domain, computer, "%username%", "");
        results_->AddVariableLine(domain, computer, "%rootdir%", "\\\\" + computer + "\\C$");
    }

private slots:
    // Order matters: the presenter is installed before the window exists, and the window is given
    // results_'s list so lines added later show in it.
    void init() {
        results_ = std::make_unique<RunResults>();
        scopedPresenter_ = std::make_unique<qs::zyn::ScopedDialogPresenter>(presenter_);
        window_ = std::make_unique<FetchVariablesWindow>(results_->variablesList());
    }

    // Teardown runs in the reverse order of init.
    void cleanup() {
        window_.reset();
        scopedPresenter_.reset();
        results_.reset();
    }

    void aRunEmptiesTheListAndItsLinesShowAsTheyArrive() {
        // Lines added before startFetch stand for an earlier run; the row count of 0 below shows
        // startFetch empties the list.
        addComputer("OLD", "EARLIER");  // left from a run before
        window_->startFetch();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        // The window is not modal, so the test goes on adding lines while it stays open.
        QVERIFY(!window_->isModal());
        QCOMPARE(window_->windowTitle(), QStringLiteral("Fetch variables"));
        QCOMPARE(child<QLabel>(*window_, "lblHeaderTitle")->text(), QStringLiteral("Fetch variables"));
        QCOMPARE(child<QLabel>(*window_, "lblHeaderText")->text(),
                 QStringLiteral("Fetch variables from remote computers."));
        QCOMPARE(view()->model()->rowCount(), 0);
        const QStringList titles = {"Domain", "Computer", "Variable", "Data"};
        QCOMPARE(view()->model()->columnCount(), int(titles.size()));
        for (int c = 0; c < titles.size(); ++c)
            QCOMPARE(view()->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);

        addComputer("WORK", "PC01");
        addComputer("WORK", "PC02");

        // Two computers of three lines each give 6 rows in arrival order, so row 5 is PC02's
        // %rootdir%.
        QCOMPARE(view()->model()->rowCount(), 6);
        const QStringList firstRow = {"WORK", "PC01", "%windir%", "\\\\PC01\\C$\\WINDOWS"};
        for (int c = 0; c < firstRow.size(); ++c) QCOMPARE(cell(0, c), firstRow[c]);
        // PC01's %username% line has empty data and shows an empty cell.
        QCOMPARE(cell(1, 3), QString());
        QCOMPARE(cell(5, 1), QStringLiteral("PC02"));
        QCOMPARE(cell(5, 2), QStringLiteral("%rootdir%"));
        // Every line carries image 0 in its first column, and only there.
        const auto image = [this](int row, int column) {
            return qvariant_cast<QIcon>(view()->model()->index(row, column).data(Qt::DecorationRole));
        };
        QVERIFY(!image(0, 0).isNull());
        // Comparing cacheKey shows every row carries the very same icon, not just some icon.
        for (int row = 1; row < 6; ++row) QCOMPARE(image(row, 0).cacheKey(), image(0, 0).cacheKey());
        QVERIFY(image(0, 1).isNull());
    }

    void theMenuOffersExportAndClearOnlyWithLines() {
        window_->startFetch();
        // The same menu is popped up at every step; its two items must be shown or hidden
        // according to the list's current line count.
        QMenu* menu = window_->variablesMenu();
        QCOMPARE(item("mniExportData")->text(), QStringLiteral("&Export Data"));
        QCOMPARE(item("mniClear")->text(), QStringLiteral("&Clear"));

        struct Step {
            const char* what;
            std::function<void()> act;
            bool visible;
        };
        // The steps run in order, each on the list the one before left. The next run's lines are
        // added after Clear without a new startFetch.
        const Step steps[] = {
            {"empty", [] {}, false},
            {"after a computer", [this] { addComputer("WORK", "PC01"); }, true},
            {"after Clear", [this] { item("mniClear")->trigger(); }, false},
            {"after the next run's lines", [this] { addComputer("WORK", "PC03"); }, true},
            {"after a new run", [this] { window_->startFetch(); }, false},
        };
        for (const Step& s : steps) {
            s.act();
            menu->popup(view()->viewport()->mapToGlobal(QPoint(5, 5)));
            QVERIFY2(item("mniExportData")->isVisible() == s.visible, s.what);
            QVERIFY2(item("mniClear")->isVisible() == s.visible, s.what);
            // After each step the view's rows must match the list's lines, so Clear and startFetch
            // empty both.
            QVERIFY2(view()->model()->rowCount() == int(results_->variablesList().lineCount()), s.what);
            menu->hide();
        }
        // The last step's startFetch leaves the shared list itself empty, not only the view.
        QCOMPARE(results_->variablesList().lineCount(), std::size_t(0));
    }

    void exportDataWritesTheListToTheChosenFile() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        window_->startFetch();
        addComputer("WORK", "PC01");

        bool done = false;
        const QString chosen = dir.filePath(QStringLiteral("variables"));
        // The lambda answers the save dialog once it shows, and done records that it ran.
        whenShown<QFileDialog>(
            [&](QFileDialog& dialog) {
                QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
                // The export dialog offers every type the grids write; CSV is chosen.
                QCOMPARE(dialog.nameFilters(),
                         (QStringList{"Text Document (*.txt)", "HTML Document (*.html)",
                                      "XML Document (*.xml)", "Microsoft Excel Worksheet (*.xls)",
                                      "CSV Document (*.csv)", "Excel Workbook (*.xlsx)"}));
                // Index 4 is the CSV type in the list just checked.
                dialog.selectNameFilter(dialog.nameFilters().at(4));
                dialog.selectFile(chosen);
                static_cast<QDialog&>(dialog).accept();
            },
            &done);
        item("mniExportData")->trigger();
        // QTRY_VERIFY keeps polling, so the check holds even if the dialog appears after trigger
        // returns.
        QTRY_VERIFY(done);

        // The chosen type's extension is added to a bare name.
        QCOMPARE(readFile(chosen + ".csv"), std::string("\xEF\xBB\xBF"
                                                        "Domain,Computer,Variable,Data\r\n"
                                                        "WORK,PC01,%windir%,\\\\PC01\\C$\\WINDOWS\r\n"
                                                        "WORK,PC01,%username%,\r\n"
                                                        "WORK,PC01,%rootdir%,\\\\PC01\\C$\r\n"));
        // A successful export raises no message.
        QVERIFY(presenter_.requests().empty());

        // A file that cannot be written is told, and the list stays.
        QVERIFY(!window_->exportTo(dir.filePath(QStringLiteral("no such folder/variables.csv"))));
        QCOMPARE(presenter_.requests().size(), std::size_t(1));
        QCOMPARE(presenter_.requests()[0].icon, qs::zyn::DialogIcon::Error);
        // PC01's three lines are still in the list after the failed export.
        QCOMPARE(results_->variablesList().lineCount(), std::size_t(3));
    }
};

QTEST_MAIN(FetchVariablesWindowTest)
#include "FetchVariablesWindowTest.moc"
