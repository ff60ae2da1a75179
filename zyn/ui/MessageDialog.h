#pragma once
// The program's own message dialog (OK) and question dialog (Yes, No), each created once and
// reused for every message, with the optional "&Do not show dialog again" box. When the
// dialog is shown at all and what is remembered is decided by zyn/Dialogs.h; this window
// shows one request and tells how it was closed.

#include <QDialog>
#include <memory>

#include "zyn/Dialogs.h"

namespace Ui {
class MessageDialog;
}

namespace qs::zyn::ui {

class MessageDialog : public QDialog {
    Q_OBJECT
public:
    explicit MessageDialog(DialogKind kind, QWidget* parent = nullptr);
    ~MessageDialog() override;

    DialogKind kind() const { return kind_; }
    // Shows the request modally, centred on the desktop.
    DialogOutcome present(const DialogRequest& request);

    // Fixed width of both dialogs; the height comes from the request's line count.
    static constexpr int kWidth = 420;

    // Esc and the close box: nothing pressed.
    void reject() override;

private:
    void prepare(const DialogRequest& request);
    void pressed(DialogButton button);

    std::unique_ptr<Ui::MessageDialog> ui_;
    DialogKind kind_;
    DialogButton pressed_ = DialogButton::Escape;
};

}  // namespace qs::zyn::ui
