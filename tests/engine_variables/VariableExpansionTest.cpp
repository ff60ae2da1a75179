// Expanding variables costs bounded memory and bounded work, whatever the registry holds:
// system variables that name themselves, and shell-folder values that name many others.

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "engine/SpecialFolders.h"
#include "platform/Registry.h"
#include "support/LabFixture.h"
#include "zyn/LastError.h"
#include "zyn/UserProfile.h"

using qs::test::LabFixture;

using qs::platform::HKey;
using qs::platform::Status;

namespace {

// Texts are held to this length: four 8000-character parts, 32000, fit under it, five, 40000, do
// not.
constexpr std::size_t kLongestEnvironmentValue = 32767;

// The lab's registry, counting the connections made through it. Past `limit` connections
// it answers "network path not found", so runaway work ends instead of running for hours.
class CountingRegistry : public qs::platform::Registry {
public:
    // Holds the inner registry by reference, so it must outlive this wrapper; only connectRegistry
    // is counted, every other call is passed on unchanged.
    CountingRegistry(qs::platform::Registry& inner, int limit) : inner_(inner), limit_(limit) {}
    int connections() const { return connections_; }

    Status connectRegistry(const std::string& machineName, HKey root, HKey& result) override {
        // The count rises before the check, so with a limit of 20000 the 20001st call and all
        // later ones fail without reaching the inner registry, and the count keeps growing.
        if (++connections_ > limit_) return qs::platform::kErrorBadNetpath;
        return inner_.connectRegistry(machineName, root, result);
    }
    Status openKey(HKey parent, const std::string& subKey, std::uint32_t sam, HKey& result) override {
        return inner_.openKey(parent, subKey, sam, result);
    }
    Status createKey(HKey parent, const std::string& subKey, std::uint32_t sam,
                     const std::vector<std::uint8_t>* descriptor, HKey& result, bool* created) override {
        return inner_.createKey(parent, subKey, sam, descriptor, result, created);
    }
    Status closeKey(HKey key) override { return inner_.closeKey(key); }
    Status enumKey(HKey key, std::uint32_t index, std::string& name) override {
        return inner_.enumKey(key, index, name);
    }
    Status enumValue(HKey key, std::uint32_t index, std::string& name,
                     qs::platform::RegValue& value) override {
        return inner_.enumValue(key, index, name, value);
    }
    Status queryInfoKey(HKey key, qs::platform::RegKeyInfo& info) override {
        return inner_.queryInfoKey(key, info);
    }
    Status queryValue(HKey key, const std::string& name, qs::platform::RegValue& value) override {
        return inner_.queryValue(key, name, value);
    }
    Status setValue(HKey key, const std::string& name, const qs::platform::RegValue& value) override {
        return inner_.setValue(key, name, value);
    }
    Status deleteValue(HKey key, const std::string& name) override { return inner_.deleteValue(key, name); }
    Status deleteKey(HKey parent, const std::string& subKey) override {
        return inner_.deleteKey(parent, subKey);
    }
    Status loadKey(HKey key, const std::string& subKey, const std::string& file) override {
        return inner_.loadKey(key, subKey, file);
    }
    Status unloadKey(HKey key, const std::string& subKey) override { return inner_.unloadKey(key, subKey); }

private:
    qs::platform::Registry& inner_;
    int limit_;
    // Atomic, so calls from several threads are counted without a data race.
    std::atomic<int> connections_{0};
};

// Shell-folder values in levels: every folder of a level names all four folders of the next
// one, so a reader that expands each mention anew reads 4^6 folders for the first, while the
// text stays below the longest environment value (or passes it, with a longer last level).
std::string folderLattice(const std::string& lastLevel) {
    // Five user levels: row 0 has one folder, the top one, and the null entries are skipped; the
    // other rows have four folders each.
    const char* const levels[][4] = {
        {"DeskTop", nullptr, nullptr, nullptr},
        {"Personal", "Favorites", "Startup", "Recent"},
        {"SendTo", "Start Menu", "NetHood", "Fonts"},
        {"Appdata", "PrintHood", "Local AppData", "Cache"},
        {"Cookies", "History", "My Pictures", "Administrative Tools"},
    };
    // Row n holds the variables that name the folders of levels row n; row 0 is empty because
    // nothing names the top folder.
    const char* const variables[][4] = {
        {nullptr, nullptr, nullptr, nullptr},
        {"%PERSONAL%", "%FAVORITES%", "%STARTUP%", "%RECENT%"},
        {"%SENDTO%", "%STARTMENU%", "%NETHOOD%", "%FONTS%"},
        {"%APPDATA%", "%PRINTHOOD%", "%LOCALAPPDATA%", "%INTERNETCACHE%"},
        {"%COOKIES%", "%HISTORY%", "%MYPICTURES%", "%ADMINTOOLS%"},
    };
    // Two machine-wide levels come after the user levels, seven levels in all: 1 + 4 * 6 = 25
    // folders, and 4^6 = 4096 paths from the top folder down to the last level.
    const std::string machineLevels[][4] = {
        {"Common Start Menu", "Common Programs", "Common Startup", "Common Desktop"},
        {"Common Favorites", "Common AppData", "Common Templates", "Common Documents"},
    };
    const std::string machineVariables[][4] = {
        {"%COMMONSTARTMENU%", "%COMMONPROGRAMS%", "%COMMONSTARTUP%", "%COMMONDESKTOPDIRECTORY%"},
        {"%COMMONFAVORITES%", "%COMMONAPPDATA%", "%COMMONTEMPLATES%", "%COMMONDOCUMENTS%"},
    };
    // Joins four names with semicolons; std::string(names[0]) lets the same lambda take rows of C
    // strings and rows of std::string.
    auto naming = [](const auto& names) {
        return std::string(names[0]) + ";" + names[1] + ";" + names[2] + ";" + names[3];
    };
    std::string user =
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders]\n";
    // The last user level, level 4, names the first machine level instead of a next user level.
    for (int level = 0; level < 5; ++level) {
        const std::string next = level < 4 ? naming(variables[level + 1]) : naming(machineVariables[0]);
        for (const char* folder : levels[level])
            if (folder) user += "\"" + std::string(folder) + "\"=\"" + next + "\"\n";
    }
    std::string machine =
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders]\n";
    for (const auto& folder : machineLevels[0])
        machine += "\"" + folder + "\"=\"" + naming(machineVariables[1]) + "\"\n";
    for (const auto& folder : machineLevels[1]) machine += "\"" + folder + "\"=\"" + lastLevel + "\"\n";
    // The '|' separates the user part from the machine part; neither part contains one, so
    // addLattice can split them again.
    return user + "|" + machine;
}

