// "Add Computer(s)" for the machine queue: its texts and first state, the required-fields
// refusal that keeps the dialog open, upper-cased rows appended, the empty-queue box, Cancel.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "queue/MachineQueue.h"
#include "queue/QueueInput.h"
#include "queue/ui/AddMachinesToQueueDialog.h"
#include "ui/support/WidgetTestSupport.h"
#include "zyn/Dialogs.h"

using qs::queue::MachineQueue;
using qs::queue::QueueRow;
using qs::queue::ui::AddMachinesToQueueDialog;
using qs::test::child;

namespace {
// The single provider the queue dialog lists when it opens.
constexpr const char* kLan = "Microsoft Windows Network";
}

// Each test starts with a queue holding one row, KEEP1, so appending and emptying can be told
// apart. presenter_ records message boxes through scoped_.
class AddMachinesToQueueDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MachineQueue> queue_;
    std::unique_ptr<qs::zyn::ScriptedDialogPresenter> presenter_;
    std::unique_ptr<qs::zyn::ScopedDialogPresenter> scoped_;

    // Sets the three required fields. The domain here is a plain line edit, not a combo box.
    static void fill(AddMachinesToQueueDialog& dialog, const char* provider, const char* domain,
                     const char* names) {
        child<QComboBox>(dialog, "cbProvider")->setEditText(QString::fromLatin1(provider));
        child<QLineEdit>(dialog, "edDomain")->setText(QString::fromLatin1(domain));
        child<QPlainTextEdit>(dialog, "edNames")->setPlainText(QString::fromLatin1(names));
    }

