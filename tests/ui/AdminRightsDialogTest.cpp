// "Have I Administrator Rights": the rows it opens with, each "Rights" box turning from greyed
// to the lab's answer while the check runs, opening nothing without a machine, and the stop
// question that every way of closing asks while the check works.

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app/ui/QtUiPort.h"
#include "discovery/ui/AdminRightsWindow.h"
#include "platform/Platform.h"
#include "support/LabFixture.h"
#include "ui/support/ExportDialog.h"
#include "ui/support/WidgetTestSupport.h"
#include "zyn/ui/StatusPanes.h"
#include "zyn/ui/ZynMsgDialog.h"

using namespace qs::discovery;
using qs::discovery::ui::AdminRightsDialog;
using qs::test::child;
using qs::zyn::MsgDlgBtn;
using qs::zyn::ui::CustomDrawStatusPane;
using qs::zyn::ui::ThreadCancelStatusPane;
using qs::zyn::ui::ZynMsgDialog;

namespace {

// Drives the administrator-rights window against a lab of five computers, where ADMIN01's Winlogon
// values make the operator CORP\admin. A script hook makes every lab call for PC02 spin until
// Gate::open is true, so a test can freeze the check with a known status and known partial
// results. Tests call load, then show; show starts the worker, and the tests poll captions, check
// states, the progress bar and action states. Tests that hold PC02 must open the gate before the
// window is destroyed, which Gate and OpenAtEnd handle.
constexpr const char* kLan = "Microsoft Windows Network";

// Holds the lab's answers for one computer until released; releases on leaving scope so a
// failed check never leaves a worker blocked in the window's destructor.
struct Gate {
    // Fixed: the workers read it while the test runs.
    const std::string computer = "PC02";
    // Starts open so that other lab calls, and PC02 when not held, pass straight through the hook.
    std::atomic<bool> open{false};
    // Opening the gate when the fixture ends lets any worker still waiting in the hook run to its
    // end.
    ~Gate() { open = true; }
};

// Declared after a window, opens the gate before the window's end waits for its worker.
struct OpenAtEnd {
    // Destroyed before a window declared earlier in the same scope, since locals end in reverse
    // order, so the gate is open when the window's destructor waits.
    Gate& gate;
    ~OpenAtEnd() { gate.open = true; }
};

// Reads the check state from rows(), which keeps the order machines were loaded in, not the grid's
// domain order. In the first test, row 0 is WG01, row 1 is PC01 and row 2 is PC02.
Qt::CheckState rights(const AdminRightsDialog& window, int row) {
    return window.rows()->item(row, AdminRightsDialog::RightsColumn)->checkState();
}

// Reads the texts the grid's own model shows, in display order, for comparison with the sorted
// listing.
QStringList shownColumn(AdminRightsDialog& window, int column) {
    const QAbstractItemModel* grid = child<QAbstractItemView>(window, "grdMachines")->model();
    QStringList texts;
    for (int row = 0; row < grid->rowCount(); ++row) texts << grid->index(row, column).data().toString();
    return texts;
}

}  // namespace

class AdminRightsDialogTest : public QObject {
    Q_OBJECT

    // The operator CORP\admin is a Domain Admin: an administrator on CORP's members, not on a
    // workgroup computer.
    qs::test::LabFixture lab_;
    // Built only after the lab's computers and hook are set up, so the platform in force sees
    // them. It is reset in cleanupTestCase after the gate opens.
    std::unique_ptr<qs::platform::ScopedPlatform> platform_;
    Gate gate_;
    qs::app::ui::QtUiPort port_;

    // From now on the lab's answers for PC02 wait until the gate opens.
    void holdPc02() { gate_.open = false; }

private slots:
    void initTestCase() {
        lab_.computer("ADMIN01").reg(
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon]\n"
            "\"DefaultUserName\"=\"admin\"\n\"DefaultDomainName\"=\"CORP\"\n");
        lab_.computer("PC01");
        lab_.computer("PC02");
        lab_.computer("PC03");
        lab_.computer("WG01").workgroup("WORKGROUP");
        gate_.open = true;
        // The hook only delays. For calls naming gate_.computer it sleeps in 1 ms steps until the
        // gate opens, then returns nullopt and adds no status of its own.
        lab_.script().addHook(
            [this](const qs::platform::lab::LabCall& call) -> std::optional<qs::platform::Status> {
                if (call.computer == gate_.computer)
                    while (!gate_.open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return std::nullopt;
            });
        platform_ = std::make_unique<qs::platform::ScopedPlatform>(lab_.platform());
    }

