/*
 * Reads lab.json and each machine.json into LabConfig and MachineConfig, gathering problems as it
 * goes instead of stopping at the first. parseFile loads the raw text and parses it, reporting an
 * unreadable file or a syntax error with a line. A Reader then wraps that same text so that each
 * typed getter reports a mismatch at the line of its JSON pointer and returns a fallback. Each
 * section rejects unknown keys, reads its fields, and then fills defaults such as the standard
 * accounts with their well-known RIDs and a local Administrators group.
 */
#include "platform/lab/LabConfig.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "platform/lab/JsonLines.h"

namespace qs::platform::lab {

using nlohmann::json;

// Splits at the first backslash, so "CORP\alice" gives {"CORP", "alice"}, "A\B\C" gives {"A",
// "B\C"}, and "alice" gives {"", "alice"}.
std::pair<std::string, std::string> splitAccount(const std::string& account) {
    const auto slash = account.find('\\');
    if (slash == std::string::npos) return {"", account};
    return {account.substr(0, slash), account.substr(slash + 1)};
}

namespace {

// Reads typed fields out of one JSON document, turning every mismatch into a problem with
// the line of the offending value.
class Reader {
public:
    // lines_ is built from the same text that was parsed, so pointers map to lines of that text;
    // problems_ is a reference, so the list must outlive the Reader.
    Reader(std::string file, const std::string& text, LabProblems& problems)
        : file_(std::move(file)), lines_(text), problems_(problems) {}

    // Asks JsonLines for the line that pointer names, such as "/domains/0/sid", and appends the
    // problem under this Reader's file name.
    void problem(const std::string& pointer, const std::string& message) {
        problems_.push_back({file_, lines_.lineOf(pointer), message});
    }

    // Returns null for a missing key, an explicit JSON null, or a parent that is not an object, so
    // in all three cases the getters fall back silently.
    const json* field(const json& object, const std::string& pointer, const std::string& key) {
        if (!object.is_object()) return nullptr;
        const auto it = object.find(key);
        if (it == object.end() || it->is_null()) return nullptr;
        (void)pointer;
        return &*it;
    }

    // A missing key is a problem only when required, and it is placed at the parent's pointer
    // because the key has no line of its own; a value of the wrong type is reported at the value's
    // own pointer.
    std::string text(const json& object, const std::string& pointer, const std::string& key,
                     const std::string& fallback = "", bool required = false) {
        const json* v = field(object, pointer, key);
        if (!v) {
            if (required) problem(pointer, "\"" + key + "\" is missing");
            return fallback;
        }
        if (!v->is_string()) {
            problem(pointer + "/" + key, "\"" + key + "\" must be a text");
            return fallback;
        }
        return v->get<std::string>();
    }

    // Accepts unsigned integers and signed integers of 0 or more; floats such as 1.5 and negatives
    // are rejected. 4294967295 passes, while 4294967296 is reported as too large and yields the
    // fallback.
    std::uint32_t number(const json& object, const std::string& pointer, const std::string& key,
                         std::uint32_t fallback = 0) {
        const json* v = field(object, pointer, key);
        if (!v) return fallback;
        if (!v->is_number_unsigned() && !(v->is_number_integer() && v->get<std::int64_t>() >= 0)) {
            problem(pointer + "/" + key, "\"" + key + "\" must be a whole number of 0 or more");
            return fallback;
        }
        const auto n = v->get<std::uint64_t>();
        if (n > 0xFFFFFFFFULL) {
            problem(pointer + "/" + key, "\"" + key + "\" is too large");
            return fallback;
        }
        return static_cast<std::uint32_t>(n);
    }

    // Any integer is accepted, negatives included; floats and other types are reported and give
    // the fallback.
    std::int64_t signedNumber(const json& object, const std::string& pointer, const std::string& key,
                              std::int64_t fallback = 0) {
        const json* v = field(object, pointer, key);
        if (!v) return fallback;
        if (!v->is_number_integer()) {
            problem(pointer + "/" + key, "\"" + key + "\" must be a whole number");
            return fallback;
        }
        return v->get<std::int64_t>();
    }

