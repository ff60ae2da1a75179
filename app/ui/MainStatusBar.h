#pragma once
// The main window's status bar: the status text, the progress bar, the machine counter that
// turns into the scan's blinking "Cancel" button, the queue and results counters, and the
// run's cancel button. It shows what the pages tell it and passes the cancel choices on.

#include <QStatusBar>
#include <QString>

class QLabel;
class QProgressBar;

namespace qs::zyn::ui {
class CustomDrawStatusPane;
class ThreadMenuCancelStatusPane;
}  // namespace qs::zyn::ui

namespace qs::app::ui {

class MainStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit MainStatusBar(QWidget* parent = nullptr);

    // The raw status text with its <RED> markup, as the status pane was given it.
    QString statusText() const { return statusText_; }
    void setStatusText(const QString& text);
    void setProgress(int percent);
    void setProgressTextVisible(bool visible);

    // The machine counter; while a scan runs the pane shows its "Cancel" button instead.
    void setMachineCounter(const QString& text);
    void showScanCancel(bool shown);
    void setQueueCounter(const QString& text);
    void setResultsCounter(const QString& text);
    // The run's "Cancel" button, while its workers run.
    void showRunCancel(bool shown);

signals:
    // "Terminate - Normal" (hard false) or "Terminate - Hard" on the scan's or the run's pane.
    void scanCancelChosen(bool hard);
    void runCancelChosen(bool hard);

private:
    zyn::ui::CustomDrawStatusPane* statusPane_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    zyn::ui::ThreadMenuCancelStatusPane* scanCancelPane_ = nullptr;
    QLabel* queueCounterPane_ = nullptr;
    QLabel* resultsCounterPane_ = nullptr;
    zyn::ui::ThreadMenuCancelStatusPane* runCancelPane_ = nullptr;
    QString statusText_;
};

}  // namespace qs::app::ui
