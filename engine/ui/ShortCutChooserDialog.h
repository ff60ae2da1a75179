#pragma once
// "Available ShortCuts": the create and remove commands ask here which stored definition to
// use. One list of the three definition kinds, one page of names per kind, Execute (captioned
// by the command), "Close" and the "Shortcut Database" menu that opens the definition editors.

#include <QDialog>
#include <array>
#include <memory>
#include <optional>

#include "definitions/ShortCutDefinitionStore.h"
#include "engine/ActionRun.h"

class QListWidget;
class QMenu;

namespace Ui {
class ShortCutChooserDialog;
}

namespace qs::definitions::ui {
class ShortCutDatabaseWindow;
}

namespace qs::engine::ui {

class ShortCutChooserDialog : public QDialog, public DefinitionChooser {
    Q_OBJECT
public:
    // The store outlives the dialog. The database window, when given, is what the "Shortcut
    // Database" menu opens; without one the menu's items are disabled.
    explicit ShortCutChooserDialog(definitions::ShortCutDefinitionStore& store,
                                   definitions::ui::ShortCutDatabaseWindow* database = nullptr,
                                   QWidget* parent = nullptr);
    ~ShortCutChooserDialog() override;

    // Shows the Normal page with the files read again, captions Execute and waits for the
    // user; answers the picked definition, or nothing for "Close" and Esc.
    std::optional<definitions::ShortCutDefinition> choose(const std::string& executeCaption) override;

    // Choosing an action item: its page, with the three files read again.
    void selectAction(definitions::DefinitionKind kind);
    definitions::DefinitionKind currentKind() const;
    QListWidget* nameList(definitions::DefinitionKind kind) const;
    QMenu* databaseMenu() const { return databaseMenu_; }
    // Why a definitions file was not read at the last reload; empty when all were read.
    QString reloadProblem() const;

private:
    void reload();
    void fillNames();
    void nameChosen(definitions::DefinitionKind kind);
    void updateExecute();
    void execute();
    void openDatabase(definitions::DefinitionKind kind);

    definitions::ShortCutDefinitionStore& store_;
    definitions::ui::ShortCutDatabaseWindow* database_;
    std::unique_ptr<Ui::ShortCutChooserDialog> ui_;
    QMenu* databaseMenu_ = nullptr;
    std::optional<definitions::ShortCutDefinition> chosen_;
    bool filling_ = false;
};

}  // namespace qs::engine::ui
