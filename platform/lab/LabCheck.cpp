/*
 * Checks a lab folder and collects every problem it finds instead of stopping at the first one.
 * checkLab reads lab.json and confirms that each computer it names (the operator, domain
 * controllers, browse-list machines and DNS names) has a folder. It also builds the set of known
 * domain names and a map from each computer to its DNS addresses, then passes each computer folder
 * to checkComputer. checkComputer loads the computer through LabState and keeps the problems found
 * while loading. It then compares machine.json with the registry (64-bit layout, last logged-on
 * user) and with lab.json (domain, DNS address). Each problem names a file relative to the lab and
 * a line found through JsonLines, or 0 when no line applies.
 */
#include "platform/lab/LabCheck.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/formats/RegFile.h"
#include "platform/lab/JsonLines.h"
#include "platform/lab/LabBackends.h"

namespace qs::platform::lab {

namespace fs = std::filesystem;

namespace {

const std::string kWinlogonKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
const std::string kLogonUiKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\LogonUI";

// A JSON file as written: whether it parses, and the line of every value.
struct JsonFile {
    bool parsed = false;
    // Stays built from empty text unless the file parses, so lines are only ever looked up in JSON
    // that nlohmann accepted.
    JsonLines lines{""};
};

// A missing or unreadable file yields empty text, which accept rejects, so the file counts as not
// parsed instead of raising an error.
JsonFile readJsonFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
    JsonFile f;
    f.parsed = nlohmann::json::accept(text);
    if (f.parsed) f.lines = JsonLines(text);
    return f;
}

// Returns empty text when either the key or the value is absent, and callers treat empty as
// absent.
std::string registryValue(const LabComputer& c, const std::string& key, const std::string& value) {
    auto node = findKey(c.hklm, splitKeyPath(key));
    const RegValue* v = node ? node->value(value) : nullptr;
    return v ? platform::regText(*v) : std::string();
}

// Where the computer's registry files last set HKLM\key "value": file and line, for problems
// about a value that is there but wrong. Falls back to the registry folder.
LabProblem valueLocation(const LabComputer& c, const std::string& display, const std::string& key,
                         const std::string& value) {
    LabProblem at{display + "/registry", 0, ""};
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(c.folder / "registry", ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && toLower(it->path().extension().string()) == ".reg")
            files.push_back(it->path());
    }
    // Sorting by name gives the same order in which the computer applied its files, so the
    // location found belongs to the file whose value took effect.
    std::sort(files.begin(), files.end());
    const std::string wanted = "HKEY_LOCAL_MACHINE\\" + key;
    for (const auto& file : files) {
        try {
            // A file that fails to parse is skipped here; the loop moves on to the next file.
            for (const auto& k : platform::readRegFile(file).keys) {
                if (!equalsNoCase(k.path, wanted)) continue;
                for (const auto& v : k.values) {
                    // Later matches overwrite earlier ones, so the last setting wins both within a
                    // file and across files.
                    if (equalsNoCase(v.name, value))
                        at = {display + "/registry/" + file.filename().string(), v.line, ""};
                }
            }
        } catch (const platform::RegFileError&) {
            // Reported when the computer was read.
        }
    }
    return at;
}

// Windows 6.0 and 6.1 (Vista, 7) name their last user in LogonUI, every other version in
// Winlogon: the same rule the library follows when it asks who is logged on.
bool lastUserFromLogonUi(const std::string& version) {
    // For "6.1.7601" the dot is at 1, the major part is "6" and the minor part is "1", giving
    // true. "6.2" and "10.0" give false, and so does a version with no dot.
    const auto dot = version.find('.');
    if (dot == std::string::npos || version.substr(0, dot) != "6") return false;
    // With no second dot, find returns npos and the count becomes huge, so substr runs to the end:
    // "6.1" gives "1".
    const std::string minor = version.substr(dot + 1, version.find('.', dot + 1) - dot - 1);
    return minor == "0" || minor == "1";
}

