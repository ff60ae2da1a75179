#pragma once
// The "Machine Queue" page of the main window: the queue grid with its model, sort and hint, its
// context menu and the "Check Connection Status" menu, the queue files, the drop of the machine
// tree's selection, and the connection analysis of the queued computers ("Stop" ends it early).

#include <QObject>
#include <memory>
#include <string>

#include "app/ui/ActionStateTable.h"
#include "app/ui/FrameParts.h"
#include "engine/RemoteConnectionCheck.h"

class QLabel;
class QWidget;

namespace qs::discovery {
class EnumTreeList;
}
namespace qs::queue {
class MachineQueue;
}
namespace qs::queue::ui {
class QueueModel;
}

namespace qs::app::ui {

class RunController;

class QueuePage : public QObject {
    Q_OBJECT
public:
    // The analysis reads the run's credentials and failed computers from `run`, which outlives
    // the page.
    QueuePage(FrameParts frame, discovery::EnumTreeList& tree, RunController& run);
    ~QueuePage() override;

    bool analysisRunning() const { return analysis_->running(); }

    // The page's controls that follow the command states alone.
    ActionStates actionStates() const;
    // The counter, the hint and the commands that follow the queue's rows and selection; the
    // grid stays usable under an action run only when the analysis keeps it so.
    void refreshQueueStates(const discovery::CommandStates& states, bool actionRunning);

public slots:
    // The drop of the machine tree's selection on the queue; answers whether rows were added.
    bool dropTreeSelection();
    // "Analyze Remote Connection (Machine Queue)": the options dialog, then the check of every
    // queued computer.
    void analyzeRemoteConnection();
    // The queue page to the front.
    void showQueue();

signals:
    // Rows or the grid's selection changed: the command states may have too.
    void queueChanged();
    // The analysis shares the action run's busy state.
    void busyChanged(bool busy);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class AnalysisViewAdapter;
    friend class AnalysisViewAdapter;

    void setUpGrid();
    void buildMenus();
    void connectCommands();
    void placeQueueHint();
    void removeQueueRows(int status);
    void clearQueue();
    void deleteSelectedQueueRows();
    // A queue add dialog ("Add Computer(s) Manually ...", "Add IP's Address Range ..."); after OK
    // the queue page comes to the front.
    void addToQueue(bool (*ask)(QWidget*, queue::MachineQueue&));
    void loadQueueFile(bool merge);
    void saveQueueFile();
    void showError(const QString& text);

    FrameParts frame_;
    discovery::EnumTreeList& tree_;
    RunController& run_;
    QLabel* queueHint_ = nullptr;
    // An analysis may leave the queue grid usable while it runs (its options say).
    bool queueGridKept_ = false;
    // Over the queue, which outlives the page; the sort goes before the model it sorts.
    std::unique_ptr<queue::ui::QueueModel> queueModel_;
    std::unique_ptr<AnalysisViewAdapter> analysisView_;
    // Declared last: goes first, joining its workers before what they report into.
    std::unique_ptr<engine::RemoteConnectionAnalysis> analysis_;
};

}  // namespace qs::app::ui
