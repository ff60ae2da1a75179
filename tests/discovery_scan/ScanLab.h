#pragma once
// A small lab with a browse list, a fixed clock and no waits, a frame over it and a view that
// records what the scan shows; helpers to write machine records and to run a scan to its end.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "discovery/EnumTreeList.h"
#include "discovery/MachineData.h"
#include "platform/Platform.h"
#include "support/LabFixture.h"
#include "zyn/MachineName.h"
#include "zyn/UiPort.h"

namespace qs::discovery::test {

inline constexpr const char* kProvider = "Microsoft Windows Network";

class RecordingScanView final : public ScanView {
public:
    struct Progress {
        int percent;
        std::uint32_t done;
        std::uint32_t total;
    };
    std::vector<Progress> progresses;
    std::vector<std::string> networkTexts;
    std::vector<std::string> statusTexts;
    int started = 0;
    std::vector<std::string> ended;
    std::optional<std::vector<FetchedMachine>> fetched;
    std::string fetchedRecordsText;
    std::vector<MachineProblem> failures;
    std::vector<RefusedName> refused;
    int workersLeft = 0;
    // The date the scan-dates dialog answers; nothing: Cancel.
    std::optional<double> scanDateAnswer;
    std::vector<std::string> scanDateCaptions;
    std::vector<ScanDatesRange> scanDateRanges;

    void progress(int percent, std::uint32_t done, std::uint32_t total) override {
        progresses.push_back({percent, done, total});
    }
    void networkText(const std::string& text) override { networkTexts.push_back(text); }
    void statusText(const std::string& text) override { statusTexts.push_back(text); }
    void threadStarted() override { ++started; }
    void threadEnded(const std::string& counter) override { ended.push_back(counter); }
    void fetchedMachines(const std::vector<FetchedMachine>& rows, const std::string& text) override {
        fetched = rows;
        fetchedRecordsText = text;
    }
    void machineFailed(const MachineProblem& problem) override { failures.push_back(problem); }
    void nameRefused(const RefusedName& name) override { refused.push_back(name); }
    void abandonedWorkerLeft() override { ++workersLeft; }
    std::optional<double> askScanDate(const std::string& caption, const ScanDatesRange& range) override {
        scanDateCaptions.push_back(caption);
        scanDateRanges.push_back(range);
        return scanDateAnswer;
    }
};

// Holds a worker inside a lab call until the test lets it go.
class CallGate {
public:
    void enter() {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    }
    bool waitEntered() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return entered_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
};

// Everything a scan test needs; a test fixture derives from it, a table of cases makes one per case.
class ScanLab {
public:
    // 14 December 2026, noon UTC.
    static constexpr std::chrono::seconds kNow{1'797'249'600};

    ScanLab() { lab.labJson()["browse"] = nlohmann::json::array(); }
    ScanLab(const ScanLab&) = delete;
    ScanLab& operator=(const ScanLab&) = delete;
    virtual ~ScanLab() {
        frame.reset();
        scope.reset();
    }

    // A browse-list domain of the Windows network with these machines (each a lab computer).
    void browseDomain(const std::string& domain, const std::vector<std::string>& machines) {
        auto& browse = lab.labJson()["browse"];
        if (browse.empty()) browse.push_back({{"provider", kProvider}, {"domains", nlohmann::json::array()}});
        browse[0]["domains"].push_back({{"name", domain}, {"machines", machines}});
        for (const auto& machine : machines) lab.computer(machine);
    }

    void open() {
        auto options = qs::test::LabFixture::zeroLatency();
        options.clock = [] { return std::chrono::system_clock::time_point(kNow); };
        options.sleeper = [](std::chrono::milliseconds) { return true; };
        lab.open(options);
        scope = std::make_unique<platform::ScopedPlatform>(lab.platform());
        zyn::ResetLocalComputerName();
        frame = std::make_unique<EnumTreeList>(port, view);
        today = TodayAsOleDate();
    }

    zyn::MemTable& table() { return frame->machineTable(); }
    MachineTree& tree() { return frame->machineTree(); }

    // Appends a record as a scan of the past would have left it; answers its ID.
    std::int64_t addRecord(const std::string& domain, const std::string& machine, std::uint32_t flags,
                           std::optional<double> scanDate,
                           const std::map<MachineColumn, zyn::FieldValue>& extra = {}) {
        std::vector<zyn::FieldValue> values(kMachineColumnCount);
        const std::int64_t id = table().autoIncValue() + 1;
        values[colID] = id;
        values[colDataContentFlag] = static_cast<std::int64_t>(flags);
        values[colProviderName] = std::string(kProvider);
        values[colDomainName] = domain;
        values[colMachineName] = machine;
        if (scanDate) values[colScanDate] = *scanDate;
        values[colLastUpdateDateTime] = today - 100;
        for (const auto& [column, value] : extra) values[column] = value;
        table().appendRecord(std::move(values));
        return id;
    }

    // Runs the main thread's side until the frame is idle; false when that took too long.
    bool finish() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (frame->IsBusy()) {
            if (std::chrono::steady_clock::now() > end) return false;
            port.waitAndRun(std::chrono::milliseconds(5));
        }
        port.runPending();
        return true;
    }

    std::optional<std::size_t> rowOf(const std::string& domain, const std::string& machine) {
        for (std::size_t row = 0; row < table().recordCount(); ++row)
            if (text(row, colDomainName) == domain && text(row, colMachineName) == machine) return row;
        return std::nullopt;
    }
    std::string text(std::size_t row, MachineColumn column) {
        const auto* value = std::get_if<std::string>(&table().value(row, column));
        return value ? *value : std::string();
    }
    std::int64_t flags(std::size_t row) {
        return std::get<std::int64_t>(table().value(row, colDataContentFlag));
    }
    std::vector<std::string> records() {
        std::vector<std::string> out;
        for (std::size_t row = 0; row < table().recordCount(); ++row)
            out.push_back(text(row, colDomainName) + "/" + text(row, colMachineName));
        return out;
    }
    // The machine node of (domain, machine) under the Windows network's provider node.
    NodeId machineNode(const std::string& domain, const std::string& machine) {
        const NodeId provider = tree().findTopLevel(kProvider);
        const NodeId domainNode = provider == kNoNode ? kNoNode : tree().findChild(provider, domain);
        return domainNode == kNoNode ? kNoNode : tree().findChild(domainNode, machine);
    }

    qs::test::LabFixture lab;
    std::unique_ptr<platform::ScopedPlatform> scope;
    zyn::QueuedUiPort port;
    RecordingScanView view;
    std::unique_ptr<EnumTreeList> frame;
    double today = 0;
};

class ScanTest : public ::testing::Test, public ScanLab {};

}  // namespace qs::discovery::test
