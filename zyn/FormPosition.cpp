/*
 * Saves and restores a window's state, position and size as integers in a "Forms\<window>" section
 * of the preferences kept in the registry. Loading reads the stored rectangle and clamps it so the
 * window stays reachable on the desktop and no larger than it. Centred windows keep their
 * position, and only sizeable windows take a stored size. Windows with a dialog border, or
 * minimized ones, are neither loaded nor saved.
 */
#include "zyn/FormPosition.h"

#include <algorithm>

#include "zyn/RegIni.h"

namespace qs::zyn {

namespace {

std::string formsSection(const std::string& windowName) {
    return "Forms\\" + windowName;
}

}  // namespace

FormRect ClampFormPosition(const FormRect& stored, const FormRect& current, const FormRect& desktop,
                           const FormTraits& traits, std::optional<FormRect> sizeLimit) {
    FormRect result = current;
    if (!traits.centred) {
        // Keeps at least kMinimumVisiblePixels inside the desktop: with a desktop at 0, a stored
        // left of -50 becomes 0, and 5000 becomes desktop.width minus that margin.
        result.left = std::min(std::max(desktop.left, stored.left),
                               desktop.left + desktop.width - kMinimumVisiblePixels);
        result.top =
            std::min(std::max(desktop.top, stored.top), desktop.top + desktop.height - kMinimumVisiblePixels);
    }
    if (traits.sizeable) {
        // Size is capped by sizeLimit when given, otherwise by the desktop's size.
        const FormRect limit = sizeLimit.value_or(desktop);
        result.width = std::min(limit.width, stored.width);
        result.height = std::min(limit.height, stored.height);
    }
    return result;
}

std::optional<LoadedFormPosition> LoadFormPosition(platform::Registry& store, const std::string& prefsKey,
                                                   const std::string& windowName, const FormRect& current,
                                                   const FormRect& desktop, const FormTraits& traits) {
    const RegIniFile ini(store, prefsKey);
    const std::string section = formsSection(windowName);
    // A missing section, a dialog border or a minimized window gives nothing, so the caller keeps
    // the current placement.
    if (!ini.sectionExists(section) || traits.dialogBorder || traits.state == FormWindowState::Minimized)
        return std::nullopt;
    LoadedFormPosition loaded;
    loaded.state = static_cast<FormWindowState>(
        std::clamp(ini.readInteger(section, "WindowState", static_cast<int>(traits.state)), 0, 2));
    // A maximized window returns before any coordinates are read.
    if (loaded.state == FormWindowState::Maximized) return loaded;
    const FormRect stored{
        ini.readInteger(section, "Left", current.left), ini.readInteger(section, "Top", current.top),
        ini.readInteger(section, "Width", current.width), ini.readInteger(section, "Height", current.height)};
    loaded.rect = ClampFormPosition(stored, current, desktop, traits);
    return loaded;
}

void SaveFormPosition(platform::Registry& store, const std::string& prefsKey, const std::string& windowName,
                      const FormRect& rect, const FormTraits& traits, bool terminating) {
    // Terminating skips saving, as do a minimized window and one with a dialog border.
    if (traits.state == FormWindowState::Minimized || terminating || traits.dialogBorder) return;
    RegIniFile ini(store, prefsKey);
    const std::string section = formsSection(windowName);
    ini.writeInteger(section, "WindowState", static_cast<int>(traits.state));
    // A maximized window writes only its state, so the last normal rectangle stays stored for the
    // next restore.
    if (traits.state == FormWindowState::Maximized) return;
    if (!traits.centred) {
        ini.writeInteger(section, "Left", rect.left);
        ini.writeInteger(section, "Top", rect.top);
    }
    if (traits.sizeable) {
        ini.writeInteger(section, "Width", rect.width);
        ini.writeInteger(section, "Height", rect.height);
    }
}

}  // namespace qs::zyn
