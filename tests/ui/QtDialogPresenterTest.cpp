// The program's message and question dialogs shown through the logic's calls: what the
// windows show, which button answers what, and the remembered "do not show again" state in
// the user's store.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "app/UserRegistry.h"
#include "platform/UserStore.h"
#include "zyn/Dialogs.h"
#include "zyn/ui/MessageDialog.h"
#include "zyn/ui/QtDialogPresenter.h"

using namespace qs::zyn;
using qs::zyn::ui::MessageDialog;
using qs::zyn::ui::QtDialogPresenter;

namespace {

const char* const kEmptyCaption = "Machine Queue is Empty";
// \r separates lines. The test below expects \n between lines and no trailing break.
const char* const kEmptyText = "Machine Queue is empty.\rAdd machines first.\r";

// A snapshot of the dialog taken before act runs, so boxChecked records the box as the dialog
// opened.
struct Seen {
    QString title, text;
    bool okVisible = false, yesVisible = false, noVisible = false;
    bool boxVisible = false, boxChecked = false;
    bool hasIcon = false;
    QImage icon;
    QSize size;
    bool textFits = false;
};

// Acts on the modal dialog once it is up, after noting what it shows.
void whenShown(Seen* seen, std::function<void(MessageDialog*)> act) {
    // Polls every 20 ms, because the call that shows the dialog blocks in its own loop. The timer
    // stops and deletes itself at the first visible MessageDialog, so act runs once.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, seen, act] {
        auto* dialog = qobject_cast<MessageDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        if (seen) {
            auto* label = dialog->findChild<QLabel*>("lblMessage");
            auto* box = dialog->findChild<QCheckBox*>("cbDoNotShowAgain");
            seen->title = dialog->windowTitle();
            seen->text = label->text();
            seen->okVisible = dialog->findChild<QPushButton*>("btnOk")->isVisible();
            seen->yesVisible = dialog->findChild<QPushButton*>("btnYes")->isVisible();
            seen->noVisible = dialog->findChild<QPushButton*>("btnNo")->isVisible();
            seen->boxVisible = box->isVisible();
            seen->boxChecked = box->isChecked();
            const QPixmap icon = dialog->findChild<QLabel*>("imgIcon")->pixmap();
            seen->hasIcon = !icon.isNull();
            seen->icon = icon.toImage();
            seen->size = dialog->size();
            // Text fits when the label's needed height at its width fits its actual height and the
            // label ends above the No button's top.
            seen->textFits = label->heightForWidth(label->width()) <= label->height() &&
                             label->geometry().bottom() < dialog->findChild<QPushButton*>("btnNo")->y();
        }
        act(dialog);
    });
    poll->start(20);
}

void click(MessageDialog* dialog, const char* name) {
    QTest::mouseClick(dialog->findChild<QPushButton*>(name), Qt::LeftButton);
}

void pressKey(MessageDialog* dialog, Qt::Key key) {
    // Keys go to the focused widget, as a user's would, so Return reaches whatever has focus.
    QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
    QTest::keyClick(target, key);
}

}  // namespace

class QtDialogPresenterTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Optionals let init build a fresh store, scoped store and presenter each time, and let
    // cleanup destroy them in reverse order.
    std::optional<qs::app::UserRegistry> store_;
    std::optional<qs::platform::ScopedUserStore> scopedStore_;
    std::optional<QtDialogPresenter> presenter_;

    // Rejects any MessageDialog it finds every 10 ms, so a call that would block returns. It waits
    // 100 ms after the call to catch a late dialog, then reports whether any appeared.
    bool modalAppeared(std::function<void()> call) {
        bool appeared = false;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<MessageDialog*>(QApplication::activeModalWidget())) {
                appeared = true;
                dialog->reject();
            }
        });
        probe.start(10);
        call();
        QTest::qWait(100);
        return appeared;
    }