    void cleanupTestCase() {
        // Opened before the platform goes, so no worker still spinning in the hook outlives the
        // lab it calls into.
        gate_.open = true;
        platform_.reset();
    }

    void threeMachinesTurnFromGreyedToTheLabsAnswers() {
        holdPc02();
        AdminRightsDialog window(port_);
        OpenAtEnd release{gate_};
        // Loaded in the order WG01, PC01, PC02. That order is what rows() keeps, and it is also
        // the order the worker checks them in.
        QVERIFY(window.load(
            {{1, kLan, "WORKGROUP", "WG01"}, {2, kLan, "CORP", "PC01"}, {3, kLan, "CORP", "PC02"}}));

        QCOMPARE(window.windowTitle(), QStringLiteral("Have I Administrator Rights"));
        QCOMPARE(child<QLabel>(window, "lblHeaderTitle")->text(),
                 QStringLiteral("Query for administrator rights"));
        QCOMPARE(child<QLabel>(window, "lblHeaderText")->text(),
                 QStringLiteral("Check if you have administrator privilege to remote computer."));
        auto* records = child<ThreadCancelStatusPane>(window, "pnlRecords");
        auto* status = child<CustomDrawStatusPane>(window, "pnlStatus");
        auto* progress = child<QProgressBar>(window, "pbProgress");
        QCOMPARE(records->caption(), QStringLiteral("3 Records"));
        QStringList titles;
        for (int column = 0; column < AdminRightsDialog::ColumnCount; ++column)
            titles << child<QAbstractItemView>(window, "grdMachines")
                          ->model()
                          ->headerData(column, Qt::Horizontal)
                          .toString();
        QCOMPARE(titles, (QStringList{"Machine", "Rights", "Provider", "Domain"}));
        // By domain, machines of one domain in the order they came.
        QCOMPARE(shownColumn(window, AdminRightsDialog::MachineColumn),
                 (QStringList{"PC01", "PC02", "WG01"}));
        QCOMPARE(shownColumn(window, AdminRightsDialog::DomainColumn),
                 (QStringList{"CORP", "CORP", "WORKGROUP"}));
        for (int row = 0; row < 3; ++row) {
            // Greyed means unknown: each box starts partially checked and cannot be toggled by the
            // user.
            QCOMPARE(rights(window, row), Qt::PartiallyChecked);
            QVERIFY(!(window.rows()->item(row, AdminRightsDialog::RightsColumn)->flags() &
                      Qt::ItemIsUserCheckable));
        }
        QVERIFY(!window.working());
        QVERIFY(!records->showButton());

        // Showing the window starts the check; it stops at PC02 until the gate opens.
        window.show();
        QTRY_COMPARE(status->caption(), QStringLiteral("Processing: <RED>\\\\PC02</RED>"));
        // WG01 (row 0) and PC01 (row 1) are done while PC02 waits. CORP\admin is a Domain Admin,
        // so PC01 is Checked and the workgroup computer is Unchecked.
        QTRY_COMPARE(rights(window, 1), Qt::Checked);
        QCOMPARE(rights(window, 0), Qt::Unchecked);
        QCOMPARE(rights(window, 2), Qt::PartiallyChecked);
        QVERIFY(window.working());
        QVERIFY(records->showButton());
        // Two of three machines finished: 2 / 3 = 66.7, shown as 67.
        QCOMPARE(progress->value(), 67);
        for (const char* busy : {"aiPrint", "aiPrintPreview", "aiSaveAs"})
            QVERIFY2(!child<QAction>(window, busy)->isEnabled(), busy);

        // Releasing PC02 lets the worker finish. The window then clears the status, resets
        // progress to 0 and turns the print and save actions back on.
        gate_.open = true;
        QTRY_VERIFY(!window.working());
        QCOMPARE(rights(window, 2), Qt::Checked);
        QCOMPARE(rights(window, 1), Qt::Checked);
        QCOMPARE(rights(window, 0), Qt::Unchecked);
        QCOMPARE(status->caption(), QString());
        QCOMPARE(progress->value(), 0);
        QVERIFY(!records->showButton());
        QCOMPARE(records->caption(), QStringLiteral("3 Records"));
        for (const char* idle : {"aiPrint", "aiPrintPreview", "aiSaveAs"})
            QVERIFY2(child<QAction>(window, idle)->isEnabled(), idle);
        QVERIFY(window.isVisible());

        // "Save &As..." writes the grid as shown in the chosen type: the Excel worksheet, a
        // bare name getting its extension, the rights as booleans.
        QTemporaryDir dir;
        QCOMPARE(
            qs::test::exportThroughDialog(*child<QAction>(window, "aiSaveAs"), dir.filePath("rights"), 3),
            qs::test::saveAsTypes());
        // The worksheet follows the grid's shown order, PC01, PC02, WG01, not load order. The
        // Rights column is written as 1 or 0.
        QCOMPARE(qs::test::xmlElementTexts(dir.filePath("rights.xls"), QStringLiteral("Data")),
                 (QStringList{"Machine", "Rights", "Provider", "Domain", "PC01", "1", kLan, "CORP", "PC02",
                              "1", kLan, "CORP", "WG01", "0", kLan, "WORKGROUP"}));
    }

