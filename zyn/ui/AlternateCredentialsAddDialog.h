#pragma once
// "Add/Edit Alternate Credentials": one credential, new or the current row of the list. The
// list's rules (required fields, a domain that exists already, field lengths) answer from
// AlternateCredentials; the dialog stays open with what was typed while they refuse it.

#include <QDialog>
#include <cstddef>
#include <memory>
#include <optional>

#include "zyn/AlternateCredentials.h"

namespace Ui {
class AlternateCredentialsAddDialog;
}

namespace qs::zyn::ui {

class AlternateCredentialsAddDialog : public QDialog {
    Q_OBJECT
public:
    // Add mode without a row; edit mode on `row` (its domain cannot be changed).
    AlternateCredentialsAddDialog(AlternateCredentials& credentials, std::optional<std::size_t> row,
                                  QWidget* parent = nullptr);
    ~AlternateCredentialsAddDialog() override;

public slots:
    void tryAccept();

private:
    void updateOk();
    void focusField(AltCredentialField field);

    std::unique_ptr<Ui::AlternateCredentialsAddDialog> ui_;
    AlternateCredentials& credentials_;
    std::optional<std::size_t> row_;
};

}  // namespace qs::zyn::ui
