#include "platform/lab/LabCheck.h"

#include <algorithm>
#include <set>

#include <fstream>
#include <iterator>

#include "platform/lab/JsonLines.h"
#include "platform/lab/LabState.h"

namespace qs::platform::lab {

namespace fs = std::filesystem;

namespace {

JsonLines linesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return JsonLines(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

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
    const JsonLines lines = linesOf(lab.dir / "computers" / folder / "machine.json");
    if (!m.domain.empty() && !domainNames.count(toLower(m.domain)))
        problems.push_back({display, lines.lineOf("/domain"), "domain \"" + m.domain + "\" is not one of the domains of lab.json"});
    const auto dns = lab.config.dnsForward.find(toLower(m.name));
    if (dns != lab.config.dnsForward.end() &&
        std::find(dns->second.begin(), dns->second.end(), m.address) == dns->second.end())
        problems.push_back({display, lines.lineOf("/address"), "address " + m.address + " differs from the lab.json DNS entry of " + m.name});
    const bool hasWow = static_cast<bool>(findKey(c->hklm, {"SOFTWARE", "Wow6432Node"}));
    if (m.x64 != hasWow)
        problems.push_back({display, lines.lineOf("/os/arch"), m.x64 ? "a 64-bit computer needs HKLM\\SOFTWARE\\Wow6432Node in its registry"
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
    const JsonLines lines = linesOf(directory / "lab.json");
    const auto mustExist = [&](const std::string& name, const std::string& what, const std::string& pointer) {
        if (!known.count(toLower(name)))
            result.problems.push_back({"lab.json", lines.lineOf(pointer), what + " \"" + name + "\" has no folder in computers/"});
    };
    mustExist(config.operatorComputer, "operator computer", "/operator/computer");
    std::set<std::string> domainNames;
    for (std::size_t i = 0; i < config.domains.size(); ++i) {
        const auto& d = config.domains[i];
        domainNames.insert(toLower(d.name));
        for (std::size_t j = 0; j < d.controllers.size(); ++j)
            mustExist(d.controllers[j], "domain controller", "/domains/" + std::to_string(i) + "/controllers/" + std::to_string(j));
    }
    for (std::size_t i = 0; i < config.browse.size(); ++i) {
        for (std::size_t j = 0; j < config.browse[i].domains.size(); ++j) {
            const auto& machines = config.browse[i].domains[j].machines;
            for (std::size_t k = 0; k < machines.size(); ++k)
                mustExist(machines[k], "browse-list computer",
                          "/browse/" + std::to_string(i) + "/domains/" + std::to_string(j) + "/machines/" + std::to_string(k));
        }
    }
    for (const auto& [name, addresses] : config.dnsForward) mustExist(name.substr(0, name.find('.')), "DNS name", "/dns/forward");
    for (const auto& f : folders) checkComputer(lab, f, domainNames, result.problems);
    return result;
}

}  // namespace qs::platform::lab
