#pragma once
// The "Results" page of the main window: "Detailed Results" (the steps of every computer,
// grouped by step and sorted by machine), "Live Results" and "Multi Tasking Results" (the
// lists the workers fill), their labels, menus and "Export Data" buttons, and the list file
// commands of the multi-tasking list.

#include <QWidget>
#include <memory>

#include "engine/ActionRun.h"
#include "engine/ResultExport.h"
#include "engine/Results.h"
#include "engine/ui/FileNameAsker.h"

class QAbstractItemView;
class QAction;
class QMenu;

namespace Ui {
class ResultsPages;
}

namespace qs::zyn::ui {
class DataGrid;
class MemTableModel;
}  // namespace qs::zyn::ui

namespace qs::engine::ui {

class ResultListModel;

class ResultsPages : public QWidget {
    Q_OBJECT
public:
    // The results outlive the widget.
    explicit ResultsPages(RunResults& results, QWidget* parent = nullptr);
    ~ResultsPages() override;

    // ---- what a run changes (the main window's RunView passes these on) ----
    // The tabs a run shows, the labels of the list it uses and the page in front.
    void showResultPages(const ResultPages& pages);
    // The multi-tasking page's count label; empty text clears it.
    void setCountLabel(const QString& text);
    // Which of "Live Results" and "Multi Tasking Results" show, as the settings have them; the
    // page in front and the labels stay as the last run left them.
    void showListPages(bool liveResults, bool multiTaskingResults);
    // The run has ended: the "Detailed Results" page in front.
    void showDetailedResults();
    // While busy the "Export Data" buttons are disabled and the grid and lists take the
    // button-face colour.
    void setBusy(bool busy);

    // ---- the list file commands ("Result Data|*.dat") ----
    void setFileNameAsker(FileNameAsker asker) { asker_ = std::move(asker); }
    void loadMultiTaskingFromFile();
    void saveMultiTaskingToFile();
    // "Export as HTML" / "EXCEL" / "XML" of the detailed results, as the grid shows them.
    void exportDetailed(ExportFormat format);
    // "&Export Advanced" (and the multi-tasking list's "&Export Data"): the export dialog with
    // every type, then what `view` shows in the chosen one.
    void exportAdvanced(const QAbstractItemView& view, const QString& title);

    // The menus, their items set for the data each time they open.
    QMenu* detailedMenu() const { return detailedMenu_; }
    QMenu* liveExportMenu() const { return liveExportMenu_; }
    QMenu* multiTaskingMenu() const { return multiTaskingMenu_; }
    QMenu* multiTaskingExportMenu() const { return multiTaskingExportMenu_; }
    void updateMenus();

    zyn::ui::DataGrid* detailedGrid() const;
    zyn::ui::DataGrid* liveList() const;
    zyn::ui::DataGrid* multiTaskingList() const;

private:
    QAction* addItem(QMenu* menu, const char* text, const char* name);
    void showListFileError(const QString& text);
    void setUpDetailedGrid();
    void setUpList(zyn::ui::DataGrid* view, ResultListModel* model, QMenu* menu,
                   const std::array<int, 3>& widths);

    RunResults& results_;
    std::unique_ptr<Ui::ResultsPages> ui_;
    zyn::ui::MemTableModel* detailedModel_ = nullptr;
    ResultListModel* liveModel_ = nullptr;
    ResultListModel* multiTaskingModel_ = nullptr;
    FileNameAsker asker_ = AskFileNameWithDialog;

    QMenu* detailedMenu_ = nullptr;
    QAction* mniExportHtml_ = nullptr;
    QAction* mniExportExcel_ = nullptr;
    QAction* mniExportXml_ = nullptr;
    QAction* mniDetailedSeparator_ = nullptr;
    QAction* mniDetailedAdvanced_ = nullptr;
    QAction* mniDetailedNoData_ = nullptr;

    QMenu* liveExportMenu_ = nullptr;
    QAction* mniLiveAdvanced_ = nullptr;
    QAction* mniLiveNoData_ = nullptr;

    QMenu* multiTaskingMenu_ = nullptr;
    QAction* mniLoadFromFile_ = nullptr;
    QAction* mniSaveToFile_ = nullptr;
    QAction* mniExportData_ = nullptr;
    QAction* mniClear_ = nullptr;

    QMenu* multiTaskingExportMenu_ = nullptr;
    QAction* mniMultiTaskingAdvanced_ = nullptr;
    QAction* mniMultiTaskingNoData_ = nullptr;
};

}  // namespace qs::engine::ui
