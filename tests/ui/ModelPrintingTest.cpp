// Printing a model: every row of a tree, collapsed or not, in model order with its depth, and
// a printout that reaches the printer (a PDF file here).

#include <QFileInfo>
#include <QPrinter>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

#include "zyn/ui/ModelPrinting.h"

// Both tests use the same tree from fill and the same title; one checks the HTML text from
// modelToHtml, the other checks that printModel writes a printout to a PDF file.
class ModelPrintingTest : public QObject {
    Q_OBJECT
private:
    // Builds three levels under one root row: the provider at depth 0, CORP at depth 1 and two
    // machines at depth 2. The first machine's value looks like markup and holds an ampersand, and
    // the second machine's value is empty.
    static void fill(QStandardItemModel& model) {
        model.setHorizontalHeaderLabels({QStringLiteral("Caption"), QStringLiteral("Value")});
        auto* provider = new QStandardItem(QStringLiteral("Microsoft Windows Network"));
        auto* domain = new QStandardItem(QStringLiteral("CORP"));
        domain->appendRow({new QStandardItem(QStringLiteral("XP-SALES01")),
                           new QStandardItem(QStringLiteral("<b>not markup</b> & more"))});
        domain->appendRow({new QStandardItem(QStringLiteral("VISTA-HR")), new QStandardItem()});
        provider->appendRow(domain);
        model.appendRow(provider);
    }

private slots:
    void everyRowInOrderWithItsDepthAndEscapedTexts() {
        QStandardItemModel model;
        fill(model);
        // The tree is never shown in a view, so nothing is expanded, and the test expects every
        // row anyway.
        const QString html = qs::zyn::ui::modelToHtml(model, QStringLiteral("Available Machines"));
        QVERIFY(
            html.contains(QStringLiteral("<th align=\"left\">Caption</th><th align=\"left\">Value</th>")));
        const qsizetype provider = html.indexOf(QStringLiteral("Microsoft Windows Network"));
        // Depth shows as 16 pixels of left padding per level: CORP at depth 1 gets 16px, and the
        // machines at depth 2 get 32px.
        const qsizetype domain = html.indexOf(QStringLiteral("padding-left:16px\">CORP<"));
        const qsizetype first = html.indexOf(QStringLiteral("padding-left:32px\">XP-SALES01<"));
        const qsizetype second = html.indexOf(QStringLiteral("padding-left:32px\">VISTA-HR<"));
        // The index chain requires parent before child and siblings in model order.
        QVERIFY(provider >= 0 && provider < domain && domain < first && first < second);
        // The value has to come out escaped, with < as &lt; and & as &amp;, and the raw tag must
        // not appear.
        QVERIFY(html.contains(QStringLiteral("&lt;b&gt;not markup&lt;/b&gt; &amp; more")));
        QVERIFY(!html.contains(QStringLiteral("<b>not markup")));
    }

    void printsToThePrinter() {
        QStandardItemModel model;
        fill(model);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("tree.pdf"));
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        qs::zyn::ui::printModel(model, QStringLiteral("Available Machines"), printer);
        // Over 1000 bytes shows that the PDF got content and is more than an empty or missing
        // file.
        QVERIFY(QFileInfo(file).size() > 1000);
    }
};

QTEST_MAIN(ModelPrintingTest)
#include "ModelPrintingTest.moc"
