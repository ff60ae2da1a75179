/*
 * Reads and writes the live update's connection settings as string values under one registry key,
 * and turns them into the connection the updater uses. readLiveUpdateSettings walks
 * kLiveUpdateValueNames in order, copying each string into its LiveUpdateFields member or, for the
 * one name textMember does not map, opening the sealed password; writeLiveUpdateSettings walks the
 * same names and seals the password. ApplyLiveUpdateSettings converts the fields into a
 * LiveUpdateConnection, and LiveUpdateSettingsInForce runs a read or a write followed by an apply,
 * reporting failures in dialogs.
 */
#include "app/LiveUpdateSettings.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "zyn/AlternateCredentials.h"
#include "zyn/Dialogs.h"
#include "zyn/LastError.h"
#include "zyn/MsgBox.h"

namespace qs::app {

namespace {

using platform::HKey;
using platform::Status;
using platform::host::SecretText;

// Only the text shown in the read and write failure messages; the registry itself is opened
// through kLiveUpdateKey under HKEY_CURRENT_USER.
constexpr const char* kKeyPathText = "HKEY_CURRENT_USER\\Software\\Brakmoor\\LiveUpdateSettings";

// HttpPassword is the one name in kLiveUpdateValueNames left unmapped, so a null answer is how the
// read and write loops know to open or seal the password.
std::string* textMember(LiveUpdateFields& fields, std::string_view name) {
    if (name == "HttpUsername") return &fields.httpUsername;
    if (name == "ProxyAccessType") return &fields.proxyAccessType;
    if (name == "ProxyByPass") return &fields.proxyByPass;
    if (name == "ProxyPort") return &fields.proxyPort;
    if (name == "ProxyServer") return &fields.proxyServer;
    if (name == "UpdateAddress") return &fields.updateAddress;
    return nullptr;
}

// The password is sealed and opened with the same binding of this key and the HTTP user name.
zyn::PasswordBinding passwordBinding(std::string_view userName) {
    return {zyn::CredentialFile::LiveUpdate, kLiveUpdateKey, userName};
}

// REG_SZ data normally carries its terminating NUL; cutting at the first NUL drops it and anything
// after it, so "abc\0" reads as "abc".
std::string stringData(const platform::RegValue& value) {
    std::string text(value.data.begin(), value.data.end());
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

// The stored password: sealed, or the clear text of a value written before passwords were sealed.
void openPassword(std::string_view stored, platform::host::UserSecrets& secrets,
                  LiveUpdateReadResult& result) {
    // An empty value leaves the password empty without trying to open it.
    if (stored.empty()) return;
    if (!zyn::IsSealedPassword(stored)) {
        result.fields.httpPassword.assign(stored);
        return;
    }
    SecretText plain;
    // Uses result.fields.httpUsername, so HttpUsername must already be read; it precedes
    // HttpPassword in kLiveUpdateValueNames. On failure the password stays empty and only
    // passwordReason records why.
    const std::error_code ec = zyn::OpenStoredPassword(stored, passwordBinding(result.fields.httpUsername),
                                                       zyn::OlderForms::Refused, secrets, plain);
    if (ec)
        result.passwordReason = "the stored HTTP password cannot be opened: " + ec.message();
    else
        result.fields.httpPassword = std::move(plain);
}

}  // namespace

int proxyAccessTypeIndex(std::string_view text) {
    // An unknown or empty text selects index 0, the first entry.
    const auto* found = std::find(std::begin(kProxyAccessTypes), std::end(kProxyAccessTypes), text);
    return found == std::end(kProxyAccessTypes) ? 0 : static_cast<int>(found - std::begin(kProxyAccessTypes));
}

std::string liveUpdateReadFailedMessage() {
    return std::string("Unable to read settings from Registry\r") + kKeyPathText + "\r";
}

std::string liveUpdateWriteFailedMessage() {
    return std::string("Error writing to Registry\r\r") + kKeyPathText + "\r";
}

LiveUpdateReadResult readLiveUpdateSettings(platform::Registry& store, platform::host::UserSecrets& secrets) {
    LiveUpdateReadResult result;
    HKey key = 0;
    const Status opened = store.openKey(platform::kHkeyCurrentUser, kLiveUpdateKey, platform::kKeyRead, key);
    // An absent key is not a failure: the result keeps ok true and the default fields.
    if (opened == platform::kErrorFileNotFound || opened == platform::kErrorPathNotFound) return result;
    if (opened != 0) {
        result.ok = false;
        result.reason = "the key cannot be opened: " + zyn::SystemMessageText(opened);
        return result;
    }
    for (const char* name : kLiveUpdateValueNames) {
        platform::RegValue value;
        const Status status = store.queryValue(key, name, value);
        // A missing value keeps its default and reading goes on with the next name.
        if (status == platform::kErrorFileNotFound) continue;
        if (status != 0 || (value.type != platform::kRegSz && value.type != platform::kRegExpandSz)) {
            result.ok = false;
            result.failedValue = name;
            result.reason = status != 0
                                ? std::string(name) + " cannot be read: " + zyn::SystemMessageText(status)
                                : std::string(name) + " is not stored as a string";
            // Stops at the first bad value; the fields after it keep their defaults, and the key
            // is still closed below.
            break;
        }
        if (std::string* member = textMember(result.fields, name))
            *member = stringData(value);
        else
            openPassword(stringData(value), secrets, result);
    }
    store.closeKey(key);
    return result;
}

LiveUpdateWriteResult writeLiveUpdateSettings(platform::Registry& store, platform::host::UserSecrets& secrets,
                                              const LiveUpdateFields& fields) {
    HKey key = 0;
    const Status created =
        store.createKey(platform::kHkeyCurrentUser, kLiveUpdateKey, platform::kKeyAllAccess, nullptr, key);
    if (created != 0) return {false, "", "the key cannot be created: " + zyn::SystemMessageText(created)};
    LiveUpdateWriteResult result;
    LiveUpdateFields copy = fields;
    for (const char* name : kLiveUpdateValueNames) {
        std::string text;
        if (const std::string* member = textMember(copy, name)) {
            text = *member;
        } else if (!fields.httpPassword.empty()) {
            const std::error_code ec = zyn::SealStoredPassword(
                fields.httpPassword.reveal(), passwordBinding(fields.httpUsername), secrets, text);
            if (ec) {
                result = {false, name, "the HTTP password cannot be sealed: " + ec.message()};
                break;
            }
        }
        platform::RegValue value{platform::kRegSz, std::vector<std::uint8_t>(text.begin(), text.end())};
        // Stores the terminating NUL that stringData strips on reading.
        value.data.push_back(0);
        if (const Status status = store.setValue(key, name, value)) {
            result = {false, name,
                      std::string(name) + " cannot be written: " + zyn::SystemMessageText(status)};
            break;
        }
    }
    store.closeKey(key);
    return result;
}

std::vector<std::string> proxyBypassHosts(std::string_view list) {
    std::vector<std::string> hosts;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find_first_of(";, \t", start);
        if (end == std::string_view::npos) end = list.size();
        std::string_view entry = list.substr(start, end - start);
        // Only the '*' goes, leaving the leading dot as the domain suffix.
        if (entry.starts_with("*.")) entry.remove_prefix(1);
        if (!entry.empty() && entry != "<local>" && entry != "*") hosts.emplace_back(entry);
        start = end + 1;
    }
    return hosts;
}

ApplyResult ApplyLiveUpdateSettings(const LiveUpdateFields& fields, const LiveUpdateConnection& previous) {
    ApplyResult result;
    LiveUpdateConnection& connection = result.connection;
    connection.address = fields.updateAddress;
    connection.userName = fields.httpUsername;
    connection.password = fields.httpPassword;
    connection.proxy.mode =
        static_cast<platform::host::ProxyMode>(proxyAccessTypeIndex(fields.proxyAccessType));
    connection.proxy.server = fields.proxyServer;
    connection.proxy.bypass = proxyBypassHosts(fields.proxyByPass);
    connection.proxy.port = kDefaultProxyPort;
    if (!fields.proxyPort.empty()) {
        int port = 0;
        const char* last = fields.proxyPort.data() + fields.proxyPort.size();
        const auto [end, ec] = std::from_chars(fields.proxyPort.data(), last, port);
        // from_chars accepts a sign but stops at other text: "-1" and "70000" fail the range check
        // and "80x" leaves end short of last; each keeps the previous connection's port.
        if (ec != std::errc() || end != last || port < 0 || port > 65535) {
            result.portError = "'" + fields.proxyPort + "' is not a valid integer value";
            connection.proxy.port = previous.proxy.port;
        } else {
            connection.proxy.port = port;
        }
    }
    return result;
}

LiveUpdateReadResult LiveUpdateSettingsInForce::loadAtStart() {
    LiveUpdateReadResult result = readLiveUpdateSettings(store_, secrets_);
    fields_ = result.fields;
    if (!result.ok)
        zyn::ShowMessageDialog(liveUpdateReadFailedMessage(), kLiveUpdateReadFailedCaption, true, 2,
                               static_cast<int>(zyn::DialogIcon::Error));
    // Applying even after a failed read gives the updater a connection built from the defaults and
    // whatever was read before the failure.
    apply();
    return result;
}

LiveUpdateWriteResult LiveUpdateSettingsInForce::ok() {
    const LiveUpdateWriteResult result = writeLiveUpdateSettings(store_, secrets_, fields_);
    if (!result.ok)
        zyn::ShowMessageDialog(liveUpdateWriteFailedMessage(), kLiveUpdateWriteFailedCaption, true, 3,
                               static_cast<int>(zyn::DialogIcon::Error));
    // Applies even when writing failed, so the connection matches the fields for this session.
    apply();
    return result;
}

void LiveUpdateSettingsInForce::apply() {
    // Passing the current connection lets a bad port fall back to the port last applied.
    ApplyResult applied = ApplyLiveUpdateSettings(fields_, connection_);
    connection_ = std::move(applied.connection);
    if (!applied.portError.empty())
        zyn::ShowMessageBox(applied.portError, zyn::MsgDlgType::Error, zyn::msgDlgButton(zyn::MsgDlgBtn::Ok),
                            0, "Error", -1, nullptr, zyn::kMsgBoxForeground);
}

}  // namespace qs::app
