#pragma once
// "Add / Update ShortCut Information [File Copy]": a prepared .lnk file copied into the
// location. A source typed, pasted or browsed in quotes is kept without them.

#include <QString>
#include <functional>
#include <memory>

#include "definitions/ui/DefinitionDialog.h"

namespace Ui {
class AddFileCopyDialog;
}

namespace qs::definitions::ui {

class AddFileCopyDialog : public DefinitionDialog {
    Q_OBJECT
public:
    explicit AddFileCopyDialog(ShortCutDefinitionStore& store, QWidget* parent = nullptr);
    ~AddFileCopyDialog() override;

    ShortCutDefinition form() const override;
    void setForm(const ShortCutDefinition& form) override;

    // Asks for the .lnk file to copy, starting from the current text; an empty answer keeps the
    // field. A standard file dialog unless replaced (tests answer without a window).
    std::function<QString(QWidget* parent, const QString& current)> chooseFile;

public slots:
    void browse();

private:
    void stripQuotes(const QString& text);

    std::unique_ptr<Ui::AddFileCopyDialog> ui_;
};

}  // namespace qs::definitions::ui
