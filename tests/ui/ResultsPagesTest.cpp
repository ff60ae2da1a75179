// The "Results" page as a run and a user drive it: the detailed results grouped by step and
// sorted by machine, the live and multi-tasking lists filling as workers report, the tabs and
// labels of each action, the menus offering what the data allows, and the list files.

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <fstream>
#include <functional>
#include <memory>

#include "engine/ActionRun.h"
#include "engine/ListViewFile.h"
#include "engine/ui/ResultsPages.h"
#include "ui/support/WidgetTestSupport.h"
#include "zyn/GridExport.h"
#include "zyn/ui/DataGrid.h"

using namespace qs::engine;
using qs::engine::ui::FileNameUse;
using qs::engine::ui::ResultsPages;

namespace {

using qs::test::child;
using qs::test::whenShown;

// Collects the horizontal header captions of every column, in order.
QStringList headers(const QAbstractItemModel* model) {
    QStringList out;
    for (int c = 0; c < model->columnCount(); ++c) out << model->headerData(c, Qt::Horizontal).toString();
    return out;
}

// The visible items of a menu, separators as "-".
QStringList visibleItems(QMenu* menu) {
    // Hidden actions are skipped, so the result lists only what updateMenus() has left visible.
    QStringList out;
    for (QAction* a : menu->actions())
        if (a->isVisible()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Tabs are hidden rather than removed, so the loop checks isTabVisible() and a hidden tab's text
// never appears.
QStringList tabsShown(QTabWidget* tabs) {
    QStringList out;
    for (int i = 0; i < tabs->count(); ++i)
        if (tabs->isTabVisible(i)) out << tabs->tabText(i);
    return out;
}

// Builds the page request a run would make. Exactly one of the two list tabs is marked visible,
// and the labels come from that list's texts for the action. multiTaskingCurrent is set on its
// own, so a live run can still bring the multi-tasking page to the front.
ResultPages pagesOf(RunAction action, bool live, bool multiTaskingCurrent) {
    const RunTexts& t = RunTextsOf(action);
    ResultPages p;
    p.liveTabVisible = live;
    p.multiTaskingTabVisible = !live;
    p.labelTop = live ? t.liveTop : t.multiTaskingTop;
    p.labelBottom = live ? t.liveBottom : t.multiTaskingBottom;
    p.multiTaskingCurrent = multiTaskingCurrent;
    return p;
}

}  // namespace

// Each test builds result data, pages built from it, and a temporary folder for files; cleanup()
// drops the pages before the results they were built on.
class ResultsPagesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RunResults> results_;
    std::unique_ptr<ResultsPages> pages_;
    std::unique_ptr<QTemporaryDir> dir_;

    // Full path of a file inside this test's temporary folder.
    QString path(const char* name) const { return dir_->filePath(QString::fromUtf8(name)); }

    // Answers every file question with `file` and records what was asked.
    void answerFilesWith(const QString& file, QStringList* asked = nullptr) {
        // Every file question returns `file`; an empty name stands for a cancelled dialog. When
        // `asked` is given, it gets "open " or "save " plus the filter the pages passed.
        pages_->setFileNameAsker([file, asked](QWidget*, FileNameUse use, const QString& filter) {
            if (asked) *asked << (use == FileNameUse::Open ? "open " : "save ") + filter;
            return file;
        });
    }

private slots:
    void init() {
        results_ = std::make_unique<RunResults>();
        pages_ = std::make_unique<ResultsPages>(*results_);
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }
    void cleanup() {
        pages_.reset();
        results_.reset();
        dir_.reset();
    }

    void showsThePagesColumnsAndLabels() {
        // Before any run, all three tabs are visible.
        auto* tabs = child<QTabWidget>(*pages_, "pcResults");
        QCOMPARE(tabsShown(tabs), (QStringList{"Detailed Results", "Live Results", "Multi Tasking Results"}));
        QCOMPARE(child<QLabel>(*pages_, "lblDetailedTop")->text(), QStringLiteral("Detailed Results"));
        QCOMPARE(child<QLabel>(*pages_, "lblDetailedBottom")->text(),
                 QStringLiteral("Detailed results of all program actions."));
        for (const char* button : {"btnExportDetailed", "btnExportLive", "btnExportMultiTasking"})
            QCOMPARE(child<QPushButton>(*pages_, button)->text(), QStringLiteral("Export Data"));
        QCOMPARE(headers(pages_->detailedGrid()->model()), (QStringList{"Machine", "Descriptions"}));
        QCOMPARE(headers(pages_->liveList()->model()), (QStringList{"Domain", "Computer", "Action"}));
        QCOMPARE(headers(pages_->multiTaskingList()->model()), (QStringList{"Domain", "Computer", "Status"}));
        // Expected section widths: the first two match across lists, and only the last column
        // differs, 2000 for live and 224 for multi-tasking.
        const int live[] = {130, 150, 2000};
        const int multi[] = {130, 150, 224};
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(pages_->liveList()->header()->sectionSize(c), live[c]);
            QCOMPARE(pages_->multiTaskingList()->header()->sectionSize(c), multi[c]);
        }
    }

