/*
 * Builds the simulated network that the action-run tests run against, and records what a worker
 * reports. The builder functions fill a LabFixture with computers through chained calls and direct
 * JSON edits, each call returning the computer so the next can extend it. RecordingReports stores
 * every WorkerReports call as a Report in call order, and its query helpers filter that one list
 * by channel. CuedPlatform wraps the lab platform's registry and service control in pass-through
 * objects whose hooks a test sets to inject statuses or exceptions. It installs the wrapped
 * platform through a scope that lasts as long as the CuedPlatform does.
 */
#pragma once
// Small labs and recorders for the action-run tests: a lab with one computer per way a worker
// can fail, a platform whose registry and service manager fail on cue, and a WorkerReports that
// keeps every report in order.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "definitions/ShortCutDefinition.h"
#include "engine/ShortCutThread.h"
#include "support/LabFixture.h"

namespace qs::test {

// Machine-wide registry text in .reg syntax, shared by every lab computer. Inside the raw string,
// key paths use single backslashes while quoted values double them, as .reg escaping requires. It
// ends without a trailing newline, so the Winlogon text appended after it opens with one.
inline const char* const kRunMachineBase = R"REG(
[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Session Manager\Environment]
"windir"="%SystemRoot%"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion]
"ProgramFilesDir"="C:\\Program Files"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders]
"Common Desktop"="C:\\Documents and Settings\\All Users\\Desktop"
"Common Programs"="C:\\Documents and Settings\\All Users\\Start Menu\\Programs"
)REG";

// The domain defaults to CORP, while the kiosk passes its own name to get a local default domain.
// For example, runWinlogon("admin") yields DefaultUserName "admin" and DefaultDomainName "CORP".
inline std::string runWinlogon(const std::string& user, const std::string& domain = "CORP") {
    return "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon]\n"
           "\"DefaultUserName\"=\"" +
           user + "\"\n\"DefaultDomainName\"=\"" + domain + "\"\n";
}

// The quadruple backslashes in the C++ literals come out as the .reg-escaped pair. For example,
// folder "jdoe" gives Desktop = C:\\Documents and Settings\\jdoe\\Desktop.
inline std::string runUserFolders(const std::string& folder) {
    return "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders]\n"
           "\"Desktop\"=\"C:\\\\Documents and Settings\\\\" +
           folder + "\\\\Desktop\"\n\"Programs\"=\"C:\\\\Documents and Settings\\\\" + folder +
           "\\\\Start Menu\\\\Programs\"\n";
}

// An XP member of CORP with jdoe logged on and a Desktop folder in jdoe's profile.
inline LabFixture::Computer& runComputer(LabFixture& lab, const std::string& name) {
    // The computer is returned by reference so callers can add faults, services or JSON to the
    // same entry.
    return lab.computer(name)
        .reg(std::string(kRunMachineBase) + runWinlogon("jdoe"))
        .loggedOn("CORP\\jdoe", LabFixture::corpSid(1106), runUserFolders("jdoe"));
}

// The same with nobody logged on: jdoe was the last user.
inline LabFixture::Computer& runIdleComputer(LabFixture& lab, const std::string& name) {
    // This uses profile instead of loggedOn, so jdoe's SID and folders exist with no session on
    // the computer.
    return lab.computer(name)
        .reg(std::string(kRunMachineBase) + runWinlogon("jdoe"))
        .profile(LabFixture::corpSid(1106), "jdoe", runUserFolders("jdoe"));
}

// The whole services list is replaced, so LanmanServer is listed again as running and automatic,
// and any services set earlier are lost.
inline void setRemoteRegistry(LabFixture::Computer& c, const std::string& state, const std::string& start) {
    c.json()["services"] = {
        {{"name", "RemoteRegistry"}, {"display", "Remote Registry"}, {"state", state}, {"start", start}},
        {{"name", "LanmanServer"}, {"display", "Server"}, {"state", "running"}, {"start", "auto"}}};
}

