/*
 * Fills the 35-entry path variable table for one computer and answers questions from it.
 * ResolveVariables builds a Resolver, which gives each entry three rules: interactive, no-logon
 * and on-error. These rules read special-folder rows on the computer or on the local computer.
 * fillEntries runs the chosen rule for each entry, catches that entry's errors, and records
 * refusals and server folders through the Resolver's per-entry notes. ResolveWorkerVariables runs
 * again with the fallback rules when an error escapes. ChooseDestination maps a location name to
 * an entry and checks it, and FetchVariablesLines turns the table and some computed values into
 * display lines.
 */
#include "engine/PathVariables.h"

#include <cctype>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

#include "engine/DefaultUserFolders.h"
#include "engine/FolderPolicy.h"
#include "engine/ProfilePaths.h"
#include "engine/SpecialFolders.h"
#include "platform/formats/AsciiCase.h"
#include "zyn/MachineName.h"
#include "zyn/Registry.h"

namespace qs::engine {

namespace {

// Indexed by PathVariable, so this order must match the enum and the rule table. HasVariableName
// relies on no name being empty, and the four names without a leading '%' are left out of the
// display lines.
constexpr std::array<std::string_view, kPathVariableCount> kNames = {
    "%rootdir%",
    "%windir%",
    "%winsysdir%",
    "%programfilesdir%",
    "%cookiesdir%",
    "%startupcurrentuser%",
    "%startupallusers%",
    "%profilecurr%",
    "%profileall%",
    "all-users profile",
    "%favorites%",
    "%commonfavorites%",
    "%personal%",
    "%fonts%",
    "%appdata%",
    "%localappdata%",
    "%commonappdata%",
    "%history%",
    "%programfilesdirx86%",
    "%commondocuments%",
    "%admintools%",
    "%commonadmintools%",
    "%startmenu%",
    "%programs%",
    "%commonprograms%",
    "%desktopdirectory%",
    "%commondesktopdirectory%",
    "%commonstartup%",
    "%mypictures%",
    "%templates%",
    "%nethood%",
    "%printhood%",
    "temporary folder",
    "Temporary Internet Files",
    "Quick Launch",
};

using Rule = std::function<std::string()>;

// The three ways to fill one entry. fillEntries picks interactive or noLogon by the rule set;
// Fallback also uses interactive. onError runs only when the picked rule throws a std::exception.
struct EntryRules {
    Rule interactive;
    Rule noLogon;
    Rule onError;
};

// The entry's rule, then `fallback` when it raises an error.
Rule orOnError(Rule rule, Rule fallback) {
    // If fallback throws as well, the exception leaves this rule and reaches fillEntries, which
    // then runs the entry's onError.
    return [rule = std::move(rule), fallback = std::move(fallback)] {
        try {
            return rule();
        } catch (const std::exception&) {
            return fallback();
        }
    };
}

// The same, and also when the first rule answers nothing: a 32-bit system has no
// "ProgramFilesDir (x86)", and its Program Files folder is still its Program Files folder.
Rule orWhenEmpty(Rule rule, Rule fallback) {
    // Unlike orOnError, an empty answer also switches to fallback: row 29 answering "" makes the
    // rule answer row 26's folder. An exception thrown by fallback is not caught here.
    return [rule = std::move(rule), fallback = std::move(fallback)] {
        std::string value;
        try {
            value = rule();
        } catch (const std::exception&) {
            return fallback();
        }
        return value.empty() ? fallback() : value;
    };
}

// The value is captured once; the rule answers the same text every time and never throws.
Rule text(std::string value) {
    return [value = std::move(value)] { return value; };
}

void replaceAllExact(std::string& s, const std::string& from, const std::string& to) {
    // An empty pattern would match at the same position forever, so it changes nothing.
    if (from.empty()) return;
    // Searching again after the inserted text keeps a replacement that contains the pattern from
    // being replaced again. For example, "PC" to "PC2" in "\\PC\C$" gives "\\PC2\C$" after one
    // pass.
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
        s.replace(at, from.size(), to);
}

// What the rules of one entry met on their way: a refused folder, a followed server folder.
struct EntryNotes {
    std::string refusal;
    bool onServer = false;
};

// The rules it returns capture this, so they may only run while the Resolver lives, and the
// Resolver holds ctx by reference. Its lazily built state is mutable because ResolveVariables
// holds it const.
class Resolver {
public:
    explicit Resolver(const VariableContext& ctx)
        : ctx_(ctx),
          m_(ctx.machine),
          local_(zyn::ExcludeUncPrefix(ctx.localComputer)),
          remotePolicy_(m_, RegistryFolderRoots(m_), ctx.followServerFolders, ComputerDomainServerCheck(m_)) {
    }

