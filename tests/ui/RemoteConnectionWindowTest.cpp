// "Remote Host - Connection Status": its texts, the options it opens with and hands back on
// "Check", Cancel and Esc starting nothing, the warning when the queue is left enabled, the
// way to the alternate credentials, and the analysis command asking it.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <optional>

#include "app/UserRegistry.h"
#include "app/ui/QtUiPort.h"
#include "engine/RemoteConnectionCheck.h"
#include "engine/ui/RemoteConnectionWindow.h"
#include "platform/UserStore.h"
#include "ui/support/TabOrder.h"
#include "ui/support/WidgetTestSupport.h"
#include "zyn/Dialogs.h"
#include "zyn/MemTable.h"

using qs::engine::ConnectionCheckOptions;
using qs::engine::ui::RemoteConnectionDialogPresenter;
using qs::engine::ui::RemoteConnectionWindow;
using qs::test::child;

// Each test runs against a per-test user registry file in a temporary folder and a scripted dialog
// presenter. The members are optional so that init() can build them in dependency order and
// cleanup() can drop the scoped installers before the objects they point at.
class RemoteConnectionWindowTest : public QObject {
    Q_OBJECT

    std::optional<QTemporaryDir> temp_;
    std::optional<qs::app::UserRegistry> userStore_;
    std::optional<qs::platform::ScopedUserStore> scopedStore_;
    std::optional<qs::zyn::ScriptedDialogPresenter> presenter_;
    std::optional<qs::zyn::ScopedDialogPresenter> scopedPresenter_;

private slots:
    void init() {
        temp_.emplace();
        QVERIFY(temp_->isValid());
        // The registry file lives inside the temporary folder, so anything the dialog stores goes
        // away with it.
        userStore_.emplace(std::filesystem::path(temp_->path().toStdString()) / "UserRegistry.reg");
        scopedStore_.emplace(*userStore_);
        presenter_.emplace();
        scopedPresenter_.emplace(*presenter_);
    }

    void cleanup() {
        scopedPresenter_.reset();
        presenter_.reset();
        scopedStore_.reset();
        userStore_.reset();
        temp_.reset();
    }

    void showsTheProgramsTextsAndTabOrder() {
        // An options object and a callback for the alternate-credentials button; this test only
        // reads texts, so the callback does nothing.
        RemoteConnectionWindow window(ConnectionCheckOptions{}, [] {});
        QCOMPARE(window.windowTitle(), QStringLiteral("Remote Host - Connection Status"));
        // The window is built without a close button, leaving Cancel and Esc as the ways out
        // without starting a check.
        QVERIFY(!(window.windowFlags() & Qt::WindowCloseButtonHint));
        const std::pair<const char*, const char*> labels[] = {
            {"lblHeaderTitle", "Remote Host - Connection Status"},
            {"lblHeaderText", "Settings for connection checks against a remote host."},
            {"lblPingTime", "Ping response time in seconds:"},
            {"lblAltCredentials",
             "You can create and assign a different alternate credentials\nagainst specific "
             "domains by using the built-in Alt-Credentials."}};
        for (const auto& [name, text] : labels) QCOMPARE(child<QLabel>(window, name)->text(), QString(text));
        QCOMPARE(child<QCheckBox>(window, "cbDisableQueue")->text(),
                 QStringLiteral("Disable machine queue while the connection status check is in progress"));
        const std::pair<const char*, const char*> buttons[] = {
            {"btnAltCredentials", "Click here..."}, {"btnCheck", "Check"}, {"btnCancel", "Cancel"}};
        for (const auto& [name, text] : buttons)
            QCOMPARE(child<QPushButton>(window, name)->text(), QString(text));
        QVERIFY(child<QPushButton>(window, "btnCheck")->isDefault());
        // The tab order is walked from the ping spin box and must visit the five controls in this
        // order.
        QCOMPARE(qs::test::tabOrder(window, "sePingTime"),
                 (QStringList{"sePingTime", "cbDisableQueue", "btnAltCredentials", "btnCheck", "btnCancel"}));
    }