    bool flag(const json& object, const std::string& pointer, const std::string& key, bool fallback) {
        const json* v = field(object, pointer, key);
        if (!v) return fallback;
        if (!v->is_boolean()) {
            problem(pointer + "/" + key, "\"" + key + "\" must be true or false");
            return fallback;
        }
        return v->get<bool>();
    }

    // Entries that are not strings are skipped, each with its own problem, so ["a", 3, "b"] yields
    // {"a", "b"} plus one problem at ".../1".
    std::vector<std::string> texts(const json& object, const std::string& pointer, const std::string& key) {
        std::vector<std::string> out;
        const json* v = field(object, pointer, key);
        if (!v) return out;
        if (!v->is_array()) {
            problem(pointer + "/" + key, "\"" + key + "\" must be a list of texts");
            return out;
        }
        for (std::size_t i = 0; i < v->size(); ++i) {
            if (!(*v)[i].is_string()) {
                problem(pointer + "/" + key + "/" + std::to_string(i),
                        "entries of \"" + key + "\" must be texts");
                continue;
            }
            out.push_back((*v)[i].get<std::string>());
        }
        return out;
    }

    // text reports a missing required key; text that is present but cannot be parsed, or parses to
    // an invalid SID, gets its own problem at the value's pointer.
    std::optional<Sid> sid(const json& object, const std::string& pointer, const std::string& key,
                           bool required) {
        const std::string t = text(object, pointer, key, "", required);
        if (t.empty()) return std::nullopt;
        auto parsed = Sid::parse(t);
        if (!parsed || !parsed->isValid()) {
            problem(pointer + "/" + key, "\"" + t + "\" is not a SID such as S-1-5-21-1-2-3");
            return std::nullopt;
        }
        return parsed;
    }

    // Objects of a list, each with its pointer.
    template <typename F>
    void eachObject(const json& object, const std::string& pointer, const std::string& key, F&& f) {
        // Entries that are not objects are reported and skipped; f receives each object together
        // with its pointer, such as "/domains/2".
        const json* v = field(object, pointer, key);
        if (!v) return;
        if (!v->is_array()) {
            problem(pointer + "/" + key, "\"" + key + "\" must be a list");
            return;
        }
        for (std::size_t i = 0; i < v->size(); ++i) {
            const std::string p = pointer + "/" + key + "/" + std::to_string(i);
            if (!(*v)[i].is_object()) {
                problem(p, "entries of \"" + key + "\" must be objects");
                continue;
            }
            f((*v)[i], p);
        }
    }

    // Every key outside known is reported at its own pointer, so a misspelt setting is caught
    // rather than ignored; a value that is not an object is skipped here.
    void unknownKeys(const json& object, const std::string& pointer,
                     std::initializer_list<const char*> known) {
        if (!object.is_object()) return;
        for (const auto& item : object.items()) {
            // A named copy: clang 14 cannot capture structured bindings in a lambda.
            const std::string& key = item.key();
            if (std::none_of(known.begin(), known.end(), [&](const char* k) { return key == k; }))
                problem(pointer + "/" + key, "unknown setting \"" + key + "\"");
        }
    }

private:
    // Display name that prefixes each problem's file.
    std::string file_;
    JsonLines lines_;
    LabProblems& problems_;
};

std::optional<json> parseFile(const std::filesystem::path& path, const std::string& display,
                              std::string& text, LabProblems& problems) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problems.push_back({display, 0, "cannot be read"});
        return std::nullopt;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        // The exception's byte count is turned into a zero-based offset for lineAtOffset; the
        // message keeps only the part from "syntax error" onward when it is present, dropping the
        // library's prefix, and is otherwise kept whole.
        const std::string what = e.what();
        const auto colon = what.find("syntax error");
        problems.push_back({display, lineAtOffset(text, e.byte > 0 ? e.byte - 1 : 0),
                            "not valid JSON: " + (colon == std::string::npos ? what : what.substr(colon))});
        return std::nullopt;
    }
}

