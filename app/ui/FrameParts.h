#pragma once
// What every page of the main window works with: the frame's form and status bar, the UI port
// the workers report through, the queue, the settings in force, the data folder, the command
// states now and the window that parents the pages' dialogs. The frame owns all of it and
// keeps it past the pages.

#include <string>

#include "app/Settings.h"
#include "app/ui/ActionStateTable.h"

class QWidget;

namespace Ui {
class MainWindow;
}
namespace qs::queue {
class MachineQueue;
}

namespace qs::app::ui {

class MainStatusBar;
class QtUiPort;

struct FrameParts {
    Ui::MainWindow& ui;
    MainStatusBar& statusBar;
    QtUiPort& port;
    queue::MachineQueue& queue;
    const SettingsInForce& settings;
    std::string dataDir;
    CommandStatesNow commandStates;
    QWidget& window;
};

}  // namespace qs::app::ui