    // Two workers report interleaved; the grid shows one group per step, machines in order.
    void detailedResultsGroupAsTheyArrive() {
        pages_->show();
        results_->AddResultRow("PC2", "Pinging machine", "Pinging PC2");
        results_->AddResultRow("PC1", "Pinging machine", "Pinging PC1");
        results_->AddResultRow("PC2", "Failed", "Operation Aborted");
        results_->AddResultRow("PC1", "Create ShortCut", "Notepad Link");
        QTreeView* grid = pages_->detailedGrid();
        QAbstractItemModel* model = grid->model();
        // QTRY_COMPARE keeps processing events until three groups appear, since the grid may fill
        // only after the event loop runs.
        QTRY_COMPARE(model->rowCount(), 3);
        // Groups are in alphabetical step order, not arrival order. Inside "Pinging machine", PC1
        // comes before PC2 even though PC2 reported first.
        const QStringList groups{"Create ShortCut", "Failed", "Pinging machine"};
        const QList<QStringList> rows{
            {"PC1|Notepad Link"}, {"PC2|Operation Aborted"}, {"PC1|Pinging PC1", "PC2|Pinging PC2"}};
        for (int g = 0; g < 3; ++g) {
            const QModelIndex group = model->index(g, 0);
            QCOMPARE(group.data().toString(), groups[g]);
            // Every group is expanded as it is shown.
            QVERIFY(grid->isExpanded(group));
            QStringList shown;
            for (int r = 0; r < model->rowCount(group); ++r)
                shown << model->index(r, 0, group).data().toString() + "|" +
                             model->index(r, 1, group).data().toString();
            QCOMPARE(shown, rows[g]);
        }
        // A new run empties the table: no stale group survives even before the loop turns.
        results_->statusQueue().emptyTable();
        // Checked without QTRY: emptying the status queue must clear the grid at once.
        QCOMPARE(model->rowCount(), 0);
    }

    void listsFollowTheWorkersWithTheirImages() {
        // Two live lines for the same machine with image indexes 0 and 1, then one multi-tasking
        // line.
        results_->AddLiveLine("DOM", "PC1", "Pinging machine", 0);
        results_->AddLiveLine("DOM", "PC1", "Failed to ping machine under 3000ms", 1);
        results_->AddMultiTaskingLine("DOM", "PC2", "Creating ShortCut - Finished", 0);
        QAbstractItemModel* live = pages_->liveList()->model();
        QCOMPARE(live->rowCount(), 2);
        QCOMPARE(live->index(1, 0).data().toString(), QStringLiteral("DOM"));
        QCOMPARE(live->index(1, 1).data().toString(), QStringLiteral("PC1"));
        // Row 1 is the second line added, so the rows keep arrival order.
        QCOMPARE(live->index(1, 2).data().toString(), QStringLiteral("Failed to ping machine under 3000ms"));
        const auto icon = [](const QModelIndex& i) { return i.data(Qt::DecorationRole).value<QIcon>(); };
        QVERIFY(!icon(live->index(0, 0)).isNull());
        // Different image indexes must give different icons; cacheKey() tells them apart without
        // comparing pixels.
        QVERIFY(icon(live->index(0, 0)).cacheKey() != icon(live->index(1, 0)).cacheKey());
        QCOMPARE(pages_->multiTaskingList()->model()->index(0, 2).data().toString(),
                 QStringLiteral("Creating ShortCut - Finished"));
    }

