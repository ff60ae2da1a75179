#pragma once
// The main menu's "Live Update": "&Connection Settings" opens the settings dialog, "&Check For
// Updates - ..." runs the updater. The check and the download run on a worker behind a progress
// window whose Cancel stops them ("Live Update Aborted"); between the two the user is asked,
// and chooses where the package goes. Every outcome is told with its message
// (app::liveUpdateMessage); the package is never run.

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/LiveUpdate.h"
#include "app/LiveUpdateSettings.h"

class QProgressDialog;
class QWidget;

namespace qs::platform {
class Registry;
}
namespace qs::zyn {
class UiPort;
class WorkerThread;
}  // namespace qs::zyn

namespace qs::app::ui {

class LiveUpdateSettingsDialog;

class LiveUpdateController : public QObject {
    Q_OBJECT
public:
    // The window parents the dialogs; the port carries the worker's reports; the store keeps the
    // settings. Without `secrets` the user's own secret store seals the password.
    LiveUpdateController(QWidget& window, zyn::UiPort& port, platform::Registry& store,
                         std::unique_ptr<platform::host::UserSecrets> secrets = {});
    ~LiveUpdateController() override;

    // After the main window is first shown: read the settings and hand them to the updater.
    void loadAtStart();
    void editConnectionSettings();
    void checkForUpdates();
    bool checking() const { return running_; }

    LiveUpdateSettingsInForce& settings() { return settings_; }
    LiveUpdateSettingsDialog& dialog();

    // Where a verified package is saved: the file name chosen for `suggested`, empty to cancel.
    using SaveAsker = std::function<QString(QWidget* parent, const QString& suggested)>;
    void setSaveAsker(SaveAsker asker) { saveAsker_ = std::move(asker); }
    // Tests only: their own key pair and CA instead of the maker's key and the system's store.
    void setTestTrust(std::optional<UpdateKey> key, std::filesystem::path caFile);

signals:
    // The check, or the download after it, has told its outcome.
    void finished(qs::app::LiveUpdateOutcome outcome);

private:
    struct Finished;
    void startWorker(const QString& label,
                     std::function<Finished(LiveUpdater&, const platform::host::HttpProgress&)> work,
                     std::function<void(Finished)> done);
    void checked(Finished result);
    void tell(LiveUpdateOutcome outcome, const std::string& detail = {});

    QWidget& window_;
    zyn::UiPort& port_;
    std::unique_ptr<platform::host::UserSecrets> secrets_;
    LiveUpdateSettingsInForce settings_;
    std::optional<UpdateKey> key_;
    std::filesystem::path caFile_;
    SaveAsker saveAsker_;
    QPointer<LiveUpdateSettingsDialog> dialog_;
    QPointer<QProgressDialog> progress_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    std::unique_ptr<zyn::WorkerThread> worker_;  // kept after it ended, until the next one starts
    bool running_ = false;
};

}  // namespace qs::app::ui
