// The operator's computer as "the local computer" of the lab.

#include <algorithm>

#include "platform/Abandon.h"
#include "platform/lab/LabBackends.h"

namespace qs::platform::lab {

Status LabLocal::getComputerName(std::string& name) {
    name = toUpper(lab_.config.operatorComputer);
    return 0;
}

Status LabLocal::getUserName(std::string& name) {
    name = lab_.config.operatorUser;
    return 0;
}

// A scripted local version takes precedence. Otherwise the operator computer's osVersion text is
// parsed as "major.minor": "5.1" gives 5 and 1, and "6" gives 6 with minor 0.
OsVersionInfo LabLocal::getVersionEx() {
    if (auto version = lab_.script.localVersion()) return *version;
    OsVersionInfo info;
    auto c = lab_.operatorComputer();
    // With no operator computer the caller gets a default-constructed OsVersionInfo.
    if (!c) return info;
    std::lock_guard lock(c->mutex);
    const std::string& v = c->osVersion;
    const auto dot = v.find('.');
    // Non-numeric text returns whatever was parsed before the failure and no build number. A bad
    // major leaves every field at its default; a bad minor keeps the major.
    try {
        info.majorVersion = static_cast<std::uint32_t>(std::stoul(v.substr(0, dot)));
        info.minorVersion =
            dot == std::string::npos ? 0 : static_cast<std::uint32_t>(std::stoul(v.substr(dot + 1)));
    } catch (const std::exception&) {
        return info;
    }
    // The build number is read from the operator computer's HKLM. A missing key or value, or text
    // that is not a number, leaves it at its default.
    auto key = findKey(c->hklm, splitKeyPath("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"));
    if (const RegValue* b = key ? key->value("CurrentBuildNumber") : nullptr) {
        try {
            info.buildNumber = static_cast<std::uint32_t>(std::stoul(platform::regText(*b)));
        } catch (const std::exception&) {
        }
    }
    return info;
}

// Variables are collected under the computer lock and substituted after it is released. Names
// match without regard to case, and the first entry wins, so the fixed entries shadow registry
// values of the same name.
std::string LabLocal::expandEnvironmentStrings(const std::string& text) {
    auto c = lab_.operatorComputer();
    if (!c) return text;
    std::vector<std::pair<std::string, std::string>> vars;
    {
        std::lock_guard lock(c->mutex);
        // SystemDrive is the first two characters of the expanded SystemRoot, e.g. "C:" from
        // "C:\WINDOWS".
        const std::string systemRoot = expandSystemVariables(*c, "%SystemRoot%");
        vars = {{"SystemRoot", systemRoot},
                {"windir", systemRoot},
                {"SystemDrive", systemRoot.substr(0, 2)},
                {"COMPUTERNAME", toUpper(lab_.config.operatorComputer)},
                {"USERNAME", lab_.config.operatorUser},
                {"USERDOMAIN", lab_.config.operatorDomain}};
        auto env = findKey(c->hklm,
                           splitKeyPath("SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"));
        if (env) {
            for (const auto& [name, value] : env->values)
                vars.emplace_back(name, expandSystemVariables(*c, platform::regText(value)));
        }
        // USERPROFILE exists only while a user is logged on and that user's ProfileList entry
        // holds a ProfileImagePath.
        if (c->loggedOnSid) {
            auto profile = findKey(
                c->hklm, splitKeyPath("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" +
                                      c->loggedOnSid->toString()));
            if (const RegValue* p = profile ? profile->value("ProfileImagePath") : nullptr)
                vars.emplace_back("USERPROFILE", expandSystemVariables(*c, platform::regText(*p)));
        }
    }
    std::string out;
    std::size_t pos = 0;
    // Each pass copies the text before the next %name% pair. An unknown name keeps its opening %
    // and name, and scanning restarts at the closing %, which may open the next pair. So
    // "%X%SystemRoot%" with X unknown keeps "%X" and still expands "%SystemRoot%".
    while (pos < text.size()) {
        const auto open = text.find('%', pos);
        const auto close = open == std::string::npos ? std::string::npos : text.find('%', open + 1);
        // A % with no partner ends the scan; everything from pos on is appended unchanged below.
        if (close == std::string::npos) break;
        const std::string name = text.substr(open + 1, close - open - 1);
        const auto var = std::find_if(vars.begin(), vars.end(),
                                      [&](const auto& v) { return equalsNoCase(v.first, name); });
        out += text.substr(pos, open - pos);
        if (var != vars.end()) {
            out += var->second;
            pos = close + 1;
        } else {
            out += text.substr(open, close - open);
            pos = close;
        }
    }
    // Appends the tail after the last handled pair, or the whole text when it held no pair.
    return out + text.substr(std::min(pos, text.size()));
}

// A clock supplied in the lab options replaces the system clock, so every lab time reading can
// follow a driven time.
std::chrono::system_clock::time_point LabLocal::now() {
    return lab_.options.clock ? lab_.options.clock() : std::chrono::system_clock::now();
}

// A scripted Sleep answer decides the outcome, true only for status 0. Without one, the lab's
// simulated wait answers.
bool LabLocal::sleep(std::chrono::milliseconds duration) {
    if (lab_.script.active()) {
        if (auto s = scripted(lab_, "Sleep", "", nullptr, std::to_string(duration.count()))) return *s == 0;
    }
    return lab_.simulatedWait(duration);
}

// The range is inclusive. An empty or reversed range returns low: (5, 5) gives 5 and (9, 3) gives
// 9. The shared engine is locked because drawing a number advances its state.
std::uint32_t LabLocal::randomBetween(std::uint32_t low, std::uint32_t high) {
    if (high <= low) return low;
    std::lock_guard lock(lab_.randomMutex);
    return std::uniform_int_distribution<std::uint32_t>(low, high)(lab_.random);
}

}  // namespace qs::platform::lab
