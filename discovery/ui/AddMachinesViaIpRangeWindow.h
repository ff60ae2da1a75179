#pragma once
// "Add Machines via IP-Range": lists the host names a range of addresses answers with and, on
// OK, adds the ones the machine list lacks as red machines. Its worker looks the addresses up
// while the window stays responsive; the grid fills as names arrive.

#include <QDialog>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "discovery/EnumTreeList.h"
#include "discovery/IpRange.h"

class QProgressBar;
class QStandardItemModel;

namespace Ui {
class AddMachinesViaIpRangeWindow;
}

namespace qs::zyn::ui {
class CustomDrawStatusPane;
class ThreadCancelStatusPane;
}  // namespace qs::zyn::ui

namespace qs::discovery::ui {

class IpAddressFields;

class AddMachinesViaIpRangeWindow : public QDialog, private IpRangeAddView {
    Q_OBJECT
public:
    // `port` carries the worker's reports to this window's thread and must outlive it.
    AddMachinesViaIpRangeWindow(zyn::UiPort& port, const ProviderDomainChoice& choice,
                                QWidget* parent = nullptr);
    ~AddMachinesViaIpRangeWindow() override;

    // Shows the window modally, preset from the focused machine row (if any). After OK the
    // new machines are already appended to the machine table; answers how many were added
    // (the caller rebuilds the tree when it is above 0). Nothing for Esc or Close.
    static std::optional<std::size_t> addMachines(QWidget* parent, zyn::UiPort& port, EnumTreeListData& data,
                                                  std::optional<std::size_t> focusedRow);

    // The rows found; valid while the window lives.
    const IpRangeAddWindow& logic() const { return *logic_; }
    const QStandardItemModel* rows() const { return model_; }

    // Esc, the close box and "Close": while the worker runs, asks "Stop process?" first.
    void reject() override;

private:
    // IpRangeAddView
    void statusText(const std::string& text) override;
    void recordCountText(const std::string& text) override;
    void nameRefused(const RefusedName& refused) override;
    void workerEnded() override;

    void getHostNames();
    void updateStates();
    void showRows();
    void setBusy(bool busy);
    // While the worker runs, asks "Stop process?"; Yes stops it. Answers whether to close.
    bool mayClose();

    std::unique_ptr<Ui::AddMachinesViaIpRangeWindow> ui_;
    std::unique_ptr<IpRangeAddWindow> logic_;
    IpAddressFields* from_ = nullptr;
    IpAddressFields* to_ = nullptr;
    QStandardItemModel* model_ = nullptr;
    // The table's visible fields, in grid order.
    std::vector<std::size_t> shownFields_;
    QProgressBar* progressBar_ = nullptr;
    zyn::ui::ThreadCancelStatusPane* recordsPane_ = nullptr;
    zyn::ui::CustomDrawStatusPane* statusPane_ = nullptr;
    // The last status was an error of the walk rather than the address in progress.
    bool statusIsMessage_ = false;
};

}  // namespace qs::discovery::ui
