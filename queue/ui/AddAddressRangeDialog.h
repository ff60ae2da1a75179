#pragma once
// "Add IP's Address Range to Machine Queue": every IPv4 address of a range becomes a queue row.
// The dialog stays open while the queue refuses the range, and a range of very many addresses is
// only added once the user confirms it.

#include <QDialog>
#include <memory>

#include "queue/MachineQueue.h"

namespace Ui {
class AddAddressRangeDialog;
}

namespace qs::queue::ui {

class AddAddressRangeDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddAddressRangeDialog(MachineQueue& queue, QWidget* parent = nullptr);
    ~AddAddressRangeDialog() override;

    // Shows the dialog modally over `parent`. True when "Add Range" was taken (the rows are in
    // the queue and the first row is current); false for Esc.
    static bool ask(QWidget* parent, MachineQueue& queue);

    // Rows the last accepted range added.
    std::size_t added() const { return added_; }

public slots:
    void tryAccept();

private:
    std::unique_ptr<Ui::AddAddressRangeDialog> ui_;
    MachineQueue& queue_;
    std::size_t added_ = 0;
};

}  // namespace qs::queue::ui
