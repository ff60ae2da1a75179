// "Add Computer(s)": what it opens with, the upper-case names, when OK may be pressed, the
// duplicate refusal that keeps the dialog open, and what OK, Cancel and Esc leave in the list.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "discovery/ui/AddMachinesDialog.h"
#include "platform/Platform.h"
#include "support/LabFixture.h"
#include "ui/support/MachineRecords.h"
#include "ui/support/TabOrder.h"
#include "ui/support/WidgetTestSupport.h"
#include "zyn/Dialogs.h"

using namespace qs::discovery;
using qs::discovery::ui::AddMachinesDialog;
using qs::test::addMachineRecord;
using qs::test::child;
using qs::test::nodeAt;

namespace {
// The provider name handed to each dialog as its LAN provider; two of the three records from init
// sit under it.
constexpr const char* kLan = "Microsoft Windows Network";
}

// Each test builds a dialog over data_, a fresh list of three machines. The lab platform and the
// scripted presenter take the platform calls and message boxes. records() counts rows in the
// machine table the dialog writes to.
class AddMachinesDialogTest : public QObject {
    Q_OBJECT

    // The clock that dates new records and the network that names the LAN provider.
    qs::test::LabFixture lab_;
    // Set in initTestCase and dropped in cleanupTestCase, so every dialog in the run sees the lab
    // platform.
    std::unique_ptr<qs::platform::ScopedPlatform> platform_;
    std::unique_ptr<EnumTreeListData> data_;
    std::unique_ptr<qs::zyn::ScriptedDialogPresenter> presenter_;
    // scoped_ installs presenter_, so message boxes the dialog raises are recorded in
    // presenter_->requests() rather than shown; it refers to presenter_ and must go first.
    std::unique_ptr<qs::zyn::ScopedDialogPresenter> scoped_;

    std::size_t records() const { return data_->machineTable().recordCount(); }

private slots:
    void initTestCase() { platform_ = std::make_unique<qs::platform::ScopedPlatform>(lab_.platform()); }

    void cleanupTestCase() { platform_.reset(); }

    // Three records: PC01 and PC02 under the LAN provider in WORK, and SRV1 under Other Net in
    // LAB. PC02 also carries the Unreachable flag.
    void init() {
        data_ = std::make_unique<EnumTreeListData>();
        addMachineRecord(*data_, kLan, "WORK", "PC01");
        addMachineRecord(*data_, kLan, "WORK", "PC02", DataContent::Base | DataContent::Unreachable);
        addMachineRecord(*data_, "Other Net", "LAB", "SRV1");
        // Makes the tree agree with the records just added, which select and nodeAt read.
        data_->RebuildTree();
        presenter_ = std::make_unique<qs::zyn::ScriptedDialogPresenter>();
        scoped_ = std::make_unique<qs::zyn::ScopedDialogPresenter>(*presenter_);
    }

    // Reverse of init: the scoped presenter is destroyed before the presenter it refers to.
    void cleanup() {
        scoped_.reset();
        presenter_.reset();
        data_.reset();
    }

    void showsTheProgramsTextsAndTabOrder() {
        AddMachinesDialog dialog(*data_, kLan);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Add Computer(s)"));
        QCOMPARE(child<QLabel>(dialog, "lblHeaderTitle")->text(), QStringLiteral("Add computers manually"));
        QCOMPARE(child<QLabel>(dialog, "lblHeaderText")->text(),
                 QStringLiteral("Computers will be added to machine list."));
        QCOMPARE(child<QLabel>(dialog, "lblNames")->text(),
                 QStringLiteral("Enter names for the new Machine(s)"));
        QCOMPARE(child<QLabel>(dialog, "lblDomain")->text(), QStringLiteral("Domain/Workgroup"));
        QCOMPARE(child<QLabel>(dialog, "lblProvider")->text(), QStringLiteral("Provider"));
        QCOMPARE(child<QPushButton>(dialog, "btnOK")->text(), QStringLiteral("OK"));
        QVERIFY(child<QPushButton>(dialog, "btnOK")->isDefault());
        QCOMPARE(child<QPushButton>(dialog, "btnCancel")->text(), QStringLiteral("Cancel"));
        // OK takes part once it is enabled.
        child<QPlainTextEdit>(dialog, "edNames")->setPlainText(QStringLiteral("PC10"));
        // Names and domain are filled so OK is enabled, since a disabled button would fall out of
        // the tab chain read next.
        child<QComboBox>(dialog, "cbDomain")->setEditText(QStringLiteral("WORK"));
        QCOMPARE(qs::test::tabOrder(dialog, "edNames"),
                 (QStringList{"edNames", "cbDomain", "cbProvider", "btnOK", "btnCancel"}));
    }

