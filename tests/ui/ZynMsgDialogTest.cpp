// The library message box as a window: results of keys, buttons and the close box, focus and
// default, icons and texts, the countdown, the saved-response box and Ctrl+C.

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <functional>
#include <set>

#include "zyn/MsgBox.h"
#include "zyn/ui/QtDialogPresenter.h"
#include "zyn/ui/ZynMsgDialog.h"

using namespace qs::zyn;
using qs::zyn::ui::QtDialogPresenter;
using qs::zyn::ui::ZynMsgDialog;

namespace {

// Button sets are bit masks built by OR-ing each button's flag.
constexpr MsgDlgButtons kYesNo = msgDlgButton(MsgDlgBtn::Yes) | msgDlgButton(MsgDlgBtn::No);
constexpr MsgDlgButtons kOkCancel = msgDlgButton(MsgDlgBtn::Ok) | msgDlgButton(MsgDlgBtn::Cancel);
constexpr MsgDlgButtons kAbortRetryIgnore =
    msgDlgButton(MsgDlgBtn::Abort) | msgDlgButton(MsgDlgBtn::Retry) | msgDlgButton(MsgDlgBtn::Ignore);

// Acts on the modal box once it is up.
void whenShown(std::function<void(ZynMsgDialog*)> act) {
    // run() blocks in the box's own event loop, so the action has to come from a timer that fires
    // inside that loop. The timer is heap-allocated and polls every 20 ms until the active modal
    // widget is a visible ZynMsgDialog; it then stops and deletes itself before acting, so
    // whenShown must be called before run().
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto* box = qobject_cast<ZynMsgDialog*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        act(box);
    });
    poll->start(20);
}

void key(ZynMsgDialog* box, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Sending keys to the focus widget lets Enter reach the focused button; without a focus
    // widget, the key goes to the box itself.
    QWidget* target = box->focusWidget() ? box->focusWidget() : box;
    QTest::keyClick(target, k, modifiers);
}

// focus is a position in the shown button order, counted from 1, with 0 for none: with Yes/No, 2
// focuses No, and with Abort/Retry/Ignore, 3 focuses Ignore.
MsgBoxRequest request(MsgDlgButtons buttons, int focus, MsgDlgType type = MsgDlgType::Confirmation) {
    MsgBoxRequest r;
    r.message = "Continue deleting the selected items?";
    r.type = type;
    r.buttons = buttons;
    r.focusPosition = focus;
    r.title = "Delete Records";
    r.flags = kMsgBoxForeground;
    return r;
}

}  // namespace

class ZynMsgDialogTest : public QObject {
    Q_OBJECT
private slots:
    void keysButtonsAndTheCloseBoxGiveTheirResults() {
        struct Case {
            const char* name;
            MsgDlgButtons buttons;
            int focus;
            std::function<void(ZynMsgDialog*)> act;
            int result;
        };
        const auto enter = [](ZynMsgDialog* b) { key(b, Qt::Key_Return); };
        const auto escape = [](ZynMsgDialog* b) { key(b, Qt::Key_Escape); };
        const auto closeBox = [](ZynMsgDialog* b) { b->close(); };
        const auto click = [](MsgDlgBtn kind) {
            return [kind](ZynMsgDialog* b) { QTest::mouseClick(b->button(kind), Qt::LeftButton); };
        };
        // Esc gives No with Yes/No, and OK when OK is alone; the close box gives Cancel even where
        // no Cancel button is shown; and with no focus set, Enter gives Retry.
        const Case cases[] = {
            {"Yes/No Enter presses the focused No", kYesNo, 2, enter, kMrNo},
            {"Yes/No Esc is No", kYesNo, 2, escape, kMrNo},
            {"Yes/No close box is Cancel", kYesNo, 2, closeBox, kMrCancel},
            {"Yes/No click Yes", kYesNo, 2, click(MsgDlgBtn::Yes), kMrYes},
            {"OK/Cancel Enter presses the focused Cancel", kOkCancel, 2, enter, kMrCancel},
            {"OK/Cancel focus on OK", kOkCancel, 1, enter, kMrOk},
            {"Abort/Retry/Ignore focus on Ignore", kAbortRetryIgnore, 3, enter, kMrIgnore},
            {"Abort/Retry/Ignore without focus: Enter is Retry", kAbortRetryIgnore, 0, enter, kMrRetry},
            {"OK alone: Esc is OK", msgDlgButton(MsgDlgBtn::Ok), 1, escape, kMrOk},
        };
        for (const Case& c : cases) {
            // Each case gets a new box, and the action is armed before run() starts.
            ZynMsgDialog box(request(c.buttons, c.focus));
            whenShown(c.act);
            QCOMPARE(box.run().result, c.result);
            if (QTest::currentTestFailed()) qWarning() << c.name;
        }
    }

