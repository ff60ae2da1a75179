// Reading one lab computer: machine.json, its registry files and the hive of the user
// who is logged on.

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/formats/RegFile.h"
#include "platform/lab/JsonLines.h"
#include "platform/lab/LabState.h"

namespace qs::platform::lab {

namespace fs = std::filesystem;

namespace {

// Key under HKLM that holds SystemRoot, CurrentVersion and ProfileList.
const std::string kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

// Maps a .reg key path onto the computer's trees; null when the root does not belong there.
std::shared_ptr<RegNode> targetTree(LabComputer& c, const std::string& root,
                                    std::vector<std::string>& prefix) {
    // Roots are compared upper-cased, so case does not matter; HKEY_CURRENT_USER and any unknown
    // root return null.
    const std::string r = toUpper(root);
    if (r == "HKEY_LOCAL_MACHINE") return c.hklm;
    if (r == "HKEY_USERS") return c.hku;
    if (r == "HKEY_CLASSES_ROOT") {
        // prefix is set only for roots that live inside HKLM; for HKLM and HKU it stays empty.
        prefix = {"SOFTWARE", "Classes"};
        return c.hklm;
    }
    if (r == "HKEY_CURRENT_CONFIG") {
        prefix = {"SYSTEM", "CurrentControlSet", "Hardware Profiles", "Current"};
        return c.hklm;
    }
    return nullptr;
}

void readRegistryFiles(LabComputer& c, const std::string& display) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(c.folder / "registry", ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && toLower(it->path().extension().string()) == ".reg")
            files.push_back(it->path());
    }
    // Files are applied in name order, so when two files set the same key the later name is
    // applied last.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const std::string name = display + "/registry/" + file.filename().string();
        try {
            auto reg = platform::readRegFile(file);
            for (const auto& key : reg.keys) {
                auto parts = splitKeyPath(key.path);
                std::vector<std::string> path;
                auto tree = targetTree(c, parts.front(), path);
                if (!tree) {
                    c.problems.push_back(
                        {name, key.line,
                         "keys of " + parts.front() +
                             " belong in a user's NTUSER.DAT, not in the computer's registry"});
                    // Only this key is skipped; the rest of the file is still applied.
                    continue;
                }
                // For example, HKEY_CLASSES_ROOT\.txt becomes SOFTWARE\Classes\.txt under hklm.
                path.insert(path.end(), parts.begin() + 1, parts.end());
                applyRegKey(tree, path, key);
            }
        } catch (const platform::RegFileError& e) {
            // readRegFile throws before returning, so none of this file's keys are applied; its
            // error and line become a problem.
            c.problems.push_back({name, e.line(), e.message()});
        }
    }
}

std::string textValue(const std::shared_ptr<RegNode>& root, const std::string& key,
                      const std::string& value) {
    auto node = findKey(root, splitKeyPath(key));
    const RegValue* v = node ? node->value(value) : nullptr;
    return v ? platform::regText(*v) : std::string();
}

}  // namespace

// Replaces %SystemRoot%, %SystemDrive% and %windir% as the computer itself would.
std::string expandSystemVariables(const LabComputer& c, std::string text) {
    std::string systemRoot = textValue(c.hklm, kCurrentVersionKey, "SystemRoot");
    // Falls back to the machine.json Windows folder when the registry has no SystemRoot.
    if (systemRoot.empty()) systemRoot = c.config.windowsDir;
    // "C:\WINDOWS" gives "C:".
    const std::string drive = systemRoot.substr(0, 2);
    for (const auto& [name, value] : {std::pair<std::string, std::string>{"%systemroot%", systemRoot},
                                      {"%windir%", systemRoot},
                                      {"%systemdrive%", drive}}) {
        // Matched case-insensitively against a lower-cased copy, re-searched after each
        // replacement, so every occurrence is replaced.
        for (std::size_t pos; (pos = toLower(text).find(name)) != std::string::npos;)
            text.replace(pos, name.size(), value);
    }
    return text;
}

