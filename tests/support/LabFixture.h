#pragma once
// Builds a small lab folder in a temporary directory in a few lines, for tests of anything
// that runs over the platform interfaces:
//
//   qs::test::LabFixture lab;                       // operator CORP\admin on ADMIN01
//   lab.computer("PC01").loggedOn("CORP\\jdoe", "[HKEY_CURRENT_USER\\Software\\X]\n\"A\"=\"1\"\n");
//   lab.computer("PC02").faults()["adminShares"] = false;
//   auto& p = lab.platform();                       // opens the lab (latency 0)
//   lab.script().answer("OpenSCManager", "PC02", 5); // LabScript: answers, hooks, the journal
//   lab.setText("PC01", "HKLM\\SOFTWARE\\X", "A", "2");  // an administrator's edit while it runs
//
// The lab starts with ADMIN01 (the operator's computer) and DC01 (CORP's controller).
// Every computer starts as a Windows XP member of CORP with the remote registry running,
// a C: drive with its Windows directory, an address 10.0.0.N in DNS and CORP\Domain Admins
// in its Administrators group. Change anything through json() / reg() / file() before the
// first call to platform(); the folder is removed when the fixture goes. The opened lab
// records every call in its script's journal (LabScript::calls, count).

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/lab/LabNetwork.h"
#include "platform/lab/LabScript.h"

namespace qs::test {

// Registry data as the platform hands it out: text with its NUL, DWORD little-endian.
inline platform::RegValue textValue(const std::string& text, std::uint32_t type = platform::kRegSz) {
    platform::RegValue v;
    v.type = type;
    v.data.assign(text.begin(), text.end());
    v.data.push_back(0);
    return v;
}

inline platform::RegValue dwordValue(std::uint32_t n) {
    platform::RegValue v;
    v.type = platform::kRegDword;
    for (int i = 0; i < 4; ++i) v.data.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    return v;
}

class LabFixture {
public:
    static constexpr const char* kDomainSid = "S-1-5-21-1000-2000-3000";

    class Computer {
    public:
        Computer(std::filesystem::path folder, std::string name, int number)
            : folder_(std::move(folder)), name_(std::move(name)), number_(number) {
            json_ = {{"address", address()},
                     {"domain", "CORP"},
                     {"sid", "S-1-5-21-" + std::to_string(number) + "-1-1"},
                     {"os", {{"name", "Windows XP Professional"}, {"arch", "x86"}}},
                     {"services",
                      {{{"name", "RemoteRegistry"},
                        {"display", "Remote Registry"},
                        {"state", "running"},
                        {"start", "auto"}},
                       {{"name", "LanmanServer"},
                        {"display", "Server"},
                        {"state", "running"},
                        {"start", "auto"}}}}};
            version("5.1", "2600");
            std::filesystem::create_directories(folder_ / "drives" / "C" / "WINDOWS");
        }

        const std::string& name() const { return name_; }
        std::string address() const { return "10.0.0." + std::to_string(number_); }
        nlohmann::json& json() { return json_; }
        nlohmann::json& faults() { return json_["faults"]; }

        // The HKLM CurrentVersion values that tell the operating system.
        Computer& version(const std::string& currentVersion, const std::string& build) {
            regFile("00-version.reg",
                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion]\n"
                    "\"CurrentVersion\"=\"" +
                        currentVersion + "\"\n\"CurrentBuildNumber\"=\"" + build +
                        "\"\n\"SystemRoot\"=\"C:\\\\WINDOWS\"\n");
            return *this;
        }

        // Adds registry content (the lines after the header of a .reg file).
        Computer& reg(const std::string& lines) {
            return regFile("50-extra-" + std::to_string(++regCount_) + ".reg", lines);
        }

        // Writes a file below the computer's drives folder, e.g. file("C/x/y.txt", "hi").
        Computer& file(const std::string& relative, const std::string& content) {
            const auto path = folder_ / "drives" / relative;
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << content;
            return *this;
        }

        // A profile: ProfileList entry and NTUSER.DAT (hive lines below HKEY_CURRENT_USER).
        Computer& profile(const std::string& sid, const std::string& userFolder,
                          const std::string& hiveLines = "") {
            reg("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + sid +
                "]\n\"ProfileImagePath\"=hex(2):" +
                utf16Hex("%SystemDrive%\\Documents and Settings\\" + userFolder) + "\n");
            file("C/Documents and Settings/" + userFolder + "/NTUSER.DAT",
                 "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n" + hiveLines);
            return *this;
        }

        // The user logged on now (account DOMAIN\user of the fixture's domain or the computer).
        Computer& loggedOn(const std::string& account, const std::string& sid,
                           const std::string& hiveLines = "") {
            json_["loggedOn"] = account;
            return profile(sid, account.substr(account.find('\\') + 1), hiveLines);
        }