private slots:
    void init() {
        QVERIFY(dir_.isValid());
        store_.emplace(std::filesystem::path(dir_.filePath("UserRegistry.reg").toStdString()));
        scopedStore_.emplace(*store_);
        presenter_.emplace();
        presenter_->install();
    }
    void cleanup() {
        presenter_.reset();
        scopedStore_.reset();
        store_.reset();
        // Removing the registry file keeps the remembered "do not show again" state from carrying
        // into the next test.
        QFile::remove(dir_.filePath("UserRegistry.reg"));
    }

    void tickedBoxSwitchesTheMessageOffUntilReset() {
        Seen seen;
        whenShown(&seen, [](MessageDialog* d) {
            d->findChild<QCheckBox*>("cbDoNotShowAgain")->setChecked(true);
            click(d, "btnOk");
        });
        // The true asks for the "do not show again" box; the question test passes false and sees
        // no box.
        ShowMessageDialog(kEmptyText, kEmptyCaption, true, 2, 2);
        QCOMPARE(seen.title, QString(kEmptyCaption));
        QCOMPARE(seen.text, QString("Machine Queue is empty.\nAdd machines first."));
        QVERIFY(seen.okVisible && !seen.yesVisible && !seen.noVisible);
        QVERIFY(seen.boxVisible);
        QVERIFY2(!seen.boxChecked, "the box opens clear");
        QVERIFY(seen.hasIcon);

        // With the box ticked and OK clicked, the same call shows nothing until ResetDialogsState.
        QVERIFY2(!modalAppeared([] { ShowMessageDialog(kEmptyText, kEmptyCaption, true, 2, 2); }),
                 "a message switched off is not shown");

        ResetDialogsState();
        QVERIFY(modalAppeared([] { ShowMessageDialog(kEmptyText, kEmptyCaption, true, 2, 2); }));
    }

    void escapeLeavesTheRememberedStateAlone() {
        whenShown(nullptr, [](MessageDialog* d) {
            d->findChild<QCheckBox*>("cbDoNotShowAgain")->setChecked(true);
            // Esc is pressed with the box ticked.
            pressKey(d, Qt::Key_Escape);
        });
        ShowMessageDialog(kEmptyText, kEmptyCaption, true, 2, 2);
        QVERIFY2(modalAppeared([] { ShowMessageDialog(kEmptyText, kEmptyCaption, true, 2, 2); }),
                 "Esc with the box ticked must not switch the message off");
    }

    void questionAnswersByButtonAndKey() {
        struct Case {
            const char* what;
            std::function<void(MessageDialog*)> act;
            int answer;
        };
        // Return answers No because No is the default button; Esc and the close box also give No.
        const Case cases[] = {
            {"Yes", [](MessageDialog* d) { click(d, "btnYes"); }, kDialogYes},
            {"No", [](MessageDialog* d) { click(d, "btnNo"); }, kDialogNo},
            {"Enter presses the default No", [](MessageDialog* d) { pressKey(d, Qt::Key_Return); },
             kDialogNo},
            {"Esc", [](MessageDialog* d) { pressKey(d, Qt::Key_Escape); }, kDialogNo},
            {"close box", [](MessageDialog* d) { d->close(); }, kDialogNo},
        };
        for (const Case& c : cases) {
            Seen seen;
            whenShown(&seen, c.act);
            const int answer = AskYesNoDialog("Delete selected items?\r", "Delete Items", false, 1, 1);
            QVERIFY2(answer == c.answer, c.what);
            QVERIFY(!seen.okVisible && seen.yesVisible && seen.noVisible);
            QVERIFY2(!seen.boxVisible, "no box unless the caller asks for it");
            QCOMPARE(seen.title, QString("Delete Items"));
        }
        // Both dialogs exist once and are reused.
        QVERIFY(presenter_->questionDialog() != presenter_->messageDialog());
    }

    void iconFollowsItsNumberAndAnUnknownNumberKeepsTheLastOne() {
        const auto standard = [](QStyle::StandardPixmap kind) {
            return QApplication::style()->standardIcon(kind).pixmap(32, 32).toImage();
        };
        // Order matters: 9 follows 1, so an unknown number keeps the question icon the previous
        // call set.
        const std::pair<int, QStyle::StandardPixmap> cases[] = {
            {3, QStyle::SP_MessageBoxCritical}, {0, QStyle::SP_MessageBoxInformation},
            {2, QStyle::SP_MessageBoxWarning},  {1, QStyle::SP_MessageBoxQuestion},
            {9, QStyle::SP_MessageBoxQuestion},  // unknown: as the previous message left it
        };
        for (const auto& [number, kind] : cases) {
            Seen seen;
            whenShown(&seen, [](MessageDialog* d) { click(d, "btnOk"); });
            ShowMessageDialog("Icon\r", "Icons", false, 1, number);
            QVERIFY2(seen.icon == standard(kind), qPrintable(QString("icon number %1").arg(number)));
        }
    }

    void heightFollowsTheLineCountAndNeverCutsText() {
        const std::string fiveLines = "One\rTwo\rThree\rFour\rFive\r";
        Seen one, five;
        whenShown(&one, [](MessageDialog* d) { click(d, "btnOk"); });
        ShowMessageDialog("One line\r", "Sizing", false, 1, 0);
        whenShown(&five, [](MessageDialog* d) { click(d, "btnOk"); });
        ShowMessageDialog(fiveLines, "Sizing", false, 5, 0);
        // The width is fixed at kWidth, while the height is at least DialogHeightForLines of the
        // count and grows from one line to five.
        QCOMPARE(one.size.width(), MessageDialog::kWidth);
        QCOMPARE(five.size.width(), MessageDialog::kWidth);
        QVERIFY(one.size.height() >= DialogHeightForLines(1));
        QVERIFY(five.size.height() >= DialogHeightForLines(5));
        QVERIFY(five.size.height() > one.size.height());
        QVERIFY(one.textFits);
        QVERIFY(five.textFits);
    }

    void questionFromAWorkerIsAskedOnTheUiThread() {
        std::atomic<int> answer{-1};
        Qt::HANDLE shownOn = nullptr;
        whenShown(nullptr, [&](MessageDialog* d) {
            shownOn = QThread::currentThreadId();
            click(d, "btnYes");
        });
        // QTRY_COMPARE keeps the GUI event loop turning, so the poll timer can find the dialog
        // while the worker waits for its answer.
        std::thread worker([&] { answer = AskYesNoDialog("Continue?\r", "Worker Question", false, 1, 1); });
        QTRY_COMPARE(answer.load(), kDialogYes);
        worker.join();
        // shownOn is set on the thread running the poll timer and must equal the test's own
        // thread.
        QCOMPARE(shownOn, QThread::currentThreadId());
    }
};

QTEST_MAIN(QtDialogPresenterTest)
#include "QtDialogPresenterTest.moc"
