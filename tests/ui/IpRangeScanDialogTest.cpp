// "Enumerate network from IP-Range": its texts, the names it offers, the enabling of the range
// groups, the ignore buttons and OK, the segment fields' keys, the ignore list with its
// duplicate refusal, and what OK, Cancel and Esc answer.

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "discovery/ui/IpRangeScanDialog.h"
#include "platform/Platform.h"
#include "support/LabFixture.h"
#include "ui/support/MachineRecords.h"
#include "ui/support/TabOrder.h"
#include "ui/support/WidgetTestSupport.h"
#include "zyn/Dialogs.h"

using namespace qs::discovery;
using qs::discovery::ui::IpRangeScanDialog;
using qs::discovery::ui::IpRangeScanRequest;
using qs::test::addMachineRecord;
using qs::test::child;

namespace {

// Field names are "ed", then the group, then a 1-based index. For example, ("From", 2) gives
// "edFrom2".
QLineEdit* segment(QDialog& dialog, const char* address, int index) {
    const QString name = QStringLiteral("ed%1%2").arg(QLatin1String(address)).arg(index);
    return child<QLineEdit>(dialog, name.toUtf8().constData());
}

// Sets all four fields directly, without key events, so no focus moves and no "." handling takes
// place. IpSegments is indexed 0 to 3, while the field names run 1 to 4.
void setAddress(QDialog& dialog, const char* address, const IpSegments& segments) {
    for (int i = 0; i < 4; ++i)
        segment(dialog, address, i + 1)->setText(QString::number(segments[static_cast<std::size_t>(i)]));
}

// Reads the ignore list in display order, so comparisons with it also check the sorting.
QStringList listed(QDialog& dialog) {
    QStringList items;
    auto* list = child<QListWidget>(dialog, "lbIgnore");
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
}

// Types as the user does: each key goes to the widget that has the focus at the time.
void typeText(QDialog& dialog, const QString& text) {
    // Sends each character to the widget that has the focus at that moment, so once a field passes
    // the focus on, the following keys land in the next field. toLatin1 limits the text to Latin-1
    // characters.
    for (const QChar c : text) QTest::keyClick(dialog.focusWidget(), c.toLatin1());
}

// One provider and one domain, each offered and already chosen. In the enabling cases below,
// non-empty provider and domain are what enable the range groups.
ProviderDomainChoice filled() {
    return {{"P"}, {"D"}, "P", "D"};
}

}  // namespace

// The lab platform is installed once for all tests, and around each test a scripted presenter
// replaces the real one, so error messages are recorded instead of shown.
class IpRangeScanDialogTest : public QObject {
    Q_OBJECT

    // The network that names the LAN provider.
    qs::test::LabFixture lab_;
    std::unique_ptr<qs::platform::ScopedPlatform> platform_;
    // The machine list the dialog takes its provider and domain names from, filled once in
    // initTestCase.
    EnumTreeListData data_;
    std::unique_ptr<qs::zyn::ScriptedDialogPresenter> presenter_;
    // Refers to presenter_, which is why cleanup resets it first.
    std::unique_ptr<qs::zyn::ScopedDialogPresenter> scoped_;

private slots:
    void initTestCase() {
        platform_ = std::make_unique<qs::platform::ScopedPlatform>(lab_.platform());
        // The records give two providers, an empty provider and domain, and one name seen twice.
        // The later test expects only non-empty names, each listed once, in the order first seen.
        addMachineRecord(data_, "Other Net", "WORK", "PC01");
        addMachineRecord(data_, "Other Net", "LAB", "PC02");
        addMachineRecord(data_, "", "", "LOOSE");
        addMachineRecord(data_, "Microsoft Windows Network", "WORK", "PC03");
    }

    void init() {
        presenter_ = std::make_unique<qs::zyn::ScriptedDialogPresenter>();
        scoped_ = std::make_unique<qs::zyn::ScopedDialogPresenter>(*presenter_);
    }

    void cleanup() {
        scoped_.reset();
        presenter_.reset();
    }

    void cleanupTestCase() { platform_.reset(); }

