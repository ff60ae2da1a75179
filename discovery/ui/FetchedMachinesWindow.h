#pragma once
// "Fetched Machines": after a fetch of new computers, the machines it wrote, with their count.
// It is a processed-machines window without a worker: the list is complete when it opens, so
// its progress bar and cancel button stay idle.

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "discovery/EnumTreeList.h"

class QAction;
class QStandardItemModel;

namespace Ui {
class FetchedMachinesWindow;
}

namespace qs::discovery::ui {

class ProcessedMachinesFrame;

class FetchedMachinesWindow : public QDialog {
    Q_OBJECT
public:
    // `recordsText` is the "%d Records" the scan frame reports with the rows.
    FetchedMachinesWindow(const std::vector<FetchedMachine>& rows, const std::string& recordsText,
                          QWidget* parent = nullptr);
    ~FetchedMachinesWindow() override;

    // Shows the fetched machines modally; what a ScanView does with fetchedMachines.
    static void showFetched(QWidget* parent, const std::vector<FetchedMachine>& rows,
                            const std::string& recordsText);

    const QStandardItemModel* rows() const { return model_; }

private:
    std::unique_ptr<Ui::FetchedMachinesWindow> ui_;
    QStandardItemModel* model_ = nullptr;
    std::unique_ptr<ProcessedMachinesFrame> frame_;
};

}  // namespace qs::discovery::ui
