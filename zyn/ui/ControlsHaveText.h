#pragma once
// The required-input test of the dialogs that add machines or refresh a domain: every control
// listed holds input. An edit field (plain or multi-line) holds input when its text is not
// empty, a list when it has an item, a combo box when its text is not empty.

#include <initializer_list>

class QWidget;

namespace qs::zyn::ui {

inline constexpr char kUnsupportedControl[] = "Unsupported Control";

// Checked in list order, stopping at the first control without input. Any other kind of
// control is a programming fault of the dialog: EErrorMessageException "Unsupported Control".
bool ControlsHaveText(std::initializer_list<const QWidget*> controls);

}  // namespace qs::zyn::ui
