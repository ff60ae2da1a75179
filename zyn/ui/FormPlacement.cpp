/*
 * Connects a Qt window to the placement rules of zyn::FormPosition. The window's geometry, its
 * screen's available area and its size traits go in as plain FormRect and FormTraits values, and a
 * loaded placement is put back on the window. The window's object name picks its entry under the
 * given preferences key.
 */
#include "zyn/ui/FormPlacement.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

#include "zyn/FormPosition.h"

namespace qs::zyn::ui {

namespace {

FormRect rectOf(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

FormTraits traitsOf(const QWidget& window) {
    FormTraits traits;
    // A fixed-size dialog is the dialog border: never placed from the store.
    traits.dialogBorder =
        qobject_cast<const QDialog*>(&window) && window.minimumSize() == window.maximumSize();
    // This is the opposite test, so a fixed-size window that is not a QDialog is neither sizeable
    // nor dialog-bordered.
    traits.sizeable = window.minimumSize() != window.maximumSize();
    if (window.isMinimized())
        traits.state = FormWindowState::Minimized;
    else if (window.isMaximized())
        traits.state = FormWindowState::Maximized;
    return traits;
}

FormRect desktopOf(const QWidget& window) {
    // Falls back to the primary screen, and to a 1024 by 768 area at the origin when there is no
    // screen at all.
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? rectOf(screen->availableVirtualGeometry()) : FormRect{0, 0, 1024, 768};
}

}  // namespace

void LoadFormPosition(QWidget& window, platform::Registry& store, const std::string& prefsKey) {
    const auto loaded = zyn::LoadFormPosition(store, prefsKey, window.objectName().toStdString(),
                                              rectOf(window.geometry()), desktopOf(window), traitsOf(window));
    if (!loaded) return;
    // A maximized placement only adds the maximized flag and returns, so any stored rectangle is
    // not applied.
    if (loaded->state == FormWindowState::Maximized) {
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
        return;
    }
    if (loaded->rect)
        window.setGeometry(loaded->rect->left, loaded->rect->top, loaded->rect->width, loaded->rect->height);
}

void SaveFormPosition(const QWidget& window, platform::Registry& store, const std::string& prefsKey) {
    zyn::SaveFormPosition(store, prefsKey, window.objectName().toStdString(), rectOf(window.geometry()),
                          traitsOf(window), QCoreApplication::closingDown());
}

}  // namespace qs::zyn::ui
