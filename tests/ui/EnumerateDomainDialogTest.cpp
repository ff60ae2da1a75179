// "Enumerate Domain": the names it offers, the LAN provider preset, OK only with both texts, and
// what OK, Cancel and Esc answer.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "discovery/ui/EnumerateDomainDialog.h"
#include "platform/Platform.h"
#include "support/LabFixture.h"
#include "ui/support/MachineRecords.h"
#include "ui/support/TabOrder.h"
#include "ui/support/WidgetTestSupport.h"

using namespace qs::discovery;
using qs::discovery::ui::DomainToScan;
using qs::discovery::ui::EnumerateDomainDialog;
using qs::test::addMachineRecord;
using qs::test::child;

// initTestCase fills one shared record list that every test reads and none changes. The lab's
// platform stays installed for the whole test case, and the LAN provider name that becomes the
// preset is taken from it.
class EnumerateDomainDialogTest : public QObject {
    Q_OBJECT

    // The network that names the LAN provider.
    qs::test::LabFixture lab_;
    // Installs the lab's platform from initTestCase until cleanupTestCase resets it.
    std::unique_ptr<qs::platform::ScopedPlatform> platform_;
    EnumTreeListData data_;

private slots:
    void initTestCase() {
        platform_ = std::make_unique<qs::platform::ScopedPlatform>(lab_.platform());
        // Two records under "Other Net" in different domains, one with an empty provider and
        // domain, and one under the LAN provider whose domain repeats WORK.
        addMachineRecord(data_, "Other Net", "WORK", "PC01");
        addMachineRecord(data_, "Other Net", "LAB", "PC02");
        addMachineRecord(data_, "", "", "LOOSE");
        addMachineRecord(data_, "Microsoft Windows Network", "WORK", "PC03");
    }

    void cleanupTestCase() { platform_.reset(); }

    void showsTheProgramsTextsAndTabOrder() {
        // A choice built by hand with one entry in each list, so the texts and the tab order are
        // checked apart from the record list.
        EnumerateDomainDialog dialog(EnumerateDomainChoice{{"P"}, {"D"}, "P", "D"});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Enumerate Domain"));
        QCOMPARE(child<QLabel>(dialog, "lblHeaderTitle")->text(), QStringLiteral("Enumerate Domain"));
        QCOMPARE(child<QLabel>(dialog, "lblHeaderText")->text(),
                 QStringLiteral("Fetch computers from specific domain."));
        QCOMPARE(child<QLabel>(dialog, "lblProvider")->text(), QStringLiteral("Provider"));
        QCOMPARE(child<QLabel>(dialog, "lblDomain")->text(), QStringLiteral("Domain/Workgroup"));
        QCOMPARE(child<QPushButton>(dialog, "btnOK")->text(), QStringLiteral("OK"));
        QCOMPARE(child<QPushButton>(dialog, "btnCancel")->text(), QStringLiteral("Cancel"));
        QVERIFY(child<QPushButton>(dialog, "btnOK")->isDefault());
        QCOMPARE(qs::test::tabOrder(dialog, "cbProvider"),
                 (QStringList{"cbProvider", "cbDomain", "btnOK", "btnCancel"}));
    }

    void offersTheListsNamesWithTheLanProviderPreset() {
        // The choice built from the records decides what both boxes offer and which provider is
        // preset.
        EnumerateDomainDialog dialog(EnumerateDomainDialogChoice(data_));
        QComboBox* provider = child<QComboBox>(dialog, "cbProvider");
        QComboBox* domain = child<QComboBox>(dialog, "cbDomain");
        QStringList providers, domains;
        for (int i = 0; i < provider->count(); ++i) providers << provider->itemText(i);
        for (int i = 0; i < domain->count(); ++i) domains << domain->itemText(i);
        // Names are listed in order of first appearance, empty names are left out, and WORK, used
        // under two providers, is offered once.
        QCOMPARE(providers, (QStringList{"Other Net", "Microsoft Windows Network"}));
        QCOMPARE(domains, (QStringList{"WORK", "LAB"}));
        // The provider box is preset to the LAN provider, and the domain box starts empty, so OK
        // is disabled and focus waits in the domain box.
        QCOMPARE(provider->currentText(), QStringLiteral("Microsoft Windows Network"));
        QCOMPARE(domain->currentText(), QString());
        QVERIFY(!child<QPushButton>(dialog, "btnOK")->isEnabled());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QVERIFY(qs::test::hasFocus(domain));
    }

