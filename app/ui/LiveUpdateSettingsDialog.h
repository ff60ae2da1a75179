#pragma once
// "Live Update": the HTTP credentials, the proxy and the version file's address the updater
// uses. The fields are the settings' fields: every edit reaches them at once; OK, Cancel,
// "Default" and Esc follow the rules of app::LiveUpdateSettingsInForce. The password is shown
// masked, never in clear.

#include <QDialog>
#include <memory>

#include "app/LiveUpdateSettings.h"

namespace Ui {
class LiveUpdateSettingsDialog;
}

namespace qs::app::ui {

class LiveUpdateSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // The settings outlive the dialog, which is made once and kept.
    explicit LiveUpdateSettingsDialog(LiveUpdateSettingsInForce& settings, QWidget* parent = nullptr);
    ~LiveUpdateSettingsDialog() override;

    // Remembers the fields for Cancel and shows them; show(), open() or exec() follows.
    void prepare();
    // "&Connection Settings": prepare, then modally.
    int openModally();

private:
    void showFields();
    void takeFields();
    void okAndClose();
    void cancelAndClose();
    void setDefaults();

    std::unique_ptr<Ui::LiveUpdateSettingsDialog> ui_;
    LiveUpdateSettingsInForce& settings_;
    bool showing_ = false;  // the fields are being shown: no edit to take
};

}  // namespace qs::app::ui
