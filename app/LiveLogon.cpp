#include "app/LiveLogon.h"

#include <filesystem>
#include <system_error>
#include <variant>

#include "zyn/AlternateCredentials.h"
#include "zyn/LastError.h"

namespace qs::app {

std::string LiveLogon::account() const {
    if (userName.find('\\') != std::string::npos || userName.find('@') != std::string::npos) return userName;
    return domain + "\\" + userName;
}

std::optional<LiveLogon> LoadLiveLogon(const std::string& dataDir, std::string& problem) {
    problem.clear();
    const std::string file = (std::filesystem::path(dataDir) / kLiveLogonFileName).string();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    platform::host::UserSecrets secrets(platform::host::SecretStoreOptions::forCurrentUser());
    zyn::AlternateCredentials stored(secrets);
    if (!stored.Load(file)) {
        problem = "Own logon not used: " + zyn::LastErrorText();
        return std::nullopt;
    }
    if (stored.count() == 0) return std::nullopt;
    const auto* domain = std::get_if<std::string>(&stored.table().value(0, 0));
    const auto found = stored.LookupCredential(domain ? *domain : std::string());
    if (found.status != zyn::AltCredentialLookup::Status::Found) {
        problem =
            "Own logon not used: " + (found.reason.empty() ? std::string("no account stored") : found.reason);
        return std::nullopt;
    }
    return LiveLogon{found.credential.domain, found.credential.userName, found.credential.password};
}

}  // namespace qs::app
