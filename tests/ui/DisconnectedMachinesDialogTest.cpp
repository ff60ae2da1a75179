// "Disconnected Machines" over a machine tree with red machines and a small lab: the list it
// opens with, the four-echo ping shown under each row, the refresh that turns reached machines
// from red to the machine icon, the "Enter Credentials" prompt, and the stop question.

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "app/ui/QtUiPort.h"
#include "discovery/EnumTreeList.h"
#include "discovery/MachineData.h"
#include "discovery/ui/DisconnectedMachinesWindow.h"
#include "discovery/ui/EnterCredentialsDialog.h"
#include "platform/Platform.h"
#include "support/LabFixture.h"
#include "ui/support/ExportDialog.h"
#include "ui/support/MachineRecords.h"
#include "ui/support/WidgetTestSupport.h"
#include "zyn/ui/StatusPanes.h"
#include "zyn/ui/ZynMsgDialog.h"

using namespace qs::discovery;
using qs::discovery::ui::DisconnectedMachinesDialog;
using qs::discovery::ui::EnterCredentialsDialog;
using qs::test::child;
using qs::zyn::MsgDlgBtn;
using qs::zyn::ui::CustomDrawStatusPane;
using qs::zyn::ui::ThreadCancelStatusPane;
using qs::zyn::ui::ZynMsgDialog;

namespace {

// The provider under which every machine record is added, and the text expected in the Provider
// column.
constexpr const char* kLan = "Microsoft Windows Network";

// An empty string stands for a cell with no item, as in the Ping Result column of a row that was
// not pinged.
QString shown(const DisconnectedMachinesDialog& window, int row, int column) {
    const QStandardItem* item = window.rows()->item(row, column);
    return item ? item->text() : QString();
}

// The image index is kept on the Machine column under ImageIndexRole; these tests expect 32 on a
// red row and 1 once a refresh has reached the machine.
qlonglong imageIndex(const DisconnectedMachinesDialog& window, int row) {
    return window.rows()
        ->item(row, DisconnectedMachinesDialog::MachineColumn)
        ->data(DisconnectedMachinesDialog::ImageIndexRole)
        .toLongLong();
}

// Four copies of one echo line joined by the separator, one for each echo a machine is sent.
QString times4(const QString& line, const QString& separator) {
    return QStringList{line, line, line, line}.join(separator);
}

}  // namespace

class DisconnectedMachinesDialogTest : public QObject {
    Q_OBJECT

    qs::test::LabFixture lab_;
    // Installed in initTestCase from the lab's platform, once the lab's computers and hook are
    // set, and removed in cleanupTestCase.
    std::unique_ptr<qs::platform::ScopedPlatform> platform_;
    qs::app::ui::QtUiPort port_;
    ScanView scanView_;
    std::unique_ptr<EnumTreeList> tree_;
    // While closed, the lab's answers for PC02 wait (on whichever thread asks).
    std::atomic<bool> pc02Open_{true};

    // A fresh tree: red PC01, PC02 and NOWHERE (no such computer) under CORP, and PC03 reached.
    void freshTree() {
        // The records are added out of name order (PC02 first), so the sorted list the window
        // shows is its own doing; PC03 has only base data and is not red.
        tree_ = std::make_unique<EnumTreeList>(port_, scanView_);
        qs::test::addMachineRecord(*tree_, kLan, "CORP", "PC02", kRedMachineFlags,
                                   {{colDescription, std::string("second floor")}});
        qs::test::addMachineRecord(*tree_, kLan, "CORP", "PC03", bits(DataContent::Base));
        qs::test::addMachineRecord(*tree_, kLan, "CORP", "NOWHERE", kRedMachineFlags);
        qs::test::addMachineRecord(*tree_, kLan, "CORP", "PC01", kRedMachineFlags);
        tree_->RebuildTree();
    }

