/*
 * Shows a fixed-size message or yes/no question built from a form, sized by its text and centred
 * on the primary screen. The constructor picks the visible buttons and the default one from the
 * kind. present then lays the window out for one request through prepare, runs it modally, and
 * returns the button pressed with the check box's state. Every way of closing without a button,
 * through reject, reports Escape.
 */
#include "zyn/ui/MessageDialog.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

#include "ui_MessageDialog.h"

namespace qs::zyn::ui {

namespace {

QStyle::StandardPixmap iconOf(DialogIcon icon) {
    switch (icon) {
        case DialogIcon::Confirmation:
            return QStyle::SP_MessageBoxQuestion;
        case DialogIcon::Warning:
            return QStyle::SP_MessageBoxWarning;
        case DialogIcon::Error:
            return QStyle::SP_MessageBoxCritical;
        case DialogIcon::Information:
            break;
    }
    // Information and any value not listed above share the information icon.
    return QStyle::SP_MessageBoxInformation;
}

// The program's texts separate lines with CR and end with one; the final break would only
// add an empty line.
QString displayed(const std::string& message) {
    QString text = QString::fromStdString(message);
    // CRLF is collapsed first; replacing lone CRs before it would turn each CRLF into two breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Only one trailing break goes: "a\r\nb\r\n" becomes "a\nb\n", then "a\nb".
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    return text;
}

constexpr int kMargin = 12;
constexpr int kTextLeft = 56;
constexpr int kBelowText = 90;  // the window's height beyond its text area
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 10;

}  // namespace

MessageDialog::MessageDialog(DialogKind kind, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::MessageDialog>()),
      kind_(kind) {
    ui_->setupUi(this);
    setObjectName(kind == DialogKind::Message ? QStringLiteral("FrmCustomDialogMsg")
                                              : QStringLiteral("FrmCustomDialogMsgYesNo"));
    const bool question = kind == DialogKind::Question;
    ui_->btnOk->setVisible(!question);
    ui_->btnYes->setVisible(question);
    ui_->btnNo->setVisible(question);
    // A question's default is No: Enter pressed out of habit must not delete or change anything.
    (question ? ui_->btnNo : ui_->btnOk)->setDefault(true);
    connect(ui_->btnOk, &QPushButton::clicked, this, [this] { pressed(DialogButton::Ok); });
    connect(ui_->btnYes, &QPushButton::clicked, this, [this] { pressed(DialogButton::Yes); });
    connect(ui_->btnNo, &QPushButton::clicked, this, [this] { pressed(DialogButton::No); });
}

MessageDialog::~MessageDialog() = default;

void MessageDialog::prepare(const DialogRequest& request) {
    setWindowTitle(QString::fromStdString(request.caption));
    ui_->imgIcon->setPixmap(style()->standardIcon(iconOf(request.icon), nullptr, this).pixmap(32, 32));
    ui_->lblMessage->setText(displayed(request.message));
    ui_->cbDoNotShowAgain->setVisible(request.checkBoxVisible);
    ui_->cbDoNotShowAgain->setChecked(request.checkBoxChecked);

    // The line count sizes the window; a font taller than the count allows grows it, so no
    // line is ever cut off.
    const int textWidth = kWidth - kTextLeft - kMargin;
    // The label's own height for the width, so the requested text height can only grow.
    const int needed = ui_->lblMessage->heightForWidth(textWidth);
    const int textHeight = std::max(request.textHeight, needed);
    // With a requested text height 40, a needed height 60 and a requested window height 120, the
    // text gets 60 and the window max(120, 60 + 90) = 150.
    const int height = std::max(request.height, textHeight + kBelowText);
    ui_->lblMessage->setGeometry(kTextLeft, kMargin, textWidth, textHeight);

    // Buttons sit one margin above the bottom: with height 150 their top is 150 - 12 - 25 = 113.
    const int buttonTop = height - kMargin - kButtonHeight;
    const int right = kWidth - kMargin;
    ui_->btnOk->setGeometry(right - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
    // Ok and No share the right-hand slot, since only one of them is visible for a kind.
    ui_->btnNo->setGeometry(right - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
    // Yes sits one button and a gap left of No.
    ui_->btnYes->setGeometry(right - 2 * kButtonWidth - kButtonGap, buttonTop, kButtonWidth, kButtonHeight);
    const int boxHeight = ui_->cbDoNotShowAgain->sizeHint().height();
    // The box is centred on the button row and reaches up to one margin short of Yes, keeping a
    // margin at each side.
    ui_->cbDoNotShowAgain->setGeometry(kMargin, buttonTop + (kButtonHeight - boxHeight) / 2,
                                       ui_->btnYes->x() - 2 * kMargin, boxHeight);
    setFixedSize(kWidth, height);

    // Centred on the primary screen's free area, not on the parent; with no screen the position is
    // left as it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

DialogOutcome MessageDialog::present(const DialogRequest& request) {
    prepare(request);
    // Reset before each run so a close without a button never returns the previous answer.
    pressed_ = DialogButton::Escape;
    (kind_ == DialogKind::Question ? ui_->btnNo : ui_->btnOk)->setFocus(Qt::OtherFocusReason);
    exec();
    // The check box state is returned whichever button closed the window.
    return DialogOutcome{pressed_, ui_->cbDoNotShowAgain->isChecked()};
}

void MessageDialog::pressed(DialogButton button) {
    pressed_ = button;
    // The button is stored before accept, so exec's return already finds it set.
    accept();
}

// Esc and the close button both come here, so a question closed that way is never read as Yes.
void MessageDialog::reject() {
    pressed_ = DialogButton::Escape;
    QDialog::reject();
}

}  // namespace qs::zyn::ui