std::optional<Sid> accountSid(LabState& lab, const LabComputer& c, const std::string& account) {
    auto [dom, user] = splitAccount(account);
    // A bare name or one qualified with this computer's name is looked up among the local accounts
    // first.
    if (dom.empty() || equalsNoCase(dom, c.name())) {
        // Without a machine SID this returns nothing at once, even for a bare name that a domain
        // could resolve.
        if (!c.config.sid) return std::nullopt;
        for (const auto& a : c.config.localAccounts) {
            if (equalsNoCase(a.name, user)) {
                Sid s = *c.config.sid;
                // The local SID is the machine SID with the account's RID appended.
                s.subAuthorities.push_back(a.rid);
                return s;
            }
        }
        // An account qualified with the computer's name does not fall back to the domain; a bare
        // name tries the computer's domain next.
        if (!dom.empty()) return std::nullopt;
        dom = c.config.domain;
    }
    const DomainDef* d = lab.domain(dom);
    const AccountDef* a = lab.domainAccount(dom, user);
    // Both the domain definition and the account are needed to build the SID.
    if (!d || !a) return std::nullopt;
    Sid s = d->sid;
    s.subAuthorities.push_back(a->rid);
    return s;
}

namespace {

// The line of `pointer` in the computer's machine.json, for problems found after reading it.
int machineJsonLine(const LabComputer& c, const std::string& pointer) {
    // Reopens and reparses machine.json on each call; a missing file gives empty text.
    std::ifstream in(c.folder / "machine.json", std::ios::binary);
    return JsonLines(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()))
        .lineOf(pointer);
}

// A logon needs a user: a group or alias named as "loggedOn" has no profile Windows would load.
bool namesUserAccount(LabState& lab, const LabComputer& c, const std::string& account) {
    auto [dom, user] = splitAccount(account);
    if (dom.empty() || equalsNoCase(dom, c.name())) {
        for (const auto& a : c.config.localAccounts) {
            // The first local account matching the name decides the answer.
            if (equalsNoCase(a.name, user)) return a.use == SidNameUse::User;
        }
        if (dom.empty()) dom = c.config.domain;
    }
    const AccountDef* a = lab.domainAccount(dom, user);
    // An account that is not found counts as a user, leaving unknown accounts to accountSid to
    // report.
    return !a || a->use == SidNameUse::User;
}

// Steps run in order: resolve the SID, confirm it is a user, find the profile, locate NTUSER.DAT,
// parse it, then mount it under HKU; the first failure records one problem and stops.
void loadLogonHive(LabState& lab, const std::shared_ptr<LabComputer>& c, const std::string& display) {
    const std::string account = c->config.loggedOn;
    const auto problem = [&](const std::string& message) {
        c->problems.push_back({display + "/machine.json", machineJsonLine(*c, "/loggedOn"), message});
    };
    const auto sid = accountSid(lab, *c, account);
    if (!sid) {
        problem("the logged-on user \"" + account +
                "\" is not a known account (lab.json domain accounts or \"localAccounts\")");
        return;
    }
    if (!namesUserAccount(lab, *c, account)) {
        problem("the logged-on user \"" + account + "\" is a group, not a user account");
        return;
    }
    const std::string sidText = sid->toString();
    const std::string profile =
        textValue(c->hklm, kCurrentVersionKey + "\\ProfileList\\" + sidText, "ProfileImagePath");
    if (profile.empty()) {
        problem("the logged-on user " + account +
                " has no profile: its registry needs [HKEY_LOCAL_MACHINE\\" + kCurrentVersionKey +
                "\\ProfileList\\" + sidText + "] with \"ProfileImagePath\"");
        return;
    }
    // "%SystemDrive%\Documents and Settings\alice" becomes "C:\Documents and
    // Settings\alice\NTUSER.DAT".
    const std::string hivePath = expandSystemVariables(*c, profile) + "\\NTUSER.DAT";
    const ResolvedPath hive = lab.resolveDrivePath(c, hivePath);
    std::error_code ec;
    // A nonzero status means the path could not be mapped onto the lab's drives.
    if (hive.status || !fs::is_regular_file(hive.real, ec)) {
        std::string onDisk;
        // For a drive-letter path, shows where the file belongs in the lab:
        // "C:\Users\bob\NTUSER.DAT" gives " (drives/C/Users/bob/NTUSER.DAT)".
        if (hivePath.size() > 2 && hivePath[1] == ':') {
            onDisk = " (drives/" + hivePath.substr(0, 1) + hivePath.substr(2) + ")";
            std::replace(onDisk.begin(), onDisk.end(), '\\', '/');
        }
        problem("the logged-on user " + account + " has no hive: " + hivePath + onDisk + " is missing");
        return;
    }
    const std::string hiveDisplay = hive.real.lexically_relative(lab.dir).generic_string();
    // Parsed into a separate tree first, so a hive that fails to read leaves HKU untouched.
    auto root = std::make_shared<RegNode>();
    root->name = sidText;
    try {
        const auto reg = platform::readRegFile(hive.real);
        for (const auto& key : reg.keys) {
            auto parts = splitKeyPath(key.path);
            if (!equalsNoCase(parts.front(), "HKEY_CURRENT_USER")) {
                c->problems.push_back(
                    {hiveDisplay, key.line, "a user hive holds HKEY_CURRENT_USER keys only"});
                continue;
            }
            // The HKEY_CURRENT_USER root is dropped, so the keys land directly under the SID node.
            applyRegKey(root, {parts.begin() + 1, parts.end()}, key);
        }
    } catch (const platform::RegFileError& e) {
        c->problems.push_back({hiveDisplay, e.line(), "user hive cannot be read: " + e.message()});
        return;
    }
    root->name = sidText;
    // Removes any earlier node for the same SID, ignoring case, so loading again does not leave
    // two copies.
    c->hku->children.erase(std::remove_if(c->hku->children.begin(), c->hku->children.end(),
                                          [&](const auto& n) { return equalsNoCase(n->name, sidText); }),
                           c->hku->children.end());
    auto mounted = c->hku->addChild(sidText);
    mounted->children = root->children;
    mounted->values = root->values;
    // The _Classes view mirrors the user's Software\Classes and stays empty when that key is
    // absent.
    auto classes = c->hku->addChild(sidText + "_Classes");
    if (auto userClasses = findKey(mounted, {"Software", "Classes"})) {
        classes->children = userClasses->children;
        classes->values = userClasses->values;
    }
    // Only the main hive records its file; the classes view has none.
    c->hives.push_back({sidText, mounted, hive.real.string(), true});
    c->hives.push_back({sidText + "_Classes", classes, "", true});
    // Set only after a successful mount; checkComputer relies on this for the operator's logon.
    c->loggedOnSid = sid;
    // inUse counts users of each hive file and is shared, so it is changed under filesMutex.
    std::lock_guard lock(lab.filesMutex);
    ++lab.inUse[hive.real.string()];
}

}  // namespace

