// "Add Machines via IP-Range": its texts and preset names, the enabling of the address fields,
// "Get Host Name(s)" and OK, the grid filling while the worker walks a lab's reverse zone, the
// busy state, OK adding only the new names as red machines, and closing while the walk runs.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>
#include <thread>

#include "app/ui/QtUiPort.h"
#include "discovery/MachineData.h"
#include "discovery/ui/AddMachinesViaIpRangeWindow.h"
#include "platform/Platform.h"
#include "support/LabFixture.h"
#include "ui/support/ExportDialog.h"
#include "ui/support/MachineRecords.h"
#include "ui/support/TabOrder.h"
#include "ui/support/WidgetTestSupport.h"
#include "zyn/MsgBox.h"
#include "zyn/ui/StatusPanes.h"

using namespace qs::discovery;
using qs::discovery::ui::AddMachinesViaIpRangeWindow;
using qs::test::addMachineRecord;
using qs::test::child;

namespace {

// The LAN provider's name, under which the lab's reverse zone is walked.
constexpr const char* kLanman = "Microsoft Windows Network";

// Fills the four octet boxes of one address. The address is "From" or "To", giving names edFrom1
// to edFrom4 or edTo1 to edTo4, filled from segments in order.
void setAddress(QWidget& window, const char* address, const IpSegments& segments) {
    for (int i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("ed%1%2").arg(QLatin1String(address)).arg(i + 1);
        child<QLineEdit>(window, name.toUtf8().constData())
            ->setText(QString::number(segments[static_cast<std::size_t>(i)]));
    }
}

// Collects the texts of one grid column row by row, so a whole column can be compared at once.
QStringList column(const QStandardItemModel& model, int col) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row) texts << model.item(row, col)->text();
    return texts;
}

// Reads one cell of the machine table as text, to check the record OK wrote.
std::string text(const qs::zyn::MemTable& table, std::size_t row, MachineColumn col) {
    return MachineRowText(table, row, col);
}

}  // namespace

// The lab fixture supplies the platform and its reverse DNS answers, and port_ is the UI port
// every window is built with. presenter_ records message boxes through scoped_ and answers them
// with what the test pushes.
class AddMachinesViaIpRangeWindowTest : public QObject {
    Q_OBJECT

    qs::test::LabFixture lab_;
    std::unique_ptr<qs::platform::ScopedPlatform> platform_;
    std::unique_ptr<qs::app::ui::QtUiPort> port_;
    qs::zyn::ScriptedMsgBoxPresenter presenter_;
    std::unique_ptr<qs::zyn::ScopedMsgBoxPresenter> scoped_;

    // Each reverse lookup of the lab takes this long, so a walk can be caught while it runs.
    void slowLookups(std::chrono::milliseconds each) {
        // The hook sees every lab call but sleeps only on gethostbyaddr, and returns no status of
        // its own.
        lab_.script().addHook(
            [each](const qs::platform::lab::LabCall& call) -> std::optional<qs::platform::Status> {
                if (call.call == "gethostbyaddr") std::this_thread::sleep_for(each);
                return std::nullopt;
            });
    }

private slots:
    void initTestCase() {
        // Five reverse names. Cut at the first dot and upper-cased, .1 and .2 both give PC07, .3
        // gives a name with a backslash, .7 is a bare name, and .9 lies past the 1 to 8 range most
        // walks use. The table is set before the platform is built from the lab.
        lab_.labJson()["dns"]["reverse"] = {{"10.1.0.1", "pc07.corp.example"},
                                            {"10.1.0.2", "PC07.other.example"},
                                            {"10.1.0.3", "evil\\share.corp"},
                                            {"10.1.0.7", "pc08"},
                                            {"10.1.0.9", "pc09.corp.example"}};
        // Platform, port and presenter stay installed for the whole run.
        platform_ = std::make_unique<qs::platform::ScopedPlatform>(lab_.platform());
        port_ = std::make_unique<qs::app::ui::QtUiPort>();
        scoped_ = std::make_unique<qs::zyn::ScopedMsgBoxPresenter>(presenter_);
    }

    void cleanupTestCase() {
        scoped_.reset();
        port_.reset();
        platform_.reset();
    }

