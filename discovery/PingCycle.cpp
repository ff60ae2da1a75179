/*
 * Pings a list of machines as a state machine paced by a timer. timerStep starts one name lookup
 * at a time. lookupDone turns a resolved name into an echo request, and echoReply writes the
 * answer and clears outstanding_ so the next tick can move on. machine_ and attempt_ step through
 * kEchoesPerMachine requests per row. Each answer is appended as a CR LF separated line of the
 * row's result field. The component's callbacks capture this, so the destructor stops the cycle
 * and clears them.
 */
#include "discovery/PingCycle.h"

namespace qs::discovery {

std::string ReceivedLine(int bytes, const std::string& address, std::uint32_t milliseconds) {
    return "Received " + std::to_string(bytes) + " bytes from " + address + " in " +
           std::to_string(milliseconds) + " msecs";
}

std::string FailedPingLine(const std::string& address, const std::string& error) {
    return "Failed to ping host (" + address + ") : " + error;
}

std::string PingResultPreview(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A CR LF pair becomes ", " and i skips its LF, while a lone CR or LF is copied as is; for
        // example "a\r\nb" gives "a, b".
        if (text.compare(i, 2, "\r\n") == 0) {
            out += ", ";
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

PingCycle::PingCycle(zyn::MemTable& list, zyn::PingComponent& ping, ProcessedMachinesView& view)
    : list_(list), ping_(ping), view_(view) {
    ping_.Size = kPingDataSize;
    ping_.Timeout = kPingCycleTimeoutMs;
    ping_.TTL = kPingTtl;
    ping_.Flags = 0;
    ping_.OnDnsLookupDone = [this](int error) { lookupDone(error); };
    ping_.OnEchoReply = [this](int replies) { echoReply(replies); };
}

PingCycle::~PingCycle() {
    stop();
    ping_.OnDnsLookupDone = nullptr;
    ping_.OnEchoReply = nullptr;
}

std::optional<std::size_t> PingCycle::rowOf(std::int64_t id) const {
    return list_.findRow("ID", id);
}

void PingCycle::begin(std::vector<std::int64_t> ids) {
    ids_ = std::move(ids);
    const auto result = list_.requireField(kPingResultField);
    for (std::int64_t id : ids_)
        if (const auto row = rowOf(id)) list_.setValue(*row, result, std::string());
    machine_ = 0;
    attempt_ = 0;
    outstanding_ = false;
    running_ = true;
}

bool PingCycle::timerStep() {
    if (!running_) return false;
    // While a lookup or echo is pending the tick does nothing, so at most one request is in
    // flight.
    if (outstanding_) return true;
    // Example with 2 machines: after four attempts on machine 0 the tick moves to machine 1 and
    // reports 50 percent; after its four, machine_ reaches 2 and the cycle ends.
    if (attempt_ >= kEchoesPerMachine) {
        attempt_ = 0;
        ++machine_;
        view_.progress(ProgressPercent(machine_, ids_.size()), true);
    }
    if (machine_ >= ids_.size()) {
        running_ = false;
        return false;
    }
    const auto row = rowOf(ids_[machine_]);
    if (!row) {
        attempt_ = kEchoesPerMachine;  // the row went: nothing to ping
        return true;
    }
    const auto* name = std::get_if<std::string>(&list_.value(*row, list_.requireField("MachineName")));
    const std::string machine = name ? *name : std::string();
    view_.statusText(ProcessingText(machine));
    ++attempt_;
    outstanding_ = true;
    ping_.StartNameLookup(machine);
    return true;
}

void PingCycle::stop() {
    if (!running_) return;
    running_ = false;
    ping_.CancelNameLookup();
    outstanding_ = false;
}

void PingCycle::append(const std::string& line) {
    if (machine_ >= ids_.size()) return;
    const auto row = rowOf(ids_[machine_]);
    if (!row) return;
    const auto field = list_.requireField(kPingResultField);
    const auto* old = std::get_if<std::string>(&list_.value(*row, field));
    // The first line is written alone, and each later line follows a CR LF.
    const std::string text = old && !old->empty() ? *old + "\r\n" + line : line;
    list_.setValue(*row, field, text);
    view_.rowChanged(*row);
}

void PingCycle::lookupDone(int error) {
    if (!running_ || !outstanding_) return;
    if (error != 0) {
        append(kUnknownHostLine);
        attempt_ = kEchoesPerMachine;  // the remaining requests of this machine are skipped
        outstanding_ = false;
        return;
    }
    ping_.Address = ping_.LookupResult();
    ping_.SendEcho();
}

void PingCycle::echoReply(int replies) {
    if (!running_ || !outstanding_) return;
    if (replies > 0)
        append(
            ReceivedLine(ping_.LastReply().dataSize, ping_.ReplyAddress(), ping_.LastReply().roundTripTime));
    else
        append(FailedPingLine(ping_.ReplyAddress(), ping_.StatusText()));
    outstanding_ = false;
}

}  // namespace qs::discovery
