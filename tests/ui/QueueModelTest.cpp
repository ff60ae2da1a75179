// The queue grid's model under Qt's model checker while rows come and go, its columns and
// status icons, and the drop it leaves to its owner.

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QTest>
#include <memory>

#include "queue/MachineQueue.h"
#include "queue/ui/MachineIdsDrag.h"
#include "queue/ui/QueueModel.h"

using namespace qs::queue;
using qs::queue::ui::QueueModel;

class QueueModelTest : public QObject {
    Q_OBJECT
private:
    // Each test gets a fresh queue, a model built from `*queue_`, and a tester watching that
    // model; cleanup() tears them down in the reverse order of init(), so the tester never
    // outlives the model and the model never outlives the queue.
    std::unique_ptr<MachineQueue> queue_;
    std::unique_ptr<QueueModel> model_;
    std::unique_ptr<QAbstractItemModelTester> tester_;

    // Reads the MachineColumn text of every row, top to bottom, so a test can compare the whole
    // grid with one list; an empty model gives an empty list.
    QStringList machines() const {
        QStringList list;
        for (int row = 0; row < model_->rowCount(); ++row)
            list << model_->index(row, QueueModel::MachineColumn).data().toString();
        return list;
    }

private slots:
    void init() {
        queue_ = std::make_unique<MachineQueue>();
        model_ = std::make_unique<QueueModel>(*queue_);
        // With QtTest reporting, any breach of the model contract seen while rows are inserted or
        // removed fails the current test function, instead of going unnoticed.
        tester_ = std::make_unique<QAbstractItemModelTester>(
            model_.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    void cleanup() {
        tester_.reset();
        model_.reset();
        queue_.reset();
    }

    // Four rows cover the three status constants and a row with no status at all; each queue
    // change below must reach the model with matching signals, or the tester fails the test.
    void followsTheQueueThroughEveryChange() {
        queue_->AppendQueueRow(kDefaultProvider, "WORK", "PC01", kStatusOnline, "", "");
        queue_->AppendQueueRow(kDefaultProvider, "WORK", "PC02", kStatusOffline, "", "");
        queue_->AppendQueueRow(kDefaultProvider, "WORK", "PC03", kStatusUnknown, "", "");
        queue_->AppendQueueRow(kDefaultProvider, "WORK", "PC04", std::nullopt, "", "");
        QCOMPARE(machines(), (QStringList{QStringLiteral("PC01"), QStringLiteral("PC02"),
                                          QStringLiteral("PC03"), QStringLiteral("PC04")}));
        // Success takes the rows without a status too.
        queue_->RemoveByStatus(kStatusOnline);
        // Trace: PC01 (online) and PC04 (no status) are removed, so the survivors keep their order
        // as PC02, PC03.
        QCOMPARE(machines(), (QStringList{QStringLiteral("PC02"), QStringLiteral("PC03")}));
        // Row index 0 is now PC02, so only PC03 is left.
        queue_->DeleteSelected({0});
        QCOMPARE(machines(), QStringList{QStringLiteral("PC03")});
        queue_->Clear();
        QCOMPARE(model_->rowCount(), 0);
    }

    // Row 0 fills every column; row 1 leaves status, operating system and description empty, to
    // show what an empty cell yields.
    void columnsAndStatusIcons() {
        queue_->AppendQueueRow("Prov", "work", "PC01", kStatusOffline, "XP", "failed");
        queue_->AppendQueueRow("Prov", "work", "PC02", std::nullopt, "", "");
        QStringList headers;
        for (int c = 0; c < model_->columnCount(); ++c)
            headers << model_->headerData(c, Qt::Horizontal).toString();
        // Six columns in all; the first has an empty header.
        QCOMPARE(headers, (QStringList{QString(), QStringLiteral("Provider"), QStringLiteral("Domain"),
                                       QStringLiteral("Machine"), QStringLiteral("Operating System"),
                                       QStringLiteral("Connection Status")}));
        // Display text is upper-cased from the stored "work".
        QCOMPARE(model_->index(0, QueueModel::DomainColumn).data().toString(), QStringLiteral("WORK"));
        // The stored text keeps its case; only the grid shows it upper case.
        QCOMPARE(model_->index(0, QueueModel::DomainColumn).data(Qt::EditRole).toString(),
                 QStringLiteral("work"));
        QCOMPARE(model_->index(0, QueueModel::StatusColumn).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Offline"));
        // A row with a status gets an icon, while the row without one gets no decoration value at
        // all: an invalid variant, not a null icon.
        QVERIFY(!model_->index(0, QueueModel::StatusColumn).data(Qt::DecorationRole).value<QIcon>().isNull());
        QVERIFY(!model_->index(1, QueueModel::StatusColumn).data(Qt::DecorationRole).isValid());
        // The last value passed to AppendQueueRow appears in the connection status column.
        QCOMPARE(model_->index(0, QueueModel::ConnectionStatusColumn).data().toString(),
                 QStringLiteral("failed"));
    }

    // Three known statuses and one out-of-range value, 7, which must give an empty description.
    void statusDescriptions_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("description");
        QTest::newRow("online") << kStatusOnline << QStringLiteral("Online");
        QTest::newRow("offline") << kStatusOffline << QStringLiteral("Offline");
        QTest::newRow("unknown") << kStatusUnknown << QStringLiteral("Unknown");
        QTest::newRow("out of range") << 7 << QString();
    }
    void statusDescriptions() {
        QFETCH(int, status);
        QFETCH(QString, description);
        QCOMPARE(ui::queueStatusDescription(status), description);
        // Ties the two lookups together: a status has an icon exactly when it has a description,
        // so 7 gets neither.
        QCOMPARE(ui::queueStatusIcon(status).isNull(), description.isEmpty());
    }

    // The model decides drops only through two owner-supplied callbacks; it never queues machines
    // itself.
    void dropIsLeftToTheOwner() {
        QMimeData machines;
        // The payload is empty: only the presence of the machine-ids format is under test here.
        machines.setData(QString::fromLatin1(qs::queue::ui::kMachineIdsMimeType), QByteArray());
        QMimeData other;
        other.setText(QStringLiteral("PC01"));
        // No owner rule: nothing may drop.
        QVERIFY(!model_->canDropMimeData(&machines, Qt::CopyAction, -1, -1, {}));
        bool allowed = true;
        int drops = 0;
        // Both callbacks capture the locals by reference, so changing `allowed` later changes the
        // model's answer, and `drops` counts real drops.
        model_->canDropMachines = [&] { return allowed; };
        model_->dropMachines = [&] {
            ++drops;
            return true;
        };
        QVERIFY(model_->canDropMimeData(&machines, Qt::CopyAction, -1, -1, {}));
        // Data without the machine-ids format is refused even when the owner allows drops.
        QVERIFY(!model_->canDropMimeData(&other, Qt::CopyAction, -1, -1, {}));
        QVERIFY(model_->dropMimeData(&machines, Qt::CopyAction, -1, -1, {}));
        allowed = false;
        QVERIFY(!model_->dropMimeData(&machines, Qt::CopyAction, -1, -1, {}));
        QVERIFY(!model_->dropMimeData(&other, Qt::CopyAction, -1, -1, {}));
        // Only the first dropMimeData reached dropMachines. The second was stopped by `allowed`
        // being false, and the third by the wrong format.
        QCOMPARE(drops, 1);
    }
};

// QTEST_MAIN creates the application object and runs each private slot between init() and
// cleanup().
QTEST_MAIN(QueueModelTest)
#include "QueueModelTest.moc"
