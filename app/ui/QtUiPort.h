#pragma once
// The UI port of the desktop program: workers post callables, the GUI thread's event loop runs
// them. Qt delivers the events posted to one receiver from one thread in the order they were
// posted, which is the per-producer order the port promises.

#include <QObject>

#include "zyn/UiPort.h"

namespace qs::app::ui {

class QtUiPort final : public QObject, public zyn::UiPort {
    Q_OBJECT
public:
    // The port belongs to the thread that creates it (the GUI thread); tasks run there.
    explicit QtUiPort(QObject* parent = nullptr);

    // Safe from any thread. Tasks still queued when the port is destroyed are dropped, so the
    // owner destroys the port only after the workers that post to it have ended.
    void post(Task task) override;
};

}  // namespace qs::app::ui
