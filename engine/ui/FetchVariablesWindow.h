#pragma once
// "Fetch variables": the path variables a Fetch Variables run found on each computer, shown
// while the workers add them. Not modal, so the main window can be followed beside it; its
// menu exports or clears the list and offers nothing while the list is empty.

#include <QDialog>
#include <memory>

#include "engine/Results.h"

class QAction;
class QMenu;

namespace Ui {
class FetchVariablesWindow;
}

namespace qs::engine::ui {

class ResultListModel;

class FetchVariablesWindow : public QDialog {
    Q_OBJECT
public:
    // The list (RunResults::variablesList) outlives the window, which is made once and kept.
    explicit FetchVariablesWindow(ListViewModel& variables, QWidget* parent = nullptr);
    ~FetchVariablesWindow() override;

    // A fetch run's start: the list is emptied and the window shown, not modally.
    void startFetch();

    QMenu* variablesMenu() const { return menu_; }
    // Shows or hides the menu's items for the list as it is now (done whenever it opens).
    void refreshMenu();

public slots:
    // "&Export Data": the export dialog (every type the grids write), then the export.
    void exportData();
    // Writes the list as shown to `fileName`, in the type its extension names; a failure is
    // told in a message box. Answers success.
    bool exportTo(const QString& fileName);
    // "&Clear".
    void clearList();

private:
    std::unique_ptr<Ui::FetchVariablesWindow> ui_;
    ListViewModel& variables_;
    ResultListModel* model_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* mniExportData_ = nullptr;
    QAction* mniClear_ = nullptr;
};

}  // namespace qs::engine::ui
