/*
 * Walks the network through the platform WNet enumeration and keeps what it finds as a tree of
 * providers, their domains and the domains' machines, down to the depth asked for. Enumerate,
 * EnumerateProvider and EnumerateDomain each clear the tree, set maxLevel_ and hand a starting
 * container to InternalEnumerate, which recurses one level down for each entry. GetDomains,
 * GetMachines and the FindFirst/FindNext cursor then read the tree. The cursor holds pointers into
 * providers_, so a later Clear or Enumerate leaves it dangling. Failures go to lastError_ and the
 * log, not to the caller as exceptions.
 */
#include "zyn/ZynEnumNet.h"

#include <algorithm>
#include <new>

#include "platform/Win32.h"
#include "platform/formats/AsciiCase.h"
#include "zyn/LastError.h"
#include "zyn/Log.h"
#include "zyn/MachineName.h"
#include "zyn/PlatformAccess.h"

namespace qs::zyn {
namespace {

// Entries of these names are shares of virtualisation tools, not part of the network.
constexpr std::string_view kSkippedNames = "VmWare Shared Folders;";
// The web client provider cannot be opened on most systems; that is expected, not an error.
constexpr std::string_view kQuietOpenErrors = "Web Client Network;";

// Whether `name` occurs in `text` ignoring case. An empty name occurs nowhere.
bool occursIn(std::string_view name, std::string_view text) {
    // Needed because finding an empty string succeeds at position 0, which would match every list.
    if (name.empty()) return false;
    // The lists are ';'-terminated names matched as substrings: "web client network", lowered, is
    // found in "web client network;".
    return platform::toLower(text).find(platform::toLower(name)) != std::string::npos;
}

const EnumNetEntry* findNoCase(const EnumNetList& list, std::string_view name) {
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const EnumNetEntry& e) { return platform::equalsNoCase(e.name, name); });
    return it == list.end() ? nullptr : &*it;
}

std::vector<std::string> namesOf(const EnumNetList& list) {
    std::vector<std::string> names;
    names.reserve(list.size());
    for (const auto& e : list) names.push_back(e.name);
    return names;
}

// Closes an open enumeration however the walk of its container ends.
class OpenEnumeration {
public:
    explicit OpenEnumeration(platform::EnumHandle handle) : handle_(handle) {}
    // Runs on every way out of InternalEnumerate, including the wrBeyondLevel return from inside
    // the batch loop and the bad_alloc path.
    ~OpenEnumeration() { PlatformWNet().wnetCloseEnum(handle_); }
    OpenEnumeration(const OpenEnumeration&) = delete;
    OpenEnumeration& operator=(const OpenEnumeration&) = delete;
    platform::EnumHandle handle() const { return handle_; }

private:
    platform::EnumHandle handle_;
};

}  // namespace

void ZynEnumNet::Clear() {
    providers_.clear();
    machineCount_ = 0;
}

void ZynEnumNet::Enumerate(int level) {
    Clear();
    maxLevel_ = level;
    // A null container opens the root of the network, whose entries are the providers.
    InternalEnumerate(kProviderLevel, providers_, nullptr);
}

void ZynEnumNet::EnumerateProvider(std::string_view provider, int level) {
    Clear();
    maxLevel_ = level;
    platform::NetResource container;
    container.scope = platform::kResourceGlobalnet;
    container.type = platform::kResourceTypeAny;
    container.displayType = platform::kResourceDisplayTypeNetwork;
    container.usage = platform::kResourceUsageReserved;
    container.provider = std::string(provider);
    // The entry is added first so that the walk can fill its children in place; it is removed
    // again when nothing was found below it.
    providers_.push_back({std::string(provider), {}});
    if (InternalEnumerate(kDomainLevel, providers_.back().children, &container) == wrNothing)
        providers_.pop_back();
}

void ZynEnumNet::EnumerateDomain(std::string_view provider, std::string_view domain) {
    Clear();
    maxLevel_ = kMachineLevel;
    platform::NetResource container;
    container.scope = platform::kResourceGlobalnet;
    container.type = platform::kResourceTypeAny;
    container.displayType = platform::kResourceDisplayTypeDomain;
    container.usage = platform::kResourceUsageContainer;
    container.remoteName = std::string(domain);
    container.provider = std::string(provider);
    // If the domain yields no machines, only the domain is popped: the provider entry stays, with
    // no children.
    providers_.push_back({std::string(provider), {{std::string(domain), {}}}});
    auto& domains = providers_.back().children;
    if (InternalEnumerate(kMachineLevel, domains.back().children, &container) == wrNothing)
        domains.pop_back();
}