class VariableExpansionTest : public ::testing::Test {
protected:
    // PC3's system root names itself twice; PC4 and PC5 hold the same folder lattice, within the
    // bound on PC4 and past it on PC5.
    VariableExpansionTest() {
        // A system root that names itself twice doubles the text on every round.
        lab.computer("PC3").reg(R"REG(
[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion]
"SystemRoot"="%SystemRoot%;%SystemRoot%"

[HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Session Manager\Environment]
"windir"="%SystemRoot%"
"ComSpec"="%SystemRoot%\\system32\\cmd.exe"

[HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows NT\CurrentVersion\ProfileList\S-1-5-21-1000-2000-3000-1106]
"ProfileImagePath"="%SystemRoot%\\Profiles\\jdoe"
)REG");
        // In C++ "C:\\\\x" is C:\\x, which the registry text reads as C:\x, 4 characters: 4096
        // copies and 4095 semicolons make 20479, under 32767.
        addLattice("PC4", "C:\\\\x");
        addLattice("PC5", "C:\\\\" + std::string(20, 'x'));
    }

    // The machine part, with a default logon user, goes into the computer's registry, and the user
    // part becomes the logged-on user's hive.
    void addLattice(const std::string& name, const std::string& lastLevel) {
        const std::string lattice = folderLattice(lastLevel);
        // folderLattice always puts exactly one '|' in the text, so find never returns npos here.
        const auto bar = lattice.find('|');
        lab.computer(name)
            .reg(
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon]\n"
                "\"DefaultUserName\"=\"jdoe\"\n\"DefaultDomainName\"=\"CORP\"\n\n" +
                lattice.substr(bar + 1))
            .loggedOn("CORP\\jdoe", LabFixture::corpSid(1106), lattice.substr(0, bar));
    }

    LabFixture lab;
};

}  // namespace

