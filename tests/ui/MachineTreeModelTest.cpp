// The machine tree's item model under Qt's model checker while the tree grows, shrinks, sorts
// and is frozen by a scan; the kinds' images, the drag data and the view's selection.

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTest>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "discovery/MachineTree.h"
#include "discovery/ui/MachineTreeModel.h"
#include "queue/ui/MachineIdsDrag.h"

using namespace qs::discovery;
using qs::discovery::ui::MachineTreeModel;

class MachineTreeModelTest : public QObject {
    Q_OBJECT
private:
    // The tree is a member that persists across test functions, so init clears it before building
    // the model on it.
    MachineTree tree_;
    std::unique_ptr<MachineTreeModel> model_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
    // The provider and domain nodes that init creates for every test.
    NodeId provider_ = kNoNode, domain_ = kNoNode;

    QStringList captions(const QModelIndex& parent) const {
        // Returns the caption column text of each row under parent, in row order.
        QStringList list;
        for (int row = 0; row < model_->rowCount(parent); ++row)
            list << model_->index(row, 0, parent).data().toString();
        return list;
    }

private slots:
    void init() {
        tree_.clear();
        // The callback always answers ids 7 and 9; the drag test expects exactly these in the mime
        // data.
        model_ = std::make_unique<MachineTreeModel>(tree_, [] { return std::vector<std::int64_t>{7, 9}; });
        // The tester checks the model's consistency on every change and fails the current test
        // through QtTest.
        tester_ = std::make_unique<QAbstractItemModelTester>(
            model_.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Arguments are parent, caption, value, id and image. kNoNode as the parent makes a
        // top-level node.
        provider_ = tree_.addChild(kNoNode, "Microsoft Windows Network", "", 1, kImageProvider);
        domain_ = tree_.addChild(provider_, "WORK", "", 1, kImageDomain);
    }

    void cleanup() {
        // The tester is dropped before the model it watches.
        tester_.reset();
        model_.reset();
    }

    void growsAndShrinksAsTheTreeTellsIt() {
        const NodeId pc2 = tree_.addChild(domain_, "PC02", "second", 2, kImageMachine);
        const NodeId pc1 = tree_.addChild(domain_, "PC01", "", 1, kImageRedMachine);
        const NodeId row = tree_.addChild(pc2, "IP Address", "10.0.0.2", 2, kImageNone);
        const QModelIndex domain = model_->indexOf(domain_);
        // Rows keep insertion order, so PC02 comes before PC01. The value column shows the node's
        // value text.
        QCOMPARE(captions(domain), (QStringList{QStringLiteral("PC02"), QStringLiteral("PC01")}));
        QCOMPARE(model_->indexOf(pc2, MachineTreeModel::ValueColumn).data().toString(),
                 QStringLiteral("second"));
        QCOMPARE(model_->indexOf(row, MachineTreeModel::ValueColumn).data().toString(),
                 QStringLiteral("10.0.0.2"));
        QCOMPARE(model_->parent(model_->indexOf(row)), model_->indexOf(pc2));
        QCOMPARE(model_->indexOf(pc1).data(MachineTreeModel::IdRole).toLongLong(), 1);
        // Freeing a node removes its whole subtree from the model; freeing the provider leaves the
        // root empty.
        tree_.freeNode(pc2);
        QCOMPARE(captions(domain), QStringList{QStringLiteral("PC01")});
        tree_.freeNode(provider_);
        QCOMPARE(model_->rowCount(), 0);
    }

    void imagesTellTheKindsApart() {
        const NodeId machine = tree_.addChild(domain_, "PC01", "", 1, kImageMachine);
        const NodeId red = tree_.addChild(domain_, "PC02", "", 2, kImageRedMachine);
        const NodeId apps = tree_.addChild(machine, "Installed Apps", "", 1, kImageInstalledApps);
        const NodeId row = tree_.addChild(machine, "IP Address", "", 1, kImageNone);
        std::vector<QIcon> icons;
        // Each of the five kinds must have a non-null icon whose cache key differs from every
        // other kind's. A kImageNone row has no icon.
        for (NodeId node : {provider_, domain_, machine, red, apps}) {
            const QIcon icon = model_->indexOf(node).data(Qt::DecorationRole).value<QIcon>();
            QVERIFY(!icon.isNull());
            for (const QIcon& other : icons) QVERIFY(icon.cacheKey() != other.cacheKey());
            icons.push_back(icon);
        }
        QVERIFY(model_->indexOf(row).data(Qt::DecorationRole).value<QIcon>().isNull());
        // The installed-applications node can never be selected.
        QVERIFY(!(model_->flags(model_->indexOf(apps)) & Qt::ItemIsSelectable));
        // An ordinary data row stays selectable.
        QVERIFY(model_->flags(model_->indexOf(row)) & Qt::ItemIsSelectable);
    }

    void sortsOnTheCaptionColumnOnly() {
        tree_.addChild(domain_, "PC01", "b", 1, kImageMachine);
        tree_.addChild(domain_, "PC03", "a", 3, kImageMachine);
        tree_.addChild(domain_, "PC02", "c", 2, kImageMachine);
        // In insertion order PC01, PC03, PC02, row 1 is PC03. This persistent index checks that
        // indexes move with their nodes.
        const QPersistentModelIndex pc3 = model_->index(1, 0, model_->indexOf(domain_));
        // Sorting on the value column is ignored. By values b, a, c the order would be PC03, PC01,
        // PC02, but it stays PC01, PC03, PC02.
        model_->sort(MachineTreeModel::ValueColumn, Qt::AscendingOrder);
        QCOMPARE(captions(model_->indexOf(domain_)),
                 (QStringList{QStringLiteral("PC01"), QStringLiteral("PC03"), QStringLiteral("PC02")}));
        // Descending by caption gives PC03, PC02, PC01, which puts PC03 at row 0.
        model_->sort(MachineTreeModel::CaptionColumn, Qt::DescendingOrder);
        QCOMPARE(captions(model_->indexOf(domain_)),
                 (QStringList{QStringLiteral("PC03"), QStringLiteral("PC02"), QStringLiteral("PC01")}));
        // Indexes a view keeps follow their nodes.
        QCOMPARE(pc3.data().toString(), QStringLiteral("PC03"));
        QCOMPARE(pc3.row(), 0);
    }

    void frozenWhileAScanOwnsTheTree() {
        tree_.addChild(domain_, "PC01", "", 1, kImageMachine);
        // beginUpdate on the tree, then freeze on the model: from then on the model reports no
        // rows.
        tree_.beginUpdate();
        model_->freeze();
        QCOMPARE(model_->rowCount(), 0);
        // The scan builds while the model looks away.
        tree_.clear();
        const NodeId p = tree_.addChild(kNoNode, "P", "", 5, kImageProvider);
        const NodeId d = tree_.addChild(p, "LAB", "", 5, kImageDomain);
        tree_.addChild(d, "PC09", "", 5, kImageMachine);
        QCOMPARE(model_->rowCount(), 0);
        // endUpdate lifts the freeze, and the model shows the tree the scan rebuilt.
        tree_.endUpdate();
        QVERIFY(!model_->frozen());
        QCOMPARE(captions(model_->indexOf(d)), QStringList{QStringLiteral("PC09")});
    }

    void viewSelectionFollowsNodesThatGo() {
        const NodeId pc1 = tree_.addChild(domain_, "PC01", "", 1, kImageMachine);
        const NodeId pc2 = tree_.addChild(domain_, "PC02", "", 2, kImageMachine);
        QItemSelectionModel selection(model_.get());
        // Rows selected in the view are copied into the tree's selection, in the order they were
        // selected.
        model_->followSelection(&selection);
        selection.select(model_->indexOf(pc1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection.select(model_->indexOf(pc2), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(tree_.selection(), (std::vector<NodeId>{pc1, pc2}));
        // Freeing a selected node drops it both from the tree's selection and from the view's
        // selected rows.
        tree_.freeNode(pc1);
        QCOMPARE(tree_.selection(), std::vector<NodeId>{pc2});
        QCOMPARE(selection.selectedRows().size(), 1);
        QCOMPARE(selection.selectedRows().front().data().toString(), QStringLiteral("PC02"));
    }

    void dragCarriesTheCollectedIds() {
        // The ids come from the callback, not from the dragged node, so dragging the domain yields
        // 7 and 9.
        std::unique_ptr<QMimeData> mime(model_->mimeData({model_->indexOf(domain_)}));
        QVERIFY(mime->hasFormat(QString::fromLatin1(qs::queue::ui::kMachineIdsMimeType)));
        QCOMPARE(qs::queue::ui::decodeMachineIds(
                     mime->data(QString::fromLatin1(qs::queue::ui::kMachineIdsMimeType))),
                 (std::vector<std::int64_t>{7, 9}));
    }

    void machineIdsSurviveTheirEncoding_data() {
        QTest::addColumn<std::vector<std::int64_t>>("ids");
        // Rows cover the empty list, zero and one, and the int64 extremes together with -1.
        QTest::newRow("none") << std::vector<std::int64_t>{};
        QTest::newRow("zero and one") << std::vector<std::int64_t>{0, 1};
        QTest::newRow("extremes") << std::vector<std::int64_t>{std::numeric_limits<std::int64_t>::max(), -1,
                                                               std::numeric_limits<std::int64_t>::min()};
    }
    void machineIdsSurviveTheirEncoding() {
        QFETCH(std::vector<std::int64_t>, ids);
        QCOMPARE(qs::queue::ui::decodeMachineIds(qs::queue::ui::encodeMachineIds(ids)), ids);
    }

    void truncatedDragDataGivesOnlyWholeIds() {
        // Chopping three bytes off the encoding of 5 and 6 leaves the second id incomplete.
        // Decoding drops it and keeps only 5.
        QByteArray data = qs::queue::ui::encodeMachineIds({5, 6});
        data.chop(3);
        QCOMPARE(qs::queue::ui::decodeMachineIds(data), std::vector<std::int64_t>{5});
    }
};

QTEST_MAIN(MachineTreeModelTest)
#include "MachineTreeModelTest.moc"