    // The line expected for one echo, with the address the lab gives the computer and the 3 ms set
    // in initTestCase.
    QString received(const char* computer) {
        return QStringLiteral("Received 56 bytes from %1 in 3 msecs")
            .arg(QString::fromStdString(lab_.computer(computer).address()));
    }

private slots:
    void initTestCase() {
        // PC01 and PC02 answer echoes in 3 ms; PC03 exists with the lab's defaults, and NOWHERE is
        // never made, so pinging it finds no host.
        lab_.computer("PC01").json()["icmp"] = {{"answers", true}, {"rttMs", 3}};
        lab_.computer("PC02").json()["icmp"] = {{"answers", true}, {"rttMs", 3}};
        lab_.computer("PC03");
        // For each lab call on PC02 the hook waits, a millisecond at a time, while the gate is
        // closed; it returns no status of its own. The gate starts open, so tests that never close
        // it are not held.
        lab_.script().addHook(
            [this](const qs::platform::lab::LabCall& call) -> std::optional<qs::platform::Status> {
                if (call.computer == "PC02")
                    while (!pc02Open_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return std::nullopt;
            });
        platform_ = std::make_unique<qs::platform::ScopedPlatform>(lab_.platform());
    }

    // Refresh writes back into the tree, so each test starts from a new one.
    void init() { freshTree(); }

    void cleanup() { tree_.reset(); }

    void cleanupTestCase() {
        // Opens the gate before the platform goes, so no lab call is left waiting on PC02.
        pc02Open_ = true;
        platform_.reset();
    }

    void opensWithTheRedMachinesOfTheTree() {
        DisconnectedMachinesDialog window(port_, *tree_);
        window.load();
        QCOMPARE(window.windowTitle(), QStringLiteral("Disconnected Machines"));
        QCOMPARE(child<QLabel>(window, "lblHeaderTitle")->text(), QStringLiteral("Disconnected computers"));
        QCOMPARE(child<QLabel>(window, "lblHeaderText")->text(),
                 QStringLiteral("List of disconnected or offline computers."));
        // Three rows, PC01, PC02 and NOWHERE; the reached PC03 is not counted.
        QCOMPARE(child<ThreadCancelStatusPane>(window, "pnlRecords")->caption(), QStringLiteral("3 Records"));

        // The reached PC03 stays out; the rest by machine name within the one domain.
        QStringList titles;
        for (int column = 0; column < window.rows()->columnCount(); ++column)
            titles << window.rows()->headerData(column, Qt::Horizontal).toString();
        // Four columns only; Ping Result is added once a ping starts.
        QCOMPARE(titles, (QStringList{"Machine", "Domain", "Provider", "Description"}));
        QCOMPARE(window.rows()->rowCount(), 3);
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(shown(window, row, DisconnectedMachinesDialog::DomainColumn), QStringLiteral("CORP"));
            QCOMPARE(shown(window, row, DisconnectedMachinesDialog::ProviderColumn),
                     QString::fromLatin1(kLan));
            QCOMPARE(imageIndex(window, row), 32);
            QVERIFY(!window.rows()->item(row, 0)->icon().isNull());
        }
        // Sorted by machine name: NOWHERE, PC01, PC02.
        QCOMPARE(shown(window, 0, 0), QStringLiteral("NOWHERE"));
        QCOMPARE(shown(window, 1, 0), QStringLiteral("PC01"));
        QCOMPARE(shown(window, 2, 0), QStringLiteral("PC02"));
        QCOMPARE(shown(window, 2, DisconnectedMachinesDialog::DescriptionColumn),
                 QStringLiteral("second floor"));

        auto* grid = child<QAbstractItemView>(window, "grdMachines");
        QStringList menu;
        // The grid's context actions, read with separators skipped.
        for (QAction* action : grid->actions())
            if (!action->isSeparator()) menu << action->text();
        QCOMPARE(menu, (QStringList{"Refresh &All", "Refresh &Selected", "&Ping All", "Ping Selected"}));
        QCOMPARE(child<QCheckBox>(window, "chkManualConnection")->text(),
                 QStringLiteral("&Attempt manual connection on Refresh failure"));
        // Refresh Selected follows the selection: off with no row selected, on once a row is
        // current, off again when it is cleared.
        QVERIFY(!child<QAction>(window, "aiRefreshSelected")->isEnabled());
        grid->setCurrentIndex(grid->model()->index(1, 0));
        QVERIFY(child<QAction>(window, "aiRefreshSelected")->isEnabled());
        grid->clearSelection();
        QVERIFY(!child<QAction>(window, "aiRefreshSelected")->isEnabled());
        QVERIFY(child<QAction>(window, "aiSaveAs")->isEnabled());
        QVERIFY(child<QAction>(window, "aiPrint")->isEnabled());
    }

