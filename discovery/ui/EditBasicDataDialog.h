#pragma once
// "Edit Basic Data": corrects the collected items of one live machine. Only items that hold a
// text can be changed (an empty item is no place to invent data); OK stores the changes and
// builds the machine's node anew, Cancel leaves the record as it was.

#include <QDialog>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "discovery/MachineTreeCommands.h"

class QWidget;

namespace Ui {
class EditBasicDataDialog;
}

namespace qs::discovery::ui {

class EditBasicDataDialog : public QDialog {
    Q_OBJECT
public:
    // `machineNode` is a live machine node; other nodes give a dialog without editors.
    EditBasicDataDialog(EnumTreeListData& data, NodeId machineNode, QWidget* parent = nullptr);
    ~EditBasicDataDialog() override;

    // Shows the dialog modally for the machine node (normally the focused one). Answers the
    // machine's new node after OK, nothing after Cancel / Esc or when the node is no live
    // machine (then nothing is shown).
    static std::optional<NodeId> ask(QWidget* parent, EnumTreeListData& data, NodeId machineNode);

    // The machine's node after OK (the old one is freed then); kNoNode before.
    NodeId rebuiltNode() const { return rebuilt_; }

    // The texts the editors hold now, by column (enabled editors only).
    std::map<MachineColumn, std::string> texts() const;

public slots:
    void tryAccept();

private:
    struct Editor {
        EditDataEditor item;
        QWidget* widget = nullptr;
    };
    QWidget* makeEditor(const EditDataEditor& item, const QString& objectName);
    std::string textOf(const Editor& editor) const;
    void updateOk();

    std::unique_ptr<Ui::EditBasicDataDialog> ui_;
    EnumTreeListData& data_;
    NodeId node_;
    NodeId rebuilt_ = kNoNode;
    std::vector<Editor> editors_;
};

}  // namespace qs::discovery::ui
