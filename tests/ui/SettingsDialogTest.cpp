// The settings dialog as a user drives it: the values in force on its pages, the thread count
// pulling the live-results box and the result pages along at once, OK writing, Cancel putting
// back, Esc keeping the changes in force unwritten.

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <memory>

#include "app/NetworkSetting.h"
#include "app/Settings.h"
#include "app/UserRegistry.h"
#include "app/ui/SettingsDialog.h"
#include "ui/support/WidgetTestSupport.h"
#include "zyn/Dialogs.h"

using qs::app::readSettings;
using qs::app::ResultPages;
using qs::app::SettingsInForce;
using qs::app::SettingsValues;
using qs::app::UserRegistry;
using qs::app::ui::SettingsDialog;

// Together with qRegisterMetaType in initTestCase, this lets QSignalSpy store ResultPages
// arguments and value<ResultPages>() read them back.
Q_DECLARE_METATYPE(qs::app::ResultPages)

namespace {

using qs::test::child;

// The seven rule boxes of the first page in their order, with the value each one governs.
struct RuleBox {
    // Object name used to look the box up inside the dialog.
    const char* objectName;
    // Exact text the box must show, compared after conversion from UTF-8.
    const char* caption;
    // Pointer to member, so one loop can read any rule's value as v.*r.value.
    bool SettingsValues::*value;
};
// The opening test walks this table to check each box's caption and its checked state against the
// values it assigned.
const RuleBox kRuleBoxes[] = {
    {"chkEnableWorkDomainCheck", "Enable Workstation / Domain member check on installation",
     &SettingsValues::enableWorkDomainCheck},
    {"chkAlwaysPing", "Always try to Ping each computer before scanning", &SettingsValues::alwaysPing},
    {"chkCheckForAdminPrivilege", "Check for Administrator privilege before scanning",
     &SettingsValues::checkForAdminPrivilege},
    {"chkCheckForRRSRunning", "Check for Remote Registry Service running before scanning",
     &SettingsValues::checkForRRSRunning},
    {"chkSkipAdminAssureRights", "Skip admin assure privilege check", &SettingsValues::skipAdminAssureRights},
    {"chkUseAltCredentials", "Use alternate credentials", &SettingsValues::useAltCredentials},
    {"chkStartRegistryService", "Start Remote Registry service on remote computer if not started",
     &SettingsValues::startRegistryService},
};

// Compared verbatim with the label text from six threads up, so the wording here must match the
// dialog's text exactly.
const char* kPerformanceMessage =
    "Having over 5. active threads can cause performance issue, Live results disabled.";

}  // namespace

// Each test gets a new temporary folder, a registry file in it, settings loaded from that empty
// store, a recording dialog presenter and a dialog built over the settings and the store.
class SettingsDialogTest : public QObject {
    Q_OBJECT

private:
    // Owns the temporary folder; resetting it last removes the folder after everything that uses
    // it is gone.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<UserRegistry> store_;
    std::unique_ptr<SettingsInForce> settings_;
    std::unique_ptr<SettingsDialog> dialog_;
    // Records every dialog request while scopedPresenter_ is alive; the OK test requires it to
    // stay empty.
    qs::zyn::ScriptedDialogPresenter presenter_;
    // Held in a pointer so init can install it before the dialog is built and cleanup can remove
    // it after the dialog is destroyed.
    std::unique_ptr<qs::zyn::ScopedDialogPresenter> scopedPresenter_;

    // The file exists only after something writes the store, so the tests check its absence to
    // prove that nothing was written.
    std::filesystem::path storeFile() const {
        return std::filesystem::path(dir_->filePath("UserRegistry.reg").toStdString());
    }

    // What a program started now would read from the store.
    SettingsValues stored() const {
        // A second registry opened from the file shows only what reached the disk, not what store_
        // holds in memory.
        UserRegistry restarted(storeFile());
        return readSettings(restarted).values;
    }

