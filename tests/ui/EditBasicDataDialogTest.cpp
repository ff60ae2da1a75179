// "Edit Basic Data": the items of one live machine, editable only where they hold a text, OK
// only once something changed, a refused text that keeps the dialog open, and what OK, Cancel
// and Esc leave in record and tree.

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "discovery/ui/EditBasicDataDialog.h"
#include "ui/support/MachineRecords.h"
#include "ui/support/TabOrder.h"
#include "ui/support/WidgetTestSupport.h"
#include "zyn/Dialogs.h"

using namespace qs::discovery;
using qs::discovery::ui::EditBasicDataDialog;
using qs::test::addMachineRecord;
using qs::test::child;
using qs::test::nodeAt;

namespace {

// 1 January 2008 at noon, and 15 March 2008.
constexpr double kInstalled = 39448.5;
constexpr double kScanned = 39522;

std::string childText(const MachineTree& tree, NodeId machine, const char* caption) {
    for (NodeId row : tree.children(machine))
        if (tree.caption(row) == caption) return std::string(tree.value(row));
    return "<none>";
}

}  // namespace

// Each test gets fresh data from init: PC01 carries a few values and PC02 is an unreachable
// machine with none. A scripted presenter stands in for message boxes, so what the dialog would
// have told the user can be read back from requests().
class EditBasicDataDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<EnumTreeListData> data_;
    // Collects every message the dialog raises; a test with no messages expects requests() to stay
    // empty.
    std::unique_ptr<qs::zyn::ScriptedDialogPresenter> presenter_;
    // Built on presenter_, so it must be reset before presenter_ is destroyed, as cleanup does.
    std::unique_ptr<qs::zyn::ScopedDialogPresenter> scoped_;

    // Looked up by path on every call, because OK rebuilds the machine's node and an id taken
    // earlier stops being valid.
    NodeId pc01() const { return nodeAt(data_->machineTree(), {"P", "WORK", "PC01"}); }
    // Row 0 is PC01, the first record added in init; the text is the stored form, for example
    // "15/03/2008" for a date-only item.
    std::string stored(MachineColumn column) const {
        return MachineRowText(data_->machineTable(), 0, column);
    }

