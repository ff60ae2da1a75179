/*
 * Runs the live update from the window: a check on a worker thread, then, if an update is
 * available, the user agrees and a file is chosen, a second worker run that downloads and saves
 * the package. startWorker is the one path for both runs. It opens a window-modal progress dialog,
 * gives the worker's progress callback a fresh cancel flag, and passes the Finished result to a
 * continuation when the run ends. running_ keeps a second check from starting while one runs. tell
 * reports every outcome, and finished is emitted after it.
 */
#include "app/ui/LiveUpdateController.h"

#include <QDir>
#include <QFileDialog>
#include <QProgressDialog>
#include <QStandardPaths>
#include <algorithm>

#include "app/ui/LiveUpdateSettingsDialog.h"
#include "zyn/Dialogs.h"
#include "zyn/Log.h"
#include "zyn/WorkerThread.h"

namespace qs::app::ui {

using platform::host::HttpProgress;

// What a worker run hands back: the outcome, the version info it concerns and a detail text. The
// outcome starts as Aborted, so a result that work never fills in still reads Aborted.
struct LiveUpdateController::Finished {
    LiveUpdateOutcome outcome = LiveUpdateOutcome::Aborted;
    VersionInfo info;
    std::string detail;
};

namespace {

// The default save asker suggests the package name inside the user's Downloads folder. An empty
// return means the user cancelled.
QString askWhereToSave(QWidget* parent, const QString& suggested) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return QFileDialog::getSaveFileName(parent, QObject::tr("Save Update Package"),
                                        QDir(folder).filePath(suggested));
}

// Turns byte counts into a percentage on a 0..100 bar. With a total of 0, the range stays 0..0 as
// startWorker set it, and QProgressDialog shows that as a busy bar. Example: 300 of 1200 bytes
// gives 25; a received count above the total is capped at 100.
void showProgress(QProgressDialog* progress, std::uint64_t received, std::uint64_t total) {
    if (total == 0) return;  // unknown length: the bar keeps moving
    progress->setMaximum(100);
    progress->setValue(static_cast<int>(std::min<std::uint64_t>(100, received * 100 / total)));
}

}  // namespace

// Without injected secrets, a store for the current user is made. settings_ is built from
// *secrets_, and members are initialized in declaration order, so secrets_ must come before
// settings_. key_ starts as the built-in update key, and saveAsker_ starts as the file dialog
// above.
LiveUpdateController::LiveUpdateController(QWidget& window, zyn::UiPort& port, platform::Registry& store,
                                           std::unique_ptr<platform::host::UserSecrets> secrets)
    : window_(window),
      port_(port),
      secrets_(secrets ? std::move(secrets)
                       : std::make_unique<platform::host::UserSecrets>(
                             platform::host::SecretStoreOptions::forCurrentUser())),
      settings_(store, *secrets_),
      key_(builtInUpdateKey()),
      saveAsker_(&askWhereToSave) {}

// Raising the shared cancel flag makes the progress callback return false. Only after that is
// worker_ destroyed, so the transfer has already been asked to stop when the worker object goes.
LiveUpdateController::~LiveUpdateController() {
    // The transfer looks at the flag at least once a second, so the worker's thread ends soon.
    if (cancelled_) *cancelled_ = true;
    worker_.reset();
}

// Affects later runs only, because startWorker copies key_ and caFile_ into each worker when it
// starts. An empty key reaches the updater as std::nullopt.
void LiveUpdateController::setTestTrust(std::optional<UpdateKey> key, std::filesystem::path caFile) {
    key_ = key;
    caFile_ = std::move(caFile);
}

void LiveUpdateController::loadAtStart() {
    settings_.loadAtStart();
}

// The dialog is made on first use, parented to the window, and reused. QPointer turns dialog_ null
// if the window destroys the dialog, so a later call builds a new one.
LiveUpdateSettingsDialog& LiveUpdateController::dialog() {
    if (!dialog_) dialog_ = new LiveUpdateSettingsDialog(settings_, &window_);
    return *dialog_;
}

void LiveUpdateController::editConnectionSettings() {
    dialog().openModally();
}

// Ignored while a run is in progress. An empty update address is reported as NoAddress without
// starting a worker. Otherwise the worker checks against kLiveUpdateCurrentVersion, and checked()
// takes the result.
void LiveUpdateController::checkForUpdates() {
    if (running_) return;
    if (settings_.connection().address.empty()) {
        tell(LiveUpdateOutcome::NoAddress);
        return;
    }
    startWorker(
        tr("Checking for updates..."),
        [](LiveUpdater& updater, const HttpProgress& progress) {
            UpdateCheckResult result = updater.check(kLiveUpdateCurrentVersion, progress);
            return Finished{result.outcome, std::move(result.info), std::move(result.detail)};
        },
        [this](Finished result) { checked(std::move(result)); });
}