    // What each action's run shows: one list tab, its labels, the page in front; at the end
    // the detailed results come to the front.
    void aRunShowsItsListTabAndLabels_data() {
        // Each row gives the action, the run's list choice, whether multi-tasking is in front, the
        // expected visible tabs and front tab, and the labels expected on the chosen list.
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("multiTaskingCurrent");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("bottom");
        QTest::newRow("create, live") << int(RunAction::CreateShortcut) << true << false
                                      << QStringList{"Detailed Results", "Live Results"} << "Live Results"
                                      << "Live Results of Shortcut actions"
                                      << "Shows live results of all Shortcut actions, please be patient!";
        QTest::newRow("fetch, multi tasking")
            << int(RunAction::FetchVariables) << false << true
            << QStringList{"Detailed Results", "Multi Tasking Results"} << "Multi Tasking Results"
            << "Multi Tasking Results of all Fetching Variables"
            << "Shows live results of all Fetching Variables in multi tasking, please be patient!";
        // Live results chosen, but several threads set: the multi-tasking page comes to the
        // front all the same, and the labels stay with the live list.
        QTest::newRow("remove, live, several threads")
            << int(RunAction::RemoveShortcut) << true << true
            << QStringList{"Detailed Results", "Live Results", "Multi Tasking Results"}
            << "Multi Tasking Results"
            << "Live Results of Shortcut actions"
            << "Shows live results of all Shortcut actions, please be patient!";
    }
    void aRunShowsItsListTabAndLabels() {
        QFETCH(int, action);
        QFETCH(bool, live);
        QFETCH(bool, multiTaskingCurrent);
        QFETCH(QStringList, tabs);
        QFETCH(QString, current);
        QFETCH(QString, top);
        QFETCH(QString, bottom);
        pages_->showResultPages(pagesOf(static_cast<RunAction>(action), live, multiTaskingCurrent));
        auto* tabWidget = child<QTabWidget>(*pages_, "pcResults");
        QCOMPARE(tabsShown(tabWidget), tabs);
        QCOMPARE(tabWidget->tabText(tabWidget->currentIndex()), current);
        // The labels checked belong to the list chosen by `live`, so the third row reads lblLive
        // labels even though the multi-tasking page is in front.
        const char* prefix = live ? "lblLive" : "lblMultiTasking";
        QCOMPARE(child<QLabel>(*pages_, (std::string(prefix) + "Top").c_str())->text(), top);
        QCOMPARE(child<QLabel>(*pages_, (std::string(prefix) + "Bottom").c_str())->text(), bottom);

        // CountLabelText("PC5", 5, 5) is expected to give the text below, with its spelling as
        // compared.
        pages_->setCountLabel(QString::fromStdString(CountLabelText("PC5", 5, 5)));
        QCOMPARE(child<QLabel>(*pages_, "lblCount")->text(),
                 QStringLiteral("Successfull Processing: PC5 - 5 of 5"));
        // At the end of a run the detailed results come to the front, whichever list page was
        // current.
        pages_->showDetailedResults();
        QCOMPARE(tabWidget->tabText(tabWidget->currentIndex()), QStringLiteral("Detailed Results"));
    }

