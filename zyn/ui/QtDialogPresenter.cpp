/*
 * Routes the logic's dialog and message-box requests to Qt windows. install registers this object
 * for both kinds of request, and the destructor undoes it through uninstall. present picks the
 * reused question or message dialog by the request's kind, while presentMsgBox builds a new
 * ZynMsgDialog for each request. Both go through onUiThread, so callers on other threads block
 * until the user answers.
 */
#include "zyn/ui/QtDialogPresenter.h"

#include <QApplication>
#include <QThread>

#include "zyn/ui/MessageDialog.h"
#include "zyn/ui/ZynMsgDialog.h"

namespace qs::zyn::ui {

namespace {

// Runs `work` on the user-interface thread and waits for it.
template <typename Result, typename Work>
Result onUiThread(Work work) {
    // On the GUI thread the work runs directly, because a BlockingQueuedConnection to one's own
    // thread deadlocks.
    if (QThread::currentThread() == qApp->thread()) return work();
    // Result must be default-constructible; the lambda writes into this local by reference, which
    // holds because the queued call blocks until it has run.
    Result result{};
    QMetaObject::invokeMethod(
        qApp, [&] { result = work(); }, Qt::BlockingQueuedConnection);
    return result;
}

}  // namespace

QtDialogPresenter::QtDialogPresenter()
    : message_(std::make_unique<MessageDialog>(DialogKind::Message)),
      question_(std::make_unique<MessageDialog>(DialogKind::Question)) {}

QtDialogPresenter::~QtDialogPresenter() {
    uninstall();
}

void QtDialogPresenter::install() {
    installDialogPresenter(this);
    installMsgBoxPresenter(this);
    installed_ = true;
}

void QtDialogPresenter::uninstall() {
    if (!installed_) return;
    // Each registration is cleared only while it still points here, so a presenter installed since
    // then stays in place.
    if (installedDialogPresenter() == this) installDialogPresenter(nullptr);
    if (installedMsgBoxPresenter() == this) installMsgBoxPresenter(nullptr);
    installed_ = false;
}

DialogOutcome QtDialogPresenter::present(const DialogRequest& request) {
    return onUiThread<DialogOutcome>([&] {
        MessageDialog& dialog = request.kind == DialogKind::Question ? *question_ : *message_;
        return dialog.present(request);
    });
}

MsgBoxOutcome QtDialogPresenter::presentMsgBox(const MsgBoxRequest& request) {
    return onUiThread<MsgBoxOutcome>([&] {
        // Owned by the window that is active now and centred on it; freed when it closes.
        ZynMsgDialog box(request, QApplication::activeWindow());
        return box.run();
    });
}

void QtDialogPresenter::beep() {
    // Queued without blocking, so a caller on another thread goes on at once.
    QMetaObject::invokeMethod(qApp, [] { QApplication::beep(); });
}

}  // namespace qs::zyn::ui