// A missing type means user; an unknown type is reported and also read as User so reading can go
// on.
SidNameUse accountUse(Reader& r, const std::string& pointer, const std::string& type) {
    if (type.empty() || type == "user") return SidNameUse::User;
    if (type == "group") return SidNameUse::Group;
    if (type == "alias") return SidNameUse::Alias;
    r.problem(pointer + "/type", "account type \"" + type + "\" must be user, group or alias");
    return SidNameUse::User;
}

// number falls back to 0, so a missing rid and an explicit 0 both raise the same problem, placed
// at the account's pointer.
AccountDef readAccount(Reader& r, const json& a, const std::string& p) {
    r.unknownKeys(a, p, {"name", "rid", "type", "groups"});
    AccountDef acc;
    acc.name = r.text(a, p, "name", "", true);
    acc.rid = r.number(a, p, "rid");
    if (acc.rid == 0)
        r.problem(p, "account \"" + acc.name + "\" needs a \"rid\" (relative identifier) above 0");
    acc.use = accountUse(r, p, r.text(a, p, "type"));
    acc.groups = r.texts(a, p, "groups");
    return acc;
}

// Skips the default when any account already has that name, compared case-insensitively, or that
// rid. A configured "admin" with rid 500 therefore suppresses Administrator.
void addStandardAccount(std::vector<AccountDef>& accounts, const std::string& name, std::uint32_t rid,
                        SidNameUse use) {
    const bool present = std::any_of(accounts.begin(), accounts.end(), [&](const AccountDef& a) {
        return equalsNoCase(a.name, name) || a.rid == rid;
    });
    if (!present) accounts.push_back({name, rid, use, {}});
}

// Each missing field keeps its zero or empty value.
BrowseEntryError readBrowseError(Reader& r, const json& o, const std::string& p) {
    BrowseEntryError e;
    e.openError = r.number(o, p, "openError");
    e.enumError = r.number(o, p, "enumError");
    e.extendedText = r.text(o, p, "extendedError");
    return e;
}

bool validAddress(const std::string& a) {
    int parts = 0;
    std::size_t pos = 0;
    while (pos <= a.size()) {
        const auto dot = a.find('.', pos);
        const std::string part = a.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), ::isdigit) ||
            std::stoi(part) > 255)
            return false;
        ++parts;
        if (dot == std::string::npos) break;
        pos = dot + 1;
    }
    return parts == 4;
}

}  // namespace

