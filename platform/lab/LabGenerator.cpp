/*
 * Builds a lab on disk: one folder per computer holding registry text files, placeholder files
 * under drives/C and a machine.json description, plus a lab.json that ties the computers into
 * domains, browse lists and DNS tables. Each computer is described by a ComputerPlan; facts turns
 * its OS template into version strings and a folder layout, and the registry writers and
 * machineJson all take their paths from those facts. generateLab fills the plans: it writes three
 * infrastructure computers, then the requested machines from a fixed mix of templates and faults,
 * drawing every choice from a seeded std::mt19937. writeText throws std::runtime_error when a file
 * cannot be written.
 */
#include "platform/lab/LabGenerator.h"

#include <fstream>
#include <random>
#include <stdexcept>
#include <tuple>

#include "platform/formats/RegFile.h"
#include "platform/lab/LabConfig.h"

namespace qs::platform::lab {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A full disk must not leave a lab that looks complete.
void writeText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    // The stream is checked after close, so a failure in the write or in the final flush on close
    // is caught.
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// Builds a RegFile in memory: key starts a new key below root_, and every value call attaches to
// the most recently started key, so key must come before any value. Calls chain, e.g.
// reg.key("A").sz("x", "1") puts x under root_\A.
class RegBuilder {
public:
    explicit RegBuilder(std::string root) : root_(std::move(root)) {}
    RegBuilder& key(const std::string& path) {
        file_.keys.push_back({root_ + "\\" + path, false, {}, 0});
        return *this;
    }
    RegBuilder& sz(const std::string& name, const std::string& text) {
        return add(name, platform::regString(text));
    }
    RegBuilder& expand(const std::string& name, const std::string& text) {
        return add(name, platform::regString(text, kRegExpandSz));
    }
    RegBuilder& dword(const std::string& name, std::uint32_t v) { return add(name, platform::regDword(v)); }
    RegBuilder& binary(const std::string& name, std::uint32_t type, std::vector<std::uint8_t> bytes) {
        return add(name, RegValue{type, std::move(bytes)});
    }
    // Creates the target's parent folders, serialises in UTF-8 and writes through writeText, so a
    // failed write throws.
    void write(const fs::path& file) const {
        fs::create_directories(file.parent_path());
        const auto bytes = platform::writeRegFile(file_, platform::RegFileEncoding::Utf8);
        writeText(file, std::string(bytes.begin(), bytes.end()));
    }

private:
    RegBuilder& add(const std::string& name, RegValue v) {
        file_.keys.back().values.push_back({name, false, std::move(v), 0});
        return *this;
    }
    std::string root_;
    platform::RegFile file_;
};

// Per-OS constants, used both as registry values and to decide where profiles and the Windows
// folder live.
struct OsFacts {
    const char* version;
    const char* build;
    const char* product;
    const char* servicePack;
    bool newLayout;  // C:\Users rather than C:\Documents and Settings
    const char* windir;
};

// server changes the product name only for templates that have a server variant; the others ignore
// it. An enum value outside the switch falls through to an XP-like record with no service pack.
OsFacts facts(OsTemplate os, bool server) {
    switch (os) {
        case OsTemplate::NT4:
            return {
                "4.0", "1381",     server ? "Windows NT Server" : "Windows NT Workstation", "Service Pack 6",
                false, "C:\\WINNT"};
        case OsTemplate::W2K:
            return {"5.0",
                    "2195",
                    server ? "Windows 2000 Server" : "Windows 2000 Professional",
                    "Service Pack 4",
                    false,
                    "C:\\WINNT"};
        case OsTemplate::XP:
            return {"5.1", "2600", "Microsoft Windows XP", "Service Pack 3", false, "C:\\WINDOWS"};
        case OsTemplate::W2K3:
            return {"5.2", "3790", "Microsoft Windows Server 2003", "Service Pack 2", false, "C:\\WINDOWS"};
        case OsTemplate::Vista:
            return {"6.0", "6002", "Windows Vista (TM) Business", "Service Pack 2", true, "C:\\Windows"};
        case OsTemplate::Win7:
            return {"6.1",
                    "7601",
                    server ? "Windows Server 2008 R2 Standard" : "Windows 7 Professional",
                    "Service Pack 1",
                    true,
                    "C:\\Windows"};
        case OsTemplate::Win8:
            return {"6.2", "9200", server ? "Windows Server 2012 Standard" : "Windows 8 Pro",
                    "",    true,   "C:\\Windows"};
    }
    return {"5.1", "2600", "Microsoft Windows XP", "", false, "C:\\WINDOWS"};
}

// For example, an NT4 plan gives C:\WINNT\Profiles, a Win7 plan C:\Users and an XP plan
// C:\Documents and Settings.
std::string profilesRoot(const ComputerPlan& s) {
    const OsFacts f = facts(s.os, s.server);
    if (s.os == OsTemplate::NT4) return std::string(f.windir) + "\\Profiles";
    return f.newLayout ? "C:\\Users" : "C:\\Documents and Settings";
}

// Drive-relative folder below drives/C for a C:\ path.
fs::path onDrive(const fs::path& computer, const std::string& windowsPath) {
    // Drops the three-character drive prefix and turns backslashes into slashes: "C:\Users\admin"
    // becomes computer/drives/C/Users/admin. A path shorter than three characters makes substr
    // throw std::out_of_range.
    std::string rest = windowsPath.substr(3);
    for (char& ch : rest) {
        if (ch == '\\') ch = '/';
    }
    return computer / "drives" / "C" / rest;
}

// Creates dir with its parents and writes one file into it, replacing any file of that name; by
// default that file is a minimal desktop.ini. Write errors are not checked here.
void touch(const fs::path& dir, const std::string& file = "desktop.ini",
           const std::string& content = "[.ShellClassInfo]\r\n") {
    fs::create_directories(dir);
    std::ofstream(dir / file, std::ios::binary) << content;
}

// Pairs of shell-folder value name and folder relative to the profile; both layouts list the same
// 18 names in the same order, so a caller can loop over either.
std::vector<std::pair<std::string, std::string>> userFolders(bool newLayout) {
    if (newLayout)
        return {{"Desktop", "Desktop"},
                {"Personal", "Documents"},
                {"Favorites", "Favorites"},
                {"My Pictures", "Pictures"},
                {"AppData", "AppData\\Roaming"},
                {"Local AppData", "AppData\\Local"},
                {"Programs", "AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
                {"Start Menu", "AppData\\Roaming\\Microsoft\\Windows\\Start Menu"},
                {"Startup", "AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
                {"Recent", "AppData\\Roaming\\Microsoft\\Windows\\Recent"},
                {"SendTo", "AppData\\Roaming\\Microsoft\\Windows\\SendTo"},
                {"NetHood", "AppData\\Roaming\\Microsoft\\Windows\\Network Shortcuts"},
                {"PrintHood", "AppData\\Roaming\\Microsoft\\Windows\\Printer Shortcuts"},
                {"Templates", "AppData\\Roaming\\Microsoft\\Windows\\Templates"},
                {"Cookies", "AppData\\Roaming\\Microsoft\\Windows\\Cookies"},
                {"History", "AppData\\Local\\Microsoft\\Windows\\History"},
                {"Cache", "AppData\\Local\\Microsoft\\Windows\\Temporary Internet Files"},
                {"Administrative Tools",
                 "AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Administrative Tools"}};
    return {{"Desktop", "Desktop"},
            {"Personal", "My Documents"},
            {"Favorites", "Favorites"},
            {"My Pictures", "My Documents\\My Pictures"},
            {"AppData", "Application Data"},
            {"Local AppData", "Local Settings\\Application Data"},
            {"Programs", "Start Menu\\Programs"},
            {"Start Menu", "Start Menu"},
            {"Startup", "Start Menu\\Programs\\Startup"},
            {"Recent", "Recent"},
            {"SendTo", "SendTo"},
            {"NetHood", "NetHood"},
            {"PrintHood", "PrintHood"},
            {"Templates", "Templates"},
            {"Cookies", "Cookies"},
            {"History", "Local Settings\\History"},
            {"Cache", "Local Settings\\Temporary Internet Files"},
            {"Administrative Tools", "Start Menu\\Programs\\Administrative Tools"}};
}

// Writes one user's HKEY_CURRENT_USER hive as NTUSER.DAT inside that user's profile folder and
// creates three of the folders it points at. Shell Folders get absolute paths such as
// C:\Users\admin\Desktop; User Shell Folders get the same folders as %USERPROFILE% expand strings.
void writeUserHive(const fs::path& computer, const ComputerPlan& s, const UserPlan& u) {
    const bool newLayout = facts(s.os, s.server).newLayout;
    const std::string profile = profilesRoot(s) + "\\" + u.folder;
    RegBuilder hive("HKEY_CURRENT_USER");
    const std::string windir = facts(s.os, s.server).windir;
    hive.key("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
    for (const auto& [name, folder] : userFolders(newLayout)) hive.sz(name, profile + "\\" + folder);
    hive.sz("Fonts", windir + "\\Fonts");
    const std::string appData = newLayout ? "AppData\\Roaming" : "Application Data";
    hive.key("Software\\Microsoft\\Windows\\CurrentVersion\\GrpConv\\MapGroups")
        .sz("Quick Launch", profile + "\\" + appData + "\\Microsoft\\Internet Explorer\\Quick Launch");
    hive.key("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders");
    for (const auto& [name, folder] : userFolders(newLayout)) hive.expand(name, "%USERPROFILE%\\" + folder);
    const std::string temp =
        newLayout ? "%USERPROFILE%\\AppData\\Local\\Temp" : "%USERPROFILE%\\Local Settings\\Temp";
    hive.key("Environment").expand("TEMP", temp).expand("TMP", temp);
    // LOGONSERVER is the computer itself outside a domain, DC01 for a domain member with no
    // logonServer, and logonServer otherwise, always with two leading backslashes.
    hive.key("Volatile Environment")
        .sz("LOGONSERVER", "\\\\" + (s.domain.empty()        ? s.name
                                     : s.logonServer.empty() ? "DC01"
                                                             : s.logonServer));
    const fs::path home = onDrive(computer, profile);
    // Only the Desktop, the Programs menu and Favorites are created on disk; the other listed
    // folders exist only as registry paths.
    for (const auto& folder :
         {"Desktop",
          newLayout ? "AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs" : "Start Menu\\Programs",
          "Favorites"}) {
        // Folder names use Windows separators and must become host separators before they are
        // joined onto home.
        std::string rel = folder;
        for (char& ch : rel) {
            if (ch == '\\') ch = '/';
        }
        touch(home / rel);
    }
    hive.write(home / "NTUSER.DAT");
}

std::vector<std::uint8_t> physicalMemoryResource(std::uint32_t mb) {
    // A CM_RESOURCE_LIST whose last descriptor length makes the reader's rule give `mb`.
    std::vector<std::uint8_t> bytes{1, 0, 0, 0, 1, 0, 0, 0, 0, 0,    0, 0, 0, 0, 1, 0,
                                    1, 0, 0, 0, 3, 1, 0, 0, 0, 0x10, 0, 0, 0, 0, 0, 0};
    // For mb = 512: (512 - 17) * 1048576 + 262144 = 519307264, appended little-endian as four
    // bytes after the fixed 32-byte header. Any mb of 17 or less gives just 262144.
    const std::uint32_t length = (mb > 17 ? mb - 17 : 0) * 1048576u + 262144u;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    return bytes;
}

// Writes HKLM.reg and HKU.reg under registry, creates the folders those values point at, then
// writes one hive per planned user.
void writeMachineRegistry(const fs::path& computer, const ComputerPlan& s) {
    const OsFacts f = facts(s.os, s.server);
    const std::string windir = f.windir;
    RegBuilder reg("HKEY_LOCAL_MACHINE");
    // ProductId and InstallDate come from std::hash of the computer name, so they differ between
    // computers yet repeat for the same name within a run; the ProductId number falls in 1000000
    // to 9999998 and InstallDate adds at most 99999999 to its base.
    reg.key("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion")
        .sz("CurrentVersion", f.version)
        .sz("CurrentBuildNumber", f.build)
        .sz("ProductName", f.product)
        .sz("ProductId", "55274-640-" + std::to_string(1000000 + std::hash<std::string>{}(s.name) % 8999999) +
                             "-23" + f.build)
        .sz("SystemRoot", windir)
        .sz("RegisteredOwner", "IT Department")
        .dword("InstallDate",
               1230768000u + static_cast<std::uint32_t>(std::hash<std::string>{}(s.name) % 100000000u));
    // CSDVersion is written only when the service-pack string is non-empty, which leaves it out
    // for Win8.
    if (*f.servicePack) reg.sz("CSDVersion", f.servicePack);
    // last is the first planned user, the same one machineJson reports as logged on; with no users
    // DefaultUserName is empty and DefaultDomainName falls back to the computer name.
    const UserPlan* last = s.users.empty() ? nullptr : &s.users.front();
    reg.key("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon")
        .sz("DefaultUserName", last ? last->name : "")
        .sz("DefaultDomainName", last ? last->domain : s.name)
        .sz("Shell", "explorer.exe");
    // LastLoggedOnSAMUser is written only for the newer layout and only when the plan has a user.
    if (f.newLayout && last)
        reg.key("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Authentication\\LogonUI")
            .sz("LastLoggedOnSAMUser", last->domain + "\\" + last->name);
    const std::string root = profilesRoot(s);
    // The expandable profile root mirrors profilesRoot: NT4 under %SystemRoot%, the newer layout
    // under Users, the rest under Documents and Settings.
    const std::string rootExpand = s.os == OsTemplate::NT4 ? "%SystemRoot%\\Profiles"
                                   : f.newLayout           ? "%SystemDrive%\\Users"
                                                           : "%SystemDrive%\\Documents and Settings";
    reg.key("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList")
        .expand("ProfilesDirectory", rootExpand);
    if (f.newLayout)
        reg.sz("Public", "C:\\Users\\Public")
            .expand("ProgramData", "%SystemDrive%\\ProgramData")
            .expand("Default", rootExpand + "\\Default");
    else
        reg.sz("AllUsersProfile", "All Users").sz("DefaultUserProfile", "Default User");
    reg.key("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-18")
        .expand("ProfileImagePath", f.newLayout ? "%systemroot%\\system32\\config\\systemprofile"
                                                : "%SystemRoot%\\system32\\config\\systemprofile");
    // Each user gets a ProfileList key named by its SID that points at rootExpand plus its folder,
    // e.g. %SystemDrive%\Users\admin on the newer layout.
    for (const auto& u : s.users)
        reg.key("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + u.sid)
            .expand("ProfileImagePath", rootExpand + "\\" + u.folder);
    reg.key("SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment")
        .expand("ComSpec", "%SystemRoot%\\system32\\cmd.exe")
        .sz("OS", "Windows_NT")
        .expand("Path", "%SystemRoot%\\system32;%SystemRoot%;%SystemRoot%\\System32\\Wbem")
        .expand("TEMP", "%SystemRoot%\\TEMP")
        .expand("TMP", "%SystemRoot%\\TEMP")
        .expand("windir", "%SystemRoot%")
        .sz("NUMBER_OF_PROCESSORS", std::to_string(s.cpus))
        .sz("PROCESSOR_ARCHITECTURE", s.x64 ? "AMD64" : "x86");
    const std::string programFiles = "C:\\Program Files";
    // The newer layout splits all-users paths between C:\ProgramData and C:\Users\Public; the
    // older one keeps them all under root\All Users.
    const std::string allUsers = f.newLayout ? "C:\\ProgramData" : root + "\\All Users";
    const std::string common =
        f.newLayout ? "C:\\ProgramData\\Microsoft\\Windows\\Start Menu" : allUsers + "\\Start Menu";
    const std::string commonDesktop = f.newLayout ? "C:\\Users\\Public\\Desktop" : allUsers + "\\Desktop";
    const std::string commonDocs = f.newLayout ? "C:\\Users\\Public\\Documents" : allUsers + "\\Documents";
    reg.key("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders")
        .sz("Common Desktop", commonDesktop)
        .sz("Common Start Menu", common)
        .sz("Common Programs", common + "\\Programs")
        .sz("Common Startup", common + "\\Programs\\Startup")
        .sz("Common Administrative Tools", common + "\\Programs\\Administrative Tools")
        .sz("Common AppData", f.newLayout ? "C:\\ProgramData" : allUsers + "\\Application Data")
        .sz("Common Documents", commonDocs)
        .sz("Common Favorites", f.newLayout ? "C:\\Users\\Public\\Favorites" : allUsers + "\\Favorites")
        .sz("CommonPictures", f.newLayout ? "C:\\Users\\Public\\Pictures" : commonDocs + "\\My Pictures")
        .sz("Common Templates",
            f.newLayout ? "C:\\ProgramData\\Microsoft\\Windows\\Templates" : allUsers + "\\Templates");
    reg.key("SOFTWARE\\Microsoft\\SchedulingAgent").expand("TasksFolder", "%SystemRoot%\\Tasks");
    reg.key("SOFTWARE\\Microsoft\\Windows\\CurrentVersion")
        .sz("ProgramFilesDir", programFiles)
        .sz("CommonFilesDir", programFiles + "\\Common Files");
    if (s.x64) reg.sz("ProgramFilesDir (x86)", "C:\\Program Files (x86)");
    // Written even when s.apps is empty, which then leaves an empty Uninstall key.
    reg.key("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
    int appNo = 0;
    // Apps get keys {APP-1}, {APP-2} and so on in s.apps order; DisplayVersion is written only for
    // a non-empty version.
    for (const auto& [name, version] : s.apps) {
        reg.key("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{APP-" + std::to_string(++appNo) +
                "}")
            .sz("DisplayName", name);
        if (!version.empty()) reg.sz("DisplayVersion", version);
    }
    // 64-bit plans also get the Wow6432Node view with the (x86) program folders and their own
    // empty Uninstall key.
    if (s.x64) {
        reg.key("SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion")
            .sz("ProgramFilesDir", "C:\\Program Files (x86)")
            .sz("CommonFilesDir", "C:\\Program Files (x86)\\Common Files");
        reg.key("SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
    }
    // One identical CentralProcessor subkey per CPU, numbered from 0; a plan whose cpus is 0 or
    // less writes none.
    for (int i = 0; i < s.cpus; ++i) {
        reg.key("HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\" + std::to_string(i))
            .dword("~MHz", s.cpuMhz)
            .sz("ProcessorNameString", s.x64 ? "Intel(R) Core(TM)2 Duo CPU     E8400  @ 3.00GHz"
                                             : "Intel(R) Pentium(R) 4 CPU 2.80GHz")
            .sz("VendorIdentifier", "GenuineIntel")
            .sz("Identifier",
                s.x64 ? "Intel64 Family 6 Model 23 Stepping 10" : "x86 Family 15 Model 2 Stepping 9")
            .dword("FeatureSet", 0x2000FFFF)
            .dword("Update Status", 2);
    }
    reg.key("HARDWARE\\RESOURCEMAP\\System Resources\\Physical Memory")
        .binary(".Translated", 9, physicalMemoryResource(s.memoryMb));
    // A domain controller takes precedence over server, and anything else is reported as WinNT.
    reg.key("SYSTEM\\CurrentControlSet\\Control\\ProductOptions")
        .sz("ProductType", s.domainController ? "LanmanNT"
                           : s.server         ? "ServerNT"
                                              : "WinNT");
    reg.key("SYSTEM\\CurrentControlSet\\Services\\Pcmcia").dword("Start", s.laptop ? 0 : 4);
    reg.key("SYSTEM\\CurrentControlSet\\Services\\lanmanserver\\parameters").sz("srvcomment", s.comment);
    reg.key("SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName").sz("ComputerName", s.name);
    reg.write(computer / "registry" / "HKLM.reg");
    RegBuilder users("HKEY_USERS");
    users.key(".DEFAULT\\Control Panel\\International").sz("sCountry", "United States");
    users.key("S-1-5-18\\Software");
    users.write(computer / "registry" / "HKU.reg");
    // Folders the machine's own paths point at.
    touch(onDrive(computer, windir + "\\system32"), "cmd.exe", "MZ");
    touch(onDrive(computer, windir + "\\Temp"), "placeholder.txt", "");
    touch(onDrive(computer, programFiles));
    touch(onDrive(computer, commonDesktop));
    touch(onDrive(computer, common + "\\Programs"));
    for (const auto& u : s.users) writeUserHive(computer, s, u);
}

// Twelve upper-case hex digits: the fixed prefix 000C29 followed by the low 24 bits of std::hash
// of the name, so low bits of 0xABC give 000C29000ABC; buf's 16 bytes hold the 12 digits and the
// terminator.
std::string macOf(const ComputerPlan& s) {
    const auto h = std::hash<std::string>{}(s.name);
    char buf[16];
    std::snprintf(buf, sizeof buf, "000C29%06X", static_cast<unsigned>(h & 0xFFFFFF));
    return buf;
}

json machineJson(const ComputerPlan& s) {
    const OsFacts f = facts(s.os, s.server);
    json m = {{"address", s.address},
              {"sid", s.sid},
              {"os", {{"name", f.product}, {"arch", s.x64 ? "x64" : "x86"}}},
              {"windowsDir", f.windir}};
    // A plan reports either a workgroup or a domain key, never both, depending on whether domain
    // is empty.
    if (s.domain.empty())
        m["workgroup"] = s.workgroup;
    else
        m["domain"] = s.domain;
    // loggedOn names the first planned user as DOMAIN\name and is left out when no one is logged
    // on or the plan has no users.
    if (s.loggedOn && !s.users.empty()) m["loggedOn"] = s.users.front().domain + "\\" + s.users.front().name;
    json services = json::array(
        {{{"name", "LanmanServer"}, {"display", "Server"}, {"state", "running"}, {"start", "auto"}},
         {{"name", "LanmanWorkstation"}, {"display", "Workstation"}, {"state", "running"}, {"start", "auto"}},
         {{"name", "RpcSs"},
          {"display", "Remote Procedure Call (RPC)"},
          {"state", "running"},
          {"start", "auto"}}});
    // NT4 plans get only the three base services; every later template adds two more, both
    // depending on RpcSs.
    if (s.os != OsTemplate::NT4)
        services.push_back({{"name", "RemoteRegistry"},
                            {"display", "Remote Registry"},
                            {"state", "running"},
                            {"start", "auto"},
                            {"dependsOn", {"RpcSs"}}});
    if (s.os != OsTemplate::NT4)
        services.push_back({{"name", "winmgmt"},
                            {"display", "Windows Management Instrumentation"},
                            {"state", "running"},
                            {"start", "auto"},
                            {"dependsOn", {"RpcSs"}}});
    m["services"] = services;
    const std::string mac = macOf(s);
    std::string dashed;
    // Builds the colon form used by WMI from the bare form: 000C29000ABC becomes
    // 00:0C:29:00:0A:BC.
    for (int i = 0; i < 12; i += 2) dashed += (i ? ":" : "") + mac.substr(static_cast<std::size_t>(i), 2);
    // The NetBT transport carries the bare MAC, while the first transport reports all zeros.
    m["transports"] = {{{"name", "\\Device\\NetbiosSmb"}, {"address", "000000000000"}, {"qos", 0}},
                       {{"name", "\\Device\\NetBT_Tcpip_{7A1E4D3C-2B9F-4E61-A7C8-5D0B3F2E1A94}"},
                        {"address", mac},
                        {"qos", 65535},
                        {"vcs", 2}}};
    if (s.os != OsTemplate::NT4) {
        m["wmi"] = {{"Win32_BIOS",
                     {{{"PrimaryBIOS", true},
                       {"SerialNumber", "VMware-56 4d " + mac.substr(6)},
                       {"Manufacturer", "Phoenix Technologies LTD"}}}},
                    {"Win32_DesktopMonitor",
                     {{{"MonitorType", s.server ? "Default Monitor" : "Plug and Play Monitor"}}}},
                    {"Win32_ComputerSystem",
                     {{{"TotalPhysicalMemory", static_cast<std::int64_t>(s.memoryMb) * 1048576 - 3 * 1048576},
                       {"Manufacturer", "VMware, Inc."},
                       {"Model", "VMware Virtual Platform"}}}},
                    {"Win32_ComputerSystemProduct",
                     {{{"Vendor", "VMware, Inc. "}, {"Name", "VMware Virtual Platform"}}}},
                    {"Win32_NetworkAdapter",
                     {{{"AdapterType", "Ethernet 802.3"},
                       {"MACAddress", dashed},
                       {"Name", "Intel(R) PRO/1000 MT Network Connection"}}}}};
    }
    m["clock"] = {{"skewSeconds", 0}, {"utcOffsetMinutes", 60}};
    // Applied last as a JSON merge patch, so fault settings in s.extra override the defaults above
    // and a null member removes a key.
    m.merge_patch(s.extra);
    return m;
}

}  // namespace

// Writes one computer below computers/<name>: registry files and folders first, then machine.json;
// create_directories also creates computers if it is missing.
void writeComputer(const fs::path& labDir, const ComputerPlan& plan) {
    const fs::path dir = labDir / "computers" / plan.name;
    fs::create_directories(dir);
    writeMachineRegistry(dir, plan);
    writeText(dir / "machine.json", machineJson(plan).dump(2) + "\n");
}

// ---- synthetic labs ---------------------------------------------------------------------

namespace {

// Domain SIDs for CORP and BRANCH; account SIDs append a relative ID, e.g. kCorpSid plus "-1105"
// for admin, matching the rid in corpAccounts.
constexpr const char* kCorpSid = "S-1-5-21-1004336348-1177238915-682003330";
constexpr const char* kBranchSid = "S-1-5-21-2052111302-1214440339-1606980848";

struct Mix {
    OsTemplate os;
    bool x64;
    const char* fault;  // which way the computer fails, if any
};

// A fixed cycle of 20 template and fault entries; machine i starts at entry i, shifted by 0 to 2
// through one random draw, so a given seed always picks the same entries.
const std::vector<Mix>& mix() {
    static const std::vector<Mix> m{{OsTemplate::XP, false, ""},
                                    {OsTemplate::XP, false, ""},
                                    {OsTemplate::Win7, true, ""},
                                    {OsTemplate::Win7, false, ""},
                                    {OsTemplate::W2K, false, ""},
                                    {OsTemplate::Vista, false, ""},
                                    {OsTemplate::W2K3, false, ""},
                                    {OsTemplate::NT4, false, ""},
                                    {OsTemplate::Win8, true, ""},
                                    {OsTemplate::XP, false, "noping"},
                                    {OsTemplate::XP, false, "refused"},
                                    {OsTemplate::XP, false, "rrstopped"},
                                    {OsTemplate::Win7, true, "rrdisabled"},
                                    {OsTemplate::XP, false, "noshares"},
                                    {OsTemplate::Win7, false, ""},
                                    {OsTemplate::XP, false, "slow"},
                                    {OsTemplate::Vista, true, "nowmi"},
                                    {OsTemplate::XP, false, "offline"},
                                    {OsTemplate::XP, false, ""},
                                    {OsTemplate::Win7, true, ""}};
    return m;
}

// Turns a fault name into machine.json overrides through s.extra; the faults entries replace one
// another, and a plan carries one fault. "rrstopped" and "rrdisabled" are handled by generateLab
// editing machine.json after it is written, and an empty name changes nothing.
void applyFault(ComputerPlan& s, const std::string& fault) {
    if (fault == "noping") s.extra["icmp"] = {{"answers", false}};
    if (fault == "refused") s.extra["faults"] = {{"registry", "refused"}};
    if (fault == "noshares") s.extra["faults"] = {{"adminShares", false}};
    if (fault == "nowmi") s.extra["faults"] = {{"wmi", "unavailable"}};
    if (fault == "offline") s.extra["faults"] = {{"offline", true}};
    if (fault == "slow") s.extra["latencyMs"] = 40;
}

}  // namespace

// Throws std::runtime_error when the output folder has any content, so a new lab never mixes with
// old files. The result counts every computer written, the infrastructure included.
GeneratedLab generateLab(const fs::path& out, const GenerateOptions& options) {
    std::error_code ec;
    if (fs::exists(out, ec) && !fs::is_empty(out, ec))
        throw std::runtime_error("output folder " + out.string() + " is not empty");
    fs::create_directories(out / "computers");
    // Every choice below comes from this generator in a fixed order (mix offset, SID, logged-on
    // flag, memory, CPU speed per machine), so adding or moving a draw changes every later
    // computer for the same seed.
    std::mt19937 random(options.seed);
    json corpAccounts = json::array({{{"name", "admin"}, {"rid", 1105}, {"groups", {"Domain Admins"}}}});
    json branchAccounts = json::array();
    // The machine lists start with the infrastructure computers, so the browse lists in lab.json
    // include them.
    json corpMachines = json::array({"DC01", "ADMIN01"}), branchMachines = json::array({"BRDC01"}),
         workgroup = json::array();
    json forward = json::object(), reverse = json::object();
    GeneratedLab result;

    const auto place = [&](ComputerPlan& s, std::size_t index) {
        s.address = "10." + std::to_string(1 + index / 65000) + "." +
                    std::to_string((index / 250) % 260 % 256) + "." + std::to_string(1 + index % 250);
        s.sid =
            "S-1-5-21-" + std::to_string(100000 + index) + "-" + std::to_string(random() % 1000000000) + "-1";
        forward[s.name] = s.address;
        // Reverse names are lower case and get .<domain>.example for domain members, e.g.
        // pc00001.corp.example; workgroup computers keep the bare name.
        reverse[s.address] = toLower(s.name) + (s.domain.empty() ? "" : "." + toLower(s.domain) + ".example");
    };
    // The computers every synthetic lab needs besides the ones asked for: a controller for
    // each domain (without one, every member fails the domain check) and the operator's
    // workstation.
    const auto infrastructure = [&](ComputerPlan& s, std::size_t index, const std::string& role) {
        place(s, index);
        writeComputer(out, s);
        result.infrastructure.push_back({s.name, role});
        ++result.computers;
    };
    // DC01 takes index 0 and BRDC01 index 2, leaving index 1 for ADMIN01 below.
    for (const auto& [name, domain, index] :
         {std::tuple<const char*, const char*, std::size_t>{"DC01", "CORP", 0}, {"BRDC01", "BRANCH", 2}}) {
        ComputerPlan dc;
        dc.name = name;
        dc.domain = domain;
        dc.os = OsTemplate::W2K3;
        dc.server = dc.domainController = true;
        dc.comment = "Domain controller";
        infrastructure(dc, index, std::string("controller of ") + domain);
    }
    ComputerPlan admin;
    admin.name = "ADMIN01";
    admin.domain = "CORP";
    // admin's SID ends in 1105, the rid of the admin entry already in corpAccounts.
    admin.users = {{"CORP", "admin", std::string(kCorpSid) + "-1105", "admin"}};
    admin.loggedOn = true;
    infrastructure(admin, 1, "the operator's computer");
    constexpr std::size_t kFirstAsked = 3;  // addresses 0 to 2 belong to the infrastructure

    for (std::size_t i = 0; i < options.machines; ++i) {
        const Mix& m = mix()[(i + random() % 3) % mix().size()];
        ComputerPlan s;
        char name[32];
        // Names count from 1: i = 0 gives PC00001 and user user00001, with rid 2000 + i.
        std::snprintf(name, sizeof name, "PC%05zu", i + 1);
        s.name = name;
        s.os = m.os;
        s.x64 = m.x64;
        // i % 10 splits machines 6:3:1 between CORP, BRANCH and the workgroup, e.g. i = 6 joins
        // BRANCH and i = 9 the workgroup.
        const int where = static_cast<int>(i % 10);
        const std::uint32_t rid = 2000 + static_cast<std::uint32_t>(i);
        const std::string user = "user" + std::string(name).substr(2);
        if (where < 6) {
            s.domain = "CORP";
            s.users = {{"CORP", user, std::string(kCorpSid) + "-" + std::to_string(rid), user}};
            corpAccounts.push_back({{"name", user}, {"rid", rid}});
            corpMachines.push_back(s.name);
        } else if (where < 9) {
            s.domain = "BRANCH";
            s.users = {{"BRANCH", user, std::string(kBranchSid) + "-" + std::to_string(rid), user}};
            // BRANCH members log on to BRDC01; CORP members keep the DC01 default chosen in
            // writeUserHive.
            s.logonServer = "BRDC01";
            branchAccounts.push_back({{"name", user}, {"rid", rid}});
            branchMachines.push_back(s.name);
        } else {
            s.workgroup = "WORKGROUP";
            workgroup.push_back(s.name);
        }
        place(s, i + kFirstAsked);
        // Workgroup machines get a local owner with rid 1003 under the machine's own SID, which
        // exists only after place has run.
        if (s.domain.empty()) s.users = {{s.name, "owner", s.sid + "-1003", "owner"}};
        if (s.domain.empty()) s.extra["localAccounts"] = {{{"name", "owner"}, {"rid", 1003}}};
        s.loggedOn = random() % 2 == 0;
        // Memory is 256, 512, 1024 or 2048 MB, and CPU speed falls between 1800 and 3199 MHz.
        s.memoryMb = 256u << (random() % 4);
        s.cpuMhz = 1800 + static_cast<std::uint32_t>(random() % 1400);
        s.apps = {{"Adobe Reader 9.3", "9.3.0"}, {"7-Zip 4.65", ""}};
        applyFault(s, m.fault);
        // These two faults rewrite the written machine.json: the RemoteRegistry service becomes
        // stopped, with start disabled or manual, since a merge patch replaces the services array
        // as a whole and cannot change one element.
        if (std::string(m.fault) == "rrstopped" || std::string(m.fault) == "rrdisabled") {
            writeComputer(out, s);
            const fs::path file = out / "computers" / s.name / "machine.json";
            json j = json::parse(std::ifstream(file));
            for (auto& svc : j["services"]) {
                if (svc["name"] == "RemoteRegistry") {
                    svc["state"] = "stopped";
                    svc["start"] = std::string(m.fault) == "rrdisabled" ? "disabled" : "manual";
                }
            }
            writeText(file, j.dump(2) + "\n");
        } else {
            writeComputer(out, s);
        }
        ++result.computers;
        // Progress is reported after each generated machine as (done, total); the infrastructure
        // computers are not part of it.
        if (options.progress) options.progress(i + 1, options.machines);
    }
    // Holds the operator's login, both domains with their controllers and accounts, the browse
    // lists per provider and the DNS tables built by place.
    json lab = {{"operator", {{"computer", "ADMIN01"}, {"user", "admin"}, {"domain", "CORP"}}},
                {"domains",
                 {{{"name", "CORP"},
                   {"dnsName", "corp.example"},
                   {"sid", kCorpSid},
                   {"controllers", {"DC01"}},
                   {"accounts", corpAccounts}},
                  {{"name", "BRANCH"},
                   {"dnsName", "branch.example"},
                   {"sid", kBranchSid},
                   {"controllers", {"BRDC01"}},
                   {"accounts", branchAccounts}}}},
                {"browse",
                 {{{"provider", "Microsoft Windows Network"},
                   {"domains",
                    {{{"name", "CORP"}, {"machines", corpMachines}},
                     {{"name", "BRANCH"}, {"machines", branchMachines}},
                     {{"name", "WORKGROUP"}, {"machines", workgroup}}}}},
                  {{"provider", "Web Client Network"}, {"openError", 1222}}}},
                {"dns", {{"forward", forward}, {"reverse", reverse}}}};
    // Written last, so lab.json appears only after every computer was written; a failed write
    // throws.
    writeText(out / "lab.json", lab.dump(1) + "\n");
    return result;
}

}  // namespace qs::platform::lab
