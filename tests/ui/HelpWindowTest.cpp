// The manual inside the program: "&Help Online" and F1 open it, F1 opens the section of the
// window (or page) it was pressed in, the contents list every page, the search finds a page
// and links lead from page to page.

#include <QLineEdit>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTreeWidget>

#include "app/Manual.h"
#include "app/ui/HelpTopics.h"
#include "app/ui/HelpWindow.h"
#include "ui/support/MainWindowFixture.h"

using qs::app::ui::HelpWindow;
using qs::app::ui::MainWindow;

class HelpWindowTest : public qs::test::MainWindowFixture {
    Q_OBJECT

    QDir manualFolder() const { return QDir(QString::fromStdString(qs::app::BuiltInManual().string())); }

    // Returns the help window the main window currently holds. When there is none, qFatal ends the
    // whole run instead of returning null, so callers can chain calls on the result, but only
    // after something has opened the help.
    HelpWindow& help() {
        HelpWindow* shown = window_->helpWindow();
        if (!shown) qFatal("no help window");
        return *shown;
    }

    // Clicks the first link to `href` in the page shown, where a user would click it.
    bool clickLink(QTextBrowser& browser, const QString& href) {
        // Walks every block and each fragment inside it. A fragment is a run of text in one
        // format, so a link's text is one fragment whose format carries the href. The comparison
        // is exact: "main-window.md" does not match "main-window.md#execute-action".
        for (QTextBlock block = browser.document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (!fragment.charFormat().isAnchor() || fragment.charFormat().anchorHref() != href) continue;
                QTextCursor cursor(browser.document());
                // Puts the cursor in the middle of the link's text, away from its edges, so the
                // centre of the cursor rectangle lies on the anchor. For example, a fragment at
                // position 40 with length 10 gives position 45.
                cursor.setPosition(fragment.position() + fragment.length() / 2);
                browser.setTextCursor(cursor);
                // Scrolls the link into view first, because a click at a point outside the
                // viewport would land on nothing.
                browser.ensureCursorVisible();
                const QPoint point = browser.cursorRect(cursor).center();
                // A real mouse click on the viewport, so the browser's own anchor handling decides
                // where to go.
                QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, point);
                return true;
            }
        }
        // There is no link to that href on the shown page, and the caller's QVERIFY fails.
        return false;
    }

