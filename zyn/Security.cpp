/*
 * Looks up accounts and their SIDs, decides group and administrator membership, lists the users
 * that have profiles on a computer, and connects to a computer's registry, optionally trying
 * alternate credentials. Where a probe runs, ProbeWriteAccess builds a self-relative descriptor
 * granting full access to the administrators and system accounts, creates a probe key with it and
 * deletes it again. TestRegistryAccess hands a connected root to its caller, and
 * ConnectWithCredentials retries it after each alternate logon. Most failures return false and
 * record their reason through the last-error functions.
 */
#include "zyn/Security.h"

#include <algorithm>
#include <set>

#include "platform/LastOsError.h"
#include "platform/formats/AsciiCase.h"
#include "zyn/LastError.h"
#include "zyn/MachineName.h"
#include "zyn/NetApi.h"
#include "zyn/PlatformAccess.h"
#include "zyn/UserProfile.h"

namespace qs::zyn {
namespace {

using platform::HKey;
using platform::kErrorSuccess;
using platform::Status;

// User name and password are cut to this many characters before use.
constexpr std::size_t kCredentialTextLimit = 80;

std::string lower(std::string_view text) {
    return platform::toLower(text);
}

// Both strings are lowercased on every comparison, so a set ordered this way treats "Users" and
// "USERS" as one group.
struct NoCaseLess {
    bool operator()(const std::string& a, const std::string& b) const { return lower(a) < lower(b); }
};

using GroupSet = std::set<std::string, NoCaseLess>;

// Gathers the account's local and global groups into one case-insensitive set, then walks
// depth-first: a group whose SID is of the class, or that leads to one through its own groups,
// ends the search with true. walked is shared by every level of the recursion.
bool memberOfClass(std::string_view server, std::string_view account, int accountClass, GroupSet& walked) {
    std::vector<std::string> found;
    GetUserLocalGroups(server, account, found);
    GetUserGroups(server, account, found);
    const GroupSet groups(found.begin(), found.end());
    for (const auto& group : groups) {
        // Nested groups may form a cycle; each group is walked once.
        if (!walked.insert(group).second) continue;
        Sid sid;
        std::string domain;
        // A group whose SID cannot be looked up is skipped rather than failing the search.
        if (!LookupSidOfAccount(server, group, kGroupSidTypes, sid, domain)) continue;
        if (SidIsOfClass(sid, accountClass) || memberOfClass(server, group, accountClass, walked))
            return true;
    }
    return false;
}

// Stores little-endian at the given offset; the vector must already be large enough.
void putUint16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void putUint32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

// ---- accounts ---------------------------------------------------------------------------

bool LookupSidOfAccount(std::string_view systemName, std::string_view accountName, SidTypeSet types, Sid& sid,
                        std::string& referencedDomain) {
    std::string system = ExcludeUncPrefix(systemName);
    // An empty or "." system is replaced by this computer's name before the name check.
    if ((system.empty() || system == ".") && !ReadPlatformComputerName(system)) return false;
    if (!CheckMachineName(system)) return false;
    const std::string account(accountName);
    struct Form {
        std::string system;
        std::string account;
        const char* wrongTypeText;
    };
    // Tried in order: the bare account on the system, the system-qualified account on the local
    // computer, then the qualified account on the system; the first lookup whose SID type is in
    // the set wins.
    const Form forms[] = {
        {system, account, "LookupAccountNamev1 returned the wrong type of SID"},
        {".", system + "\\" + account, "LookupAccountNamev2 returned the wrong type of SID"},
        {system, system + "\\" + account, "LookupAccountNamev3 returned the wrong type of SID"},
    };
    for (std::size_t i = 0; i < std::size(forms); ++i) {
        const Form& form = forms[i];
        platform::AccountLookup result;
        const Status status = PlatformSecurity().lookupAccountName(form.system, form.account, result);
        if (status != kErrorSuccess) {
            // Only the last form's failure code is recorded; a wrong SID type from any form
            // records a message and moves on.
            if (i == 2) RecordErrorCode(status, true);
            continue;
        }
        if (!types.contains(result.use)) {
            RecordErrorMessage(form.wrongTypeText, false, ERR_CUSTOM_MESSAGE);
            continue;
        }
        sid = result.sid;
        referencedDomain = result.referencedDomain.substr(0, 1024);
        return true;
    }
    return false;
}

bool GetAccountSidString(std::string_view systemName, std::string_view accountName, std::string& sidText) {
    Sid sid;
    std::string domain;
    return LookupSidOfAccount(systemName, accountName, kUserSidTypes, sid, domain) &&
           SidToString(sid, sidText);
}

bool IsMemberOfClass(std::string_view serverName, std::string_view accountName, int accountClass) {
    GroupSet walked;
    return memberOfClass(serverName, accountName, accountClass, walked);
}

bool HasAdministratorRights(std::string_view machineName) {
    // Where the operator has no Windows logon of this computer's own (Linux), the computer itself
    // says whether the account this program presents to it is one of its administrators.
    bool administrator = false;
    const Status asked = PlatformNetApi().callerIsAdministrator(IncludeUncPrefix(machineName), administrator);
    // Any answer other than not-supported is final: an error is recorded and gives false, success
    // gives the computer's answer.
    if (asked != platform::kErrorNotSupported) {
        if (asked != kErrorSuccess) RecordErrorCode(asked);
        return asked == kErrorSuccess && administrator;
    }
    std::string user;
    std::string domain;
    // Fallback: the user last logged on here is looked up on the domain controller, which needs
    // this machine to be a domain member.
    if (!GetLastLoggedOnUser("", user, domain)) return false;
    std::string dc;
    if (!IsDomainMember(machineName) || !GetDcName("", dc)) return false;
    Sid sid;
    std::string userDomain;
    if (!LookupSidOfAccount(dc, user, kUserSidTypes, sid, userDomain)) return false;
    if (SidIsOfClass(sid, acAdministrators)) return true;
    // Membership is checked on the machine with the domain-qualified name, then on the controller
    // with the bare name.
    return IsMemberOfClass(machineName, userDomain + "\\" + user, acAdministrators) ||
           IsMemberOfClass(dc, user, acAdministrators);
}

bool GetProfileUserNames(std::string_view machineName, std::vector<std::string>& names, bool withDomain,
                         std::string_view exclusions) {
    std::vector<std::string> sids;
    const bool found = GetProfileSids(sids, machineName);
    // Wrapping the list in commas makes only whole names match: "Admin,Guest" becomes
    // ",admin,guest,", so "guest" is excluded but "gue" is not.
    const std::string excluded = "," + lower(exclusions) + ",";
    const std::string system = IncludeUncPrefix(machineName);
    for (const auto& text : sids) {
        Sid sid;
        if (!StringToSid(text, sid)) continue;
        platform::AccountLookup account;
        const Status status = PlatformSecurity().lookupAccountSid(system, sid, account);
        if (status != kErrorSuccess) {
            RecordErrorCode(status);
            continue;
        }
        if (!exclusions.empty() && excluded.find("," + lower(account.name) + ",") != std::string::npos)
            continue;
        names.push_back(withDomain ? account.referencedDomain + "\\" + account.name : account.name);
    }
    // Names are appended without clearing the list, and the result says whether the profile SIDs
    // were read, not whether any name was added.
    return found;
}

// ---- security descriptor ----------------------------------------------------------------

bool SelfRelativeSecurityDescriptorBuilder::AddAllowed(std::string_view accountName,
                                                       std::uint32_t accessMask) {
    // A name already added, compared without case, is refused before any lookup.
    const std::string wanted = lower(accountName);
    if (std::any_of(allowed_.begin(), allowed_.end(),
                    [&](const Entry& e) { return lower(e.name) == wanted; }))
        return false;
    platform::AccountLookup result;
    // Looked up on the local computer; the OS error is set so the caller can record it.
    const Status status = PlatformSecurity().lookupAccountName("", std::string(accountName), result);
    if (status != kErrorSuccess) {
        platform::SetLastOsError(status);
        return false;
    }
    allowed_.push_back({std::string(accountName), accessMask, result.sid});
    return true;
}

bool SelfRelativeSecurityDescriptorBuilder::Build(std::vector<std::uint8_t>& descriptor) {
    constexpr std::size_t kDescriptorHeader = 20;
    constexpr std::size_t kAclHeader = 8;
    constexpr std::uint8_t kAceAllowed = 0;
    constexpr std::uint8_t kAceDenied = 1;
    constexpr std::uint32_t kControl =
        0x0001 | 0x0002 | 0x0004 | 0x8000;  // owner/group defaulted, DACL present, self-relative

    // Reserves 16 bytes per entry plus its SID bytes; with no entries the size is 0, below the ACL
    // header, and Build fails.
    std::size_t aclSize = (allowed_.size() + denied_.size()) * 16;
    for (const auto* list : {&allowed_, &denied_})
        for (const auto& entry : *list) aclSize += entry.sid.toBytes().size();
    // The ACL size field is 16 bits, so a larger size cannot be stored.
    if (aclSize < kAclHeader || aclSize > 0xFFFF) {
        platform::SetLastOsError(platform::kErrorInvalidParameter);
        return false;
    }
    std::vector<std::uint8_t> out(kDescriptorHeader + aclSize, 0);
    out[0] = 1;  // revision
    putUint16(out, 2, kControl);
    // The DACL directly follows the 20-byte header.
    putUint32(out, 16, kDescriptorHeader);  // DACL offset; owner, group and SACL stay 0
    const std::size_t acl = kDescriptorHeader;
    out[acl] = 2;  // ACL_REVISION
    putUint16(out, acl + 2, static_cast<std::uint32_t>(aclSize));
    putUint16(out, acl + 4, static_cast<std::uint32_t>(allowed_.size() + denied_.size()));
    std::size_t at = acl + kAclHeader;
    auto addAce = [&](std::uint8_t type, const Entry& entry) {
        const auto sidBytes = entry.sid.toBytes();
        out[at] = type;
        out[at + 1] = 0;  // no inheritance flags
        // Each ACE is an 8-byte header of type, flags, size and mask followed by the SID, so its
        // size is 8 plus the SID length.
        putUint16(out, at + 2, static_cast<std::uint32_t>(8 + sidBytes.size()));
        putUint32(out, at + 4, entry.mask);
        std::copy(sidBytes.begin(), sidBytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 8));
        at += 8 + sidBytes.size();
    };
    // Allowed entries are written before denied ones; reserved bytes left over at the end stay
    // zero.
    for (const auto& entry : allowed_) addAce(kAceAllowed, entry);
    for (const auto& entry : denied_) addAce(kAceDenied, entry);
    descriptor = std::move(out);
    return true;
}

// ---- registry access with credentials ---------------------------------------------------

bool ProbeWriteAccess(ZynRegistry& registry, HKey& root) {
    SelfRelativeSecurityDescriptorBuilder builder;
    std::vector<std::uint8_t> descriptor;
    if (!builder.AddAllowed("ADMINISTRATORS", platform::kKeyAllAccess) ||
        !builder.AddAllowed("SYSTEM", platform::kKeyAllAccess) || !builder.Build(descriptor)) {
        RecordLastOSError();
        return false;
    }
    // Creating the key shows write access; it is then closed and deleted from the root so that
    // nothing is left behind.
    Status status = registry.OpenKeyEx(kProbeKey, true, &descriptor);
    if (status != kErrorSuccess) {
        // On either failure the accessor disconnects, closing a remote root, and root is left
        // unchanged.
        registry.Disconnect();
        RecordErrorCode(status);
        return false;
    }
    registry.CloseKey();
    status = PlatformRegistry().deleteKey(registry.RootKey(), kProbeKey);
    if (status != kErrorSuccess) {
        registry.Disconnect();
        RecordErrorCode(status);
        return false;
    }
    root = registry.RootKey();
    return true;
}

bool TestRegistryAccess(std::string_view machineName, bool skipProbe, HKey& root) {
    ZynRegistry reg(platform::kKeyRead | platform::kKeyWrite);
    reg.Disconnect();
    // Set before connecting because ConnectTo opens the current root's counterpart on the named
    // computer.
    reg.SetRootKey(platform::kHkeyLocalMachine);
    if (!reg.ConnectTo(IncludeUncPrefix(machineName))) return false;
    bool ok = false;
    OsKind kind = osUnknown;
    // The probe runs only when the local platform is not NT; with skipProbe it is skipped only
    // when the remote OS kind is read and is not Vista.
    if (IsLocalNtPlatform()) {
        ok = true;
    } else if (skipProbe && !(GetRootOsKind(reg.RootKey(), kind) && kind == osVista)) {
        ok = true;
    } else {
        HKey probed = 0;
        ok = ProbeWriteAccess(reg, probed);
    }
    // On failure reg still owns any connection and its destructor closes it.
    if (!ok) return false;
    root = reg.RootKey();
    // The connected root now belongs to the caller.
    reg.Release(false);
    return true;
}

bool ConnectWithCredentials(std::string_view machineName, HKey& root,
                            const std::vector<AltCredentialsEntry>& credentials, bool skipProbe, int& index) {
    index = -1;
    // The current logon is tried first; index stays -1 when that succeeds or when nothing works.
    bool connected = TestRegistryAccess(machineName, skipProbe, root);
    if (connected) return true;
    for (std::size_t i = 0; i < credentials.size(); ++i) {
        const AltCredentialsEntry& credential = credentials[i];
        // Any existing connection to the machine is cancelled before logging on with the next
        // credential.
        CancelConnection(machineName, true);
        std::string failure;
        if (!ConnectMachine(machineName, credential.userName, credential.password, 0, failure)) {
            RecordErrorMessage(failure, false, ERR_CUSTOM_MESSAGE);
            continue;
        }
        connected = TestRegistryAccess(machineName, skipProbe, root);
        if (connected) {
            index = static_cast<int>(i);
            break;
        }
    }
    return connected;
}

bool ConnectWithCredential(std::string_view machineName, HKey& root, bool enabled, bool skipProbe,
                           const platform::host::SecretText& password, const std::string& userName,
                           bool& used) {
    std::vector<AltCredentialsEntry> credentials(1);
    credentials[0].enabled = enabled;
    credentials[0].userName = userName.substr(0, kCredentialTextLimit);
    credentials[0].password.assign(password.reveal().substr(0, kCredentialTextLimit));
    int index = -1;
    const bool connected = ConnectWithCredentials(machineName, root, credentials, skipProbe, index);
    // used is written only on success: true when the given credential made the connection, false
    // when the current logon already worked.
    if (connected) used = index == 0;
    return connected;
}

}  // namespace qs::zyn