        // A hive file that RegLoadKey can load (hive lines below HKEY_CURRENT_USER), e.g.
        // hive("C/Documents and Settings/jdoe/UsrClass.dat").
        Computer& hive(const std::string& relative, const std::string& hiveLines = "") {
            return file(
                relative,
                "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n" + hiveLines);
        }

        // Standing alone in a workgroup instead of being a member of CORP.
        Computer& workgroup(const std::string& name) {
            json_.erase("domain");
            json_["workgroup"] = name;
            return *this;
        }

        void write() const {
            std::filesystem::create_directories(folder_);
            std::ofstream(folder_ / "machine.json") << json_.dump(2);
        }

    private:
        Computer& regFile(const std::string& name, const std::string& lines) {
            std::filesystem::create_directories(folder_ / "registry");
            std::ofstream(folder_ / "registry" / name, std::ios::binary)
                << "Windows Registry Editor Version 5.00\r\n\r\n"
                << lines;
            return *this;
        }
        static std::string utf16Hex(const std::string& ascii) {
            static const char* digits = "0123456789abcdef";
            std::string out;
            for (char c : ascii + '\0') {
                const auto b = static_cast<unsigned char>(c);
                out += std::string{digits[b >> 4], digits[b & 15]} + ",00,";
            }
            out.pop_back();
            return out;
        }

        std::filesystem::path folder_;
        std::string name_;
        int number_;
        nlohmann::json json_;
        int regCount_ = 0;
    };

