#pragma once
// What a scan tells the main window while it works: the status texts of the machine in
// progress, the progress percent and the network being built. Workers never write a window:
// they call a StatusSink, which the scan threads forward through the UI port.

#include <array>
#include <functional>
#include <string>

namespace qs::discovery {

// Status pane texts, by index; some have no sender and are kept for their numbers.
inline constexpr std::array<const char*, 10> StatusTexts{{
    "starting...",
    "fetching extra information...",
    "fetching WMI information...",
    "collecting Installed Applications...",
    "checking/fetching from database...",
    "collecting Printers...",
    "collecting Shares...",
    "collecting Disk Information...",
    "collection Drive Mappings...",
    "refreshing via IP Range...",
}};

// What a scan is doing with one machine: the index of its text in StatusTexts.
enum class MachineStatus : int {
    Starting = 0,
    FetchingExtra = 1,
    FetchingWmi = 2,
    CollectingApps = 3,
    RefreshingViaIpRange = 9,
};

inline const char* StatusText(MachineStatus status) {
    return StatusTexts.at(static_cast<std::size_t>(status));
}

// The status pane text for one machine-status message: the machine (or address) in red, then
// the status text, as the main window shows it.
inline std::string ProcessingMachineText(MachineStatus status, const std::string& text) {
    return "Processing Machine: <RED>" + text + "</RED> " + StatusText(status);
}

// The status pane text while a provider's network information is built; empty without a name.
inline std::string BuildingNetworkText(const std::string& provider) {
    return provider.empty() ? std::string() : "Building " + provider + " Network Information";
}

// Receives (status index, machine in \\NAME form or an address) from the collecting code.
// An empty sink discards.
using StatusSink = std::function<void(MachineStatus status, const std::string& text)>;

}  // namespace qs::discovery
