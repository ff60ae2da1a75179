#include "engine/MachineVariables.h"

#include "engine/ShortCutThread.h"
#include "zyn/Registry.h"

namespace qs::engine {

namespace {

// Keeps what the variables command shows; the pane and list texts of a run are not wanted here.
class CollectedReports final : public WorkerReports {
public:
    explicit CollectedReports(MachineVariables& result) : result_(result) {}

    void resultRow(const std::string&, const std::string&, const std::string&) override {}
    void paneText(const std::string&) override {}
    void liveLine(const std::string&, const std::string&, const std::string&, int) override {}
    void multiTaskingLine(const std::string&, const std::string&, const std::string&, int) override {}
    void failedComputer(const std::string&, const std::string&, const std::string&, const std::string&,
                        const std::string&) override {}
    void variableLine(const std::string& domain, const std::string& computer, const std::string& variable,
                      const std::string& data) override {
        result_.lines.push_back({domain, computer, variable, data});
    }
    void progress(int) override {}

private:
    MachineVariables& result_;
};

}  // namespace

std::string OsLabelOf(const std::string& machine) {
    if (zyn::IsRemoteOsXP(machine)) return "XP";
    if (zyn::IsRemoteOsW2K(machine)) return "W2K";
    if (zyn::IsRemoteOsVista(machine)) return "VISTA";
    if (zyn::IsRemoteOsW2K3(machine)) return "W3K";
    if (zyn::IsRemoteOsNT4(machine)) return "NT4";
    return {};
}

// The steps of a Fetch Variables run's worker for one computer, with the registry check as the
// only check before them: the same code a run uses, so the two never tell different stories.
bool FetchMachineVariables(const std::string& machine, const std::string& domain, MachineVariables& result,
                           std::string& error, const std::optional<WorkerCredential>& credential) {
    result = {};
    WorkerJob job;
    job.machine = machine;
    job.domain = domain;
    job.action = RunAction::FetchVariables;
    job.settings.alwaysPing = false;
    job.settings.useAltCredentials = credential.has_value();
    job.credential = credential;
    job.settings.startRegistryService = false;
    job.settings.checkForRRSRunning = false;
    job.settings.checkForAdminPrivilege = true;
    job.settings.enableWorkDomainCheck = false;
    job.settings.liveResults = false;
    job.settings.multiThreads = 1;
    job.startDelay = false;
    CollectedReports reports(result);
    MachinePipeline pipeline(job, reports);
    pipeline.run();
    const PipelineState& state = pipeline.state();
    if (state.failText != kNoError) {
        error = state.failText;
        result.lines.clear();
        return false;
    }
    result.interactiveLogon = state.interactiveLogon;
    result.userName = state.userName;
    result.userDomain = state.userDomain;
    result.osLabel = state.osLabel;
    result.usedFallbackRules = state.usedFallbackRules;
    result.variables = state.variables;
    return true;
}

}  // namespace qs::engine
