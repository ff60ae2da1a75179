// "Fetch with Scan Dates": the caption it is given, the picker's start and latest date, and the
// date OK answers (Cancel and Esc answer none).

#include <QDateEdit>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include "discovery/ui/FetchFromDateDialog.h"
#include "ui/support/TabOrder.h"
#include "ui/support/WidgetTestSupport.h"

using namespace qs::discovery;
using qs::discovery::ui::DateOfOleDate;
using qs::discovery::ui::FetchFromDateDialog;
using qs::discovery::ui::OleDateOfDate;
using qs::test::child;

namespace {
// 15 March 2008 and the range the scan commands give for it.
constexpr double kToday = 39522;
// kRange comes from the same ScanDatesDialogRange the scan commands use, so the expected start and
// latest dates below all follow from kToday = 39522.
const ScanDatesRange kRange = ScanDatesDialogRange(kToday);
}  // namespace

// Each slot builds its own dialog; the only state the slots share is kToday and kRange.
class FetchFromDateDialogTest : public QObject {
    Q_OBJECT

private slots:
    // OLE dates count whole days from 30 December 1899. 39448 is 1 January 2008. 60 lands on 28
    // February 1900: 2 days reach 1 January, 31 more reach 1 February, 27 more follow. So no 29
    // February 1900 is counted.
    void oleDatesAreWholeDaysSince1899() {
        struct Case {
            double ole;
            QDate date;
        };
        const Case cases[] = {{0, QDate(1899, 12, 30)},
                              {39448, QDate(2008, 1, 1)},
                              {39448.75, QDate(2008, 1, 1)},  // the time of day is dropped
                              {kToday, QDate(2008, 3, 15)},
                              {60, QDate(1900, 2, 28)}};
        for (const Case& c : cases) {
            QCOMPARE(DateOfOleDate(c.ole), c.date);
            // The round trip gives back the floored day number, so 39448.75 maps to 1 January 2008
            // and back to 39448.
            QCOMPARE(OleDateOfDate(c.date), std::floor(c.ole));
        }
    }

    void showsTheCallersCaptionAndTheProgramsTexts() {
        // Both captions the scan commands pass go through the same dialog; only the window title
        // follows the caption, while the label and button texts stay fixed.
        for (const char* caption : {kFetchWithScanDatesCaption, kUpdateWithScanDatesCaption}) {
            FetchFromDateDialog dialog(caption, kRange);
            QCOMPARE(dialog.windowTitle(), QString::fromLatin1(caption));
            QCOMPARE(child<QLabel>(dialog, "lblScanDates")->text(),
                     QStringLiteral("Scan Dates earlier than:"));
            QCOMPARE(child<QPushButton>(dialog, "btnOK")->text(), QStringLiteral("OK"));
            // OK being the default button is what lets Return pressed inside the picker accept the
            // dialog in askAnswersTheDateForOkOnly.
            QVERIFY(child<QPushButton>(dialog, "btnOK")->isDefault());
            QCOMPARE(child<QPushButton>(dialog, "btnCancel")->text(), QStringLiteral("Cancel"));
        }
        // One dialog is enough for the tab order, which does not depend on the caption.
        FetchFromDateDialog dialog(kFetchWithScanDatesCaption, kRange);
        // Within the picker Tab walks its day, month and year first, as a date field does.
        QCOMPARE(qs::test::tabOrder(dialog, "btnOK").mid(0, 3),
                 (QStringList{"btnOK", "btnCancel", "dtpScanDate"}));
    }

    void pickerStartsAMonthBackAndStopsAtToday() {
        FetchFromDateDialog dialog(kFetchWithScanDatesCaption, kRange);
        QDateEdit* picker = child<QDateEdit>(dialog, "dtpScanDate");
        QVERIFY(picker->calendarPopup());
        QCOMPARE(picker->displayFormat(), QLocale().dateFormat(QLocale::LongFormat));
        // One month back from 15 March 2008 is 14 February. 2008 is a leap year, so that is 30
        // days, as DaysBeforeToday confirms two lines down.
        QCOMPARE(picker->date(), QDate(2008, 2, 14));
        QCOMPARE(picker->maximumDate(), QDate(2008, 3, 15));
        QCOMPARE(DaysBeforeToday(kToday, dialog.chosenDate()), 30);

        // A date past the maximum is clamped by QDateEdit to 15 March 2008, so chosenDate then
        // counts 0 days.
        picker->setDate(QDate(2008, 4, 1));
        QCOMPARE(picker->date(), QDate(2008, 3, 15));
        QCOMPARE(DaysBeforeToday(kToday, dialog.chosenDate()), 0);
        // A year back crosses 29 February 2008, hence 366 rather than 365.
        picker->setDate(QDate(2007, 3, 15));
        QCOMPARE(DaysBeforeToday(kToday, dialog.chosenDate()), 366);
    }

    void askAnswersTheDateForOkOnly() {
        bool answered = false;
        // whenShown runs the lambda once the dialog shows and sets answered, so the later check
        // proves the lambda really acted before ask returned.
        qs::test::whenShown<FetchFromDateDialog>(
            [](FetchFromDateDialog& dialog) {
                child<QDateEdit>(dialog, "dtpScanDate")->setDate(QDate(2008, 3, 8));
                QTest::keyClick(child<QDateEdit>(dialog, "dtpScanDate"), Qt::Key_Return);
            },
            &answered);
        // ask returns an optional: a date for OK, nothing for Cancel or Esc. 8 March 2008 is 7
        // days before kToday.
        const auto chosen = FetchFromDateDialog::ask(nullptr, kUpdateWithScanDatesCaption, kRange);
        QVERIFY(answered);
        QVERIFY(chosen.has_value());
        QCOMPARE(DaysBeforeToday(kToday, *chosen), 7);

        using Act = std::function<void(FetchFromDateDialog&)>;
        const Act cancels[] = {
            [](FetchFromDateDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
            [](FetchFromDateDialog& d) {
                QTest::mouseClick(child<QPushButton>(d, "btnCancel"), Qt::LeftButton);
            },
        };
        for (const Act& act : cancels) {
            // answered is reset each round so a true left from the previous round cannot pass the
            // check.
            answered = false;
            qs::test::whenShown<FetchFromDateDialog>(act, &answered);
            QVERIFY(!FetchFromDateDialog::ask(nullptr, kFetchWithScanDatesCaption, kRange).has_value());
            QVERIFY(answered);
        }
    }
};

QTEST_MAIN(FetchFromDateDialogTest)
#include "FetchFromDateDialogTest.moc"