    void opensWithTheFocusedMachinesNetwork() {
        // Selecting SRV1 makes its network, Other Net/LAB, the preset instead of the LAN provider.
        QVERIFY(data_->machineTree().select(nodeAt(data_->machineTree(), {"Other Net", "LAB", "SRV1"})));
        AddMachinesDialog dialog(*data_, kLan);
        QComboBox* provider = child<QComboBox>(dialog, "cbProvider");
        QComboBox* domain = child<QComboBox>(dialog, "cbDomain");
        QCOMPARE(provider->currentText(), QStringLiteral("Other Net"));
        QCOMPARE(domain->currentText(), QStringLiteral("LAB"));
        // Both lists hold two entries each. The LAN provider is first, and WORK comes before LAB,
        // though LAB is the one chosen.
        QCOMPARE(provider->count(), 2);
        QCOMPARE(provider->itemText(0), QString::fromLatin1(kLan));
        QCOMPARE(domain->count(), 2);
        QCOMPARE(domain->itemText(0), QStringLiteral("WORK"));
        QCOMPARE(domain->itemText(1), QStringLiteral("LAB"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // With provider and domain already set, focus starts in the names box.
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(dialog, "edNames"));
    }

    void withoutSelectionTheLanProviderIsChosenAndTheDomainAsked() {
        // A list that knows no provider yet still offers the LAN provider.
        EnumTreeListData empty;
        AddMachinesDialog dialog(empty, kLan);
        QComboBox* provider = child<QComboBox>(dialog, "cbProvider");
        QCOMPARE(provider->count(), 1);
        QCOMPARE(provider->currentText(), QString::fromLatin1(kLan));
        // No domain is known, so the domain text starts empty.
        QCOMPARE(child<QComboBox>(dialog, "cbDomain")->currentText(), QString());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // Focus goes to the empty domain box so it is filled first.
        QVERIFY(qs::test::hasFocus(child<QComboBox>(dialog, "cbDomain")));
    }

    void typedNamesTurnUpperCaseAndOkNeedsAllThreeTexts() {
        AddMachinesDialog dialog(*data_, kLan);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QPlainTextEdit* names = child<QPlainTextEdit>(dialog, "edNames");
        QComboBox* provider = child<QComboBox>(dialog, "cbProvider");
        QComboBox* domain = child<QComboBox>(dialog, "cbDomain");
        QPushButton* ok = child<QPushButton>(dialog, "btnOK");
        QVERIFY(!ok->isEnabled());

        names->setFocus();
        // Lower-case keys come out upper-case as typed. Return inside the names box starts a new
        // line.
        QTest::keyClicks(names, QStringLiteral("pc-a1"));
        QTest::keyClick(names, Qt::Key_Return);
        QTest::keyClicks(names, QStringLiteral("Srv_b"));
        QCOMPARE(names->toPlainText(), QStringLiteral("PC-A1\nSRV_B"));
        // After the text is upper-cased the cursor stays at the end, so typing continues where it
        // left off.
        QCOMPARE(names->textCursor().position(), static_cast<int>(names->toPlainText().size()));

        struct Case {
            const char* names;
            const char* provider;
            const char* domain;
            bool enabled;
        };
        // OK needs all three texts non-empty, and any single empty one disables it. A names text
        // of only blanks still counts as text.
        const Case cases[] = {
            {"PC10", "P", "D", true}, {"", "P", "D", false},   {"PC10", "", "D", false},
            {"PC10", "P", "", false}, {"   ", "P", "D", true},  // blanks are text; OK then adds nothing
        };
        for (const Case& c : cases) {
            names->setPlainText(QString::fromLatin1(c.names));
            provider->setEditText(QString::fromLatin1(c.provider));
            domain->setEditText(QString::fromLatin1(c.domain));
            QCOMPARE(ok->isEnabled(), c.enabled);
        }
    }

    void duplicateKeepsTheDialogOpenAndAddsNothing() {
        AddMachinesDialog dialog(*data_, kLan);
        dialog.open();
        child<QComboBox>(dialog, "cbDomain")->setEditText(QStringLiteral("WORK"));
        QPlainTextEdit* names = child<QPlainTextEdit>(dialog, "edNames");
        // Three lines: PC10 is new, the blank line is skipped, and PC01 already exists in WORK
        // under the LAN provider.
        names->setPlainText(QStringLiteral("PC10\n   \nPC01"));
        QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        // The duplicate is found before anything is written, so even PC10 is not added and the
        // count stays at the three from init.
        QCOMPARE(records(), std::size_t{3});
        QCOMPARE(presenter_->requests().size(), std::size_t{1});
        QCOMPARE(presenter_->requests()[0].caption, std::string("Duplicate Machine Name"));
        QCOMPARE(presenter_->requests()[0].message, std::string("Machine WORK/PC01 already exists."));
        // The typed names are left untouched, so the user can edit them and press OK again.
        QCOMPARE(names->toPlainText(), QStringLiteral("PC10\n   \nPC01"));

        // The same name in another domain is a different computer.
        child<QComboBox>(dialog, "cbDomain")->setEditText(QStringLiteral("LAB"));
        // Under the LAN provider, LAB/PC10 and LAB/PC01 are both new, since LAB so far exists only
        // under Other Net. With the blank line skipped that gives two ids and 3 + 2 = 5 records.
        QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.added().ids.size(), std::size_t{2});
        QCOMPARE(records(), std::size_t{5});
        const MachineTree& tree = data_->machineTree();
        for (const char* machine : {"PC10", "PC01"}) {
            const NodeId node = nodeAt(tree, {kLan, "LAB", machine});
            QVERIFY2(node != kNoNode, machine);
            // Each added node is a leaf showing the machine image.
            QCOMPARE(tree.image(node), kImageMachine);
            QCOMPARE(tree.childCount(node), std::size_t{0});
        }
    }