private slots:
    void init() {
        queue_ = std::make_unique<MachineQueue>();
        // One earlier row under Other Net/OLD with its own status, system and description; every
        // test checks whether it is kept or dropped.
        queue_->AppendQueueRow("Other Net", "OLD", "KEEP1", 1, "XP", "failed");
        presenter_ = std::make_unique<qs::zyn::ScriptedDialogPresenter>();
        scoped_ = std::make_unique<qs::zyn::ScopedDialogPresenter>(*presenter_);
    }

    // scoped_ goes before presenter_, which it refers to.
    void cleanup() {
        scoped_.reset();
        presenter_.reset();
        queue_.reset();
    }

    void showsItsTextsAndStartsInTheDomainField() {
        AddMachinesToQueueDialog dialog(*queue_);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Add Computer(s)"));
        QCOMPARE(child<QLabel>(dialog, "lblProvider")->text(), QStringLiteral("Provider"));
        QCOMPARE(child<QLabel>(dialog, "lblDomain")->text(), QStringLiteral("Domain/Workgroup"));
        QCOMPARE(child<QLabel>(dialog, "lblNames")->text(),
                 QStringLiteral("Enter names for the new Machine(s)"));
        QCheckBox* box = child<QCheckBox>(dialog, "chkEmptyQueue");
        QCOMPARE(box->text(), QStringLiteral("&Empty Machine Queue before Add"));
        QVERIFY(!box->isChecked());
        QComboBox* provider = child<QComboBox>(dialog, "cbProvider");
        // Editable, so a provider besides the listed one can be typed.
        QVERIFY(provider->isEditable());
        QCOMPARE(provider->count(), 1);
        QCOMPARE(provider->itemText(0), QString::fromLatin1(kLan));
        QCOMPARE(provider->currentText(), QString::fromLatin1(kLan));
        QPlainTextEdit* names = child<QPlainTextEdit>(dialog, "edNames");
        QVERIFY(names->toPlainText().isEmpty());
        // Names are one per line, and no wrapping keeps a long name on its own line.
        QCOMPARE(names->lineWrapMode(), QPlainTextEdit::NoWrap);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // The provider is already set, so focus starts in the domain field.
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(dialog, "edDomain"));

        // Typing in the domain field gives upper case.
        QTest::keyClicks(child<QLineEdit>(dialog, "edDomain"), QStringLiteral("work"));
        QCOMPARE(child<QLineEdit>(dialog, "edDomain")->text(), QStringLiteral("WORK"));
    }

    void missingFieldKeepsTheDialogOpenAndTheQueueUnchanged() {
        struct Case {
            const char* provider;
            const char* domain;
            const char* names;
        };
        // Each case leaves exactly one field empty: first the provider, then the domain, then the
        // names.
        const Case cases[] = {{"", "WORK", "PC01"}, {kLan, "", "PC01"}, {kLan, "WORK", ""}};
        for (const Case& c : cases) {
            AddMachinesToQueueDialog dialog(*queue_);
            dialog.open();
            fill(dialog, c.provider, c.domain, c.names);
            // With the empty-queue box checked, the unchanged row count shows the check runs
            // before the queue is emptied.
            child<QCheckBox>(dialog, "chkEmptyQueue")->setChecked(true);
            QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
            QVERIFY(dialog.isVisible());
            QCOMPARE(queue_->rowCount(), std::size_t{1});
            // The names are not cleared, so the user can fill in the missing field and retry.
            QCOMPARE(child<QPlainTextEdit>(dialog, "edNames")->toPlainText(), QString::fromLatin1(c.names));
        }
        const auto requests = presenter_->requests();
        // One message per refused OK, three in all, each with the same caption and text.
        QCOMPARE(requests.size(), std::size_t{3});
        for (const auto& request : requests) {
            QCOMPARE(request.caption, std::string("Required Fields Missing"));
            QCOMPARE(request.message, std::string("Please fill required fiels!\r"));
        }
    }

    void okAppendsUpperCasedLinesAfterTheRowsThere() {
        AddMachinesToQueueDialog dialog(*queue_);
        dialog.open();
        // Five lines, two of them empty or blank and skipped. The domain is given in lower case.
        fill(dialog, kLan, "work", "pc01\n \n  pc02  \n\nSrv-3");
        QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // added() counts the rows appended: three of the five lines.
        QCOMPARE(dialog.added(), std::size_t{3});
        QVERIFY(presenter_->requests().empty());
        const std::vector<QueueRow> rows = queue_->rows();
        QCOMPARE(rows.size(), std::size_t{4});
        QCOMPARE(rows[0].machine, std::string("KEEP1"));
        // Lines are upper-cased but not trimmed, so the spaces around pc02 stay.
        const char* machines[] = {"PC01", "  PC02  ", "SRV-3"};
        for (std::size_t i = 0; i < 3; ++i) {
            const QueueRow& row = rows[i + 1];
            QCOMPARE(row.machine, std::string(machines[i]));
            QCOMPARE(row.provider, std::string(kLan));
            QCOMPARE(row.domain, std::string("WORK"));
            // New rows start with status 0 and no operating system or descriptions, unlike KEEP1.
            QCOMPARE(row.status, std::optional<int>(0));
            QVERIFY(row.operatingSystem.empty());
            QVERIFY(row.descriptions.empty());
        }
    }

    void emptyQueueBoxReplacesTheRows() {
        AddMachinesToQueueDialog dialog(*queue_);
        dialog.open();
        fill(dialog, kLan, "WORK", "pc07");
        // Checked, the box clears KEEP1 before PC07 is appended, leaving a single row.
        child<QCheckBox>(dialog, "chkEmptyQueue")->setChecked(true);
        QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        const std::vector<QueueRow> rows = queue_->rows();
        QCOMPARE(rows.size(), std::size_t{1});
        QCOMPARE(rows[0].machine, std::string("PC07"));
    }

    void askAnswersWhetherRowsWereAdded() {
        bool answered = false;
        // whenShown drives the dialog that ask shows, and answered records that the lambda ran.
        qs::test::whenShown<AddMachinesToQueueDialog>(
            [](AddMachinesToQueueDialog& dialog) {
                fill(dialog, kLan, "LAB", "ws01");
                QTest::mouseClick(child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
            },
            &answered);
        // ask answers true when rows were added; WS01 goes after KEEP1 at index 1.
        QVERIFY(AddMachinesToQueueDialog::ask(nullptr, *queue_));
        QVERIFY(answered);
        QCOMPARE(queue_->rowCount(), std::size_t{2});
        QCOMPARE(queue_->row(1).machine, std::string("WS01"));

        // Cancel and Esc leave the queue alone, whatever was typed.
        for (bool viaEsc : {false, true}) {
            answered = false;
            qs::test::whenShown<AddMachinesToQueueDialog>(
                [viaEsc](AddMachinesToQueueDialog& dialog) {
                    fill(dialog, kLan, "LAB", "ws02");
                    // The box is checked to show it is ignored on Cancel and Esc as well.
                    child<QCheckBox>(dialog, "chkEmptyQueue")->setChecked(true);
                    if (viaEsc)
                        QTest::keyClick(&dialog, Qt::Key_Escape);
                    else
                        QTest::mouseClick(child<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
                },
                &answered);
            // ask answers false and the queue keeps the two rows it had.
            QVERIFY(!AddMachinesToQueueDialog::ask(nullptr, *queue_));
            QVERIFY(answered);
            QCOMPARE(queue_->rowCount(), std::size_t{2});
        }
    }
};

QTEST_MAIN(AddMachinesToQueueDialogTest)
#include "AddMachinesToQueueDialogTest.moc"
