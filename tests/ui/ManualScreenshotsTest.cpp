// The manual's screenshots, taken from the program itself so they show what it shows today:
// the main window on the demo lab after a scan and a run, and the windows the manual describes.
// With QS_MANUAL_SCREENSHOTS=<dir> (scripts/quillsend manual-screenshots points it at
// docs/manual/images) the pictures go there; otherwise into a temporary folder, so the test
// still checks that every window can be taken.

#include <QImage>
#include <QTreeView>

#include "app/ui/HelpWindow.h"
#include "ui/support/MainWindowFixture.h"
#include "zyn/ui/AlternateCredentialsWindow.h"

using qs::app::ui::MainWindow;

class ManualScreenshotsTest : public qs::test::MainWindowFixture {
    Q_OBJECT

    QTemporaryDir scratch_;
    QDir out_;

    // Saves `widget` as `name`.png and checks that a picture of the window's size came out.
    void take(QWidget& widget, const QString& name) {
        const QString file = out_.filePath(name + QStringLiteral(".png"));
        QVERIFY2(widget.grab().save(file, "PNG"), qPrintable(file));
        const QImage saved(file);
        QVERIFY2(!saved.isNull(), qPrintable(file));
        QCOMPARE(saved.size(), widget.size());
    }

    template <typename Window>
    void takeModal(const char* item, const QString& name, QSize size = {}) {
        bool shown = false;
        qs::test::whenShown<Window>(
            [&](Window& window) {
                if (size.isValid()) window.resize(size);
                take(window, name);
            },
            &shown);
        action(item)->trigger();
        QVERIFY2(shown, item);
    }

private slots:
    void initTestCase() {
        const QByteArray wanted = qgetenv("QS_MANUAL_SCREENSHOTS");
        out_ = QDir(wanted.isEmpty() ? scratch_.path() : QString::fromLocal8Bit(wanted));
        QVERIFY(out_.mkpath(QStringLiteral(".")));
    }
    void init() { initWindowTest(); }
    void cleanup() { cleanupWindowTest(); }

    void theMainWindowAndItsWindows() {
        MainWindow& window = openWindow();
        window.resize(1000, 700);
        window.actionRun().setStartDelay(false);
        queueCorpMachines(window, {QStringLiteral("XP-SALES01"), QStringLiteral("VISTA-HR")});
        find<QTreeView>("tlMachineList")->expandAll();
        take(window, QStringLiteral("main-window-scanned"));

        addDemoDefinitionThroughTheMenu();
        qs::zyn::ScriptedDialogPresenter answers({{qs::zyn::DialogButton::No}});
        qs::zyn::ScopedDialogPresenter answering(answers);
        bool chooserShown = false;
        qs::test::whenShown<qs::engine::ui::ShortCutChooserDialog>(
            [this](qs::engine::ui::ShortCutChooserDialog& chooser) {
                take(chooser, QStringLiteral("chooser"));
                QTest::mouseClick(qs::test::child<QPushButton>(chooser, "btnExecute"), Qt::LeftButton);
            },
            &chooserShown);
        action("aiCreateShortCut")->trigger();
        QVERIFY(chooserShown);
        waitForRunEnd(window);
        take(window, QStringLiteral("main-window"));

        takeModal<qs::definitions::ui::ShortCutDatabaseWindow>("aiEditNormalDefinitions",
                                                               QStringLiteral("definitions"));
        takeModal<qs::app::ui::SettingsDialog>("aiManageSettings", QStringLiteral("settings"));
        takeModal<qs::zyn::ui::AlternateCredentialsWindow>("aiAlternateCredentials",
                                                           QStringLiteral("alternate-credentials"));

        // Opened once more at its final size, so the section's heading is at the top.
        window.openHelp(QStringLiteral("main-window.md#machine-queue"));
        window.helpWindow()->resize(1000, 700);
        window.openHelp(QStringLiteral("main-window.md#machine-queue"));
        take(*window.helpWindow(), QStringLiteral("help-window"));
    }
};

QTEST_MAIN(ManualScreenshotsTest)
#include "ManualScreenshotsTest.moc"