private slots:
    void init() { initWindowTest(); }
    void cleanup() { cleanupWindowTest(); }

    void helpOnlineOpensTheContents() {
        openWindow();
        QVERIFY(action("aiHelpOnline")->isEnabled());
        // The help window is created only on demand, so the main window holds none until the
        // action fires.
        QVERIFY(!window_->helpWindow());
        action("aiHelpOnline")->trigger();
        QVERIFY(help().isVisible());
        QCOMPARE(help().currentPage(), QStringLiteral("index.md"));
        auto* browser = qs::test::child<QTextBrowser>(help(), "tbManual");
        QVERIFY(browser->toPlainText().contains(QStringLiteral("Getting started")));
    }

    void f1OpensTheSectionOfTheMainWindowAndItsPages() {
        MainWindow& window = openWindow();
        // F1 goes to the machine list itself, so the topic is chosen by the widget the key was
        // pressed in, and each widget maps to a page and a section anchor.
        QTest::keyClick(find<QTreeView>("tlMachineList"), Qt::Key_F1);
        QVERIFY(help().isVisible());
        QCOMPARE(help().currentPage(), QStringLiteral("main-window.md"));
        QCOMPARE(help().currentSection(), QStringLiteral("available-machines"));
        QTest::keyClick(find<QAbstractItemView>("grdServiceInstall"), Qt::Key_F1);
        QCOMPARE(help().currentSection(), QStringLiteral("machine-queue"));
        // The section's heading is where the page was scrolled to.
        auto* browser = qs::test::child<QTextBrowser>(help(), "tbManual");
        QCOMPARE(browser->textCursor().block().text(), QStringLiteral("Machine Queue"));
        // F1 on the main window, outside any widget with a topic of its own, gives the page with
        // an empty section.
        QTest::keyClick(&window, Qt::Key_F1);
        QCOMPARE(help().currentPage(), QStringLiteral("main-window.md"));
        QCOMPARE(help().currentSection(), QString());
        // The key is the help's, not the widget's: no second window, nothing else happened.
        QCOMPARE(window.findChildren<HelpWindow*>().size(), 1);
    }

    void f1OverAnotherWindowOpensItsSection() {
        using qs::app::ui::SettingsDialog;
        openWindow();
        QString networkTopic;
        QString windowTopic;
        bool helpModal = false;
        bool shown = false;
        // Joins page and section as "page#section", so a window-level topic with no section reads
        // "settings.md#" with a trailing hash.
        const auto topicShown = [this] {
            return help().currentPage() + QLatin1Char('#') + help().currentSection();
        };
        // QVERIFY inside the callback would only return from the lambda, so the callback just
        // records what it sees and the checks run after the action returns.
        qs::test::whenShown<SettingsDialog>(
            [&](SettingsDialog& settings) {
                auto* tabs = qs::test::child<QTabWidget>(settings, "pgcSettings");
                tabs->setCurrentWidget(qs::test::child<QWidget>(settings, "tsNetwork"));
                QTest::keyClick(qs::test::child<QWidget>(settings, "tsNetwork"), Qt::Key_F1);
                networkTopic = topicShown();
                // Over a modal window the help is modal itself, so it can be read and closed.
                helpModal = help().isModal();
                help().close();
                // The second F1 goes to the dialog itself rather than a tab, so the expected topic
                // is the page with no section.
                QTest::keyClick(&settings, Qt::Key_F1);
                windowTopic = topicShown();
                help().close();
            },
            &shown);
        action("aiManageSettings")->trigger();
        QVERIFY(shown);
        QCOMPARE(networkTopic, QStringLiteral("settings.md#network"));
        QCOMPARE(windowTopic, QStringLiteral("settings.md#"));
        QVERIFY(helpModal);
        // Back over the main window alone, the help is an ordinary window again.
        action("aiHelpOnline")->trigger();
        QVERIFY(!help().isModal());

        // A definitions window: its grid has no section of its own, the window has.
        using qs::definitions::ui::ShortCutDatabaseWindow;
        QString definitionsTopic;
        // The flag is reused, so it is reset here to prove the second callback ran too.
        shown = false;
        qs::test::whenShown<ShortCutDatabaseWindow>(
            [&](ShortCutDatabaseWindow& database) {
                QTest::keyClick(qs::test::child<QAbstractItemView>(database, "grdFileCopy"), Qt::Key_F1);
                definitionsTopic = topicShown();
                help().close();
            },
            &shown);
        action("aiEditFileCopyDefinitions")->trigger();
        QVERIFY(shown);
        QCOMPARE(definitionsTopic, QStringLiteral("definitions.md#"));
    }

    void everyTopicOfTheF1TableIsASectionOfTheManual() {
        // Built straight from the manual folder, with no main window involved. hasTopic checks a
        // "page#section" string against the pages and headings that were loaded.
        HelpWindow window(manualFolder().path());
        // Every entry of the F1 table must resolve, so a heading renamed in the manual fails here,
        // and QVERIFY2 prints the topic that failed.
        for (const qs::app::ui::HelpTopic& topic : qs::app::ui::HelpTopics())
            QVERIFY2(window.hasTopic(QLatin1String(topic.topic)), topic.topic);
        // An existing page with an unknown section is refused, and so is an unknown page.
        QVERIFY(!window.hasTopic(QStringLiteral("main-window.md#no-such-section")));
        QVERIFY(!window.hasTopic(QStringLiteral("no-such-page.md")));
    }

    void theContentsListEveryPageWithItsSections() {
        HelpWindow window(manualFolder().path());
        const QStringList files = manualFolder().entryList({QStringLiteral("*.md")}, QDir::Files);
        // The lower bound keeps the test from passing trivially on an empty or wrong folder.
        QVERIFY(files.size() >= 10);
        auto* contents = qs::test::child<QTreeWidget>(window, "tvContents");
        // One top-level entry per file. The set comparison checks the names regardless of order,
        // while index.md must still come first.
        QCOMPARE(contents->topLevelItemCount(), files.size());
        const QStringList listed = window.pageFiles();
        QCOMPARE(QSet<QString>(listed.begin(), listed.end()), QSet<QString>(files.begin(), files.end()));
        QCOMPARE(listed.front(), QStringLiteral("index.md"));
        // A page's entry is its title; its sections are below it and open there.
        const int mainWindow = static_cast<int>(listed.indexOf(QStringLiteral("main-window.md")));
        QTreeWidgetItem* page = contents->topLevelItem(mainWindow);
        QCOMPARE(page->text(0), QStringLiteral("The main window"));
        QTreeWidgetItem* queue = nullptr;
        for (int i = 0; i < page->childCount(); ++i)
            if (page->child(i)->text(0) == QStringLiteral("Machine Queue")) queue = page->child(i);
        QVERIFY(queue);
        window.show();
        // The click is emitted as a signal rather than a mouse event, so only the window's own
        // itemClicked handling is exercised.
        emit contents->itemClicked(queue, 0);
        QCOMPARE(window.currentPage(), QStringLiteral("main-window.md"));
        QCOMPARE(window.currentSection(), QStringLiteral("machine-queue"));
    }

    void searchShowsThePageThatHoldsTheWords() {
        HelpWindow window(manualFolder().path());
        window.showTopic(QStringLiteral("index.md"));
        // Words of one page only.
        QCOMPARE(window.pagesContaining(QStringLiteral("Kerberos ticket")),
                 QStringList{QStringLiteral("live-network.md")});
        QCOMPARE(window.pagesContaining(QStringLiteral("quillsend-cli")).size() > 1, true);
        QVERIFY(window.pagesContaining(QStringLiteral("zzqq-nowhere")).isEmpty());

        auto* field = qs::test::child<QLineEdit>(window, "edSearch");
        field->setText(QStringLiteral("kerberos ticket"));
        // Return runs the search. The lowercase query still finds the page, so matching ignores
        // case. The one matching page opens with a single word of the query selected, and other
        // hits are marked as extra selections.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(window.currentPage(), QStringLiteral("live-network.md"));
        auto* browser = qs::test::child<QTextBrowser>(window, "tbManual");
        QCOMPARE(browser->textCursor().selectedText().toLower(), QStringLiteral("kerberos"));
        QVERIFY(!browser->extraSelections().isEmpty());
        auto* contents = qs::test::child<QTreeWidget>(window, "tvContents");
        int listed = 0;
        // Counts the top-level entries that are not hidden, because the search hides each page
        // without a match.
        for (int i = 0; i < contents->topLevelItemCount(); ++i)
            listed += contents->topLevelItem(i)->isHidden() ? 0 : 1;
        QCOMPARE(listed, 1);
        // An emptied field lists every page again.
        field->clear();
        for (int i = 0; i < contents->topLevelItemCount(); ++i)
            QVERIFY(!contents->topLevelItem(i)->isHidden());
    }

    void aMissingManualIsToldWithTheFolderItWasLookedFor() {
        // QTemporaryDir makes an empty folder that is removed when the test ends, so the help
        // finds no .md file at all.
        QTemporaryDir empty;
        HelpWindow window(empty.path());
        // Asking for a topic with no manual does not fail. The browser instead shows a message
        // naming the folder, in native separators, and the index.md it looked for.
        window.showTopic(QStringLiteral("settings.md#network"));
        QVERIFY(window.pageFiles().isEmpty());
        const QString shown = qs::test::child<QTextBrowser>(window, "tbManual")->toPlainText();
        QVERIFY2(shown.contains(QDir::toNativeSeparators(empty.path())), qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("index.md")));
    }

    void linksLeadToOtherPagesTheirSectionsAndImages() {
        HelpWindow window(manualFolder().path());
        // A fixed size and an exposed window give the browser a laid-out viewport, which
        // cursorRect and the mouse clicks in clickLink depend on.
        window.resize(1000, 700);
        window.showTopic(QStringLiteral("index.md"));
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* browser = qs::test::child<QTextBrowser>(window, "tbManual");
        QVERIFY(clickLink(*browser, QStringLiteral("getting-started.md")));
        // Polled, because the page may change only after the event loop has handled the click.
        QTRY_COMPARE(window.currentPage(), QStringLiteral("getting-started.md"));
        QVERIFY(clickLink(*browser, QStringLiteral("main-window.md#execute-action")));
        QTRY_COMPARE(window.currentPage(), QStringLiteral("main-window.md"));
        QCOMPARE(window.currentSection(), QStringLiteral("execute-action"));
        // After a link to a section, the cursor stands on that section's heading.
        QCOMPARE(browser->textCursor().block().text(), QStringLiteral("Execute Action"));
        // The page's screenshot is read from the images folder beside it.
        const QVariant image = browser->loadResource(QTextDocument::ImageResource,
                                                     QUrl(QStringLiteral("images/main-window.png")));
        QVERIFY(!image.toByteArray().isEmpty());
    }
};

QTEST_MAIN(HelpWindowTest)
#include "HelpWindowTest.moc"
