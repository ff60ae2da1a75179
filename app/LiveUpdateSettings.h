#pragma once
// The live update's connection settings: the HTTP user and password and the proxy the updater
// goes through, kept under HKEY_CURRENT_USER\Software\Brakmoor\LiveUpdateSettings in the real
// user's store (platform::userStore), every value a REG_SZ string, and the address of the
// version file the updater fetches (UpdateAddress, empty by default: no update is looked for
// until the user names a server).
//
// The password is never kept in clear: HttpPassword holds it sealed as the alternate
// credentials' passwords are (zyn::SealStoredPassword, bound to this key and the HTTP user
// name). A value that is not in the sealed form was written by hand or by an older version; it is
// read as the clear password it is and sealed by the next OK.
//
// The dialog edits a LiveUpdateFields; ApplyLiveUpdateSettings turns the fields into what the
// updater connects with.

#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"
#include "platform/host/HttpTransfer.h"
#include "platform/host/SecretStore.h"

namespace qs::app {

inline constexpr const char* kLiveUpdateKey = "Software\\Brakmoor\\LiveUpdateSettings";

// The entries of "Proxy Access Type", in list order: the system's settings, direct, the proxy.
inline constexpr const char* kProxyAccessTypes[] = {"atPreconfig", "atDirect", "atUseProxy"};
inline constexpr int kDefaultProxyPort = 8080;

struct LiveUpdateFields {
    std::string httpUsername;
    platform::host::SecretText httpPassword;
    std::string proxyAccessType = "atPreconfig";  // the selected entry's text
    std::string proxyByPass = "127.0.0.1;";
    std::string proxyPort = "8080";
    std::string proxyServer;
    std::string updateAddress;  // the version file's https:// address

    // The "Default" button's values (the updater's address is cleared too).
    static LiveUpdateFields defaults() { return {}; }
    bool operator==(const LiveUpdateFields&) const = default;
};

// The list position a stored access type selects: its own entry, else the first.
int proxyAccessTypeIndex(std::string_view text);

// The registry values in the order they are read and written.
inline constexpr const char* kLiveUpdateValueNames[] = {"HttpUsername", "HttpPassword", "ProxyAccessType",
                                                        "ProxyByPass",  "ProxyPort",    "ProxyServer",
                                                        "UpdateAddress"};

// Texts of the two failures (message dialog with its "do not show again" box, error icon).
inline constexpr const char* kLiveUpdateReadFailedCaption = "Unable To Read Settings From Registry";
inline constexpr const char* kLiveUpdateWriteFailedCaption = "Error Writing To Registry";
std::string liveUpdateReadFailedMessage();
std::string liveUpdateWriteFailedMessage();

struct LiveUpdateReadResult {
    LiveUpdateFields fields;  // on a failure: what was read before it, defaults after it
    bool ok = true;
    std::string failedValue;
    std::string reason;  // never a value's content
    // The stored password could not be opened (another user's key, altered): it reads empty.
    std::string passwordReason;
};
// A missing key or value gives the default; a value of another type than a string, or a key
// that cannot be opened for another reason than absence, fails.
LiveUpdateReadResult readLiveUpdateSettings(platform::Registry& store, platform::host::UserSecrets& secrets);

struct LiveUpdateWriteResult {
    bool ok = true;
    std::string failedValue;
    std::string reason;
};
// Writes every value in order, creating the key; stops at the first failure.
LiveUpdateWriteResult writeLiveUpdateSettings(platform::Registry& store, platform::host::UserSecrets& secrets,
                                              const LiveUpdateFields& fields);

// What the updater connects with.
struct LiveUpdateConnection {
    std::string address;  // the version file; empty: none set
    std::string userName;
    platform::host::SecretText password;
    platform::host::HttpProxy proxy;
};

// The bypass list as typed ("127.0.0.1;*.corp.example; intranet") in the transfer's terms:
// one host per entry, a leading "*." kept as the domain suffix it stands for. "<local>" (the
// hosts without a dot) has no equivalent there and is left out.
std::vector<std::string> proxyBypassHosts(std::string_view list);

struct ApplyResult {
    LiveUpdateConnection connection;
    // The port is not a decimal number: the conversion error to show. The connection then
    // keeps the port it had.
    std::string portError;
};
// Copies the fields into the updater: the access type by list position, the port as a number
// (an empty field gives 8080).
ApplyResult ApplyLiveUpdateSettings(const LiveUpdateFields& fields,
                                    const LiveUpdateConnection& previous = {});

// The "Live Update" dialog's fields and what the updater was last given, with the dialog's
// rules: Cancel puts back what the fields held when the dialog opened; Esc keeps the changed
// fields without writing or applying them (the next OK or start does); "Default" sets the
// defaults and writes nothing; OK writes, applies and closes, and a failure to write is told
// but still applies.
class LiveUpdateSettingsInForce {
public:
    // Both outlive this object.
    LiveUpdateSettingsInForce(platform::Registry& store, platform::host::UserSecrets& secrets)
        : store_(store), secrets_(secrets) {}

    // Start: reads the store into the fields ("Unable To Read Settings From Registry" on a
    // failure, the fields keeping what was read) and applies them.
    LiveUpdateReadResult loadAtStart();

    const LiveUpdateFields& fields() const { return fields_; }
    void setFields(LiveUpdateFields fields) { fields_ = std::move(fields); }
    // What the updater connects with.
    const LiveUpdateConnection& connection() const { return connection_; }

    void open() { opened_ = fields_; }
    void cancel() { fields_ = opened_; }
    void setDefaults() { fields_ = LiveUpdateFields::defaults(); }
    LiveUpdateWriteResult ok();

private:
    // Hands the fields to the updater; a port that is not a number is told in an error box.
    void apply();

    platform::Registry& store_;
    platform::host::UserSecrets& secrets_;
    LiveUpdateFields fields_;
    LiveUpdateFields opened_;
    LiveUpdateConnection connection_ = ApplyLiveUpdateSettings({}).connection;
};

}  // namespace qs::app
