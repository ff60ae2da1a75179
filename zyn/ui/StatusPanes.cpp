/*
 * Paints and drives the status bar panes. CustomDrawStatusPane keeps one caption and draws it in
 * up to three pieces from splitRedMarkup, the middle one in red; its accessible name and size hint
 * use plainStatusText. The cancel panes keep their logic in CancelPaneState: each setter and event
 * changes state_ and then calls applyState, which maps the state onto frame style, line width,
 * enabled flag, cursor, blink timer and accessible name. Subclasses supply buttonClicked: one pane
 * emits buttonClick, the other opens a drop-down menu and emits the signal of the chosen
 * termination.
 */
#include "zyn/ui/StatusPanes.h"

#include <QMenu>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace qs::zyn::ui {

namespace {

const QColor kRed(255, 0, 0);

// contentsRect leaves out the frame, so the text stays inside the border.
QRect textRect(const QFrame& pane) {
    return pane.contentsRect();
}

// y is the top of the text line; adding the ascent gives the baseline drawText expects. save and
// restore keep each call's clip from reaching the next draw.
void drawPlain(QPainter& painter, const QRect& rect, int x, int y, const QString& text) {
    painter.save();
    painter.setClipRect(rect);
    painter.drawText(x, y + painter.fontMetrics().ascent(), text);
    painter.restore();
}

}  // namespace

CustomDrawStatusPane::CustomDrawStatusPane(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setAutoFillBackground(true);
}

void CustomDrawStatusPane::setCaption(const QString& caption) {
    // An equal caption returns at once, with no repaint and no new accessible name.
    if (caption == caption_) return;
    caption_ = caption;
    // Screen readers get the caption as plainStatusText gives it, not the markup.
    setAccessibleName(QString::fromStdString(plainStatusText(caption.toStdString())));
    update();
}

void CustomDrawStatusPane::setStatusText(const QString& text) {
    // The queued lambda may run after the pane is deleted; the QPointer turns null then and the
    // call is skipped.
    QPointer<CustomDrawStatusPane> self(this);
    // With AutoConnection the lambda runs at once on the pane's own thread and is queued from any
    // other.
    QMetaObject::invokeMethod(
        this,
        [self, text] {
            if (self) self->setCaption(text);
        },
        Qt::AutoConnection);
}

QSize CustomDrawStatusPane::sizeHint() const {
    const QFontMetrics metrics(font());
    const QString plain = QString::fromStdString(plainStatusText(caption_.toStdString()));
    // Example: plain text 100 px wide, frame 1 and font height 14 give a hint of 110 by 20.
    return {metrics.horizontalAdvance(plain) + 2 * frameWidth() + 8, metrics.height() + 2 * frameWidth() + 4};
}

void CustomDrawStatusPane::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setFont(font());
    const QRect rect = textRect(*this);
    const QFontMetrics metrics(font());
    const int x = rect.left() + 2 + 1;  // caption offset 2
    // Centres the line vertically: a 20 px rect and a 14 px font put the top at rect.top() + 3.
    const int y = rect.top() + (rect.height() - metrics.height()) / 2;

    if (!isEnabled()) {
        // Embossed: a highlight shadow under grey text, without colours or tags.
        const QString plain = QString::fromStdString(plainStatusText(caption_.toStdString()));
        painter.setPen(palette().color(QPalette::Active, QPalette::Light));
        // The highlight goes one pixel down and right first, and the grey text is drawn over it at
        // x, y, which leaves the raised edge visible.
        drawPlain(painter, rect, x + 1, y + 1, plain);
        painter.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
        drawPlain(painter, rect, x, y, plain);
        return;
    }
    const QColor fontColour = palette().color(QPalette::WindowText);
    const RedMarkup parts = splitRedMarkup(caption_.toStdString());
    painter.setPen(fontColour);
    if (!parts.marked) {
        drawPlain(painter, rect, x, y, caption_);
        return;
    }
    const QString before = QString::fromStdString(parts.before);
    const QString red = QString::fromStdString(parts.red);
    const QString after = QString::fromStdString(parts.after);
    drawPlain(painter, rect, x, y, before);
    // Each piece starts where the last one ends, measured with the same metrics: if before is 40
    // px wide, red starts at x + 40.
    const int redX = x + metrics.horizontalAdvance(before);
    painter.setPen(kRed);
    drawPlain(painter, rect, redX, y, red);
    painter.setPen(fontColour);
    drawPlain(painter, rect, redX + metrics.horizontalAdvance(red), y, after);
}