// `loggedOn` must be the user the registry names as the last one, or Quillsend (which goes by
// the registry, as on a real network) never sees the logon the lab describes.
void checkLastUser(LabState& lab, const LabComputer& c, const std::string& display, const JsonFile& machine,
                   bool implicitOperator, LabProblems& problems) {
    const std::string& account = c.config.loggedOn;
    auto [loggedDomain, loggedUser] = splitAccount(account);
    // Domain used in suggested fixes: the account's own domain, else the computer's domain, else
    // the computer's name as for a local account.
    if (loggedDomain.empty()) loggedDomain = c.config.domain.empty() ? c.name() : c.config.domain;
    const std::string who = implicitOperator
                                ? "the operator " + account + " is logged on to the operator's computer"
                                : "\"loggedOn\" is " + account;
    // A value missing for the implicit operator is reported against the registry folder, because
    // machine.json has no "loggedOn" line to point at.
    const LabProblem missingAt =
        implicitOperator ? LabProblem{display + "/registry", 0, ""}
                         : LabProblem{display + "/machine.json", machine.lines.lineOf("/loggedOn"), ""};
    std::string lastAccount, where;
    LabProblem at;
    if (lastUserFromLogonUi(c.osVersion)) {
        lastAccount = registryValue(c, kLogonUiKey, "LastLoggedOnSAMUser");
        // Nothing to compare with, so the problem is reported and the check ends.
        if (lastAccount.empty()) {
            problems.push_back(
                {missingAt.file, missingAt.line,
                 who + ", but HKLM\\" + kLogonUiKey +
                     " has no \"LastLoggedOnSAMUser\", where Quillsend looks for the user of Windows " +
                     c.osVersion + ": add \"LastLoggedOnSAMUser\"=\"" + loggedDomain + "\\\\" + loggedUser +
                     "\""});
            return;
        }
        where = "LogonUI \"LastLoggedOnSAMUser\"";
        at = valueLocation(c, display, kLogonUiKey, "LastLoggedOnSAMUser");
        // A value such as "CORP" has no backslash and so names no user.
        if (lastAccount.find('\\') == std::string::npos) {
            // Read as a domain without a user: nobody.
            problems.push_back({at.file, at.line,
                                where + " \"" + lastAccount +
                                    "\" names no domain, so Quillsend finds no user in it: write \"" +
                                    loggedDomain + "\\\\" + loggedUser + "\""});
            return;
        }
    } else {
        const std::string user = registryValue(c, kWinlogonKey, "DefaultUserName");
        const std::string domain = registryValue(c, kWinlogonKey, "DefaultDomainName");
        // Both values are needed; either one being empty is reported as the pair missing.
        if (user.empty() || domain.empty()) {
            problems.push_back({missingAt.file, missingAt.line,
                                who + ", but HKLM\\" + kWinlogonKey +
                                    " has no \"DefaultUserName\" and \"DefaultDomainName\", where Quillsend "
                                    "looks for the user: add "
                                    "\"DefaultUserName\"=\"" +
                                    loggedUser + "\" and \"DefaultDomainName\"=\"" + loggedDomain + "\""});
            return;
        }
        lastAccount = domain + "\\" + user;
        where = "Winlogon \"DefaultUserName\"/\"DefaultDomainName\"";
        at = valueLocation(c, display, kWinlogonKey, "DefaultUserName");
    }
    const auto lastSid = accountSid(lab, c, lastAccount);
    // The SID of the hive that was actually loaded is preferred over resolving the account name
    // again.
    const auto loggedSid = c.loggedOnSid ? c.loggedOnSid : accountSid(lab, c, account);
    // SIDs are compared only when both resolve; otherwise names are compared without case, so
    // "CORP\alice" matches "corp\ALICE".
    const bool same = lastSid && loggedSid ? *lastSid == *loggedSid : equalsNoCase(lastAccount, account);
    if (!same)
        problems.push_back({at.file, at.line,
                            where + " names " + lastAccount + " as the last user, but " + who +
                                ": Quillsend goes by the registry and would not see that logon"});
}

void checkComputer(LabState& lab, const std::string& folder, bool labJsonUsable,
                   const std::set<std::string>& domainNames,
                   const std::map<std::string, std::vector<std::string>>& dnsByComputer,
                   const JsonFile& labJson, LabProblems& problems) {
    const std::string display = "computers/" + folder;
    std::error_code ec;
    // Without machine.json nothing else about the computer can be read, so this is its only
    // problem.
    if (!fs::is_regular_file(lab.dir / "computers" / folder / "machine.json", ec)) {
        problems.push_back(
            {display + "/machine.json", 0, "missing: every computer folder needs a machine.json"});
        return;
    }
    auto c = lab.loadForCheck(folder);
    // Problems found while loading (machine.json fields, .reg files, user hive) are copied into
    // the lab's list.
    problems.insert(problems.end(), c->problems.begin(), c->problems.end());
    const JsonFile machine = readJsonFile(lab.dir / "computers" / folder / "machine.json");
    const MachineConfig& m = c->config;
    if (!c->driveRoot('C'))
        problems.push_back({display, 0, "missing drives/C folder (the computer's C: drive)"});
    // A missing drives/C is still reported before this early return.
    if (!machine.parsed) return;  // the rest compares settings that could not be read

    const std::string file = display + "/machine.json";
    // The presence of Wow6432Node is taken as the sign of a 64-bit registry; a mismatch in either
    // direction is reported at "/os/arch".
    const bool hasWow = static_cast<bool>(findKey(c->hklm, {"SOFTWARE", "Wow6432Node"}));
    if (m.x64 != hasWow)
        problems.push_back({file, machine.lines.lineOf("/os/arch"),
                            m.x64 ? "a 64-bit computer needs HKLM\\SOFTWARE\\Wow6432Node in its registry"
                                  : "HKLM\\SOFTWARE\\Wow6432Node belongs to 64-bit computers: set \"os\": "
                                    "{\"arch\": \"x64\"}"});
    // The operator's computer with no "loggedOn" in machine.json; loading fills in the operator's
    // account there.
    const bool implicitOperator = lab.isLocal(*c) && !machine.lines.has("/loggedOn");
    // For the implicit operator the check runs only when a hive was mounted, since loading drops
    // that logon's problems and the computer then has no current user.
    if (!m.loggedOn.empty() && !c->osVersion.empty() && (!implicitOperator || c->loggedOnSid))
        checkLastUser(lab, *c, display, machine, implicitOperator, problems);

    if (!labJsonUsable) return;
    // domainNames holds lower-case short and DNS names, so either form matches in any case.
    if (!m.domain.empty() && !domainNames.count(toLower(m.domain)))
        problems.push_back({file, machine.lines.lineOf("/domain"),
                            "domain \"" + m.domain + "\" is not one of the domains of lab.json"});
    const auto dns = dnsByComputer.find(toLower(m.name));
    if (dns == dnsByComputer.end()) {
        problems.push_back(
            {"lab.json", labJson.lines.lineOf("/dns/forward"),
             "computer " + m.name +
                 " has no \"dns.forward\" entry, so it cannot be reached by address: its pings "
                 "go unanswered and an action run stops there; add \"" +
                 m.name + "\": \"" + m.address + "\""});
    } else if (!m.address.empty() &&
               std::find(dns->second.begin(), dns->second.end(), m.address) == dns->second.end()) {
        problems.push_back(
            {file, machine.lines.lineOf("/address"),
             "address " + m.address + " differs from the lab.json \"dns.forward\" entry of " + m.name});
    }
}

}  // namespace

