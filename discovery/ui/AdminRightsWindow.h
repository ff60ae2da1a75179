#pragma once
// "Have I Administrator Rights": the machines chosen in the machine tree with, for each, whether
// the operator belongs to its Administrators group. The check runs on a worker as soon as the
// window shows; each "Rights" box starts greyed and turns checked or unchecked as its answer
// arrives. The window only shows what discovery::AdminRightsWindow answers.

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "discovery/AdminRightsCheck.h"

class QStandardItemModel;

namespace Ui {
class AdminRightsWindow;
}

namespace qs::discovery::ui {

class ProcessedMachinesFrame;

class AdminRightsDialog : public QDialog, private ProcessedMachinesView {
    Q_OBJECT
public:
    // Grid columns, left to right.
    enum Column { MachineColumn, RightsColumn, ProviderColumn, DomainColumn, ColumnCount };

    explicit AdminRightsDialog(zyn::UiPort& port, QWidget* parent = nullptr);
    ~AdminRightsDialog() override;

    // Loads one row per machine with its rights still unknown; false (and nothing loaded) when
    // there is no machine.
    bool load(const std::vector<ToolMachine>& machines);

    // Opens the window modally over `machines`; with no machine nothing opens.
    static void show(QWidget* parent, zyn::UiPort& port, const std::vector<ToolMachine>& machines);
    using QWidget::show;

    // The rows in machine order, as loaded; the grid shows them sorted by domain.
    const QStandardItemModel* rows() const { return model_; }
    bool working() const { return logic_.busy(); }

    // Closing (Esc, "Close", the menu, the title bar) while the check runs asks whether to stop it.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void busyState(bool busy) override;
    void progress(int percent, bool textShown) override;
    void statusText(const std::string& text) override;
    void recordsText(const std::string& text) override;
    void cancelButtonVisible(bool visible) override;
    void clearSelection() override;
    void rowChanged(std::size_t row) override;

    bool askStop(const std::string& question);

    std::unique_ptr<Ui::AdminRightsWindow> ui_;
    QStandardItemModel* model_ = nullptr;
    std::unique_ptr<ProcessedMachinesFrame> frame_;
    bool started_ = false;
    // Last, so a running worker is stopped and joined while the widgets it reports to exist.
    AdminRightsWindow logic_;
};

}  // namespace qs::discovery::ui