    // The settings choose which list pages show; the page in front and a run's labels stay.
    void settingsShowListPagesAndLeaveTheFrontPageAndLabels() {
        // Starts from a multi-tasking run with its page in front and its top label set.
        pages_->showResultPages(pagesOf(RunAction::CreateShortcut, false, true));
        auto* tabs = child<QTabWidget>(*pages_, "pcResults");
        const QString top = child<QLabel>(*pages_, "lblMultiTaskingTop")->text();
        QVERIFY(!top.isEmpty());
        // showListPages only shows or hides the list tabs: the tab in front and the run's label
        // text stay as they were, as the checks below confirm.
        pages_->showListPages(true, true);
        QCOMPARE(tabsShown(tabs), (QStringList{"Detailed Results", "Live Results", "Multi Tasking Results"}));
        QCOMPARE(tabs->tabText(tabs->currentIndex()), QStringLiteral("Multi Tasking Results"));
        pages_->showListPages(false, true);
        QCOMPARE(tabsShown(tabs), (QStringList{"Detailed Results", "Multi Tasking Results"}));
        QCOMPARE(tabs->tabText(tabs->currentIndex()), QStringLiteral("Multi Tasking Results"));
        QCOMPARE(child<QLabel>(*pages_, "lblMultiTaskingTop")->text(), top);
    }

    void menusOfferWhatTheDataAllows() {
        const QString noData = QStringLiteral("NO DATA AVAILABLE");
        // With no data, each export menu shows only the single "NO DATA AVAILABLE" item. The
        // multi-tasking list menu still offers loading.
        pages_->updateMenus();
        QCOMPARE(visibleItems(pages_->detailedMenu()), QStringList{noData});
        QCOMPARE(visibleItems(pages_->liveExportMenu()), QStringList{noData});
        QCOMPARE(visibleItems(pages_->multiTaskingExportMenu()), QStringList{noData});
        QCOMPARE(visibleItems(pages_->multiTaskingMenu()), QStringList{"&Load from File"});

        results_->AddResultRow("PC1", "OK", "Done");
        results_->AddLiveLine("D", "PC1", "x", 0);
        results_->AddMultiTaskingLine("D", "PC1", "x", 0);
        // One row in each list is enough for every data-dependent item to show up after
        // updateMenus().
        pages_->updateMenus();
        QCOMPARE(
            visibleItems(pages_->detailedMenu()),
            (QStringList{"Export as HTML", "Export as EXCEL", "Export as XML", "-", "&Export Advanced"}));
        QCOMPARE(visibleItems(pages_->liveExportMenu()), QStringList{"&Export Advanced"});
        QCOMPARE(visibleItems(pages_->multiTaskingMenu()),
                 (QStringList{"&Load from File", "&Save to File", "&Export Data", "&Clear"}));

        // "&Clear" empties both the multi-tasking data and its view.
        child<QAction>(*pages_, "mniClear")->trigger();
        QVERIFY(results_->multiTaskingList().empty());
        QCOMPARE(pages_->multiTaskingList()->model()->rowCount(), 0);
    }

    void multiTaskingListSavesAndLoadsItsFile() {
        results_->AddMultiTaskingLine("DOM", "PC1", "Failed to ping machine under 3000ms", 1);
        results_->AddMultiTaskingLine("DOM", "PC2", "Creating ShortCut - Finished", 0);
        // Keeps a copy of the lines so the reload can be compared with what was saved.
        const std::vector<ListViewLine> written = results_->multiTaskingList().lines();
        QStringList asked;
        answerFilesWith(path("run.dat"), &asked);
        child<QAction>(*pages_, "mniSaveToFile")->trigger();
        results_->multiTaskingList().clear();
        child<QAction>(*pages_, "mniLoadFromFile")->trigger();
        // Saving and loading both ask with the same "Result Data|*.dat" filter.
        QCOMPARE(asked, (QStringList{"save Result Data|*.dat", "open Result Data|*.dat"}));
        QVERIFY(results_->multiTaskingList().lines() == written);
        QCOMPARE(pages_->multiTaskingList()->model()->rowCount(), 2);

        // A cancelled dialog leaves everything as it is.
        answerFilesWith(QString());
        child<QAction>(*pages_, "mniClear")->trigger();
        child<QAction>(*pages_, "mniLoadFromFile")->trigger();
        QVERIFY(results_->multiTaskingList().empty());
    }

