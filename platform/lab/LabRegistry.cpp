/*
 * Simulates registry calls on the lab's computers. Each handle handed out maps to a KeyHandle with
 * the computer, a node in its tree, the access mask, the root, the path from that root and whether
 * it came from a remote connection. Predefined roots are not stored; they are rebuilt on the
 * operator computer each time they are used. Key calls resolve their handle, let an active script
 * answer, check rights and faults, and then work on the tree under the computer's mutex. Loaded
 * hives are listed per computer, and their files are counted in the lab's shared inUse map.
 */
#include <algorithm>

#include "platform/formats/RegFile.h"
#include "platform/lab/LabBackends.h"

namespace qs::platform::lab {

namespace fs = std::filesystem;

namespace {

// Joins the parts with single backslashes; for example {"SOFTWARE","Classes"} gives
// SOFTWARE\Classes, and an empty list gives "".
std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "\\") + p;
    return out;
}

// Used only for journal text; roots other than these two are shown by their number.
std::string rootName(HKey root) {
    if (root == kHkeyLocalMachine) return "HKEY_LOCAL_MACHINE";
    if (root == kHkeyUsers) return "HKEY_USERS";
    return "root " + std::to_string(root);
}

}  // namespace

// Leading backslashes are stripped, so "\\PC01" and "PC01" reach the same computer. An empty name
// means the local computer: the predefined root itself is handed back. The script is asked before
// any fault or access check, so a scripted answer overrides them all. For a remote computer the
// checks run in this order: the computer exists, enter, offline or registry fault, remote registry
// served, root is HKLM or HKU, and registry access.
Status LabRegistry::connectRegistry(const std::string& machineName, HKey root, HKey& result) {
    result = 0;
    std::string name = machineName;
    while (!name.empty() && name.front() == '\\') name.erase(0, 1);
    auto c = name.empty() ? nullptr : lab_.computer(name);
    if (lab_.script.active()) {
        // With no name, the journal records the operator computer as the one reached.
        const auto reached = name.empty() ? lab_.operatorComputer() : c;
        if (auto s = scripted(lab_, "RegConnectRegistry", machineName, reached.get(), rootName(root)))
            return *s;
    }
    if (name.empty()) {
        if (!isPredefinedKey(root)) return kErrorInvalidHandle;
        result = root;
        return 0;
    }
    if (!c) return kErrorBadNetpath;
    if (Status s = lab_.enter(c.get(), "RegConnectRegistry")) return s;
    const auto& faults = c->config.faults;
    if (faults.offline || faults.registry == "unreachable") return kErrorBadNetpath;
    if (faults.registry == "refused") return kErrorAccessDenied;
    {
        std::lock_guard lock(c->mutex);
        // The computer mutex is held only for this check and is taken again below when the handle
        // is added.
        if (!c->servesRemoteRegistry()) return kErrorBadNetpath;
    }
    if (root != kHkeyLocalMachine && root != kHkeyUsers) return kErrorInvalidHandle;
    if (!lab_.allowed(*c, c->config.accessRegistry, lab_.identityFor(*c))) return kErrorAccessDenied;
    std::lock_guard lock(c->mutex);
    result = add({c, root == kHkeyUsers ? c->hku : c->hklm, kKeyAllAccess, root, {}, true});
    return 0;
}

// Predefined keys become handles on the operator computer that are not remote and have full
// access. HKEY_CURRENT_USER maps to HKU\<logged-on SID> and gives file-not-found when nobody is
// logged on or that key is missing. HKEY_CLASSES_ROOT and HKEY_CURRENT_CONFIG map to fixed HKLM
// paths, which are created when absent.
Status LabRegistry::resolve(HKey key, KeyHandle& handle) {
    if (isPredefinedKey(key)) {
        auto c = lab_.operatorComputer();
        if (!c) return kErrorInvalidHandle;
        std::lock_guard lock(c->mutex);
        switch (key) {
            case kHkeyLocalMachine:
                handle = {c, c->hklm, kKeyAllAccess, kHkeyLocalMachine, {}, false};
                return 0;
            case kHkeyUsers:
                handle = {c, c->hku, kKeyAllAccess, kHkeyUsers, {}, false};
                return 0;
            case kHkeyCurrentUser: {
                if (!c->loggedOnSid) return kErrorFileNotFound;
                const std::string sid = c->loggedOnSid->toString();
                handle = {c, findKey(c->hku, {sid}), kKeyAllAccess, kHkeyUsers, {sid}, false};
                return handle.node ? 0 : kErrorFileNotFound;
            }
            case kHkeyClassesRoot:
            case kHkeyCurrentConfig: {
                std::vector<std::string> path =
                    key == kHkeyClassesRoot ? std::vector<std::string>{"SOFTWARE", "Classes"}
                                            : std::vector<std::string>{"SYSTEM", "CurrentControlSet",
                                                                       "Hardware Profiles", "Current"};
                handle = {c, createKeyPath(c->hklm, path), kKeyAllAccess, kHkeyLocalMachine, path, false};
                return 0;
            }
            default:
                return kErrorInvalidHandle;
        }
    }
    // The handle is copied out under mutex_, so a later closeKey does not disturb a call already
    // working with it.
    std::lock_guard lock(mutex_);
    const auto it = handles_.find(key);
    if (it == handles_.end()) return kErrorInvalidHandle;
    handle = it->second;
    return 0;
}

