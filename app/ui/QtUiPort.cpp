#include "app/ui/QtUiPort.h"

#include <utility>

namespace qs::app::ui {

QtUiPort::QtUiPort(QObject* parent) : QObject(parent) {}

void QtUiPort::post(Task task) {
    // A queued call never runs on the caller's thread, not even when the caller is the GUI
    // thread itself: a task posted by a task runs after the ones already waiting.
    QMetaObject::invokeMethod(
        this, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

}  // namespace qs::app::ui
