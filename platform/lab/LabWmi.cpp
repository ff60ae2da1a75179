// WMI queries of the lab: "select ... from CLASS [where PROPERTY = VALUE]" over the
// objects machine.json lists.

#include <algorithm>

#include "platform/lab/LabBackends.h"

namespace qs::platform::lab {

namespace {

// Reported for every namespace other than root\cimv2.
constexpr std::uint32_t kWbemInvalidNamespace = 0x8004100E;

// Strips spaces, tabs, CR and LF from both ends; an all-whitespace string gives "".
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

struct Wql {
    std::string className;
    std::string property;  // empty without a where clause
    WmiValue value;
};

// Keywords are found in a lower-cased copy, but the class, property and value are cut from the
// original, so their case is kept. The select list is never examined, and only a single "PROPERTY
// = VALUE" condition is accepted. For example, "SELECT * FROM Win32_X WHERE Primary = true" gives
// class Win32_X, property Primary and value bool true.
std::optional<Wql> parseWql(const std::string& query) {
    const std::string lower = toLower(query);
    const auto selectPos = lower.find("select ");
    const auto fromPos = lower.find(" from ");
    if (trim(lower).rfind("select ", 0) != 0 || selectPos == std::string::npos ||
        fromPos == std::string::npos)
        return std::nullopt;
    const auto wherePos = lower.find(" where ", fromPos);
    Wql w;
    w.className = trim(query.substr(
        fromPos + 6, wherePos == std::string::npos ? std::string::npos : wherePos - fromPos - 6));
    // A class name containing a space or comma, such as "a, b", means several classes and rejects
    // the query.
    if (w.className.empty() || w.className.find_first_of(" ,") != std::string::npos) return std::nullopt;
    if (wherePos == std::string::npos) return w;
    const std::string condition = query.substr(wherePos + 7);
    const auto eq = condition.find('=');
    if (eq == std::string::npos) return std::nullopt;
    w.property = trim(condition.substr(0, eq));
    const std::string v = trim(condition.substr(eq + 1));
    if (w.property.empty() || v.empty()) return std::nullopt;
    // A value in matching quotes becomes a string without them, true or false becomes a bool, and
    // digits with '-' become an int64. Any other value rejects the query.
    if ((v.front() == '\'' || v.front() == '"') && v.size() >= 2 && v.back() == v.front()) {
        w.value = v.substr(1, v.size() - 2);
    } else if (equalsNoCase(v, "true") || equalsNoCase(v, "false")) {
        w.value = equalsNoCase(v, "true");
    } else if (std::all_of(v.begin(), v.end(), [](char ch) {
                   return std::isdigit(static_cast<unsigned char>(ch)) || ch == '-';
               })) {
        w.value = static_cast<std::int64_t>(std::stoll(v));
    } else {
        return std::nullopt;
    }
    return w;
}

// With no where clause every object matches. String values compare without regard to case and only
// against string properties; any other value needs the exact same type and value, so 5 never
// matches "5".
bool matches(const WmiObject& o, const Wql& w) {
    if (w.property.empty()) return true;
    const WmiValue* v = o.find(w.property);
    if (!v) return false;
    if (const auto* s = std::get_if<std::string>(&w.value)) {
        const auto* t = std::get_if<std::string>(v);
        return t && equalsNoCase(*s, *t);
    }
    return *v == w.value;
}

}  // namespace

// Connection failures set connectStatus and a parse failure sets queryStatus. A missing class or
// no matching object leaves both at their defaults and `first` unset.
WmiQueryResult LabWmi::queryFirst(const std::string& server, const std::string& nameSpace,
                                  const std::string& query, const WmiConnectOptions& options) {
    WmiQueryResult r;
    const auto unavailable = [&] {
        r.connectStatus = kHresultRpcServerUnavailable;
        r.connectError = "The RPC server is unavailable.";
        return r;
    };
    auto c = lab_.computer(server);
    // A scripted 0 gives an empty successful result, a scripted access-denied gives the
    // access-denied HRESULT, and any other scripted status reads as an unavailable RPC server.
    if (auto s = scripted(lab_, "WmiConnect", server, c.get(), query, nameSpace)) {
        if (*s == 0) return r;
        if (*s != kErrorAccessDenied) return unavailable();
        r.connectStatus = kHresultAccessDenied;
        r.connectError = "Access is denied.";
        return r;
    }
    if (!c) return unavailable();
    if (Status s = lab_.enter(c.get(), "WmiConnect")) {
        if (s != kErrorAccessDenied) return unavailable();
        r.connectStatus = kHresultAccessDenied;
        r.connectError = "Access is denied.";
        return r;
    }
    if (c->config.faults.offline || c->config.faults.wmiUnavailable) return unavailable();
    if (!equalsNoCase(nameSpace, "root\\cimv2")) {
        r.connectStatus = kWbemInvalidNamespace;
        r.connectError = "Invalid namespace ";
        return r;
    }
    // An explicit user must match a configured credential, with the domain defaulting to the
    // computer's name, and the password must match too. Without a user, the operator's own
    // computer is always permitted; any other computer is decided by allowed() for the caller's
    // identity with no list.
    bool permitted = false;
    if (!options.user.empty()) {
        auto [dom, name] = splitAccount(options.user);
        if (dom.empty()) dom = c->name();
        permitted = std::any_of(c->config.credentials.begin(), c->config.credentials.end(),
                                [&, &dom = dom, &name = name](const CredentialDef& cred) {
                                    auto [cd, cn] = splitAccount(cred.user);
                                    if (cd.empty()) cd = c->name();
                                    return equalsNoCase(cd, dom) && equalsNoCase(cn, name) &&
                                           cred.password == options.password;
                                });
    } else {
        permitted = lab_.isLocal(*c) || lab_.allowed(*c, std::nullopt, lab_.identityFor(*c));
    }
    if (!permitted) {
        r.connectStatus = kHresultAccessDenied;
        r.connectError = "Access is denied.";
        return r;
    }
    const auto wql = parseWql(query);
    if (!wql) {
        r.queryStatus = kWbemInvalidQuery;
        return r;
    }
    const std::string cls = toLower(wql->className);
    const auto& missing = c->config.faults.wmiMissing;
    // A class listed under wmiMissing acts as absent even when objects are configured for it. The
    // list is compared with the lower-cased class name.
    if (std::find(missing.begin(), missing.end(), cls) != missing.end()) return r;
    const auto it = c->config.wmi.find(cls);
    if (it == c->config.wmi.end()) return r;
    // Objects are tried in their configured order, and only the first match is returned.
    for (const auto& o : it->second) {
        if (matches(o, *wql)) {
            r.first = o;
            break;
        }
    }
    return r;
}

}  // namespace qs::platform::lab
