#pragma once
// What every processed-machines window has around its grid: the File menu in a menu bar ("Save
// &As...", "&Print...", "P&rint Preview", "&Close"), the Close button, and the status bar of a progress bar,
// the records pane with its cancel button and the status pane with its <RED> markup. The windows pass their
// view calls on to it.

#include <QString>
#include <functional>
#include <string>

class QAbstractButton;
class QAbstractItemView;
class QAction;
class QDialog;
class QMenu;
class QProgressBar;
class QWidget;

namespace qs::zyn::ui {
class CustomDrawStatusPane;
class ThreadCancelStatusPane;
}  // namespace qs::zyn::ui

namespace qs::discovery::ui {

struct ProcessedMachinesParts {
    QDialog* window = nullptr;
    QMenu* fileMenu = nullptr;
    QWidget* statusBar = nullptr;  // an empty frame the panes go into
    QAction* saveAs = nullptr;
    QAction* print = nullptr;
    QAction* preview = nullptr;
    QAction* close = nullptr;
    QAbstractButton* closeButton = nullptr;
    // The grid that "Save &As..." and printing write, as the user sees it, and its title.
    std::function<const QAbstractItemView&()> shown;
    std::function<QString()> title;
};

class ProcessedMachinesFrame {
public:
    explicit ProcessedMachinesFrame(const ProcessedMachinesParts& parts);

    // Its cancel button is connected by the window, which knows what to stop.
    zyn::ui::ThreadCancelStatusPane* recordsPane() const { return recordsPane_; }

    // Busy pointer on the window; saving and printing disabled while busy.
    void busyState(bool busy);
    // The percentage text shows only when asked for.
    void progress(int percent, bool textShown);
    void statusText(const std::string& text);
    void recordsText(const std::string& text);
    void cancelButtonVisible(bool visible);

private:
    ProcessedMachinesParts parts_;
    QProgressBar* progressBar_ = nullptr;
    zyn::ui::ThreadCancelStatusPane* recordsPane_ = nullptr;
    zyn::ui::CustomDrawStatusPane* statusPane_ = nullptr;
};

// "Stop process?" and its kin, Yes or No: No has the focus, so a stray Enter keeps the work going.
bool AskStopQuestion(QWidget* parent, const std::string& question);

}  // namespace qs::discovery::ui