    void showsTheProgramsTextsAndTabOrder() {
        IpRangeScanDialog dialog(filled());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Enumerate network from IP-Range"));
        QCOMPARE(child<QLabel>(dialog, "lblHeaderTitle")->text(),
                 QStringLiteral("Enumerate network from IP-Range"));
        QCOMPARE(child<QLabel>(dialog, "lblHeaderText")->text(),
                 QStringLiteral("Computers will be added to machine list."));
        QCOMPARE(child<QLabel>(dialog, "lblProvider")->text(), QStringLiteral("Provider"));
        QCOMPARE(child<QLabel>(dialog, "lblDomain")->text(), QStringLiteral("Domain/Workgroup"));
        QCOMPARE(child<QGroupBox>(dialog, "gbRange")->title(), QStringLiteral("IP Range"));
        QCOMPARE(child<QLabel>(dialog, "lblFrom")->text(), QStringLiteral("From:"));
        QCOMPARE(child<QLabel>(dialog, "lblTo")->text(), QStringLiteral("To:"));
        QCOMPARE(child<QGroupBox>(dialog, "gbIgnore")->title(), QStringLiteral("IPs to Ignore"));
        QCOMPARE(child<QPushButton>(dialog, "btnOK")->text(), QStringLiteral("OK"));
        QCOMPARE(child<QPushButton>(dialog, "btnCancel")->text(), QStringLiteral("Cancel"));
        QVERIFY(child<QPushButton>(dialog, "btnOK")->isDefault());
        QCOMPARE(child<QPushButton>(dialog, "btnRemoveIgnore")->shortcut(), QKeySequence(Qt::Key_Delete));
        // With a range, an address to ignore and a listed one, every stop is reachable.
        setAddress(dialog, "From", {10, 0, 0, 1});
        setAddress(dialog, "To", {10, 0, 0, 20});
        setAddress(dialog, "Ignore", {10, 0, 0, 9});
        QTest::mouseClick(child<QPushButton>(dialog, "btnAddIgnore"), Qt::LeftButton);
        setAddress(dialog, "Ignore", {10, 0, 0, 8});
        // Selecting a row enables the remove button, the last stop before OK.
        child<QListWidget>(dialog, "lbIgnore")->setCurrentRow(0);
        QCOMPARE(qs::test::tabOrder(dialog, "cbProvider"),
                 (QStringList{"cbProvider", "cbDomain", "edFrom1", "edFrom2", "edFrom3", "edFrom4", "edTo1",
                              "edTo2", "edTo3", "edTo4", "edIgnore1", "edIgnore2", "edIgnore3", "edIgnore4",
                              "btnAddIgnore", "lbIgnore", "btnRemoveIgnore", "btnOK", "btnCancel"}));
    }

    void offersTheListsNamesWithTheLanProviderPreset() {
        IpRangeScanDialog dialog(ScanDialogChoice(data_.machineTable()));
        QComboBox* provider = child<QComboBox>(dialog, "cbProvider");
        QComboBox* domain = child<QComboBox>(dialog, "cbDomain");
        QStringList providers, domains;
        for (int i = 0; i < provider->count(); ++i) providers << provider->itemText(i);
        for (int i = 0; i < domain->count(); ++i) domains << domain->itemText(i);
        QCOMPARE(providers, (QStringList{"Other Net", "Microsoft Windows Network"}));
        QCOMPARE(domains, (QStringList{"WORK", "LAB"}));
        // The LAN provider is preset even though it is not the first in the list, while the domain
        // is left empty for the user.
        QCOMPARE(provider->currentText(), QStringLiteral("Microsoft Windows Network"));
        QCOMPARE(domain->currentText(), QString());
        // Nothing to scan yet: the groups wait for a domain, OK for a range.
        QVERIFY(!child<QGroupBox>(dialog, "gbRange")->isEnabled());
        QVERIFY(!child<QGroupBox>(dialog, "gbIgnore")->isEnabled());
        QVERIFY(!child<QPushButton>(dialog, "btnOK")->isEnabled());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // Focus starts in the domain box, the first field still to fill.
        QVERIFY(qs::test::hasFocus(domain));
    }

