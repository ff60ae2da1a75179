#pragma once
// The wait cursor over the whole program for a scope: shown when made, taken back when the scope
// ends, also when the work inside throws. Scopes nest, as Qt's override cursors do.

#include <QApplication>

namespace qs::zyn::ui {

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace qs::zyn::ui