TEST_F(VariableExpansionTest, AVariableThatNamesItselfTwiceStopsAtTheLongestEnvironmentValue) {
    // The calls in this test run against the lab's platform for as long as scope lives.
    qs::platform::ScopedPlatform scope(lab.platform());

    qs::zyn::VariableList doubling;
    // The text uses %SystemRoot% while the list holds %SYSTEMROOT%, so matching ignores case; each
    // round doubles the number of references, and expansion must stop with an error rather than
    // grow.
    doubling.Add("%SYSTEMROOT%", "%SystemRoot%;%SystemRoot%");
    std::string text = "%SystemRoot%\\Profiles";
    qs::zyn::ClearLastError();
    EXPECT_FALSE(qs::zyn::ExpandVariables(text, doubling));
    EXPECT_EQ(qs::zyn::LastErrorCode(), 1008u);
    // Even when expansion fails, the text left behind stays within the bound.
    EXPECT_LE(text.size(), kLongestEnvironmentValue);

    // Long texts that stay within the bound still expand.
    qs::zyn::VariableList wide;
    wide.Add("%PART%", std::string(8000, 'p'));
    // The lowercase %part% is replaced too: four copies of 8000 make 32000, under 32767.
    text = "%PART%%PART%%PART%%part%";
    EXPECT_TRUE(qs::zyn::ExpandVariables(text, wide));
    EXPECT_EQ(text, std::string(32000, 'p'));
    // Five copies would be 40000, so the call fails and the text is left exactly as it was given.
    text = "%PART%%PART%%PART%%PART%%PART%";
    EXPECT_FALSE(qs::zyn::ExpandVariables(text, wide));
    EXPECT_EQ(text, "%PART%%PART%%PART%%PART%%PART%");

    // The same loop read from a computer's registry.
    qs::zyn::VariableList environment;
    qs::zyn::ClearLastError();
    // PC3's registry holds the same doubling system root, so reading its environment fails with
    // the same code.
    EXPECT_FALSE(qs::zyn::GetRemoteEnvironment("PC3", environment));
    EXPECT_EQ(qs::zyn::LastErrorCode(), 1008u);
    std::string profile = "%SystemRoot%\\Profiles\\jdoe";
    // A profile path built on that system root cannot be expanded either, and stays within the
    // bound.
    EXPECT_FALSE(qs::zyn::ExpandProfilePath("PC3", profile));
    EXPECT_LE(profile.size(), kLongestEnvironmentValue);
    std::string image;
    EXPECT_FALSE(qs::zyn::ZynGetProfileImagePath("PC3", LabFixture::corpSid(1106), image));
}

TEST_F(VariableExpansionTest, ShellFoldersThatNameEachOtherOverAndOverAreReadOnceEach) {
    // The limit of 20000 is far above the 250 connections one read of each folder needs; rereading
    // every mention would run into it and fail fast.
    CountingRegistry counting(lab.platform().registry, 20000);
    qs::platform::Platform base = lab.platform();
    // The lab's platform with only the registry swapped for the counting wrapper; the fields are
    // listed in Platform's order.
    qs::platform::Platform counted{counting,  base.services, base.netapi, base.security, base.wnet,
                                   base.icmp, base.resolver, base.wmi,    base.files,    base.local};
    qs::platform::ScopedPlatform scope(counted);

    std::string path;
    qs::zyn::ClearLastError();
    // Expands the top of PC4's lattice; on failure LastErrorText is printed to explain it.
    ASSERT_TRUE(qs::engine::ReadSpecialFolder("PC4", 0, path)) << qs::zyn::LastErrorText();
    // 4^6 copies of "C:\x" and their separators.
    EXPECT_EQ(path.size(), 4096u * 4 + 4095);
    EXPECT_EQ(path.substr(0, 10), "C:\\x;C:\\x;");
    // 25 folders, each read once; a read connects a handful of times.
    EXPECT_LT(counting.connections(), 25 * 10) << "connections for one folder";
}

// PC5's lattice passes the bound: the read fails with a message naming the limit, keeps the path
// within it, and stops without rereading folders.
TEST_F(VariableExpansionTest, ShellFoldersStopAtTheLongestEnvironmentValue) {
    CountingRegistry counting(lab.platform().registry, 20000);
    qs::platform::Platform base = lab.platform();
    qs::platform::Platform counted{counting,  base.services, base.netapi, base.security, base.wnet,
                                   base.icmp, base.resolver, base.wmi,    base.files,    base.local};
    qs::platform::ScopedPlatform scope(counted);

    std::string path;
    qs::zyn::ClearLastError();
    EXPECT_FALSE(qs::engine::ReadSpecialFolder("PC5", 0, path));
    EXPECT_NE(qs::zyn::LastErrorText().find("more than 32767 characters"), std::string::npos)
        << qs::zyn::LastErrorText();
    EXPECT_LE(path.size(), kLongestEnvironmentValue);
    // The connection bound holds on the failing path as well, so the stop does not come only after
    // every mention was read anew.
    EXPECT_LT(counting.connections(), 25 * 10);

    // Expanding the same top-folder variable directly stops at the same bound.
    path = "%DESKTOP%";
    EXPECT_FALSE(qs::engine::ExpandShellVariables("PC5", path));
    EXPECT_LE(path.size(), kLongestEnvironmentValue);
}
