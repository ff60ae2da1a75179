#pragma once
// "Enter Credentials": the user name and password a refresh of disconnected machines connects
// with when the registry refuses the operator. OK only while both fields hold more than blanks.

#include <QDialog>
#include <memory>
#include <optional>

#include "discovery/DisconnectedMachines.h"

namespace Ui {
class EnterCredentialsDialog;
}

namespace qs::discovery::ui {

class EnterCredentialsDialog : public QDialog {
    Q_OBJECT
public:
    explicit EnterCredentialsDialog(QWidget* parent = nullptr);
    ~EnterCredentialsDialog() override;

    // The typed user name and password; nothing for Cancel / Esc.
    static std::optional<TypedCredentials> ask(QWidget* parent);
    TypedCredentials typed() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateOk();

    std::unique_ptr<Ui::EnterCredentialsDialog> ui_;
};

}  // namespace qs::discovery::ui
