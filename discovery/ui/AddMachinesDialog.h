#pragma once
// "Add Computer(s)": machine names typed by hand, added to the machine list under one provider
// and domain. The dialog stays open while the logic refuses the names (a duplicate or a name
// that cannot name a computer, each told by its own message), so nothing typed is lost.

#include <QDialog>
#include <memory>
#include <optional>
#include <string>

#include "discovery/MachineTreeCommands.h"

namespace Ui {
class AddMachinesDialog;
}

namespace qs::discovery::ui {

class AddMachinesDialog : public QDialog {
    Q_OBJECT
public:
    // Opens with the focused machine's provider and domain (else the LAN provider's name).
    AddMachinesDialog(EnumTreeListData& data, const std::string& lanmanProviderName,
                      QWidget* parent = nullptr);
    ~AddMachinesDialog() override;

    // Shows the dialog modally over `parent`. Answers what was added (the new nodes and records
    // are already in tree and table), or nothing for Cancel / Esc. The LAN provider's name comes
    // from the network layer.
    static std::optional<AddMachinesResult> ask(QWidget* parent, EnumTreeListData& data);

    // What the last OK added; empty until an OK was taken.
    const AddMachinesResult& added() const { return added_; }

public slots:
    void tryAccept();

private:
    void upperCaseNames();
    void updateOk();

    std::unique_ptr<Ui::AddMachinesDialog> ui_;
    EnumTreeListData& data_;
    AddMachinesResult added_;
    bool converting_ = false;
};

}  // namespace qs::discovery::ui