    // R(n): the row on m, on m's share; a failed read gives "".
    Rule R(int row) const {
        // The registry is read only when the rule runs. followed records a refusal or a server
        // folder into the notes of the current entry.
        return [this, row] {
            std::string path;
            ReadSpecialFolder(m_, row, path);
            return followed(remotePolicy_.destinationOf(row, path));
        };
    }

    // Lr(n): the row on the local computer, moved to m's share. Where the local computer has
    // no registry (Linux), the computer's own default-user and machine folders take its place.
    Rule Lr(int row) const {
        // localReadable is asked once and cached, so every Lr rule of the run takes the same
        // branch.
        return [this, row] {
            if (!localReadable()) return defaultUserFolder(row);
            std::string path;
            ReadSpecialFolder(local_, row, path);
            const FolderDestination local = localPolicy().destinationOf(row, path);
            std::string share = followed(local);
            // ToAdminSharePath wrote the name in upper case; the platform's name already is.
            if (!local.onServer) replaceAllExact(share, platform::toUpper(local_), m_);
            return share;
        };
    }

    // The notes of the entry whose rules run next.
    void beginEntry() const { notes_ = {}; }
    // Valid from one beginEntry to the next; fillEntries reads it right after an entry's rules
    // have run.
    const EntryNotes& notes() const { return notes_; }

    // For m "PC1" this gives \\PC1\C$. It is always drive C, and it is the error text of most
    // entries.
    std::string driveShare() const { return "\\\\" + m_ + "\\C$"; }

    std::string windowsOnError(const std::string& tail) const {
        // Only "W2K" and "NT4" choose WINNT; any other label, empty included, gives WINDOWS. For m
        // "PC1", "W2K" and tail "\System32": \\PC1\C$\WINNT\System32.
        const bool winnt = ctx_.osLabel == "W2K" || ctx_.osLabel == "NT4";
        return driveShare() + (winnt ? "\\WINNT" : "\\WINDOWS") + tail;
    }

    Rule rootDir() const {
        // Captures the name by value, not this. A drive letter "D" answers \\PC1\D$.
        return [m = m_] {
            // Without a readable system drive there is no root to name; an empty entry makes
            // the file operations fail instead of writing to "\\m\$".
            std::string letter;
            if (!WindowsDriveLetter(m, letter) || letter.empty()) return std::string();
            return "\\\\" + m + "\\" + letter + "$";
        };
    }

    Rule programFilesDir(OsClass osClass, bool nt4, bool local) const {
        // nt4 chooses row 26 even when OsClassOf answered Other.
        if (osClass == OsClass::Old || nt4) return local ? Lr(26) : R(26);
        // New systems try row 29 first and fall back to row 26 when it is empty or throws.
        if (osClass == OsClass::New) return local ? orWhenEmpty(Lr(29), Lr(26)) : orWhenEmpty(R(29), R(26));
        // Other without nt4 gives an empty entry, not the error text, because this rule never
        // throws.
        return text("");
    }

