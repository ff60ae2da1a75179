#pragma once
// Account lookups, group-walk administrator checks, the accounts that have profiles, and
// registry access to a computer with alternate credentials.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Win32.h"
#include "platform/host/SecretStore.h"
#include "zyn/Registry.h"
#include "zyn/SecurityId.h"

namespace qs::zyn {

// Tries "account" on the system, then "system\account" on the local computer, then
// "system\account" on the system; the found SID's type must be one of `types`.
bool LookupSidOfAccount(std::string_view systemName, std::string_view accountName, SidTypeSet types, Sid& sid,
                        std::string& referencedDomain);
bool GetAccountSidString(std::string_view systemName, std::string_view accountName, std::string& sidText);

// Whether the account belongs, directly or through nested groups, to a group of the class.
bool IsMemberOfClass(std::string_view serverName, std::string_view accountName, int accountClass);
// Whether the operator (the last logged-on user of the local computer) administers the machine.
bool HasAdministratorRights(std::string_view machineName);
// Names (or DOMAIN\names) of the accounts with profiles on the machine, less the comma-separated exclusions.
bool GetProfileUserNames(std::string_view machineName, std::vector<std::string>& names, bool withDomain,
                         std::string_view exclusions);

// Builds a self-relative security descriptor whose DACL allows the added accounts.
class SelfRelativeSecurityDescriptorBuilder {
public:
    virtual ~SelfRelativeSecurityDescriptorBuilder() = default;
    bool AddAllowed(std::string_view accountName, std::uint32_t accessMask);
    virtual bool Build(std::vector<std::uint8_t>& descriptor);

private:
    struct Entry {
        std::string name;
        std::uint32_t mask;
        Sid sid;
    };
    std::vector<Entry> allowed_;
    std::vector<Entry> denied_;
};

inline constexpr const char* kProbeKey =
    "Software\\{093335D4-182B-400F-BAD6-85AB762F0938-6EF1B0F8-C38E-49DA-B88B-509159551384}";

// Creates and deletes the probe key below the accessor's root; hands out the root on success.
bool ProbeWriteAccess(ZynRegistry& registry, platform::HKey& root);
// Connects HKEY_LOCAL_MACHINE of the machine (access KEY_READ|KEY_WRITE) and hands out the
// connected root, which then belongs to the caller.
bool TestRegistryAccess(std::string_view machineName, bool skipProbe, platform::HKey& root);

// One entry of the list ConnectWithCredentials tries in turn. Not the stored credential row
// (AlternateCredentials.h): the two once shared a name, and the linker merged their inline
// constructors.
struct AltCredentialsEntry {
    bool enabled = false;
    std::string userName;                 // at most 80 characters
    platform::host::SecretText password;  // at most 80 characters; may be one of the password markers
};

// The operator's own access first; then each credential in turn over a new connection.
// index: the credential that worked, -1 when none was needed or none worked.
bool ConnectWithCredentials(std::string_view machineName, platform::HKey& root,
                            const std::vector<AltCredentialsEntry>& credentials, bool skipProbe, int& index);
// used: whether the credential was needed.
[[nodiscard]] bool ConnectWithCredential(std::string_view machineName, platform::HKey& root, bool enabled,
                                         bool skipProbe, const platform::host::SecretText& password,
                                         const std::string& userName, bool& used);

}  // namespace qs::zyn