// The early returns give a default LabConfig and leave the reason in problems.
LabConfig readLabConfig(const std::filesystem::path& labDir, LabProblems& problems) {
    LabConfig cfg;
    std::string text;
    const auto doc = parseFile(labDir / "lab.json", "lab.json", text, problems);
    if (!doc) return cfg;
    Reader r("lab.json", text, problems);
    const json& j = *doc;
    if (!j.is_object()) {
        r.problem("", "lab.json must hold one object");
        return cfg;
    }
    // "comment" is accepted so files can carry notes, but it is never read.
    r.unknownKeys(j, "", {"operator", "domains", "browse", "browseBatch", "dns", "comment"});
    if (const json* op = r.field(j, "", "operator")) {
        r.unknownKeys(*op, "/operator", {"computer", "user", "domain"});
        cfg.operatorComputer = r.text(*op, "/operator", "computer", "", true);
        cfg.operatorUser = r.text(*op, "/operator", "user", "", true);
        // When "domain" is omitted it falls back to the operator computer, which may itself be
        // empty if "computer" was missing.
        cfg.operatorDomain = r.text(*op, "/operator", "domain", cfg.operatorComputer);
    } else {
        // A missing operator is reported, but the rest of the file is still read.
        r.problem("", "\"operator\" is missing: the computer and user the program runs as");
    }
    r.eachObject(j, "", "domains", [&](const json& d, const std::string& p) {
        r.unknownKeys(d, p, {"name", "dnsName", "sid", "controllers", "accounts"});
        DomainDef dom;
        dom.name = r.text(d, p, "name", "", true);
        dom.dnsName = r.text(d, p, "dnsName");
        // A missing or bad sid leaves dom.sid default-constructed; the problem has already been
        // recorded.
        if (auto s = r.sid(d, p, "sid", true)) dom.sid = *s;
        dom.controllers = r.texts(d, p, "controllers");
        r.eachObject(d, p, "accounts", [&](const json& a, const std::string& ap) {
            dom.accounts.push_back(readAccount(r, a, ap));
        });
        // Added after the configured accounts so that those take precedence; the RIDs are the
        // well-known Windows ones for these names.
        addStandardAccount(dom.accounts, "Administrator", 500, SidNameUse::User);
        addStandardAccount(dom.accounts, "Guest", 501, SidNameUse::User);
        addStandardAccount(dom.accounts, "Domain Admins", 512, SidNameUse::Group);
        addStandardAccount(dom.accounts, "Domain Users", 513, SidNameUse::Group);
        addStandardAccount(dom.accounts, "Domain Guests", 514, SidNameUse::Group);
        // Any Administrator with no groups, configured or added, joins Domain Admins and Domain
        // Users; an explicit list, even a different one, is kept.
        for (auto& a : dom.accounts) {
            if (equalsNoCase(a.name, "Administrator") && a.groups.empty())
                a.groups = {"Domain Admins", "Domain Users"};
        }
        cfg.domains.push_back(std::move(dom));
    });
    cfg.browseBatch = r.number(j, "", "browseBatch");
    r.eachObject(j, "", "browse", [&](const json& b, const std::string& p) {
        r.unknownKeys(b, p, {"provider", "domains", "openError", "enumError", "extendedError"});
        BrowseProvider prov;
        prov.name = r.text(b, p, "provider", "", true);
        prov.error = readBrowseError(r, b, p);
        r.eachObject(b, p, "domains", [&](const json& d, const std::string& dp) {
            r.unknownKeys(d, dp, {"name", "machines", "openError", "enumError", "extendedError"});
            BrowseDomain dom;
            dom.name = r.text(d, dp, "name", "", true);
            dom.machines = r.texts(d, dp, "machines");
            dom.error = readBrowseError(r, d, dp);
            prov.domains.push_back(std::move(dom));
        });
        cfg.browse.push_back(std::move(prov));
    });
    // Forward names are lower-cased for case-insensitive lookup, so "Host" and "host" land on one
    // key and whichever is visited later overwrites the other. A "forward" or "reverse" that is
    // not an object is skipped without a problem.
    if (const json* dns = r.field(j, "", "dns")) {
        r.unknownKeys(*dns, "/dns", {"forward", "reverse"});
        if (const json* fwd = r.field(*dns, "/dns", "forward"); fwd && fwd->is_object()) {
            for (const auto& [name, value] : fwd->items()) {
                const std::string p = "/dns/forward/" + name;
                std::vector<std::string> addrs;
                if (value.is_string()) {
                    addrs.push_back(value.get<std::string>());
                } else if (value.is_array()) {
                    // Re-read through the parent so that a bad entry's pointer includes the name,
                    // as in "/dns/forward/web/1".
                    addrs = r.texts(*fwd, "/dns/forward", name);
                } else {
                    // An entry of the wrong type is still stored, with an empty address list.
                    r.problem(p, "a forward entry is an address or a list of addresses");
                }
                for (const auto& a : addrs) {
                    // Invalid addresses are reported but still stored.
                    if (!validAddress(a)) r.problem(p, "\"" + a + "\" is not a dotted IPv4 address");
                }
                cfg.dnsForward[toLower(name)] = addrs;
            }
        }
        if (const json* rev = r.field(*dns, "/dns", "reverse"); rev && rev->is_object()) {
            // Reverse keys are kept as written, not lower-cased; an invalid address is reported,
            // yet its host name is still stored when the value is a string.
            for (const auto& [addr, value] : rev->items()) {
                if (!validAddress(addr))
                    r.problem("/dns/reverse/" + addr, "\"" + addr + "\" is not a dotted IPv4 address");
                if (!value.is_string()) {
                    r.problem("/dns/reverse/" + addr, "a reverse entry is a host name");
                    continue;
                }
                cfg.dnsReverse[addr] = value.get<std::string>();
            }
        }
    }
    return cfg;
}

