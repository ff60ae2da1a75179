#pragma once
// The window enables its commands from one table: each control beside the field of the machine
// tree's command states that enables it, and the work it waits out. The busy rule is the one
// discovery::CommandStatesFor applies (`idleControls` while nothing runs, `cancelPane` while a
// scan runs); no page repeats it. Each page lists its own rows; the frame applies them all.

#include <functional>
#include <vector>

#include "discovery/MachineTreeCommands.h"

class QAction;
class QWidget;

namespace qs::app::ui {

// The window's command states now: the tree's rule over the tree, the scan and the action run.
using CommandStatesNow = std::function<discovery::CommandStates()>;

// What a command waits out besides its own rule.
enum class WaitsFor {
    Nothing,  // the state says it all (`idleControls` itself, the context sub-menus)
    Scan,     // reads or changes the tree, which a running scan owns
    AnyWork,  // starts work or feeds the queue: waits for a scan, an action run and an analysis
};

class ActionState {
public:
    ActionState(QAction* action, bool discovery::CommandStates::*state,
                WaitsFor waitsFor = WaitsFor::Nothing);
    ActionState(QWidget* widget, bool discovery::CommandStates::*state,
                WaitsFor waitsFor = WaitsFor::Nothing);

    bool enabledIn(const discovery::CommandStates& states) const;
    void apply(const discovery::CommandStates& states) const;

private:
    QAction* action_ = nullptr;
    QWidget* widget_ = nullptr;
    bool discovery::CommandStates::*state_;
    WaitsFor waitsFor_;
};

using ActionStates = std::vector<ActionState>;

void applyActionStates(const ActionStates& table, const discovery::CommandStates& states);

}  // namespace qs::app::ui
