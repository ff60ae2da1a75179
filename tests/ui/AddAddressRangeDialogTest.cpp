// "Add IP's Address Range to Machine Queue": its texts and first state, the invalid-range
// refusal that keeps the dialog open, the rows of a range, the empty-queue box, the question
// before a very large range, and Esc.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "queue/MachineQueue.h"
#include "queue/QueueInput.h"
#include "queue/ui/AddAddressRangeDialog.h"
#include "ui/support/WidgetTestSupport.h"
#include "zyn/Dialogs.h"

using qs::queue::MachineQueue;
using qs::queue::QueueRow;
using qs::queue::ui::AddAddressRangeDialog;
using qs::test::child;

// Each test starts with a new queue holding one old row, KEEP1, and a scripted presenter installed
// so that message boxes raised by the dialog are recorded as requests and answered from replies
// pushed beforehand.
class AddAddressRangeDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MachineQueue> queue_;
    std::unique_ptr<qs::zyn::ScriptedDialogPresenter> presenter_;
    std::unique_ptr<qs::zyn::ScopedDialogPresenter> scoped_;

    static void fill(AddAddressRangeDialog& dialog, const char* from, const char* to) {
        child<QLineEdit>(dialog, "edFrom")->setText(QString::fromLatin1(from));
        child<QLineEdit>(dialog, "edTo")->setText(QString::fromLatin1(to));
    }

    static void addRange(AddAddressRangeDialog& dialog) {
        QTest::mouseClick(child<QPushButton>(dialog, "btnAddRange"), Qt::LeftButton);
    }

    std::vector<std::string> machines() const {
        std::vector<std::string> names;
        for (const QueueRow& row : queue_->rows()) names.push_back(row.machine);
        return names;
    }

