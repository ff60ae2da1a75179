// The library's small window pieces: the required-input test of the adding dialogs, a
// window's remembered placement, and the grid's filter editor.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "app/UserRegistry.h"
#include "zyn/Log.h"
#include "zyn/RegIni.h"
#include "zyn/ui/ControlsHaveText.h"
#include "zyn/ui/FormPlacement.h"
#include "zyn/ui/GridFilterDialog.h"

using namespace qs::zyn;
using namespace qs::zyn::ui;

// Each slot builds its own widgets and checks one library piece against them.
class ZynControlsTest : public QObject {
    Q_OBJECT

private slots:
    void controlsHaveTextChecksEachKindInOrder() {
        QLineEdit edit;
        QPlainTextEdit memo;
        QListWidget list;
        QComboBox combo;
        // Only an editable combo takes setEditText, which is the text that ControlsHaveText is
        // given to test here.
        combo.setEditable(true);
        QVERIFY(!ControlsHaveText({&edit}));
        QVERIFY(!ControlsHaveText({&memo}));
        QVERIFY(!ControlsHaveText({&list}));
        QVERIFY(!ControlsHaveText({&combo}));
        edit.setText("x");
        memo.setPlainText("PC1");
        list.addItem("10.0.0.1");
        combo.setEditText("CORP");
        // An edit or memo counts once it holds text, a list once it has an item, and an editable
        // combo once it has edit text.
        QVERIFY(ControlsHaveText({&edit, &memo, &list, &combo}));

        QLabel label("not an input");
        bool thrown = false;
        try {
            (void)ControlsHaveText({&edit, &label});
        } catch (const EErrorMessageException& e) {
            // The check passes only if the exception carries exactly this message.
            thrown = QString::fromUtf8(e.what()) == "Unsupported Control";
        }
        QVERIFY(thrown);
        // The first control without input ends the test before an unsupported one is reached.
        edit.clear();
        QVERIFY(!ControlsHaveText({&edit, &label}));
    }

    void aWindowThatKeepsItsPlacementGetsItBackOnTheDesktop() {
        namespace fs = std::filesystem;
        // The process id in the directory name keeps concurrent runs from sharing one registry
        // file.
        const fs::path dir = fs::temp_directory_path() /
                             ("qs-form-place-" + std::to_string(QCoreApplication::applicationPid()));
        fs::create_directories(dir);
        {
            // The store and the widgets live in an inner block, so they are destroyed before
            // remove_all deletes their file.
            qs::app::UserRegistry store(dir / "UserRegistry.reg");
            QWidget window;
            window.setObjectName("frmTest");
            window.setGeometry(40, 50, 320, 240);
            SaveFormPosition(window, store);
            // SaveFormPosition writes under "Forms\\" plus the object name; -1 is the value
            // returned when the key is missing.
            QCOMPARE(RegIniFile(store, kUserPrefsKey).readInteger("Forms\\frmTest", "Width", -1), 320);
            // Moved far off the desktop: it comes back with 100 pixels showing.
            RegIniFile(store, kUserPrefsKey).writeInteger("Forms\\frmTest", "Left", 1000000);
            QWidget again;
            again.setObjectName("frmTest");
            // A stored left of 1000000 is pulled back so that the window's left edge lies 100
            // pixels inside the right edge of the available virtual desktop, while the stored top
            // and width are kept.
            LoadFormPosition(again, store);
            const QRect desktop = again.screen()->availableVirtualGeometry();
            QCOMPARE(again.geometry().left(), desktop.left() + desktop.width() - 100);
            QCOMPARE(again.geometry().top(), 50);
            QCOMPARE(again.geometry().width(), 320);
            QWidget other;
            other.setObjectName("frmOther");
            other.setGeometry(7, 8, 90, 90);
            // Nothing was stored under frmOther, so loading leaves its geometry exactly as it was.
            LoadFormPosition(other, store);
            QCOMPARE(other.geometry(), QRect(7, 8, 90, 90));
        }
        fs::remove_all(dir);
    }

    void theFilterEditorGivesBackTheCriteriaItShows() {
        // The outer list holds one condition and one nested list with two conditions, so a round
        // trip has to keep nesting and order intact.
        FilterCriteria criteria{FilterJoin::Or, true, {}};
        criteria.entries.push_back(
            FilterEntry{FilterCondition{"Status", FilterOperator::Equal, std::string("Failed"), true}});
        FilterCriteria nested;
        nested.entries.push_back(
            FilterEntry{FilterCondition{"Count", FilterOperator::GreaterOrEqual, std::int64_t{5}}});
        nested.entries.push_back(FilterEntry{FilterCondition{"Status", FilterOperator::IsNull, {}}});
        criteria.entries.push_back(FilterEntry{nested});
        const std::vector<GridFilterField> fields{{"Status", "Status", FieldType::String},
                                                  {"Count", "Count", FieldType::Integer}};
        GridFilterDialog dialog(fields, criteria);
        // criteria() rebuilds the criteria from the tree, and the equality shows that the dialog's
        // tree holds everything it was given.
        QVERIFY(dialog.criteria() == criteria);

        // A condition added to the outer list reads its value as the field's type.
        dialog.tree()->setCurrentItem(dialog.tree()->topLevelItem(0));
        QTreeWidgetItem* added = dialog.addCondition();
        // Column 0 of a condition row holds the field combo; index 1 picks Count, an Integer
        // field, so the "12" in column 2 is read back as int64 12.
        auto* field = static_cast<QComboBox*>(dialog.tree()->itemWidget(added, 0));
        field->setCurrentIndex(1);
        added->setText(2, "12");
        const FilterCriteria read = dialog.criteria();
        // The new condition is appended after the two existing outer entries, becoming entries[2].
        QCOMPARE(read.entries.size(), std::size_t{3});
        QVERIFY(std::get<FilterCondition>(read.entries[2].item).value == FilterValue{std::int64_t{12}});
        dialog.tree()->setCurrentItem(added);
        dialog.removeSelected();
        // Removing the added row restores criteria equal to the starting ones.
        QVERIFY(dialog.criteria() == criteria);
    }
};

QTEST_MAIN(ZynControlsTest)
#include "ZynControlsTest.moc"