LabCheckResult checkLab(const fs::path& directory) {
    LabCheckResult result;
    auto& problems = result.problems;
    // readLabConfig adds its own problems to the same list.
    LabConfig config = readLabConfig(directory, problems);
    const JsonFile labJson = readJsonFile(directory / "lab.json");
    // Computers are checked even when lab.json has problems; what they say about lab.json
    // is compared only when it could be read at all.
    const bool labJsonUsable = labJson.parsed;
    // A missing computers folder is reported, but checking carries on.
    std::error_code ec;
    if (!fs::is_directory(directory / "computers", ec))
        problems.push_back({"computers", 0, "missing: the folder of the lab's computers"});
    LabState lab(directory, LabOptions{}, config);
    const auto folders = lab.computerFolders();
    result.computers = folders.size();
    // Lower-cased folder names, so references in lab.json match folders in any case.
    std::set<std::string> known;
    for (const auto& f : folders) known.insert(toLower(f));
    std::set<std::string> domainNames;
    std::map<std::string, std::vector<std::string>> dnsByComputer;  // lower-case computer name -> addresses
    if (labJsonUsable) {
        // Empty names are skipped, because an unset reference is not a missing folder.
        const auto mustExist = [&](const std::string& name, const std::string& what,
                                   const std::string& pointer) {
            if (!name.empty() && !known.count(toLower(name)))
                problems.push_back({"lab.json", labJson.lines.lineOf(pointer),
                                    what + " \"" + name + "\" has no folder in computers/"});
        };
        mustExist(config.operatorComputer, "operator computer", "/operator/computer");
        for (std::size_t i = 0; i < config.domains.size(); ++i) {
            const auto& d = config.domains[i];
            const std::string pointer = "/domains/" + std::to_string(i);
            domainNames.insert(toLower(d.name));
            // Both names of a domain are accepted in a computer's "domain".
            if (!d.dnsName.empty()) domainNames.insert(toLower(d.dnsName));
            // An empty controller list is reported once per domain at its "controllers" pointer.
            if (d.controllers.empty())
                problems.push_back(
                    {"lab.json", labJson.lines.lineOf(pointer + "/controllers"),
                     "domain \"" + d.name +
                         "\" has no \"controllers\": its members would fail every domain check"});
            for (std::size_t j = 0; j < d.controllers.size(); ++j)
                mustExist(d.controllers[j], "domain controller",
                          pointer + "/controllers/" + std::to_string(j));
        }
        for (std::size_t i = 0; i < config.browse.size(); ++i) {
            for (std::size_t j = 0; j < config.browse[i].domains.size(); ++j) {
                const auto& machines = config.browse[i].domains[j].machines;
                // The pointer names the exact entry, for example "/browse/0/domains/1/machines/2".
                for (std::size_t k = 0; k < machines.size(); ++k)
                    mustExist(machines[k], "browse-list computer",
                              "/browse/" + std::to_string(i) + "/domains/" + std::to_string(j) +
                                  "/machines/" + std::to_string(k));
            }
        }
        for (const auto& [name, addresses] : config.dnsForward) {
            // "host1.corp.example" gives "host1", and a name without a dot stays whole; full names
            // sharing a short name merge their addresses.
            const std::string shortName = name.substr(0, name.find('.'));
            // The problem points at the "dns/forward" object, not at the single entry.
            mustExist(shortName, "DNS name", "/dns/forward");
            auto& list = dnsByComputer[shortName];
            list.insert(list.end(), addresses.begin(), addresses.end());
        }
    }
    // Every folder is checked, even when lab.json did not parse.
    for (const auto& f : folders)
        checkComputer(lab, f, labJsonUsable, domainNames, dnsByComputer, labJson, problems);
    return result;
}

}  // namespace qs::platform::lab
