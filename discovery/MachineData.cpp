/*
 * Builds the empty machine-data and options tables from constant layouts, and turns the options
 * record or a comma list of option names into flag bits. It also cuts texts to a field's width on
 * UTF-8 character boundaries and reads the platform clock as OLE day numbers. MachineFieldWidth
 * indexes kMachineFields by MachineColumn, so the layout must stay in column order. The options
 * live in row 0 of tbOptions, with one boolean per kCollectionOptions entry in the same order.
 */
#include "discovery/MachineData.h"

#include <chrono>
#include <cmath>
#include <stdexcept>

#include "platform/Platform.h"

namespace qs::discovery {
namespace {

using zyn::FieldDef;
using zyn::FieldType;

// One field of tbMachineData; a null label makes the field hidden.
struct MachineFieldLayout {
    const char* name;
    FieldType type;
    int size;
    const char* label;  // nullptr: hidden
};

// Four fields carry no label and become invisible columns: ID, Node, DataContentFlag and
// LastUpdateDateTime.
constexpr std::array<MachineFieldLayout, kMachineColumnCount> kMachineFields{{
    {field::ID, FieldType::AutoInc, 0, nullptr},
    {field::Node, FieldType::Integer, 0, nullptr},
    {field::DataContentFlag, FieldType::Integer, 0, nullptr},
    {field::ProviderName, FieldType::String, 60, "Provider"},
    {field::DomainName, FieldType::String, 60, "Domain"},
    {field::MachineName, FieldType::String, 60, "Machine"},
    {field::Description, FieldType::String, 80, "Description"},
    {field::IPAddress, FieldType::String, 20, "IP Address"},
    {field::TimeOfDay, FieldType::DateTime, 0, "Time Of Day"},
    {field::ProductID, FieldType::String, 20, "Product ID"},
    {field::OSVersion, FieldType::String, 20, "OS-Version"},
    {field::ServicePack, FieldType::String, 20, "Service Pack"},
    {field::InstallDate, FieldType::DateTime, 0, "Install Date"},
    {field::BuildNumber, FieldType::Integer, 0, "Build Number"},
    {field::OSType, FieldType::String, 20, "Type"},
    {field::BIOSSerialNumber, FieldType::String, 20, "Computer Serial"},
    {field::MonitorType, FieldType::String, 80, "Monitor Type"},
    {field::PhysicalMemory, FieldType::Integer, 0, "Physical Memory"},
    {field::MACAddress, FieldType::String, 60, "MACAddress"},
    {field::ComputerSystemProductName, FieldType::String, 80, "Computer Product Info"},
    {field::Processor, FieldType::String, 40, "Processor"},
    {field::CurrentUsers, FieldType::String, 120, "Current Users"},
    {field::ScanDate, FieldType::Date, 0, "Scan Date"},
    {field::InstalledApps, FieldType::Memo, 0, "Installed Apps"},
    {field::LastUpdateDateTime, FieldType::DateTime, 0, nullptr},
}};

// Counts characters by skipping UTF-8 continuation bytes (10xxxxxx), so a cut never splits a
// character. For "héllo" with 2, at goes 0→1 for 'h' and 1→3 for the two-byte 'é', and the result
// is "hé" of 3 bytes. Text shorter than the limit comes back whole.
std::string cutCharacters(std::string_view text, int characters) {
    std::size_t at = 0;
    for (int counted = 0; at < text.size(); ++counted) {
        if (counted == characters) break;
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    return std::string(text.substr(0, at));
}

// Only ASCII letters change; bytes of multi-byte characters pass through untouched.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Trims only spaces and tabs; an all-blank piece gives an empty string.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

constexpr double kUnixEpochAsOleDay = 25569.0;

}  // namespace

// Display labels are set only where the layout has one; visibility follows the label.
zyn::MemTable NewMachineDataTable() {
    zyn::MemTable table("tbMachineData");
    std::vector<FieldDef> fields;
    for (const auto& layout : kMachineFields) {
        FieldDef def;
        def.name = layout.name;
        def.type = layout.type;
        def.size = layout.size;
        if (layout.label) def.displayLabel = layout.label;
        def.visible = layout.label != nullptr;
        fields.push_back(std::move(def));
    }
    table.setFields(std::move(fields));
    return table;
}

// at() throws std::out_of_range for kMachineColumnCount or beyond. Dates, integers and the memo
// report 0 even where their layout size is 0 anyway.
int MachineFieldWidth(MachineColumn column) {
    const auto& layout = kMachineFields.at(column);
    return layout.type == FieldType::String ? layout.size : 0;
}

// A width of 0 means no cut, so the memo and non-text columns keep the whole text.
std::string CutToField(MachineColumn column, std::string_view text) {
    const int width = MachineFieldWidth(column);
    return width > 0 ? cutCharacters(text, width) : std::string(text);
}

// One boolean field per option, with the editor caption as label; the table starts with no record.
zyn::MemTable NewOptionsTable() {
    zyn::MemTable table("tbOptions");
    std::vector<FieldDef> fields;
    for (const auto& option : kCollectionOptions) {
        FieldDef def;
        def.name = option.field;
        def.type = FieldType::Boolean;
        def.displayLabel = option.caption;
        fields.push_back(std::move(def));
    }
    table.setFields(std::move(fields));
    return table;
}

// Base is always set, even with no record. A cell that does not hold a bool counts as off.
// Example: only dcIPAddress true gives 0x1 | 0x4 = 0x5.
std::uint32_t OptionsValue(const zyn::MemTable& options) {
    std::uint32_t value = bits(DataContent::Base);
    if (options.recordCount() == 0) return value;
    for (std::size_t i = 0; i < kCollectionOptions.size(); ++i) {
        const auto& cell = options.value(0, i);
        if (const bool* on = std::get_if<bool>(&cell); on && *on) value |= kCollectionOptions[i].flag;
    }
    return value;
}

void SetAllOptions(zyn::MemTable& options, bool on) {
    // The appended record's cells are default FieldValues until the loop below overwrites all of
    // them.
    if (options.recordCount() == 0)
        options.appendRecord(std::vector<zyn::FieldValue>(kCollectionOptions.size()));
    for (std::size_t i = 0; i < kCollectionOptions.size(); ++i) options.setValue(0, i, on);
}

// Example: "ipaddress, dcProcessor" yields the pieces "IPADDRESS" and "DCPROCESSOR". They match
// through "DC"+name and the full name, so the result is 0x1 | 0x4 | 0x8000 = 0x8005.
std::uint32_t OptionsValueFromList(std::string_view list) {
    std::uint32_t value = bits(DataContent::Base);
    while (!list.empty()) {
        const auto comma = list.find(',');
        const std::string name = upper(trimmed(list.substr(0, comma)));
        // The final piece has no comma, so the rest becomes empty and the loop ends.
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        // Empty pieces such as those from "a,,b" or a trailing comma are skipped, not rejected.
        if (name.empty()) continue;
        if (name == "ALL") {
            value |= kAllOptionsValue;
            continue;
        }
        bool known = false;
        for (const auto& option : kCollectionOptions) {
            const std::string full = upper(option.field);
            // Compares both the given name and the name with "DC" prefixed against the upper-cased
            // field name, so the prefix is optional in any letter case.
            if (name == full || "DC" + name == full) {
                value |= option.flag;
                known = true;
                break;
            }
        }
        // The message shows the trimmed, upper-cased spelling, not the caller's original text.
        if (!known) throw std::invalid_argument("Unknown collection option \"" + name + "\"");
    }
    return value;
}

// Milliseconds since the clock's epoch divided by the milliseconds of a day give whole days plus a
// fraction. The constant then shifts that count onto the OLE day numbering; 12 hours add
// 43,200,000 / 86,400,000 = 0.5.
double NowAsOleDateTime() {
    const auto now = platform::current().local.now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return kUnixEpochAsOleDay + static_cast<double>(ms) / 86'400'000.0;
}

// Flooring drops the time-of-day fraction, leaving midnight of the current day.
double TodayAsOleDate() {
    return std::floor(NowAsOleDateTime());
}

}  // namespace qs::discovery
