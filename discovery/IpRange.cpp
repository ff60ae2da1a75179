/*
 * Walks IPv4 ranges address by address, asks the platform resolver for each address's host name,
 * and turns that name into an upper-case machine name. Each name is screened by the machine-name
 * check before the walk's callbacks pass it on. IgnoreList keeps a sorted vector so that lookups
 * are binary searches. The add window runs the walk on a WorkerThread, and every callback posts a
 * report to the UI port, so table_ and the view change only on the port's thread. Its OK step
 * appends the rows the machine table lacks as red machines.
 */
#include "discovery/IpRange.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <tuple>

#include "discovery/MachineData.h"
#include "platform/Platform.h"
#include "platform/formats/AsciiCase.h"
#include "zyn/LastError.h"
#include "zyn/MachineName.h"
#include "zyn/NetApi.h"

namespace qs::discovery {
namespace {

// A value that is not text, such as a null or a number, reads as empty, so callers treat it like a
// missing name.
std::string textOf(const zyn::MemTable& table, std::size_t row, std::size_t column) {
    const auto* text = std::get_if<std::string>(&table.value(row, column));
    return text ? *text : std::string();
}

// Keeps first-seen order and never lists an empty name; the linear search makes filling cost grow
// with rows times distinct names.
void addDistinct(std::vector<std::string>& list, const std::string& name) {
    if (!name.empty() && std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

void fillDistinctNames(const zyn::MemTable& machineData, ProviderDomainChoice& choice) {
    for (std::size_t row = 0; row < machineData.recordCount(); ++row) {
        addDistinct(choice.providers, textOf(machineData, row, colProviderName));
        addDistinct(choice.domains, textOf(machineData, row, colDomainName));
    }
}

}  // namespace

// ---- addresses --------------------------------------------------------------------------

std::string AddressFromSegments(const IpSegments& segments) {
    return zyn::formatText("%d.%d.%d.%d", segments[0], segments[1], segments[2], segments[3]);
}

std::string AddressFromSegments(int first, int second, int third, int fourth) {
    return AddressFromSegments(IpSegments{first, second, third, fourth});
}

// Each of the first three segments ends at the next '.', and the fourth takes the rest. Example:
// "1.2.3" fails at the third segment for want of a dot, and "1.2.3.4.5" fails because from_chars
// stops at the fourth segment's '.'.
std::optional<IpSegments> ParseDottedAddress(std::string_view text) {
    IpSegments segments{};
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto dot = i + 1 < segments.size() ? text.find('.') : text.size();
        if (dot == std::string_view::npos) return std::nullopt;
        const std::string_view part = text.substr(0, dot);
        // The three-digit limit also refuses padded forms such as "0001", even though their value
        // would fit.
        if (part.empty() || part.size() > 3) return std::nullopt;
        int value = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (ec != std::errc() || end != part.data() + part.size() || value < 0 || value > 255)
            return std::nullopt;
        segments[i] = value;
        text = dot < text.size() ? text.substr(dot + 1) : std::string_view{};
    }
    return segments;
}

void IgnoreList::Add(const std::string& address) {
    const auto at = std::lower_bound(items_.begin(), items_.end(), address);
    if (at != items_.end() && *at == address) throw DuplicateAddressError();
    items_.insert(at, address);
}

bool IgnoreList::Remove(const std::string& address) {
    const auto at = std::lower_bound(items_.begin(), items_.end(), address);
    if (at == items_.end() || *at != address) return false;
    items_.erase(at);
    return true;
}

bool IgnoreList::Contains(std::string_view address) const {
    return std::binary_search(items_.begin(), items_.end(), address);
}

// Without a dot, find gives npos and the whole name is kept ("pc07" -> "PC07"); a name that starts
// with '.' gives an empty name, which the walk skips.
std::string MachineNameFromHostName(std::string_view hostName) {
    return platform::toUpper(hostName.substr(0, hostName.find('.')));
}

bool WalkIpRange(std::string_view from, std::string_view to, const IgnoreList* ignore,
                 const IpRangeWalk& walk) {
    const auto low = ParseDottedAddress(from);
    const auto high = ParseDottedAddress(to);
    if (!low || !high) return false;
    auto& resolver = platform::current().resolver;
    for (int a = (*low)[0]; a <= (*high)[0]; ++a) {
        for (int b = (*low)[1]; b <= (*high)[1]; ++b) {
            for (int c = (*low)[2]; c <= (*high)[2]; ++c) {
                for (int d = (*low)[3]; d <= (*high)[3]; ++d) {
                    // Checked before the ignore test as well, so a stop takes effect even in a
                    // stretch of ignored addresses.
                    if (walk.stopRequested && walk.stopRequested()) return true;
                    const std::string address = AddressFromSegments(a, b, c, d);
                    if (ignore && ignore->Contains(address)) continue;
                    if (walk.reporter) walk.reporter(address);
                    std::string hostName;
                    // A nonzero answer means no name for this address; it is skipped with no
                    // report beyond the reporter's.
                    if (resolver.getHostByAddr(address, hostName) != 0) continue;
                    const std::string name = MachineNameFromHostName(hostName);
                    if (name.empty()) continue;
                    // A reverse zone is outside input: a name that could change the path or
                    // connection it becomes part of is never used.
                    if (!zyn::CheckMachineName(name)) {
                        if (walk.refused)
                            walk.refused(
                                {address, name, zyn::formatText("Invalid machine name: %s", name.c_str())});
                        continue;
                    }
                    if (walk.target) walk.target(name);
                }
            }
        }
    }
    return true;
}

// ---- enabling rules -----------------------------------------------------------------------

bool IsZeroAddress(const IpSegments& segments) {
    return std::all_of(segments.begin(), segments.end(), [](int s) { return s == 0; });
}

bool RangeFieldsEnabled(std::string_view provider, std::string_view domain) {
    return !provider.empty() && !domain.empty();
}

bool RangeStartEnabled(const IpSegments& from, const IpSegments& to) {
    return !IsZeroAddress(from) && !IsZeroAddress(to);
}

// An all-zero ignore field counts as nothing typed.
bool AddToIgnoreEnabled(bool groupsEnabled, const IpSegments& ignoreField) {
    return groupsEnabled && !IsZeroAddress(ignoreField);
}

bool RemoveFromIgnoreEnabled(bool groupsEnabled, bool entrySelected) {
    return groupsEnabled && entrySelected;
}

ProviderDomainChoice ScanDialogChoice(const zyn::MemTable& machineData) {
    ProviderDomainChoice choice;
    fillDistinctNames(machineData, choice);
    // The LAN provider's name is preset here but not added to the providers list, unlike in
    // AddWindowChoice.
    choice.provider = zyn::GetLanmanProviderName();
    return choice;
}

ProviderDomainChoice AddWindowChoice(const zyn::MemTable& machineData,
                                     std::optional<std::size_t> focusedRow) {
    ProviderDomainChoice choice;
    // A focused row past the end is treated as no focus.
    if (focusedRow && *focusedRow < machineData.recordCount()) {
        choice.provider = textOf(machineData, *focusedRow, colProviderName);
        choice.domain = textOf(machineData, *focusedRow, colDomainName);
    }
    fillDistinctNames(machineData, choice);
    // Reached when there was no focus or the focused record had no provider.
    if (choice.provider.empty()) {
        choice.provider = zyn::GetLanmanProviderName();
        addDistinct(choice.providers, choice.provider);
    }
    return choice;
}

// ---- the add window -------------------------------------------------------------------------

zyn::MemTable NewIpRangeMachinesTable() {
    zyn::MemTable table("tbIpRangeMachines");
    // The ID field is AutoInc and hidden; appendRecord fills it with an empty FieldValue.
    std::vector<zyn::FieldDef> fields(4);
    fields[0].name = "ID";
    fields[0].type = zyn::FieldType::AutoInc;
    fields[0].visible = false;
    const char* names[] = {field::ProviderName, field::DomainName, field::MachineName};
    const char* labels[] = {"Provider", "Domain", "Machine"};
    for (std::size_t i = 0; i < 3; ++i) {
        fields[i + 1].name = names[i];
        fields[i + 1].type = zyn::FieldType::String;
        fields[i + 1].size = MachineFieldWidth(colProviderName);
        fields[i + 1].displayLabel = labels[i];
    }
    table.setFields(std::move(fields));
    return table;
}

std::string AddWindowStatusText(const std::string& address) {
    return "Processing: <RED>\\\\" + address + "</RED>";
}

std::string RecordCountText(std::size_t count) {
    return zyn::formatText("%d Records", static_cast<int>(count));
}

IpRangeAddWindow::IpRangeAddWindow(zyn::UiPort& port, IpRangeAddView& view)
    : port_(port), view_(view), table_(NewIpRangeMachinesTable()) {}

IpRangeAddWindow::~IpRangeAddWindow() {
    worker_.reset();  // stops it and waits; what it still posted finds the window gone
}

const zyn::MemTable& IpRangeAddWindow::table() const {
    return table_;
}

bool IpRangeAddWindow::IsBusy() const {
    return busy_;
}

bool IpRangeAddWindow::OkEnabled() const {
    return !busy_ && table_.recordCount() > 0;
}

void IpRangeAddWindow::RequestStop() {
    if (worker_) worker_->requestStop();
}

void IpRangeAddWindow::RequestHardStop() {
    if (worker_) worker_->abandon();
}

bool IpRangeAddWindow::GetHostNames(const std::string& provider, const std::string& domain,
                                    const std::string& from, const std::string& to) {
    // Allowing a single worker keeps table_ written by one run only; busy_ is cleared only by the
    // end callback.
    if (busy_) return false;
    // Emptied before the worker starts, so rows of an earlier run never mix with the new ones.
    table_.emptyTable();
    view_.recordCountText(RecordCountText(0));
    busy_ = true;
    // An abandoned lookup gives no name; the names found before it stay listed.
    worker_ = std::make_unique<zyn::WorkerThread>(port_, zyn::WorkerThread::OnAbandon::KeepReports);
    worker_->start(
        [this, provider, domain, from, to](zyn::WorkerThread& self) {
            IpRangeWalk walk;
            walk.stopRequested = [&self] { return self.stopRequested(); };
            // The status text is built on the worker thread; only the view call runs on the port's
            // thread.
            walk.reporter = [this, &self](const std::string& address) {
                self.report([this, text = AddWindowStatusText(address)] { view_.statusText(text); });
            };
            // Capturing by reference reaches the outer lambda's copies, which live as long as the
            // worker function. The posted report copies them again so that it can outlive the
            // walk.
            walk.target = [&](const std::string& name) {
                self.report([this, provider, domain, name] {
                    // The count text is refreshed after each append, so it always matches the
                    // table.
                    table_.appendRecord({zyn::FieldValue{}, provider, domain, name});
                    view_.recordCountText(RecordCountText(table_.recordCount()));
                });
            };
            walk.refused = [this, &self](const RefusedName& refused) {
                self.report([this, refused] { view_.nameRefused(refused); });
            };
            try {
                // There is no ignore list here. The walk's answer is not checked, so an invalid
                // From or To ends the worker with an empty table and no message.
                WalkIpRange(from, to, nullptr, walk);
            } catch (const std::exception& e) {
                // The walk ends; what was found stays listed and the reason is shown.
                self.report([this, text = std::string(e.what())] { view_.statusText(text); });
            }
        },
        [this] {
            // Clearing busy_ in the end callback keeps IsBusy true until the worker's end reaches
            // the port's thread, and OkEnabled stays false until then.
            busy_ = false;
            view_.workerEnded();
        });
    return true;
}

std::size_t IpRangeAddWindow::AppendToMachineData(zyn::MemTable& machineData) const {
    return AppendRedMachines(table_, machineData);
}

std::size_t AppendRedMachines(const zyn::MemTable& rows, zyn::MemTable& machineData) {
    using Key = std::tuple<std::string, std::string, std::string>;
    // Holds the keys as stored in the machine table. Inserting each new key also drops duplicates
    // within rows itself.
    std::set<Key> known;
    for (std::size_t row = 0; row < machineData.recordCount(); ++row)
        known.emplace(textOf(machineData, row, colProviderName), textOf(machineData, row, colDomainName),
                      textOf(machineData, row, colMachineName));
    // Columns are looked up by name because rows may be any table that has these fields.
    const std::size_t provider = rows.requireField(field::ProviderName);
    const std::size_t domain = rows.requireField(field::DomainName);
    const std::size_t machine = rows.requireField(field::MachineName);
    std::size_t added = 0;
    for (std::size_t row = 0; row < rows.recordCount(); ++row) {
        // The texts are cut to the machine table's widths first, so an over-long name matches its
        // stored, already cut form.
        Key key{CutToField(colProviderName, textOf(rows, row, provider)),
                CutToField(colDomainName, textOf(rows, row, domain)),
                CutToField(colMachineName, textOf(rows, row, machine))};
        if (!known.insert(key).second) continue;
        // Each record is appended, filled on the current record and posted before the next append
        // starts.
        machineData.append();
        machineData.setField(field::DataContentFlag, static_cast<std::int64_t>(kRedMachineFlags));
        machineData.setField(field::ProviderName, std::get<0>(key));
        machineData.setField(field::DomainName, std::get<1>(key));
        machineData.setField(field::MachineName, std::get<2>(key));
        machineData.setField(field::LastUpdateDateTime, NowAsOleDateTime());
        machineData.post();
        ++added;
    }
    return added;
}

}  // namespace qs::discovery
