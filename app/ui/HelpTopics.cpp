/*
 * Maps the object names of windows and pages to manual topics, and turns an F1 press into the
 * topic for the widget that received it. HelpTopicFor walks from that widget up its parent chain
 * and checks each object name against the table, so the nearest named ancestor wins. HelpKey
 * filters key events and passes the chosen topic to its open callback.
 */
#include "app/ui/HelpTopics.h"

#include <QKeyEvent>
#include <QWidget>

#include "app/Manual.h"

namespace qs::app::ui {

const std::vector<HelpTopic>& HelpTopics() {
    // The table is built on the first call and then returned by reference. Each object name
    // appears once, but several names share a topic, and a topic's fragment must equal the anchor
    // HelpWindow derives from that heading.
    static const std::vector<HelpTopic> topics{
        // The main window and its pages.
        {"MainWindow", "main-window.md"},
        {"tsAvailableMachines", "main-window.md#available-machines"},
        {"pnlInventoryOptions", "main-window.md#inventory-options"},
        {"tsMachineQueue", "main-window.md#machine-queue"},
        {"ResultsPages", "main-window.md#results"},
        {"FailedComputersPanel", "main-window.md#failed-computers"},
        {"statusBar", "main-window.md#status-bar"},
        {"ShortCutChooserDialog", "main-window.md#execute-action"},
        {"FetchVariablesWindow", "main-window.md#fetch-variables"},
        {"RemoteConnectionWindow", "main-window.md#check-connection-status"},
        {"AddMachinesToQueueDialog", "main-window.md#machine-queue"},
        {"AddAddressRangeDialog", "main-window.md#machine-queue"},
        // The scans and the tree's own dialogs.
        {"EnumerateDomainDialog", "main-window.md#scans"},
        {"IpRangeScanDialog", "main-window.md#scans"},
        {"FetchFromDateDialog", "main-window.md#scans"},
        {"AddMachinesDialog", "main-window.md#adding-computers-by-name"},
        {"EditBasicDataDialog", "main-window.md#the-trees-context-menu"},
        // The definitions windows.
        {"ShortCutDatabaseWindow", "definitions.md"},
        {"AddNormalDialog", "definitions.md#normal"},
        {"AddFileCopyDialog", "definitions.md#file-copy"},
        {"AddDirectoryCopyDialog", "definitions.md#directory-copy"},
        // The machine tools.
        {"AdminRightsWindow", "machine-tools.md#have-i-administrator-rights"},
        {"DisconnectedMachinesWindow", "machine-tools.md#disconnected-machines"},
        {"FetchedMachinesWindow", "machine-tools.md#fetched-machines"},
        {"AddMachinesViaIpRangeWindow", "machine-tools.md#add-machines-via-ip-range"},
        {"AddActiveMachinesDialog", "machine-tools.md#add-active-machines-to-queue"},
        {"EnterCredentialsDialog", "machine-tools.md#disconnected-machines"},
        // Credentials and settings.
        {"AlternateCredentialsWindow", "alternate-credentials.md"},
        {"AlternateCredentialsAddDialog", "alternate-credentials.md#adding-and-editing"},
        {"SettingsDialog", "settings.md"},
        {"tsSettings", "settings.md#settings"},
        {"tsAdvanced", "settings.md#advanced"},
        {"tsNetwork", "settings.md#network"},
        {"OwnLogonDialog", "live-network.md#your-own-logon"},
        {"HelpWindow", "index.md#the-help-window"},
    };
    return topics;
}

QString HelpTopicFor(const QWidget* widget) {
    // For F1 in a control on the tsAdvanced page inside SettingsDialog, the page matches first and
    // gives "settings.md#advanced" before the dialog is reached. Each level scans the whole table.
    for (; widget; widget = widget->parentWidget()) {
        const QString name = widget->objectName();
        for (const HelpTopic& topic : HelpTopics())
            if (name == QLatin1String(topic.objectName)) return QLatin1String(topic.topic);
    }
    // Reached when no widget in the chain matches, and also when the widget is null.
    return QLatin1String(kManualIndexFile);
}

bool HelpKey::eventFilter(QObject* watched, QEvent* event) {
    // Every event other than a key press passes through untouched.
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // F1 with any modifier held, such as Shift+F1, is left to the widget.
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
    // The key reaches the window system's window first; the widget it is meant for comes next.
    if (!watched->isWidgetType()) return false;
    open_(HelpTopicFor(static_cast<QWidget*>(watched)));
    // Returning true consumes the key, so the focused widget does not also handle F1.
    return true;
}

}  // namespace qs::app::ui
