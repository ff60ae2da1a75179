/*
 * Works out and applies each command control's enabled state from the tree's CommandStates. A row
 * names one QAction or QWidget, one bool field of CommandStates and a WaitsFor kind. enabledIn
 * combines the field and the kind, and apply pushes the result to the row's control.
 */
#include "app/ui/ActionStateTable.h"

#include <QAction>
#include <QWidget>

namespace qs::app::ui {

ActionState::ActionState(QAction* action, bool discovery::CommandStates::*state, WaitsFor waitsFor)
    : action_(action), state_(state), waitsFor_(waitsFor) {}

ActionState::ActionState(QWidget* widget, bool discovery::CommandStates::*state, WaitsFor waitsFor)
    : widget_(widget), state_(state), waitsFor_(waitsFor) {}

bool ActionState::enabledIn(const discovery::CommandStates& states) const {
    // The row's own field must be true before its WaitsFor rule is consulted at all.
    if (!(states.*state_)) return false;
    switch (waitsFor_) {
        case WaitsFor::Nothing:
            return true;
        case WaitsFor::Scan:
            // The cancel pane shows exactly while a scan runs.
            return !states.cancelPane;
        case WaitsFor::AnyWork:
            return states.idleControls;
    }
    return false;
}

void ActionState::apply(const discovery::CommandStates& states) const {
    const bool enabled = enabledIn(states);
    if (action_) action_->setEnabled(enabled);
    // A row holds either an action or a widget; only the one that was set is changed.
    if (widget_) widget_->setEnabled(enabled);
}

void applyActionStates(const ActionStates& table, const discovery::CommandStates& states) {
    for (const ActionState& row : table) row.apply(states);
}

}  // namespace qs::app::ui
