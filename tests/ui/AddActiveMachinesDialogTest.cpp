// "Add Active Machines to Queue": its texts, the run that starts once the window is up (OK and
// Cancel waiting for it, the red "Stop Pinging"), OK only after an answer, a second run asking
// only the silent machines, Cancel and Esc handing over nothing, and the "Ping Timeout" kept in
// range and remembered in the user's store.

#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "app/UserRegistry.h"
#include "app/ui/QtUiPort.h"
#include "discovery/ui/AddActiveMachinesDialog.h"
#include "platform/Platform.h"
#include "platform/UserStore.h"
#include "support/LabFixture.h"
#include "ui/support/TabOrder.h"
#include "ui/support/WidgetTestSupport.h"

using qs::discovery::PingTimeoutPreference;
using qs::discovery::ToolMachine;
using qs::discovery::ui::AddActiveMachinesDialog;
using qs::test::child;

namespace {

const ToolMachine kPc01{7, "Microsoft Windows Network", "CORP", "PC01"};
const ToolMachine kLate{8, "Microsoft Windows Network", "CORP", "LATE"};
const ToolMachine kSlow{9, "Microsoft Windows Network", "CORP", "SLOW"};

constexpr const char* kPreferencesKey = "Software\\Quillsend\\Quillsend";

// Holds every echo request in the lab until released (or until the holder goes), so a test can
// look at the dialog while a run is going.
class EchoHold {
public:
    explicit EchoHold(qs::platform::lab::LabScript& script) : script_(script) {
        auto open = open_;
        auto held = held_;
        id_ = script_.addHook(
            [open, held](const qs::platform::lab::LabCall& call) -> std::optional<qs::platform::Status> {
                if (call.call == "IcmpSendEcho") {
                    ++*held;
                    while (!*open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                return std::nullopt;
            });
    }
    ~EchoHold() {
        release();
        script_.removeHook(id_);
    }
    void release() { *open_ = true; }
    // Echo requests that reached the hold so far.
    int held() const { return *held_; }

private:
    qs::platform::lab::LabScript& script_;
    std::shared_ptr<std::atomic<bool>> open_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> held_ = std::make_shared<std::atomic<int>>(0);
    qs::platform::lab::LabScript::HookId id_ = 0;
};

bool shownActive(const AddActiveMachinesDialog& dialog, int row) {
    return dialog.rows()->item(row, 0)->data(Qt::UserRole).toBool();
}

}  // namespace

class AddActiveMachinesDialogTest : public QObject {
    Q_OBJECT

    // PC01 answers at once, LATE never, SLOW after 50 ms.
    qs::test::LabFixture lab_;
    std::unique_ptr<qs::platform::ScopedPlatform> platform_;
    std::optional<QTemporaryDir> temp_;
    std::optional<qs::app::UserRegistry> userStore_;
    std::optional<qs::platform::ScopedUserStore> scopedStore_;

    void storeText(const std::string& text) {
        qs::platform::HKey key = 0;
        QCOMPARE(userStore_->createKey(qs::platform::kHkeyCurrentUser, kPreferencesKey,
                                       qs::platform::kKeyAllAccess, nullptr, key),
                 qs::platform::Status(0));
        QCOMPARE(userStore_->setValue(key, "Ping Timeout", qs::test::textValue(text)),
                 qs::platform::Status(0));
        userStore_->closeKey(key);
    }

    std::optional<std::string> storedText() {
        qs::platform::HKey key = 0;
        if (userStore_->openKey(qs::platform::kHkeyCurrentUser, kPreferencesKey, qs::platform::kKeyRead,
                                key) != 0)
            return std::nullopt;
        qs::platform::RegValue value;
        const auto status = userStore_->queryValue(key, "Ping Timeout", value);
        userStore_->closeKey(key);
        if (status != 0 || value.type != qs::platform::kRegSz) return std::nullopt;
        std::string text(value.data.begin(), value.data.end());
        while (!text.empty() && text.back() == '\0') text.pop_back();
        return text;
    }

private slots:
    void initTestCase() {
        lab_.computer("PC01");
        lab_.computer("LATE").json()["icmp"] = {{"answers", false}};
        lab_.computer("SLOW").json()["icmp"] = {{"answers", true}, {"rttMs", 50}};
        platform_ = std::make_unique<qs::platform::ScopedPlatform>(lab_.platform());
    }

