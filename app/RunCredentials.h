#pragma once
// The alternate credentials an action run hands its workers: the data folder's credentials
// file, opened only when the settings ask for it and the file exists, so a run without them
// never wakes the desktop keyring. The command line and the main window use the same rule.

#include <memory>
#include <string>

#include "app/Settings.h"
#include "engine/ActionRun.h"

namespace qs::platform::host {
class UserSecrets;
}
namespace qs::zyn {
class AlternateCredentials;
}

namespace qs::app {

class RunCredentials {
public:
    // Nothing is opened when `useAltCredentials` is off or the file is missing. A file that
    // cannot be read leaves no credentials and a one-line reason in problem().
    RunCredentials(const SettingsValues& values, const std::string& dataDir);
    ~RunCredentials();
    RunCredentials(const RunCredentials&) = delete;
    RunCredentials& operator=(const RunCredentials&) = delete;

    bool loaded() const { return credentials_ != nullptr; }
    const std::string& problem() const { return problem_; }
    // The lookup a run's workers use; empty (no source) when nothing was loaded. It refers to
    // this object, which must outlive the run.
    engine::CredentialSource source();

private:
    std::unique_ptr<platform::host::UserSecrets> secrets_;
    std::unique_ptr<zyn::AlternateCredentials> credentials_;
    std::string problem_;
};

}  // namespace qs::app
