#pragma once
// The action run of the main window: the "Execute Action" menu and its commands, the File
// menu's "&Fetch Variables", the run itself and what it reports (the "Results" page, the
// failed-computers panel, the Fetch Variables window, the results counter), the shortcut
// definitions with their database window and chooser, and the run's credentials.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "app/ui/ActionStateTable.h"
#include "app/ui/FrameParts.h"
#include "engine/ActionRun.h"
#include "engine/Results.h"

namespace qs::app {
class RunCredentials;
}
namespace qs::definitions {
class ShortCutDefinitionStore;
enum class DefinitionKind;
}  // namespace qs::definitions
namespace qs::definitions::ui {
class ShortCutDatabaseWindow;
}
namespace qs::engine::ui {
class FailedComputersPanel;
class FetchVariablesWindow;
class ResultsPages;
class ShortCutChooserDialog;
}  // namespace qs::engine::ui
namespace qs::platform::host {
class UserSecrets;
}
namespace qs::zyn {
class AlternateCredentials;
}

namespace qs::app::ui {

class RunController : public QObject {
    Q_OBJECT
public:
    explicit RunController(FrameParts frame);
    ~RunController() override;

    // The results of action runs: the "Results" page, the failed-computers panel and the
    // Fetch Variables window show them.
    engine::RunResults& runResults() { return results_; }
    engine::ActionRun& actionRun() { return *run_; }
    bool canClose() const { return run_->canClose(); }
    // The shortcut definitions, read from the data folder when first needed.
    definitions::ShortCutDefinitionStore& definitionStore();

    // The credentials the settings ask for, read afresh so a change made in the credentials
    // window counts at once; a file that cannot be read is told. The run gets them, and so does
    // the caller (the connection analysis): empty when none are in use.
    engine::CredentialSource loadRunCredentials();
    // Settings menu "&Alternate Credentials".
    void editAlternateCredentials();
    // The definitions window on the page of one kind (Database menu, Execute Action's add items).
    void openDefinitions(definitions::DefinitionKind kind);
    // Which of the live and multi-tasking result pages show (the settings changed them).
    void showResultPages(const ResultPages& pages);
    // While a run or an analysis works, the panel and the result pages are greyed.
    void showBusy(bool busy);
    // "Execute Action" wants rows in the queue and nothing running.
    void refreshExecuteButton(const discovery::CommandStates& states);

public slots:
    // The "Execute Action" commands and the File menu's "&Fetch Variables".
    void createShortCuts();
    void removeShortCuts();
    void fetchVariables();
    // The processing pane's "Terminate - Normal" / "Terminate - Hard".
    void cancelRun(bool hard);

signals:
    // The run entered or left its busy state.
    void busyChanged(bool busy);
    // The run's workers started or ended: the command states may have changed.
    void commandStatesChanged();
    // The run asks for the settings dialog on one of its pages (SettingsDialog::Page).
    void settingsPageRequested(int page);

private:
    class RunViewAdapter;
    friend class RunViewAdapter;

    void placeResults();
    void buildExecuteMenu();
    void setExecuteMenuState();
    void connectCommands();
    void openFetchVariables();
    // "Available ShortCuts" and the definitions window, made when first needed and kept.
    engine::ui::ShortCutChooserDialog& chooser();
    definitions::ui::ShortCutDatabaseWindow& databaseWindow();
    // Starts a run command with the credentials the settings ask for; a refused definition
    // or a failure to start is shown, never left unsaid.
    void runCommand(const std::function<bool()>& command);
    void showError(const QString& text);

    FrameParts frame_;
    engine::RunResults results_;
    std::unique_ptr<definitions::ShortCutDefinitionStore> definitions_;
    // The credentials window's list, opened when the window is first asked for (so a start never
    // wakes the desktop keyring).
    std::unique_ptr<platform::host::UserSecrets> secrets_;
    std::unique_ptr<zyn::AlternateCredentials> alternateCredentials_;
    std::unique_ptr<RunCredentials> runCredentials_;
    std::unique_ptr<RunViewAdapter> runView_;
    // The widgets over the results and the definitions go before them.
    std::unique_ptr<engine::ui::ResultsPages> resultsPages_;
    std::unique_ptr<engine::ui::FailedComputersPanel> failedPanel_;
    // Windows made on demand and kept, so each opens as the user left it. They are Qt children
    // of the results page, so they go with it, before the results and definitions they show (as
    // children of the main window they would outlive them).
    QPointer<definitions::ui::ShortCutDatabaseWindow> databaseWindow_;
    QPointer<engine::ui::ShortCutChooserDialog> chooser_;
    QPointer<engine::ui::FetchVariablesWindow> fetchVariablesWindow_;
    // Declared last: goes first, joining its workers before anything they report into.
    std::unique_ptr<engine::ActionRun> run_;
};

}  // namespace qs::app::ui