    // One EntryRules per PathVariable in enum order; moving a line shifts every later entry onto
    // the wrong variable. userRow reads the computer's row for an interactive logon and otherwise
    // the local row moved to m's share. Several no-logon rules try the computer first and fall to
    // the local computer only when that throws. Unlike ProgramFilesDir, ProgramFilesDirX86 keeps
    // an empty row 29.
    std::array<EntryRules, kPathVariableCount> rules(OsClass osClass, bool nt4) const {
        const Rule share = text(driveShare());
        const std::string m = m_;
        auto same = [](Rule r) { return std::pair<Rule, Rule>{r, r}; };
        auto entry = [&](std::pair<Rule, Rule> r, Rule onError) {
            return EntryRules{r.first, r.second, onError};
        };
        auto userRow = [&](int row) { return entry({R(row), Lr(row)}, share); };
        return {{
            entry(same(rootDir()), share),
            entry(same(R(24)), text(windowsOnError(""))),
            entry(same(R(25)), text(windowsOnError("\\System32"))),
            entry({programFilesDir(osClass, nt4, false), programFilesDir(osClass, nt4, true)},
                  text(driveShare() + "\\Program Files")),
            userRow(21),
            userRow(4),
            entry({R(14), orOnError(R(14), Lr(14))}, share),
            entry(same([m] { return CurrentUserProfilePath(m); }), share),
            entry(same([m] { return AllUsersProfilePath(m); }), share),
            entry(same([m] { return AllUsersProfilePath(m); }), share),
            userRow(3),
            entry(same(orOnError(R(19), Lr(19))), share),
            userRow(2),
            userRow(10),
            userRow(16),
            userRow(18),
            entry({R(23), orOnError(R(23), Lr(23))}, share),
            userRow(22),
            entry({orOnError(R(29), R(26)), orOnError(Lr(29), Lr(26))},
                  text(driveShare() + "\\Program Files")),
            entry({R(31), orOnError(R(31), Lr(31))}, share),
            entry({orOnError(R(33), Lr(33)), Lr(33)}, share),
            userRow(32),
            userRow(7),
            userRow(1),
            entry({R(13), orOnError(R(13), Lr(13))}, share),
            userRow(8),
            entry({R(15), orOnError(R(15), Lr(15))}, share),
            userRow(14),
            userRow(27),
            userRow(11),
            userRow(9),
            userRow(17),
            entry(same([m] { return TempPath(m); }), share),
            entry(same([m] { return TempInternetFilesPath(m); }), share),
            entry(same([m] { return QuickLaunchPath(m); }), share),
        }};
    }

private:
    // Only the first refusal of an entry is kept, so in an orOnError chain the earlier rule's
    // reason wins. onServer stays set once any destination lay on a server.
    std::string followed(const FolderDestination& destination) const {
        if (!destination.refusal.empty() && notes_.refusal.empty()) notes_.refusal = destination.refusal;
        if (destination.onServer) notes_.onServer = true;
        return destination.path;
    }

    // Built only on first use, since default-user folders are read only when the local registry
    // cannot be read.
    std::string defaultUserFolder(int row) const {
        if (!defaultPolicy_)
            defaultPolicy_.emplace(m_, DefaultUserFolderRoots(m_), ctx_.followServerFolders,
                                   ComputerDomainServerCheck(m_));
        std::string path;
        ReadDefaultUserFolder(m_, row, path);
        return followed(defaultPolicy_->destinationOf(row, path));
    }

    bool localReadable() const {
        if (!localReadable_) localReadable_ = LocalRegistryReadable();
        return *localReadable_;
    }

    // Built on the first Lr that reads the local registry, from the local computer's roots.
    FolderPolicy& localPolicy() const {
        if (!localPolicy_)
            localPolicy_.emplace(local_, RegistryFolderRoots(local_), ctx_.followServerFolders,
                                 ComputerDomainServerCheck(local_));
        return *localPolicy_;
    }

    const VariableContext& ctx_;
    std::string m_;
    std::string local_;
    // Each reads the roots of its computer once, when a folder first needs them.
    mutable FolderPolicy remotePolicy_;
    mutable std::optional<FolderPolicy> localPolicy_;
    mutable std::optional<FolderPolicy> defaultPolicy_;
    mutable std::optional<bool> localReadable_;
    mutable EntryNotes notes_;
};

void fillEntries(const Resolver& resolver, const std::array<EntryRules, kPathVariableCount>& table,
                 VariableRules rules, const std::string& share, PathVariables& vars) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto var = static_cast<PathVariable>(i);
        // With the fallback rules these two entries get the drive share directly, and their rules
        // never run.
        if (rules == VariableRules::Fallback &&
            (var == PathVariable::CommonFavorites || var == PathVariable::AdminTools)) {
            vars.set(var, share);
            continue;
        }
        const Rule& rule = rules == VariableRules::NoLogon ? table[i].noLogon : table[i].interactive;
        // Must come before the rule runs, or a refusal from the previous entry would be applied to
        // this one.
        resolver.beginEntry();
        try {
            vars.set(var, rule());
        } catch (const std::exception&) {
            // An exception from onError itself is not caught here and leaves fillEntries.
            vars.set(var, table[i].onError());
        }
        // A refused folder is never replaced by a guess (the error text is a drive's root).
        if (!resolver.notes().refusal.empty()) vars.refuse(var, resolver.notes().refusal);
        // A refused entry is never marked as on a server, even when a server destination was also
        // met.
        vars.setOnServer(var, resolver.notes().onServer && resolver.notes().refusal.empty());
    }
}

