#pragma once
// What the three definition dialogs share: the mode the database window sets before showing
// one, the "Add / Update" command that hands the shown texts to the store, and the filling of
// the location list. Each dialog only maps its own controls to a definition and back.

#include <QDialog>

#include "definitions/DefinitionEditing.h"

class QComboBox;

namespace qs::definitions::ui {

class DefinitionDialog : public QDialog {
    Q_OBJECT
public:
    DefinitionDialog(DefinitionKind kind, ShortCutDefinitionStore& store, QWidget* parent = nullptr);

    DefinitionKind kind() const { return kind_; }
    DefinitionEditMode mode() const { return mode_; }
    void setMode(DefinitionEditMode mode) { mode_ = mode; }

    // The definition the controls show (lists by their shown text), and the reverse.
    virtual ShortCutDefinition form() const = 0;
    virtual void setForm(const ShortCutDefinition& form) = 0;

public slots:
    // "Add / Update": closes the dialog only when the store took the definition.
    void addOrUpdate();

protected:
    static void fillLocations(QComboBox* box);
    // Selects the entry showing the text; none when no entry does.
    static void selectText(QComboBox* box, const std::string& text);
    static std::string text(const QComboBox* box);

private:
    DefinitionKind kind_;
    ShortCutDefinitionStore& store_;
    DefinitionEditMode mode_ = DefinitionEditMode::Add;
};

}  // namespace qs::definitions::ui
