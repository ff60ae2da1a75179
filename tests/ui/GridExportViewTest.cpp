// Export and printing of what a view shows: the columns the header shows in its order, the
// rows as the proxy sorts them and the view hides them, a tree's parents as groups, typed cells
// where the model answers the typed role; the save dialog's types and extensions; a printout
// that reaches the printer.

#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QPrinter>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QXmlStreamReader>

#include "ui/support/WidgetTestSupport.h"
#include "zyn/Dialogs.h"
#include "zyn/GridExport.h"
#include "zyn/ui/GridExportView.h"
#include "zyn/ui/GridRoles.h"
#include "zyn/ui/ModelPrinting.h"

using qs::zyn::CellKind;
using qs::zyn::GridDateTime;
using qs::zyn::GridRow;
using qs::zyn::GridSnapshot;
using qs::zyn::GridValue;

namespace {

// Markup, quotes, a line break, formula-like text and non-ASCII characters; export and printing
// must carry it through as plain text.
const QString kHostile = QStringLiteral("<script>alert(\"x\")</script>\r\n=cmd|' /C calc'!A0 \u00e9\u65e5");

// Builds one five-column row. Count shows "N steps" but answers the number on kTypedValueRole,
// Seen shows text but answers a QDateTime, and Rights is a check box with no text.
QList<QStandardItem*> machineRow(const QString& machine, const QString& description, int count, bool admin) {
    auto* countItem = new QStandardItem(QStringLiteral("%1 steps").arg(count));
    countItem->setData(count, qs::zyn::ui::kTypedValueRole);
    auto* seen = new QStandardItem(QStringLiteral("shown as text"));
    seen->setData(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)), qs::zyn::ui::kTypedValueRole);
    auto* rights = new QStandardItem();
    rights->setCheckable(true);
    rights->setCheckState(admin ? Qt::Checked : Qt::Unchecked);
    return {new QStandardItem(machine), new QStandardItem(description), countItem, seen, rights};
}

// Two groups in the model's order "Pinging machine", "Failed"; machines out of order.
void fill(QStandardItemModel& model) {
    // Columns are added in model order; init rearranges them only in the view.
    model.setHorizontalHeaderLabels({QStringLiteral("Machine"), QStringLiteral("Description"),
                                     QStringLiteral("Count"), QStringLiteral("Seen"),
                                     QStringLiteral("Rights")});
    auto* pinging = new QStandardItem(QStringLiteral("Pinging machine"));
    // PC2, PC1 and PC0 go in out of order, so only the proxy's sort can put them right.
    pinging->appendRow(machineRow(QStringLiteral("PC2"), QStringLiteral("second"), 2, false));
    pinging->appendRow(machineRow(QStringLiteral("PC1"), kHostile, 1, true));
    pinging->appendRow(machineRow(QStringLiteral("PC0"), QStringLiteral("hidden by the view"), 0, true));
    model.appendRow(pinging);
    auto* failed = new QStandardItem(QStringLiteral("Failed"));
    failed->appendRow(machineRow(QStringLiteral("PC9"), QStringLiteral("gone"), 9, false));
    model.appendRow(failed);
}

// Returns the string a GridValue holds, or a marker for any other alternative, so a typed value
// can never pass a text comparison.
std::string text(const GridValue& value) {
    return std::holds_alternative<std::string>(value) ? std::get<std::string>(value)
                                                      : std::string("<not text>");
}

}  // namespace

class GridExportViewTest : public QObject {
    Q_OBJECT
private:
    // proxy_ sits between model_ and view_. The proxy sorts while the view hides rows and columns,
    // and the snapshot must honour both.
    QStandardItemModel model_;
    QSortFilterProxyModel proxy_;
    QTreeView view_;

private slots:
    void init() {
        // The members live across slots, so clear() drops the last test's rows and headers before
        // refilling.
        model_.clear();
        fill(model_);
        proxy_.setSourceModel(&model_);
        view_.setModel(&proxy_);
        view_.setSortingEnabled(true);
        view_.sortByColumn(0, Qt::AscendingOrder);
        // The user's layout: "Seen" hidden, "Count" moved before "Description", PC0 hidden.
        view_.header()->showSection(3);
        // Section 3 is Seen; it is hidden only in the header, so the model still holds it.
        view_.header()->hideSection(3);
        // moveSection takes visual indices. Count, logical 2, moves to visual 1, giving Machine,
        // Count, Description, (Seen), Rights.
        view_.header()->moveSection(view_.header()->visualIndex(2), 1);
        // Sorted ascending, Failed is proxy row 0 and Pinging machine row 1; under it PC0 sorts
        // first, so child row 0 is PC0. The parent is given as a proxy index.
        view_.setRowHidden(0, proxy_.index(1, 0), true);  // PC0 under "Pinging machine", sorted first
        // Collapsing everything shows the snapshot takes rows from the model, not only expanded
        // ones.
        view_.collapseAll();
    }