// The operator's computer and one computer per way a worker ends.
inline void buildRunLab(LabFixture& lab) {
    // The operator is logged on as admin, with its own SID and Desktop folder, beside the jdoe
    // computers.
    lab.computer("ADMIN01")
        .reg(std::string(kRunMachineBase) + runWinlogon("admin"))
        .loggedOn("CORP\\admin", LabFixture::corpSid(1105), runUserFolders("admin"));
    runComputer(lab, "PC-OK");
    runIdleComputer(lab, "PC-IDLE");
    // This computer is fully set up like PC-OK, but its ICMP entry does not answer.
    runComputer(lab, "PC-NOPING").json()["icmp"] = {{"answers", false}};
    // The registry fault is set to refused on an otherwise normal, logged-on computer.
    runComputer(lab, "PC-LOCKED").faults()["registry"] = "refused";
    // Here Remote Registry is stopped but set to manual start, on a computer with jdoe logged on.
    setRemoteRegistry(runComputer(lab, "PC-RRSTOP"), "stopped", "manual");
    // Here Remote Registry is stopped and disabled, on a computer where nobody is logged on.
    setRemoteRegistry(runIdleComputer(lab, "PC-RRDIS"), "stopped", "disabled");
    // Admin shares are turned off while the registry stays reachable.
    runComputer(lab, "PC-NOSHARE").faults()["adminShares"] = false;
    // Reachable only with its own administrator's credential.
    auto& kiosk = lab.computer("WG-KIOSK")
                      .reg(std::string(kRunMachineBase) + runWinlogon("kiosk", "WG-KIOSK"))
                      .profile("S-1-5-21-77-1-1-1003", "kiosk", runUserFolders("kiosk"));
    // Dropping the domain and adding a workgroup leaves the kiosk outside CORP. Its profile SID is
    // the machine sid given here plus 1003, which matches the rid of its only local account. Its
    // only stored credential is the local Administrator, the sole listed member of Administrators.
    kiosk.json().erase("domain");
    kiosk.json()["workgroup"] = "WORKGROUP";
    kiosk.json()["sid"] = "S-1-5-21-77-1-1";
    kiosk.json()["loggedOn"] = "WG-KIOSK\\kiosk";
    kiosk.json()["localAccounts"] = {{{"name", "kiosk"}, {"rid", 1003}}};
    kiosk.json()["localGroups"] = {{"Administrators", {"WG-KIOSK\\Administrator"}}};
    kiosk.json()["credentials"] = {{{"user", "WG-KIOSK\\Administrator"}, {"password", "kiosk-pass"}}};
}

// The target uses %windir%, which the machine registry defines as %SystemRoot%. The location
// defaults to rsfDeskTop, and other shell folders are passed as strings by the caller.
inline definitions::ShortCutDefinition notepadDefinition(const std::string& location = "rsfDeskTop") {
    definitions::ShortCutDefinition d;
    d.kind = definitions::DefinitionKind::Normal;
    d.shortCutName = "Notepad Link";
    d.shellSpecialFolder = location;
    d.targetFileName = "%windir%\\notepad.exe";
    d.linkName = "Notepad";
    d.description = "Notepad for everyone";
    d.showCmd = "Normal";
    d.iconIndex = "0";
    return d;
}

// One report of a worker, as it was made.
struct Report {
    // The image field stays -1 unless the channel carries one: live and multi store their image
    // there, and progress stores its percent there.
    std::string channel;  // result, pane, live, multi, failed, variable, progress
    std::vector<std::string> fields;
    int image = -1;
    // The defaulted equality compares channel, fields and image together, so an expected Report
    // must match all three exactly.
    bool operator==(const Report&) const = default;
};

// The report prints its channel, each field quoted with a trailing space, then image. For example,
// Report{"pane", {"Done"}} prints pane("Done" -1).
inline std::ostream& operator<<(std::ostream& out, const Report& r) {
    out << r.channel << "(";
    for (const auto& f : r.fields) out << '"' << f << "\" ";
    return out << r.image << ")";
}

// Each override appends one Report to reports in the order the worker called it. The helpers below
// read that list back.
class RecordingReports final : public engine::WorkerReports {
public:
    std::vector<Report> reports;

