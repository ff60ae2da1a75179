// The file work of the create and remove actions over a real SMB share (the loopback Samba
// servers), where a user of the computer has put junctions in the way.
//
// Samba 4.17 cannot serve a reparse point: a symbolic link inside a share is shown as the
// folder or file it leads to, and Samba follows it. A Windows server lists a junction or
// symbolic link with the reparse-point attribute and still follows it when the path is opened.
// ReparsePointSeam, a seam at the libsmbclient boundary, adds that attribute to every listed
// entry that is a symbolic link on the server's disk. Everything else is the real code path:
// the engine's operations, SmbFiles, libsmbclient and smbd, which really follows the links.

#include <gtest/gtest.h>
#include <libsmbclient.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "SmbServers.h"
#include "engine/ShortcutFiles.h"
#include "platform/live/SmbFiles.h"
#include "support/LabFixture.h"
#include "support/TestDirectory.h"
#include "zyn/LastError.h"

namespace qs::platform::live {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The seam: replaces the directory functions of one libsmbclient context with wrappers that
// call the library's own and mark the entries Windows would list as reparse points.
// libsmbclient takes plain function pointers, so its state is the process's.
class ReparsePointSeam {
public:
    // `onOpen` runs before a folder of the share is listed, with the folder's path on disk.
    static void install(SMBCCTX* context, std::string shareUrl, fs::path shareRoot,
                        std::function<void(const fs::path&)> onOpen = {}) {
        auto& s = state();
        if (smbc_getFunctionOpendir(context) != &opendirSeam) {
            s.opendir = smbc_getFunctionOpendir(context);
            s.readdirplus = smbc_getFunctionReaddirPlus(context);
            s.closedir = smbc_getFunctionClosedir(context);
        }
        s.shareUrl = std::move(shareUrl);
        s.shareRoot = std::move(shareRoot);
        s.onOpen = std::move(onOpen);
        s.open.clear();
        smbc_setFunctionOpendir(context, &opendirSeam);
        smbc_setFunctionReaddirPlus(context, &readdirplusSeam);
        smbc_setFunctionClosedir(context, &closedirSeam);
    }

private:
    struct State {
        smbc_opendir_fn opendir = nullptr;
        smbc_readdirplus_fn readdirplus = nullptr;
        smbc_closedir_fn closedir = nullptr;
        std::string shareUrl;  // "smb://127.0.0.2/C$"
        fs::path shareRoot;
        std::function<void(const fs::path&)> onOpen;
        std::map<SMBCFILE*, fs::path> open;
        libsmb_file_info marked{};
    };

    static State& state() {
        static State s;
        return s;
    }

    static std::string percentDecoded(const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '%' && i + 2 < text.size()) {
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += text[i];
            }
        }
        return out;
    }

    static SMBCFILE* opendirSeam(SMBCCTX* c, const char* url) {
        auto& s = state();
        std::optional<fs::path> onDisk;
        const std::string u = url;
        if (u.compare(0, s.shareUrl.size(), s.shareUrl) == 0) {
            std::string rest = percentDecoded(u.substr(s.shareUrl.size()));
            while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
            while (!rest.empty() && rest.back() == '/') rest.pop_back();
            onDisk = s.shareRoot / rest;
            if (s.onOpen) s.onOpen(onDisk->lexically_normal());
        }
        SMBCFILE* dir = s.opendir(c, url);
        if (dir && onDisk) s.open[dir] = *onDisk;
        return dir;
    }

    static const libsmb_file_info* readdirplusSeam(SMBCCTX* c, SMBCFILE* dir) {
        auto& s = state();
        const libsmb_file_info* e = s.readdirplus(c, dir);
        const auto folder = s.open.find(dir);
        if (!e || !e->name || folder == s.open.end()) return e;
        std::error_code ec;
        if (!fs::is_symlink(folder->second / e->name, ec)) return e;
        s.marked = *e;
        s.marked.attrs = static_cast<std::uint16_t>(s.marked.attrs | kFileAttributeReparsePoint);
        return &s.marked;
    }

    static int closedirSeam(SMBCCTX* c, SMBCFILE* dir) {
        auto& s = state();
        s.open.erase(dir);
        return s.closedir(c, dir);
    }
};

