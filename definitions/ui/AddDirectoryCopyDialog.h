#pragma once
// "Add / Update ShortCut Information [Directory Copy]": a prepared directory of .lnk files
// copied into the location. The directory is taken as typed.

#include <QString>
#include <functional>
#include <memory>

#include "definitions/ui/DefinitionDialog.h"

namespace Ui {
class AddDirectoryCopyDialog;
}

namespace qs::definitions::ui {

class AddDirectoryCopyDialog : public DefinitionDialog {
    Q_OBJECT
public:
    explicit AddDirectoryCopyDialog(ShortCutDefinitionStore& store, QWidget* parent = nullptr);
    ~AddDirectoryCopyDialog() override;

    ShortCutDefinition form() const override;
    void setForm(const ShortCutDefinition& form) override;

    // Asks for the directory, starting from the current text; an empty answer keeps the field.
    // A standard folder dialog unless replaced (tests answer without a window).
    std::function<QString(QWidget* parent, const QString& current)> chooseDirectory;

public slots:
    void browse();

private:
    std::unique_ptr<Ui::AddDirectoryCopyDialog> ui_;
};

}  // namespace qs::definitions::ui
