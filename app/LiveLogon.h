#pragma once
// The operator's own logon on a live network. On Windows every connection presents the
// logged-on user's identity first, and alternate credentials only where that is refused.
// Linux has no Windows identity to present, and the live backend never falls back to an
// anonymous session, so the operator names the Windows account that stands for their own
// logon: one row (domain, user name, password sealed like the alternate credentials', but bound
// to this file: zyn::CredentialFile::OwnLogon) in "LiveLogon.acr" in the data folder. Without
// it, every computer needs an alternate credential.

#include <optional>
#include <string>
#include <string_view>

#include "platform/host/SecretStore.h"

namespace qs::app {

inline constexpr const char* kLiveLogonFileName = "LiveLogon.acr";
// Present instead: the own logon is the operator's Kerberos ticket (the credential cache that
// kinit fills), so no password is stored at all.
inline constexpr const char* kLiveLogonKerberosFileName = "LiveLogon.kerberos";

struct LiveLogon {
    std::string domain;    // the account's domain or the computer that holds it
    std::string userName;  // as typed: "user", or with its own "DOMAIN\user" / "user@domain"
    platform::host::SecretText password;

    // The account as the SMB layer takes it: the user's own domain when the name carries one,
    // else `domain`.
    std::string account() const;
};

// Replaces the stored own logon (the domain is taken in upper case, as for the alternate
// credentials). False with the reason in `problem`; the file is then left as it was.
bool SaveLiveLogon(const std::string& dataDir, const std::string& domain, const std::string& userName,
                   std::string_view password, std::string& problem);
// Makes the operator's Kerberos ticket the own logon, in place of a stored account.
bool SaveKerberosLogon(const std::string& dataDir, std::string& problem);
bool LiveLogonIsKerberos(const std::string& dataDir);
inline constexpr const char* kKerberosLogonText = "the Kerberos ticket of your credential cache";
// Removes it; true also when none was stored.
bool ClearLiveLogon(const std::string& dataDir, std::string& problem);
// The stored account as "DOMAIN\user" without opening its password; empty when none is stored
// (or the file cannot be read: the reason is then in `problem`).
std::string LiveLogonAccount(const std::string& dataDir, std::string& problem);

// Nothing when the data folder has no logon file. A file that cannot be read, or whose
// password cannot be opened, also gives nothing, with the reason in `problem`. A file in an
// older form is saved in the current one (zyn/AlternateCredentials.h).
std::optional<LiveLogon> LoadLiveLogon(const std::string& dataDir, std::string& problem);

}  // namespace qs::app
