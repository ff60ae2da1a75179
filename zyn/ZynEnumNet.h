#pragma once
// The network neighbourhood as a three-level catalogue: providers, their domains and
// workgroups, and the machines of each domain. One enumerator belongs to one worker for one
// walk; each walk starts from an empty catalogue. It knows nothing of the machine tree.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/NetworkConnections.h"

namespace qs::zyn {

// One name of the catalogue with the names below it (a machine has none).
struct EnumNetEntry {
    std::string name;
    std::vector<EnumNetEntry> children;
};
using EnumNetList = std::vector<EnumNetEntry>;

// The position of FindFirst/FindNext. The lists point into the enumerator's catalogue and stay
// valid until its next walk or Clear.
struct EnumNetCursor {
    std::string Provider;
    std::string Domain;
    std::string Machine;  // without backslashes
    std::int32_t ProviderIndex = 0;
    std::int32_t DomainIndex = 0;
    std::int32_t MachineIndex = 0;
    const EnumNetList* DomainList = nullptr;
    const EnumNetList* MachineList = nullptr;
};

class ZynEnumNet {
public:
    // Levels of the catalogue; every scan walks to machines.
    static constexpr int kProviderLevel = 0;
    static constexpr int kDomainLevel = 1;
    static constexpr int kMachineLevel = 2;

    // Entries asked for per batch, and the buffer they must fit into.
    static constexpr std::uint32_t kBatchEntries = 1000;
    static constexpr std::uint32_t kBatchBufferSize = 32000;

    static constexpr const char* kFindFirstLevelError =
        "TZynEnumNet.FindFirst only works with Machine Level enumeration";

    ZynEnumNet() = default;

    void Clear();
    // The whole network down to `level` (0 providers, 1 domains, 2 machines).
    void Enumerate(int level);
    // One provider down to `level`; a provider without anything usable is removed again.
    void EnumerateProvider(std::string_view provider, int level);
    // One domain of a provider down to its machines; a domain without machines is removed,
    // the provider stays (then without domains).
    void EnumerateDomain(std::string_view provider, std::string_view domain);

    // Names are looked up without regard to case; the first match counts. The target receives
    // the names (replacing what it held) and the answer is true, or it is left alone and false.
    bool GetDomains(std::string_view provider, std::vector<std::string>& target) const;
    bool GetMachines(std::string_view provider, std::string_view domain,
                     std::vector<std::string>& target) const;

    // Every machine once, in catalogue order. FindFirst on a catalogue walked to less than
    // machine level records kFindFirstLevelError (ERR_CUSTOM_MESSAGE) and answers false.
    bool FindFirst(EnumNetCursor& cursor) const;
    bool FindNext(EnumNetCursor& cursor) const;
    void FindClose(EnumNetCursor& cursor) const;

    std::int32_t MachineCount() const { return machineCount_; }
    const std::string& LastError() const { return lastError_; }
    int MaxLevel() const { return maxLevel_; }
    const EnumNetList& Providers() const { return providers_; }

    // The text of a browse error: two fixed texts, the provider's extended error for 1208,
    // Windows' message otherwise.
    static std::string NetErrorText(std::uint32_t code);

private:
    enum WalkResult { wrNothing = 0, wrFound = 1, wrBeyondLevel = 3 };
    WalkResult InternalEnumerate(int level, EnumNetList& target, const platform::NetResource* container);

    EnumNetList providers_;
    int maxLevel_ = kProviderLevel;
    std::int32_t machineCount_ = 0;
    std::string lastError_;
};

}  // namespace qs::zyn
