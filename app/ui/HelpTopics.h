#pragma once
// Which section of the manual F1 opens: a table from a window's (or a page's) object name to
// its topic ("page.md#section"), asked from the widget F1 was pressed in up through its
// parents, so the innermost page that has a section wins (the tree, the queue, the results,
// a page of the settings) and the window's own section answers for the rest.

#include <QObject>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QWidget;

namespace qs::app::ui {

struct HelpTopic {
    const char* objectName;
    const char* topic;
};

// Every window and page that has a section, and its topic.
const std::vector<HelpTopic>& HelpTopics();

// The topic of `widget` or of its nearest parent that has one; the manual's contents when
// none has.
QString HelpTopicFor(const QWidget* widget);

// F1 anywhere in the program: an application-wide event filter that hands the topic of the
// widget the key went to (or of the active window) to `open`.
class HelpKey : public QObject {
    Q_OBJECT
public:
    explicit HelpKey(std::function<void(const QString&)> open, QObject* parent = nullptr)
        : QObject(parent), open_(std::move(open)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const QString&)> open_;
};

}  // namespace qs::app::ui
