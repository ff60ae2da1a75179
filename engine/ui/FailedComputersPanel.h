#pragma once
// The failed-computers panel of the queue page: the list of computers whose processing failed,
// "Re-Apply", which puts them back into the machine queue and issues their action again, and
// "Management" with the list commands (delete, clear, load, save, merge).

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/FileNameAsker.h"
#include "queue/MachineQueue.h"
#include "zyn/MemTable.h"

class QAction;
class QMenu;

namespace Ui {
class FailedComputersPanel;
}

namespace qs::zyn::ui {
class DataGrid;
class MemTableModel;
}  // namespace qs::zyn::ui

namespace qs::engine::ui {

class FailedComputersPanel : public QWidget {
    Q_OBJECT
public:
    // The list and the queue outlive the panel.
    FailedComputersPanel(zyn::MemTable& failedComputers, queue::MachineQueue& queue,
                         QWidget* parent = nullptr);
    ~FailedComputersPanel() override;

    // Issues the command of an action keyword once the queue holds the failed computers (the
    // main window runs the create, remove or Fetch Variables command). It may throw; the
    // panel then tells that the computers could not be assigned.
    using ActionCommand = std::function<void(const std::string& keyword)>;
    void setActionCommand(ActionCommand command) { command_ = std::move(command); }
    void setFileNameAsker(FileNameAsker asker) { asker_ = std::move(asker); }

    // An action run's busy state: "Re-Apply", the label, the grid and "Management" are
    // disabled; afterwards "Re-Apply" comes back only when the list has rows.
    void setBusy(bool busy);

    QMenu* managementMenu() const { return menu_; }
    zyn::ui::DataGrid* grid() const;
    // The table positions of the selected grid rows.
    std::vector<std::size_t> selectedRows() const;
    void updateMenu();

public slots:
    void reApply();
    void deleteSelected();
    void clearAll();
    void loadList();
    void saveList();
    void mergeList();

private:
    void updateReApply();
    void tellFileError(const std::string& text);
    void setUpGrid();
    QAction* addItem(const char* text, const char* name);

    zyn::MemTable& table_;
    queue::MachineQueue& queue_;
    std::unique_ptr<Ui::FailedComputersPanel> ui_;
    zyn::ui::MemTableModel* model_ = nullptr;
    ActionCommand command_;
    FileNameAsker asker_ = AskFileNameWithDialog;
    bool busy_ = false;
    int subscription_ = 0;

    QMenu* menu_ = nullptr;
    QAction* mniDeleteSelected_ = nullptr;
    QAction* mniClearAll_ = nullptr;
    QAction* mniLoadList_ = nullptr;
    QAction* mniSaveList_ = nullptr;
    QAction* mniMergeList_ = nullptr;
};

}  // namespace qs::engine::ui