private slots:
    // Runs before every test, so edits made by one test never reach the next.
    void init() {
        data_ = std::make_unique<EnumTreeListData>();
        // Only IP address, OS version, install date, build number, scan date and the applications
        // get a value; every other basic item stays without text, which
        // onlyItemsWithATextCanBeEdited relies on.
        addMachineRecord(*data_, "P", "WORK", "PC01",
                         DataContent::Base | DataContent::IPAddress | DataContent::OSVersion |
                             DataContent::InstallDate | DataContent::BuildNumber | DataContent::InstalledApps,
                         {{colIPAddress, std::string("10.0.0.1")},
                          {colOSVersion, std::string("5.1")},
                          {colInstallDate, kInstalled},
                          {colBuildNumber, std::int64_t{2600}},
                          {colScanDate, kScanned},
                          {colInstalledApps, std::string("Editor 1.0\r\nViewer 2.1")}});
        // The unreachable machine with no values, which ask must refuse to open a dialog for.
        addMachineRecord(*data_, "P", "WORK", "PC02", DataContent::Base | DataContent::Unreachable);
        // The records are only reachable through nodeAt after the tree is built from them.
        data_->RebuildTree();
        presenter_ = std::make_unique<qs::zyn::ScriptedDialogPresenter>();
        scoped_ = std::make_unique<qs::zyn::ScopedDialogPresenter>(*presenter_);
    }

    // Resets in reverse order of creation: the scoped presenter goes before the presenter it was
    // built on, and the data goes last.
    void cleanup() {
        scoped_.reset();
        presenter_.reset();
        data_.reset();
    }

    void showsTheProgramsTextsWithTheBasicPageFirst() {
        EditBasicDataDialog dialog(*data_, pc01());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Edit Basic Data"));
        QCOMPARE(child<QLabel>(dialog, "lblHeaderTitle")->text(), QStringLiteral("Edit Basic Data"));
        QCOMPARE(child<QLabel>(dialog, "lblHeaderText")->text(), QStringLiteral("Add/Edit basic data info."));
        QTabWidget* pages = child<QTabWidget>(dialog, "pcPages");
        QCOMPARE(pages->count(), 2);
        QCOMPARE(pages->tabText(0), QStringLiteral("&Basic"));
        QCOMPARE(pages->tabText(1), QStringLiteral("&Installed Applications"));
        QCOMPARE(pages->currentIndex(), 0);
        QStringList labels;
        for (QLabel* label : child<QWidget>(dialog, "tabBasic")->findChildren<QLabel*>())
            labels << label->text();
        QCOMPARE(labels, (QStringList{"IP Address", "Time Of Day", "Product ID", "OS-Version", "Service Pack",
                                      "Install Date", "Build Number", "OS Type", "Computer Serial",
                                      "Monitor Type", "Current Users", "Scan Date", "Total Physical Memory",
                                      "Computer Product Info", "Processor"}));
        QVERIFY(child<QPushButton>(dialog, "btnOK")->isDefault());
        QCOMPARE(child<QPushButton>(dialog, "btnCancel")->text(), QStringLiteral("Cancel"));
        // Only the items with a text take part, the buttons follow them (OK once something
        // changed), the page tabs close the round. A date field's day, month and year are
        // visited one by one; the applications editor waits on its own page.
        child<QLineEdit>(dialog, "edOSVersion")->setText(QStringLiteral("5.2"));
        QStringList order = qs::test::tabOrder(dialog, "edIPAddress");
        // Counted before removeDuplicates, which collapses the three visits to the date field's
        // day, month and year into one entry.
        QCOMPARE(order.count(QStringLiteral("edInstallDate")), 3);
        order.removeDuplicates();
        // Only the five items with a value appear; the ten empty items are disabled and so are
        // never reached by Tab.
        QCOMPARE(order, (QStringList{"edIPAddress", "edOSVersion", "edInstallDate", "edBuildNumber",
                                     "edScanDate", "btnOK", "btnCancel", "pcPages"}));
    }

    // Each item holding a value shows it in its own editor type, while the items without one are
    // disabled and blank.
    void onlyItemsWithATextCanBeEdited() {
        EditBasicDataDialog dialog(*data_, pc01());
        QCOMPARE(child<QLineEdit>(dialog, "edIPAddress")->text(), QStringLiteral("10.0.0.1"));
        QVERIFY(child<QLineEdit>(dialog, "edIPAddress")->isEnabled());
        QCOMPARE(child<QLineEdit>(dialog, "edBuildNumber")->text(), QStringLiteral("2600"));
        // The stored install date has a time of noon, but the date field shows only the day.
        QCOMPARE(child<QDateEdit>(dialog, "edInstallDate")->date(), QDate(2008, 1, 1));
        QVERIFY(child<QDateEdit>(dialog, "edInstallDate")->calendarPopup());
        QCOMPARE(child<QDateEdit>(dialog, "edScanDate")->date(), QDate(2008, 3, 15));
        // QPlainTextEdit keeps line breaks as "\n", so the stored "\r\n" pairs are converted
        // before comparing.
        QCOMPARE(
            child<QPlainTextEdit>(dialog, "edInstalledApps")->toPlainText(),
            QStringLiteral("Editor 1.0\r\nViewer 2.1").replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        for (const char* empty : {"edTimeOfDay", "edProductID", "edServicePack", "edOSType",
                                  "edBIOSSerialNumber", "edMonitorType", "edCurrentUsers", "edPhysicalMemory",
                                  "edComputerSystemProductName", "edProcessor"}) {
            // The widget name is passed as the failure message, so a failure names the item that
            // was still enabled.
            QVERIFY2(!child<QWidget>(dialog, empty)->isEnabled(), empty);
            QCOMPARE(child<QLineEdit>(dialog, empty)->text(), QString());
        }
    }

    void datesOutsideTheCalendarsUsualRangeOpenUnchanged() {
        // 1 January 1601 reads as a date; a year past 9999 does not and is shown as its text.
        data_->machineTable().setValue(0, colScanDate, -109205.0);
        data_->machineTable().setValue(0, colInstallDate, 3000000.0);
        // Taken before the dialog opens, because after OK the unreadable install date must be
        // written back exactly as it was.
        const std::string installText = stored(colInstallDate);
        EditBasicDataDialog dialog(*data_, pc01());
        QCOMPARE(child<QDateEdit>(dialog, "edScanDate")->date(), QDate(1601, 1, 1));
        // An unreadable date is shown in a QLineEdit under the same name as the date editor,
        // holding the stored text.
        QCOMPARE(child<QLineEdit>(dialog, "edInstallDate")->text(), QString::fromStdString(installText));
        // Opening with out-of-range dates counts as no change. The IP edit below is what enables
        // OK.
        QVERIFY(!child<QPushButton>(dialog, "btnOK")->isEnabled());
        child<QLineEdit>(dialog, "edIPAddress")->setText(QStringLiteral("10.0.0.9"));
        // open() makes the dialog visible, so the later isVisible check shows that OK closed it.
        dialog.open();
        QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(stored(colScanDate), std::string("01/01/1601"));
        QCOMPARE(stored(colInstallDate), installText);
    }

    // OK follows whether the values differ from the ones the dialog opened with, not whether any
    // edit happened: restoring the original IP or date disables it again.
    void okOnlyOnceSomethingChanged() {
        EditBasicDataDialog dialog(*data_, pc01());
        QPushButton* ok = child<QPushButton>(dialog, "btnOK");
        QVERIFY(!ok->isEnabled());
        QLineEdit* ip = child<QLineEdit>(dialog, "edIPAddress");
        ip->setText(QStringLiteral("10.0.0.9"));
        QVERIFY(ok->isEnabled());
        ip->setText(QStringLiteral("10.0.0.1"));
        QVERIFY(!ok->isEnabled());
        QDateEdit* scan = child<QDateEdit>(dialog, "edScanDate");
        scan->setDate(QDate(2008, 3, 1));
        QVERIFY(ok->isEnabled());
        scan->setDate(QDate(2008, 3, 15));
        QVERIFY(!ok->isEnabled());
        // The applications editor counts as well, even though it sits on the other page.
        child<QPlainTextEdit>(dialog, "edInstalledApps")->appendPlainText(QStringLiteral("Tool 3"));
        QVERIFY(ok->isEnabled());
    }

    void okStoresTheChangesAndBuildsTheNodeAnew() {
        const NodeId old = pc01();
        EditBasicDataDialog dialog(*data_, old);
        dialog.open();
        child<QLineEdit>(dialog, "edIPAddress")->setText(QStringLiteral("10.0.0.9"));
        // A date-time item keeps its time of day when only its date is picked anew.
        child<QDateEdit>(dialog, "edInstallDate")->setDate(QDate(2007, 12, 24));
        QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // A successful OK raises no message.
        QVERIFY(presenter_->requests().empty());

        QCOMPARE(stored(colIPAddress), std::string("10.0.0.9"));
        QCOMPARE(stored(colInstallDate), std::string("24/12/2007 12:00:00"));
        QCOMPARE(stored(colScanDate), std::string("15/03/2008"));
        // Items the user did not touch keep their stored text.
        QCOMPARE(stored(colOSVersion), std::string("5.1"));
        const MachineTree& tree = data_->machineTree();
        // OK replaced the machine's node: the old id is invalid, and rebuiltNode is the id now
        // found at the same path.
        QVERIFY(!tree.valid(old));
        QCOMPARE(dialog.rebuiltNode(), pc01());
        QCOMPARE(childText(tree, pc01(), "IP Address"), std::string("10.0.0.9"));
    }

    void aRefusedTextKeepsTheDialogOpenAndStoresNothing() {
        const NodeId old = pc01();
        EditBasicDataDialog dialog(*data_, old);
        dialog.open();
        child<QLineEdit>(dialog, "edIPAddress")->setText(QStringLiteral("10.0.0.9"));
        // The build number does not accept text that is not a number. OK then shows one message
        // naming the refused text under the dialog's caption, and keeps the dialog open.
        child<QLineEdit>(dialog, "edBuildNumber")->setText(QStringLiteral("twenty-six"));
        QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        QCOMPARE(presenter_->requests().size(), std::size_t{1});
        QCOMPARE(presenter_->requests()[0].caption, std::string("Edit Basic Data"));
        QVERIFY(presenter_->requests()[0].message.find("twenty-six") != std::string::npos);
        // Nothing is stored while any text is refused, not even the valid IP change, and the node
        // is not rebuilt.
        QCOMPARE(stored(colIPAddress), std::string("10.0.0.1"));
        QVERIFY(data_->machineTree().valid(old));

        // Once the text is corrected, the same still-open dialog accepts and stores it.
        child<QLineEdit>(dialog, "edBuildNumber")->setText(QStringLiteral("2601"));
        QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(stored(colBuildNumber), std::string("2601"));
    }

    void cancelAndEscChangeNothing() {
        const NodeId old = pc01();
        // Runs the same checks once for the Cancel button and once for Esc, each time on a fresh
        // dialog for the same unchanged node.
        for (bool viaEsc : {false, true}) {
            EditBasicDataDialog dialog(*data_, old);
            dialog.show();
            // Esc has to reach an active window, so the loop waits for activation before typing.
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            child<QLineEdit>(dialog, "edIPAddress")->setText(QStringLiteral("10.0.0.9"));
            if (viaEsc)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(child<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
            QVERIFY(!dialog.isVisible());
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            // A rejected dialog leaves both the record and the node untouched, although the IP had
            // been edited.
            QCOMPARE(stored(colIPAddress), std::string("10.0.0.1"));
            QVERIFY(data_->machineTree().valid(old));
        }
    }

    void askAnswersTheNewNodeAndShowsNothingForOtherNodes() {
        bool shown = false;
        // The callback runs once the modal dialog is shown and sets shown. Return in the line edit
        // triggers the default OK button.
        qs::test::whenShown<EditBasicDataDialog>(
            [](EditBasicDataDialog& dialog) {
                child<QLineEdit>(dialog, "edOSVersion")->setText(QStringLiteral("6.0"));
                QTest::keyClick(child<QLineEdit>(dialog, "edOSVersion"), Qt::Key_Return);
            },
            &shown);
        // ask returns the id of the rebuilt node only when the dialog was accepted.
        const auto node = EditBasicDataDialog::ask(nullptr, *data_, pc01());
        QVERIFY(shown);
        QVERIFY(node.has_value());
        QCOMPARE(*node, pc01());
        QCOMPARE(stored(colOSVersion), std::string("6.0"));

        // A red machine and a domain node have nothing to edit: no dialog at all.
        for (const NodeId other : {nodeAt(data_->machineTree(), {"P", "WORK", "PC02"}),
                                   nodeAt(data_->machineTree(), {"P", "WORK"})}) {
            // Guards against a missing node, which would make the check below pass for the wrong
            // reason.
            QVERIFY(other != kNoNode);
            QVERIFY(!EditBasicDataDialog::ask(nullptr, *data_, other).has_value());
            // No dialog was opened at all, not even one that was closed straight away.
            QCOMPARE(QApplication::activeModalWidget(), nullptr);
        }
    }
};

QTEST_MAIN(EditBasicDataDialogTest)
#include "EditBasicDataDialogTest.moc"