// Handle numbers come from the shared lab state; the table itself is guarded by mutex_.
HKey LabRegistry::add(KeyHandle handle) {
    const HKey h = lab_.newHandle();
    std::lock_guard lock(mutex_);
    handles_.emplace(h, std::move(handle));
    return h;
}

// Local handles may always write. Remote ones are refused when the registry is marked read-only or
// when the identity lacks registry access.
bool LabRegistry::mayWrite(const KeyHandle& h) {
    if (!h.remote) return true;
    if (h.computer->config.faults.registryReadOnly) return false;
    return lab_.allowed(*h.computer, h.computer->config.accessRegistry, lab_.identityFor(*h.computer));
}

namespace {

// KEY_WOW64_32KEY on a 64-bit computer reads SOFTWARE through its 32-bit view.
void redirectWow64(const std::shared_ptr<RegNode>& hklm, std::vector<std::string>& path) {
    // Only paths under SOFTWARE are redirected, and not those already naming Wow6432Node or
    // Classes. Nothing changes on a computer without SOFTWARE\Wow6432Node. For example,
    // SOFTWARE\Vendor becomes SOFTWARE\Wow6432Node\Vendor.
    if (path.empty() || !equalsNoCase(path[0], "SOFTWARE")) return;
    if (path.size() > 1 && (equalsNoCase(path[1], "Wow6432Node") || equalsNoCase(path[1], "Classes"))) return;
    if (!findKey(hklm, {"SOFTWARE", "Wow6432Node"})) return;
    path.insert(path.begin() + 1, "Wow6432Node");
}

}  // namespace

// This is the shared body of openKey and createKey. The new path is the parent's path plus the
// split subkey, so the handle records where it sits below its root; for example, a parent at
// SOFTWARE with subkey "A\B" yields SOFTWARE, A, B.
Status LabRegistry::open(HKey parent, const std::string& subKey, std::uint32_t sam, bool create, HKey& result,
                         bool* created, std::string_view detail) {
    result = 0;
    KeyHandle p;
    if (Status s = resolve(parent, p)) return s;
    if (lab_.script.active()) {
        std::vector<std::string> path = p.path;
        for (auto& part : splitKeyPath(subKey)) path.push_back(std::move(part));
        if (auto s = scripted(lab_, create ? "RegCreateKeyEx" : "RegOpenKeyEx", "", p.computer.get(),
                              joined(path), detail))
            return *s;
    }
    // A leading backslash is rejected only after the script has had its chance to answer.
    if (!subKey.empty() && subKey.front() == '\\') return kErrorBadPathname;
    if (Status s = lab_.enter(p.computer.get(), create ? "RegCreateKeyEx" : "RegOpenKeyEx")) return s;
    // Creating needs create-subkey rights on the parent and, for remote handles, write permission.
    if (create && (!(p.access & kKeyCreateSubKey) || !mayWrite(p))) return kErrorAccessDenied;
    auto& c = *p.computer;
    std::lock_guard lock(c.mutex);
    if (p.node->deleted) return kErrorKeyDeleted;
    std::vector<std::string> path = p.path;
    for (auto& part : splitKeyPath(subKey)) path.push_back(std::move(part));
    // HKU handles look up from the hku tree and all others from hklm; the classes and config roots
    // are stored under HKLM with a path, so they land in hklm too.
    const auto root = p.root == kHkeyUsers ? c.hku : c.hklm;
    // Redirection applies only below HKLM, on a 64-bit computer, when the 32-bit view flag is
    // asked for.
    if (p.root == kHkeyLocalMachine && c.config.x64 && (sam & kKeyWow64_32Key)) redirectWow64(c.hklm, path);
    auto node = findKey(root, path);
    if (created) *created = false;
    if (!node) {
        if (!create) return kErrorFileNotFound;
        // A create directly under a root may not add a new top-level key: "NEWHIVE\X" under HKLM
        // is refused, while "SOFTWARE\X" is created.
        if (p.path.empty() && path.size() >= 1 && !root->child(path[0]))
            return kErrorAccessDenied;  // no new hives
        node = createKeyPath(root, path);
        if (created) *created = true;
    }
    // The new handle keeps the access mask asked for, not the parent's, and it inherits the
    // parent's remote flag.
    result = add({p.computer, node, sam, p.root, path, p.remote});
    return 0;
}