    void resultRow(const std::string& machine, const std::string& status,
                   const std::string& descriptions) override {
        // The image is left out here, so it keeps its default of -1.
        reports.push_back({"result", {machine, status, descriptions}});
    }
    void paneText(const std::string& text) override { reports.push_back({"pane", {text}}); }
    void liveLine(const std::string& domain, const std::string& computer, const std::string& text,
                  int image) override {
        reports.push_back({"live", {domain, computer, text}, image});
    }
    void multiTaskingLine(const std::string& domain, const std::string& computer, const std::string& text,
                          int image) override {
        reports.push_back({"multi", {domain, computer, text}, image});
    }
    void failedComputer(const std::string& provider, const std::string& domain, const std::string& machine,
                        const std::string& reason, const std::string& action) override {
        reports.push_back({"failed", {provider, domain, machine, reason, action}});
    }
    void variableLine(const std::string& domain, const std::string& computer, const std::string& variable,
                      const std::string& data) override {
        reports.push_back({"variable", {domain, computer, variable, data}});
    }
    // The fields list is empty and the percent goes into image, so the percent can be read without
    // parsing.
    void progress(int percent) override { reports.push_back({"progress", {}, percent}); }

    // This copies the matching reports, keeping their original order, and returns an empty list
    // when the channel was never used.
    std::vector<Report> of(const std::string& channel) const {
        std::vector<Report> out;
        for (const auto& r : reports)
            if (r.channel == channel) out.push_back(r);
        return out;
    }
    // Status and Descriptions of the results rows.
    std::vector<std::pair<std::string, std::string>> rows() const {
        std::vector<std::pair<std::string, std::string>> out;
        // The indexes 1 and 2 are safe because resultRow always stores exactly three fields:
        // machine, status and descriptions.
        for (const auto& r : of("result")) out.emplace_back(r.fields[1], r.fields[2]);
        return out;
    }
    // The reasons of the failed-computers rows.
    std::vector<std::string> failedReasons() const {
        std::vector<std::string> out;
        // Index 3 is the reason, following provider, domain and machine as failedComputer stores
        // them.
        for (const auto& r : of("failed")) out.push_back(r.fields[3]);
        return out;
    }
    std::vector<std::pair<std::string, int>> liveTexts() const {
        std::vector<std::pair<std::string, int>> out;
        // Each pair holds the live line's text, the third field, with its image.
        for (const auto& r : of("live")) out.emplace_back(r.fields[2], r.image);
        return out;
    }
    std::vector<std::string> paneTexts() const {
        std::vector<std::string> out;
        for (const auto& r : of("pane")) out.push_back(r.fields[0]);
        return out;
    }
};

// Forwards to the lab; the hooks may answer a status of their own or throw first.
class CuedRegistry final : public platform::Registry {
public:
    // The inner registry is held by reference and must outlive this wrapper.
    explicit CuedRegistry(platform::Registry& inner) : inner_(inner) {}

    // A hook that returns nullopt lets the call through to the lab. A returned status replaces the
    // lab's answer, and a hook can also throw to fail the call.
    std::function<std::optional<platform::Status>(const std::string& machine)> onConnect;
    std::function<std::optional<platform::Status>(const std::string& subKey)> onOpen;
    std::function<void()> onLoad;

