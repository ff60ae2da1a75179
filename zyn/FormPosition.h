#pragma once
// The remembered placement of a window (sub-key "Forms\<window name>" of the per-user
// preferences), for windows that turn it on; none of the program's windows does by default.
// What is stored is put back so that at least 100 pixels of the window stay on the desktop.

#include <optional>
#include <string>

#include "platform/Registry.h"

namespace qs::zyn {

enum class FormWindowState : int { Normal = 0, Minimized = 1, Maximized = 2 };

struct FormRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const FormRect&) const = default;
};

// What the placement rules need to know of the window.
struct FormTraits {
    bool dialogBorder = false;  // fixed dialogs are never placed from the store
    bool sizeable = true;       // normal or tool-window border
    bool centred = false;       // its position rule centres it
    FormWindowState state = FormWindowState::Normal;
};

inline constexpr int kMinimumVisiblePixels = 100;

// The stored placement clamped to the desktop: Left within [desktop left, desktop right - 100],
// Top likewise; sizes no larger than `sizeLimit` (the desktop, or an MDI parent's client area
// less the position). Position kept as `current` when the window is centred, sizes when its
// border is not sizeable.
FormRect ClampFormPosition(const FormRect& stored, const FormRect& current, const FormRect& desktop,
                           const FormTraits& traits, std::optional<FormRect> sizeLimit = std::nullopt);

struct FormPlacement {
    FormWindowState state = FormWindowState::Normal;
    FormRect rect;
};

// The placement to give a window from the store, or nothing when the key is missing, the window
// has the dialog border or is minimised, or the stored state is maximised (then only the state).
struct LoadedFormPosition {
    FormWindowState state = FormWindowState::Normal;
    std::optional<FormRect> rect;  // empty: keep where it is
};
std::optional<LoadedFormPosition> LoadFormPosition(platform::Registry& store, const std::string& prefsKey,
                                                   const std::string& windowName, const FormRect& current,
                                                   const FormRect& desktop, const FormTraits& traits);
// Nothing when minimised, terminating or a dialog; the state, then (unless maximised) the
// position unless centred and the size only for a sizeable border.
void SaveFormPosition(platform::Registry& store, const std::string& prefsKey, const std::string& windowName,
                      const FormRect& rect, const FormTraits& traits, bool terminating = false);

}  // namespace qs::zyn
