/*
 * Serves registry calls on remote Windows computers over their winreg RPC pipe. `connectRegistry`
 * opens a session and a root key, and every key then opened below it reuses that session. Each
 * opened key is kept in `keys_` under a local handle number together with its server context
 * handle. Calls on one session are serialized by the session's mutex and record the server's
 * failure detail prefixed with its name. Predefined handles and an empty computer name stand for
 * the local registry, which answers not-supported. Text values are held as UTF-8 here and sent as
 * UTF-16LE.
 */
#include "platform/live/LiveRegistry.h"

#include <string_view>

#include "platform/LastOsError.h"
#include "platform/formats/TextEncoding.h"
#include "platform/live/rpc/Winreg.h"

namespace qs::platform::live {

namespace {

namespace winreg = rpc::winreg;

constexpr std::uint32_t kMaximumAllowed = 0x02000000;
constexpr std::uint32_t kFirstValueCapacity = 4096;
constexpr std::uint32_t kLargestValue = 0x4000000;  // what the protocol lets a server send

bool isText(std::uint32_t type) {
    return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
}

// Names whose length the protocol cannot carry are refused before they reach the wire.
Status tooLong(const std::string& text) {
    if (rpc::fitsUnicodeString(text)) return kErrorSuccess;
    SetLastOsErrorDetail("name of " + std::to_string(text.size()) +
                         " bytes is too long for the registry protocol");
    return kErrorInvalidParameter;
}

Status localRegistry() {
    SetLastOsErrorDetail("not available from Linux: the local registry");
    return kErrorNotSupported;
}

}  // namespace

// Only string types are converted, and other types pass through unchanged. Each UTF-16 unit is
// written low byte first, so "A" becomes 0x41 0x00. No terminating zero is added beyond any
// already in the data.
std::vector<std::uint8_t> registryDataToWire(std::uint32_t type, const std::vector<std::uint8_t>& data) {
    if (!isText(type)) return data;
    const std::u16string units =
        utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    std::vector<std::uint8_t> out;
    out.reserve(units.size() * 2);
    for (char16_t c : units) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

std::vector<std::uint8_t> registryDataFromWire(std::uint32_t type, const std::vector<std::uint8_t>& data) {
    if (!isText(type)) return data;
    const std::string text =
        utf16LeToUtf8(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    return {text.begin(), text.end()};
}

LiveRegistry::LiveRegistry(rpc::PipeOpener opener) : opener_(std::move(opener)) {}

std::size_t LiveRegistry::openHandleCount() {
    std::lock_guard lock(mutex_);
    return keys_.size();
}

// A predefined key can only mean the local registry, because remote roots are reached only through
// handles from `connectRegistry`. The Key is copied out so the map lock is released before any
// network call.
Status LiveRegistry::find(HKey key, Key& found) {
    if (isPredefinedKey(key)) return localRegistry();
    std::lock_guard lock(mutex_);
    const auto it = keys_.find(key);
    if (it == keys_.end()) return kErrorInvalidHandle;
    found = it->second;
    return kErrorSuccess;
}

// Handles come from an increasing counter and are never reused.
HKey LiveRegistry::add(Key key) {
    std::lock_guard lock(mutex_);
    const HKey h = next_++;
    keys_.emplace(h, std::move(key));
    return h;
}

// Holding the session mutex keeps requests from different keys on one pipe from interleaving.
// Every call rewrites the detail, clearing it when the call gives no reason.
template <class Decode>
Status LiveRegistry::run(const Key& key, std::uint16_t opnum, const std::vector<std::uint8_t>& request,
                         Decode&& decode) {
    std::string why;
    Status s;
    {
        std::lock_guard lock(key.session->mutex);
        s = rpc::invokeOperation(key.session->client, opnum, request, std::forward<Decode>(decode), why);
    }
    SetLastOsErrorDetail(why.empty() ? std::string() : key.session->server + ": " + why);
    return s;
}

Status LiveRegistry::connectRegistry(const std::string& machineName, HKey root, HKey& result) {
    result = 0;
    // An empty name means this computer.
    if (machineName.empty()) return localRegistry();
    // Only HKEY_LOCAL_MACHINE and HKEY_USERS can be opened remotely here. Any other root answers
    // invalid handle before any network work.
    std::uint16_t opnum = 0;
    if (root == kHkeyLocalMachine)
        opnum = winreg::kOpenHKLM;
    else if (root == kHkeyUsers)
        opnum = winreg::kOpenHKU;
    else
        return kErrorInvalidHandle;
    std::string server;
    if (!rpc::serverFromMachineName(machineName, server)) {
        SetLastOsErrorDetail("refused computer name \"" + sanitizeUtf8(machineName) + "\"");
        return kErrorBadNetpath;
    }
    Key key;
    std::string why;
    Status s = rpc::openRpcSession(opener_, server, "winreg", winreg::interfaceId(), key.session, why);
    if (s != kErrorSuccess) {
        SetLastOsErrorDetail(why);
        // No winreg pipe means the remote registry is not served there: Windows says 53.
        return s == kErrorFileNotFound || s == kErrorBadNetName ? kErrorBadNetpath : s;
    }
    // The root is opened with maximum-allowed access. The Key is added to the table only after
    // that succeeds, so a failed open leaves no handle behind.
    s = run(key, opnum, winreg::encodeOpenRoot(kMaximumAllowed),
            [&key](rpc::winreg::Stub stub) { return winreg::decodeHandle(stub, key.remote); });
    if (s != kErrorSuccess) return s;
    result = add(std::move(key));
    return kErrorSuccess;
}

Status LiveRegistry::openKey(HKey parent, const std::string& subKey, std::uint32_t samDesired, HKey& result) {
    result = 0;
    // Name length is checked before the handle, so an overlong name answers invalid parameter even
    // when the handle is bad.
    if (Status s = tooLong(subKey); s != kErrorSuccess) return s;
    Key p;
    if (Status s = find(parent, p); s != kErrorSuccess) return s;
    // The child shares its parent's session and pipe, and only its context handle is new.
    Key child{p.session, {}};
    const Status s = run(p, winreg::kOpenKey, winreg::encodeOpenKey(p.remote, subKey, samDesired),
                         [&child](winreg::Stub stub) { return winreg::decodeHandle(stub, child.remote); });
    if (s != kErrorSuccess) return s;
    result = add(std::move(child));
    return kErrorSuccess;
}

Status LiveRegistry::createKey(HKey parent, const std::string& subKey, std::uint32_t samDesired,
                               const std::vector<std::uint8_t>* securityDescriptor, HKey& result,
                               bool* created) {
    result = 0;
    if (Status s = tooLong(subKey); s != kErrorSuccess) return s;
    Key p;
    if (Status s = find(parent, p); s != kErrorSuccess) return s;
    Key child{p.session, {}};
    bool isNew = false;
    const Status s =
        run(p, winreg::kCreateKey, winreg::encodeCreateKey(p.remote, subKey, samDesired, securityDescriptor),
            [&](winreg::Stub stub) { return winreg::decodeCreateKey(stub, child.remote, isNew); });
    if (s != kErrorSuccess) return s;
    // `created` is optional and is written only on success.
    if (created) *created = isNew;
    result = add(std::move(child));
    return kErrorSuccess;
}

Status LiveRegistry::closeKey(HKey key) {
    // Closing a predefined key does nothing and succeeds.
    if (isPredefinedKey(key)) return kErrorSuccess;
    Key k;
    {
        std::lock_guard lock(mutex_);
        const auto it = keys_.find(key);
        if (it == keys_.end()) return kErrorInvalidHandle;
        k = std::move(it->second);
        keys_.erase(it);  // gone here whatever the server answers
    }
    // The server's returned handle is decoded only to consume the answer and is then dropped.
    rpc::ContextHandle closed;
    return run(k, winreg::kCloseKey, winreg::encodeCloseKey(k.remote),
               [&closed](winreg::Stub stub) { return winreg::decodeHandle(stub, closed); });
}

// The index goes to the server as is, and the end of the list is whatever status the server
// returns.
Status LiveRegistry::enumKey(HKey key, std::uint32_t index, std::string& name) {
    name.clear();
    Key k;
    if (Status s = find(key, k); s != kErrorSuccess) return s;
    return run(k, winreg::kEnumKey, winreg::encodeEnumKey(k.remote, index),
               [&name](winreg::Stub stub) { return winreg::decodeEnumKey(stub, name); });
}

// There are at most three attempts. The first uses a 4096-byte buffer, and a more-data answer
// asking for more room, up to kLargestValue, retries with exactly that size. For example, a
// 10000-byte value fails at 4096 and succeeds at 10000. A smaller, equal or oversized need answers
// more-data at once.
template <class Encode, class Decode>
Status LiveRegistry::readValue(const Key& key, std::uint16_t opnum, Encode&& encode, Decode&& decode,
                               RegValue& value) {
    std::uint32_t capacity = kFirstValueCapacity;
    for (int attempt = 0; attempt < 3; ++attempt) {
        winreg::ValueAnswer answer;
        const Status s =
            run(key, opnum, encode(capacity), [&](winreg::Stub stub) { return decode(stub, answer); });
        if (s == kErrorMoreData && answer.needed > capacity && answer.needed <= kLargestValue) {
            capacity = answer.needed;  // the value grew or was larger than the first guess
            continue;
        }
        // `value` is written only on success, with text converted back to UTF-8.
        if (s == kErrorSuccess) {
            value.type = answer.value.type;
            value.data = registryDataFromWire(answer.value.type, answer.value.data);
        }
        return s;
    }
    return kErrorMoreData;
}

Status LiveRegistry::enumValue(HKey key, std::uint32_t index, std::string& name, RegValue& value) {
    name.clear();
    value = {};
    Key k;
    if (Status s = find(key, k); s != kErrorSuccess) return s;
    // The name is decoded into a local string and copied out only on success, so a failed or
    // retried call leaves `name` empty.
    std::string found;
    const Status s = readValue(
        k, winreg::kEnumValue,
        [&](std::uint32_t capacity) { return winreg::encodeEnumValue(k.remote, index, capacity); },
        [&found](winreg::Stub stub, winreg::ValueAnswer& answer) {
            return winreg::decodeEnumValue(stub, found, answer);
        },
        value);
    if (s == kErrorSuccess) name = found;
    return s;
}

Status LiveRegistry::queryInfoKey(HKey key, RegKeyInfo& info) {
    info = {};
    Key k;
    if (Status s = find(key, k); s != kErrorSuccess) return s;
    return run(k, winreg::kQueryInfoKey, winreg::encodeQueryInfoKey(k.remote),
               [&info](winreg::Stub stub) { return winreg::decodeQueryInfoKey(stub, info); });
}

Status LiveRegistry::queryValue(HKey key, const std::string& valueName, RegValue& value) {
    value = {};
    if (Status s = tooLong(valueName); s != kErrorSuccess) return s;
    Key k;
    if (Status s = find(key, k); s != kErrorSuccess) return s;
    return readValue(
        k, winreg::kQueryValue,
        [&](std::uint32_t capacity) { return winreg::encodeQueryValue(k.remote, valueName, capacity); },
        [](winreg::Stub stub, winreg::ValueAnswer& answer) { return winreg::decodeQueryValue(stub, answer); },
        value);
}

Status LiveRegistry::setValue(HKey key, const std::string& valueName, const RegValue& value) {
    if (Status s = tooLong(valueName); s != kErrorSuccess) return s;
    Key k;
    if (Status s = find(key, k); s != kErrorSuccess) return s;
    // The type is sent unchanged, and only the bytes of a string type are re-encoded as UTF-16LE.
    const RegValue wire{value.type, registryDataToWire(value.type, value.data)};
    return run(k, winreg::kSetValue, winreg::encodeSetValue(k.remote, valueName, wire), winreg::decodeStatus);
}

Status LiveRegistry::deleteValue(HKey key, const std::string& valueName) {
    if (Status s = tooLong(valueName); s != kErrorSuccess) return s;
    Key k;
    if (Status s = find(key, k); s != kErrorSuccess) return s;
    return run(k, winreg::kDeleteValue, winreg::encodeDeleteValue(k.remote, valueName), winreg::decodeStatus);
}

Status LiveRegistry::deleteKey(HKey parent, const std::string& subKey) {
    if (Status s = tooLong(subKey); s != kErrorSuccess) return s;
    Key k;
    if (Status s = find(parent, k); s != kErrorSuccess) return s;
    return run(k, winreg::kDeleteKey, winreg::encodeDeleteKey(k.remote, subKey), winreg::decodeStatus);
}

Status LiveRegistry::loadKey(HKey key, const std::string& subKey, const std::string& hiveFile) {
    if (Status s = tooLong(subKey); s != kErrorSuccess) return s;
    // Both the subkey name and the hive file path travel as protocol strings, so both are
    // length-checked.
    if (Status s = tooLong(hiveFile); s != kErrorSuccess) return s;
    Key k;
    if (Status s = find(key, k); s != kErrorSuccess) return s;
    return run(k, winreg::kLoadKey, winreg::encodeLoadKey(k.remote, subKey, hiveFile), winreg::decodeStatus);
}

Status LiveRegistry::unloadKey(HKey key, const std::string& subKey) {
    if (Status s = tooLong(subKey); s != kErrorSuccess) return s;
    Key k;
    if (Status s = find(key, k); s != kErrorSuccess) return s;
    return run(k, winreg::kUnLoadKey, winreg::encodeUnLoadKey(k.remote, subKey), winreg::decodeStatus);
}

}  // namespace qs::platform::live
