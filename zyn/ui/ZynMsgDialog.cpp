/*
 * Builds and runs the library message box as a fixed-size modal dialog. The constructor measures
 * fonts, text and captions into MsgBoxMeasures, asks layoutMsgBox for positions, and places the
 * icon, message, buttons and, when requested, a bevel and "save response" box at exactly those
 * rectangles. run rings the bell, starts the countdown when the request has a timeout, runs the
 * dialog modally and returns the result with the check box's state. The result is set by finish,
 * from buttons, Escape, timeout or quit, or by closeEvent; a timeout ends with kMrIgnore.
 */
#include "zyn/ui/ZynMsgDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <array>

namespace qs::zyn::ui {

namespace {

// '&' only marks the mnemonic and is not drawn, so it is removed before a caption is measured.
QString withoutMnemonic(const char* caption) {
    QString text = QString::fromLatin1(caption);
    return text.remove(QLatin1Char('&'));
}

// Each button kind's caption is measured once per process.
int captionWidth(MsgDlgBtn kind, const QFontMetrics& metrics) {
    // -1 means not measured yet; each kind's entry is filled on its first use.
    static std::array<int, kMsgDlgButtonKinds> widths = [] {
        std::array<int, kMsgDlgButtonKinds> w{};
        w.fill(-1);
        return w;
    }();
    int& width = widths[static_cast<std::size_t>(kind)];
    // Measured with the metrics of the first caller; later boxes reuse that width.
    if (width < 0) width = metrics.horizontalAdvance(withoutMnemonic(msgDlgButtonInfo(kind).caption));
    return width;
}

QString messageText(const std::string& message) {
    QString text = QString::fromStdString(message);
    // CRLF is replaced first so each pair becomes one newline: "a\r\nb" gives "a\nb", not
    // "a\n\nb".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QStyle::StandardPixmap iconOf(MsgDlgType type) {
    switch (type) {
        case MsgDlgType::Warning:
            return QStyle::SP_MessageBoxWarning;
        case MsgDlgType::Error:
            return QStyle::SP_MessageBoxCritical;
        case MsgDlgType::Confirmation:
            return QStyle::SP_MessageBoxQuestion;
        // Information, and any type not listed above, get the information icon.
        default:
            return QStyle::SP_MessageBoxInformation;
    }
}

QRect rectOf(const MsgBoxRect& r) {
    return {r.x, r.y, r.width, r.height};
}

}  // namespace

ZynMsgDialog::ZynMsgDialog(const MsgBoxRequest& request, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      request_(request) {
    setObjectName(QStringLiteral("ZynMsgDialog"));
    setModal(true);
    if (request_.flags & kMsgBoxTopmost) setWindowFlag(Qt::WindowStaysOnTopHint);
    setFont(QApplication::font("QMessageBox"));

    if (msgBoxHasTimeout(request_.timeoutMs)) countdown_.emplace(request_.title, request_.timeoutMs);
    const QString title = QString::fromStdString(countdown_ ? countdown_->initialCaption() : request_.title);
    setWindowTitle(title);

    const QFontMetrics metrics(font());
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const QString text = messageText(request_.message);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Text wraps at half the primary screen's available width, e.g. 960 px on a 1920 px screen, or
    // at 640 px when there is no screen.
    const int halfScreen = screen ? screen->availableGeometry().width() / 2 : 640;
    const QRect textSize =
        metrics.boundingRect(QRect(0, 0, halfScreen, 0), Qt::TextWordWrap | Qt::TextExpandTabs, text);

    MsgBoxMeasures measures;
    // Average over the 52 letters: if together they are 364 px wide, the average is 7.
    measures.averageCharWidth = metrics.horizontalAdvance(letters) / 52;
    measures.charHeight = metrics.height();
    measures.textWidth = textSize.width();
    measures.textHeight = textSize.height();
    // Only the buttons the request shows count towards the widest caption.
    for (MsgDlgBtn kind : msgDlgShownButtons(request_.buttons))
        measures.widestButtonCaption = std::max(measures.widestButtonCaption, captionWidth(kind, metrics));
    measures.captionTextWidth =
        QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title);
    measures.captionButtonWidth = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
                          style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
    // The check box needs its caption's width plus the indicator and the gap beside it.
    measures.checkBoxCaptionWidth =
        metrics.horizontalAdvance(withoutMnemonic(kSaveResponseCaption)) + indicator;
    layout_ = layoutMsgBox(measures, request_.type, request_.buttons, request_.withAnswerStore);

    if (layout_.icon) {
        auto* image = new QLabel(this);
        image->setObjectName(QStringLiteral("Image"));
        const QIcon icon = style()->standardIcon(iconOf(request_.type), nullptr, this);
        image->setPixmap(icon.pixmap(kMsgBoxIconSize, kMsgBoxIconSize));
        image->setGeometry(rectOf(*layout_.icon));
    }
    message_ = new QLabel(text, this);
    message_->setObjectName(QStringLiteral("Message"));
    message_->setWordWrap(true);
    // Plain text, so a message that looks like markup is shown as written.
    message_->setTextFormat(Qt::PlainText);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    message_->setGeometry(rectOf(layout_.label));

    for (const auto& [kind, rect] : layout_.buttons) {
        const MsgDlgButtonInfo& info = msgDlgButtonInfo(kind);
        auto* button = new QPushButton(QString::fromLatin1(info.caption), this);
        button->setObjectName(QString::fromLatin1(info.name));
        button->setGeometry(rectOf(rect));
        button->setAutoDefault(true);
        const int result = info.result;
        // Help has no result: it would open the box's help topic, and none is configured.
        if (result != kMrNone)
            connect(button, &QPushButton::clicked, this, [this, result] { finish(result); });
        buttons_[kind] = button;
    }
    if (const auto enter = msgDlgEnterButton(request_.buttons)) buttons_[*enter]->setDefault(true);
    escapeButton_ = msgDlgEscapeButton(request_.buttons);
    // The focus button is applied in showEvent, where it also becomes the default over the Enter
    // button.
    if (const auto focus = msgDlgFocusButton(request_.buttons, request_.focusPosition))
        focusButton_ = buttons_[*focus];

    if (layout_.checkBox) {
        auto* bevel = new QFrame(this);
        bevel->setObjectName(QStringLiteral("Bevel"));
        bevel->setFrameShape(QFrame::HLine);
        bevel->setFrameShadow(QFrame::Sunken);
        bevel->setGeometry(layout_.bevel->x, layout_.bevel->y, layout_.bevel->width, 2);
        saveResponse_ = new QCheckBox(QString::fromLatin1(kSaveResponseCaption), this);
        saveResponse_->setObjectName(QStringLiteral("SaveResponse"));
        QRect box = rectOf(*layout_.checkBox);
        // At least as tall as the check box wants, then moved up to stay inside the client area:
        // top 100, height 20 and client height 110 give top 90.
        box.setHeight(std::max(box.height(), saveResponse_->sizeHint().height()));
        box.moveTop(std::min(box.top(), layout_.clientHeight - box.height()));
        saveResponse_->setGeometry(box);
    }
    setFixedSize(layout_.clientWidth, layout_.clientHeight);

    // Ticks every 200 ms; the time left comes from clock_, not from counting ticks, so late ticks
    // do not drift.
    ticker_.setInterval(200);
    connect(&ticker_, &QTimer::timeout, this, &ZynMsgDialog::countDown);
    // Quitting ends the box with kMrCancel so exec returns.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { finish(kMrCancel); });
}

QPushButton* ZynMsgDialog::button(MsgDlgBtn kind) const {
    const auto found = buttons_.find(kind);
    return found == buttons_.end() ? nullptr : found->second;
}

QString ZynMsgDialog::copyText() const {
    return QString::fromStdString(msgBoxCopyText(request_.title, request_.message, request_.buttons));
}

MsgBoxOutcome ZynMsgDialog::run() {
    // The window that was active comes back to the front when the box has gone.
    const QPointer<QWidget> activeForm = QApplication::activeWindow();
    const bool noActiveWindow = activeForm == nullptr;
    // The desktop has no sounds per message kind to offer; every box rings the bell, as
    // each kind (custom included) sounds one.
    QApplication::beep();
    if (countdown_) {
        clock_.start();
        ticker_.start();
    }
    // Raised only when no window was active; the zero timer fires inside exec, once the box is
    // shown.
    if (noActiveWindow && (request_.flags & kMsgBoxForeground)) {
        QTimer::singleShot(0, this, [this] {
            raise();
            activateWindow();
        });
    }
    exec();
    ticker_.stop();
    if (activeForm && activeForm != this) {
        activeForm->raise();
        activeForm->activateWindow();
    }
    // The answer is kept only when the check box exists and is ticked.
    return MsgBoxOutcome{result_, saveResponse_ && saveResponse_->isChecked()};
}

void ZynMsgDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (focusButton_) {
        // Made default as well, so Enter presses the button that has focus.
        focusButton_->setDefault(true);
        focusButton_->setFocus(Qt::OtherFocusReason);
    }
}

void ZynMsgDialog::finish(int result) {
    result_ = result;
    done(result);
}

void ZynMsgDialog::countDown() {
    // Example: a 5000 ms timeout after 4800 ms elapsed leaves 200 ms.
    const std::int64_t remaining = request_.timeoutMs - clock_.elapsed();
    if (MsgBoxCountdown::expired(remaining)) {
        finish(kMrIgnore);
        return;
    }
    // The title changes only when tick returns a new caption.
    if (const auto caption = countdown_->tick(remaining)) setWindowTitle(QString::fromStdString(*caption));
}

void ZynMsgDialog::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        // Ctrl+C puts the title, message and buttons on the clipboard as msgBoxCopyText forms
        // them.
        QGuiApplication::clipboard()->setText(copyText());
        return;
    }
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Escape ends the box only when there is an escape button; it never reaches QDialog's own
        // Esc handling.
        if (escapeButton_) finish(msgDlgButtonInfo(*escapeButton_).result);
        return;
    }
    QDialog::keyPressEvent(event);
}

void ZynMsgDialog::closeEvent(QCloseEvent* event) {
    // The close box and other close requests answer kMrCancel.
    result_ = kMrCancel;
    QDialog::closeEvent(event);
}

}  // namespace qs::zyn::ui