    // prepare(page) runs before show, and the wait for exposure lets the clicks and keys that
    // follow reach the dialog's widgets.
    void openShown(SettingsDialog::Page page = SettingsDialog::SettingsPage) {
        dialog_->prepare(page);
        dialog_->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog_.get()));
    }

    QSpinBox* threads() { return child<QSpinBox>(*dialog_, "spnMultiThreads"); }
    QCheckBox* liveBox() { return child<QCheckBox>(*dialog_, "chkLiveResults"); }
    QPushButton* okButton() { return child<QPushButton>(*dialog_, "btnOK"); }

    // Types the count into the spin edit as a user does.
    void typeThreads(int count) {
        // Select-all makes the typed digits replace the value; without it, typing 4 over 1 would
        // give 14.
        threads()->setFocus();
        threads()->selectAll();
        QTest::keyClicks(threads(), QString::number(count));
    }

private slots:
    void initTestCase() { qRegisterMetaType<ResultPages>(); }

    // Runs before each test, so no test sees files, settings or dialog state left by another.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        store_ = std::make_unique<UserRegistry>(storeFile());
        settings_ = std::make_unique<SettingsInForce>();
        // Loaded from a store with no file behind it, so the values in force start as the
        // program's defaults.
        settings_->loadAtStart(*store_);
        scopedPresenter_ = std::make_unique<qs::zyn::ScopedDialogPresenter>(presenter_);
        dialog_ = std::make_unique<SettingsDialog>(*settings_, *store_, dir_->path().toStdString());
    }

    void cleanup() {
        // The dialog is reset first, since it was built over *settings_ and *store_; the rest go
        // in reverse order of creation.
        dialog_.reset();
        scopedPresenter_.reset();
        settings_.reset();
        store_.reset();
        dir_.reset();
    }

    // Checks the first opening: the page, the captions, the values in force, the spin range and OK
    // disabled until something changes.
    void opensOnTheFirstPageWithTheValuesInForceAndOkDisabled() {
        SettingsValues v;
        v.enumFileToLoad = "/srv/lists/office.nml";
        v.enableWorkDomainCheck = true;
        v.alwaysPing = false;
        v.checkForRRSRunning = true;
        v.useAltCredentials = false;
        // Assigned before opening, so the boxes must mirror these values, with the unset members
        // left at SettingsValues defaults.
        settings_->assign(v);
        auto* pages = child<QTabWidget>(*dialog_, "pgcSettings");
        // The Advanced page is set before opening, so the check below proves that prepare()
        // switches back to the first page.
        pages->setCurrentIndex(SettingsDialog::AdvancedPage);

        openShown();

        QCOMPARE(dialog_->windowTitle(), QStringLiteral("Settings"));
        QCOMPARE(child<QLabel>(*dialog_, "lblHeaderTitle")->text(), QStringLiteral("Application Settings"));
        QCOMPARE(child<QLabel>(*dialog_, "lblHeaderText")->text(),
                 QStringLiteral("Manage application settings."));
        QCOMPARE(pages->currentIndex(), int(SettingsDialog::SettingsPage));
        QCOMPARE(pages->tabText(0), QStringLiteral("Settings"));
        QCOMPARE(pages->tabText(1), QStringLiteral("Advanced"));
        QCOMPARE(child<QLineEdit>(*dialog_, "edtEnumFileToLoad")->text(),
                 QStringLiteral("/srv/lists/office.nml"));
        for (const RuleBox& r : kRuleBoxes) {
            auto* box = child<QCheckBox>(*dialog_, r.objectName);
            QCOMPARE(box->text(), QString::fromUtf8(r.caption));
            QVERIFY2(box->isChecked() == v.*r.value, r.objectName);
        }
        QCOMPARE(liveBox()->text(), QStringLiteral("&Enable live results when application is working"));
        QVERIFY(liveBox()->isChecked());
        QCOMPARE(threads()->value(), 1);
        QCOMPARE(threads()->minimum(), 1);
        QCOMPARE(threads()->maximum(), 30);
        QVERIFY(!okButton()->isEnabled());

        // Any change enables OK and acts on the settings in force before OK.
        QTest::mouseClick(child<QCheckBox>(*dialog_, "chkCheckForAdminPrivilege"), Qt::LeftButton);
        QVERIFY(okButton()->isEnabled());
        QVERIFY(!settings_->values().checkForAdminPrivilege);
        QVERIFY(!settings_->runSettings().checkForAdminPrivilege);
    }

    // Typing a thread count must change the spin, the values in force, the live box, its enabled
    // state, the message and the emitted page pair at the same moment.
    void threadCountMovesTheLiveBoxTheMessageAndThePagesAtOnce() {
        struct Step {
            int threads;
            bool live;
            bool liveEnabled;
            bool message;
            ResultPages pages;
        };
        // From one thread up and back: the box is switched off and disabled above one and
        // switched on again at one; the message starts at six.
        const Step steps[] = {
            {2, false, false, false, {false, true}}, {5, false, false, false, {false, true}},
            {6, false, false, true, {false, true}},  {30, false, false, true, {false, true}},
            {1, true, true, false, {true, false}},
        };
        openShown(SettingsDialog::AdvancedPage);
        QSignalSpy pagesSpy(dialog_.get(), &SettingsDialog::resultPagesChanged);
        auto* message = child<QLabel>(*dialog_, "lblThreadsMessage");
        QCOMPARE(message->text(), QString());
        for (const Step& s : steps) {
            typeThreads(s.threads);
            const QByteArray what = "threads " + QByteArray::number(s.threads);
            QVERIFY2(threads()->value() == s.threads, what);
            QVERIFY2(settings_->values().multiThreads == s.threads, what);
            QVERIFY2(liveBox()->isChecked() == s.live, what);
            QVERIFY2(settings_->values().liveResults == s.live, what);
            QVERIFY2(liveBox()->isEnabled() == s.liveEnabled, what);
            QVERIFY2(message->text() == (s.message ? QString::fromUtf8(kPerformanceMessage) : QString()),
                     what);
            // At least one emission per run so far, and the last one carries the pair expected for
            // this step.
            QVERIFY2(!pagesSpy.isEmpty(), what);
            QVERIFY2(pagesSpy.last().at(0).value<ResultPages>() == s.pages, what);
        }
        // The worker limit is the count read at start.
        QCOMPARE(settings_->workerLimit(), 1);
    }

    // Toggling the live box with one thread emits {false, false} when off and {true, false} when
    // on again.
    void liveResultsBoxAppliesThePageTable() {
        openShown(SettingsDialog::AdvancedPage);
        QSignalSpy pagesSpy(dialog_.get(), &SettingsDialog::resultPagesChanged);
        QTest::mouseClick(liveBox(), Qt::LeftButton);
        QVERIFY(!settings_->values().liveResults);
        QCOMPARE(pagesSpy.last().at(0).value<ResultPages>(), (ResultPages{false, false}));
        QTest::mouseClick(liveBox(), Qt::LeftButton);
        QCOMPARE(pagesSpy.last().at(0).value<ResultPages>(), (ResultPages{true, false}));
    }

    // OK writes the whole set of values in force to the file, accepts the dialog and leaves OK
    // disabled on the next opening.
    void okWritesEveryValueAndDisablesOkForTheNextOpening() {
        openShown();
        auto* file = child<QLineEdit>(*dialog_, "edtEnumFileToLoad");
        QTest::keyClicks(file, QStringLiteral("/data/office.nml"));
        QTest::mouseClick(child<QCheckBox>(*dialog_, "chkStartRegistryService"), Qt::LeftButton);
        typeThreads(4);
        // No file yet: changes act on the values in force but reach the store only on OK.
        QVERIFY(!std::filesystem::exists(storeFile()));

        QTest::mouseClick(okButton(), Qt::LeftButton);

        QVERIFY(!dialog_->isVisible());
        QCOMPARE(dialog_->result(), int(QDialog::Accepted));
        const SettingsValues written = stored();
        QCOMPARE(written, settings_->values());
        QCOMPARE(written.enumFileToLoad, std::string("/data/office.nml"));
        QVERIFY(!written.startRegistryService);
        QCOMPARE(written.multiThreads, 4);
        // Four threads switched live results off, and that value is written as well.
        QVERIFY(!written.liveResults);
        QVERIFY(presenter_.requests().empty());

        openShown();
        // The reopened dialog shows the four threads and the live box disabled, as more than one
        // thread requires.
        QVERIFY(!okButton()->isEnabled());
        QCOMPARE(threads()->value(), 4);
        QVERIFY(!liveBox()->isEnabled());
    }

    // Cancel restores the values seen at opening, emits the page pair for them again and writes
    // nothing.
    void cancelPutsBackWhatTheDialogSawAndWritesNothing() {
        SettingsValues before;
        before.enumFileToLoad = "C:\\Lists\\kept.nml";
        settings_->assign(before);
        openShown(SettingsDialog::AdvancedPage);
        QSignalSpy pagesSpy(dialog_.get(), &SettingsDialog::resultPagesChanged);
        typeThreads(3);
        QTest::mouseClick(child<QCheckBox>(*dialog_, "chkAlwaysPing"), Qt::LeftButton);
        // Three threads give {false, true} before Cancel; the pair restored for one thread is
        // {true, false}.
        QCOMPARE(pagesSpy.last().at(0).value<ResultPages>(), (ResultPages{false, true}));

        QTest::mouseClick(child<QPushButton>(*dialog_, "btnCancel"), Qt::LeftButton);

        QVERIFY(!dialog_->isVisible());
        QCOMPARE(settings_->values(), before);
        QCOMPARE(pagesSpy.last().at(0).value<ResultPages>(), (ResultPages{true, false}));
        QCOMPARE(threads()->value(), 1);
        QVERIFY(liveBox()->isEnabled());
        QVERIFY(liveBox()->isChecked());
        QVERIFY(!std::filesystem::exists(storeFile()));
    }

    // Esc closes without restoring and without writing, unlike Cancel.
    void escapeKeepsTheChangesInForceUnwritten() {
        openShown(SettingsDialog::AdvancedPage);
        typeThreads(7);
        QTest::keyClick(dialog_.get(), Qt::Key_Escape);

        QVERIFY(!dialog_->isVisible());
        QCOMPARE(settings_->values().multiThreads, 7);
        QVERIFY(!settings_->values().liveResults);
        QVERIFY(!std::filesystem::exists(storeFile()));

        // The next opening remembers these for its own Cancel.
        openShown();
        typeThreads(1);
        QTest::mouseClick(child<QPushButton>(*dialog_, "btnCancel"), Qt::LeftButton);
        QCOMPARE(settings_->values().multiThreads, 7);
        QVERIFY(!liveBox()->isEnabled());
    }

    // Pasting a name that starts with a quote keeps the text up to the next quote and drops
    // anything after it; an unclosed quote, or quotes not at the start, leave the text as pasted.
    void aQuotedFileNameLosesItsQuotes() {
        struct Case {
            const char* pasted;
            const char* kept;
        };
        const Case cases[] = {
            {"\"C:\\My Lists\\office.nml\"", "C:\\My Lists\\office.nml"},
            {"\"C:\\a.nml\" trailing", "C:\\a.nml"},
            {"\"C:\\not closed.nml", "\"C:\\not closed.nml"},
            {"plain \"inner\".nml", "plain \"inner\".nml"},
        };
        openShown();
        auto* file = child<QLineEdit>(*dialog_, "edtEnumFileToLoad");
        for (const Case& c : cases) {
            // Pasted whole: typed key by key, the closing quote would already cut the text.
            file->clear();
            QGuiApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
            // Ctrl+V inserts each case in one edit, and the field and enumFileToLoad must both
            // hold the kept form.
            QTest::keyClick(file, Qt::Key_V, Qt::ControlModifier);
            QVERIFY2(file->text() == QString::fromUtf8(c.kept), c.pasted);
            QVERIFY2(settings_->values().enumFileToLoad == c.kept, c.pasted);
        }
    }

    // The network choice reaches the store only through OK; Cancel and Esc drop it, and the next
    // opening shows the stored choice.
    void theNetworkPageKeepsItsChoiceForTheNextStartOnlyOnOk() {
        openShown(SettingsDialog::NetworkPage);
        QCOMPARE(child<QTabWidget>(*dialog_, "pgcSettings")->tabText(SettingsDialog::NetworkPage),
                 QStringLiteral("Network"));
        auto* demo = child<QRadioButton>(*dialog_, "rbDemoLab");
        auto* labFolder = child<QRadioButton>(*dialog_, "rbLabFolder");
        auto* live = child<QRadioButton>(*dialog_, "rbLiveNetwork");
        auto* folder = child<QLineEdit>(*dialog_, "edtLabFolder");
        QVERIFY(demo->isChecked());
        QVERIFY(!folder->isEnabled());
        QVERIFY(!okButton()->isEnabled());

        // Cancel and Esc forget a change.
        QTest::mouseClick(live, Qt::LeftButton, {}, QPoint(5, live->height() / 2));
        QVERIFY(okButton()->isEnabled());
        QTest::mouseClick(child<QPushButton>(*dialog_, "btnCancel"), Qt::LeftButton);
        openShown(SettingsDialog::NetworkPage);
        QTest::mouseClick(live, Qt::LeftButton, {}, QPoint(5, live->height() / 2));
        QTest::keyClick(dialog_.get(), Qt::Key_Escape);
        // After both a Cancel and an Esc, still no file.
        QVERIFY(!std::filesystem::exists(storeFile()));

        openShown(SettingsDialog::NetworkPage);
        QVERIFY(demo->isChecked());
        QTest::mouseClick(labFolder, Qt::LeftButton, {}, QPoint(5, labFolder->height() / 2));
        QVERIFY(folder->isEnabled());
        QTest::keyClicks(folder, QStringLiteral("/srv/labs/office"));
        QTest::mouseClick(okButton(), Qt::LeftButton);

        // Reads back from a new registry on the file, as a restarted program would, with the lab
        // kind and the typed folder.
        UserRegistry restarted(storeFile());
        const qs::app::BackendReadResult read = qs::app::readBackendSetting(restarted);
        QVERIFY(read.stored);
        QVERIFY(read.choice.kind == qs::app::NetworkKind::Lab);
        QCOMPARE(read.choice.labDir, std::string("/srv/labs/office"));
        // The other settings were written by the same OK, unchanged.
        QCOMPARE(stored(), settings_->values());

        openShown(SettingsDialog::NetworkPage);
        QVERIFY(labFolder->isChecked());
        QCOMPARE(folder->text(), QStringLiteral("/srv/labs/office"));
        QVERIFY(!okButton()->isEnabled());
    }

    // The unsigned-SMB box starts clear, Cancel leaves the stored value false, and only OK stores
    // true.
    void theSigningSwitchIsOffUntilOkStoresIt() {
        openShown(SettingsDialog::NetworkPage);
        auto* unsigned_ = child<QCheckBox>(*dialog_, "chkAllowUnsignedSmb");
        QVERIFY(!unsigned_->isChecked());
        QTest::mouseClick(unsigned_, Qt::LeftButton, {}, QPoint(5, unsigned_->height() / 2));
        QVERIFY(okButton()->isEnabled());
        QTest::mouseClick(child<QPushButton>(*dialog_, "btnCancel"), Qt::LeftButton);
        {
            UserRegistry restarted(storeFile());
            QVERIFY(!qs::app::readAllowUnsignedSmb(restarted));
        }
        openShown(SettingsDialog::NetworkPage);
        QVERIFY(!unsigned_->isChecked());
        QTest::mouseClick(unsigned_, Qt::LeftButton, {}, QPoint(5, unsigned_->height() / 2));
        QTest::mouseClick(okButton(), Qt::LeftButton);
        UserRegistry restarted(storeFile());
        QVERIFY(qs::app::readAllowUnsignedSmb(restarted));
        openShown(SettingsDialog::NetworkPage);
        QVERIFY(unsigned_->isChecked());
    }
};

// Creates the application and runs the slots; the moc include is needed because the Q_OBJECT class
// is defined in this .cpp.
QTEST_MAIN(SettingsDialogTest)
#include "SettingsDialogTest.moc"