    void pingWritesFourLinesPerMachineAndOneForAnUnknownHost() {
        DisconnectedMachinesDialog window(port_, *tree_);
        window.load();
        window.show();
        // The window pings at a one-second pace.
        auto* timer = child<QTimer>(window, "tmrPing");
        QCOMPARE(timer->interval(), 1000);
        timer->setInterval(5);  // the echoes themselves are what is checked, not the pace

        // The lab counts IcmpSendEcho calls across all tests, so the count before this run is
        // taken to get this run's share.
        const int echoesBefore = static_cast<int>(lab_.script().count("IcmpSendEcho"));
        child<QAction>(window, "aiPingAll")->trigger();
        QVERIFY(window.pinging());
        QVERIFY(timer->isActive());
        QCOMPARE(window.rows()
                     ->headerData(DisconnectedMachinesDialog::PingResultColumn, Qt::Horizontal)
                     .toString(),
                 QStringLiteral("Ping Result"));
        // While pinging, the records pane shows its cancel button and Print and Save As are off.
        QVERIFY(child<ThreadCancelStatusPane>(window, "pnlRecords")->showButton());
        QVERIFY(!child<QAction>(window, "aiPrint")->isEnabled());
        QVERIFY(!child<QAction>(window, "aiSaveAs")->isEnabled());

        QTRY_VERIFY_WITH_TIMEOUT(!window.pinging(), 20000);
        // NOWHERE gets one "Unknown Host " text, trailing space included, instead of four echo
        // lines.
        QCOMPARE(shown(window, 0, DisconnectedMachinesDialog::PingResultColumn),
                 QStringLiteral("Unknown Host "));
        QCOMPARE(shown(window, 1, DisconnectedMachinesDialog::PingResultColumn),
                 times4(received("PC01"), ", "));
        QCOMPARE(shown(window, 2, DisconnectedMachinesDialog::PingResultColumn),
                 times4(received("PC02"), ", "));
        // 8 = four echoes each for PC01 and PC02, and none for NOWHERE.
        QCOMPARE(static_cast<int>(lab_.script().count("IcmpSendEcho")) - echoesBefore, 8);
        // The end of the run undoes each sign of work: timer stopped, empty status, progress at 0,
        // cancel button hidden, Print on again.
        QVERIFY(!timer->isActive());
        QVERIFY(!window.working());
        QCOMPARE(child<CustomDrawStatusPane>(window, "pnlStatus")->caption(), QString());
        QCOMPARE(child<QProgressBar>(window, "pbProgress")->value(), 0);
        QVERIFY(!child<ThreadCancelStatusPane>(window, "pnlRecords")->showButton());
        QVERIFY(child<QAction>(window, "aiPrint")->isEnabled());

        // The text type of "Save &As...": every field quoted, separated by tabs, the ping
        // results with the rest.
        QTemporaryDir dir;
        QVERIFY(child<QAction>(window, "aiSaveAs")->isEnabled());
        // The Save As dialog must offer the types saveAsTypes lists; the file is written as
        // red.txt.
        QCOMPARE(qs::test::exportThroughDialog(*child<QAction>(window, "aiSaveAs"), dir.filePath("red"), 0),
                 qs::test::saveAsTypes());
        QFile text(dir.filePath("red.txt"));
        QVERIFY(text.open(QIODevice::ReadOnly));
        // Lines end with CRLF.
        const QStringList lines = QString::fromUtf8(text.readAll()).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.value(0),
                 QStringLiteral("\"Machine\"\t\"Domain\"\t\"Provider\"\t\"Description\"\t\"Ping Result\""));
        QVERIFY2(lines.value(1).startsWith(QLatin1Char('"') + shown(window, 0, 0) + QStringLiteral("\"\t")),
                 qPrintable(lines.value(1)));
        QVERIFY2(lines.value(1).endsWith(QStringLiteral("\t\"Unknown Host \"")), qPrintable(lines.value(1)));
        // One header line, three machine lines, and the empty string after the last CRLF: 5.
        QCOMPARE(lines.size(), 5);  // three machines and the end of the last line
    }

    void theCancelButtonStopsPinging() {
        DisconnectedMachinesDialog window(port_, *tree_);
        window.load();
        window.show();
        child<QAction>(window, "aiPingAll")->trigger();
        auto* records = child<ThreadCancelStatusPane>(window, "pnlRecords");
        QVERIFY(window.pinging());
        QVERIFY(records->showButton());
        // The test reads the state at once after the click, without waiting, so stopping happens
        // during the click.
        QTest::mouseClick(records, Qt::LeftButton);
        QVERIFY(!window.pinging());
        QVERIFY(!window.working());
        QVERIFY(!child<QTimer>(window, "tmrPing")->isActive());
        QVERIFY(!records->showButton());
        QCOMPARE(child<CustomDrawStatusPane>(window, "pnlStatus")->caption(), QString());
        QVERIFY(child<QAction>(window, "aiPrint")->isEnabled());
        // Nothing more is written once stopped: only the first machine's first answer, at most.
        QTest::qWait(100);
        // Rows 1 and 2 are PC01 and PC02; the 100 ms wait leaves time for a late answer to show.
        QCOMPARE(shown(window, 1, DisconnectedMachinesDialog::PingResultColumn), QString());
        QCOMPARE(shown(window, 2, DisconnectedMachinesDialog::PingResultColumn), QString());
        QVERIFY(window.isVisible());
    }

    void pingSelectedTouchesOnlyTheSelectedRowAndClosingAsks() {
        bool windowShown = false;
        // The handler drives the window that show opens at the end of the test; windowShown tells
        // that it ran.
        qs::test::whenShown<DisconnectedMachinesDialog>(
            [&](DisconnectedMachinesDialog& w) {
                {
                    auto* grid = child<QAbstractItemView>(w, "grdMachines");
                    // Row 2 is PC02, the only row Ping Selected must touch.
                    grid->setCurrentIndex(grid->model()->index(2, 0));
                }
                child<QAction>(w, "aiPingSelected")->trigger();
                QVERIFY(w.pinging());

                QStringList asked;
                bool boxShown = false;
                qs::test::whenShown<ZynMsgDialog>(
                    [&](ZynMsgDialog& box) {
                        asked << child<QLabel>(box, "Message")->text();
                        QTest::mouseClick(box.button(MsgDlgBtn::No), Qt::LeftButton);
                    },
                    &boxShown);
                // Escape while pinging asks to stop; No leaves the window open and still pinging.
                QTest::keyClick(&w, Qt::Key_Escape);
                QVERIFY(boxShown);
                QCOMPARE(asked, QStringList{"Stop Pinging process?"});
                QVERIFY(w.isVisible());
                QVERIFY(w.pinging());

                // The rest of the run at a quicker pace, then a second run stopped by Yes.
                child<QTimer>(w, "tmrPing")->setInterval(5);
                QTRY_VERIFY_WITH_TIMEOUT(!w.pinging(), 20000);
                QCOMPARE(shown(w, 2, DisconnectedMachinesDialog::PingResultColumn),
                         times4(received("PC02"), ", "));
                // NOWHERE and PC01 were not selected, so their Ping Result cells stay empty.
                QCOMPARE(shown(w, 0, DisconnectedMachinesDialog::PingResultColumn), QString());
                QCOMPARE(shown(w, 1, DisconnectedMachinesDialog::PingResultColumn), QString());

                // Back to the one-second pace, so the second run is still going when close asks.
                child<QTimer>(w, "tmrPing")->setInterval(1000);
                child<QAction>(w, "aiPingAll")->trigger();
                QVERIFY(w.pinging());
                boxShown = false;
                qs::test::whenShown<ZynMsgDialog>(
                    [&](ZynMsgDialog& box) { QTest::mouseClick(box.button(MsgDlgBtn::Yes), Qt::LeftButton); },
                    &boxShown);
                // Closing while pinging asks again; Yes closes the window and stops both the run
                // and its timer.
                w.close();
                QVERIFY(boxShown);
                QVERIFY(!w.isVisible());
                QVERIFY(!w.pinging());
                QVERIFY(!child<QTimer>(w, "tmrPing")->isActive());
            },
            &windowShown);
        DisconnectedMachinesDialog::show(nullptr, port_, *tree_,
                                         qs::discovery::bits(qs::discovery::DataContent::Base));
        QVERIFY(windowShown);
    }

    void refreshTurnsTheReachedMachinesFromRed() {
        DisconnectedMachinesDialog window(port_, *tree_);
        window.load();
        window.show();
        child<QAction>(window, "aiRefreshAll")->trigger();
        QVERIFY(window.working());
        QVERIFY(child<ThreadCancelStatusPane>(window, "pnlRecords")->showButton());
        QTRY_VERIFY_WITH_TIMEOUT(!window.working(), 20000);
        // NOWHERE, not in the lab, stays at 32; PC01 and PC02 were reached and show 1.
        QCOMPARE(imageIndex(window, 0), 32);  // NOWHERE
        QCOMPARE(imageIndex(window, 1), 1);
        QCOMPARE(imageIndex(window, 2), 1);
        QVERIFY(!child<ThreadCancelStatusPane>(window, "pnlRecords")->showButton());
        QCOMPARE(child<CustomDrawStatusPane>(window, "pnlStatus")->caption(), QString());

        // The tree took the refreshed records: PC01 is no longer red there.
        DisconnectedMachinesDialog again(port_, *tree_);
        again.load();
        QStringList machines;
        for (int row = 0; row < again.rows()->rowCount(); ++row) machines << shown(again, row, 0);
        QCOMPARE(machines, QStringList{"NOWHERE"});
        QVERIFY(qs::test::nodeAt(tree_->machineTree(), {kLan, "CORP", "PC01"}) != kNoNode);
    }

    // The refresh worker connects each machine first (the box is ticked) and is held at PC02;
    // closing asks the refresh question, No keeps it going, Yes ends it without refreshing PC02
    // and without waiting on a refresh the window's thread will no longer run.
    void closingDuringARefreshAsksAndYesEndsIt() {
        bool windowShown = false;
        qs::test::whenShown<DisconnectedMachinesDialog>(
            [&](DisconnectedMachinesDialog& w) {
                // Opens the gate when the handler leaves, even when a failed check leaves it
                // early, so the worker is never left held at PC02.
                struct Reopen {
                    std::atomic<bool>& gate;
                    ~Reopen() { gate = true; }
                } reopen{pc02Open_};
                pc02Open_ = false;
                // With the box ticked, Refresh All first asks for credentials.
                child<QCheckBox>(w, "chkManualConnection")->setChecked(true);
                bool promptShown = false;
                qs::test::whenShown<EnterCredentialsDialog>(
                    [](EnterCredentialsDialog& p) {
                        child<QLineEdit>(p, "edtUserName")->setText("CORP\\admin");
                        child<QLineEdit>(p, "edtPassword")->setText("secret");
                        QTest::mouseClick(child<QPushButton>(p, "btnOK"), Qt::LeftButton);
                    },
                    &promptShown);
                child<QAction>(w, "aiRefreshAll")->trigger();
                // The prompt has already shown and been answered by the time the trigger returns.
                QVERIFY(promptShown);
                QVERIFY(w.working());
                // Both checks poll, as the worker thread moves the status and the row on; the
                // status names PC02, where the closed gate holds it.
                QTRY_COMPARE(child<CustomDrawStatusPane>(w, "pnlStatus")->caption(),
                             QStringLiteral("Processing: <RED>\\\\PC02</RED>"));
                // Row 1 is PC01, refreshed before the worker reached PC02.
                QTRY_COMPARE(imageIndex(w, 1), 1);

                QStringList asked;
                bool boxShown = false;
                qs::test::whenShown<ZynMsgDialog>(
                    [&](ZynMsgDialog& box) {
                        asked << child<QLabel>(box, "Message")->text();
                        QTest::mouseClick(box.button(MsgDlgBtn::No), Qt::LeftButton);
                    },
                    &boxShown);
                QTest::mouseClick(child<QPushButton>(w, "btnClose"), Qt::LeftButton);
                QVERIFY(boxShown);
                QCOMPARE(asked, QStringList{"Stop Refresh process?"});
                QVERIFY(w.isVisible());
                QVERIFY(w.working());

                boxShown = false;
                qs::test::whenShown<ZynMsgDialog>(
                    [&](ZynMsgDialog& box) {
                        // The gate is opened before Yes is pressed, so the lab call held on PC02
                        // can return.
                        pc02Open_ = true;
                        QTest::mouseClick(box.button(MsgDlgBtn::Yes), Qt::LeftButton);
                    },
                    &boxShown);
                QTest::mouseClick(child<QPushButton>(w, "btnClose"), Qt::LeftButton);
                QVERIFY(boxShown);
                QVERIFY(!w.isVisible());
                QVERIFY(!w.working());
            },
            &windowShown);
        DisconnectedMachinesDialog::show(nullptr, port_, *tree_,
                                         qs::discovery::bits(qs::discovery::DataContent::Base));
        QVERIFY(windowShown);

        // PC01 was refreshed before the close; PC02 was not.
        DisconnectedMachinesDialog again(port_, *tree_);
        again.load();
        QStringList machines;
        for (int row = 0; row < again.rows()->rowCount(); ++row) machines << shown(again, row, 0);
        // PC02 is still red in the tree, so its refresh was not applied; PC01's was.
        QCOMPARE(machines, (QStringList{"NOWHERE", "PC02"}));
    }

    void cancellingTheCredentialsPromptStartsNothing() {
        DisconnectedMachinesDialog window(port_, *tree_);
        window.load();
        window.show();
        child<QCheckBox>(window, "chkManualConnection")->setChecked(true);
        // The lab's count of WNetAddConnection2 calls before the prompt; it must not change once
        // the prompt is cancelled.
        const auto connectionsBefore = lab_.script().count("WNetAddConnection2");
        bool promptShown = false;
        qs::test::whenShown<EnterCredentialsDialog>(
            [&](EnterCredentialsDialog& prompt) {
                QCOMPARE(prompt.windowTitle(), QStringLiteral("Enter Credentials"));
                child<QLineEdit>(prompt, "edtUserName")->setText("CORP\\admin");
                child<QLineEdit>(prompt, "edtPassword")->setText("secret");
                QTest::mouseClick(child<QPushButton>(prompt, "btnCancel"), Qt::LeftButton);
            },
            &promptShown);
        child<QAction>(window, "aiRefreshAll")->trigger();
        QVERIFY(promptShown);
        // With the prompt cancelled no refresh runs: not working, no cancel button, and after 50
        // ms every row is still at 32.
        QVERIFY(!window.working());
        QVERIFY(!child<ThreadCancelStatusPane>(window, "pnlRecords")->showButton());
        QTest::qWait(50);
        for (int row = 0; row < window.rows()->rowCount(); ++row) QCOMPARE(imageIndex(window, row), 32);
        QCOMPARE(lab_.script().count("WNetAddConnection2"), connectionsBefore);
        QVERIFY(window.isVisible());
        QVERIFY(child<QAction>(window, "aiPrint")->isEnabled());
    }

    void credentialsPromptOkOnlyWithBothFieldsFilled() {
        struct Case {
            const char* user;
            const char* password;
            bool ok;
        };
        EnterCredentialsDialog prompt;
        auto* user = child<QLineEdit>(prompt, "edtUserName");
        auto* password = child<QLineEdit>(prompt, "edtPassword");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(child<QLabel>(prompt, "lblUserName")->text(), QStringLiteral("&User Name"));
        QCOMPARE(child<QLabel>(prompt, "lblPassword")->text(), QStringLiteral("&Password"));
        QCOMPARE(child<QPushButton>(prompt, "btnOK")->text(), QStringLiteral("&OK"));
        QCOMPARE(child<QPushButton>(prompt, "btnCancel")->text(), QStringLiteral("&Cancel"));
        // OK starts off, both fields being empty.
        QVERIFY(!child<QPushButton>(prompt, "btnOK")->isEnabled());
        // OK needs both fields to hold more than blanks: text of spaces only keeps it off, while
        // text padded with spaces turns it on.
        for (const Case& c :
             {Case{"admin", "pw", true}, Case{"", "pw", false}, Case{"admin", "", false},
              Case{"   ", "pw", false}, Case{"admin", "  ", false}, Case{" a ", " p ", true}}) {
            user->setText(QString::fromLatin1(c.user));
            password->setText(QString::fromLatin1(c.password));
            // On failure the message shows the user and password of the case.
            QVERIFY2(child<QPushButton>(prompt, "btnOK")->isEnabled() == c.ok,
                     qPrintable(QStringLiteral("%1/%2").arg(c.user, c.password)));
        }
        // OK hands over what was typed, as typed.
        bool shownPrompt = false;
        qs::test::whenShown<EnterCredentialsDialog>(
            [](EnterCredentialsDialog& p) {
                QTest::keyClicks(child<QLineEdit>(p, "edtUserName"), "CORP\\admin");
                QTest::keyClicks(child<QLineEdit>(p, "edtPassword"), "s3cret");
                QTest::mouseClick(child<QPushButton>(p, "btnOK"), Qt::LeftButton);
            },
            &shownPrompt);
        // ask returns the typed values when OK is pressed; the handler fills in the prompt that
        // ask opens.
        const auto typed = EnterCredentialsDialog::ask(nullptr);
        QVERIFY(shownPrompt);
        QVERIFY(typed.has_value());
        QCOMPARE(typed->userName, std::string("CORP\\admin"));
        // The password is read through reveal().
        QCOMPARE(std::string(typed->password.reveal()), std::string("s3cret"));
    }
};

// Creates the application the widgets need and runs each private slot as a test.
QTEST_MAIN(DisconnectedMachinesDialogTest)
#include "DisconnectedMachinesDialogTest.moc"