std::string contentOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void put(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

// Puts a link named `link` where a folder or file of the copy was, leading to `target`.
void swapForLink(const fs::path& link, const fs::path& target) {
    fs::remove_all(link);
    if (fs::is_directory(target))
        fs::create_directory_symlink(target, link);
    else
        fs::create_symlink(target, link);
}

class ShortcutFilesOverSmbTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& servers = test::SmbServers::get();
        if (!servers.running()) GTEST_SKIP() << servers.whyNot();
        server = &servers.first();
        auto table = std::make_shared<CredentialTable>();
        table->set(server->address, credentialFor(servers.user(), server->password));
        SmbOptions options;
        options.port = servers.port();
        options.configFile = servers.clientConfig();
        options.timeout = 5s;
        options.resolveNames = false;  // no name may reach the host's DNS
        client = std::make_shared<SmbClient>(table, options);
        files = std::make_unique<SmbFiles>(client);
        for (const auto& e : fs::directory_iterator(server->c)) fs::remove_all(e.path());

        for (const char* f : kCopiedFiles)
            put(server->c / "Deploy" / "Tools" / f, std::string("copy of ") + f);
        makeSystemFolder();
        fs::create_directories(desktopOnDisk());

        auto& p = lab.platform();
        smbPlatform =
            std::make_unique<Platform>(Platform{p.registry, p.services, p.netapi, p.security, p.wnet, p.icmp,
                                                p.resolver, p.wmi, *files, p.local});
        scope = std::make_unique<ScopedPlatform>(*smbPlatform);
        zyn::ClearLastError();
    }

    static constexpr const char* kCopiedFiles[] = {"setup.exe", "readme.txt", "bin/tool.dll",
                                                   "bin/deep/data.bin"};

    // A system folder that holds files of the names the copy has, at every level a junction
    // may lead to: what a removal or a copy gone through one would hit.
    void makeSystemFolder() const {
        fs::remove_all(system32());
        for (const char* f : kCopiedFiles) {
            put(system32() / f, "system");
            put(system32() / "bin" / f, "system");
        }
        put(system32() / "shell32.dll", "system");
    }

    // From now on the share lists links as a Windows share does. The next lease of the client
    // is the context the SmbFiles calls of this thread use.
    void listLinksAsWindowsDoes(std::function<void(const fs::path&)> onOpen = {}) {
        SmbClient::Lease lease;
        ASSERT_EQ(client->acquire(SmbDialect::Files, lease), 0u);
        ReparsePointSeam::install(lease.get(), "smb://" + server->address + "/C$", server->c,
                                  std::move(onOpen));
    }

    std::string unc(const std::string& rest) const { return "\\\\" + server->address + "\\C$\\" + rest; }
    std::string desktop() const { return unc("Users\\jo\\Desktop"); }
    fs::path desktopOnDisk() const { return server->c / "Users" / "jo" / "Desktop"; }
    fs::path system32() const { return server->c / "Windows" / "System32"; }

    // Every file of the system folder still holds what it held.
    void expectSystemFolderUntouched() const {
        int count = 0;
        for (const auto& e : fs::recursive_directory_iterator(system32())) {
            if (!e.is_regular_file()) continue;
            ++count;
            EXPECT_EQ(contentOf(e.path()), "system") << e.path();
        }
        EXPECT_EQ(count, 9) << "no file of the system folder was deleted";
    }

    const test::SmbServers::Server* server = nullptr;
    std::shared_ptr<SmbClient> client;
    std::unique_ptr<SmbFiles> files;
    test::LabFixture lab;
    std::unique_ptr<Platform> smbPlatform;
    std::unique_ptr<ScopedPlatform> scope;
};

TEST_F(ShortcutFilesOverSmbTest, TheSeamListsServerLinksAsReparsePointsAndSmbFilesLeavesThemInPlace) {
    fs::create_directories(desktopOnDisk() / "Tools");
    swapForLink(desktopOnDisk() / "Tools" / "bin", system32());
    listLinksAsWindowsDoes();
    std::vector<FindData> entries;
    ASSERT_EQ(files->findFiles(desktop() + "\\Tools", "bin", entries), 0u);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].attributes & kFileAttributeReparsePoint, 0u);
    EXPECT_NE(entries[0].attributes & kFileAttributeDirectory, 0u);
    // Looking at the path itself follows the link, as a Windows server does with a junction.
    std::uint32_t attributes = 0;
    ASSERT_EQ(files->getFileAttributes(desktop() + "\\Tools\\bin", attributes), 0u);
    EXPECT_EQ(attributes & kFileAttributeReparsePoint, 0u);
    EXPECT_EQ(files->removeDirectory(desktop() + "\\Tools\\bin"), kErrorAccessDenied);
    EXPECT_TRUE(fs::is_symlink(desktopOnDisk() / "Tools" / "bin"));
}

// A user swaps a folder of the copy, or the copy's folder itself, for a junction to a system
// folder: the next removal deletes nothing behind it.
TEST_F(ShortcutFilesOverSmbTest, RemovalNeverDeletesBehindAJunction) {
    struct Case {
        const char* swapped;  // below the desktop
        fs::path target;      // a system folder holding files of the names the copy has there
        bool removed;         // what RemoveDirectoryTree answers
        const char* gone;     // a file of the copy that the removal takes ("" for none)
    };
    const Case cases[] = {
        {"Tools/bin", system32() / "bin", true, "Tools/setup.exe"},
        {"Tools/bin/deep", system32() / "bin" / "deep", true, "Tools/bin/tool.dll"},
        {"Tools", system32(), false, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.swapped);
        fs::remove_all(desktopOnDisk() / "Tools");
        makeSystemFolder();
        ASSERT_TRUE(engine::CopyDirectoryTree(unc("Deploy\\Tools"), desktop())) << zyn::LastErrorText();
        swapForLink(desktopOnDisk() / k.swapped, k.target);
        listLinksAsWindowsDoes();

        zyn::ClearLastError();
        EXPECT_EQ(engine::RemoveDirectoryTree(unc("Deploy\\Tools"), desktop()), k.removed)
            << zyn::LastErrorText();
        expectSystemFolderUntouched();
        EXPECT_TRUE(fs::is_symlink(desktopOnDisk() / k.swapped)) << "the server does not let the link go";
        if (*k.gone) {
            EXPECT_FALSE(fs::exists(desktopOnDisk() / k.gone));
        }
        if (!k.removed) {
            EXPECT_NE(zyn::LastErrorText().find("junction"), std::string::npos) << zyn::LastErrorText();
        }
    }
}