    void theSnapshotIsWhatTheViewShows() {
        const GridSnapshot grid = qs::zyn::ui::SnapshotOfView(view_, QStringLiteral("Detailed Results"));
        QCOMPARE(grid.title, std::string("Detailed Results"));
        std::vector<std::string> captions;
        for (const auto& column : grid.columns) captions.push_back(column.caption);
        // Captions follow the header's visual order and leave out the hidden Seen column.
        QCOMPARE(captions, (std::vector<std::string>{"Machine", "Count", "Description", "Rights"}));
        // Count is Integer because its cells answer the typed role; Rights is Boolean because of
        // its check boxes.
        QCOMPARE(grid.columns[1].kind, CellKind::Integer);
        QCOMPARE(grid.columns[3].kind, CellKind::Boolean);

        // Groups sorted, machines sorted inside them, the hidden row left out, collapsed or not.
        QCOMPARE(grid.rows.size(), std::size_t(5));
        // Groups are depth-0 rows with a caption, and their machines are depth-1 rows. Failed
        // sorts before Pinging machine.
        QVERIFY(grid.rows[0].group && grid.rows[0].depth == 0);
        QCOMPARE(grid.rows[0].caption, std::string("Failed"));
        QVERIFY(!grid.rows[1].group && grid.rows[1].depth == 1);
        QCOMPARE(text(grid.rows[1].cells[0]), std::string("PC9"));
        QVERIFY(grid.rows[2].group);
        QCOMPARE(grid.rows[2].caption, std::string("Pinging machine"));
        QCOMPARE(text(grid.rows[3].cells[0]), std::string("PC1"));
        QCOMPARE(text(grid.rows[4].cells[0]), std::string("PC2"));

        // Typed where the model answers the typed role, the shown text otherwise, check boxes
        // as booleans.
        const std::vector<GridValue>& pc1 = grid.rows[3].cells;
        // Four cells, because the hidden column is dropped. Cells follow visual order, so index 1
        // is Count.
        QCOMPARE(pc1.size(), std::size_t(4));
        // PC1's count comes out as the typed 1, not as "1 steps".
        QCOMPARE(pc1[1], GridValue(std::int64_t{1}));
        QCOMPARE(text(pc1[2]), kHostile.toStdString());
        QCOMPARE(pc1[3], GridValue(true));
        // PC2's unchecked box gives false.
        QCOMPARE(grid.rows[4].cells[3], GridValue(false));
    }

    void aTableViewShowsItsRowsFlat() {
        QStandardItemModel flat;
        flat.setHorizontalHeaderLabels({QStringLiteral("Domain"), QStringLiteral("Computer")});
        flat.appendRow({new QStandardItem(QStringLiteral("WORK")), new QStandardItem(QStringLiteral("PC1"))});
        flat.appendRow({new QStandardItem(QStringLiteral("WORK")), new QStandardItem(QStringLiteral("PC2"))});
        flat.appendRow({new QStandardItem(QStringLiteral("HOME")), new QStandardItem()});
        QTableView table;
        table.setModel(&flat);
        // Row 1 is PC2, hidden in the table view.
        table.setRowHidden(1, true);
        // Moving logical column 1 to visual 0 puts Computer first.
        table.horizontalHeader()->moveSection(1, 0);
        const GridSnapshot grid = qs::zyn::ui::SnapshotOfView(table, QStringLiteral("Live Results"));
        QCOMPARE(grid.columns[0].caption, std::string("Computer"));
        // Three model rows minus the hidden one.
        QCOMPARE(grid.rows.size(), std::size_t(2));
        QVERIFY(!grid.rows[0].group && grid.rows[0].depth == 0);
        QCOMPARE(text(grid.rows[0].cells[0]), std::string("PC1"));
        // HOME's Computer item has no text, and that gives a null GridValue rather than an empty
        // string.
        QCOMPARE(grid.rows[1].cells[0], GridValue());  // an empty cell is null
    }