    void enablesGroupsButtonsAndOkByTheirRules() {
        IpRangeScanDialog dialog(filled());
        QComboBox* provider = child<QComboBox>(dialog, "cbProvider");
        QComboBox* domain = child<QComboBox>(dialog, "cbDomain");
        auto* range = child<QGroupBox>(dialog, "gbRange");
        auto* ignore = child<QGroupBox>(dialog, "gbIgnore");
        auto* add = child<QPushButton>(dialog, "btnAddIgnore");
        auto* ok = child<QPushButton>(dialog, "btnOK");
        // Reading the cases: both groups follow provider and domain being non-empty. Add needs the
        // groups enabled and a non-zero ignore address. OK needs non-zero From and To, whatever
        // the provider and domain.
        struct Case {
            const char* provider;
            const char* domain;
            IpSegments from, to, ignored;
            bool groups, add, ok;
        };
        const Case cases[] = {
            {"P", "D", {10, 0, 0, 1}, {10, 0, 0, 9}, {10, 0, 0, 5}, true, true, true},
            {"", "D", {10, 0, 0, 1}, {10, 0, 0, 9}, {10, 0, 0, 5}, false, false, true},
            {"P", "", {10, 0, 0, 1}, {10, 0, 0, 9}, {10, 0, 0, 5}, false, false, true},
            {"P", "D", {0, 0, 0, 0}, {10, 0, 0, 9}, {0, 0, 0, 0}, true, false, false},
            {"P", "D", {10, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, true, false, false},
            // Every segment counts: 0.0.0.5 is an address.
            {"P", "D", {0, 0, 0, 5}, {0, 0, 0, 5}, {0, 0, 0, 5}, true, true, true},
            {"P", "D", {5, 0, 0, 0}, {0, 5, 0, 0}, {0, 0, 5, 0}, true, true, true},
        };
        for (const Case& c : cases) {
            // setEditText on an editable combo box, so any text is accepted, including an empty
            // one or one not in the list.
            provider->setEditText(QString::fromLatin1(c.provider));
            domain->setEditText(QString::fromLatin1(c.domain));
            setAddress(dialog, "From", c.from);
            setAddress(dialog, "To", c.to);
            setAddress(dialog, "Ignore", c.ignored);
            QCOMPARE(range->isEnabled(), c.groups);
            QCOMPARE(ignore->isEnabled(), c.groups);
            QCOMPARE(add->isEnabled(), c.add);
            QCOMPARE(ok->isEnabled(), c.ok);
        }
        // An empty segment counts as 0.
        setAddress(dialog, "From", {0, 0, 0, 0});
        segment(dialog, "From", 4)->clear();
        QVERIFY(!ok->isEnabled());
    }

    void segmentFieldsTakeThreeDigitsAndMoveOnWithADot() {
        IpRangeScanDialog dialog(filled());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QLineEdit* first = segment(dialog, "From", 1);
        first->setFocus(Qt::OtherFocusReason);
        // Selecting everything first makes the first digit replace the field's preset text.
        first->selectAll();
        // "." is never typed: it moves to the next segment, and from the last to the To field.
        typeText(dialog, QStringLiteral("192.168.1a.2500.3"));
        QCOMPARE(first->text(), QStringLiteral("192"));
        QCOMPARE(segment(dialog, "From", 2)->text(), QStringLiteral("168"));
        QCOMPARE(segment(dialog, "From", 3)->text(), QStringLiteral("1"));
        QCOMPARE(segment(dialog, "From", 4)->text(), QStringLiteral("250"));
        QCOMPARE(segment(dialog, "To", 1)->text(), QStringLiteral("3"));
        QVERIFY(segment(dialog, "To", 1)->hasFocus());
        // A full field takes a digit that replaces its selection; above 255 is kept as typed.
        QLineEdit* fourth = segment(dialog, "From", 4);
        fourth->setFocus(Qt::OtherFocusReason);
        fourth->selectAll();
        typeText(dialog, QStringLiteral("999"));
        QCOMPARE(fourth->text(), QStringLiteral("999"));
        QCOMPARE(dialog.request().fromAddress, std::string("192.168.1.999"));
    }

    void ignoreListStaysSortedRefusesDuplicatesAndRemoves() {
        IpRangeScanDialog dialog(filled());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* add = child<QPushButton>(dialog, "btnAddIgnore");
        auto* remove = child<QPushButton>(dialog, "btnRemoveIgnore");
        auto* list = child<QListWidget>(dialog, "lbIgnore");
        for (const IpSegments& address :
             {IpSegments{10, 0, 0, 9}, IpSegments{10, 0, 0, 10}, IpSegments{10, 0, 0, 2}}) {
            setAddress(dialog, "Ignore", address);
            QTest::mouseClick(add, Qt::LeftButton);
            // The field is ready for the next address.
            QCOMPARE(segment(dialog, "Ignore", 1)->text(), QStringLiteral("0"));
            QCOMPARE(segment(dialog, "Ignore", 4)->text(), QStringLiteral("0"));
            QVERIFY(segment(dialog, "Ignore", 1)->hasFocus());
            QVERIFY(!add->isEnabled());
        }
        // Sorted as text, not as numbers.
        QCOMPARE(listed(dialog), (QStringList{"10.0.0.10", "10.0.0.2", "10.0.0.9"}));
        // No message has been shown up to this point.
        QVERIFY(presenter_->requests().empty());

        setAddress(dialog, "Ignore", {10, 0, 0, 2});
        // A duplicate brings up exactly one error message, compared with its exact text including
        // the trailing carriage return. The list stays as it was, and the fields keep the refused
        // address.
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(presenter_->requests().size(), std::size_t{1});
        QCOMPARE(presenter_->requests()[0].message, std::string("Dulicate IP Addresses not allowed\r"));
        QCOMPARE(presenter_->requests()[0].icon, qs::zyn::DialogIcon::Error);
        QCOMPARE(listed(dialog), (QStringList{"10.0.0.10", "10.0.0.2", "10.0.0.9"}));
        QCOMPARE(segment(dialog, "Ignore", 4)->text(), QStringLiteral("2"));

        // Remove is enabled only while a row of the list is selected.
        QVERIFY(!remove->isEnabled());
        list->setCurrentRow(1);
        QVERIFY(remove->isEnabled());
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(listed(dialog), (QStringList{"10.0.0.10", "10.0.0.9"}));
        // Del in the list removes the selected entry too (the button's key clicks it after its
        // pressed look).
        list->setCurrentRow(0);
        list->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(list, Qt::Key_Delete);
        // Polled, because the removal happens only after the button's click has run its course,
        // not within keyClick.
        QTRY_COMPARE(listed(dialog), (QStringList{"10.0.0.9"}));
        // Del in a segment field edits the field, it removes nothing.
        list->setCurrentRow(0);
        QLineEdit* field = segment(dialog, "Ignore", 1);
        field->setFocus(Qt::OtherFocusReason);
        field->setText(QStringLiteral("12"));
        field->setCursorPosition(0);
        // With the cursor at 0, Del deletes the "1" of "12", leaving "2".
        QTest::keyClick(field, Qt::Key_Delete);
        QCOMPARE(field->text(), QStringLiteral("2"));
        QCOMPARE(listed(dialog), (QStringList{"10.0.0.9"}));

        // The request carries its own copy of the list.
        QCOMPARE(dialog.request().ignored.Items(), (std::vector<std::string>{"10.0.0.9"}));
    }

    void askAnswersTheScanForOkOnly() {
        bool answered = false;
        qs::test::whenShown<IpRangeScanDialog>(
            [](IpRangeScanDialog& dialog) {
                QVERIFY(QTest::qWaitForWindowActive(&dialog));
                QComboBox* domain = child<QComboBox>(dialog, "cbDomain");
                QTest::keyClicks(domain->lineEdit(), QStringLiteral("WORK"));
                segment(dialog, "From", 1)->setFocus(Qt::OtherFocusReason);
                segment(dialog, "From", 1)->selectAll();
                typeText(dialog, QStringLiteral("10.0.0.1."));
                QVERIFY(segment(dialog, "To", 1)->hasFocus());
                segment(dialog, "To", 1)->selectAll();
                typeText(dialog, QStringLiteral("10.0.1.2"));
                setAddress(dialog, "Ignore", {10, 0, 0, 2});
                QTest::mouseClick(child<QPushButton>(dialog, "btnAddIgnore"), Qt::LeftButton);
                // Return in the combo box's editor reaches the dialog's default button, OK, which
                // is enabled by now.
                QTest::keyClick(domain->lineEdit(), Qt::Key_Return);
            },
            &answered);
        // ask builds the dialog from data_, runs it, and returns the request only when OK accepted
        // it. The provider is still the preset LAN provider.
        const std::optional<IpRangeScanRequest> chosen = IpRangeScanDialog::ask(nullptr, data_);
        QVERIFY(answered);
        QVERIFY(chosen.has_value());
        QCOMPARE(chosen->provider, std::string("Microsoft Windows Network"));
        QCOMPARE(chosen->domain, std::string("WORK"));
        QCOMPARE(chosen->fromAddress, std::string("10.0.0.1"));
        QCOMPARE(chosen->toAddress, std::string("10.0.1.2"));
        QCOMPARE(chosen->ignored.Items(), (std::vector<std::string>{"10.0.0.2"}));

        // Esc, Cancel, and Enter while OK is disabled answer nothing.
        using Act = std::function<void(IpRangeScanDialog&)>;
        // The first two close the dialog without accepting it. The third sets a domain but no
        // range, so OK stays disabled, Return does nothing, and it checks that the dialog is still
        // open.
        const Act cancels[] = {
            [](IpRangeScanDialog& d) {
                setAddress(d, "From", {10, 0, 0, 1});
                setAddress(d, "To", {10, 0, 0, 2});
                QTest::keyClick(&d, Qt::Key_Escape);
            },
            [](IpRangeScanDialog& d) {
                setAddress(d, "From", {10, 0, 0, 1});
                setAddress(d, "To", {10, 0, 0, 2});
                QTest::mouseClick(child<QPushButton>(d, "btnCancel"), Qt::LeftButton);
            },
            [](IpRangeScanDialog& d) {
                child<QComboBox>(d, "cbDomain")->setEditText(QStringLiteral("WORK"));
                QTest::keyClick(child<QComboBox>(d, "cbDomain")->lineEdit(), Qt::Key_Return);
                QVERIFY(d.isVisible());
            },
        };
        for (const Act& act : cancels) {
            // Reset for each act, so each run proves that its own callback ran.
            answered = false;
            qs::test::whenShown<IpRangeScanDialog>(act, &answered);
            QVERIFY(!IpRangeScanDialog::ask(nullptr, data_).has_value());
            QVERIFY(answered);
        }
    }
};

QTEST_MAIN(IpRangeScanDialogTest)
#include "IpRangeScanDialogTest.moc"