    void okOnlyWhileBothBoxesHoldText() {
        EnumerateDomainDialog dialog(EnumerateDomainDialogChoice(data_));
        QComboBox* provider = child<QComboBox>(dialog, "cbProvider");
        QComboBox* domain = child<QComboBox>(dialog, "cbDomain");
        QPushButton* ok = child<QPushButton>(dialog, "btnOK");
        struct Case {
            const char* provider;
            const char* domain;
            bool enabled;
        };
        // Each case sets both edit texts; OK is enabled only when both are non-empty.
        const Case cases[] = {{"P", "D", true}, {"", "D", false}, {"P", "", false}, {"", "", false}};
        for (const Case& c : cases) {
            provider->setEditText(QString::fromLatin1(c.provider));
            domain->setEditText(QString::fromLatin1(c.domain));
            QCOMPARE(ok->isEnabled(), c.enabled);
        }
        // Typed by the user into the box, the text counts as well; a choice from the list too.
        provider->setEditText(QStringLiteral("P"));
        domain->setEditText({});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // Real keystrokes need the window shown and active. Typing into an empty domain box
        // enables OK just as setEditText does.
        QTest::keyClicks(domain->lineEdit(), QStringLiteral("Branch"));
        QVERIFY(ok->isEnabled());
        // Index 1 is LAB in the list order checked above, and chosen() follows a pick from the
        // list as well.
        domain->setCurrentIndex(1);
        QCOMPARE(dialog.chosen().domain, std::string("LAB"));
    }

    void askAnswersTheTwoTextsForOkOnly() {
        bool answered = false;
        qs::test::whenShown<EnumerateDomainDialog>(
            [](EnumerateDomainDialog& dialog) {
                QComboBox* domain = child<QComboBox>(dialog, "cbDomain");
                QTest::keyClicks(domain->lineEdit(), QStringLiteral("WORK"));
                QTest::keyClick(domain->lineEdit(), Qt::Key_Return);
            },
            &answered);
        const auto chosen = EnumerateDomainDialog::ask(nullptr, data_);
        QVERIFY(answered);
        QVERIFY(chosen.has_value());
        QCOMPARE(chosen->provider, std::string("Microsoft Windows Network"));
        QCOMPARE(chosen->domain, std::string("WORK"));

        // Esc, Cancel, and Enter while OK is disabled answer nothing.
        using Act = std::function<void(EnumerateDomainDialog&)>;
        // Three ways to close without an answer. The last presses Return with the domain still
        // empty; OK is disabled, so the dialog must stay open.
        const Act cancels[] = {
            [](EnumerateDomainDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
            [](EnumerateDomainDialog& d) {
                child<QComboBox>(d, "cbDomain")->setEditText(QStringLiteral("WORK"));
                QTest::mouseClick(child<QPushButton>(d, "btnCancel"), Qt::LeftButton);
            },
            [](EnumerateDomainDialog& d) {
                QTest::keyClick(child<QComboBox>(d, "cbDomain")->lineEdit(), Qt::Key_Return);
                QVERIFY(d.isVisible());
            },
        };
        for (const Act& act : cancels) {
            // Reset for each act, so each pass proves its own dialog was shown.
            answered = false;
            qs::test::whenShown<EnumerateDomainDialog>(act, &answered);
            QVERIFY(!EnumerateDomainDialog::ask(nullptr, data_).has_value());
            QVERIFY(answered);
        }
    }
};

QTEST_MAIN(EnumerateDomainDialogTest)
#include "EnumerateDomainDialogTest.moc"
