/*
 * Keeps passwords in Secret objects that overwrite their bytes before releasing them, splits a
 * typed user name into domain and user, and holds a per-server credential table behind one mutex.
 * Every read or write of the table first turns the server name into a key, so lookups ignore
 * letter case and leading slashes. Each change to the table or to its default increments a
 * generation counter that readers can compare, and lookup falls back to the default when a server
 * has no entry of its own.
 */
#include "platform/live/LiveCredentials.h"

#include "platform/formats/AsciiCase.h"

namespace qs::platform::live {

void wipe(std::string& text) {
    // A volatile pointer keeps the compiler from dropping stores to memory about to be freed.
    volatile char* p = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

Secret& Secret::operator=(const Secret& other) {
    if (this != &other) {
        // The old bytes are zeroed before the copy, because string assignment may reuse or release
        // the old buffer without clearing it.
        wipe(text_);
        text_ = other.text_;
    }
    return *this;
}

Secret::~Secret() {
    wipe(text_);
}

SmbCredential credentialFor(const std::string& userName, const std::string& password) {
    SmbCredential c;
    c.password = Secret(password);
    // A backslash takes precedence over an @: "CORP\a@b" gives domain "CORP" and user "a@b".
    if (const auto slash = userName.find('\\'); slash != std::string::npos) {
        c.domain = userName.substr(0, slash);
        c.user = userName.substr(slash + 1);
    } else if (const auto at = userName.rfind('@'); at != std::string::npos && at > 0) {
        c.user = userName.substr(0, at);
        c.domain = userName.substr(at + 1);
    } else {
        c.user = userName;
    }
    return c;
}

SmbCredential kerberosTicket() {
    SmbCredential c;
    c.kerberos = true;
    return c;
}

bool sameAccount(const SmbCredential& a, const SmbCredential& b) {
    return toUpper(a.domain) == toUpper(b.domain) && toUpper(a.user) == toUpper(b.user);
}

std::string CredentialTable::key(const std::string& server) {
    std::string name = server;
    // "\\srv\share" loses its leading slashes to become "srv\share", then everything from the next
    // slash on is dropped, giving "SRV"; a name made only of slashes becomes an empty key.
    name.erase(0, name.find_first_not_of("\\/"));
    return toUpper(name.substr(0, name.find_first_of("\\/")));
}

void CredentialTable::set(const std::string& server, const SmbCredential& credential) {
    std::lock_guard lock(mutex_);
    entries_[key(server)] = credential;
    ++generation_;
}

bool CredentialTable::forget(const std::string& server) {
    std::lock_guard lock(mutex_);
    // The generation rises even when nothing was erased.
    const bool had = entries_.erase(key(server)) > 0;
    ++generation_;
    return had;
}

std::optional<SmbCredential> CredentialTable::find(const std::string& server) const {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key(server));
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

void CredentialTable::setDefault(const std::optional<SmbCredential>& credential) {
    std::lock_guard lock(mutex_);
    default_ = credential;
    ++generation_;
}

std::optional<SmbCredential> CredentialTable::lookup(const std::string& server) const {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key(server));
    if (it != entries_.end()) return it->second;
    return default_;
}

}  // namespace qs::platform::live