    // Drops scripted answers so one test's answers do not reach the next.
    void cleanup() { lab_.script().clearAnswers(); }

    void showsTheProgramsTexts() {
        // Provider P and domain D are given, so only the address fields decide the buttons.
        AddMachinesViaIpRangeWindow window(*port_, ProviderDomainChoice{{"P"}, {"D"}, "P", "D"});
        QCOMPARE(window.windowTitle(), QStringLiteral("Add Machines via IP-Range"));
        QCOMPARE(child<QLabel>(window, "lblHeaderTitle")->text(),
                 QStringLiteral("Add computers via ip-range"));
        QCOMPARE(child<QLabel>(window, "lblHeaderText")->text(),
                 QStringLiteral("Fetch computers from a range of ip addresses."));
        QCOMPARE(child<QLabel>(window, "lblProvider")->text(), QStringLiteral("Provider"));
        QCOMPARE(child<QLabel>(window, "lblDomain")->text(), QStringLiteral("Domain/Workgroup"));
        QCOMPARE(child<QLabel>(window, "lblFrom")->text(), QStringLiteral("From:"));
        QCOMPARE(child<QLabel>(window, "lblTo")->text(), QStringLiteral("To:"));
        QCOMPARE(child<QPushButton>(window, "btnGetHostNames")->text(), QStringLiteral("Get Host Name(s)"));
        QCOMPARE(child<QPushButton>(window, "btnOK")->text(), QStringLiteral("OK"));
        // The record count starts at zero.
        QCOMPARE(child<qs::zyn::ui::ThreadCancelStatusPane>(window, "pnlRecords")->caption(),
                 QStringLiteral("0 Records"));
        const QAbstractItemModel* grid = child<QAbstractItemView>(window, "grdMachines")->model();
        QStringList titles;
        for (int i = 0; i < grid->columnCount(); ++i)
            titles << grid->headerData(i, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"Provider", "Domain", "Machine"}));
        // OK stays disabled until a walk has listed names.
        QVERIFY(!child<QPushButton>(window, "btnOK")->isEnabled());
        // Setting both addresses enables Get Host Name(s) so it joins the tab chain, while the
        // disabled OK stays out of it.
        setAddress(window, "From", {10, 0, 0, 1});
        setAddress(window, "To", {10, 0, 0, 2});
        QCOMPARE(qs::test::tabOrder(window, "cbProvider"),
                 (QStringList{"cbProvider", "cbDomain", "edFrom1", "edFrom2", "edFrom3", "edFrom4", "edTo1",
                              "edTo2", "edTo3", "edTo4", "btnGetHostNames", "grdMachines"}));
    }

    void aRefusedNameIsNotListedAndSaysWhy() {
        AddMachinesViaIpRangeWindow window(*port_,
                                           ProviderDomainChoice{{kLanman}, {"CORP"}, kLanman, "CORP"});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A single address, 10.1.0.3. Its reverse name evil\share.corp gives EVIL\SHARE after the
        // cut at the first dot and upper-casing.
        setAddress(window, "From", {10, 1, 0, 3});
        setAddress(window, "To", {10, 1, 0, 3});
        QTest::mouseClick(child<QPushButton>(window, "btnGetHostNames"), Qt::LeftButton);
        // The walk runs on a worker, so the test polls IsBusy for up to ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!window.logic().IsBusy(), 10000);
        QCOMPARE(window.rows()->rowCount(), 0);
        QVERIFY(!child<QPushButton>(window, "btnOK")->isEnabled());
        const QString status = child<qs::zyn::ui::CustomDrawStatusPane>(window, "pnlStatus")->caption();
        // The refused name leaves no row, and the status pane names the address and the refused
        // name.
        QCOMPARE(status, QStringLiteral("10.1.0.3: Invalid machine name: EVIL\\SHARE"));
    }

    void presetFromTheFocusedMachineWithFocusByDomain() {
        EnumTreeListData data;
        addMachineRecord(data, "Other Net", "WORK", "PC01");
        // Record 0 has a full network; record 1, LOOSE, has an empty provider and domain.
        addMachineRecord(data, "", "", "LOOSE");
        struct Case {
            std::optional<std::size_t> focused;
            const char* provider;
            const char* domain;
            const char* focus;
        };
        // Focused record 0 presets Other Net/WORK, and focus goes to the first address box. LOOSE,
        // or no record, falls back to the LAN provider with an empty domain, and focus goes to the
        // domain box.
        const Case cases[] = {{0, "Other Net", "WORK", "edFrom1"},
                              {1, kLanman, "", "cbDomain"},
                              {std::nullopt, kLanman, "", "cbDomain"}};
        for (const Case& c : cases) {
            AddMachinesViaIpRangeWindow window(*port_, AddWindowChoice(data.machineTable(), c.focused));
            QComboBox* provider = child<QComboBox>(window, "cbProvider");
            QCOMPARE(provider->currentText(), QString::fromLatin1(c.provider));
            QCOMPARE(child<QComboBox>(window, "cbDomain")->currentText(), QString::fromLatin1(c.domain));
            // The preset provider must also be among the list items, not only in the edit text.
            QVERIFY(provider->findText(QString::fromLatin1(c.provider)) >= 0);
            window.show();
            QVERIFY(QTest::qWaitForWindowActive(&window));
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            // An editable combo box passes focus to its inner line edit, so the combo box's name
            // is read from the parent.
            const QString shown = qobject_cast<QComboBox*>(focused->parentWidget())
                                      ? focused->parentWidget()->objectName()
                                      : focused->objectName();
            QCOMPARE(shown, QString::fromLatin1(c.focus));
        }
    }

    void enablesFieldsAndGetHostNamesByTheirRules() {
        AddMachinesViaIpRangeWindow window(*port_, ProviderDomainChoice{{"P"}, {"D"}, "P", "D"});
        QComboBox* provider = child<QComboBox>(window, "cbProvider");
        QComboBox* domain = child<QComboBox>(window, "cbDomain");
        auto* get = child<QPushButton>(window, "btnGetHostNames");
        struct Case {
            const char* provider;
            const char* domain;
            IpSegments from, to;
            bool fields, get;
        };
        const Case cases[] = {
            {"P", "D", {10, 0, 0, 1}, {10, 0, 0, 9}, true, true},
            {"", "D", {10, 0, 0, 1}, {10, 0, 0, 9}, false, true},
            {"P", "", {0, 0, 0, 0}, {10, 0, 0, 9}, false, false},
            {"P", "D", {10, 0, 0, 1}, {0, 0, 0, 0}, true, false},
            {"P", "D", {0, 0, 0, 5}, {0, 0, 0, 5}, true, true},
        };
        for (const Case& c : cases) {
            provider->setEditText(QString::fromLatin1(c.provider));
            domain->setEditText(QString::fromLatin1(c.domain));
            setAddress(window, "From", c.from);
            setAddress(window, "To", c.to);
            for (const char* name : {"lblFrom", "lblTo", "edFrom1", "edFrom4", "edTo1", "edTo4"})
                QCOMPARE(child<QWidget>(window, name)->isEnabled(), c.fields);
            QCOMPARE(get->isEnabled(), c.get);
        }
    }

    void listsTheNamesAndOkAddsOnlyTheNewOnesAsRedMachines() {
        EnumTreeListData data;
        addMachineRecord(data, kLanman, "CORP", "PC08");  // already known: not added again
        addMachineRecord(data, kLanman, "LAB", "PC07");   // another domain: no match
        // 5 ms per lookup keeps the walk running long enough to be caught busy right after the
        // click.
        slowLookups(std::chrono::milliseconds(5));

        bool answered = false;
        // whenShown drives the window that addMachines shows, and answered records that the lambda
        // ran.
        qs::test::whenShown<AddMachinesViaIpRangeWindow>(
            [](AddMachinesViaIpRangeWindow& window) {
                child<QComboBox>(window, "cbDomain")->setEditText(QStringLiteral("CORP"));
                setAddress(window, "From", {10, 1, 0, 1});
                setAddress(window, "To", {10, 1, 0, 8});
                auto* get = child<QPushButton>(window, "btnGetHostNames");
                auto* ok = child<QPushButton>(window, "btnOK");
                auto* records = child<qs::zyn::ui::ThreadCancelStatusPane>(window, "pnlRecords");
                QTest::mouseClick(get, Qt::LeftButton);
                // Busy: no second walk, no OK, no printing, the cancel button shows.
                QVERIFY(window.logic().IsBusy());
                QVERIFY(!get->isEnabled());
                QVERIFY(!ok->isEnabled());
                QVERIFY(!child<QAction>(window, "aiPrint")->isEnabled());
                QVERIFY(!child<QAction>(window, "aiPrintPreview")->isEnabled());
                QVERIFY(!child<QAction>(window, "aiSaveAs")->isEnabled());
                QVERIFY(records->showButton());
                QTRY_VERIFY_WITH_TIMEOUT(!window.logic().IsBusy(), 10000);
                QVERIFY(get->isEnabled());
                QVERIFY(child<QAction>(window, "aiPrint")->isEnabled());
                QVERIFY(!records->showButton());
                // Three rows: the grid lists every name found, PC08 included though it is known
                // already.
                QCOMPARE(records->caption(), QStringLiteral("3 Records"));
                QCOMPARE(child<qs::zyn::ui::CustomDrawStatusPane>(window, "pnlStatus")->caption(), QString());
                const QStandardItemModel& rows = *window.rows();
                QCOMPARE(column(rows, 0), (QStringList{kLanman, kLanman, kLanman}));
                QCOMPARE(column(rows, 1), (QStringList{"CORP", "CORP", "CORP"}));
                // PC07 appears twice, from .1 and .2, then PC08 from .7, all in the domain typed.
                QCOMPARE(column(rows, 2), (QStringList{"PC07", "PC07", "PC08"}));

                // A processed-machines window: "Save &As..." writes the names found (HTML here).
                QStringList items;
                for (QAction* action : child<QMenu>(window, "menuFile")->actions())
                    if (!action->isSeparator()) items << action->text();
                QCOMPARE(items, (QStringList{"Save &As...", "&Print...", "P&rint Preview", "&Close"}));
                QTemporaryDir dir;
                // Saves through the dialog with type index 1, which writes found.html. The types
                // the dialog offered must match saveAsTypes().
                QCOMPARE(qs::test::exportThroughDialog(*child<QAction>(window, "aiSaveAs"),
                                                       dir.filePath("found"), 1),
                         qs::test::saveAsTypes());
                QFile html(dir.filePath("found.html"));
                QVERIFY(html.open(QIODevice::ReadOnly));
                const QByteArray page = html.readAll();
                // The page holds every listed row, duplicates included: PC07 twice and PC08 once.
                QCOMPARE(page.count("<td>PC07</td>"), 2);
                QCOMPARE(page.count("<td>PC08</td>"), 1);
                QVERIFY(ok->isEnabled());
                QTest::mouseClick(ok, Qt::LeftButton);
            },
            &answered);
        // Runs the window with no focused record and returns how many records OK added.
        const std::optional<std::size_t> added =
            AddMachinesViaIpRangeWindow::addMachines(nullptr, *port_, data, std::nullopt);
        QVERIFY(answered);
        // Of PC07, PC07 and PC08 in CORP, PC08 is known and the second PC07 repeats the first,
        // while the known PC07 is in LAB. So one record is added, making three.
        QCOMPARE(added, std::optional<std::size_t>(1));
        const qs::zyn::MemTable& table = data.machineTable();
        QCOMPARE(table.recordCount(), std::size_t{3});
        // The new record is row 2, after the two made at the start.
        QCOMPARE(text(table, 2, colMachineName), std::string("PC07"));
        QCOMPARE(text(table, 2, colDomainName), std::string("CORP"));
        QCOMPARE(text(table, 2, colProviderName), std::string(kLanman));
        const auto flags = std::get<std::int64_t>(table.value(2, colDataContentFlag));
        QCOMPARE(flags, std::int64_t{0x80001});

        // Esc answers nothing and adds nothing, even with names listed.
        answered = false;
        qs::test::whenShown<AddMachinesViaIpRangeWindow>(
            [](AddMachinesViaIpRangeWindow& window) {
                child<QComboBox>(window, "cbDomain")->setEditText(QStringLiteral("CORP"));
                setAddress(window, "From", {10, 1, 0, 9});
                setAddress(window, "To", {10, 1, 0, 9});
                QTest::mouseClick(child<QPushButton>(window, "btnGetHostNames"), Qt::LeftButton);
                QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(window, "btnOK")->isEnabled(), 10000);
                QTest::keyClick(&window, Qt::Key_Escape);
            },
            &answered);
        // Esc makes addMachines return no value and leaves the table at three records.
        QVERIFY(!AddMachinesViaIpRangeWindow::addMachines(nullptr, *port_, data, std::nullopt).has_value());
        QVERIFY(answered);
        QCOMPARE(table.recordCount(), std::size_t{3});
    }

    void cancelStopsTheWalkKeepingWhatWasFound() {
        // 20 ms per lookup stretches a 250-address walk to about five seconds, so the cancel lands
        // mid-walk.
        slowLookups(std::chrono::milliseconds(20));
        AddMachinesViaIpRangeWindow window(*port_,
                                           ProviderDomainChoice{{kLanman}, {"CORP"}, kLanman, "CORP"});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        setAddress(window, "From", {10, 1, 0, 1});
        setAddress(window, "To", {10, 1, 0, 250});
        QTest::mouseClick(child<QPushButton>(window, "btnGetHostNames"), Qt::LeftButton);
        // Let it pass the first named addresses, then cancel.
        QTRY_VERIFY_WITH_TIMEOUT(window.rows()->rowCount() >= 2, 10000);
        auto* records = child<qs::zyn::ui::ThreadCancelStatusPane>(window, "pnlRecords");
        // Emitting buttonClick acts as a press of the pane's cancel button.
        emit records->buttonClick();
        // The walk must end within three seconds, far short of the rest of the range.
        QTRY_VERIFY_WITH_TIMEOUT(!window.logic().IsBusy(), 3000);
        // Rows already listed are kept: .1 and .2 at least, and .7 if it was reached, so two or
        // three.
        QVERIFY(window.rows()->rowCount() >= 2);
        QVERIFY(window.rows()->rowCount() < 4);  // 10.1.0.9 is far beyond the stop
        // What was found before the cancel can still be added with OK.
        QVERIFY(child<QPushButton>(window, "btnOK")->isEnabled());
    }

    void closingWhileTheWalkRunsAsksStopProcess() {
        slowLookups(std::chrono::milliseconds(20));
        AddMachinesViaIpRangeWindow window(*port_,
                                           ProviderDomainChoice{{kLanman}, {"CORP"}, kLanman, "CORP"});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        setAddress(window, "From", {10, 1, 0, 1});
        setAddress(window, "To", {10, 1, 0, 250});
        QTest::mouseClick(child<QPushButton>(window, "btnGetHostNames"), Qt::LeftButton);
        // Checked right after the click, while the 20 ms lookups keep the walk running.
        QVERIFY(window.logic().IsBusy());

        const std::size_t before = presenter_.requests().size();
        // Answers are taken in order: No for the Esc, then Yes for the close.
        presenter_.push({qs::zyn::kMrNo, false});
        QTest::keyClick(&window, Qt::Key_Escape);
        // No keeps the window open and the walk going.
        QVERIFY(window.isVisible());
        QVERIFY(window.logic().IsBusy());
        presenter_.push({qs::zyn::kMrYes, false});
        window.close();
        QVERIFY(!window.isVisible());
        const auto requests = presenter_.requests();
        // Exactly two questions were asked, the last one titled with the window's title.
        QCOMPARE(requests.size(), before + 2);
        QCOMPARE(requests.back().message, std::string("Stop process?"));
        QCOMPARE(requests.back().title, std::string("Add Machines via IP-Range"));
        // The walk ends soon after, without waiting for the rest of the range.
        QTRY_VERIFY_WITH_TIMEOUT(!window.logic().IsBusy(), 3000);

        // Closing an idle window asks nothing.
        AddMachinesViaIpRangeWindow idle(*port_, ProviderDomainChoice{{"P"}, {"D"}, "P", "D"});
        idle.show();
        // With no walk running, close hides the window without asking, so the count stays at
        // before + 2.
        idle.close();
        QVERIFY(!idle.isVisible());
        QCOMPARE(presenter_.requests().size(), before + 2);
    }
};

QTEST_MAIN(AddMachinesViaIpRangeWindowTest)
#include "AddMachinesViaIpRangeWindowTest.moc"
