#pragma once
// A home of a test's own for quillsend-cli run inside a live test network's client namespace:
// the client's Samba configuration where libsmbclient looks for it (~/.smb/smb.conf), the
// program's data folder and its log beside it. Removed with the object.
//
//   LiveCliHome home("live_net_cli", lab().clientConfiguration());
//   lab().runInClient(home.command({"variables", "PC1"}), 120s);

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestDirectory.h"

namespace qs::test {

class LiveCliHome {
public:
    LiveCliHome(const std::string& tag, const std::filesystem::path& clientConfiguration)
        : home_(freshTestDirectory(tag)) {
        std::filesystem::create_directories(home_ / ".smb");
        std::filesystem::copy_file(clientConfiguration, home_ / ".smb" / "smb.conf");
    }
    ~LiveCliHome() {
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
    LiveCliHome(const LiveCliHome&) = delete;
    LiveCliHome& operator=(const LiveCliHome&) = delete;

    const std::filesystem::path& path() const { return home_; }

    // "env HOME=<home> [environment...] quillsend-cli --data-dir <home>/data --network live ARGS".
    std::vector<std::string> command(const std::vector<std::string>& args,
                                     const std::vector<std::string>& environment = {}) const {
        std::vector<std::string> argv = {"env", "HOME=" + home_.string()};
        argv.insert(argv.end(), environment.begin(), environment.end());
        argv.insert(argv.end(), {QS_CLI_PATH, "--data-dir", (home_ / "data").string(), "--network", "live"});
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    // The command line's log, where a secret must never appear.
    std::string logText() const {
        std::ifstream in(home_ / "data" / "quillsend-cli.Log", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path home_;
};

}  // namespace qs::test