namespace {

// Maps the words to the Win32.h state constants; an empty word means stopped, and an unknown one
// is reported and read as stopped.
std::uint32_t serviceState(Reader& r, const std::string& p, const std::string& s) {
    if (s == "running") return kServiceRunning;
    if (s == "stopped" || s.empty()) return kServiceStopped;
    if (s == "paused") return kServicePaused;
    r.problem(p + "/state", "service state \"" + s + "\" must be running, stopped or paused");
    return kServiceStopped;
}

// Five words are recognised; an empty word means manual (demand start), and anything else is
// reported and read as manual.
std::uint32_t startType(Reader& r, const std::string& p, const std::string& s) {
    if (s == "auto") return kServiceAutoStart;
    if (s == "manual" || s.empty()) return kServiceDemandStart;
    if (s == "disabled") return kServiceDisabled;
    if (s == "boot") return kServiceBootStart;
    if (s == "system") return kServiceSystemStart;
    r.problem(p + "/start", "start type \"" + s + "\" must be auto, manual or disabled");
    return kServiceDemandStart;
}

// A lab path such as C:\Apps (share targets, the Windows directory): absolute, with a
// drive letter, and never climbing out of the drive.
bool validDrivePath(const std::string& path) {
    // Checks for a drive letter and colon, then a backslash, then each backslash-separated part.
    // "C:\Apps\Tools" and plain "C:" pass. "C:Apps" fails, and so does "C:\Apps\..\x" on the ".."
    // part. A part holding any of / : * ? " < > | also fails.
    if (path.size() < 2 || !std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':') return false;
    if (path.size() > 2 && path[2] != '\\') return false;
    std::size_t pos = 3;
    while (pos < path.size()) {
        const auto next = path.find('\\', pos);
        const std::string part = path.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        if (part == ".." || part == "." || part.find_first_of("/:*?\"<>|") != std::string::npos) return false;
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    return true;
}

// Floats are cast to int64, which truncates toward zero (2.9 becomes 2 and -2.9 becomes -2); null,
// arrays and objects become monostate.
WmiValue wmiValue(const json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number_integer()) return v.get<std::int64_t>();
    if (v.is_number_float()) return static_cast<std::int64_t>(v.get<double>());
    if (v.is_string()) return v.get<std::string>();
    return std::monostate{};
}

// Bad values are reported but reading goes on. registry keeps whatever text was given, while the
// service manager and WMI flags are set only for their one accepted word. If the faults value is
// not an object, every getter falls back and every default applies.
void readFaults(Reader& r, const json& f, FaultsDef& faults) {
    const std::string p = "/faults";
    r.unknownKeys(f, p,
                  {"offline", "registry", "registryReadOnly", "serviceManager", "adminShares", "wmi",
                   "wmiMissing", "failFirst"});
    faults.offline = r.flag(f, p, "offline", false);
    faults.registry = r.text(f, p, "registry");
    if (!faults.registry.empty() && faults.registry != "refused" && faults.registry != "unreachable")
        r.problem(p + "/registry", "\"registry\" must be \"refused\" or \"unreachable\"");
    faults.registryReadOnly = r.flag(f, p, "registryReadOnly", false);
    const std::string scm = r.text(f, p, "serviceManager");
    if (!scm.empty() && scm != "refused")
        r.problem(p + "/serviceManager", "\"serviceManager\" can only be \"refused\"");
    faults.serviceManagerRefused = scm == "refused";
    // Admin shares default to available; only an explicit false turns them off.
    faults.adminShares = r.flag(f, p, "adminShares", true);
    const std::string wmi = r.text(f, p, "wmi");
    if (!wmi.empty() && wmi != "unavailable") r.problem(p + "/wmi", "\"wmi\" can only be \"unavailable\"");
    faults.wmiUnavailable = wmi == "unavailable";
    // Lower-cased to match the lower-cased class keys of MachineConfig::wmi.
    for (const auto& c : r.texts(f, p, "wmiMissing")) faults.wmiMissing.push_back(toLower(c));
    r.eachObject(f, p, "failFirst", [&](const json& ff, const std::string& fp) {
        r.unknownKeys(ff, fp, {"call", "times", "status"});
        FailFirstDef def;
        def.call = r.text(ff, fp, "call", "", true);
        // times defaults to 1 when omitted; status falls back to 0, so a missing status is
        // reported just like an explicit 0.
        def.times = static_cast<int>(r.number(ff, fp, "times", 1));
        def.status = r.number(ff, fp, "status");
        if (def.status == 0) r.problem(fp, "\"status\" must be the non-zero code the call fails with");
        faults.failFirst.push_back(def);
    });
}

}  // namespace