std::shared_ptr<LabComputer> loadComputer(LabState& lab, const fs::path& folder,
                                          const std::string& folderName) {
    auto c = std::make_shared<LabComputer>();
    c->folder = folder;
    const std::string display = "computers/" + folderName;
    c->config =
        readMachineConfig(folder / "machine.json", display + "/machine.json", folderName, c->problems);
    // The operator is logged on to the operator's computer; when the lab gives that account
    // no profile there, the computer simply has no current-user hive.
    const bool implicitLogon = lab.isLocal(*c) && c->config.loggedOn.empty();
    // The operator's account stands in for the missing "loggedOn" on the operator's computer.
    if (implicitLogon) c->config.loggedOn = lab.config.operatorDomain + "\\" + lab.config.operatorUser;
    readRegistryFiles(*c, display);
    // .DEFAULT is always present under HKU, whether or not a user hive loads.
    c->hku->addChild(".DEFAULT");
    // This version string is what the last-user check uses to choose between LogonUI and Winlogon.
    c->osVersion = textValue(c->hklm, kCurrentVersionKey, "CurrentVersion");
    if (c->osVersion.empty())
        c->problems.push_back({display + "/registry", 0,
                               "HKEY_LOCAL_MACHINE\\" + kCurrentVersionKey +
                                   " needs the value \"CurrentVersion\" (for example \"5.1\")"});
    for (const auto& s : c->config.services) c->services.push_back({s, s.state});
    // Read even when other problems were found, so `lab check` reports the logon's own
    // problems in the same pass.
    if (!c->config.loggedOn.empty()) {
        const std::size_t before = c->problems.size();
        loadLogonHive(lab, c, display);
        // Problems of the implicit logon are discarded, so a missing operator profile is not an
        // error.
        if (implicitLogon) c->problems.resize(before);
    }
    return c;
}

std::string unusableComputerText(const LabComputer& c) {
    // Empty text means the computer is usable.
    if (c.problems.empty()) return {};
    std::string text = "The lab computer " + c.name() + " cannot be used: " + c.problems.front().text();
    // With three problems, the first one's text is followed by " (and 2 more: …)".
    if (c.problems.size() > 1)
        text += " (and " + std::to_string(c.problems.size() - 1) + " more: quillsend-cli lab check)";
    return text;
}

}  // namespace qs::platform::lab
