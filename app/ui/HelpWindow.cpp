/*
 * Shows the manual's Markdown pages in a window with a contents tree, a search field and a text
 * browser. loadPages reads each page once into pages_, keeping its plain text for search and its
 * headings for the contents. fillContents then turns pages_ into tree items that carry a "file" or
 * "file#anchor" topic. showTopic, contents clicks and followed links all set the browser's source
 * and then scroll to the heading whose anchorOf equals the fragment. search hides pages that lack
 * the words and highlights the hits.
 */
#include "app/ui/HelpWindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Manual.h"

namespace qs::app::ui {

namespace {

// The item data role holding each contents item's topic, read back by search and contentsChosen.
constexpr int kTopicRole = Qt::UserRole;

QString readText(const QString& path) {
    QFile file(path);
    // A missing or unreadable file gives empty text, so a missing index simply names no pages.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

QStringList wordsOf(const QString& text) {
    // Splits on runs of whitespace and drops empty pieces: "  a   b " gives ["a","b"], and a blank
    // string gives none.
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// The page files the index links to, in the order it names them.
QStringList pagesNamedBy(const QString& index) {
    // Matches link targets such as "](main-window.md#scans)" and captures only "main-window.md".
    // Names containing a folder or a scheme do not match.
    static const QRegularExpression link(QStringLiteral("\\]\\(([A-Za-z0-9_.-]+\\.md)(#[^)]*)?\\)"));
    QStringList files;
    for (auto it = link.globalMatch(index); it.hasNext();) {
        const QString file = it.next().captured(1);
        // A page linked several times is listed once, at its first mention.
        if (!files.contains(file)) files << file;
    }
    return files;
}

}  // namespace

HelpWindow::HelpWindow(const QString& manualFolder, QWidget* parent)
    : QWidget(parent), folder_(manualFolder) {
    // This name is the table's key for F1 pressed inside the help window.
    setObjectName(QStringLiteral("HelpWindow"));
    // Makes it a top-level window even though it has a parent.
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Quillsend Help"));
    resize(1100, 750);

    searchField_ = new QLineEdit(this);
    searchField_->setObjectName(QStringLiteral("edSearch"));
    searchField_->setPlaceholderText(QStringLiteral("Search the manual"));
    searchField_->setClearButtonEnabled(true);
    contents_ = new QTreeWidget(this);
    contents_->setObjectName(QStringLiteral("tvContents"));
    contents_->setHeaderHidden(true);
    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("tbManual"));
    browser_->setOpenExternalLinks(true);

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(searchField_);
    leftLayout->addWidget(contents_);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(left);
    splitter->addWidget(browser_);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 3);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(splitter);

    // loadPages must run first, because fillContents only reads pages_.
    loadPages();
    fillContents();
    connect(searchField_, &QLineEdit::returnPressed, this, &HelpWindow::search);
    // Clearing the field brings every page back into the contents.
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.trimmed().isEmpty()) search();
    });
    connect(contents_, &QTreeWidget::itemActivated, this, &HelpWindow::contentsChosen);
    // Both signals are connected so that a single click, a double click or Enter each open the
    // chosen topic.
    connect(contents_, &QTreeWidget::itemClicked, this, &HelpWindow::contentsChosen);
    // A link followed inside the browser ("page.md#section") opens at its section, which
    // Qt's own anchor search does not find: Markdown headings carry no anchor names.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) {
        currentSection_ = url.fragment();
        scrollToSection(currentSection_);
    });
}

