#pragma once
// The disconnected-machines window's ping: four echo requests per machine, one at a time, paced
// by a timer on the window's thread. Each answer becomes a line of the row's "Ping Result"
// (lines joined by CR LF); a name that cannot be resolved gets the one line "Unknown Host ".

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "discovery/ProcessedMachines.h"
#include "zyn/MemTable.h"
#include "zyn/PingComponent.h"

namespace qs::discovery {

inline constexpr const char* kPingResultField = "Ping Result";
inline constexpr const char* kUnknownHostLine = "Unknown Host ";
inline constexpr int kEchoesPerMachine = 4;
// The echo component as this window sets it up.
inline constexpr int kPingDataSize = 56;
inline constexpr std::uint32_t kPingCycleTimeoutMs = 900;
inline constexpr int kPingTtl = 64;

// "Received %d bytes from %s in %d msecs"
std::string ReceivedLine(int bytes, const std::string& address, std::uint32_t milliseconds);
// "Failed to ping host (%s) : <error>"
std::string FailedPingLine(const std::string& address, const std::string& error);
// The result as the grid's preview line shows it: line breaks as ", ".
std::string PingResultPreview(const std::string& text);

class PingCycle {
public:
    // list: rows with ID, MachineName and "Ping Result"; the cycle configures the component.
    PingCycle(zyn::MemTable& list, zyn::PingComponent& ping, ProcessedMachinesView& view);
    ~PingCycle();
    PingCycle(const PingCycle&) = delete;
    PingCycle& operator=(const PingCycle&) = delete;

    // Empties the chosen rows' results and starts over with these rows (by ID, in this order).
    void begin(std::vector<std::int64_t> ids);
    // One tick of the timer; answers false once every machine is done (the timer stops).
    bool timerStep();
    // Stops the timer; an outstanding lookup is cancelled and its answer not written.
    void stop();

    bool running() const { return running_; }
    bool outstanding() const { return outstanding_; }

private:
    std::optional<std::size_t> rowOf(std::int64_t id) const;
    void append(const std::string& line);
    void lookupDone(int error);
    void echoReply(int replies);

    zyn::MemTable& list_;
    zyn::PingComponent& ping_;
    ProcessedMachinesView& view_;
    std::vector<std::int64_t> ids_;
    std::size_t machine_ = 0;
    int attempt_ = 0;
    bool outstanding_ = false;
    bool running_ = false;
};

}  // namespace qs::discovery
