/*
 * Keeps the options value in the per-user preferences through the registry store, and maps it onto
 * the single record of the options table. That record's fields follow kCollectionOptions by
 * position.
 */
#include "discovery/CollectionOptions.h"

#include <limits>

#include "platform/Platform.h"
#include "zyn/MsgBox.h"

namespace qs::discovery {

std::optional<std::uint32_t> LoadStoredOptions(platform::Registry& store) {
    // A stored value is never negative, so -1 tells "missing or not a number" apart.
    constexpr int kMissing = -1;
    zyn::RegistryAnswerStore prefs(store, kPreferencesPath);
    const int value = prefs.readInteger(kOptionsSection, "", kMissing);
    if (value < 0) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

void StoreOptions(platform::Registry& store, std::uint32_t value) {
    static_assert(kAllOptionsValue <= static_cast<std::uint32_t>(std::numeric_limits<int>::max()));
    zyn::RegistryAnswerStore prefs(store, kPreferencesPath);
    // Bits that are not options are masked off before the cast. The static_assert guarantees that
    // the masked value fits into an int.
    prefs.writeInteger(kOptionsSection, "", static_cast<int>(value & kAllOptionsValue));
}

void ApplyOptionsValue(zyn::MemTable& options, std::uint32_t value) {
    for (std::size_t i = 0; i < kCollectionOptions.size(); ++i)
        SetOption(options, i, (value & kCollectionOptions[i].flag) != 0);
}

bool OptionChecked(const zyn::MemTable& options, std::size_t index) {
    if (options.recordCount() == 0) return false;
    const bool* on = std::get_if<bool>(&options.value(0, index));
    return on && *on;
}

void SetOption(zyn::MemTable& options, std::size_t index, bool on) {
    // The record is created on the first set, with every option false, so setting one option never
    // leaves the others empty. OptionChecked reads a missing record or a non-boolean cell as
    // unchecked.
    if (options.recordCount() == 0)
        options.appendRecord(std::vector<zyn::FieldValue>(kCollectionOptions.size(), false));
    options.setValue(0, index, on);
}

std::string WmiUnavailableReason() {
    if (!platform::hasCurrent()) return {};
    return platform::current().wmi.unavailableReason();
}

}  // namespace qs::discovery
