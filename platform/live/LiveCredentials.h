#pragma once
// The credentials the live network presents to each computer. A connection made with a
// user name (WNetAddConnection2) puts that user and password here under the computer's
// name; the SMB authentication callback reads them for that computer only, so one
// computer's credential never reaches another. Removing or replacing an entry bumps the
// generation, which makes every SMB context drop the sessions it opened with the old one.
//
// Passwords live only in this table and in the buffers libsmbclient asks us to fill; they
// are wiped from memory when an entry goes and never appear in a text this code produces.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace qs::platform::live {

// A string that zeroes its bytes when it is destroyed or replaced.
class Secret {
public:
    Secret() = default;
    explicit Secret(std::string text) : text_(std::move(text)) {}
    Secret(const Secret& other) : text_(other.text_) {}
    Secret& operator=(const Secret& other);
    ~Secret();

    const std::string& reveal() const { return text_; }
    bool empty() const { return text_.empty(); }

private:
    std::string text_;
};

// Overwrites the string's bytes before it is cleared.
void wipe(std::string& text);

struct SmbCredential {
    std::string domain;  // empty: the computer's own accounts
    std::string user;
    Secret password;
    // The operator's Kerberos ticket instead of a password: the credential cache that kinit
    // fills (KRB5CCNAME, else the default one) names the account; user and password stay empty.
    bool kerberos = false;
};

// The own logon that is the operator's Kerberos ticket.
SmbCredential kerberosTicket();

// "DOMAIN\user", "user@domain" or "user" into domain and user.
SmbCredential credentialFor(const std::string& userName, const std::string& password);

// Same account: domains and user names compared without regard to letter case.
bool sameAccount(const SmbCredential& a, const SmbCredential& b);

class CredentialTable {
public:
    // Server names are compared without regard to letter case and without leading backslashes.
    void set(const std::string& server, const SmbCredential& credential);
    // False when the server had no entry.
    bool forget(const std::string& server);
    std::optional<SmbCredential> find(const std::string& server) const;

    // What a computer without an entry of its own is offered: the account that stands for
    // the operator's own logon. Without one, files and pipes of such a computer answer 1326
    // (SmbClient::admit) and only browsing goes on without a user name.
    void setDefault(const std::optional<SmbCredential>& credential);
    std::optional<SmbCredential> lookup(const std::string& server) const;  // own entry, else the default

    std::uint64_t generation() const { return generation_.load(); }

    static std::string key(const std::string& server);

private:
    mutable std::mutex mutex_;
    std::map<std::string, SmbCredential> entries_;
    std::optional<SmbCredential> default_;
    std::atomic<std::uint64_t> generation_{1};
};

}  // namespace qs::platform::live