// The name comes from the folder, upper-cased, before parsing, so even a file that fails to parse
// yields a config named after its folder.
MachineConfig readMachineConfig(const std::filesystem::path& file, const std::string& displayName,
                                const std::string& folderName, LabProblems& problems) {
    MachineConfig m;
    m.name = toUpper(folderName);
    std::string text;
    const auto doc = parseFile(file, displayName, text, problems);
    if (!doc) return m;
    Reader r(displayName, text, problems);
    const json& j = *doc;
    if (!j.is_object()) {
        r.problem("", "machine.json must hold one object");
        return m;
    }
    r.unknownKeys(j, "",
                  {"name",       "address",     "domain",        "workgroup",   "sid",      "os",
                   "windowsDir", "loggedOn",    "localAccounts", "localGroups", "services", "icmp",
                   "access",     "credentials", "wmi",           "transports",  "clock",    "latencyMs",
                   "groupBatch", "shares",      "faults",        "comment"});
    // "name" is optional and defaults to the folder name; it is compared case-insensitively and
    // only checked, never stored, so m.name stays the upper-cased folder name.
    const std::string name = r.text(j, "", "name", m.name);
    if (!equalsNoCase(name, folderName))
        r.problem("/name", "\"name\" must equal the folder name " + folderName);
    m.address = r.text(j, "", "address", "", true);
    if (!m.address.empty() && !validAddress(m.address))
        r.problem("/address", "\"" + m.address + "\" is not a dotted IPv4 address");
    m.domain = r.text(j, "", "domain");
    m.workgroup = r.text(j, "", "workgroup");
    // Both empty and both set are reported alike, since exactly one is required.
    if (m.domain.empty() == m.workgroup.empty())
        r.problem("", "give exactly one of \"domain\" (member of a domain) or \"workgroup\"");
    m.sid = r.sid(j, "", "sid", true);
    // With no "os" object, osName stays empty and x64 false; when one is present, arch defaults to
    // x86.
    if (const json* os = r.field(j, "", "os")) {
        r.unknownKeys(*os, "/os", {"name", "arch"});
        m.osName = r.text(*os, "/os", "name");
        const std::string arch = r.text(*os, "/os", "arch", "x86");
        if (arch != "x86" && arch != "x64") r.problem("/os/arch", "\"arch\" must be x86 or x64");
        m.x64 = arch == "x64";
    }
    // Falls back to the struct's own default, which passes validDrivePath.
    m.windowsDir = r.text(j, "", "windowsDir", m.windowsDir);
    if (!validDrivePath(m.windowsDir))
        r.problem("/windowsDir", "\"windowsDir\" must be a path such as C:\\WINDOWS without \"..\"");
    m.loggedOn = r.text(j, "", "loggedOn");
    r.eachObject(j, "", "localAccounts", [&](const json& a, const std::string& p) {
        m.localAccounts.push_back(readAccount(r, a, p));
    });
    // Only the two local defaults are added; the domain groups belong to domains.
    addStandardAccount(m.localAccounts, "Administrator", 500, SidNameUse::User);
    addStandardAccount(m.localAccounts, "Guest", 501, SidNameUse::User);
    // Groups keep the JSON object's iteration order; each member list is read with texts, so
    // entries that are not strings are reported individually.
    if (const json* groups = r.field(j, "", "localGroups")) {
        if (!groups->is_object())
            r.problem("/localGroups", "\"localGroups\" maps group names to lists of members");
        else
            for (const auto& [group, members] : groups->items())
                m.localGroups.emplace_back(group, r.texts(*groups, "/localGroups", group));
    }
    // Added only when no Administrators group was configured. For folder "ws1" in domain CORP this
    // gives {"WS1\Administrator", "CORP\Domain Admins"}; a workgroup computer gets only the first
    // entry.
    if (std::none_of(m.localGroups.begin(), m.localGroups.end(),
                     [](const auto& g) { return equalsNoCase(g.first, "Administrators"); })) {
        std::vector<std::string> admins{m.name + "\\Administrator"};
        if (!m.domain.empty()) admins.push_back(m.domain + "\\Domain Admins");
        m.localGroups.emplace_back("Administrators", admins);
    }
    r.eachObject(j, "", "services", [&](const json& s, const std::string& p) {
        r.unknownKeys(s, p, {"name", "display", "binary", "state", "start", "dependsOn"});
        ServiceDef def;
        def.name = r.text(s, p, "name", "", true);
        // display defaults to the service name, and binary defaults to the shared netsvcs host
        // line.
        def.displayName = r.text(s, p, "display", def.name);
        def.binaryPath = r.text(s, p, "binary", "%SystemRoot%\\system32\\svchost.exe -k netsvcs");
        def.state = serviceState(r, p, r.text(s, p, "state"));
        def.startType = startType(r, p, r.text(s, p, "start"));
        def.dependsOn = r.texts(s, p, "dependsOn");
        // Checked after both words have been mapped, so an unknown word that fell back to a
        // default cannot trigger this.
        if (def.startType == kServiceDisabled && def.state == kServiceRunning)
            r.problem(p, "service \"" + def.name + "\" cannot run while disabled");
        m.services.push_back(std::move(def));
    });
    // Without "icmp", the struct defaults hold: it answers, status 0, round trip 1 ms.
    if (const json* icmp = r.field(j, "", "icmp")) {
        r.unknownKeys(*icmp, "/icmp", {"answers", "status", "rttMs"});
        m.icmpAnswers = r.flag(*icmp, "/icmp", "answers", true);
        m.icmpStatus = r.number(*icmp, "/icmp", "status");
        m.icmpRoundTripMs = r.number(*icmp, "/icmp", "rttMs", 1);
    }
    if (const json* access = r.field(j, "", "access")) {
        r.unknownKeys(*access, "/access", {"registry", "services", "shares"});
        // Each list is set only when its key is present, so an absent key leaves nullopt while an
        // empty list stays distinct; a present value that is not a list becomes an empty list plus
        // a problem.
        if (r.field(*access, "/access", "registry"))
            m.accessRegistry = r.texts(*access, "/access", "registry");
        if (r.field(*access, "/access", "services"))
            m.accessServices = r.texts(*access, "/access", "services");
        if (r.field(*access, "/access", "shares")) m.accessShares = r.texts(*access, "/access", "shares");
    }
    r.eachObject(j, "", "credentials", [&](const json& c, const std::string& p) {
        r.unknownKeys(c, p, {"user", "password"});
        CredentialDef def;
        def.user = r.text(c, p, "user", "", true);
        // An absent or null password leaves nullopt, which is distinct from a present empty
        // password.
        if (const json* pw = r.field(c, p, "password")) {
            if (pw->is_string())
                def.password = pw->get<std::string>();
            else
                r.problem(p + "/password",
                          "\"password\" must be a text");  // the value itself is never echoed
        }
        m.credentials.push_back(std::move(def));
    });
    if (const json* wmi = r.field(j, "", "wmi")) {
        if (!wmi->is_object())
            r.problem("/wmi", "\"wmi\" maps class names to lists of objects");
        else
            for (const auto& [cls, objects] : wmi->items()) {
                const std::string p = "/wmi/" + cls;
                std::vector<WmiObject> list;
                // A single object is wrapped into a one-element list, so {"Win32_OperatingSystem":
                // {...}} and a list of objects read the same way.
                const json one = objects.is_object() ? json::array({objects}) : objects;
                if (!one.is_array()) {
                    r.problem(p, "a WMI class holds an object or a list of objects");
                    continue;
                }
                // Entries that are not objects are reported and skipped; a class whose entries all
                // fail is still stored, with an empty list.
                for (const auto& o : one) {
                    if (!o.is_object()) {
                        r.problem(p, "a WMI object maps property names to values");
                        continue;
                    }
                    WmiObject obj;
                    for (const auto& [prop, value] : o.items()) obj.properties[prop] = wmiValue(value);
                    list.push_back(std::move(obj));
                }
                // Class names are lower-cased to match the lookups and wmiMissing.
                m.wmi[toLower(cls)] = std::move(list);
            }
    }
    // transports is set only when the key is present, so absent stays nullopt; a present list
    // whose entries all fail, or a value that is not a list, stores an empty vector.
    if (r.field(j, "", "transports")) {
        std::vector<TransportDef> list;
        r.eachObject(j, "", "transports", [&](const json& t, const std::string& p) {
            r.unknownKeys(t, p, {"name", "address", "qos", "vcs", "wan"});
            TransportDef def;
            def.name = r.text(t, p, "name", "", true);
            def.address = r.text(t, p, "address");
            def.qualityOfService = r.number(t, p, "qos");
            def.numberOfVcs = r.number(t, p, "vcs");
            def.wanIsh = r.flag(t, p, "wan", false);
            list.push_back(def);
        });
        m.transports = list;
    }
    if (const json* clock = r.field(j, "", "clock")) {
        r.unknownKeys(*clock, "/clock", {"skewSeconds", "utcOffsetMinutes"});
        m.clockSkewSeconds = r.signedNumber(*clock, "/clock", "skewSeconds");
        // field treats null as absent, which would give 0 here, so an explicit null is caught
        // first and means the time zone is unknown; a missing key gives offset 0.
        if (clock->contains("utcOffsetMinutes") && (*clock)["utcOffsetMinutes"].is_null())
            m.utcOffsetMinutes.reset();
        else
            m.utcOffsetMinutes =
                static_cast<std::int32_t>(r.signedNumber(*clock, "/clock", "utcOffsetMinutes"));
    }
    m.latencyMs = r.number(j, "", "latencyMs");
    m.groupBatch = r.number(j, "", "groupBatch");
    // Share names are upper-cased. A target that is not a string becomes empty text, which
    // validDrivePath rejects, so it is reported and the share skipped. A "shares" value that is
    // not an object is ignored.
    if (const json* shares = r.field(j, "", "shares"); shares && shares->is_object()) {
        for (const auto& [share, target] : shares->items()) {
            const std::string t = target.is_string() ? target.get<std::string>() : "";
            if (!validDrivePath(t)) {
                r.problem("/shares/" + share,
                          "share \"" + share + "\" must name a path such as C:\\Apps without \"..\"");
                continue;
            }
            m.shares[toUpper(share)] = t;
        }
    }
    // Without "faults", the FaultsDef defaults apply.
    if (const json* faults = r.field(j, "", "faults")) readFaults(r, *faults, m.faults);
    return m;
}

}  // namespace qs::platform::lab
