// "Live Update" from the main menu's side: the check runs on a worker against a loopback HTTPS
// server (support/live_update_servers.py) while the window stays responsive, asks before it
// downloads, saves the verified package where the user chose, and tells each outcome; Cancel in
// its progress window aborts it.

#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/LiveUpdate.h"
#include "app/UserRegistry.h"
#include "app/ui/LiveUpdateController.h"
#include "app/ui/QtUiPort.h"
#include "support/LiveUpdateServers.h"
#include "zyn/Dialogs.h"

using qs::app::LiveUpdateFields;
using qs::app::LiveUpdateOutcome;
using qs::app::UserRegistry;
using qs::app::ui::LiveUpdateController;
using qs::platform::host::SecretStoreOptions;
using qs::platform::host::UserSecrets;
using qs::test::LiveUpdateServer;
using qs::test::UpdatePublisher;
namespace fs = std::filesystem;

// Lets QSignalSpy record the LiveUpdateOutcome argument of `finished` and lets
// value<LiveUpdateOutcome>() read it back. initTestCase also registers it at run time.
Q_DECLARE_METATYPE(qs::app::LiveUpdateOutcome)

class LiveUpdateControllerTest : public QObject {
    Q_OBJECT

private:
    // One temporary folder per process holds the certificates, the served root, the user store and
    // the saved packages. initTestCase creates it and cleanupTestCase removes it.
    fs::path folder_;
    // The server and publisher live across every test function. The publisher writes into the same
    // root folder the server serves.
    std::unique_ptr<LiveUpdateServer> server_;
    std::unique_ptr<UpdatePublisher> publisher_;

    // This is the parent for the controller's windows; the cancel test finds the progress dialog
    // among its children.
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<qs::app::ui::QtUiPort> port_;
    std::unique_ptr<UserRegistry> store_;
    std::unique_ptr<LiveUpdateController> controller_;
    // Queues the answers given with push() and records each dialog request. captions() reads those
    // requests back in the order they were shown.
    std::unique_ptr<qs::zyn::ScriptedDialogPresenter> presenter_;
    std::unique_ptr<qs::zyn::ScopedDialogPresenter> scopedPresenter_;
    // Holds each file name the controller suggests to the save asker. init clears it, so each test
    // sees only its own.
    QStringList offeredNames_;

    // The connection settings as OK in the dialog would leave them.
    void setAddress(const std::string& address) {
        // atDirect makes the check go straight to the loopback server with no proxy.
        LiveUpdateFields fields;
        fields.proxyAccessType = "atDirect";
        fields.updateAddress = address;
        // The order open, setFields, ok mirrors a user opening the settings, editing and pressing
        // OK, so the address is both stored and applied.
        controller_->settings().open();
        controller_->settings().setFields(std::move(fields));
        controller_->settings().ok();
    }

    // Runs the check and answers the outcome it told (at most 20 seconds).
    LiveUpdateOutcome checkAndWait(const std::function<void()>& whileRunning = {}) {
        // The spy is made before checkForUpdates so a `finished` emitted before the call returns,
        // as the NoAddress path may do, is still caught. whileRunning runs after the check has
        // started and before the wait, so it can act on the progress window. If nothing is told
        // within 20 seconds, UpdateAvailable is returned. No test here expects that outcome, so
        // the caller's QCOMPARE fails instead of hanging.
        QSignalSpy told(controller_.get(), &LiveUpdateController::finished);
        controller_->checkForUpdates();
        if (whileRunning) whileRunning();
        if (told.isEmpty() && !told.wait(20000)) return LiveUpdateOutcome::UpdateAvailable;  // never told
        return told.takeFirst().at(0).value<LiveUpdateOutcome>();
    }

