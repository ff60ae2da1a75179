/*
 * Turns the command line's network options into a choice, and opens the chosen lab or live network
 * and the user's settings store, each on first request. OpenNetwork and OpenStore install their
 * platform or store process-wide while they live and uninstall it in their destructors, so ending
 * the Session ends both installations. Opening the live network reads its signing switch from the
 * user store, so it opens that store too.
 */
#include "app/Session.h"

#include "app/LabSelection.h"
#include "app/LiveLogon.h"
#include "app/NetworkSetting.h"
#include "app/UserRegistry.h"
#include "platform/UserStore.h"
#include "platform/lab/LabNetwork.h"
#include "platform/live/LiveNetwork.h"
#include "zyn/LastError.h"
#include "zyn/Log.h"
#include "zyn/MachineName.h"

namespace qs::app {

NetworkChoice ParseNetworkChoice(const std::string& networkOption, const std::string& labOption) {
    NetworkChoice choice;
    // labDir is kept even when no network is named, so --lab alone picks a lab folder.
    choice.labDir = labOption;
    if (networkOption.empty() || networkOption == "lab") return choice;
    if (networkOption == "live") {
        if (!labOption.empty())
            throw NetworkError("--lab names a lab folder; it cannot be used with --network live");
        choice.kind = NetworkKind::Live;
        return choice;
    }
    throw NetworkError("Unknown network \"" + networkOption + "\" (use lab or live)");
}

struct Session::OpenNetwork {
    std::unique_ptr<platform::lab::LabNetwork> lab;
    std::unique_ptr<platform::live::LiveNetwork> live;
    platform::Platform* platform = nullptr;
    std::string description;
    OpenNetwork(std::unique_ptr<platform::lab::LabNetwork> opened, std::string text)
        : lab(std::move(opened)), platform(&lab->platform()), description(std::move(text)) {
        platform::install(platform);
    }
    OpenNetwork(std::unique_ptr<platform::live::LiveNetwork> opened, std::string text)
        : live(std::move(opened)), platform(&live->platform()), description(std::move(text)) {
        platform::install(platform);
    }
    // The destructor body runs before the members are freed, so the platform is uninstalled while
    // the network still exists.
    ~OpenNetwork() { platform::install(nullptr); }
};

struct Session::OpenStore {
    UserRegistry registry;
    explicit OpenStore(std::filesystem::path file) : registry(std::move(file)) {
        platform::installUserStore(&registry);
    }
    ~OpenStore() { platform::installUserStore(nullptr); }
};

Session::Session(NetworkChoice choice, std::string dataDir)
    : choice_(std::move(choice)), dataDir_(std::move(dataDir)) {}

// Defined here, where OpenNetwork and OpenStore are complete types, as unique_ptr's deleter needs.
Session::~Session() = default;

// The live network with the operator's own logon from the data folder, when one is stored.
// A logon file that cannot be used is logged and the network opens without it. Sessions
// require SMB signing unless the user's settings relax it, which the log then says each time.
namespace {
std::unique_ptr<platform::live::LiveNetwork> openLive(const std::string& dataDir, bool allowUnsignedSmb) {
    std::string problem;
    std::optional<platform::live::SmbCredential> ownLogon;
    // A Kerberos logon wins; only otherwise is the stored password logon loaded, which may fill
    // problem.
    if (LiveLogonIsKerberos(dataDir))
        ownLogon = platform::live::kerberosTicket();
    else if (const auto logon = LoadLiveLogon(dataDir, problem))
        ownLogon = platform::live::credentialFor(logon->account(), std::string(logon->password.reveal()));
    if (!problem.empty()) zyn::RecordErrorMessage(problem, true, zyn::ERR_CUSTOM_MESSAGE);
    if (allowUnsignedSmb) zyn::LogMessage(kUnsignedSmbWarning);
    // completeParts receives whether signing is required, the inverse of the allow switch.
    return std::make_unique<platform::live::LiveNetwork>(
        platform::live::completeParts(ownLogon, !allowUnsignedSmb));
}
}  // namespace

platform::Platform& Session::network() {
    if (!network_) {
        if (choice_.kind == NetworkKind::Live) {
            // userStore() opens the store first if needed, so the signing switch comes from the
            // user's own settings.
            network_ = std::make_unique<OpenNetwork>(openLive(dataDir_, readAllowUnsignedSmb(userStore())),
                                                     "live network");
        } else {
            try {
                auto lab = OpenLab(choice_.labDir, dataDir_);
                const std::string where = lab->directory().string();
                network_ = std::make_unique<OpenNetwork>(std::move(lab), "lab " + where);
            } catch (const LabSelectionError& e) {
                // Lab selection failures are rethrown as NetworkError, the one error type
                // network() declares.
                throw NetworkError(e.what());
            }
        }
        // The local computer is the chosen network's: its name is read anew.
        zyn::ResetLocalComputerName();
    }
    return *network_->platform;
}

bool Session::networkOpen() const {
    return network_ != nullptr;
}

std::string Session::networkDescription() const {
    // Once opened, the lab's resolved directory is shown; before that, the description comes from
    // the choice alone.
    if (network_) return network_->description;
    if (choice_.kind == NetworkKind::Live) return "live network";
    return choice_.labDir.empty() ? "lab (the demo lab's working copy)" : "lab " + choice_.labDir;
}

platform::Registry& Session::userStore() {
    if (!store_) store_ = std::make_unique<OpenStore>(UserRegistry::defaultFile());
    return store_->registry;
}

}  // namespace qs::app