BaseThreadCancelStatusPane::BaseThreadCancelStatusPane(QWidget* parent) : QFrame(parent) {
    setAutoFillBackground(true);
    // The caption switches colour every 500 ms while the button shows.
    blink_.setInterval(500);
    connect(&blink_, &QTimer::timeout, this, [this] {
        blinkOn_ = !blinkOn_;
        update();
    });
    // Applied once here so the first painting already matches the default state.
    applyState();
}

QString BaseThreadCancelStatusPane::caption() const {
    return QString::fromStdString(state_.caption());
}

void BaseThreadCancelStatusPane::setCaption(const QString& caption) {
    state_.setCaption(caption.toStdString());
    applyState();
}

QString BaseThreadCancelStatusPane::shownCaption() const {
    return QString::fromStdString(state_.shownCaption());
}

void BaseThreadCancelStatusPane::setShowButton(bool show) {
    state_.setShowButton(show);
    applyState();
}

QSize BaseThreadCancelStatusPane::sizeHint() const {
    const QFontMetrics metrics(font());
    // Fits whichever is wider, the shown caption or kCancelButtonCaption, plus both frames and 28
    // px.
    const int text = std::max(metrics.horizontalAdvance(shownCaption()),
                              metrics.horizontalAdvance(QString::fromLatin1(kCancelButtonCaption)));
    return {text + 2 * frameWidth() + 28, metrics.height() + 2 * frameWidth() + 4};
}

void BaseThreadCancelStatusPane::applyState() {
    switch (state_.frame()) {
        case PaneFrame::Flat:
            setFrameStyle(QFrame::Panel | QFrame::Sunken);
            break;
        case PaneFrame::ButtonUp:
            setFrameStyle(QFrame::Panel | QFrame::Raised);
            break;
        case PaneFrame::ButtonDown:
            setFrameStyle(QFrame::Panel | QFrame::Sunken);
            break;
    }
    // A flat pane gets a 1 px line; both button frames get 2 px.
    setLineWidth(state_.frame() == PaneFrame::Flat ? 1 : 2);
    setEnabled(state_.enabled());
    if (state_.showButton()) {
        setCursor(Qt::ArrowCursor);
        // QTimer::start on a running timer restarts it, so repeated applyState calls would
        // otherwise reset the blink phase.
        if (!blink_.isActive()) blink_.start();
    } else {
        unsetCursor();
        blink_.stop();
        // Resetting the phase means the next showing of the button starts in the normal colour.
        blinkOn_ = false;
    }
    setAccessibleName(shownCaption());
    // The shown caption feeds sizeHint, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void BaseThreadCancelStatusPane::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect rect = contentsRect().adjusted(3, 0, -3, 0);
    QColor colour =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText);
    // Red only in the on phase of the blink, and never while disabled.
    if (state_.showButton() && blinkOn_ && isEnabled()) colour = kRed;
    painter.setPen(colour);
    const Qt::Alignment alignment =
        state_.alignment() == PaneAlignment::Centred ? Qt::AlignCenter : (Qt::AlignRight | Qt::AlignVCenter);
    painter.drawText(rect, alignment, shownCaption());
    // paintExtra is a no-op in the base; the menu pane draws its triangle there.
    if (state_.showButton()) paintExtra(painter);
}

void BaseThreadCancelStatusPane::mousePressEvent(QMouseEvent* event) {
    // Taken, so the release that makes the click comes back here.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void BaseThreadCancelStatusPane::mouseReleaseEvent(QMouseEvent* event) {
    // A click counts only when the release is inside the pane, so pressing and dragging out of it
    // does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        if (state_.showButton()) {
            buttonClicked();
        } else {
            emit clicked();
        }
    }
    QFrame::mouseReleaseEvent(event);
}