ZynEnumNet::WalkResult ZynEnumNet::InternalEnumerate(int level, EnumNetList& target,
                                                     const platform::NetResource* container) {
    // Each call, recursive ones included, resets this, so an error from one container is
    // overwritten when a later sibling is opened.
    lastError_ = SystemMessageText(0);
    WalkResult result = wrNothing;
    auto& wnet = PlatformWNet();

    platform::EnumHandle handle = 0;
    if (const auto status = wnet.wnetOpenEnum(platform::kResourceGlobalnet, platform::kResourceTypeAny,
                                              platform::kResourceUsageContainer, container, handle);
        status != 0) {
        lastError_ = NetErrorText(status);
        const std::string name = container ? container->remoteName : std::string("<RESOURCETYPE_ANY>");
        if (!occursIn(name, kQuietOpenErrors))
            LogMessage(formatText("\"%s\" for NetResource \"%s\"", lastError_.c_str(), name.c_str()),
                       "TZynEnumNet.InternalEnumerate.WNetOpenEnum");
        return wrNothing;
    }
    // From here on the handle is closed by the guard, whichever return or exception ends the walk.
    OpenEnumeration enumeration(handle);

    try {
        std::vector<platform::NetResource> entries;
        entries.reserve(kBatchEntries);
        platform::Status status = 0;
        do {
            std::uint32_t count = kBatchEntries;
            status = wnet.wnetEnumResource(enumeration.handle(), count, kBatchBufferSize, entries);
            if (status == platform::kErrorMoreData && (count == 0 || entries.empty())) {
                // Not even one entry fits the buffer: asking again would answer the same for ever.
                lastError_ = NetErrorText(status);
                LogMessageFmt("Error in %s = %s", "TZynEnumNet.InternalEnumerate", lastError_.c_str());
                break;
            }
            // Both statuses deliver entries; kErrorMoreData means more remain, so the loop
            // condition asks for another batch.
            if (status == 0 || status == platform::kErrorMoreData) {
                for (std::size_t i = 0; i < count && i < entries.size(); ++i) {
                    const platform::NetResource& entry = entries[i];
                    if (occursIn(entry.remoteName, kSkippedNames)) continue;
                    target.push_back({ExcludeUncPrefix(entry.remoteName), {}});
                    // Deeper than asked, one entry is enough to show the container is not empty.
                    // It is left as the only child, and the caller clears it. Example:
                    // Enumerate(kProviderLevel) recurses to the domain level for each provider,
                    // pushes that provider's first domain and gets wrBeyondLevel back. The
                    // provider is kept with no domains.
                    if (maxLevel_ < level) return wrBeyondLevel;
                    // Machines are leaves: they are counted and never opened as containers.
                    if (level == kMachineLevel) {
                        ++machineCount_;
                        result = wrFound;
                        continue;
                    }
                    switch (InternalEnumerate(level + 1, target.back().children, &entry)) {
                        case wrNothing:
                            // A container with nothing below it, or one that failed to open, is
                            // dropped from the tree.
                            target.pop_back();
                            break;
                        case wrBeyondLevel:
                            target.back().children.clear();
                            result = wrFound;
                            break;
                        case wrFound:
                            result = wrFound;
                            break;
                    }
                }
            } else if (status != platform::kErrorNoMoreItems) {
                lastError_ = NetErrorText(status);
                LogMessageFmt("Error in %s = %s", "TZynEnumNet.InternalEnumerate", lastError_.c_str());
            }
        } while (status == 0 || status == platform::kErrorMoreData);
    } catch (const std::bad_alloc& e) {
        // Out of memory ends this container's walk; the entries added so far stay in the tree, and
        // result reflects them.
        lastError_ = e.what();
        LogMessageFmt("Error in %s = %s", "TZynEnumNet.InternalEnumerate", lastError_.c_str());
    }
    return result;
}

std::string ZynEnumNet::NetErrorText(std::uint32_t code) {
    switch (code) {
        case platform::kErrorInvalidHandle:
            return "The handle specified by the hEnum parameter is not valid.";
        case platform::kErrorNoNetwork:
            return "The network is unavailable.";
        case platform::kErrorExtendedError: {
            std::uint32_t extended = 0;
            std::string description;
            std::string provider;
            // The extended error belongs to the provider, so its text and name are fetched
            // separately; if that fetch fails, only a fixed message is returned.
            if (PlatformWNet().wnetGetLastError(extended, description, provider) != 0)
                return "WNetGetLastError failed";
            // The call fills buffers of 80 characters each.
            description = description.substr(0, 79);
            provider = provider.substr(0, 79);
            return formatText("Extended Error: %s from Provider: %s", description.c_str(), provider.c_str());
        }
        default:
            return SystemMessageText(code);
    }
}