    platform::Status connectRegistry(const std::string& machineName, platform::HKey root,
                                     platform::HKey& result) override {
        // When a status is cued, inner_ is never called and result is left as the caller passed
        // it.
        if (onConnect)
            if (const auto cued = onConnect(machineName)) return *cued;
        return inner_.connectRegistry(machineName, root, result);
    }
    platform::Status openKey(platform::HKey parent, const std::string& subKey, std::uint32_t samDesired,
                             platform::HKey& result) override {
        if (onOpen)
            if (const auto cued = onOpen(subKey)) return *cued;
        return inner_.openKey(parent, subKey, samDesired, result);
    }
    platform::Status createKey(platform::HKey parent, const std::string& subKey, std::uint32_t samDesired,
                               const std::vector<std::uint8_t>* securityDescriptor, platform::HKey& result,
                               bool* created) override {
        return inner_.createKey(parent, subKey, samDesired, securityDescriptor, result, created);
    }
    platform::Status closeKey(platform::HKey key) override { return inner_.closeKey(key); }
    platform::Status enumKey(platform::HKey key, std::uint32_t index, std::string& name) override {
        return inner_.enumKey(key, index, name);
    }
    platform::Status enumValue(platform::HKey key, std::uint32_t index, std::string& name,
                               platform::RegValue& value) override {
        return inner_.enumValue(key, index, name, value);
    }
    platform::Status queryInfoKey(platform::HKey key, platform::RegKeyInfo& info) override {
        return inner_.queryInfoKey(key, info);
    }
    platform::Status queryValue(platform::HKey key, const std::string& valueName,
                                platform::RegValue& value) override {
        return inner_.queryValue(key, valueName, value);
    }
    platform::Status setValue(platform::HKey key, const std::string& valueName,
                              const platform::RegValue& value) override {
        return inner_.setValue(key, valueName, value);
    }
    platform::Status deleteValue(platform::HKey key, const std::string& valueName) override {
        return inner_.deleteValue(key, valueName);
    }
    platform::Status deleteKey(platform::HKey parent, const std::string& subKey) override {
        return inner_.deleteKey(parent, subKey);
    }
    platform::Status loadKey(platform::HKey key, const std::string& subKey,
                             const std::string& hiveFile) override {
        // onLoad returns nothing, so it can only observe the call or throw. If it throws, the hive
        // is never loaded.
        if (onLoad) onLoad();
        return inner_.loadKey(key, subKey, hiveFile);
    }
    platform::Status unloadKey(platform::HKey key, const std::string& subKey) override {
        // The counter rises before forwarding, so failed unloads are counted as well.
        ++unloads;
        return inner_.unloadKey(key, subKey);
    }

    // The count of unloadKey calls, which tests read to check that hives loaded during a run were
    // unloaded.
    int unloads = 0;

private:
    platform::Registry& inner_;
};

class CuedServices final : public platform::ServiceControl {
public:
    explicit CuedServices(platform::ServiceControl& inner) : inner_(inner) {}

    std::function<void()> onOpenManager;

    platform::Status openSCManager(const std::string& machineName, std::uint32_t desiredAccess,
                                   platform::ScHandle& result) override {
        // Like onLoad, this hook can only observe or throw, and a throw stops the manager from
        // being opened.
        if (onOpenManager) onOpenManager();
        return inner_.openSCManager(machineName, desiredAccess, result);
    }
    platform::Status openService(platform::ScHandle manager, const std::string& serviceName,
                                 std::uint32_t desiredAccess, platform::ScHandle& result) override {
        return inner_.openService(manager, serviceName, desiredAccess, result);
    }
    platform::Status closeServiceHandle(platform::ScHandle handle) override {
        return inner_.closeServiceHandle(handle);
    }
    platform::Status queryServiceStatus(platform::ScHandle service,
                                        platform::ServiceStatus& status) override {
        return inner_.queryServiceStatus(service, status);
    }
    platform::Status queryServiceConfig(platform::ScHandle service,
                                        platform::ServiceConfig& config) override {
        return inner_.queryServiceConfig(service, config);
    }
    platform::Status startService(platform::ScHandle service) override {
        return inner_.startService(service);
    }
    platform::Status controlService(platform::ScHandle service, std::uint32_t control,
                                    platform::ServiceStatus& status) override {
        return inner_.controlService(service, control, status);
    }
    platform::Status enumDependentServices(platform::ScHandle service, std::uint32_t serviceState,
                                           std::vector<platform::EnumServiceStatus>& services) override {
        return inner_.enumDependentServices(service, serviceState, services);
    }

private:
    platform::ServiceControl& inner_;
};

// The lab's platform with the registry and the service manager wrapped, installed for the
// object's life.
class CuedPlatform {
public:
    // Members are built in declaration order: registry and services first, then platform_ from
    // those wrappers and the untouched parts of p, then scope_. Moving platform_ above the
    // wrappers would give it references to objects not yet built.
    explicit CuedPlatform(platform::Platform& p)
        : registry(p.registry),
          services(p.services),
          platform_{registry, services,   p.netapi, p.security, p.wnet,
                    p.icmp,   p.resolver, p.wmi,    p.files,    p.local},
          scope_(platform_) {}

    CuedRegistry registry;
    CuedServices services;

private:
    platform::Platform platform_;
    // As the last member, scope_ is destroyed first, so the wrapped platform stops being installed
    // before platform_ and the wrappers are torn down.
    platform::ScopedPlatform scope_;
};

}  // namespace qs::test
