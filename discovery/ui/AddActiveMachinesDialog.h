#pragma once
// "Add Active Machines to Queue": pings the machines chosen in the tree as soon as the window is
// up, shows which of them answered, and hands the answering ones back on OK. While a ping run
// is going, OK and Cancel wait for it; the same button stops it.

#include <QDialog>
#include <memory>
#include <vector>

#include "discovery/ActiveMachinesPing.h"

class QStandardItemModel;

namespace Ui {
class AddActiveMachinesDialog;
}

namespace qs::discovery::ui {

class AddActiveMachinesDialog : public QDialog, private ActiveMachinesView {
    Q_OBJECT
public:
    AddActiveMachinesDialog(zyn::UiPort& port, const std::vector<ToolMachine>& machines,
                            PingTimeoutPreference preference, QWidget* parent = nullptr);
    ~AddActiveMachinesDialog() override;

    // Shows the dialog modally: the machines that answered when the user left with OK, nothing
    // on Cancel. The "Ping Timeout" is kept in the user's own settings store when one is
    // installed.
    static std::vector<ToolMachine> ask(QWidget* parent, zyn::UiPort& port,
                                        const std::vector<ToolMachine>& machines);

    // The "Ping Timeout" preference in the user's settings store (the program's preference key).
    static PingTimeoutPreference userPreference();

    // What OK hands over (the answering machines in list order); empty before OK.
    const std::vector<ToolMachine>& chosen() const { return chosen_; }
    bool pinging() const { return logic_.pinging(); }
    const QStandardItemModel* rows() const { return model_; }

    void accept() override;
    // Cancel is disabled while pinging, so Esc and the close box wait as well.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void pingingState(bool pinging, bool okEnabled) override;
    void rowChanged(std::size_t row) override;
    void showActive(int row, bool active);

    std::unique_ptr<Ui::AddActiveMachinesDialog> ui_;
    QStandardItemModel* model_ = nullptr;
    ActiveMachinesDialog logic_;
    std::vector<ToolMachine> chosen_;
    bool shownOnce_ = false;
};

}  // namespace qs::discovery::ui
