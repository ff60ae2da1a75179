#pragma once
// "Disconnected Machines": the machines the tree marks red, pinged four times each on a timer of
// the window's thread, or refreshed (optionally after connecting with typed credentials) on a
// worker. Once pinging has started each row shows its "Ping Result" in a column of its own, the
// lines joined by ", ". The window only shows what discovery::DisconnectedMachinesWindow answers.

#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "discovery/DisconnectedMachines.h"
#include "discovery/MachineData.h"

class QStandardItemModel;
class QTimer;

namespace Ui {
class DisconnectedMachinesWindow;
}

namespace qs::discovery {
class EnumTreeListData;
}

namespace qs::discovery::ui {

class ProcessedMachinesFrame;

class DisconnectedMachinesDialog : public QDialog, private ProcessedMachinesView {
    Q_OBJECT
public:
    // Grid columns, left to right; the last one exists once pinging has started.
    enum Column { MachineColumn, DomainColumn, ProviderColumn, DescriptionColumn, PingResultColumn };
    // The machine cell carries the row's ImageIndex (32 red, 1 after a refresh).
    static constexpr int ImageIndexRole = Qt::UserRole + 1;

    // The tree must outlive the window; its refresh is reached when it is the scanning frame.
    DisconnectedMachinesDialog(zyn::UiPort& port, EnumTreeListData& tree, QWidget* parent = nullptr);
    ~DisconnectedMachinesDialog() override;

    // The red machines of the tree's table, read under the table's lock.
    void load();

    // Opens the window modally over the tree's red machines; its refresh collects `options`.
    // While a scan owns the table nothing opens.
    static void show(QWidget* parent, zyn::UiPort& port, EnumTreeListData& tree, std::uint32_t options);
    // The collection options of "Refresh" (the base items until set).
    void setCollectionOptions(std::uint32_t options) { options_ = options; }
    using QWidget::show;

    const QStandardItemModel* rows() const { return model_; }
    bool working() const { return logic_.busy(); }
    bool pinging() const { return logic_.pinging(); }

    // Closing while pinging or refreshing asks whether to stop.
    void done(int result) override;

    // Between a refresh worker and the window's thread (defined with the window).
    struct RefreshGate;

private:
    void busyState(bool busy) override;
    void progress(int percent, bool textShown) override;
    void statusText(const std::string& text) override;
    void recordsText(const std::string& text) override;
    void cancelButtonVisible(bool visible) override;
    void clearSelection() override;
    void rowChanged(std::size_t row) override;

    std::uint32_t options_ = bits(DataContent::Base);
    std::vector<std::int64_t> selectedIds();
    void refresh(const std::vector<std::int64_t>& ids);
    void ping(const std::vector<std::int64_t>& ids);
    void pingTick();
    void showPingResults();
    void updateCommands();
    bool askStop(const std::string& question);
    // Lets a refresh worker waiting for the window's thread go (the window is closing).
    void releaseRefresh();

    std::unique_ptr<Ui::DisconnectedMachinesWindow> ui_;
    EnumTreeListData& tree_;
    std::shared_ptr<RefreshGate> gate_;
    QStandardItemModel* model_ = nullptr;
    std::unique_ptr<ProcessedMachinesFrame> frame_;
    QTimer* pingTimer_ = nullptr;
    // Last, so a running worker is stopped and joined while the widgets it reports to exist.
    DisconnectedMachinesWindow logic_;
};

}  // namespace qs::discovery::ui
