#pragma once
// The settings an action run's workers read while they work. The commands that change
// settings are disabled while a run is active, so the run takes one copy when it begins
// and every worker reads that copy; the settings store fills it from the values in force.

namespace qs::engine {

struct RunSettings {
    bool enableWorkDomainCheck = false;
    bool alwaysPing = true;
    bool checkForAdminPrivilege = true;
    bool checkForRRSRunning = false;
    bool skipAdminAssureRights = true;
    bool useAltCredentials = true;
    bool startRegistryService = true;
    bool liveResults = true;
    // Folders redirected to a file server of the computer's domain are followed (off: a user
    // could otherwise send the administrator's credentials to a server of their choosing).
    bool followServerFolders = false;
    // The thread count in force (the settings dialog's current value): decides which
    // channels the workers write to. It is not the number of workers that run at once.
    int multiThreads = 1;
};

}  // namespace qs::engine
