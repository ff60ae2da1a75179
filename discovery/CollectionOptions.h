#pragma once
// The collection options as the user keeps them between runs. The options record (tbOptions)
// starts empty at every start, so without a stored choice every scan collects only the base
// items; the value of the user's choice is kept as the unnamed value of "Options" in the
// program's per-user preferences and applied to the record at the next start.

#include <cstdint>
#include <optional>
#include <string>

#include "discovery/MachineData.h"
#include "platform/Registry.h"
#include "zyn/MemTable.h"

namespace qs::discovery {

// The program's per-user preferences: the key of its title under its registry path
// (HKEY_CURRENT_USER\Software\Quillsend\Quillsend). The options are the unnamed value of its
// sub-key "Options", in decimal text.
inline constexpr const char* kPreferencesPath = "Software\\Quillsend";
inline constexpr const char* kPreferencesSection = "Quillsend";
inline constexpr const char* kOptionsSection = "Quillsend\\Options";

// The stored options value; nothing when none is stored or it cannot be read as a number.
std::optional<std::uint32_t> LoadStoredOptions(platform::Registry& store);
// Writes OptionsValue(options) as the stored value (failures are ignored: the choice then
// simply does not survive the run).
void StoreOptions(platform::Registry& store, std::uint32_t value);

// Sets each of the 18 option fields from its bit in `value`; bits that are not options (the
// base bit, the unreachable mark, anything unknown) are ignored.
void ApplyOptionsValue(zyn::MemTable& options, std::uint32_t value);
// One option, by its position in kCollectionOptions.
bool OptionChecked(const zyn::MemTable& options, std::size_t index);
void SetOption(zyn::MemTable& options, std::size_t index, bool on);

// The items that are read through WMI (and "Use WMI", which moves two more onto it).
constexpr bool OptionUsesWmi(DataContent flag) {
    return flag == DataContent::BIOSSerialNumber || flag == DataContent::MonitorType ||
           flag == DataContent::ComputerSystemProductName || flag == DataContent::UseWMI;
}

// Why the chosen network can never answer a WMI item (e.g. the live network from Linux);
// empty when it may.
std::string WmiUnavailableReason();

}  // namespace qs::discovery