    void noMachineOpensNothing() {
        AdminRightsDialog unloaded(port_);
        // An empty list is refused, and the window gets no rows.
        QVERIFY(!unloaded.load({}));
        QCOMPARE(unloaded.rows()->rowCount(), 0);

        // A window that opened anyway is closed by the poll, so the fault shows as a failure
        // rather than a test that never returns.
        bool opened = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            if (auto* shown = qobject_cast<AdminRightsDialog*>(QApplication::activeModalWidget())) {
                opened = true;
                shown->close();
            }
        });
        poll.start(10);
        // With no machines, the static show must return without opening a modal window. The 10 ms
        // poll gets five chances within the 50 ms wait to catch one.
        AdminRightsDialog::show(nullptr, port_, {});
        QTest::qWait(50);
        QVERIFY(!opened);
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<AdminRightsDialog*>(top) || !top->isVisible());
    }

    void everyWayOfClosingAsksWhileWorkingAndNoKeepsItWorking() {
        using Act = std::function<void(AdminRightsDialog&)>;
        struct Case {
            const char* name;
            Act close;
        };
        // Each case is one route to closing. All four must reach the same stop question.
        const Case cases[] = {
            {"Esc", [](AdminRightsDialog& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
            {"Close button",
             [](AdminRightsDialog& w) {
                 QTest::mouseClick(child<QPushButton>(w, "btnClose"), Qt::LeftButton);
             }},
            {"File Close", [](AdminRightsDialog& w) { child<QAction>(w, "aiClose")->trigger(); }},
            {"title bar", [](AdminRightsDialog& w) { w.close(); }},
        };
        const std::vector<ToolMachine> machines{
            {1, kLan, "CORP", "PC01"}, {2, kLan, "CORP", "PC02"}, {3, kLan, "CORP", "PC03"}};
        for (const Case& c : cases) {
            // Held again on every pass, since the previous case left the gate open.
            holdPc02();
            bool windowShown = false;
            // The callback runs while the static show below holds the window open. It does the
            // whole close sequence inside it, and show returns only when the window has gone.
            qs::test::whenShown<AdminRightsDialog>(
                [&](AdminRightsDialog& w) {
                    // A failed check leaves here with the worker still held.
                    OpenAtEnd release{gate_};
                    auto* status = child<CustomDrawStatusPane>(w, "pnlStatus");
                    QTRY_COMPARE(status->caption(), QStringLiteral("Processing: <RED>\\\\PC02</RED>"));

                    QStringList asked;
                    bool boxShown = false;
                    qs::test::whenShown<ZynMsgDialog>(
                        [&](ZynMsgDialog& box) {
                            asked << child<QLabel>(box, "Message")->text();
                            QVERIFY(box.button(MsgDlgBtn::Yes));
                            // Answering No must leave the window open, the worker still held at
                            // PC02 and the status unchanged.
                            QTest::mouseClick(box.button(MsgDlgBtn::No), Qt::LeftButton);
                        },
                        &boxShown);
                    c.close(w);
                    QVERIFY2(boxShown, c.name);
                    QCOMPARE(asked, QStringList{"Stop process?"});
                    QVERIFY2(w.isVisible(), c.name);
                    QVERIFY2(w.working(), c.name);
                    QCOMPARE(status->caption(), QStringLiteral("Processing: <RED>\\\\PC02</RED>"));

                    // Yes stops the check before the last machine and lets the window go.
                    boxShown = false;
                    qs::test::whenShown<ZynMsgDialog>(
                        [&](ZynMsgDialog& box) {
                            // The gate opens before Yes is pressed, so the held PC02 call can
                            // return and the worker can see the stop request. Otherwise the window
                            // would wait on a worker that never ends.
                            gate_.open = true;
                            QTest::mouseClick(box.button(MsgDlgBtn::Yes), Qt::LeftButton);
                        },
                        &boxShown);
                    c.close(w);
                    QVERIFY2(boxShown, c.name);
                    QVERIFY2(!w.isVisible(), c.name);
                    QVERIFY(!w.working());
                    // PC01 was checked before the hold. PC03, the last machine, was never reached,
                    // so it stays greyed.
                    QCOMPARE(rights(w, 0), Qt::Checked);
                    QCOMPARE(rights(w, 2), Qt::PartiallyChecked);
                },
                &windowShown);
            // Three CORP machines are checked in the order PC01, PC02, PC03. PC02 is held, so the
            // check is always still working when the callback asks to close.
            AdminRightsDialog::show(nullptr, port_, machines);
            QVERIFY2(windowShown, c.name);
        }
    }

    void closingWhenTheCheckHasEndedAsksNothing() {
        AdminRightsDialog window(port_);
        // Only PC01 is loaded and no hold is set, so the check runs to its end without waiting.
        QVERIFY(window.load({{1, kLan, "CORP", "PC01"}}));
        window.show();
        QTRY_COMPARE(rights(window, 0), Qt::Checked);
        QTRY_VERIFY(!window.working());
        bool asked = false;
        QTimer poll;
        // Any stop question would appear as a modal message box. The poll records and closes it,
        // so the test fails instead of hanging.
        connect(&poll, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<ZynMsgDialog*>(QApplication::activeModalWidget())) {
                asked = true;
                box->close();
            }
        });
        poll.start(10);
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!asked);
        QVERIFY(!window.isVisible());
    }

    void theCancelButtonStopsTheCheck() {
        holdPc02();
        AdminRightsDialog window(port_);
        OpenAtEnd release{gate_};
        QVERIFY(
            window.load({{1, kLan, "CORP", "PC01"}, {2, kLan, "CORP", "PC02"}, {3, kLan, "CORP", "PC03"}}));
        window.show();
        auto* records = child<ThreadCancelStatusPane>(window, "pnlRecords");
        QTRY_COMPARE(child<CustomDrawStatusPane>(window, "pnlStatus")->caption(),
                     QStringLiteral("Processing: <RED>\\\\PC02</RED>"));
        QVERIFY(records->showButton());
        // Clicking the records pane while it shows its button asks the worker to stop. The status
        // caption is cleared at once, before the held call returns.
        QTest::mouseClick(records, Qt::LeftButton);
        QCOMPARE(child<CustomDrawStatusPane>(window, "pnlStatus")->caption(), QString());
        // The held PC02 call is released only after the stop, so the worker ends without starting
        // PC03.
        gate_.open = true;
        QTRY_VERIFY(!window.working());
        QVERIFY(!records->showButton());
        QCOMPARE(rights(window, 0), Qt::Checked);
        QCOMPARE(rights(window, 2), Qt::PartiallyChecked);
        // Unlike closing, cancelling keeps the window open.
        QVERIFY(window.isVisible());
    }
};

QTEST_MAIN(AdminRightsDialogTest)
#include "AdminRightsDialogTest.moc"