// The swap may come while the removal runs: it looks again before every delete.
TEST_F(ShortcutFilesOverSmbTest, AJunctionSwappedInDuringTheRemovalStopsIt) {
    ASSERT_TRUE(engine::CopyDirectoryTree(unc("Deploy\\Tools"), desktop())) << zyn::LastErrorText();
    const fs::path bin = desktopOnDisk() / "Tools" / "bin";
    bool swapped = false;
    // The removal has gone into "bin" and lists it for the first time: now it becomes a junction.
    listLinksAsWindowsDoes([&](const fs::path& folder) {
        if (swapped || folder != bin) return;
        swapForLink(bin, system32() / "bin");
        swapped = true;
    });

    EXPECT_FALSE(engine::RemoveDirectoryTree(unc("Deploy\\Tools"), desktop()));
    EXPECT_TRUE(swapped);
    EXPECT_NE(zyn::LastErrorText().find("junction"), std::string::npos) << zyn::LastErrorText();
    expectSystemFolderUntouched();
}

// A copy with overwrite, and the link files of the other kinds, write nothing through a link
// that a user put in place of the copy's folder or file.
TEST_F(ShortcutFilesOverSmbTest, ACopyNeverWritesThroughALink) {
    put(server->c / "Deploy" / "Notepad.lnk", "prepared link");
    struct Case {
        const char* what;
        const char* swapped;  // below the desktop
        fs::path target;
        std::function<bool()> write;
    };
    const auto copyTree = [&] { return engine::CopyDirectoryTree(unc("Deploy\\Tools"), desktop()); };
    const Case cases[] = {
        {"directory copy, a folder", "Tools/bin", system32() / "bin", copyTree},
        {"directory copy, its own folder", "Tools", system32(), copyTree},
        {"directory copy, a file", "Tools/readme.txt", system32() / "readme.txt", copyTree},
        {"file copy", "Notepad.lnk", system32() / "shell32.dll",
         [&] { return engine::CopyLinkFile(unc("Deploy\\Notepad.lnk"), desktop()); }},
        {"normal link", "Notepad.lnk", system32() / "shell32.dll",
         [&] {
             return engine::CreateShellLink("C:\\Windows\\notepad.exe", "Notepad", desktop(), "", "", 1, 0,
                                            "", 0, "");
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fs::remove_all(desktopOnDisk());
        fs::create_directories(desktopOnDisk());
        makeSystemFolder();
        ASSERT_TRUE(copyTree()) << zyn::LastErrorText();
        swapForLink(desktopOnDisk() / k.swapped, k.target);
        listLinksAsWindowsDoes();

        zyn::ClearLastError();
        EXPECT_FALSE(k.write());
        EXPECT_NE(zyn::LastErrorText().find("junction"), std::string::npos) << zyn::LastErrorText();
        expectSystemFolderUntouched();
    }
}

// The only kind of source the live backend reads besides UNC paths: a folder of the operator's
// own computer, where "\" is no separator.
TEST_F(ShortcutFilesOverSmbTest, DirectoryCopyFromTheOperatorsOwnFolder) {
    const fs::path home = test::freshTestDirectory("live-smb-kit");
    for (const char* f : {"setup.exe", "docs/readme.txt", "docs/old/v1.txt"}) put(home / "Kit" / f, f);
    put(desktopOnDisk() / "Kit" / "docs" / "mine.txt", "the user's");
    for (const std::string& source : {(home / "Kit").string(), (home / "Kit").string() + "/"}) {
        SCOPED_TRACE(source);
        ASSERT_TRUE(engine::CopyDirectoryTree(source, desktop())) << zyn::LastErrorText();
        for (const char* f : {"setup.exe", "docs/readme.txt", "docs/old/v1.txt"})
            EXPECT_EQ(contentOf(desktopOnDisk() / "Kit" / f), f);
        ASSERT_TRUE(engine::RemoveDirectoryTree(source, desktop())) << zyn::LastErrorText();
        EXPECT_FALSE(fs::exists(desktopOnDisk() / "Kit" / "setup.exe"));
        EXPECT_FALSE(fs::exists(desktopOnDisk() / "Kit" / "docs" / "old"));
        EXPECT_EQ(contentOf(desktopOnDisk() / "Kit" / "docs" / "mine.txt"), "the user's");
        EXPECT_EQ(contentOf(home / "Kit" / "docs" / "old" / "v1.txt"), "docs/old/v1.txt");
    }
    fs::remove_all(home);
}

}  // namespace
}  // namespace qs::platform::live
