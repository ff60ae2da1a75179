#pragma once
// The user manual inside the program: the Markdown pages of the manual folder rendered by Qt,
// a list of contents (each page and its sections) beside them, and a search field that keeps
// the pages holding every word typed and moves to the first hit. Links between pages and to
// their images work as in the folder itself; a link "page.md#section" opens at that section's
// heading. Topics are written the same way ("settings.md#network").

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>
#include <QWidget>

class QLineEdit;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

namespace qs::app::ui {

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(const QString& manualFolder, QWidget* parent = nullptr);

    // Opens `topic` ("page.md" or "page.md#section") and brings the window up. Over a modal
    // window the help comes up modal itself, so that it can be read and closed there.
    void showTopic(const QString& topic);

    // The pages in the order of the contents (the index's links first).
    QStringList pageFiles() const;
    // Whether `topic` names a page of the manual and, when it has one, a heading of that page.
    bool hasTopic(const QString& topic) const;
    // The file name of the page shown, and the section it was opened at (empty: its top).
    QString currentPage() const;
    QString currentSection() const { return currentSection_; }
    // The pages whose text holds every word of `words`, in contents order.
    QStringList pagesContaining(const QString& words) const;

    // GitHub's anchor of a heading: lower case, punctuation dropped, spaces as hyphens.
    static QString anchorOf(const QString& heading);

public slots:
    // Searches for the field's words: the contents keep the pages that hold them, the first
    // such page is shown at its first hit and every hit is marked.
    void search();

private:
    struct Section {
        QString title;
        QString anchor;
    };
    struct Page {
        QString file;
        QString title;
        QString text;
        QVector<Section> sections;
    };

    void loadPages();
    void fillContents();
    const Page* pageNamed(const QString& file) const;
    void openAt(const QUrl& url);
    void scrollToSection(const QString& anchor);
    void markHits(const QStringList& words);
    void contentsChosen(QTreeWidgetItem* item);

    QString folder_;
    QVector<Page> pages_;
    QString currentSection_;
    QLineEdit* searchField_ = nullptr;
    QTreeWidget* contents_ = nullptr;
    QTextBrowser* browser_ = nullptr;
};

}  // namespace qs::app::ui