Status LabRegistry::openKey(HKey parent, const std::string& subKey, std::uint32_t samDesired, HKey& result) {
    return open(parent, subKey, samDesired, false, result, nullptr, {});
}

Status LabRegistry::createKey(HKey parent, const std::string& subKey, std::uint32_t samDesired,
                              const std::vector<std::uint8_t>* securityDescriptor, HKey& result,
                              bool* created) {
    // The lab keeps no ACLs (rights come from machine.json "access"); the journal tells that one came.
    const std::string detail =
        securityDescriptor ? "security descriptor: " + std::to_string(securityDescriptor->size()) + " bytes"
                           : "";
    return open(parent, subKey, samDesired, true, result, created, detail);
}

// Closing a predefined key always succeeds because it never entered the table; an unknown or
// already closed handle gives invalid-handle.
Status LabRegistry::closeKey(HKey key) {
    if (isPredefinedKey(key)) return 0;
    std::lock_guard lock(mutex_);
    return handles_.erase(key) ? 0 : kErrorInvalidHandle;
}

std::size_t LabRegistry::openHandleCount() {
    std::lock_guard lock(mutex_);
    return handles_.size();
}

// The index runs over the node's children in stored order. An index at or past the count gives
// no-more-items, which is what ends a caller's enumeration loop.
Status LabRegistry::enumKey(HKey key, std::uint32_t index, std::string& name) {
    KeyHandle h;
    if (Status s = resolve(key, h)) return s;
    if (lab_.script.active()) {
        if (auto s =
                scripted(lab_, "RegEnumKeyEx", "", h.computer.get(), joined(h.path), std::to_string(index)))
            return *s;
    }
    if (!(h.access & kKeyEnumerateSubKeys)) return kErrorAccessDenied;
    if (Status s = lab_.enter(h.computer.get(), "RegEnumKeyEx")) return s;
    std::lock_guard lock(h.computer->mutex);
    if (h.node->deleted) return kErrorKeyDeleted;
    if (index >= h.node->children.size()) return kErrorNoMoreItems;
    name = h.node->children[index]->name;
    return 0;
}

// This works like enumKey but over the values, and it needs query-value rights instead of
// enumerate rights.
Status LabRegistry::enumValue(HKey key, std::uint32_t index, std::string& name, RegValue& value) {
    KeyHandle h;
    if (Status s = resolve(key, h)) return s;
    if (lab_.script.active()) {
        if (auto s =
                scripted(lab_, "RegEnumValue", "", h.computer.get(), joined(h.path), std::to_string(index)))
            return *s;
    }
    if (!(h.access & kKeyQueryValue)) return kErrorAccessDenied;
    if (Status s = lab_.enter(h.computer.get(), "RegEnumValue")) return s;
    std::lock_guard lock(h.computer->mutex);
    if (h.node->deleted) return kErrorKeyDeleted;
    if (index >= h.node->values.size()) return kErrorNoMoreItems;
    name = h.node->values[index].first;
    value = h.node->values[index].second;
    return 0;
}

// This needs query-value rights; the counts and sizes come from the node's own info.
Status LabRegistry::queryInfoKey(HKey key, RegKeyInfo& info) {
    KeyHandle h;
    if (Status s = resolve(key, h)) return s;
    if (lab_.script.active()) {
        if (auto s = scripted(lab_, "RegQueryInfoKey", "", h.computer.get(), joined(h.path))) return *s;
    }
    if (!(h.access & kKeyQueryValue)) return kErrorAccessDenied;
    std::lock_guard lock(h.computer->mutex);
    if (h.node->deleted) return kErrorKeyDeleted;
    info = h.node->info();
    return 0;
}