// Characters, not bytes: a cut never splits a UTF-8 sequence.
std::string cutToCharacters(const std::string& s, std::size_t limit) {
    // Counts lead bytes only; bytes of the form 10xxxxxx continue a character. With limit 3 and
    // bytes 'a','b',0xC3,0xA9,'c', the 'c' is the fourth lead byte, so the cut keeps 4 bytes: "ab"
    // and the two-byte character.
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (chars == limit) return s.substr(0, i);
        ++chars;
    }
    return s;
}

// A display value that throws shows as empty instead of ending the list.
std::string guarded(const std::function<std::string()>& f) {
    try {
        return f();
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

std::string_view PathVariableName(PathVariable v) {
    return kNames[static_cast<std::size_t>(v)];
}

bool HasVariableName(PathVariable v) {
    // No name in kNames is empty, so front() is defined.
    return PathVariableName(v).front() == '%';
}

void PathVariables::set(PathVariable v, const std::string& text) {
    values_[static_cast<std::size_t>(v)] = cutToCharacters(text, kMaxLength);
}

void PathVariables::refuse(PathVariable v, const std::string& reason) {
    // Clears onServer as well, so a refused entry never counts as a server folder.
    values_[static_cast<std::size_t>(v)].clear();
    refusals_[static_cast<std::size_t>(v)] = reason;
    onServer_[static_cast<std::size_t>(v)] = false;
}

void ResolveVariables(const VariableContext& ctx, VariableRules rules, PathVariables& vars) {
    const Resolver resolver(ctx);
    const std::string share = resolver.driveShare();
    // Here an exception from OsClassOf, IsRemoteOsNT4, the Resolver's rules or an onError rule
    // leaves the function. ResolveWorkerVariables relies on that to switch to the fallback rules.
    if (rules != VariableRules::Fallback) {
        const OsClass osClass = OsClassOf(ctx.machine);
        const bool nt4 = zyn::IsRemoteOsNT4(ctx.machine);
        fillEntries(resolver, resolver.rules(osClass, nt4), rules, share, vars);
        return;
    }
    // Exceptions are dropped here. Entries filled before the throw keep their new values, and the
    // rest keep what they held.
    try {
        const OsClass osClass = OsClassOf(ctx.machine);
        const bool nt4 = zyn::IsRemoteOsNT4(ctx.machine);
        fillEntries(resolver, resolver.rules(osClass, nt4), rules, share, vars);
    } catch (const std::exception&) {
    }
}

bool ResolveWorkerVariables(const VariableContext& ctx, bool interactiveLogon, PathVariables& vars) {
    try {
        ResolveVariables(ctx, interactiveLogon ? VariableRules::Interactive : VariableRules::NoLogon, vars);
        return false;
    } catch (const std::exception&) {
        // The same table is reused: entries the failed pass set stay unless the fallback pass
        // reaches and overwrites them.
        ResolveVariables(ctx, VariableRules::Fallback, vars);
        return true;
    }
}

namespace {

std::optional<PathVariable> destinationEntry(const std::string& shellSpecialFolder) {
    using V = PathVariable;
    // Searched linearly by exact, case-sensitive comparison. Several names share an entry:
    // rsfDeskTop and rsfDesktopDirectory both give DesktopDirectory, and six names give RootDir.
    static const std::pair<const char*, V> kTable[] = {
        {"rsfDeskTop", V::DesktopDirectory},
        {"rsfDesktopDirectory", V::DesktopDirectory},
        {"rsfPrograms", V::Programs},
        {"rsfPersonal", V::Personal},
        {"rsfFavorites", V::Favorites},
        {"rsfStartup", V::StartupCurrentUser},
        {"rsfRecent", V::RootDir},
        {"rsfSendTo", V::RootDir},
        {"rsfCommonStartmenu", V::RootDir},
        {"rsfInternetCache", V::RootDir},
        {"rsfCommonTemplates", V::RootDir},
        {"rsfTasks", V::RootDir},
        {"rsfStartMenu", V::StartMenu},
        {"rsfNetHood", V::NetHood},
        {"rsfFonts", V::Fonts},
        {"rsfTemplates", V::Templates},
        {"rsfCommonPrograms", V::CommonPrograms},
        {"rsfCommonStartup", V::CommonStartup},
        {"rsfCommonDesktopDirectory", V::CommonDesktopDirectory},
        {"rsfAppdata", V::AppData},
        {"rsfPrintHood", V::PrintHood},
        {"rsfLocalAppData", V::LocalAppData},
        {"rsfCommonFavorites", V::CommonFavorites},
        {"rsfCookies", V::CookiesDir},
        {"rsfHistory", V::History},
        {"rsfCommonAppData", V::CommonAppData},
        {"rsfWindows", V::WinDir},
        {"rsfSystem", V::WinSysDir},
        {"rsfProgramFiles", V::ProgramFilesDir},
        {"rsfMyPictures", V::MyPictures},
        {"rsfUserProfile", V::ProfileCurr},
        {"rsfProfileDirectory", V::ProfileCurr},
        {"rsfCommonDocuments", V::CommonDocuments},
        {"rsfCommonAdmintools", V::CommonAdminTools},
        {"rsfAdmintools", V::AdminTools},
        {"rsfProfileAllUsersNew", V::AllUsersProfile},
        {"rsfTemp", V::TempFolder},
        {"rsfTempInternetFiles", V::TempInternetFiles},
        {"rsfQuickLaunch", V::QuickLaunch},
    };
    for (const auto& [name, var] : kTable)
        if (shellSpecialFolder == name) return var;
    return std::nullopt;
}

}  // namespace

std::string DestinationFolder(const std::string& shellSpecialFolder, const PathVariables& vars) {
    const auto entry = destinationEntry(shellSpecialFolder);
    return entry ? vars.get(*entry) : std::string();
}

DestinationChoice ChooseDestination(const std::string& shellSpecialFolder, const PathVariables& vars,
                                    const std::string& machine) {
    DestinationChoice choice;
    const auto entry = destinationEntry(shellSpecialFolder);
    // For an unknown name both fields stay empty: no folder and no refusal.
    if (!entry) return choice;
    if (!vars.refusal(*entry).empty()) {
        choice.refusal = vars.refusal(*entry);
        return choice;
    }
    const std::string& folder = vars.get(*entry);
    // An unknown folder stays what it always was: the action fails on it.
    if (folder.empty() || vars.onServer(*entry)) {
        choice.folder = folder;
        return choice;
    }
    // The folder is set only when the check gives no refusal, so a refusal always comes with an
    // empty folder.
    choice.refusal = CheckAdminShareFolder(folder, machine);
    if (choice.refusal.empty()) choice.folder = folder;
    return choice;
}

std::vector<VariableLine> FetchVariablesLines(const VariableContext& ctx, const std::string& domain,
                                              const PathVariables& vars, const std::string& userName,
                                              const std::string& userDomain) {
    const std::string& m = ctx.machine;
    std::vector<VariableLine> lines;
    auto add = [&](std::string_view variable, const std::string& value) {
        lines.push_back({domain, m, std::string(variable), value});
    };
    // First the 31 entries that have a '%' name, in enum order, then 13 computed lines: 44 in all.
    // %rootdir% and %profilecurr% appear twice.
    for (std::size_t i = 0; i < kPathVariableCount; ++i) {
        const auto var = static_cast<PathVariable>(i);
        if (HasVariableName(var)) add(PathVariableName(var), vars.get(var));
    }
    add("%windowsfolder%", guarded([&] {
            std::string name;
            WindowsFolderName(m, name);
            return name;
        }));
    add("%rootdir%", vars.get(PathVariable::RootDir));
    add("%profilerootpart%", guarded([&] {
            std::string path;
            ReadSpecialFolder(m, folder_row::ProfileDirectory, path);
            // Drops the first three characters: "C:\Documents and Settings" gives "Documents and
            // Settings". A path of three characters or fewer gives empty.
            return path.size() > 3 ? path.substr(3) : std::string();
        }));
    add("%installdrive%", guarded([&] {
            std::string letter;
            // A letter "C" gives "C:"; a failed read gives an empty value.
            return WindowsDriveLetter(m, letter) ? letter + ":" : std::string();
        }));
    add("%profilecurr%", vars.get(PathVariable::ProfileCurr));
    add("%username%", userName);
    add("%UserDomain%", userDomain);
    // This line uses the local computer; the next uses the worker's computer.
    add("%InstUserData%", guarded([&] { return InstallerUserDataKey(ctx.localComputer); }));
    add("%InstUserDataRemote%", guarded([&] { return InstallerUserDataKey(m); }));
    add("%WobGetAllUsersPath%", guarded([&] { return AllUsersProfilePath(m); }));
    add("%WobGetCurrentUserPath%", guarded([&] { return CurrentUserProfilePath(m); }));
    add("%WobGetUserName%", guarded([&] { return CurrentUserFolderName(m); }));
    add("%WobGetAllUsersPartName%", guarded([&] { return AllUsersFolderName(m); }));
    return lines;
}

}  // namespace qs::engine