private slots:
    void init() {
        queue_ = std::make_unique<MachineQueue>();
        // KEEP1 shows what happened to the queue: refused or cancelled ranges must leave it in
        // place, while the empty-queue box must remove it.
        queue_->AppendQueueRow("Other Net", "OLD", "KEEP1", 1, "XP", "failed");
        presenter_ = std::make_unique<qs::zyn::ScriptedDialogPresenter>();
        scoped_ = std::make_unique<qs::zyn::ScopedDialogPresenter>(*presenter_);
    }

    void cleanup() {
        // The scoped presenter refers to presenter_, so it is reset first.
        scoped_.reset();
        presenter_.reset();
        queue_.reset();
    }

    void showsItsTextsAndStartsInTheFromField() {
        AddAddressRangeDialog dialog(*queue_);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Add IP's Address Range to Machine Queue"));
        QCOMPARE(child<QLabel>(dialog, "lblFrom")->text(), QStringLiteral("IP From:"));
        QCOMPARE(child<QLabel>(dialog, "lblTo")->text(), QStringLiteral("IP To:"));
        QCOMPARE(child<QLabel>(dialog, "lblDomain")->text(), QStringLiteral("Domain (Any name is allowed)"));
        QCOMPARE(child<QLineEdit>(dialog, "edDomain")->text(), QStringLiteral("DEFAULT"));
        QCheckBox* box = child<QCheckBox>(dialog, "chkEmptyQueue");
        QCOMPARE(box->text(), QStringLiteral("&Empty Machine Queue before Add"));
        QVERIFY(!box->isChecked());
        QCOMPARE(child<QPushButton>(dialog, "btnAddRange")->text(), QStringLiteral("Add Range"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QLineEdit* from = child<QLineEdit>(dialog, "edFrom");
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(from));

        // Typing is held to digits and dots, at most three digits per octet.
        QTest::keyClicks(from, QStringLiteral("10.x0.1234.5"));
        // Traced: the x is dropped, giving 10.0, and in 1234 the fourth digit is dropped, giving
        // 123.
        QCOMPARE(from->text(), QStringLiteral("10.0.123.5"));
    }

    void invalidRangeKeepsTheDialogOpenAndTheQueueUnchanged() {
        struct Case {
            const char* from;
            const char* to;
        };
        // An empty From field, an empty To field, and an octet above 255.
        const Case cases[] = {{"", "10.0.0.1"}, {"10.0.0.1", ""}, {"10.0.0.999", "10.0.0.4"}};
        for (const Case& c : cases) {
            AddAddressRangeDialog dialog(*queue_);
            dialog.open();
            fill(dialog, c.from, c.to);
            // The box is ticked so the test also shows that a refused range never empties the
            // queue.
            child<QCheckBox>(dialog, "chkEmptyQueue")->setChecked(true);
            addRange(dialog);
            QVERIFY(dialog.isVisible());
            QCOMPARE(machines(), std::vector<std::string>{"KEEP1"});
        }
        const auto requests = presenter_->requests();
        // One warning for each of the three cases.
        QCOMPARE(requests.size(), std::size_t{3});
        for (const auto& request : requests) {
            QCOMPARE(request.caption, std::string("IP-Range Invalid"));
            QCOMPARE(request.message, std::string("Not a valid Range!\r"));
        }
    }

    void rangeAppendsEveryAddressAscending() {
        AddAddressRangeDialog dialog(*queue_);
        dialog.open();
        // The range crosses an octet boundary: 254 and 255 in 10.0.0, then 0 and 1 in 10.0.1, four
        // addresses in all. added() counts only these new rows, not KEEP1.
        fill(dialog, "10.0.0.254", "10.0.1.1");
        addRange(dialog);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.added(), std::size_t{4});
        QCOMPARE(machines(),
                 (std::vector<std::string>{"KEEP1", "10.0.0.254", "10.0.0.255", "10.0.1.0", "10.0.1.1"}));
        // Rows 1 to 4 are the new ones; row 0 is still KEEP1.
        for (std::size_t i = 1; i < 5; ++i) {
            const QueueRow row = queue_->row(i);
            QCOMPARE(row.provider, std::string("Microsoft Windows Network"));
            QCOMPARE(row.domain, std::string("DEFAULT"));
            QCOMPARE(row.status, std::optional<int>(2));
            QVERIFY(row.operatingSystem.empty());
            QVERIFY(row.descriptions.empty());
        }

        // A reversed range is accepted and adds nothing; an emptied domain becomes "DOMAIN".
        AddAddressRangeDialog reversed(*queue_);
        reversed.open();
        fill(reversed, "10.0.0.5", "10.0.0.1");
        addRange(reversed);
        QVERIFY(!reversed.isVisible());
        // Still 1 old row plus the 4 added earlier.
        QCOMPARE(queue_->rowCount(), std::size_t{5});

        AddAddressRangeDialog noDomain(*queue_);
        noDomain.open();
        fill(noDomain, "192.168.1.9", "192.168.1.9");
        child<QLineEdit>(noDomain, "edDomain")->clear();
        addRange(noDomain);
        // Row 5 is the one-address range appended after those five rows.
        QCOMPARE(queue_->row(5).domain, std::string("DOMAIN"));
        // None of the accepted ranges raised a message box.
        QVERIFY(presenter_->requests().empty());
    }

    void emptyQueueBoxReplacesTheRows() {
        AddAddressRangeDialog dialog(*queue_);
        dialog.open();
        fill(dialog, "172.16.0.1", "172.16.0.2");
        child<QLineEdit>(dialog, "edDomain")->setText(QStringLiteral("LAB"));
        child<QCheckBox>(dialog, "chkEmptyQueue")->setChecked(true);
        addRange(dialog);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(machines(), (std::vector<std::string>{"172.16.0.1", "172.16.0.2"}));
        QCOMPARE(queue_->row(0).domain, std::string("LAB"));
    }

    void largeRangeIsAddedOnlyWhenConfirmed() {
        AddAddressRangeDialog dialog(*queue_);
        dialog.open();
        fill(dialog, "10.0.0.0", "10.1.0.0");  // 65537 addresses
        presenter_->push({qs::zyn::DialogButton::No, false});
        addRange(dialog);
        // Answering No keeps the same dialog open, so the second attempt below reuses it.
        QVERIFY(dialog.isVisible());
        QCOMPARE(queue_->rowCount(), std::size_t{1});
        auto requests = presenter_->requests();
        QCOMPARE(requests.size(), std::size_t{1});
        QCOMPARE(requests[0].kind, qs::zyn::DialogKind::Question);
        QCOMPARE(requests[0].caption, std::string("Large IP Range"));
        QVERIFY(requests[0].message.find("65537") != std::string::npos);

        presenter_->push({qs::zyn::DialogButton::Yes, false});
        addRange(dialog);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(queue_->rowCount(), std::size_t{1 + 65537});
        QCOMPARE(queue_->row(65537).machine, std::string("10.1.0.0"));
    }

    void askAnswersWhetherRowsWereAdded() {
        bool answered = false;
        // The callback drives the dialog that ask opens next, and answered tells the test that it
        // ran.
        qs::test::whenShown<AddAddressRangeDialog>(
            [](AddAddressRangeDialog& dialog) {
                fill(dialog, "10.9.9.1", "10.9.9.3");
                addRange(dialog);
            },
            &answered);
        QVERIFY(AddAddressRangeDialog::ask(nullptr, *queue_));
        QVERIFY(answered);
        QCOMPARE(queue_->rowCount(), std::size_t{4});

        answered = false;
        qs::test::whenShown<AddAddressRangeDialog>(
            [](AddAddressRangeDialog& dialog) {
                fill(dialog, "10.9.9.1", "10.9.9.3");
                // Esc leaves with the fields filled, so ask returns false and the count stays at
                // 4.
                QTest::keyClick(&dialog, Qt::Key_Escape);
            },
            &answered);
        QVERIFY(!AddAddressRangeDialog::ask(nullptr, *queue_));
        QVERIFY(answered);
        QCOMPARE(queue_->rowCount(), std::size_t{4});
    }
};

QTEST_MAIN(AddAddressRangeDialogTest)
#include "AddAddressRangeDialogTest.moc"