    LabFixture() {
        static std::atomic<int> counter{0};
        dir_ = std::filesystem::temp_directory_path() /
               ("qs-lab-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "computers");
        lab_ = {{"operator", {{"computer", "ADMIN01"}, {"user", "admin"}, {"domain", "CORP"}}},
                {"domains",
                 {{{"name", "CORP"},
                   {"dnsName", "corp.example"},
                   {"sid", kDomainSid},
                   {"controllers", {"DC01"}},
                   {"accounts",
                    {{{"name", "admin"}, {"rid", 1105}, {"groups", {"Domain Admins"}}},
                     {{"name", "jdoe"}, {"rid", 1106}},
                     {{"name", "Helpdesk"}, {"rid", 1200}, {"type", "group"}}}}}}},
                {"browse", nlohmann::json::array()},
                {"dns", {{"forward", nlohmann::json::object()}, {"reverse", nlohmann::json::object()}}}};
        computer("ADMIN01");
        computer("DC01");
    }
    ~LabFixture() {
        lab_network_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    LabFixture(const LabFixture&) = delete;
    LabFixture& operator=(const LabFixture&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    nlohmann::json& labJson() { return lab_; }

    // The computer of that name, made with the defaults on first use.
    Computer& computer(const std::string& name) {
        auto it = computers_.find(name);
        if (it == computers_.end()) {
            const int number = 10 + static_cast<int>(computers_.size());
            it = computers_.emplace(name, std::make_unique<Computer>(dir_ / "computers" / name, name, number))
                     .first;
            lab_["dns"]["forward"][name] = it->second->address();
        }
        return *it->second;
    }

    // SID text of a CORP account by its relative identifier.
    static std::string corpSid(std::uint32_t rid) {
        return std::string(kDomainSid) + "-" + std::to_string(rid);
    }

    // Adds a CORP account (type "user", "group" or "alias"; groups: its global groups).
    void account(const std::string& name, std::uint32_t rid, const std::vector<std::string>& groups = {},
                 const std::string& type = "user") {
        nlohmann::json a{{"name", name}, {"rid", rid}, {"type", type}};
        if (!groups.empty()) a["groups"] = groups;
        lab_["domains"][0]["accounts"].push_back(a);
    }

    // Writes every file (again) without opening the lab.
    void write() {
        std::ofstream(dir_ / "lab.json") << lab_.dump(2);
        for (const auto& [name, c] : computers_) c->write();
    }

    platform::lab::LabNetwork& open(platform::lab::LabOptions options = zeroLatency()) {
        write();
        lab_network_ = platform::lab::LabNetwork::open(dir_, std::move(options));
        lab_network_->script().setRecording(true);
        return *lab_network_;
    }

    platform::lab::LabNetwork& network() {
        if (!lab_network_) open();
        return *lab_network_;
    }
    platform::Platform& platform() { return network().platform(); }
    platform::lab::LabScript& script() { return network().script(); }

    // ---- changes to the registry of the open lab, as an administrator makes them ----------
    // key: "HKLM\\..." or "HKU\\..." (or the long root names). These calls go through the
    // platform like any other but stay out of the script (not recorded, never answered by
    // it); a change the lab refuses throws.
    void setValue(const std::string& computerName, const std::string& key, const std::string& name,
                  const platform::RegValue& value) {
        withKey(computerName, key, true, [&](platform::Registry& r, platform::HKey k) {
            check(r.setValue(k, name, value), "set " + key + "\\" + name);
        });
    }
    void setText(const std::string& computerName, const std::string& key, const std::string& name,
                 const std::string& text) {
        setValue(computerName, key, name, textValue(text));
    }
    void deleteValue(const std::string& computerName, const std::string& key, const std::string& name) {
        withKey(computerName, key, false, [&](platform::Registry& r, platform::HKey k) {
            check(r.deleteValue(k, name), "delete " + key + "\\" + name);
        });
    }
    void createKey(const std::string& computerName, const std::string& key) {
        withKey(computerName, key, true, [](platform::Registry&, platform::HKey) {});
    }
    // Deletes the key with everything below it.
    void deleteKey(const std::string& computerName, const std::string& key) {
        const auto slash = key.rfind('\\');
        withKey(computerName, key.substr(0, slash), false, [&](platform::Registry& r, platform::HKey parent) {
            deleteTree(r, parent, key.substr(slash + 1));
        });
    }
    bool keyExists(const std::string& computerName, const std::string& key) {
        bool found = true;
        try {
            withKey(computerName, key, false, [](platform::Registry&, platform::HKey) {});
        } catch (const std::runtime_error&) {
            found = false;
        }
        return found;
    }
    // Loads a hive file (a path as the computer sees it) as HKEY_USERS\keyName.
    void loadHive(const std::string& computerName, const std::string& keyName, const std::string& hiveFile) {
        withRoot(computerName, platform::kHkeyUsers, [&](platform::Registry& r, platform::HKey users) {
            check(r.loadKey(users, keyName, hiveFile), "load " + hiveFile + " as " + keyName);
        });
    }

    static platform::lab::LabOptions zeroLatency() {
        platform::lab::LabOptions o;
        o.latencyFactor = 0;
        o.randomSeed = 1;
        return o;
    }

private:
    static void check(platform::Status status, const std::string& what) {
        if (status != 0)
            throw std::runtime_error("lab fixture: " + what + " answered " + std::to_string(status));
    }

    template <typename F>
    void withRoot(const std::string& computerName, platform::HKey root, F&& f) {
        platform::lab::LabScript::Unscripted quiet;
        auto& r = platform().registry;
        const bool local = computerName == lab_["operator"]["computer"].get<std::string>();
        platform::HKey connection = root;
        if (!local)
            check(r.connectRegistry("\\\\" + computerName, root, connection), "connect to " + computerName);
        try {
            f(r, connection);
        } catch (...) {
            if (!local) r.closeKey(connection);
            throw;
        }
        if (!local) r.closeKey(connection);
    }

    template <typename F>
    void withKey(const std::string& computerName, const std::string& key, bool create, F&& f) {
        const auto slash = key.find('\\');
        const std::string rootName = key.substr(0, slash);
        const std::string path = slash == std::string::npos ? std::string() : key.substr(slash + 1);
        const bool users = rootName == "HKU" || rootName == "HKEY_USERS";
        if (!users && rootName != "HKLM" && rootName != "HKEY_LOCAL_MACHINE")
            throw std::invalid_argument("lab fixture: keys start with HKLM or HKU: " + key);
        withRoot(computerName, users ? platform::kHkeyUsers : platform::kHkeyLocalMachine,
                 [&](platform::Registry& r, platform::HKey root) {
                     platform::HKey k = 0;
                     check(create ? r.createKey(root, path, platform::kKeyAllAccess, nullptr, k)
                                  : r.openKey(root, path, platform::kKeyAllAccess, k),
                           "open " + key);
                     try {
                         f(r, k);
                     } catch (...) {
                         r.closeKey(k);
                         throw;
                     }
                     r.closeKey(k);
                 });
    }

    static void deleteTree(platform::Registry& r, platform::HKey parent, const std::string& name) {
        platform::HKey k = 0;
        check(r.openKey(parent, name, platform::kKeyAllAccess, k), "open " + name);
        std::vector<std::string> children;
        std::string child;
        for (std::uint32_t i = 0; r.enumKey(k, i, child) == 0; ++i) children.push_back(child);
        for (const auto& c : children) deleteTree(r, k, c);
        r.closeKey(k);
        check(r.deleteKey(parent, name), "delete " + name);
    }

    std::filesystem::path dir_;
    nlohmann::json lab_;
    std::map<std::string, std::unique_ptr<Computer>> computers_;
    std::unique_ptr<platform::lab::LabNetwork> lab_network_;
};

}  // namespace qs::test