void HelpWindow::loadPages() {
    const QDir dir(folder_);
    QStringList files = pagesNamedBy(readText(dir.filePath(QLatin1String(kManualIndexFile))));
    files.prepend(QLatin1String(kManualIndexFile));
    // Pages the index does not name come last, so a forgotten link still leaves them findable.
    for (const QString& file : dir.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name))
        if (!files.contains(file)) files << file;
    for (const QString& file : files) {
        // A page the index links to but that is not on disk is skipped.
        if (!dir.exists(file)) continue;
        QTextDocument rendered;
        rendered.setMarkdown(readText(dir.filePath(file)));
        // Title and file both start as the file name, so a page without a level-1 heading is
        // listed under its file name.
        Page page{file, file, rendered.toPlainText(), {}};
        bool titled = false;
        for (QTextBlock block = rendered.begin(); block.isValid(); block = block.next()) {
            const int level = block.blockFormat().headingLevel();
            // Only the first level-1 heading titles the page, and only level-2 headings become
            // sections; deeper levels are ignored.
            if (level == 1 && !titled) {
                page.title = block.text();
                titled = true;
            } else if (level == 2) {
                page.sections.push_back({block.text(), anchorOf(block.text())});
            }
        }
        pages_.push_back(page);
    }
}

void HelpWindow::fillContents() {
    contents_->clear();
    for (const Page& page : pages_) {
        auto* item = new QTreeWidgetItem(contents_, {page.title});
        // A top-level item holds the bare file name, the same form pagesContaining returns, so
        // search can compare them directly.
        item->setData(0, kTopicRole, page.file);
        for (const Section& section : page.sections) {
            auto* child = new QTreeWidgetItem(item, {section.title});
            child->setData(0, kTopicRole, page.file + QLatin1Char('#') + section.anchor);
        }
    }
}

QStringList HelpWindow::pageFiles() const {
    QStringList files;
    for (const Page& page : pages_) files << page.file;
    return files;
}

const HelpWindow::Page* HelpWindow::pageNamed(const QString& file) const {
    for (const Page& page : pages_)
        if (page.file == file) return &page;
    return nullptr;
}

bool HelpWindow::hasTopic(const QString& topic) const {
    const QString file = topic.section(QLatin1Char('#'), 0, 0);
    // Everything after the first '#' is the anchor: "settings.md#advanced" gives "settings.md" and
    // "advanced". Without a '#' the anchor is empty, and the page existing is enough.
    const QString anchor = topic.section(QLatin1Char('#'), 1);
    const Page* page = pageNamed(file);
    if (!page) return false;
    if (anchor.isEmpty()) return true;
    return std::any_of(page->sections.begin(), page->sections.end(),
                       [&](const Section& section) { return section.anchor == anchor; });
}

QString HelpWindow::currentPage() const {
    // Only the file name of the shown local file; empty before any page has been shown.
    return QFileInfo(browser_->source().toLocalFile()).fileName();
}

// Lowercases the heading, keeps letters, digits, '-' and '_', turns spaces into '-' and drops
// everything else. "The tree's context menu" becomes "the-trees-context-menu". Loading and
// scrolling both use this function, so their anchors agree.
QString HelpWindow::anchorOf(const QString& heading) {
    QString anchor;
    for (const QChar c : heading.toLower()) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'))
            anchor += c;
        else if (c == QLatin1Char(' '))
            anchor += QLatin1Char('-');
    }
    return anchor;
}

void HelpWindow::showTopic(const QString& topic) {
    QString file = topic.section(QLatin1Char('#'), 0, 0);
    // An unknown page falls back to the index but keeps the anchor, which scrolls only if the
    // index has a heading with that anchor.
    if (!pageNamed(file)) file = QLatin1String(kManualIndexFile);
    QUrl url = QUrl::fromLocalFile(QDir(folder_).filePath(file));
    const QString anchor = topic.section(QLatin1Char('#'), 1);
    if (!anchor.isEmpty()) url.setFragment(anchor);

    QWidget* modal = QApplication::activeModalWidget();
    // While another modal dialog is active, the help window becomes application-modal so it can be
    // used on top of that dialog; otherwise it is non-modal.
    const Qt::WindowModality wanted = modal && modal != this ? Qt::ApplicationModal : Qt::NonModal;
    if (windowModality() != wanted) {
        // The window is hidden first because Qt applies a new modality only when the window is
        // shown again.
        hide();
        setWindowModality(wanted);
    }
    show();
    raise();
    activateWindow();
    openAt(url);
}