    // The export command writes the view in the chosen type, read back by Qt's XML reader.
    void exportWritesTheChosenType() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("grid.xml"));
        QString offered;
        // The last argument stands in for the file dialog: it receives the filter and returns the
        // name to write to, so no dialog appears.
        const bool written = qs::zyn::ui::ExportViewWithDialog(
            view_, QStringLiteral("Detailed Results"), QString::fromLatin1(qs::zyn::kGridSaveAsFilter),
            nullptr, [&](QWidget*, const QString& filter) {
                offered = filter;
                return file;
            });
        QVERIFY(written);
        QCOMPARE(offered, QString::fromLatin1(qs::zyn::kGridSaveAsFilter));
        QFile in(file);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&in);
        QStringList groups;
        QStringList cells;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement()) continue;
            // A group carries its caption as an attribute, while a cell's value is its element
            // text.
            if (xml.name() == QLatin1String("Group"))
                groups << xml.attributes().value(QLatin1String("Caption")).toString();
            else if (xml.name() == QLatin1String("Cell"))
                cells << xml.readElementText();
        }
        // A parse error here would mean the description's markup broke the XML.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(groups, (QStringList{QStringLiteral("Failed"), QStringLiteral("Pinging machine")}));
        QVERIFY(cells.contains(kHostile));
        // The row hidden in the view is not written.
        QVERIFY(!cells.contains(QStringLiteral("hidden by the view")));

        // A name of another type than the command offers is written in its first type.
        const QString other = dir.filePath(QStringLiteral("grid.dat"));
        // The filter gives a description, then a pattern after "|". The .dat name matches no
        // offered type, so the file is written as HTML, the first type.
        QVERIFY(qs::zyn::ui::ExportViewToFile(view_, QStringLiteral("T"),
                                              QStringLiteral("HTML (*.html)|*.HTML"), other));
        QFile html(other);
        QVERIFY(html.open(QIODevice::ReadOnly));
        QVERIFY(html.readAll().startsWith("<!DOCTYPE html>"));

        // A cancelled dialog writes nothing.
        QVERIFY(!qs::zyn::ui::ExportViewWithDialog(view_, QStringLiteral("T"), QStringLiteral("HTML|*.html"),
                                                   nullptr,
                                                   [](QWidget*, const QString&) { return QString(); }));
    }

    // The save dialog offers the command's types; the name gets the chosen type's extension.
    void theSaveDialogGivesTheChosenTypesExtension() {
        struct Case {
            const char* typed;
            int type;  // index of the chosen type
            const char* answered;
        };
        QTemporaryDir dir;
        // A bare name gets the chosen type's extension, grid.txt has its offered extension
        // replaced, the unknown .v2 is kept with .xml appended, and grid.XLS already matches the
        // chosen type regardless of case.
        for (const Case& c :
             {Case{"grid", 0, "grid.txt"}, Case{"grid", 3, "grid.xls"}, Case{"grid.txt", 1, "grid.html"},
              Case{"grid.v2", 2, "grid.v2.xml"}, Case{"grid.XLS", 3, "grid.XLS"}}) {
            bool done = false;
            qs::test::whenShown<QFileDialog>(
                [&](QFileDialog& dialog) {
                    // The save dialog must be the export dialog, and it must open for saving.
                    QCOMPARE(dialog.objectName(), QStringLiteral("dlgExport"));
                    QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
                    QCOMPARE(dialog.nameFilters(),
                             (QStringList{QStringLiteral("Text Document (*.txt)"),
                                          QStringLiteral("HTML Document (*.html)"),
                                          QStringLiteral("XML Document (*.xml)"),
                                          QStringLiteral("Microsoft Excel Worksheet (*.xls)")}));
                    dialog.selectNameFilter(dialog.nameFilters().at(c.type));
                    dialog.selectFile(dir.filePath(QString::fromLatin1(c.typed)));
                    static_cast<QDialog&>(dialog).accept();
                },
                &done);
            const QString answer =
                qs::zyn::ui::AskExportFileName(nullptr, QString::fromLatin1(qs::zyn::kGridSaveAsFilter));
            QVERIFY(done);
            QCOMPARE(QFileInfo(answer).fileName(), QString::fromLatin1(c.answered));
        }
    }

    void printoutHasEveryShownRowEscaped() {
        // viewToHtml builds the printout's HTML from the same sorted, filtered view.
        const QString html = qs::zyn::ui::viewToHtml(view_, QStringLiteral("Available Machines"));
        const qsizetype failed = html.indexOf(QStringLiteral(">Failed<"));
        // Child rows are indented by 16px. The index order shows each group is followed by its own
        // machines, in sorted order.
        const qsizetype pc9 = html.indexOf(QStringLiteral("padding-left:16px\">PC9<"));
        const qsizetype pinging = html.indexOf(QStringLiteral(">Pinging machine<"));
        const qsizetype pc1 = html.indexOf(QStringLiteral(">PC1<"));
        QVERIFY(failed >= 0 && failed < pc9 && pc9 < pinging && pinging < pc1);
        // Cell text is HTML-escaped, so the description's markup prints as text.
        QVERIFY(!html.contains(QStringLiteral("<script>")));
        QVERIFY(html.contains(QStringLiteral("&lt;script&gt;")));
        // The row hidden in the view is left out of the printout.
        QVERIFY(!html.contains(QStringLiteral("PC0")));
    }

    void printsToThePrinter() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("tree.pdf"));
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        qs::zyn::ui::printView(view_, QStringLiteral("Available Machines"), printer);
        // A PDF larger than 1000 bytes is taken to show the printer received real pages, not just
        // an empty file.
        QVERIFY(QFileInfo(file).size() > 1000);
    }
};

QTEST_MAIN(GridExportViewTest)
#include "GridExportViewTest.moc"
