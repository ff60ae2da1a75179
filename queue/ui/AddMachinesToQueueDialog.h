#pragma once
// "Add Computer(s)": computer names typed by hand, one per line, appended to the machine queue
// under one provider and domain. The dialog stays open while the queue refuses the input (a
// missing field or a line that cannot name a computer), so nothing typed is lost.

#include <QDialog>
#include <memory>

#include "queue/MachineQueue.h"

namespace Ui {
class AddMachinesToQueueDialog;
}

namespace qs::queue::ui {

class AddMachinesToQueueDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddMachinesToQueueDialog(MachineQueue& queue, QWidget* parent = nullptr);
    ~AddMachinesToQueueDialog() override;

    // Shows the dialog modally over `parent`. True when OK was taken (the rows are in the queue
    // and the first row is current); false for Cancel / Esc.
    static bool ask(QWidget* parent, MachineQueue& queue);

    // Rows the last OK added.
    std::size_t added() const { return added_; }

public slots:
    void tryAccept();

private:
    std::unique_ptr<Ui::AddMachinesToQueueDialog> ui_;
    MachineQueue& queue_;
    std::size_t added_ = 0;
};

}  // namespace qs::queue::ui