    void cancelAndEscAddNothing() {
        // The same checks run once for the Cancel button and once for Esc, each pass on a new
        // dialog.
        for (bool viaEsc : {false, true}) {
            AddMachinesDialog dialog(*data_, kLan);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            child<QComboBox>(dialog, "cbDomain")->setEditText(QStringLiteral("WORK"));
            child<QPlainTextEdit>(dialog, "edNames")->setPlainText(QStringLiteral("PC11"));
            if (viaEsc)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(child<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
            QVERIFY(!dialog.isVisible());
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QCOMPARE(records(), std::size_t{3});
        }
        // Neither way of closing shows a message box.
        QVERIFY(presenter_->requests().empty());
    }

    void askAnswersWhatWasAdded() {
        bool answered = false;
        // whenShown runs the lambda once an AddMachinesDialog is shown and sets answered when it
        // has, so the dialog that ask shows can be driven.
        qs::test::whenShown<AddMachinesDialog>(
            [](AddMachinesDialog& dialog) {
                child<QComboBox>(dialog, "cbDomain")->setEditText(QStringLiteral("NEWDOM"));
                child<QPlainTextEdit>(dialog, "edNames")->setPlainText(QStringLiteral("ws01"));
                // Return in the domain box triggers the default OK button and accepts the dialog.
                QTest::keyClick(child<QComboBox>(dialog, "cbDomain"), Qt::Key_Return);
            },
            &answered);
        // Accepted, ask returns the nodes it added.
        const auto added = AddMachinesDialog::ask(nullptr, *data_);
        QVERIFY(answered);
        QVERIFY(added.has_value());
        QCOMPARE(added->added.size(), std::size_t{1});
        // The lower-case ws01 reaches the tree as WS01.
        QCOMPARE(data_->machineTree().caption(added->added[0]), std::string_view("WS01"));

        qs::test::whenShown<AddMachinesDialog>([](AddMachinesDialog& dialog) { dialog.reject(); }, &answered);
        // A rejected dialog makes ask return no value.
        QVERIFY(!AddMachinesDialog::ask(nullptr, *data_).has_value());
    }
};

QTEST_MAIN(AddMachinesDialogTest)
#include "AddMachinesDialogTest.moc"