    void detailedResultsExportToTheChosenFile_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("marker");
        // Each row gives the export format, the menu action's object name, the filter passed to
        // the file question, and a fragment that must appear in the written file for machine PC1.
        QTest::newRow("html") << int(ExportFormat::Html) << "mniExportHtml"
                              << "HTML (*.html)|*.HTML"
                              << "padding-left:16px\">PC1</td>";
        QTest::newRow("excel") << int(ExportFormat::Excel) << "mniExportExcel"
                               << "XLS (*.xls)|*.XLS"
                               << "<Data ss:Type=\"String\">PC1</Data>";
        QTest::newRow("xml") << int(ExportFormat::Xml) << "mniExportXml"
                             << "XML (*.xml)|*.XML"
                             << "<Cell Kind=\"Text\">PC1</Cell>";
    }
    void detailedResultsExportToTheChosenFile() {
        QFETCH(int, format);
        QFETCH(QString, item);
        QFETCH(QString, filter);
        QFETCH(QString, marker);
        results_->AddResultRow("PC1", "OK", "Done");
        pages_->updateMenus();
        QStringList asked;
        answerFilesWith(path("export.out"), &asked);
        child<QAction>(*pages_, item.toUtf8().constData())->trigger();
        QCOMPARE(asked, QStringList{"save " + filter});
        QFile written(path("export.out"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        // The written bytes must equal what ExportDetailedResults produces for the same status
        // queue and format, so the menu adds nothing of its own.
        QCOMPARE(bytes.toStdString(),
                 ExportDetailedResults(results_->statusQueue(), static_cast<ExportFormat>(format)));
        QVERIFY(bytes.contains(marker.toUtf8()));
    }

    // "&Export Advanced" of each page and the multi-tasking list's "&Export Data" offer every
    // type and write what their view shows in the chosen one.
    void advancedExportsWriteEachViewInTheChosenType() {
        results_->AddResultRow("PC1", "OK", "Done");
        // The live action text starts with "=", and the expected CSV below shows it written with a
        // leading single quote; the multi-tasking text contains double quotes, which the
        // tab-separated export doubles.
        results_->AddLiveLine("WORK", "PC1", "=cmd|' /C calc'!A0", 1);
        results_->AddMultiTaskingLine("WORK", "PC2", "Access \"denied\"", 1);
        pages_->updateMenus();
        struct Case {
            const char* item;
            const char* file;
            // Only the file's start is compared, which is enough to tell the written type apart.
            QByteArray expected;  // the file's first bytes
        };
        for (const Case& c :
             {Case{"mniDetailedExportAdvanced", "detailed.xlsx", "PK"},
              Case{"mniLiveExportAdvanced", "live.csv",
                   "\xEF\xBB\xBF"
                   "Domain,Computer,Action\r\nWORK,PC1,'=cmd|' /C calc'!A0\r\n"},
              Case{
                  "mniExportData", "multi.txt",
                  "\"Domain\"\t\"Computer\"\t\"Status\"\r\n\"WORK\"\t\"PC2\"\t\"Access \"\"denied\"\"\"\r\n"},
              Case{"mniMultiTaskingExportAdvanced", "multi.xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"}}) {
            QStringList asked;
            answerFilesWith(path(c.file), &asked);
            auto* item = child<QAction>(*pages_, c.item);
            // QVERIFY2 names the action that failed; each must be both enabled and visible once
            // data exists.
            QVERIFY2(item->isEnabled() && item->isVisible(), c.item);
            item->trigger();
            // Every advanced export asks with the same filter, so the difference in the files
            // written below comes from the name chosen.
            QCOMPARE(asked, QStringList{"save " + QString::fromLatin1(qs::zyn::kGridExportAdvancedFilter)});
            QFile written(path(c.file));
            QVERIFY2(written.open(QIODevice::ReadOnly), c.file);
            QVERIFY2(written.readAll().startsWith(c.expected), c.file);
        }
    }

    void dialogFiltersReadAsTheFileDialogWritesThem() {
        // "Name|pattern" becomes Qt's "Name (pattern)". When the name already ends in a bracketed
        // pattern, the two merge, with the pattern after the bar first: "HTML (*.html)|*.HTML"
        // gives "HTML (*.HTML *.html)".
        QCOMPARE(qs::engine::ui::DialogFilter("Result Data|*.dat"), QStringLiteral("Result Data (*.dat)"));
        QCOMPARE(qs::engine::ui::DialogFilter("HTML (*.html)|*.HTML"),
                 QStringLiteral("HTML (*.HTML *.html)"));
    }

    // A missing file or one of another kind is told in an "I/O Error" box; the list stays.
    void aFileThatIsNoListIsToldAndKeepsTheList_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("text");
        QTest::newRow("missing") << "gone.dat" << QByteArray() << "File \"gone.dat\" does not exist!";
        // The "missing" row has no content, so no file is written and the load finds nothing. The
        // other row writes five bytes that are no list file.
        QTest::newRow("other bytes") << "notes.dat" << QByteArray("MZP\x02\x00", 5)
                                     << "\"notes.dat\" is not a ListView file!";
    }
    void aFileThatIsNoListIsToldAndKeepsTheList() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, text);
        if (!content.isEmpty()) {
            std::ofstream out(path(name.toUtf8().constData()).toStdString(), std::ios::binary);
            out.write(content.constData(), content.size());
        }
        results_->AddMultiTaskingLine("DOM", "PC1", "kept", 0);
        answerFilesWith(path(name.toUtf8().constData()));
        bool shown = false;
        QString title, message;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        whenShown<QMessageBox>(
            [&](QMessageBox& box) {
                title = box.windowTitle();
                message = box.text();
                icon = box.icon();
                box.accept();
            },
            &shown);
        // Called directly rather than through the menu; the file name still comes from the asker
        // set above.
        pages_->loadMultiTaskingFromFile();
        QVERIFY(shown);
        QCOMPARE(title, QStringLiteral("I/O Error"));
        QCOMPARE(message, text);
        QCOMPARE(icon, QMessageBox::Critical);
        // The single line added before the failed load is still there.
        QCOMPARE(results_->multiTaskingList().lineCount(), std::size_t{1});
    }

    void busyGreysTheViewsAndTheExportButtons() {
        // Captures the normal background first, so the end of the test can check it comes back.
        const QColor base = pages_->liveList()->palette().color(QPalette::Base);
        // Busy disables the three export buttons and paints each view's background in the button
        // color; leaving busy re-enables the buttons and restores the saved color.
        pages_->setBusy(true);
        for (const char* button : {"btnExportDetailed", "btnExportLive", "btnExportMultiTasking"})
            QVERIFY(!child<QPushButton>(*pages_, button)->isEnabled());
        for (QAbstractItemView* view : std::initializer_list<QAbstractItemView*>{
                 pages_->detailedGrid(), pages_->liveList(), pages_->multiTaskingList()})
            QCOMPARE(view->palette().color(QPalette::Base), view->palette().color(QPalette::Button));
        pages_->setBusy(false);
        for (const char* button : {"btnExportDetailed", "btnExportLive", "btnExportMultiTasking"})
            QVERIFY(child<QPushButton>(*pages_, button)->isEnabled());
        QCOMPARE(pages_->liveList()->palette().color(QPalette::Base), base);
    }
};

QTEST_MAIN(ResultsPagesTest)
#include "ResultsPagesTest.moc"