    // For each way of closing, the handler edits both options and closes. Only "Check" returns
    // true and writes the shown values back; Cancel and Esc return false and leave the caller's
    // options untouched.
    void checkHandsBackWhatTheDialogShowsAndCancelOrEscKeepTheOptions() {
        struct Case {
            const char* close;  // "btnCheck", "btnCancel" or "Esc"
            bool answer;
        };
        const Case cases[] = {{"btnCheck", true}, {"btnCancel", false}, {"Esc", false}};
        for (const Case& c : cases) {
            ConnectionCheckOptions options;
            options.pingSeconds = 5;
            options.disableQueue = true;
            // The presenter gets an empty credentials callback here, which is why the handler
            // expects the "Click here..." button to be disabled.
            RemoteConnectionDialogPresenter presenter(nullptr, {});
            bool done = false;
            // The handler runs once the dialog is shown, while execute() below is blocked in it;
            // `done` proves it ran.
            qs::test::whenShown<RemoteConnectionWindow>(
                [&c](RemoteConnectionWindow& window) {
                    QSpinBox* ping = child<QSpinBox>(window, "sePingTime");
                    // The dialog opens with the caller's values, here 5 seconds and the queue
                    // option checked.
                    QCOMPARE(ping->value(), 5);
                    QVERIFY(child<QCheckBox>(window, "cbDisableQueue")->isChecked());
                    QVERIFY(!child<QPushButton>(window, "btnAltCredentials")->isEnabled());
                    ping->setValue(0);  // no lower limit of its own
                    child<QCheckBox>(window, "cbDisableQueue")->setChecked(false);
                    if (std::string(c.close) == "Esc")
                        QTest::keyClick(&window, Qt::Key_Escape);
                    else
                        child<QPushButton>(window, c.close)->click();
                },
                &done);
            QCOMPARE(presenter.execute(options), c.answer);
            QVERIFY(done);
            // Trace: "Check" gives pingSeconds 0 and disableQueue false; Cancel and Esc keep 5 and
            // true.
            QCOMPARE(options.pingSeconds, c.answer ? 0 : 5);
            QCOMPARE(options.disableQueue, !c.answer);
        }
    }

    // Unchecking the queue option raises one warning box through the scripted presenter. Checking
    // it again raises none, so exactly one request is recorded.
    void uncheckingTheQueueOptionWarnsAndCheckingDoesNot() {
        RemoteConnectionWindow window(ConnectionCheckOptions{}, {});
        window.show();
        // The test waits for the window to become active before clicking the box.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCheckBox* box = child<QCheckBox>(window, "cbDisableQueue");
        box->click();
        QVERIFY(!box->isChecked());
        box->click();
        QVERIFY(box->isChecked());
        const auto requests = presenter_->requests();
        QCOMPARE(requests.size(), std::size_t{1});
        QCOMPARE(requests[0].caption, std::string(qs::engine::kDisableQueueCaption));
        QCOMPARE(requests[0].message, std::string(qs::engine::kDisableQueueMessage));
        QCOMPARE(requests[0].icon, qs::zyn::DialogIcon::Warning);
        // The warning is asked with its check box visible.
        QVERIFY(requests[0].checkBoxVisible);
    }

    // The button calls the supplied callback once and leaves the options dialog open.
    void clickHereOpensTheAlternateCredentials() {
        int opened = 0;
        RemoteConnectionWindow window(ConnectionCheckOptions{}, [&opened] { ++opened; });
        window.show();
        child<QPushButton>(window, "btnAltCredentials")->click();
        QCOMPARE(opened, 1);
        QVERIFY(window.isVisible());  // the options dialog stays for "Check"
    }

    // The analysis command shows the dialog only when the queue has rows; an empty queue gets a
    // warning instead. A cancelled dialog starts nothing and leaves the analysis options at their
    // defaults.
    void theAnalysisAsksTheDialogOnlyForAQueueWithRowsAndCancelStartsNothing() {
        qs::app::ui::QtUiPort port;
        // A minimal queue table with one string field, MachineName, 50 long.
        qs::zyn::MemTable queue("tbServiceInstall");
        queue.addField("MachineName", qs::zyn::FieldType::String, 50);
        qs::engine::ConnectionAnalysisView view;
        qs::engine::RemoteConnectionAnalysis analysis(port, queue, view);
        RemoteConnectionDialogPresenter dialog(nullptr, {});

        // Empty queue: the warning and no dialog (a modal dialog here would block the test).
        QVERIFY(!analysis.AnalyzeCommand(dialog));
        // The single recorded request is the empty-queue warning, with its own caption.
        auto requests = presenter_->requests();
        QCOMPARE(requests.size(), std::size_t{1});
        QCOMPARE(requests[0].caption, std::string(qs::engine::kAnalysisQueueEmptyCaption));

        // One row is enough for the dialog to be shown.
        queue.appendRecord({std::string("PC01")});
        bool shown = false;
        qs::test::whenShown<RemoteConnectionWindow>(
            [](RemoteConnectionWindow& window) {
                child<QSpinBox>(window, "sePingTime")->setValue(9);
                child<QPushButton>(window, "btnCancel")->click();
            },
            &shown);
        QVERIFY(!analysis.AnalyzeCommand(dialog));
        QVERIFY(shown);
        QVERIFY(!analysis.running());
        // The ping value of 9 set before Cancel is discarded, so the default stays.
        QCOMPARE(analysis.options().pingSeconds, qs::engine::kDefaultPingSeconds);
    }
};

QTEST_MAIN(RemoteConnectionWindowTest)
#include "RemoteConnectionWindowTest.moc"