    void escapeDoesNothingWithoutCancelNoOrOk() {
        // Abort/Retry/Ignore has no Cancel, No or OK, so Esc must leave the box open, and a click
        // on Abort ends it.
        ZynMsgDialog box(request(kAbortRetryIgnore, 1));
        whenShown([](ZynMsgDialog* b) {
            key(b, Qt::Key_Escape);
            QVERIFY(b->isVisible());
            QTest::mouseClick(b->button(MsgDlgBtn::Abort), Qt::LeftButton);
        });
        QCOMPARE(box.run().result, kMrAbort);
    }

    void widgetsCarryTheirNamesCaptionsAndPlaces() {
        MsgBoxRequest r = request(0x7FF, 1);
        r.withAnswerStore = true;
        ZynMsgDialog box(r);
        // msgDlgShownButtons gives the buttons that this mask shows, and each one must be findable
        // by its table name and carry its table caption.
        const std::vector<MsgDlgBtn> all = msgDlgShownButtons(0x7FF);
        for (MsgDlgBtn kind : all) {
            auto* button = box.findChild<QPushButton*>(msgDlgButtonInfo(kind).name);
            QVERIFY(button);
            QCOMPARE(button->text(), QString(msgDlgButtonInfo(kind).caption));
        }
        QVERIFY(box.findChild<QLabel*>("Image"));
        auto* save = box.findChild<QCheckBox*>("SaveResponse");
        QVERIFY(save);
        QCOMPARE(save->text(), QString("&Save Response and don't display again"));
        // The window is sized exactly to the client size that boxLayout() computes.
        QCOMPARE(box.size(), QSize(box.boxLayout().clientWidth, box.boxLayout().clientHeight));
        // Buttons in one row, left to right in table order, inside the box.
        QPushButton* previous = nullptr;
        for (MsgDlgBtn kind : all) {
            QPushButton* button = box.button(kind);
            QVERIFY(box.rect().contains(button->geometry()));
            // Each button has to start at or after the previous one's right edge; for example, a
            // previous button at x 10 with width 75 forces the next one to x 85 or more.
            if (previous) QVERIFY(button->x() > previous->x() + previous->width() - 1);
            previous = button;
        }
        // The whole message fits its label.
        auto* message = box.findChild<QLabel*>("Message");
        // heightForWidth at the label's own width must not exceed its height, so no line of the
        // message is cut off.
        QVERIFY(message->heightForWidth(message->width()) <= message->height());

        // With the Custom type there is no icon label, and with withAnswerStore left unset there
        // is no save box.
        ZynMsgDialog custom(request(kYesNo, 2, MsgDlgType::Custom));
        QVERIFY(!custom.findChild<QLabel*>("Image"));
        QVERIFY(!custom.findChild<QCheckBox*>("SaveResponse"));
    }

    void eachTypeShowsItsIcon() {
        const std::pair<MsgDlgType, QStyle::StandardPixmap> cases[] = {
            {MsgDlgType::Warning, QStyle::SP_MessageBoxWarning},
            {MsgDlgType::Error, QStyle::SP_MessageBoxCritical},
            {MsgDlgType::Information, QStyle::SP_MessageBoxInformation},
            {MsgDlgType::Confirmation, QStyle::SP_MessageBoxQuestion},
        };
        for (const auto& [type, kind] : cases) {
            ZynMsgDialog box(request(kYesNo, 2, type));
            auto* image = box.findChild<QLabel*>("Image");
            QVERIFY(image);
            // The icon label is 32 by 32 and shows the style's standard icon for the type,
            // rendered at that size.
            QCOMPARE(image->geometry().size(), QSize(32, 32));
            QVERIFY(image->pixmap().toImage() ==
                    box.style()->standardIcon(kind, nullptr, &box).pixmap(32, 32).toImage());
        }
    }

