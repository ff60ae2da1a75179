#include "engine/ui/RemoteConnectionWindow.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <limits>

#include "ui_RemoteConnectionWindow.h"

namespace qs::engine::ui {

RemoteConnectionWindow::RemoteConnectionWindow(const ConnectionCheckOptions& options,
                                               std::function<void()> openAltCredentials, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::RemoteConnectionWindow>()),
      openAltCredentials_(std::move(openAltCredentials)) {
    ui_->setupUi(this);
    // No close box: the window is left with "Check", "Cancel" or Esc.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                   ~(Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint));
    // The ping time has no limits of its own; a negative one waits nothing (see PingTimeoutMs).
    ui_->sePingTime->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    ui_->sePingTime->setValue(options.pingSeconds);
    ui_->cbDisableQueue->setChecked(options.disableQueue);
    ui_->btnAltCredentials->setEnabled(static_cast<bool>(openAltCredentials_));

    // Only a click of the user warns; filling the box above does not.
    connect(ui_->cbDisableQueue, &QCheckBox::clicked, this,
            [](bool checked) { DisableQueueOptionChanged(checked); });
    connect(ui_->btnAltCredentials, &QPushButton::clicked, this, [this] {
        if (openAltCredentials_) openAltCredentials_();
    });
    connect(ui_->btnCheck, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ui_->btnCheck->setFocus(Qt::OtherFocusReason);
}

RemoteConnectionWindow::~RemoteConnectionWindow() = default;

ConnectionCheckOptions RemoteConnectionWindow::options() const {
    ConnectionCheckOptions options;
    options.pingSeconds = ui_->sePingTime->value();
    options.disableQueue = ui_->cbDisableQueue->isChecked();
    return options;
}

bool RemoteConnectionDialogPresenter::execute(ConnectionCheckOptions& options) {
    RemoteConnectionWindow window(options, openAltCredentials_, parent_);
    if (window.exec() != QDialog::Accepted) return false;
    options = window.options();
    return true;
}

}  // namespace qs::engine::ui
