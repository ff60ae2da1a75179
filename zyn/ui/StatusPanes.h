#pragma once
// Panes of a status bar: a text pane whose caption may show one section in red, and cancel
// panes that turn into a blinking "Cancel" button while a background operation runs. The
// panes only signal; their owners stop the work.

#include <QFrame>
#include <QString>
#include <QTimer>

#include "zyn/StatusPaneText.h"

class QMenu;
class QAction;

namespace qs::zyn::ui {

class CustomDrawStatusPane : public QFrame {
    Q_OBJECT
public:
    explicit CustomDrawStatusPane(QWidget* parent = nullptr);

    QString caption() const { return caption_; }
    void setCaption(const QString& caption);
    // May be called from any thread: the change reaches the pane on its own thread.
    void setStatusText(const QString& text);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
};

class BaseThreadCancelStatusPane : public QFrame {
    Q_OBJECT
    Q_PROPERTY(bool showButton READ showButton WRITE setShowButton)
public:
    explicit BaseThreadCancelStatusPane(QWidget* parent = nullptr);

    QString caption() const;
    // While the button shows, only the kept caption changes.
    void setCaption(const QString& caption);
    QString shownCaption() const;

    bool showButton() const { return state_.showButton(); }
    void setShowButton(bool show);
    const CancelPaneState& state() const { return state_; }
    // True while the blinking phase draws the caption in the blink colour.
    bool blinkPhaseOn() const { return blinkOn_; }

    QSize sizeHint() const override;

signals:
    // A click while no button is shown.
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    virtual void buttonClicked() = 0;
    virtual void paintExtra(QPainter&) {}
    void applyState();
    CancelPaneState state_;

private:
    QTimer blink_;
    bool blinkOn_ = false;
};

// One button: a click on it raises buttonClick once.
class ThreadCancelStatusPane : public BaseThreadCancelStatusPane {
    Q_OBJECT
public:
    explicit ThreadCancelStatusPane(QWidget* parent = nullptr);

signals:
    void buttonClick();

protected:
    void buttonClicked() override;
};

// The button opens "DropDownMenu" with "Terminate - Normal" and "Terminate - Hard".
class ThreadMenuCancelStatusPane : public BaseThreadCancelStatusPane {
    Q_OBJECT
public:
    explicit ThreadMenuCancelStatusPane(QWidget* parent = nullptr);

    QMenu* dropDownMenu() const { return menu_; }
    // Where the menu opens: the tip of the drawn triangle, in pane coordinates.
    QPoint triangleTip() const;

signals:
    void terminateNormalClick(QAction* sender);
    void terminateHardClick(QAction* sender);

protected:
    void buttonClicked() override;
    void paintExtra(QPainter& painter) override;

private:
    void chosen(QAction* item, bool hard);
    QMenu* menu_;
    QAction* normal_;
    QAction* hard_;
    bool choiceMade_ = false;
};

}  // namespace qs::zyn::ui
