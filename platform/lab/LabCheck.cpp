#include "platform/lab/LabCheck.h"

#include <algorithm>
#include <set>

#include "platform/lab/LabState.h"

namespace qs::platform::lab {

namespace fs = std::filesystem;

namespace {

void checkComputer(LabState& lab, const std::string& folder, const std::set<std::string>& domainNames,
                   LabProblems& problems) {
    const std::string display = "computers/" + folder + "/machine.json";
    std::error_code ec;
    if (!fs::is_regular_file(lab.dir / "computers" / folder / "machine.json", ec)) {
        problems.push_back({display, 0, "missing: every computer folder needs a machine.json"});
        return;
    }
    auto c = lab.loadForCheck(folder);
    problems.insert(problems.end(), c->problems.begin(), c->problems.end());
    if (!c->problems.empty()) return;
    const MachineConfig& m = c->config;
    if (!m.domain.empty() && !domainNames.count(toLower(m.domain)))
        problems.push_back({display, 0, "domain \"" + m.domain + "\" is not one of the domains of lab.json"});
    const auto dns = lab.config.dnsForward.find(toLower(m.name));
    if (dns != lab.config.dnsForward.end() &&
        std::find(dns->second.begin(), dns->second.end(), m.address) == dns->second.end())
        problems.push_back({display, 0, "address " + m.address + " differs from the lab.json DNS entry of " + m.name});
    const bool hasWow = static_cast<bool>(findKey(c->hklm, {"SOFTWARE", "Wow6432Node"}));
    if (m.x64 != hasWow)
        problems.push_back({display, 0, m.x64 ? "a 64-bit computer needs HKLM\\SOFTWARE\\Wow6432Node in its registry"
                                             : "HKLM\\SOFTWARE\\Wow6432Node belongs to 64-bit computers: set \"os\": {\"arch\": \"x64\"}"});
    if (!c->driveRoot('C'))
        problems.push_back({"computers/" + folder, 0, "missing drives/C folder (the computer's C: drive)"});
}

}  // namespace

LabCheckResult checkLab(const fs::path& directory) {
    LabCheckResult result;
    LabConfig config = readLabConfig(directory, result.problems);
    if (!result.problems.empty()) return result;
    LabState lab(directory, LabOptions{}, config);
    const auto folders = lab.computerFolders();
    result.computers = folders.size();
    std::set<std::string> known;
    for (const auto& f : folders) known.insert(toLower(f));
    const auto mustExist = [&](const std::string& name, const std::string& what) {
        if (!known.count(toLower(name)))
            result.problems.push_back({"lab.json", 0, what + " \"" + name + "\" has no folder in computers/"});
    };
    mustExist(config.operatorComputer, "operator computer");
    std::set<std::string> domainNames;
    for (const auto& d : config.domains) {
        domainNames.insert(toLower(d.name));
        for (const auto& dc : d.controllers) mustExist(dc, "domain controller");
    }
    for (const auto& p : config.browse) {
        for (const auto& d : p.domains) {
            for (const auto& m : d.machines) mustExist(m, "browse-list computer");
        }
    }
    for (const auto& [name, addresses] : config.dnsForward) mustExist(name.substr(0, name.find('.')), "DNS name");
    for (const auto& f : folders) checkComputer(lab, f, domainNames, result.problems);
    return result;
}

}  // namespace qs::platform::lab