void HelpWindow::openAt(const QUrl& url) {
    // No page file was found at all, not even the index.
    if (pages_.isEmpty()) {
        // An installation without its manual: say where it was looked for.
        browser_->setPlainText(QStringLiteral("The manual is not installed: no %1 in %2")
                                   .arg(QLatin1String(kManualIndexFile), QDir::toNativeSeparators(folder_)));
        return;
    }
    browser_->setSource(url);
    // The same page again with another section changes no source and emits nothing.
    currentSection_ = url.fragment();
    scrollToSection(currentSection_);
}

void HelpWindow::scrollToSection(const QString& anchor) {
    if (anchor.isEmpty()) return;
    for (QTextBlock block = browser_->document()->begin(); block.isValid(); block = block.next()) {
        // Blocks of level 0 are not headings. Any heading level can match here, unlike the
        // contents, which list only level 2, and the first match wins.
        if (block.blockFormat().headingLevel() == 0 || anchorOf(block.text()) != anchor) continue;
        // From the end of the page, the least scroll that shows the heading puts it on top.
        browser_->moveCursor(QTextCursor::End);
        browser_->setTextCursor(QTextCursor(block));
        browser_->ensureCursorVisible();
        return;
    }
}

QStringList HelpWindow::pagesContaining(const QString& words) const {
    const QStringList wanted = wordsOf(words);
    QStringList files;
    for (const Page& page : pages_) {
        const bool all = std::all_of(wanted.begin(), wanted.end(), [&](const QString& word) {
            // Each word must appear somewhere in the page as a case-insensitive substring, so
            // "scan range" matches a page containing "scans" and "ranges".
            return page.text.contains(word, Qt::CaseInsensitive);
        });
        // No words selects no pages rather than all of them.
        if (all && !wanted.isEmpty()) files << page.file;
    }
    return files;
}

void HelpWindow::search() {
    const QStringList words = wordsOf(searchField_->text());
    const QStringList found = pagesContaining(searchField_->text());
    for (int i = 0; i < contents_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = contents_->topLevelItem(i);
        // With no words every page shows. Otherwise only found pages show, and their sections stay
        // hidden along with a hidden parent.
        item->setHidden(!words.isEmpty() && !found.contains(item->data(0, kTopicRole).toString()));
    }
    if (words.isEmpty()) {
        browser_->setExtraSelections({});
        return;
    }
    // If no page holds every word, the tree shows nothing, and the shown page and its old
    // highlights stay as they were.
    if (found.isEmpty()) return;
    // The page shown stays when it holds the words; otherwise the first page that does.
    if (!found.contains(currentPage())) openAt(QUrl::fromLocalFile(QDir(folder_).filePath(found.first())));
    markHits(words);
}

void HelpWindow::markHits(const QStringList& words) {
    QTextDocument* document = browser_->document();
    QList<QTextEdit::ExtraSelection> hits;
    QTextCharFormat marked;
    marked.setBackground(QColor(255, 230, 120));
    QTextCursor first;
    for (const QString& word : words) {
        // Each word is searched on its own, with QTextDocument::find's default case-insensitive
        // matching, so every word's hits are marked.
        for (QTextCursor hit = document->find(word); !hit.isNull(); hit = document->find(word, hit)) {
            hits.push_back({hit, marked});
            // Keeps the earliest hit of any word, so the view starts at the first match on the
            // page.
            if (first.isNull() || hit.position() < first.position()) first = hit;
        }
    }
    browser_->setExtraSelections(hits);
    if (!first.isNull()) {
        browser_->setTextCursor(first);
        browser_->ensureCursorVisible();
    }
}

void HelpWindow::contentsChosen(QTreeWidgetItem* item) {
    if (!item) return;
    const QString topic = item->data(0, kTopicRole).toString();
    // Splits the topic as showTopic does, but without the index fallback, because items come only
    // from pages_.
    QUrl url = QUrl::fromLocalFile(QDir(folder_).filePath(topic.section(QLatin1Char('#'), 0, 0)));
    if (const QString anchor = topic.section(QLatin1Char('#'), 1); !anchor.isEmpty()) url.setFragment(anchor);
    openAt(url);
}

}  // namespace qs::app::ui