void BaseThreadCancelStatusPane::hideEvent(QHideEvent* event) {
    // The state is told about the hiding before applyState maps whatever it now holds onto the
    // widget.
    state_.hidden();
    applyState();
    QFrame::hideEvent(event);
}

ThreadCancelStatusPane::ThreadCancelStatusPane(QWidget* parent) : BaseThreadCancelStatusPane(parent) {}

void ThreadCancelStatusPane::buttonClicked() {
    // A false answer from the state means the press is not taken, and nothing changes.
    if (!state_.pressButton()) return;
    applyState();  // pressed and disabled before the owner's work starts
    // repaint paints now; update would wait for the event loop, which the owner's work started by
    // the signal may hold up.
    repaint();
    emit buttonClick();
}

ThreadMenuCancelStatusPane::ThreadMenuCancelStatusPane(QWidget* parent) : BaseThreadCancelStatusPane(parent) {
    // Parented to the pane, so the menu is deleted with it.
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("DropDownMenu"));
    normal_ = menu_->addAction(QString::fromLatin1(kTerminateNormalCaption));
    normal_->setObjectName(QStringLiteral("mniTerminateNormal"));
    hard_ = menu_->addAction(QString::fromLatin1(kTerminateHardCaption));
    hard_->setObjectName(QStringLiteral("mniTerminateHard"));
    connect(normal_, &QAction::triggered, this, [this] { chosen(normal_, false); });
    connect(hard_, &QAction::triggered, this, [this] { chosen(hard_, true); });
    connect(menu_, &QMenu::aboutToHide, this, [this] {
        // The choice's triggered signal comes after aboutToHide: look once the loop turns.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // No item was triggered, so the state hears that the menu was dismissed; the flag
                // is cleared either way for the next popup.
                if (!choiceMade_) {
                    state_.menuDismissed();
                    applyState();
                }
                choiceMade_ = false;
            },
            Qt::QueuedConnection);
    });
}

QPoint ThreadMenuCancelStatusPane::triangleTip() const {
    // Example: a pane of 100 by 20 puts the tip at (90, 12).
    return {width() - 10, (height() + 5) / 2};
}

void ThreadMenuCancelStatusPane::buttonClicked() {
    if (!state_.pressMenuButton()) return;
    applyState();
    repaint();
    // Cleared before popup so a choice left from an earlier opening is not taken for this one.
    choiceMade_ = false;
    // popup does not block; the choice comes back through the triggered connections.
    menu_->popup(mapToGlobal(triangleTip()));
}

void ThreadMenuCancelStatusPane::chosen(QAction* item, bool hard) {
    choiceMade_ = true;
    const QMetaMethod signal =
        hard ? QMetaMethod::fromSignal(&ThreadMenuCancelStatusPane::terminateHardClick)
             : QMetaMethod::fromSignal(&ThreadMenuCancelStatusPane::terminateNormalClick);
    // The state learns whether anyone listens for this choice, and nothing is emitted when no one
    // does.
    const bool heard = isSignalConnected(signal);
    state_.terminationChosen(heard);
    applyState();
    if (!heard) return;
    if (hard) {
        emit terminateHardClick(item);
    } else {
        emit terminateNormalClick(item);
    }
}

void ThreadMenuCancelStatusPane::paintExtra(QPainter& painter) {
    // A filled black triangle, 10 wide and 5 high, tip down at triangleTip().
    const QPoint tip = triangleTip();
    QPainterPath path;
    // With the tip at (90, 12) the corners are (85, 7), (95, 7) and (90, 12).
    path.moveTo(tip.x() - 5, tip.y() - 5);
    path.lineTo(tip.x() + 5, tip.y() - 5);
    path.lineTo(tip.x(), tip.y());
    path.closeSubpath();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(path, Qt::black);
}

}  // namespace qs::zyn::ui
