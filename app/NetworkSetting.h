#pragma once
// The network the desktop program opens when its command line names none: the value `Backend`
// of the settings key, chosen on the settings window's "Network" page. The network is opened
// once per run, before any window, so a changed choice takes effect at the next start; the
// command line's --network and --lab always win over it.
//
// Stored text: "lab" (or missing/empty) for the built-in demo lab, "lab:" + folder for a lab
// folder, "live" for the live network.

#include <optional>
#include <string>
#include <string_view>

#include "app/Session.h"
#include "platform/Registry.h"

namespace qs::app {

inline constexpr const char* kBackendValue = "Backend";
// "1": file and pipe sessions of a live network may go without SMB signing (old servers that
// cannot sign). Missing, "0" or anything else: signing is required.
inline constexpr const char* kAllowUnsignedSmbValue = "AllowUnsignedSmb";
// The line the log gets whenever a live network opens with signing relaxed.
inline constexpr const char* kUnsignedSmbWarning =
    "SMB signing is not required (AllowUnsignedSmb is 1): sessions with servers that do not sign can be "
    "changed or taken over by anyone on the network path";

std::string backendText(const NetworkChoice& choice);
// Nothing for a text that names no network.
std::optional<NetworkChoice> parseBackendText(std::string_view text);

struct BackendReadResult {
    NetworkChoice choice;  // the built-in demo lab unless a usable value was read
    bool stored = false;   // a usable value was read
    std::string error;     // why a value that is present was not used; empty otherwise
};
BackendReadResult readBackendSetting(platform::Registry& store);

// Creates the settings key when missing; answers the store's status (0 written).
platform::Status writeBackendSetting(platform::Registry& store, const NetworkChoice& choice);

bool readAllowUnsignedSmb(platform::Registry& store);
platform::Status writeAllowUnsignedSmb(platform::Registry& store, bool allow);

// The start's choice: the command line's options when either is given (ParseNetworkChoice,
// which throws NetworkError for a bad one), else the stored setting.
NetworkChoice startNetworkChoice(const std::string& networkOption, const std::string& labOption,
                                 const BackendReadResult& stored);

// The settings window's "Network" page: the stored choice when the window opens, the user's
// change, and OK writing it (a failure shows "Failed To Write Settings"). Cancel, Esc and the
// close box forget the change: nothing is in force before the next start anyway.
class BackendEditor {
public:
    void open(platform::Registry& store);
    const NetworkChoice& choice() const { return choice_; }
    bool changed() const { return changed_; }
    void setChoice(const NetworkChoice& choice);
    bool allowUnsignedSmb() const { return allowUnsigned_; }
    void setAllowUnsignedSmb(bool allow);
    // Writes only a changed choice (and signing switch); answers the store's status (0 also when nothing was
    // due).
    platform::Status ok(platform::Registry& store);

private:
    NetworkChoice opened_;
    NetworkChoice choice_;
    bool openedAllowUnsigned_ = false;
    bool allowUnsigned_ = false;
    bool changed_ = false;
    void noteChange();
};

}  // namespace qs::app
