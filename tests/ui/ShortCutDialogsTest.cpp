// The three definition dialogs: their tab orders, what they show when first made, "Demo", the
// quotes kept out of "Source .lnk Filename", and "Add / Update", Cancel and Esc.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "definitions/ui/AddDirectoryCopyDialog.h"
#include "definitions/ui/AddFileCopyDialog.h"
#include "definitions/ui/AddNormalDialog.h"
#include "ui/support/TabOrder.h"
#include "ui/support/WidgetTestSupport.h"
#include "zyn/Dialogs.h"

using namespace qs::definitions;
using qs::definitions::ui::AddDirectoryCopyDialog;
using qs::definitions::ui::AddFileCopyDialog;
using qs::definitions::ui::AddNormalDialog;
using qs::definitions::ui::DefinitionDialog;

namespace {

using qs::test::child;

using qs::test::tabOrder;

}  // namespace

// Qt Test calls init before and cleanup after every private slot, so each slot builds its dialogs
// against a fresh store in its own temporary directory and starts with no recorded message box
// requests.
class ShortCutDialogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Made over dir_'s path, so it has to be reset before dir_ removes that directory.
    std::unique_ptr<ShortCutDefinitionStore> store_;
    // The dialogs' message boxes end up here as recorded requests rather than windows; the tests
    // read requests() to see which box a dialog asked for.
    std::unique_ptr<qs::zyn::ScriptedDialogPresenter> presenter_;
    // Built from a reference to *presenter_, so it is declared after presenter_ and must go away
    // before it does.
    std::unique_ptr<qs::zyn::ScopedDialogPresenter> scoped_;

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        // A failed check returns from init here, before a store is made over a directory that does
        // not exist.
        QVERIFY(dir_->isValid());
        store_ = std::make_unique<ShortCutDefinitionStore>(dir_->path().toStdString());
        presenter_ = std::make_unique<qs::zyn::ScriptedDialogPresenter>();
        scoped_ = std::make_unique<qs::zyn::ScopedDialogPresenter>(*presenter_);
    }

    // The resets run in the reverse of init's order: scoped_ before the presenter it refers to,
    // and store_ before the directory it works in.
    void cleanup() {
        scoped_.reset();
        presenter_.reset();
        store_.reset();
        dir_.reset();
    }

    // Each expected list is the sequence of object names that tabOrder gives when starting from
    // edName; only the Normal dialog has btnDemo, and it comes after the two closing buttons.
    void tabOrdersFollowTheFields() {
        AddNormalDialog normal(*store_);
        QCOMPARE(tabOrder(normal, "edName"),
                 (QStringList{"edName", "edLinkName", "edTargetFileName", "cbLocation", "cbShowWindow",
                              "edWorkingDir", "edArguments", "edIconFileName", "edIconIndex", "edDescription",
                              "btnAddUpdate", "btnCancel", "btnDemo"}));
        // In the File Copy dialog the browse button is reached between the source field and the
        // location.
        AddFileCopyDialog fileCopy(*store_);
        QCOMPARE(tabOrder(fileCopy, "edName"),
                 (QStringList{"edName", "edSourceLinkFileName", "btnBrowseSourceLink", "cbLocation",
                              "btnAddUpdate", "btnCancel"}));
        // The Directory Copy dialog visits the location before the directory.
        AddDirectoryCopyDialog directoryCopy(*store_);
        QCOMPARE(tabOrder(directoryCopy, "edName"),
                 (QStringList{"edName", "cbLocation", "edSourceDirectory", "btnBrowseSourceDirectory",
                              "btnAddUpdate", "btnCancel"}));
    }

    void captionsAndLabelsAreTheProgramsTexts() {
        AddNormalDialog normal(*store_);
        AddFileCopyDialog fileCopy(*store_);
        AddDirectoryCopyDialog directoryCopy(*store_);
        QCOMPARE(normal.windowTitle(), QStringLiteral("Add / Update ShortCut Information [Normal]"));
        QCOMPARE(fileCopy.windowTitle(), QStringLiteral("Add / Update ShortCut Information [File Copy]"));
        QCOMPARE(directoryCopy.windowTitle(),
                 QStringLiteral("Add / Update ShortCut Information [Directory Copy]"));
        QCOMPARE(child<QLabel>(normal, "lblHeaderTitle")->text(),
                 QStringLiteral("Normal - ShortCut Information"));
        QCOMPARE(child<QLabel>(fileCopy, "lblHeaderText")->text(),
                 QStringLiteral("Shows the file copy shortcut information."));
        QCOMPARE(child<QLabel>(directoryCopy, "lblHeaderTitle")->text(),
                 QStringLiteral("Directory Copy - ShortCut Information"));
        QCOMPARE(child<QLabel>(fileCopy, "lblSourceLinkFileName")->text(),
                 QStringLiteral("Source .lnk Filename"));
        QCOMPARE(child<QLabel>(directoryCopy, "lblSourceDirectory")->text(),
                 QStringLiteral("Source Directory (.lnk files)"));
        QCOMPARE(child<QLabel>(normal, "lblLinkName")->text(), QStringLiteral("Linkname"));
        QComboBox* locations = child<QComboBox>(directoryCopy, "cbLocation");
        // The list has 36 entries, so index 35 is the last one;
        // addUpdateClosesOnlyWhenTheStoreTakesTheDefinition picks that same index and expects
        // rsfQuickLaunch to be stored.
        QCOMPARE(locations->count(), 36);
        QCOMPARE(locations->itemText(35), QStringLiteral("rsfQuickLaunch"));
        // A non-editable combo accepts only the listed folder names, never free text.
        QVERIFY(!locations->isEditable());
    }

    void normalDialogStartsWithNormalAndDemoFillsTheDemo() {
        AddNormalDialog dialog(*store_);
        // A newly made dialog already shows these two choices before any form is set.
        QCOMPARE(child<QComboBox>(dialog, "cbLocation")->currentText(), QStringLiteral("rsfDeskTop"));
        QCOMPARE(child<QComboBox>(dialog, "cbShowWindow")->currentText(), QStringLiteral("Normal"));

        dialog.setForm(BlankDefinitionForm(DefinitionKind::Normal));
        // A blank Normal form leaves the show-window combo with no current item (-1), so the
        // "Normal" that is checked after the click can only have come from Demo.
        QCOMPARE(child<QComboBox>(dialog, "cbShowWindow")->currentIndex(), -1);
        QTest::mouseClick(child<QPushButton>(dialog, "btnDemo"), Qt::LeftButton);
        // form() reads the widgets back, so this equality covers every field that Demo fills, not
        // only the two texts checked below.
        QCOMPARE(dialog.form(), DemoDefinition());
        QCOMPARE(child<QLineEdit>(dialog, "edTargetFileName")->text(),
                 QStringLiteral("%windir%\\notepad.exe"));
        // The numeric icon index is shown as its text, "0".
        QCOMPARE(child<QLineEdit>(dialog, "edIconIndex")->text(), QStringLiteral("0"));
        QCOMPARE(child<QComboBox>(dialog, "cbShowWindow")->currentText(), QStringLiteral("Normal"));
    }

    void sourceLinkFileNameKeepsNoQuotes() {
        AddFileCopyDialog dialog(*store_);
        QLineEdit* source = child<QLineEdit>(dialog, "edSourceLinkFileName");
        struct Case {
            const char* entered;
            const char* kept;
        };
        // Fully quoted text loses its quotes; text after the closing quote is dropped together
        // with them; an opening quote without a closing one leaves the entry unchanged; unquoted
        // text stays as it is.
        const Case cases[] = {
            {"\"C:\\Links\\Tools.lnk\"", "C:\\Links\\Tools.lnk"},
            {"\"\\\\server\\share\\My Links\\a.lnk\" trailing", "\\\\server\\share\\My Links\\a.lnk"},
            {"\"C:\\half quoted.lnk", "\"C:\\half quoted.lnk"},
            {"C:\\plain.lnk", "C:\\plain.lnk"},
        };
        for (const Case& c : cases) {
            // As a paste delivers it: one insertion into the emptied field.
            source->clear();
            // One insert() call delivers the whole string as a single edit, so the closing quote
            // arrives in the same change as the opening one.
            source->insert(QString::fromUtf8(c.entered));
            QCOMPARE(source->text(), QString::fromUtf8(c.kept));
        }
        // Typed key by key, the closing quote strips them.
        source->clear();
        QTest::keyClicks(source, QStringLiteral("\"C:\\Typed.lnk\""));
        QCOMPARE(source->text(), QStringLiteral("C:\\Typed.lnk"));

        // What the browse button brings is kept without quotes too; no answer keeps the field.
        dialog.chooseFile = [](QWidget*, const QString&) {
            return QStringLiteral("\"/srv/links/Chosen.lnk\"");
        };
        // chooseFile is a replaceable member that the browse button calls, so the test answers it
        // without any native file dialog opening.
        QTest::mouseClick(child<QToolButton>(dialog, "btnBrowseSourceLink"), Qt::LeftButton);
        QCOMPARE(source->text(), QStringLiteral("/srv/links/Chosen.lnk"));
        // An empty answer stands for a cancelled choice: the field keeps the earlier path, and
        // form() still reports that path.
        dialog.chooseFile = [](QWidget*, const QString&) { return QString(); };
        QTest::mouseClick(child<QToolButton>(dialog, "btnBrowseSourceLink"), Qt::LeftButton);
        QCOMPARE(source->text(), QStringLiteral("/srv/links/Chosen.lnk"));
        QCOMPARE(dialog.form().sourceLinkFileName, std::string("/srv/links/Chosen.lnk"));
    }

    // Unlike the file field, the directory field strips nothing, so quotes that are typed stay in
    // the text.
    void sourceDirectoryIsTakenAsItIs() {
        AddDirectoryCopyDialog dialog(*store_);
        QLineEdit* source = child<QLineEdit>(dialog, "edSourceDirectory");
        source->insert(QStringLiteral("\"C:\\Links\""));
        QCOMPARE(source->text(), QStringLiteral("\"C:\\Links\""));
        dialog.chooseDirectory = [](QWidget*, const QString&) {
            return QStringLiteral("C:\\Prepared Links");
        };
        QTest::mouseClick(child<QToolButton>(dialog, "btnBrowseSourceDirectory"), Qt::LeftButton);
        // The browse result lands in the field and from there in form().sourceDirectory.
        QCOMPARE(dialog.form().sourceDirectory, std::string("C:\\Prepared Links"));
    }

    void addUpdateClosesOnlyWhenTheStoreTakesTheDefinition() {
        AddFileCopyDialog dialog(*store_);
        dialog.setMode(DefinitionEditMode::Add);
        dialog.setForm(BlankDefinitionForm(DefinitionKind::FileCopy));
        // QDialog::open returns at once and leaves the dialog visible, so the test can keep
        // clicking it and then check isVisible.
        dialog.open();
        child<QLineEdit>(dialog, "edSourceLinkFileName")->setText(QStringLiteral("C:\\Links\\Tools.lnk"));
        QTest::mouseClick(child<QPushButton>(dialog, "btnAddUpdate"), Qt::LeftButton);
        // With an empty name the click is refused: the dialog stays open and asks for exactly one
        // box, captioned "Empty Name".
        QVERIFY(dialog.isVisible());
        QCOMPARE(presenter_->requests().size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(presenter_->requests()[0].caption), QStringLiteral("Empty Name"));
        // Nothing is added to the File Copy table by the refused attempt.
        QCOMPARE(store_->table(DefinitionKind::FileCopy).recordCount(), std::size_t{0});

        child<QLineEdit>(dialog, "edName")->setText(QStringLiteral("Tools"));
        // Index 35 is rsfQuickLaunch, as checked in captionsAndLabelsAreTheProgramsTexts and as
        // stored below.
        child<QComboBox>(dialog, "cbLocation")->setCurrentIndex(35);
        QTest::mouseClick(child<QPushButton>(dialog, "btnAddUpdate"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        // Only a click that the store takes closes the dialog, and it closes it as Accepted.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const auto stored = store_->Current(DefinitionKind::FileCopy);
        QVERIFY(stored.has_value());
        QCOMPARE(stored->shortCutName, std::string("Tools"));
        QCOMPARE(stored->sourceLinkFileName, std::string("C:\\Links\\Tools.lnk"));
        QCOMPARE(stored->shellSpecialFolder, std::string("rsfQuickLaunch"));
    }

    void cancelAndEscLeaveTheTableAlone() {
        // The stored demo definition is named "Notepad Link", the name that both passes through
        // the loop expect to survive.
        store_->Add(DemoDefinition());
        AddNormalDialog dialog(*store_);
        // The same dialog is used twice, first closed with Cancel and then with Esc, and it is
        // reset with setMode, setForm and open before each pass.
        for (bool viaEsc : {false, true}) {
            dialog.setMode(DefinitionEditMode::Edit);
            dialog.setForm(DefinitionFormForEdit(*store_->Current(DefinitionKind::Normal)));
            dialog.open();
            // The edited name must be discarded, so the stored name stays unchanged after the
            // dialog closes.
            child<QLineEdit>(dialog, "edName")->setText(QStringLiteral("Changed"));
            if (viaEsc)
                QTest::keyClick(&dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(child<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
            QVERIFY(!dialog.isVisible());
            QCOMPARE(store_->Current(DefinitionKind::Normal)->shortCutName, std::string("Notepad Link"));
        }
        // Neither way of closing asks for a message box.
        QVERIFY(presenter_->requests().empty());
    }
};

// QTEST_MAIN creates the application object that the widgets need and then runs each private slot.
QTEST_MAIN(ShortCutDialogsTest)
#include "ShortCutDialogsTest.moc"
