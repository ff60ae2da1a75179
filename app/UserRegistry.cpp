/*
 * Keeps the current user's registry branch as an in-memory tree of RegNode, loaded once from a
 * .reg file, and answers the Registry calls against that tree. Each call takes mutex_, then turns
 * its HKey into a Handle through resolve: the predefined current-user key maps to the root, and
 * opened keys come from handles_. The call then checks the handle's access bits and works on the
 * tree. Each call that changes the tree ends in save, which writes the whole tree back out, so
 * after a successful change the file matches memory.
 */
#include "app/UserRegistry.h"

#include <chrono>
#include <fstream>

#include "platform/formats/AsciiCase.h"
#include "platform/formats/RegFile.h"
#include "platform/host/AtomicFile.h"
#include "platform/host/HostSystem.h"

namespace qs::app {

namespace fs = std::filesystem;
using namespace qs::platform;
using platform::RegNode;

namespace {
// The only top-level key the file may hold. The constructor strips it from every loaded path and
// save puts it back on every exported one.
constexpr const char* kRoot = "HKEY_CURRENT_USER";
}

UserRegistry::UserRegistry(fs::path file) : file_(std::move(file)) {
    std::error_code ec;
    // A missing file is not an error: the tree stays empty and the first save creates the file.
    if (!fs::exists(file_, ec)) return;
    try {
        const platform::RegFile reg = platform::readRegFile(file_);
        for (const auto& key : reg.keys) {
            auto parts = platform::splitKeyPath(key.path);
            // The root name is compared ignoring case. Any other root fails the whole load rather
            // than dropping just that key.
            if (!platform::equalsNoCase(parts.front(), kRoot))
                throw platform::RegFileError(file_.string(), key.line,
                                             "only HKEY_CURRENT_USER keys belong here");
            // The root name is dropped, so "HKEY_CURRENT_USER\Software\X" is applied at Software\X
            // below root_.
            platform::applyRegKey(root_, {parts.begin() + 1, parts.end()}, key);
        }
    } catch (const platform::RegFileError& e) {
        // On a parse error, the keys applied so far are discarded with a fresh empty root. The
        // flag makes the next save move the unreadable file aside instead of overwriting it.
        loadError_ = e.what();
        corruptFileKept_ = true;
        root_ = std::make_shared<RegNode>();
    }
}

fs::path UserRegistry::defaultFile() {
    const auto xdg = host::EnvironmentVariable("XDG_CONFIG_HOME");
    const auto home = host::EnvironmentVariable("HOME");
    // An empty XDG_CONFIG_HOME counts as unset. With HOME=/home/u and no XDG value, the result is
    // /home/u/.config/…/UserRegistry.reg; with neither variable set, the base is "./.config".
    const fs::path base = xdg && !xdg->empty() ? fs::path(*xdg) : fs::path(home.value_or(".")) / ".config";
    return base / "Quillsend" / "UserRegistry.reg";
}

Status UserRegistry::save() {
    std::error_code ec;
    // A failure here is not checked; the atomic write below reports it instead.
    fs::create_directories(file_.parent_path(), ec);
    if (corruptFileKept_) {
        // The suffix is the clock's raw tick count, so each file moved aside gets its own name,
        // such as "UserRegistry.reg.corrupt-<ticks>".
        const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
        fs::rename(file_, file_.string() + ".corrupt-" + std::to_string(stamp), ec);
        if (ec) return kErrorAccessDenied;  // never overwrite what could not be read
        // The flag is cleared only after the rename succeeds, so a failed rename makes every later
        // save fail too rather than write over the file.
        corruptFileKept_ = false;
    }
    platform::RegFile reg;
    // Each top-level child is exported as its own subtree under the restored root name, which
    // reverses the stripping done at load.
    for (const auto& child : root_->children)
        platform::exportRegKeys(*child, std::string(kRoot) + "\\" + child->name, reg.keys);
    const auto bytes = platform::writeRegFile(reg);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // A truthy result from the write counts as failure. The change already made in memory stays
    // either way.
    if (host::WriteFileAtomically(file_, text)) return kErrorAccessDenied;
    return 0;
}

// The caller holds mutex_. Other predefined keys are refused as not supported. An opened handle
// whose node has its deleted flag set still exists, but it yields kErrorKeyDeleted.
Status UserRegistry::resolve(HKey key, Handle& handle) {
    if (key == kHkeyCurrentUser) {
        handle = {root_, kKeyAllAccess};
        return 0;
    }
    if (isPredefinedKey(key)) return kErrorNotSupported;
    const auto it = handles_.find(key);
    if (it == handles_.end()) return kErrorInvalidHandle;
    handle = it->second;
    return handle.node->deleted ? kErrorKeyDeleted : 0;
}

Status UserRegistry::connectRegistry(const std::string& machineName, HKey root, HKey& result) {
    result = 0;
    // Only the local machine (an empty name) and the current-user root connect. The result is the
    // predefined key itself, so no handle is allocated and closeKey on it does nothing.
    if (!machineName.empty()) return kErrorNotSupported;  // the user's own branch only
    if (root != kHkeyCurrentUser) return kErrorNotSupported;
    result = kHkeyCurrentUser;
    return 0;
}

Status UserRegistry::openKey(HKey parent, const std::string& subKey, std::uint32_t samDesired, HKey& result) {
    result = 0;
    std::lock_guard lock(mutex_);
    Handle h;
    if (Status s = resolve(parent, h)) return s;
    // The path is looked up relative to the parent's node. If it is not found, no handle is
    // allocated.
    auto node = platform::findKey(h.node, platform::splitKeyPath(subKey));
    if (!node) return kErrorFileNotFound;
    // Handle numbers only increase from nextHandle_ and are never reused within one registry.
    result = nextHandle_++;
    // The requested access is stored as asked, without comparing it to the parent's access.
    handles_[result] = {node, samDesired};
    return 0;
}

Status UserRegistry::createKey(HKey parent, const std::string& subKey, std::uint32_t samDesired,
                               const std::vector<std::uint8_t>*, HKey& result, bool* created) {
    result = 0;
    std::lock_guard lock(mutex_);
    Handle h;
    if (Status s = resolve(parent, h)) return s;
    const auto path = platform::splitKeyPath(subKey);
    auto node = platform::findKey(h.node, path);
    // Reports whether the key was missing before this call.
    if (created) *created = !node;
    if (!node) {
        // Creating a key needs the create-subkey right on the parent; opening an existing key
        // through createKey does not.
        if (!(h.access & kKeyCreateSubKey)) return kErrorAccessDenied;
        node = platform::createKeyPath(h.node, path);
        // Only a new key is saved. If the save fails, the new nodes stay in memory but no handle
        // is returned.
        if (Status s = save()) return s;
    }
    result = nextHandle_++;
    handles_[result] = {node, samDesired};
    return 0;
}

Status UserRegistry::closeKey(HKey key) {
    // Predefined keys close without the lock and without touching handles_. An unknown or already
    // closed handle gives kErrorInvalidHandle.
    if (isPredefinedKey(key)) return 0;
    std::lock_guard lock(mutex_);
    return handles_.erase(key) ? 0 : kErrorInvalidHandle;
}

Status UserRegistry::enumKey(HKey key, std::uint32_t index, std::string& name) {
    std::lock_guard lock(mutex_);
    Handle h;
    if (Status s = resolve(key, h)) return s;
    if (!(h.access & kKeyEnumerateSubKeys)) return kErrorAccessDenied;
    // The index follows the children's stored order. Callers count up from 0 until
    // kErrorNoMoreItems.
    if (index >= h.node->children.size()) return kErrorNoMoreItems;
    name = h.node->children[index]->name;
    return 0;
}

Status UserRegistry::enumValue(HKey key, std::uint32_t index, std::string& name, RegValue& value) {
    std::lock_guard lock(mutex_);
    Handle h;
    if (Status s = resolve(key, h)) return s;
    if (!(h.access & kKeyQueryValue)) return kErrorAccessDenied;
    if (index >= h.node->values.size()) return kErrorNoMoreItems;
    name = h.node->values[index].first;
    value = h.node->values[index].second;
    return 0;
}

Status UserRegistry::queryInfoKey(HKey key, RegKeyInfo& info) {
    std::lock_guard lock(mutex_);
    Handle h;
    if (Status s = resolve(key, h)) return s;
    // No access bit is needed to read the key's info.
    info = h.node->info();
    return 0;
}

Status UserRegistry::queryValue(HKey key, const std::string& valueName, RegValue& value) {
    std::lock_guard lock(mutex_);
    Handle h;
    if (Status s = resolve(key, h)) return s;
    if (!(h.access & kKeyQueryValue)) return kErrorAccessDenied;
    const RegValue* v = h.node->value(valueName);
    if (!v) return kErrorFileNotFound;
    value = *v;
    return 0;
}

Status UserRegistry::setValue(HKey key, const std::string& valueName, const RegValue& value) {
    std::lock_guard lock(mutex_);
    Handle h;
    if (Status s = resolve(key, h)) return s;
    if (!(h.access & kKeySetValue)) return kErrorAccessDenied;
    // The tree changes before saving, so a failed save leaves memory ahead of the file until the
    // next successful save.
    h.node->setValue(valueName, value);
    return save();
}

Status UserRegistry::deleteValue(HKey key, const std::string& valueName) {
    std::lock_guard lock(mutex_);
    Handle h;
    if (Status s = resolve(key, h)) return s;
    if (!(h.access & kKeySetValue)) return kErrorAccessDenied;
    if (!h.node->removeValue(valueName)) return kErrorFileNotFound;
    return save();
}

Status UserRegistry::deleteKey(HKey parent, const std::string& subKey) {
    std::lock_guard lock(mutex_);
    Handle h;
    if (Status s = resolve(parent, h)) return s;
    const auto path = platform::splitKeyPath(subKey);
    // An empty path would name the parent itself.
    if (path.empty()) return kErrorInvalidParameter;
    // For "A\B\C", the owner is looked up at A\B and then its child C is taken.
    auto owner = platform::findKey(h.node, {path.begin(), path.end() - 1});
    auto node = owner ? owner->child(path.back()) : nullptr;
    if (!node) return kErrorFileNotFound;
    // Only keys without subkeys are deleted; a key with children is refused as access denied
    // rather than deleted recursively.
    if (!node->children.empty()) return kErrorAccessDenied;
    owner->removeChild(path.back());
    return save();
}

// Hive files cannot be loaded into or unloaded from this file-backed branch.
Status UserRegistry::loadKey(HKey, const std::string&, const std::string&) {
    return kErrorNotSupported;
}
Status UserRegistry::unloadKey(HKey, const std::string&) {
    return kErrorNotSupported;
}

}  // namespace qs::app
