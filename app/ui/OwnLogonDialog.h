#pragma once
// "Own Logon": names the Windows account that stands for the operator's own logon on a live
// network. OK stores it at once in the data folder (it replaces the one stored before); while
// storing fails the reason is shown and the dialog stays open with what was typed.

#include <QDialog>
#include <memory>
#include <string>

namespace Ui {
class OwnLogonDialog;
}

namespace qs::app::ui {

class OwnLogonDialog : public QDialog {
    Q_OBJECT
public:
    // `currentAccount` ("DOMAIN\user", or empty) fills the domain and user name, so a changed
    // password needs only the password typed again.
    OwnLogonDialog(std::string dataDir, const std::string& currentAccount, QWidget* parent = nullptr);
    ~OwnLogonDialog() override;

public slots:
    void tryAccept();

private:
    void updateOk();

    std::unique_ptr<Ui::OwnLogonDialog> ui_;
    std::string dataDir_;
};

}  // namespace qs::app::ui
