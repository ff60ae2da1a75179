// Status panes: the red section of a text pane's caption, the embossed disabled look, and the
// cancel panes' button, click and menu.

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <thread>

#include "zyn/ui/StatusPanes.h"

using qs::zyn::ui::CustomDrawStatusPane;
using qs::zyn::ui::ThreadCancelStatusPane;
using qs::zyn::ui::ThreadMenuCancelStatusPane;

namespace {

// The thresholds accept strongly red pixels with some room for antialiasing, while black, grey and
// white are all rejected.
bool isRed(QRgb p) {
    return qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90;
}
// All three channels below 100 match the black font colour; the 128 grey of disabled text and the
// white background do not.
bool isDark(QRgb p) {
    return qRed(p) < 100 && qGreen(p) < 100 && qBlue(p) < 100;
}

// Leftmost and rightmost columns (inside the frame) holding a pixel that passes `test`;
// {-1, -1} when none does.
template <typename Test>
std::pair<int, int> columns(const QImage& image, Test test) {
    // Scanning starts 2 pixels in on every side to skip the frame, and each column is left at its
    // first matching pixel. first is set only once, while last is overwritten by every later
    // matching column; for example, matches only in columns 10 and 40 give {10, 40}.
    int first = -1, last = -1;
    for (int x = 2; x < image.width() - 2; ++x)
        for (int y = 2; y < image.height() - 2; ++y)
            if (test(image.pixel(x, y))) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

// Fixed colours make the pixel tests independent of the platform theme: black text on white, white
// Light for the emboss highlight, and a disabled text colour of 128 grey that the grey test in
// disabledPaneIsEmbossedInGrey is built to catch.
void prepare(QWidget& pane) {
    QPalette palette = pane.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Light, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(128, 128, 128));
    pane.setPalette(palette);
    pane.resize(320, 24);
}

QImage grabbed(QWidget& pane) {
    // Converting to RGB32 makes pixel() return plain RGB values that the channel tests can compare
    // directly.
    return pane.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

class StatusPanesTest : public QObject {
    Q_OBJECT
private slots:
    void redSectionIsDrawnInRedBetweenNormalText() {
        CustomDrawStatusPane pane;
        pane.setObjectName("CustomDrawStatusPane");
        prepare(pane);
        pane.setCaption("Scanning <RED>PC01</RED> now");
        const QImage image = grabbed(pane);

        const auto [redFirst, redLast] = columns(image, isRed);
        const auto [darkFirst, darkLast] = columns(image, isDark);
        QVERIFY2(redFirst > 0, "the red part is drawn");
        // The first dark column must lie left of the red one, so the text before the tag is drawn,
        // and drawn first.
        QVERIFY2(darkFirst >= 0 && darkFirst < redFirst, "Scanning is drawn before it in the font colour");
        QVERIFY2(darkLast > redLast, "now is drawn after it in the font colour");

        // The red part sits where the text before it ends, and is as wide as PC01.
        const QFontMetrics metrics(pane.font());
        // darkFirst is where the ink of 'S' begins; removing its left bearing gives the pen
        // origin, and adding the advance of "Scanning " gives where PC01 should start, allowed to
        // differ by up to 3 pixels.
        const int start = darkFirst + metrics.horizontalAdvance("Scanning ") - metrics.leftBearing('S');
        QVERIFY2(std::abs(redFirst - start) <= 3,
                 qPrintable(QString("red starts at %1, expected near %2").arg(redFirst).arg(start)));
        QVERIFY(std::abs((redLast - redFirst) - metrics.boundingRect("PC01").width()) <= 3);
        // The tags are not drawn: the whole line is as wide as its text without them.
        QVERIFY(std::abs((darkLast - darkFirst) - metrics.boundingRect("Scanning PC01 now").width()) <= 4);
    }

    void captionWithoutAnOpeningTagIsDrawnUnchanged() {
        CustomDrawStatusPane pane;
        prepare(pane);
        // A closing tag without an opening one starts no red section, so the whole string, tag
        // included, is drawn as plain text and measured as such.
        pane.setCaption("Stray </RED> tag");
        const QImage image = grabbed(pane);
        QCOMPARE(columns(image, isRed).first, -1);
        const auto [first, last] = columns(image, isDark);
        const QFontMetrics metrics(pane.font());
        QVERIFY(std::abs((last - first) - metrics.boundingRect("Stray </RED> tag").width()) <= 4);
    }

    void disabledPaneIsEmbossedInGrey() {
        CustomDrawStatusPane pane;
        prepare(pane);
        QPalette palette = pane.palette();
        // A grey window lets the white highlight stand out from the background while it is still
        // found by the highlight test.
        palette.setColor(QPalette::Window, QColor(200, 200, 200));
        pane.setPalette(palette);
        pane.setCaption("Scanning <RED>PC01</RED> now");
        pane.setEnabled(false);
        const QImage image = grabbed(pane);
        QCOMPARE(columns(image, isRed).first, -1);
        QCOMPARE(columns(image, isDark).first, -1);
        // A red channel between 101 and 149 that equals the blue channel matches the 128 grey
        // disabled text colour.
        const auto grey = [](QRgb p) { return qRed(p) < 150 && qRed(p) > 100 && qRed(p) == qBlue(p); };
        // Near white matches the Light colour used for the emboss shadow.
        const auto highlight = [](QRgb p) { return qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) > 240; };
        const auto [greyFirst, greyLast] = columns(image, grey);
        const auto [lightFirst, lightLast] = columns(image, highlight);
        QVERIFY2(greyFirst > 0 && lightFirst > 0, "grey text over a highlight shadow");
        QVERIFY2(lightLast > greyLast, "the shadow lies one pixel to the right");
    }

    void statusTextFromAWorkerArrivesOnTheUiThread() {
        CustomDrawStatusPane pane;
        // setStatusText is called from a worker thread that has already finished before the first
        // check.
        std::thread worker([&] { pane.setStatusText("Building <RED>LAB</RED> Network Information"); });
        worker.join();
        // The caption is still empty after join, so the text was not set on the worker; it is
        // applied only once the UI thread's event loop runs, and QTRY_COMPARE spins that loop
        // until it does.
        QCOMPARE(pane.caption(), QString());
        QTRY_COMPARE(pane.caption(), QString("Building <RED>LAB</RED> Network Information"));
        // The accessible name carries the caption with its tags removed.
        QCOMPARE(pane.accessibleName(), QString("Building LAB Network Information"));
    }

    void singleButtonPaneKeepsTheCaptionAndStopsOnce() {
        ThreadCancelStatusPane pane;
        pane.setObjectName("StatusCancelPane");
        pane.setCaption("0 Records");
        pane.resize(120, 24);
        pane.show();
        QSignalSpy stops(&pane, &ThreadCancelStatusPane::buttonClick);
        QSignalSpy plainClicks(&pane, &ThreadCancelStatusPane::clicked);

        // Without the button shown, a click emits only clicked, never buttonClick.
        QTest::mouseClick(&pane, Qt::LeftButton);
        QCOMPARE(plainClicks.count(), 1);
        QCOMPARE(stops.count(), 0);

        pane.setShowButton(true);
        // With the button shown, the pane displays "Cancel" whatever the caption is, while
        // setCaption still stores the new text for later.
        QCOMPARE(pane.shownCaption(), QString("Cancel"));
        pane.setCaption("5 Records");
        QCOMPARE(pane.shownCaption(), QString("Cancel"));
        // Blinking starts only through the event loop, hence the waiting check.
        QTRY_VERIFY(pane.blinkPhaseOn());

        QTest::mouseClick(&pane, Qt::LeftButton);
        // The first click emits buttonClick and disables the pane, so the second click reaches a
        // disabled widget and adds no stop.
        QTest::mouseClick(&pane, Qt::LeftButton);
        QCOMPARE(stops.count(), 1);
        QVERIFY(!pane.isEnabled());

        // Hiding the button restores the latest stored caption, re-enables the pane and ends the
        // blinking.
        pane.setShowButton(false);
        QCOMPARE(pane.shownCaption(), QString("5 Records"));
        QVERIFY(pane.isEnabled());
        QVERIFY(!pane.blinkPhaseOn());
    }

    void menuPaneOffersTheTwoTerminations() {
        ThreadMenuCancelStatusPane pane;
        pane.setObjectName("ProcessingCancelStatusPane");
        prepare(pane);
        pane.setCaption("Results: 0");
        pane.show();
        // The drop-down menu is a named child of the pane that exists before any click, which lets
        // its actions be checked directly.
        QMenu* menu = pane.findChild<QMenu*>("DropDownMenu");
        QVERIFY(menu);
        const QList<QAction*> items = menu->actions();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->objectName(), QString("mniTerminateNormal"));
        QCOMPARE(items[0]->text(), QString("Terminate - Normal"));
        QCOMPARE(items[1]->objectName(), QString("mniTerminateHard"));
        QCOMPARE(items[1]->text(), QString("Terminate - Hard"));

        pane.setShowButton(true);
        const QImage image = grabbed(pane);
        const QPoint tip = pane.triangleTip();
        // The pixel two above triangleTip must be dark once the button is shown.
        QVERIFY2(isDark(image.pixel(tip.x(), tip.y() - 2)), "the drop-down triangle is drawn");

        // Nobody listens to the hard termination: choosing it changes nothing.
        items[1]->trigger();
        QVERIFY(pane.isEnabled());

        // The spy is made after the hard action was triggered, so it counts only what follows.
        QSignalSpy normal(&pane, &ThreadMenuCancelStatusPane::terminateNormalClick);
        QTest::mouseClick(&pane, Qt::LeftButton);
        // The click opens the menu through the event loop, so the check waits for it to appear.
        QTRY_VERIFY(menu->isVisible());
        items[0]->trigger();
        // trigger() does not go through the menu's own click handling, so the popup is hidden by
        // hand.
        menu->hide();
        QCOMPARE(normal.count(), 1);
        // The signal carries the chosen action as its first argument.
        QCOMPARE(normal.at(0).at(0).value<QAction*>(), items[0]);
        // Unlike the hard action, the normal one disables the pane.
        QVERIFY(!pane.isEnabled());

        pane.setShowButton(false);
        QVERIFY(pane.isEnabled());
        QCOMPARE(pane.shownCaption(), QString("Results: 0"));
    }
};

QTEST_MAIN(StatusPanesTest)
#include "StatusPanesTest.moc"