    std::vector<std::string> captions() const {
        // Returns the caption of every dialog the presenter received, in the order they were
        // shown.
        std::vector<std::string> shown;
        for (const auto& request : presenter_->requests()) shown.push_back(request.caption);
        return shown;
    }

private slots:
    void initTestCase() {
        qRegisterMetaType<LiveUpdateOutcome>();
        // The process id in the name keeps concurrent runs apart. remove_all clears what a crashed
        // earlier run left behind.
        folder_ = fs::temp_directory_path() / ("qs-live-update-ui-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "root");
        LiveUpdateServer::makeCertificates(folder_ / "certs");
        // The server is started over HTTPS with the certificate folder and the document root as
        // arguments.
        server_ = std::make_unique<LiveUpdateServer>(
            std::vector<std::string>{"https", (folder_ / "certs").string(), (folder_ / "root").string()});
        publisher_ = std::make_unique<UpdatePublisher>(folder_ / "root");
    }

    void cleanupTestCase() {
        // The server is stopped before its certificates and root are deleted.
        server_.reset();
        fs::remove_all(folder_);
    }

    void init() {
        window_ = std::make_unique<QWidget>();
        port_ = std::make_unique<qs::app::ui::QtUiPort>();
        // The user folder is wiped each time, so every test starts with no stored settings and no
        // credentials key file.
        fs::remove_all(folder_ / "user");
        store_ = std::make_unique<UserRegistry>(folder_ / "user" / "UserRegistry.reg");
        presenter_ = std::make_unique<qs::zyn::ScriptedDialogPresenter>();
        scopedPresenter_ = std::make_unique<qs::zyn::ScopedDialogPresenter>(*presenter_);
        controller_ = std::make_unique<LiveUpdateController>(
            *window_, *port_, *store_,
            std::make_unique<UserSecrets>(
                SecretStoreOptions{.keyFile = folder_ / "user" / "credentials.key"}));
        // The controller is made to trust this publisher's public key and the test CA. Only then
        // do the packages published here and the loopback server's certificate pass verification.
        controller_->setTestTrust(publisher_->publicKey(), folder_ / "certs" / "ca.pem");
        offeredNames_.clear();
        // This replaces the save-file prompt. It records the suggested name and answers a path
        // under folder_/saved without any window.
        controller_->setSaveAsker([this](QWidget*, const QString& suggested) {
            offeredNames_ << suggested;
            return QString::fromStdString((folder_ / "saved" / suggested.toStdString()).string());
        });
        fs::create_directories(folder_ / "saved");
        // loadAtStart is called after trust and the save asker are in place, as the controller
        // would be set up at program start.
        controller_->loadAtStart();
    }

    void cleanup() {
        // The controller goes first because it refers to the window, the port and the store. The
        // scoped presenter goes before the presenter it wraps.
        controller_.reset();
        scopedPresenter_.reset();
        presenter_.reset();
        store_.reset();
        port_.reset();
        window_.reset();
    }

    void withoutAnAddressTheCheckSaysSo() {
        // With nothing stored, the check ends at once with NoAddress. It shows exactly one message
        // and leaves no check running.
        QCOMPARE(checkAndWait(), LiveUpdateOutcome::NoAddress);
        QCOMPARE(captions(), std::vector<std::string>{"No Live Update Address"});
        QVERIFY(!controller_->checking());
    }

    void newerVersionIsDownloadedAfterYesVerifiedAndSaved() {
        const std::string package(300000, 'P');
        setAddress(server_->url(publisher_->publish("ui-newer", "3.0", package)));
        // This is the answer to the "Update Available" question; Yes lets the download go ahead.
        presenter_->push({qs::zyn::DialogButton::Yes, false});

        QSignalSpy told(controller_.get(), &LiveUpdateController::finished);
        controller_->checkForUpdates();
        // checking() is already true when checkForUpdates returns, because the work continues off
        // the UI thread.
        QVERIFY(controller_->checking());
        QVERIFY(told.wait(20000));
        // The check told nothing on its own: it asked, and the download told the outcome.
        QTRY_COMPARE_WITH_TIMEOUT(told.size(), 1, 20000);
        QCOMPARE(told.at(0).at(0).value<LiveUpdateOutcome>(), LiveUpdateOutcome::Downloaded);

        const auto requests = presenter_->requests();
        // Exactly two dialogs appear: the question naming version 3.0, then the message naming the
        // saved path.
        QCOMPARE(requests.size(), std::size_t(2));
        QCOMPARE(requests[0].kind, qs::zyn::DialogKind::Question);
        QCOMPARE(requests[0].caption, std::string("Update Available"));
        QVERIFY(requests[0].message.find("Version 3.0 is available") != std::string::npos);
        QCOMPARE(requests[1].caption, std::string("Update Downloaded"));
        QCOMPARE(offeredNames_, QStringList{QStringLiteral("ui-newer.pkg")});
        const fs::path saved = folder_ / "saved" / "ui-newer.pkg";
        QVERIFY(requests[1].message.find(saved.string()) != std::string::npos);
        // The saved file must equal the published 300000 bytes exactly.
        std::ifstream in(saved, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        QVERIFY(bytes.str() == package);
    }

    void answeringNoDownloadsNothing() {
        setAddress(server_->url(publisher_->publish("ui-declined", "3.0")));
        // No to the question gives Aborted. The save asker is never called and no package file
        // appears.
        presenter_->push({qs::zyn::DialogButton::No, false});
        QCOMPARE(checkAndWait(), LiveUpdateOutcome::Aborted);
        QCOMPARE(captions(), (std::vector<std::string>{"Update Available", "Live Update Aborted"}));
        QVERIFY(offeredNames_.isEmpty());
        QVERIFY(!fs::exists(folder_ / "saved" / "ui-declined.pkg"));
    }

    void sameVersionIsNoUpdate() {
        // Publishing the program's own current version gives NoUpdateAvailable, with no question
        // asked.
        setAddress(server_->url(publisher_->publish("ui-same", qs::app::kLiveUpdateCurrentVersion)));
        QCOMPARE(checkAndWait(), LiveUpdateOutcome::NoUpdateAvailable);
        QCOMPARE(captions(), std::vector<std::string>{"No Update Available"});
    }

    void cancelInTheProgressWindowAborts() {
        // The prefix `slow/` makes the server hold back the body, so the transfer is still pending
        // when Cancel is clicked.
        const std::string file = publisher_->publish("ui-slow", "3.0", std::string(5000, 's'));
        setAddress(server_->url("slow/" + file));  // one byte, then the server holds the rest back
        const LiveUpdateOutcome outcome = checkAndWait([this] {
            // The progress window is found by its object name among the window's children. It must
            // already be visible by the time whileRunning runs.
            auto* progress = window_->findChild<QProgressDialog*>(QStringLiteral("dlgLiveUpdateProgress"));
            QVERIFY(progress);
            QVERIFY(progress->isVisible());
            QTest::qWait(300);  // the event loop runs while the transfer waits
            // The progress dialog's push button is its Cancel button.
            QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
        });
        QCOMPARE(outcome, LiveUpdateOutcome::Aborted);
        // Only the abort message appears; no update question was reached.
        QCOMPARE(captions(), std::vector<std::string>{"Live Update Aborted"});
        QVERIFY(!controller_->checking());
    }
};

QTEST_MAIN(LiveUpdateControllerTest)
#include "LiveUpdateControllerTest.moc"
