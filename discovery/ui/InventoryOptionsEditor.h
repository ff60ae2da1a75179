#pragma once
// The collection options editor: the 18 inventory items every scan, update and refresh of the
// machine tree collects, as a check list beside the tree. Its context menu checks or clears
// them all. Leaving the list (and every change, so a crash keeps the choice) stores the value in
// the user's preferences, and a stored value is applied when the editor is made. Items that need
// WMI say so when the chosen network can never answer WMI.

#include <QWidget>
#include <cstdint>
#include <optional>

#include "zyn/MemTable.h"

class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;

namespace qs::platform {
class Registry;
}

namespace qs::discovery::ui {

inline constexpr const char* kInventoryOptionsTitle = "Inventory Options";
inline constexpr const char* kCheckAllCaption = "&Check All";
inline constexpr const char* kUncheckAllCaption = "&Uncheck All";

class InventoryOptionsEditor : public QWidget {
    Q_OBJECT
public:
    explicit InventoryOptionsEditor(QWidget* parent = nullptr);
    ~InventoryOptionsEditor() override;

    // The user's store to read the choice from now and to keep it in; null keeps nothing.
    void useStore(platform::Registry* store);
    // Why WMI items cannot be answered on the chosen network (empty: they can).
    void showWmiUnavailable(const QString& reason);

    // The options value a scan starting now collects with.
    std::uint32_t optionsValue() const;
    const zyn::MemTable& options() const { return options_; }

    void checkAll();
    void uncheckAll();
    // Stores the value (what leaving the list does).
    void store();

signals:
    void optionsChanged(std::uint32_t value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setAll(bool on);
    void showOptions();
    void itemChanged(QListWidgetItem* item);

    zyn::MemTable options_;
    platform::Registry* store_ = nullptr;
    std::optional<std::uint32_t> storedValue_;  // what the store holds, as far as we know
    QListWidget* list_ = nullptr;
    QLabel* wmiNote_ = nullptr;
    bool showing_ = false;
};

}  // namespace qs::discovery::ui
