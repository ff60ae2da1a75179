/*
 * Builds the optional alternate-credentials lookup for an action run. The constructor loads the
 * data folder's credentials file through the current user's secret store only when settings allow
 * it and the file exists, and drops them with a reason when loading fails. source() then wraps the
 * loaded table in a per-domain lookup for the workers.
 */
#include "app/RunCredentials.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/host/SecretStore.h"
#include "zyn/AlternateCredentials.h"
#include "zyn/LastError.h"

namespace qs::app {

RunCredentials::RunCredentials(const SettingsValues& values, const std::string& dataDir) {
    const std::string file = (std::filesystem::path(dataDir) / zyn::kAltCredentialsFileName).string();
    std::error_code ec;
    // An error from exists() counts as a missing file.
    if (!values.useAltCredentials || !std::filesystem::exists(file, ec)) return;
    secrets_ =
        std::make_unique<platform::host::UserSecrets>(platform::host::SecretStoreOptions::forCurrentUser());
    credentials_ = std::make_unique<zyn::AlternateCredentials>(*secrets_);
    if (!credentials_->Load(file)) {
        problem_ = "Alternate credentials not used: " + zyn::LastErrorText();
        // Reset so that loaded() answers false and source() stays empty.
        credentials_.reset();
    }
}

RunCredentials::~RunCredentials() = default;

engine::CredentialSource RunCredentials::source() {
    if (!credentials_) return {};
    // Looked up on the workers' threads: the table's lock keeps the lookups apart.
    return [this](const std::string& domain) -> std::optional<engine::WorkerCredential> {
        std::lock_guard lock(credentials_->table().lock());
        const auto found = credentials_->FindCredential(domain);
        if (!found) return std::nullopt;
        return engine::WorkerCredential(found->userName, found->password.reveal());
    };
}

}  // namespace qs::app
