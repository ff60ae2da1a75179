#pragma once
// The remembered placement of a window that turns it on (no window of the program does by
// default): read when the window is set up, written when it closes, by the rules of
// zyn/FormPosition.h, in the sub-key "Forms\<object name>" of the per-user preferences.

#include <QWidget>
#include <string>

#include "platform/Registry.h"

namespace qs::zyn::ui {

// Where the program's per-user preferences live (the key of its title under its path).
inline constexpr char kUserPrefsKey[] = "Software\\Quillsend\\Quillsend";

void LoadFormPosition(QWidget& window, platform::Registry& store,
                      const std::string& prefsKey = kUserPrefsKey);
void SaveFormPosition(const QWidget& window, platform::Registry& store,
                      const std::string& prefsKey = kUserPrefsKey);

}  // namespace qs::zyn::ui