    void cleanupTestCase() { platform_.reset(); }

    void init() {
        temp_.emplace();
        QVERIFY(temp_->isValid());
        userStore_.emplace(std::filesystem::path(temp_->path().toStdString()) / "UserRegistry.reg");
        scopedStore_.emplace(*userStore_);
    }

    void cleanup() {
        lab_.script().clearAnswers();
        lab_.script().clearCalls();
        scopedStore_.reset();
        userStore_.reset();
        temp_.reset();
    }

    void showsTheProgramsTextsAndTabOrder() {
        qs::app::ui::QtUiPort port;
        AddActiveMachinesDialog dialog(port, {kPc01, kLate}, AddActiveMachinesDialog::userPreference());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Add Active Machines to Queue"));
        const std::pair<const char*, const char*> labels[] = {
            {"lblHeaderTitle", "Add Active Machines to Queue"},
            {"lblHeaderText", "Add active machines from machine tree over to machine queue."},
            {"lblTimeout", "Time out"},
            {"lblTimeoutUnit", "ms"}};
        for (const auto& [name, text] : labels) QCOMPARE(child<QLabel>(dialog, name)->text(), QString(text));
        const std::pair<const char*, const char*> buttons[] = {
            {"btnPing", "Ping again..."}, {"btnOK", "OK"}, {"btnCancel", "Cancel"}};
        for (const auto& [name, text] : buttons)
            QCOMPARE(child<QPushButton>(dialog, name)->text(), QString(text));
        QVERIFY(child<QPushButton>(dialog, "btnOK")->isDefault());

        const QStandardItemModel* rows = dialog.rows();
        QCOMPARE(rows->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Active"));
        QCOMPARE(rows->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Machine Name"));
        QCOMPARE(rows->rowCount(), 2);
        QCOMPARE(rows->item(0, 1)->text(), QStringLiteral("PC01"));
        QCOMPARE(rows->item(1, 1)->text(), QStringLiteral("LATE"));
        QVERIFY(!shownActive(dialog, 0) && !shownActive(dialog, 1));
        // Nothing is asked before the window is up.
        QCOMPARE(lab_.script().count("IcmpSendEcho"), std::size_t(0));

        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTRY_VERIFY(!dialog.pinging() && child<QPushButton>(dialog, "btnOK")->isEnabled());
        QCOMPARE(qs::test::tabOrder(dialog, "grdMachines"),
                 (QStringList{"grdMachines", "seTimeout", "btnPing", "btnOK", "btnCancel"}));
    }

    // While the run is going the window is busy and only "Stop Pinging" works; at its end OK is
    // there only when a machine answered.
    void okOnlyOnceAMachineAnswered() {
        struct Case {
            std::vector<ToolMachine> machines;
            std::vector<bool> active;
            bool ok;
        };
        for (const Case& c : {Case{{kLate, kPc01}, {false, true}, true}, Case{{kLate}, {false}, false}}) {
            qs::app::ui::QtUiPort port;
            AddActiveMachinesDialog dialog(port, c.machines, {});
            EchoHold hold(lab_.script());
            auto* ping = child<QPushButton>(dialog, "btnPing");
            auto* ok = child<QPushButton>(dialog, "btnOK");
            auto* cancel = child<QPushButton>(dialog, "btnCancel");
            const QColor normal = ping->palette().color(QPalette::ButtonText);
            dialog.show();
            QTRY_VERIFY(dialog.pinging());
            QCOMPARE(ping->text(), QStringLiteral("Stop Pinging"));
            QCOMPARE(ping->palette().color(QPalette::ButtonText), QColor(Qt::red));
            QVERIFY(!ok->isEnabled());
            QVERIFY(!cancel->isEnabled());
            QCOMPARE(dialog.cursor().shape(), Qt::BusyCursor);

            hold.release();
            QTRY_VERIFY(!dialog.pinging());
            QCOMPARE(ping->text(), QStringLiteral("Ping again..."));
            QCOMPARE(ping->palette().color(QPalette::ButtonText), normal);
            QVERIFY(cancel->isEnabled());
            QCOMPARE(dialog.cursor().shape(), Qt::ArrowCursor);
            QCOMPARE(ok->isEnabled(), c.ok);
            for (int row = 0; row < static_cast<int>(c.active.size()); ++row)
                QCOMPARE(shownActive(dialog, row), bool(c.active[static_cast<std::size_t>(row)]));
            // Return presses the default OK; without an answer it must not hand anything over.
            QTest::keyClick(&dialog, Qt::Key_Return);
            QCOMPARE(dialog.isVisible(), !c.ok);
            QCOMPARE(dialog.chosen().size(), c.ok ? std::size_t(1) : std::size_t(0));
        }
    }

    void stopPingingEndsTheRunEarly() {
        qs::app::ui::QtUiPort port;
        AddActiveMachinesDialog dialog(port, {kLate, kPc01}, {});
        EchoHold hold(lab_.script());
        dialog.show();
        QTRY_COMPARE(hold.held(), 1);
        QTest::mouseClick(child<QPushButton>(dialog, "btnPing"), Qt::LeftButton);
        hold.release();
        QTRY_VERIFY(!dialog.pinging());
        // The held request for LATE was the last one: PC01 was never asked.
        QCOMPARE(lab_.script().count("IcmpSendEcho", "LATE"), std::size_t(1));
        QCOMPARE(lab_.script().count("IcmpSendEcho", "PC01"), std::size_t(0));
        QVERIFY(!child<QPushButton>(dialog, "btnOK")->isEnabled());
    }

    // Through the entry point: a second run asks only the machines that stayed silent, and OK
    // hands over every machine that answered in either run, in list order.
    void secondPingAsksOnlyTheSilentMachines() {
        qs::app::ui::QtUiPort port;
        bool done = false;
        std::size_t firstRunLate = 0;
        std::size_t secondRunPc01 = 99, secondRunLate = 0;
        qs::test::whenShown<AddActiveMachinesDialog>(
            [&](AddActiveMachinesDialog& dialog) {
                QTRY_VERIFY(!dialog.pinging() && child<QPushButton>(dialog, "btnOK")->isEnabled());
                QVERIFY(shownActive(dialog, 0) && !shownActive(dialog, 1));
                firstRunLate = lab_.script().count("IcmpSendEcho", "LATE");
                lab_.script().clearCalls();
                lab_.script().answer("IcmpSendEcho", "LATE", 0);  // LATE answers this time
                QTest::mouseClick(child<QPushButton>(dialog, "btnPing"), Qt::LeftButton);
                QTRY_VERIFY(!dialog.pinging() && shownActive(dialog, 1));
                secondRunPc01 = lab_.script().count("IcmpSendEcho", "PC01");
                secondRunLate = lab_.script().count("IcmpSendEcho", "LATE");
                QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
            },
            &done);
        const std::vector<ToolMachine> chosen = AddActiveMachinesDialog::ask(nullptr, port, {kPc01, kLate});
        QVERIFY(done);
        QCOMPARE(firstRunLate, std::size_t(1));
        QCOMPARE(secondRunPc01, std::size_t(0));
        QCOMPARE(secondRunLate, std::size_t(1));
        QCOMPARE(chosen.size(), std::size_t(2));
        QCOMPARE(chosen[0].id, kPc01.id);
        QCOMPARE(chosen[1].id, kLate.id);
        QCOMPARE(chosen[1].provider, kLate.provider);
        QCOMPARE(chosen[1].domain, kLate.domain);
        QCOMPARE(chosen[1].machine, kLate.machine);
    }

    // Cancel, Esc and the close box hand over nothing, even with machines that answered; while
    // a run is going Esc does not leave at all.
    void cancelHandsOverNothing() {
        for (const char* how : {"cancel", "esc", "close"}) {
            qs::app::ui::QtUiPort port;
            bool done = false;
            bool stayedWhilePinging = false;
            EchoHold hold(lab_.script());
            qs::test::whenShown<AddActiveMachinesDialog>(
                [&](AddActiveMachinesDialog& dialog) {
                    // However this ends, the run must be able to end, or the window cannot close.
                    const std::shared_ptr<void> releaseOnExit(nullptr, [&hold](void*) { hold.release(); });
                    QTRY_VERIFY(dialog.pinging());
                    QTest::keyClick(&dialog, Qt::Key_Escape);
                    dialog.close();
                    stayedWhilePinging = dialog.isVisible();
                    hold.release();
                    QTRY_VERIFY(!dialog.pinging() && child<QPushButton>(dialog, "btnOK")->isEnabled());
                    if (QByteArray(how) == "cancel")
                        QTest::mouseClick(child<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
                    else if (QByteArray(how) == "esc")
                        QTest::keyClick(&dialog, Qt::Key_Escape);
                    else
                        dialog.close();
                    QVERIFY(!dialog.isVisible());
                },
                &done);
            const auto chosen = AddActiveMachinesDialog::ask(nullptr, port, {kPc01});
            QVERIFY2(done, how);
            QVERIFY2(stayedWhilePinging, how);
            QVERIFY2(chosen.empty(), how);
        }
    }

    // The field keeps 10..300 ms; the value stored when the field is left opens the next window
    // and is the one the next run uses.
    void timeoutIsClampedRememberedAndUsed() {
        struct Stored {
            const char* text;  // nullptr: nothing stored yet
            int shown;
        };
        for (const Stored& s : {Stored{nullptr, 10}, Stored{"150", 150}, Stored{"500", 300}, Stored{"5", 10},
                                Stored{"many", 10}}) {
            if (s.text) storeText(s.text);
            qs::app::ui::QtUiPort port;
            AddActiveMachinesDialog dialog(port, {}, AddActiveMachinesDialog::userPreference());
            QCOMPARE(child<QSpinBox>(dialog, "seTimeout")->value(), s.shown);
        }

        struct Typed {
            const char* text;
            int kept;
        };
        qs::app::ui::QtUiPort port;
        AddActiveMachinesDialog dialog(port, {kSlow}, AddActiveMachinesDialog::userPreference());
        auto* field = child<QSpinBox>(dialog, "seTimeout");
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTRY_VERIFY(!dialog.pinging());
        for (const Typed& t : {Typed{"5", 10}, Typed{"250", 250}, Typed{"30", 30}, Typed{"999", 99}}) {
            field->setFocus(Qt::TabFocusReason);
            field->selectAll();
            QTest::keyClicks(field, t.text);
            QTest::keyClick(field, Qt::Key_Tab);  // leaves the field
            QCOMPARE(field->value(), t.kept);
            QCOMPARE(storedText(), std::optional<std::string>(std::to_string(t.kept)));
        }
        // SLOW needs 50 ms: the 10 ms of the first run missed it, 99 ms catches it.
        QVERIFY(!shownActive(dialog, 0));
        QTest::mouseClick(child<QPushButton>(dialog, "btnPing"), Qt::LeftButton);
        QTRY_VERIFY(!dialog.pinging() && shownActive(dialog, 0));

        // The next start of the program reads the store back from its file.
        qs::app::UserRegistry reopened(std::filesystem::path(temp_->path().toStdString()) /
                                       "UserRegistry.reg");
        qs::platform::ScopedUserStore nextStart(reopened);
        qs::app::ui::QtUiPort nextPort;
        AddActiveMachinesDialog next(nextPort, {}, AddActiveMachinesDialog::userPreference());
        QCOMPARE(child<QSpinBox>(next, "seTimeout")->value(), 99);
    }
};

QTEST_MAIN(AddActiveMachinesDialogTest)
#include "AddActiveMachinesDialogTest.moc"
