#pragma once
// Helpers the window tests share: find a widget by its object name, and answer a modal window
// that a command under test opens (the command blocks until that window closes).

#include <QApplication>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace qs::test {

// The child widget of that object name; the test stops when there is none, because every
// check after it would be meaningless.
template <class W>
W* child(QObject& parent, const char* name) {
    W* found = parent.findChild<W*>(QString::fromUtf8(name));
    if (!found) qFatal("no widget %s", name);
    return found;
}

// Runs `act` on the modal window of type D once the user sees it, then closes it if `act` left
// it open, so a check that failed inside `act` never leaves the test blocked. Sets *done.
template <class D>
void whenShown(std::function<void(D&)> act, bool* done) {
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, done, poll] {
        if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
            dialog && dialog->isVisible()) {
            act(*dialog);
            if (dialog->isVisible()) dialog->close();
            *done = true;
            return;
        }
        QTimer::singleShot(10, *poll);
    };
    QTimer::singleShot(0, *poll);
}

}  // namespace qs::test