Status LabRegistry::queryValue(HKey key, const std::string& valueName, RegValue& value) {
    KeyHandle h;
    if (Status s = resolve(key, h)) return s;
    if (lab_.script.active()) {
        if (auto s = scripted(lab_, "RegQueryValueEx", "", h.computer.get(), valueName, joined(h.path)))
            return *s;
    }
    if (!(h.access & kKeyQueryValue)) return kErrorAccessDenied;
    if (Status s = lab_.enter(h.computer.get(), "RegQueryValueEx")) return s;
    std::lock_guard lock(h.computer->mutex);
    if (h.node->deleted) return kErrorKeyDeleted;
    const RegValue* v = h.node->value(valueName);
    if (!v) return kErrorFileNotFound;
    value = *v;
    return 0;
}

// Writing needs set-value rights and mayWrite. A key deleted through another handle meanwhile
// gives key-deleted.
Status LabRegistry::setValue(HKey key, const std::string& valueName, const RegValue& value) {
    KeyHandle h;
    if (Status s = resolve(key, h)) return s;
    if (lab_.script.active()) {
        if (auto s = scripted(lab_, "RegSetValueEx", "", h.computer.get(), valueName, joined(h.path)))
            return *s;
    }
    if (!(h.access & kKeySetValue) || !mayWrite(h)) return kErrorAccessDenied;
    if (Status s = lab_.enter(h.computer.get(), "RegSetValueEx")) return s;
    std::lock_guard lock(h.computer->mutex);
    if (h.node->deleted) return kErrorKeyDeleted;
    h.node->setValue(valueName, value);
    return 0;
}

Status LabRegistry::deleteValue(HKey key, const std::string& valueName) {
    KeyHandle h;
    if (Status s = resolve(key, h)) return s;
    if (lab_.script.active()) {
        if (auto s = scripted(lab_, "RegDeleteValue", "", h.computer.get(), valueName, joined(h.path)))
            return *s;
    }
    if (!(h.access & kKeySetValue) || !mayWrite(h)) return kErrorAccessDenied;
    if (Status s = lab_.enter(h.computer.get(), "RegDeleteValue")) return s;
    std::lock_guard lock(h.computer->mutex);
    if (h.node->deleted) return kErrorKeyDeleted;
    return h.node->removeValue(valueName) ? 0 : kErrorFileNotFound;
}

// The subkey is looked up below the handle's node. Only a key with no children may go. The root of
// a loaded hive is refused, so hives must leave through unloadKey. An empty subkey gives
// invalid-parameter.
Status LabRegistry::deleteKey(HKey parent, const std::string& subKey) {
    KeyHandle h;
    if (Status s = resolve(parent, h)) return s;
    const auto path = splitKeyPath(subKey);
    if (lab_.script.active()) {
        std::vector<std::string> full = h.path;
        full.insert(full.end(), path.begin(), path.end());
        if (auto s = scripted(lab_, "RegDeleteKey", "", h.computer.get(), joined(full))) return *s;
    }
    if (path.empty()) return kErrorInvalidParameter;
    if (!mayWrite(h)) return kErrorAccessDenied;
    if (Status s = lab_.enter(h.computer.get(), "RegDeleteKey")) return s;
    auto& c = *h.computer;
    std::lock_guard lock(c.mutex);
    if (h.node->deleted) return kErrorKeyDeleted;
    // The path is split into owner and last part; for example "A\B\C" finds A\B below the handle,
    // then removes its child C.
    std::vector<std::string> parentPath(path.begin(), path.end() - 1);
    auto owner = findKey(h.node, parentPath);
    auto node = owner ? owner->child(path.back()) : nullptr;
    if (!node) return kErrorFileNotFound;
    if (!node->children.empty()) return kErrorAccessDenied;
    const bool isHive =
        std::any_of(c.hives.begin(), c.hives.end(), [&](const HiveInfo& hv) { return hv.root == node; });
    if (isHive) return kErrorAccessDenied;
    owner->removeChild(path.back());
    return 0;
}