bool ZynEnumNet::GetDomains(std::string_view provider, std::vector<std::string>& target) const {
    // At provider level every provider's domain list was cleared, so there are no domains to
    // return.
    if (maxLevel_ == kProviderLevel) return false;
    const EnumNetEntry* p = findNoCase(providers_, provider);
    if (!p) return false;
    target = namesOf(p->children);
    return true;
}

bool ZynEnumNet::GetMachines(std::string_view provider, std::string_view domain,
                             std::vector<std::string>& target) const {
    // Machine lists exist only in a tree walked to machine level.
    if (maxLevel_ != kMachineLevel) return false;
    const EnumNetEntry* p = findNoCase(providers_, provider);
    if (!p) return false;
    const EnumNetEntry* d = findNoCase(p->children, domain);
    if (!d) return false;
    target = namesOf(d->children);
    return true;
}

bool ZynEnumNet::FindFirst(EnumNetCursor& cursor) const {
    // An empty tree records no error; it is simply nothing to iterate.
    if (providers_.empty()) return false;
    if (maxLevel_ != kMachineLevel) {
        // Reading machines from a catalogue that holds none is a mistake of the caller; it is
        // told through the error record like every other failure of the library.
        RecordErrorMessage(kFindFirstLevelError);
        return false;
    }
    cursor.ProviderIndex = 0;
    cursor.Provider = providers_[0].name;
    cursor.DomainList = &providers_[0].children;
    // This fails when the first provider has no domains, for example after EnumerateDomain found
    // no machines and popped its only domain.
    if (cursor.DomainList->empty()) return false;
    cursor.DomainIndex = 0;
    cursor.Domain = (*cursor.DomainList)[0].name;
    cursor.MachineList = &(*cursor.DomainList)[0].children;
    if (cursor.MachineList->empty()) return false;
    cursor.MachineIndex = 0;
    cursor.Machine = (*cursor.MachineList)[0].name;
    return true;
}

bool ZynEnumNet::FindNext(EnumNetCursor& cursor) const {
    if (!cursor.DomainList || !cursor.MachineList) return false;
    const auto lastOf = [](const EnumNetList& list) { return static_cast<std::int32_t>(list.size()) - 1; };
    for (;;) {
        // Example: domains A (m1, m2) and B (m3) with the cursor on m2. MachineIndex 1 is not
        // below last index 1, so the cursor moves to domain B with MachineIndex -1. The next pass
        // steps to index 0 and returns m3.
        if (cursor.MachineIndex < lastOf(*cursor.MachineList)) {
            ++cursor.MachineIndex;
            cursor.Machine = (*cursor.MachineList)[static_cast<std::size_t>(cursor.MachineIndex)].name;
            return true;
        }
        // A domain or provider without entries below it is passed over, so no machine after it
        // is lost.
        if (cursor.DomainIndex < lastOf(*cursor.DomainList)) {
            ++cursor.DomainIndex;
            const auto& domain = (*cursor.DomainList)[static_cast<std::size_t>(cursor.DomainIndex)];
            cursor.Domain = domain.name;
            cursor.MachineList = &domain.children;
            // Set to -1 so the continued pass steps to 0. It shows the domain's first machine, or
            // moves on at once when the domain has none.
            cursor.MachineIndex = -1;
            continue;
        }
        if (cursor.ProviderIndex < lastOf(providers_)) {
            ++cursor.ProviderIndex;
            const auto& provider = providers_[static_cast<std::size_t>(cursor.ProviderIndex)];
            cursor.Provider = provider.name;
            cursor.DomainList = &provider.children;
            cursor.DomainIndex = -1;
            // An empty list makes the machine step fail at once, so the next pass reaches the new
            // provider's first domain.
            static const EnumNetList kNoMachines;
            cursor.MachineList = &kNoMachines;
            cursor.MachineIndex = -1;
            continue;
        }
        return false;
    }
}

void ZynEnumNet::FindClose(EnumNetCursor& cursor) const {
    // Resets every field to its default value.
    cursor = EnumNetCursor{};
}

}  // namespace qs::zyn