    void tickedSaveResponseIsReported() {
        MsgBoxRequest r = request(kYesNo, 2);
        r.withAnswerStore = true;
        ZynMsgDialog box(r);
        whenShown([](ZynMsgDialog* b) {
            b->findChild<QCheckBox*>("SaveResponse")->setChecked(true);
            QTest::mouseClick(b->button(MsgDlgBtn::No), Qt::LeftButton);
        });
        const MsgBoxOutcome outcome = box.run();
        QCOMPARE(outcome.result, kMrNo);
        // A ticked box is reported in the outcome along with the button's result.
        QVERIFY(outcome.saveResponse);
    }

    void countdownShowsTheSecondsAndEndsWithIgnore() {
        MsgBoxRequest r = request(kYesNo, 2);
        r.timeoutMs = 3000;
        ZynMsgDialog box(r);
        // The countdown appends the whole seconds left to the title; 3000 ms shows 3 before the
        // box is run.
        QCOMPARE(box.windowTitle(), QString("Delete Records, time remaining: 3"));
        std::set<QString> titles;
        QTimer watch;
        // The watch timer fires inside run()'s event loop, sampling the title every 50 ms so that
        // the 2 and 1 titles are caught.
        QObject::connect(&watch, &QTimer::timeout, [&] { titles.insert(box.windowTitle()); });
        watch.start(50);
        // When the time runs out, the result is Ignore, even though no Ignore button is shown.
        QCOMPARE(box.run().result, kMrIgnore);
        QVERIFY(titles.count("Delete Records, time remaining: 2"));
        QVERIFY(titles.count("Delete Records, time remaining: 1"));
    }

    void ctrlCCopiesTheBoxAsText() {
        ZynMsgDialog box(request(kYesNo, 2));
        QString copied;
        whenShown([&](ZynMsgDialog* b) {
            // The clipboard is emptied first so that text left over from earlier cannot pass the
            // comparison.
            QGuiApplication::clipboard()->clear();
            key(b, Qt::Key_C, Qt::ControlModifier);
            copied = QGuiApplication::clipboard()->text();
            QVERIFY(b->isVisible());
            key(b, Qt::Key_Escape);
        });
        box.run();
        // The copy uses CRLF line ends and dashed separators, with the title, the message, and
        // each button caption (ampersand kept) followed by two spaces.
        QCOMPARE(copied,
                 QString("-------------------------\r\nDelete Records\r\n-------------------------\r\n"
                         "Continue deleting the selected items?\r\n-------------------------\r\n"
                         "&Yes  &No  \r\n-------------------------\r\n"));
    }

    void shortFormsShowRealBoxes() {
        QtDialogPresenter presenter;
        // Once installed, the presenter sends the short forms below to real ZynMsgDialog windows,
        // which whenShown can then find and answer.
        presenter.install();
        QString title;
        whenShown([&](ZynMsgDialog* b) {
            title = b->windowTitle();
            key(b, Qt::Key_Return);
        });
        // With Yes/No, Enter answers No, so ConfirmYesNo returns false.
        QVERIFY(!ConfirmYesNo("Stop process?", ""));
        // An empty caption gives this default title.
        QCOMPARE(title, QString("Quillsend"));

        whenShown([](ZynMsgDialog* b) { QTest::mouseClick(b->button(MsgDlgBtn::Yes), Qt::LeftButton); });
        QVERIFY(ConfirmYesNo("Stop process?", "Stop"));

        whenShown([](ZynMsgDialog* b) { key(b, Qt::Key_Return); });
        // Enter answers Cancel in ConfirmOkCancel, which therefore returns false.
        QVERIFY(!ConfirmOkCancel("Stop process?", "Stop"));

        bool information = false;
        whenShown([&](ZynMsgDialog* b) {
            // The information box offers OK without Cancel.
            information = b->button(MsgDlgBtn::Ok) && !b->button(MsgDlgBtn::Cancel);
            key(b, Qt::Key_Return);
        });
        InformationBox("Please wait fo the thread to finish before closing the application", "");
        QVERIFY(information);
    }
};

QTEST_MAIN(ZynMsgDialogTest)
#include "ZynMsgDialogTest.moc"
