#pragma once
// The one place that opens what the user chose to work on and keeps it for the program's
// life: the network (a lab folder given with --lab, else the data directory's copy of the
// built-in demo lab; later --network live) and the user's own settings store. Each is
// installed as the process-wide platform (or user store) when first asked for, on the
// thread that runs the commands, before any worker exists, and uninstalled when the session
// ends. Commands and windows receive the session; none opens a network itself.

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/Platform.h"
#include "platform/Registry.h"

namespace qs::app {

// A network choice or a network that cannot be used; the message is one line for the user.
class NetworkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class NetworkKind { Lab, Live };

struct NetworkChoice {
    NetworkKind kind = NetworkKind::Lab;
    std::string labDir;  // empty: the data directory's copy of the built-in demo lab
};

// From the command line's --network NAME and --lab DIR; throws NetworkError for an
// unknown name or a lab folder named together with the live network.
NetworkChoice ParseNetworkChoice(const std::string& networkOption, const std::string& labOption);

class Session {
public:
    Session(NetworkChoice choice, std::string dataDir);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::string& dataDir() const { return dataDir_; }
    const NetworkChoice& choice() const { return choice_; }

    // The chosen network, opened and installed on first use; throws NetworkError when it
    // cannot be opened.
    platform::Platform& network();
    bool networkOpen() const;
    // What the user is working on, for a title bar or a report ("lab /path/to/lab").
    std::string networkDescription() const;

    // The user's own settings store (HKEY_CURRENT_USER), opened and installed on first use.
    platform::Registry& userStore();

private:
    struct OpenNetwork;
    struct OpenStore;

    NetworkChoice choice_;
    std::string dataDir_;
    std::unique_ptr<OpenNetwork> network_;
    std::unique_ptr<OpenStore> store_;
};

}  // namespace qs::app
