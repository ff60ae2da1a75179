#pragma once
// "Settings": the two pages over the settings in force. Every change acts at once (the result
// pages of the main window follow through resultPagesChanged); OK writes the values to the
// user's store, Cancel puts back what the dialog saw when it opened, and Esc or the close box
// only close it, leaving the changes in force unwritten. The rules are the editor's. A third
// page chooses the network of the next start; only OK keeps that choice. The own logon for a
// live network, on that page too, is stored or removed at once, as on the command line, and
// used the next time a live network is opened.

#include <QDialog>
#include <memory>
#include <string>

#include "app/NetworkSetting.h"
#include "app/Settings.h"

namespace Ui {
class SettingsDialog;
}

namespace qs::platform {
class Registry;
}

namespace qs::app::ui {

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    enum Page { SettingsPage = 0, AdvancedPage = 1, NetworkPage = 2 };

    // The settings and the store outlive the dialog, which is made once and kept. `dataDir`
    // holds the own logon.
    SettingsDialog(SettingsInForce& settings, platform::Registry& store, std::string dataDir,
                   QWidget* parent = nullptr);
    ~SettingsDialog() override;

    // Remembers the state for Cancel, disables OK and shows the values on `page`; show(),
    // open() or exec() follows.
    void prepare(Page page = SettingsPage);
    // "&Manage Settings" (first page) and a "Hyper Thread" Yes (second page): prepare, then modally.
    int openOnPage(Page page = SettingsPage);

    const SettingsEditor& editor() const { return editor_; }
    // The network the next start opens when its command line names none.
    const NetworkChoice& networkChoice() const { return backend_.choice(); }
    ResultPages resultPages() const { return editor_.resultPages(); }

signals:
    // The result pages the main window shows now; sent on every change that can move them.
    void resultPagesChanged(const qs::app::ResultPages& pages);

private:
    void connectControls();
    void showValues();
    void afterChange(bool pagesMayMove);
    void chooseEnumFile();
    void showNetwork();
    void networkControlsChanged();
    void chooseLabFolder();
    void showOwnLogon();
    void setOwnLogon();
    void clearOwnLogon();
    void cancelAndClose();
    void okAndClose();

    std::unique_ptr<Ui::SettingsDialog> ui_;
    SettingsEditor editor_;
    BackendEditor backend_;
    platform::Registry& store_;
    std::string dataDir_;
    std::string ownLogonAccount_;  // as last shown; empty when none (or unreadable)
};

}  // namespace qs::app::ui