// Hives load only at the top of HKEY_USERS, under a single-part name. The file name is expanded,
// mapped onto the lab drive folders and must be a regular file. The result is file-not-found when
// its folder exists and path-not-found when the folder does not.
Status LabRegistry::loadKey(HKey key, const std::string& subKey, const std::string& hiveFile) {
    KeyHandle h;
    if (Status s = resolve(key, h)) return s;
    if (auto s = scripted(lab_, "RegLoadKey", "", h.computer.get(), subKey, hiveFile)) return *s;
    if (h.root != kHkeyUsers || !h.path.empty()) return kErrorInvalidParameter;
    if (subKey.empty() || subKey.find('\\') != std::string::npos) return kErrorInvalidParameter;
    auto c = h.computer;
    if (Status s = lab_.enter(c.get(), "RegLoadKey")) return s;
    if (h.remote && !lab_.allowed(*c, c->config.accessRegistry, lab_.identityFor(*c)))
        return kErrorPrivilegeNotHeld;
    const ResolvedPath file = lab_.resolveDrivePath(c, expandSystemVariables(*c, hiveFile));
    if (file.status) return file.status;
    std::error_code ec;
    if (!fs::is_regular_file(file.real, ec))
        return fs::is_directory(file.real.parent_path(), ec) ? kErrorFileNotFound : kErrorPathNotFound;
    std::lock_guard lock(c->mutex);
    // An existing key of that name, or a file already counted in use, blocks the load.
    if (c->hku->child(subKey)) return kErrorAlreadyExists;
    {
        std::lock_guard files(lab_.filesMutex);
        if (lab_.inUse[file.real.string()] > 0) return kErrorSharingViolation;
    }
    // The .reg file is parsed into a scratch tree first, so a bad file leaves HKU unchanged. Each
    // key must start with HKEY_CURRENT_USER, which is dropped: HKEY_CURRENT_USER\Software\X lands
    // at <subKey>\Software\X.
    auto root = std::make_shared<RegNode>();
    try {
        const auto reg = platform::readRegFile(file.real);
        for (const auto& k : reg.keys) {
            auto parts = splitKeyPath(k.path);
            if (!equalsNoCase(parts.front(), "HKEY_CURRENT_USER")) return kErrorBadDb;
            applyRegKey(root, {parts.begin() + 1, parts.end()}, k);
        }
    } catch (const platform::RegFileError&) {
        return kErrorBadDb;
    }
    auto mounted = c->hku->addChild(subKey);
    mounted->children = root->children;
    mounted->values = root->values;
    // Listing the hive lets deleteKey refuse its root and unloadKey find it; the file's use count
    // rises so that a second load of the same file fails.
    c->hives.push_back({subKey, mounted, file.real.string(), false});
    std::lock_guard files(lab_.filesMutex);
    ++lab_.inUse[file.real.string()];
    return 0;
}

// The hive name is matched case-insensitively. Hives marked as loaded at logon cannot be unloaded,
// and any open handle inside the hive on that computer blocks the unload.
Status LabRegistry::unloadKey(HKey key, const std::string& subKey) {
    KeyHandle h;
    if (Status s = resolve(key, h)) return s;
    if (auto s = scripted(lab_, "RegUnLoadKey", "", h.computer.get(), subKey)) return *s;
    if (h.root != kHkeyUsers || !h.path.empty()) return kErrorInvalidParameter;
    auto c = h.computer;
    if (Status s = lab_.enter(c.get(), "RegUnLoadKey")) return s;
    if (h.remote && !lab_.allowed(*c, c->config.accessRegistry, lab_.identityFor(*c)))
        return kErrorPrivilegeNotHeld;
    std::lock_guard lock(c->mutex);
    const auto hive = std::find_if(c->hives.begin(), c->hives.end(),
                                   [&](const HiveInfo& hv) { return equalsNoCase(hv.keyName, subKey); });
    if (hive == c->hives.end()) return kErrorInvalidParameter;
    if (hive->byLogon) return kErrorAccessDenied;
    {
        // Locks are taken here as the computer's mutex and then mutex_, the same order as in open,
        // where add runs under the computer's mutex.
        std::lock_guard handles(mutex_);
        const bool busy = std::any_of(handles_.begin(), handles_.end(), [&](const auto& entry) {
            const KeyHandle& k = entry.second;
            return k.computer == c && k.root == kHkeyUsers && !k.path.empty() &&
                   equalsNoCase(k.path[0], subKey);
        });
        if (busy) return kErrorAccessDenied;
    }
    c->hku->removeChild(hive->keyName);
    // The file's count is lowered and its entry removed at zero, so the same file can be loaded
    // again.
    if (!hive->realFile.empty()) {
        std::lock_guard files(lab_.filesMutex);
        if (--lab_.inUse[hive->realFile] <= 0) lab_.inUse.erase(hive->realFile);
    }
    c->hives.erase(hive);
    return 0;
}

}  // namespace qs::platform::lab
