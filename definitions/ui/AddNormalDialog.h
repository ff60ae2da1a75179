#pragma once
// "Add / Update ShortCut Information [Normal]": a link the program writes itself, with "Demo"
// filling in the demo definition.

#include <memory>

#include "definitions/ui/DefinitionDialog.h"

namespace Ui {
class AddNormalDialog;
}

namespace qs::definitions::ui {

class AddNormalDialog : public DefinitionDialog {
    Q_OBJECT
public:
    explicit AddNormalDialog(ShortCutDefinitionStore& store, QWidget* parent = nullptr);
    ~AddNormalDialog() override;

    ShortCutDefinition form() const override;
    void setForm(const ShortCutDefinition& form) override;

public slots:
    void fillDemo();

private:
    std::unique_ptr<Ui::AddNormalDialog> ui_;
};

}  // namespace qs::definitions::ui