// Each run gets a new cancel flag, so a Cancel from an earlier run does not carry over. The range
// 0..0 shows a busy bar until showProgress sees a known length. Cancel only sets the flag; the
// work stops through the progress callback's return value.
void LiveUpdateController::startWorker(const QString& label,
                                       std::function<Finished(LiveUpdater&, const HttpProgress&)> work,
                                       std::function<void(Finished)> done) {
    running_ = true;
    cancelled_ = std::make_shared<std::atomic<bool>>(false);
    progress_ = new QProgressDialog(label, tr("Cancel"), 0, 0, &window_);
    progress_->setObjectName(QStringLiteral("dlgLiveUpdateProgress"));
    progress_->setWindowTitle(tr("Live Update"));
    progress_->setWindowModality(Qt::WindowModal);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setMinimumDuration(0);
    connect(progress_, &QProgressDialog::canceled, this, [cancelled = cancelled_] { *cancelled = true; });
    progress_->show();

    // The previous worker, which is kept after it ended, is replaced here.
    worker_ = std::make_unique<zyn::WorkerThread>(port_);
    auto result = std::make_shared<Finished>();
    // The worker captures copies of the connection, key and CA file, so settings edited during the
    // run do not affect it. progress is a QPointer copy, and the report checks it before use
    // because the dialog may already be gone.
    worker_->start(
        [connection = settings_.connection(), key = key_, caFile = caFile_, cancelled = cancelled_,
         progress = progress_, work = std::move(work), result](zyn::WorkerThread& self) {
            const std::unique_ptr<platform::host::HttpTransfer> transfer = platform::host::makeHttpTransfer();
            LiveUpdater updater(*transfer, connection, key, caFile);
            std::uint64_t shown = 0;
            const HttpProgress onProgress = [&](std::uint64_t received, std::uint64_t total) {
                // A report is posted only when the received count changed, so repeated callbacks
                // with the same count post nothing. The return value tells the transfer whether to
                // go on: it is false after Cancel or when the worker is asked to stop.
                if (received != shown) {
                    shown = received;
                    self.report([progress, received, total] {
                        if (progress) showProgress(progress, received, total);
                    });
                }
                return !*cancelled && !self.stopRequested();
            };
            *result = work(updater, onProgress);
        },
        [this, result, done = std::move(done)] {
            // running_ is cleared before done runs, because done may start the next run: checked()
            // starts the download from here.
            running_ = false;
            if (progress_) progress_->deleteLater();
            done(std::move(*result));
        });
}

// Any outcome other than UpdateAvailable is reported as it is. Otherwise the user is asked, and a
// No or a cancelled save dialog is reported as Aborted. The download worker saves only when
// fetchPackage returned Downloaded; any other outcome and its detail are passed on unchanged.
void LiveUpdateController::checked(Finished result) {
    if (result.outcome != LiveUpdateOutcome::UpdateAvailable) {
        tell(result.outcome, result.detail);
        return;
    }
    if (zyn::AskYesNoDialog(updateAvailableQuestion(result.info, kLiveUpdateCurrentVersion),
                            kUpdateAvailableCaption, false, 5,
                            static_cast<int>(zyn::DialogIcon::Confirmation)) != zyn::kDialogYes) {
        tell(LiveUpdateOutcome::Aborted);
        return;
    }
    const QString name = QString::fromStdString(result.info.packageName);
    const QString target = saveAsker_(&window_, name);
    if (target.isEmpty()) {
        tell(LiveUpdateOutcome::Aborted);
        return;
    }
    startWorker(
        tr("Downloading %1...").arg(name),
        [info = result.info, target = std::filesystem::path(target.toStdString())](
            LiveUpdater& updater, const HttpProgress& progress) {
            PackageResult fetched = updater.fetchPackage(info, progress);
            if (fetched.outcome != LiveUpdateOutcome::Downloaded)
                return Finished{fetched.outcome, info, fetched.detail};
            std::string detail;
            const LiveUpdateOutcome saved = SaveUpdatePackage(target, fetched.package, detail);
            return Finished{saved, info, detail};
        },
        [this](Finished saved) { tell(saved.outcome, saved.detail); });
}

// Downloaded and SaveFailed show their detail in the message. For other outcomes, a non-empty
// detail goes to the log and the message is shown without it. Example: a failed check with detail
// "x" logs "Live update: x" and shows only the outcome's message.
void LiveUpdateController::tell(LiveUpdateOutcome outcome, const std::string& detail) {
    const bool named = outcome == LiveUpdateOutcome::Downloaded || outcome == LiveUpdateOutcome::SaveFailed;
    if (!detail.empty() && !named) zyn::LogMessage("Live update: " + detail);
    ShowLiveUpdateMessage(outcome, named ? detail : std::string());
    emit finished(outcome);
}

}  // namespace qs::app::ui
