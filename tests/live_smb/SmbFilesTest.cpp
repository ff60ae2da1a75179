// Files on real Samba shares through libsmbclient, with the codes Windows gives.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "SmbServers.h"
#include "platform/Abandon.h"
#include "platform/LastOsError.h"
#include "platform/live/SmbFiles.h"
#include "support/TestDirectory.h"

namespace qs::platform::live {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Copies each character of text into a byte vector, which is the form file contents take in the
// SmbFiles calls.
std::vector<std::uint8_t> bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Each test starts with a credential for the first server only, so the second server is refused
// until a test stores one for it. Both servers' backing directories are emptied on local disk
// before every test.
class SmbFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& servers = test::SmbServers::get();
        if (!servers.running()) GTEST_SKIP() << servers.whyNot();
        first = &servers.first();
        second = &servers.second();
        table = std::make_shared<CredentialTable>();
        table->set(first->address, credentialFor(servers.user(), first->password));
        SmbOptions options;
        options.port = servers.port();
        options.configFile = servers.clientConfig();
        options.timeout = 5s;
        options.resolveNames = false;  // no name may reach the host's DNS
        client = std::make_shared<SmbClient>(table, options);
        files = std::make_unique<SmbFiles>(client);
        // Every entry is given mode 0755 before it is removed. Otherwise an entry left without
        // write permission by an earlier test could stop remove_all from deleting its contents.
        for (const auto* s : {first, second}) {
            for (const auto& dir : {s->c, s->admin}) {
                for (const auto& e : fs::directory_iterator(dir)) {
                    ::chmod(e.path().c_str(), 0755);
                    fs::remove_all(e.path());
                }
            }
        }
        // This is the UNC path of the first server's C$ share, and most paths in these tests are
        // built on it.
        c = "\\\\" + first->address + "\\C$";
    }

    // Returns only the entry names from findFiles. A failing status is recorded as a test failure
    // and gives an empty set.
    std::set<std::string> names(const std::string& dir, const std::string& pattern = "*") {
        std::vector<FindData> entries;
        EXPECT_EQ(files->findFiles(dir, pattern, entries), 0u) << dir;
        std::set<std::string> out;
        for (const auto& e : entries) out.insert(e.name);
        return out;
    }

    const test::SmbServers::Server* first = nullptr;
    const test::SmbServers::Server* second = nullptr;
    std::shared_ptr<CredentialTable> table;
    std::shared_ptr<SmbClient> client;
    std::unique_ptr<SmbFiles> files;
    std::string c;
};

TEST_F(SmbFilesTest, FolderAndFileLifecycleOnTheShare) {
    const std::string dir = c + "\\Documents and Settings\\jo";
    // The parent folder is created first, because a folder under a missing one fails with path not
    // found.
    ASSERT_EQ(files->createDirectory(c + "\\Documents and Settings"), 0u);
    ASSERT_EQ(files->createDirectory(dir), 0u);
    // This checks the server's backing directory on local disk, so a path under C$ maps onto
    // first->c.
    EXPECT_TRUE(fs::is_directory(first->c / "Documents and Settings" / "jo"));

    // The name holds a UTF-8 é, spaces, & and #, and it must reach the disk byte for byte.
    const std::string link = dir + "\\Caf\xc3\xa9 & Co #1.lnk";
    ASSERT_EQ(files->writeFile(link, bytes("L\0\0\0link"), CreateDisposition::CreateNew), 0u);
    std::vector<std::uint8_t> back;
    ASSERT_EQ(files->readFile(link, back), 0u);
    EXPECT_EQ(back, bytes("L\0\0\0link"));
    EXPECT_TRUE(fs::exists(first->c / "Documents and Settings" / "jo" / "Caf\xc3\xa9 & Co #1.lnk"));
    // CreateAlways replaces the existing content instead of failing as CreateNew would.
    ASSERT_EQ(files->writeFile(link, bytes("second"), CreateDisposition::CreateAlways), 0u);
    ASSERT_EQ(files->readFile(link, back), 0u);
    EXPECT_EQ(back, bytes("second"));

    std::uint32_t attributes = 0;
    ASSERT_EQ(files->getFileAttributes(link, attributes), 0u);
    EXPECT_EQ(attributes & kFileAttributeDirectory, 0u);
    ASSERT_EQ(files->getFileAttributes(dir, attributes), 0u);
    EXPECT_NE(attributes & kFileAttributeDirectory, 0u);

    std::vector<FindData> entries;
    ASSERT_EQ(files->findFiles(dir, "*.lnk", entries), 0u);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Caf\xc3\xa9 & Co #1.lnk");
    // The size is 6, the length of "second", which is the content after the overwrite.
    EXPECT_EQ(entries[0].size, 6u);
    // This checks only that a real modification time was filled in, not a zero or small value.
    EXPECT_GT(entries[0].lastWriteTime, 1'600'000'000);
    // A subfolder lists "." and "..", but the share's root lists neither.
    EXPECT_EQ(names(dir), (std::set<std::string>{".", "..", "Caf\xc3\xa9 & Co #1.lnk"}));
    EXPECT_EQ(names(c), (std::set<std::string>{"Documents and Settings"}))
        << "no dot entries in a share's root";

    // The folder cannot be removed while the link file is in it. Once the file is deleted,
    // removing the folder succeeds and it is gone from disk.
    EXPECT_EQ(files->removeDirectory(dir), kErrorDirNotEmpty);
    ASSERT_EQ(files->deleteFile(link), 0u);
    EXPECT_FALSE(fs::exists(first->c / "Documents and Settings" / "jo" / "Caf\xc3\xa9 & Co #1.lnk"));
    ASSERT_EQ(files->removeDirectory(dir), 0u);
    EXPECT_FALSE(fs::exists(first->c / "Documents and Settings" / "jo"));
}

TEST_F(SmbFilesTest, FailuresAnswerTheWindowsCodes) {
    // The fixture is folder d holding a subfolder and a one-byte file, made directly on the
    // server's disk.
    fs::create_directories(first->c / "d" / "sub");
    std::ofstream(first->c / "d" / "f.txt") << "x";
    const std::string d = c + "\\d";
    std::uint32_t attributes = 0;
    std::vector<std::uint8_t> content;
    std::vector<FindData> entries;
    struct Case {
        const char* what;
        Status got;
        Status expected;
    };
    // Each call runs while the array is being built, in the listed order, before any check. The
    // last case, a local drive path, is therefore the one whose code is the thread's last error
    // when it is read below.
    const Case cases[] = {
        {"attributes of a missing file", files->getFileAttributes(d + "\\none.txt", attributes),
         kErrorFileNotFound},
        {"attributes in a missing folder", files->getFileAttributes(d + "\\none\\x.txt", attributes),
         kErrorPathNotFound},
        {"a missing share", files->getFileAttributes("\\\\" + first->address + "\\D$\\x", attributes),
         kErrorBadNetName},
        {"folder exists", files->createDirectory(d + "\\sub"), kErrorAlreadyExists},
        {"folder under a missing one", files->createDirectory(d + "\\none\\x"), kErrorPathNotFound},
        {"create new over a file", files->writeFile(d + "\\f.txt", bytes("y"), CreateDisposition::CreateNew),
         kErrorFileExists},
        {"write into a missing folder",
         files->writeFile(d + "\\none\\f", bytes("y"), CreateDisposition::CreateAlways), kErrorPathNotFound},
        {"write over a folder", files->writeFile(d + "\\sub", bytes("y"), CreateDisposition::CreateAlways),
         kErrorAccessDenied},
        {"read a folder", files->readFile(d + "\\sub", content), kErrorAccessDenied},
        {"read a missing file", files->readFile(d + "\\none.txt", content), kErrorFileNotFound},
        {"delete a folder", files->deleteFile(d + "\\sub"), kErrorAccessDenied},
        {"delete a missing file", files->deleteFile(d + "\\none.txt"), kErrorFileNotFound},
        {"remove a file as folder", files->removeDirectory(d + "\\f.txt"), kErrorDirectory},
        {"remove a full folder", files->removeDirectory(d), kErrorDirNotEmpty},
        {"remove a share's root", files->removeDirectory(c), kErrorAccessDenied},
        {"list a missing folder", files->findFiles(d + "\\none", "*", entries), kErrorPathNotFound},
        {"list without a match", files->findFiles(d, "*.lnk", entries), kErrorFileNotFound},
        {"copy a missing file", files->copyFile(d + "\\none.txt", d + "\\copy.txt", false),
         kErrorFileNotFound},
        {"copy onto an existing file", files->copyFile(d + "\\f.txt", d + "\\f.txt", true), kErrorFileExists},
        {"copy a folder", files->copyFile(d + "\\sub", d + "\\copy", false), kErrorAccessDenied},
        {"an escape from the share", files->getFileAttributes(c + "\\..\\..\\etc\\passwd", attributes),
         kErrorInvalidName},
        {"a computer alone", files->getFileAttributes("\\\\" + first->address, attributes),
         kErrorBadPathname},
        {"a local drive", files->getFileAttributes("C:\\Windows", attributes), kErrorPathNotFound},
    };
    for (const auto& k : cases) EXPECT_EQ(k.got, k.expected) << k.what;
    // Since the last case failed with path not found, the thread's last error still holds that
    // code after all the other failures.
    EXPECT_EQ(GetLastOsError(), kErrorPathNotFound) << "each failure sets the thread's last error";
    // The file the failing calls targeted is still on disk.
    EXPECT_TRUE(fs::exists(first->c / "d" / "f.txt")) << "no failed call changed anything";
}

TEST_F(SmbFilesTest, ReadOnlyAndHiddenAttributesRoundTripAndProtectTheFile) {
    std::ofstream(first->c / "ro.txt") << "keep";
    const std::string f = c + "\\ro.txt";
    // Both flags are set in one call and read back through getFileAttributes. findFiles reports
    // the read-only flag as well.
    ASSERT_EQ(files->setFileAttributes(f, kFileAttributeReadonly | kFileAttributeHidden), 0u);
    std::uint32_t attributes = 0;
    ASSERT_EQ(files->getFileAttributes(f, attributes), 0u);
    EXPECT_NE(attributes & kFileAttributeReadonly, 0u);
    EXPECT_NE(attributes & kFileAttributeHidden, 0u);
    std::vector<FindData> entries;
    ASSERT_EQ(files->findFiles(c, "ro.txt", entries), 0u);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].attributes & kFileAttributeReadonly, 0u);

    // While the file is read-only, deleting it, overwriting it, opening it exclusively and copying
    // it onto itself all answer access denied. The file on disk still reads "keep".
    EXPECT_EQ(files->deleteFile(f), kErrorAccessDenied);
    EXPECT_EQ(files->writeFile(f, bytes("lost"), CreateDisposition::CreateAlways), kErrorAccessDenied);
    EXPECT_EQ(files->openExclusive(f), kErrorAccessDenied);
    EXPECT_EQ(files->copyFile(f, f, false), kErrorAccessDenied);
    std::ifstream in(first->c / "ro.txt");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");

    // Setting the normal attribute clears both flags, after which the file can be deleted.
    ASSERT_EQ(files->setFileAttributes(f, kFileAttributeNormal), 0u);
    ASSERT_EQ(files->getFileAttributes(f, attributes), 0u);
    EXPECT_EQ(attributes & (kFileAttributeReadonly | kFileAttributeHidden), 0u);
    EXPECT_EQ(files->deleteFile(f), 0u);
}

TEST_F(SmbFilesTest, CopiesBetweenLocalFilesAndSharesOfTwoServers) {
    // The copy to the second server's ADMIN$ needs a credential of its own for that server.
    table->set(second->address, credentialFor("admin", second->password));
    const fs::path local = test::freshTestDirectory("live-smb-copy");
    // The buffer is 300 KiB, and byte i is i*7 cut to a char, e.g. i=37 gives 259, stored as 3.
    // Any dropped or misplaced chunk therefore changes the content.
    std::string big(300 * 1024, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    std::ofstream(local / "source.lnk", std::ios::binary) << big;

    const std::string onFirst = c + "\\a.lnk";
    const std::string onSecond = "\\\\" + second->address + "\\ADMIN$\\b.lnk";
    // The data goes local to the first share, then across servers, then back to local. The
    // comparison and the size on the second server's disk confirm every byte arrived.
    ASSERT_EQ(files->copyFile((local / "source.lnk").string(), onFirst, true), 0u);
    ASSERT_EQ(files->copyFile(onFirst, onSecond, true), 0u);
    ASSERT_EQ(files->copyFile(onSecond, (local / "back.lnk").string(), true), 0u);
    std::ifstream in(local / "back.lnk", std::ios::binary);
    const std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, big);
    EXPECT_EQ(fs::file_size(second->admin / "b.lnk"), big.size());
    // With the flag true, copying onto an existing file answers file exists; this is the same flag
    // that lets the first copies fail only if their target exists.
    EXPECT_EQ(files->copyFile((local / "source.lnk").string(), onSecond, true), kErrorFileExists);
    EXPECT_EQ(files->copyFile((local / "none.lnk").string(), onSecond, false), kErrorFileNotFound);
    // The local destination folder does not exist, so the copy answers path not found.
    EXPECT_EQ(files->copyFile(onFirst, (local / "no" / "x.lnk").string(), false), kErrorPathNotFound);
}

TEST_F(SmbFilesTest, CredentialsStayWithTheirServer) {
    // A good session with the first server must not carry the second one.
    std::uint32_t attributes = 0;
    ASSERT_EQ(files->getFileAttributes(c, attributes), 0u);
    const std::string other = "\\\\" + second->address + "\\C$";
    // Nothing is stored for the second server, so it is refused even though the first server's
    // session is good.
    EXPECT_EQ(files->getFileAttributes(other, attributes), kErrorLogonFailure) << "no credential of its own";
    table->set(second->address, credentialFor("admin", first->password));
    EXPECT_EQ(files->getFileAttributes(other, attributes), kErrorLogonFailure)
        << "the first server's password";
    table->set(second->address, credentialFor("admin", second->password));
    EXPECT_EQ(files->getFileAttributes(other, attributes), 0u);
    // A password changed after a good session is asked for again, not taken from the session.
    table->set(second->address, credentialFor("admin", "wrong"));
    EXPECT_EQ(files->getFileAttributes(other, attributes), kErrorLogonFailure);
    // The second server's failure leaves the first server's session working.
    EXPECT_EQ(files->getFileAttributes(c, attributes), 0u);
    // The wrong password does not appear in the error detail.
    EXPECT_EQ(TakeLastOsErrorDetail().find("wrong"), std::string::npos);
}

TEST_F(SmbFilesTest, UnreachableComputersAnswerNetworkPathNotFound) {
    std::uint32_t attributes = 0;
    EXPECT_EQ(files->getFileAttributes("\\\\127.0.0.5\\C$\\x", attributes), kErrorBadNetpath) << "refused";
    // A name nobody knows (with a credential, or it would not be asked for at all).
    table->set("qs-no-such-computer.invalid", credentialFor("admin", "x"));
    EXPECT_EQ(files->getFileAttributes("\\\\qs-no-such-computer.invalid\\C$\\x", attributes),
              kErrorBadNetpath);
}

TEST_F(SmbFilesTest, SilentServerEndsAtTheTimeOutOrAtOnceWhenAbandoned) {
    auto& servers = test::SmbServers::get();
    SmbOptions options;
    options.port = servers.port();
    options.configFile = servers.clientConfig();
    // With a 1 s time-out, the wait on the silent server ends quickly, and the error detail names
    // the reason.
    options.timeout = 1s;
    SmbFiles quick(std::make_shared<SmbClient>(table, options));
    const std::string silent = "\\\\" + servers.silentAddress() + "\\C$\\x";
    std::uint32_t attributes = 0;
    EXPECT_EQ(quick.getFileAttributes(silent, attributes), kErrorBadNetpath);
    EXPECT_NE(TakeLastOsErrorDetail().find("did not answer"), std::string::npos);

    // With a long time-out only the abandon can end the wait early.
    options.timeout = 60s;
    SmbFiles patient(std::make_shared<SmbClient>(table, options));
    AbandonToken token;
    Status status = 0;
    const auto started = std::chrono::steady_clock::now();
    // The worker makes its call under an AbandonScope tied to token. Abandoning the token from
    // this thread after 200 ms must end the 60 s wait with operation aborted.
    std::thread worker([&] {
        AbandonScope scope(token);
        status = patient.getFileAttributes(silent, attributes);
    });
    std::this_thread::sleep_for(200ms);
    token.abandon();
    worker.join();
    EXPECT_EQ(status, kErrorOperationAborted);
    // The limit of 30 s is half the time-out, so staying under it shows the abandon ended the
    // wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "ended by the abandon, not the time-out";
}

// Takes connections on address:port and answers the first bytes of each with a session header
// that promises 100 bytes, which never come: a server that passes the probe (any answer at all)
// and then stalls whatever call follows. Connections stay open until the peer ends.
class StallingPeer {
public:
    // listening_ is true only if both bind and listen succeeded, and the serving thread is started
    // only then.
    StallingPeer(const std::string& address, std::uint16_t port) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        listening_ =
            ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listener_, 16) == 0;
        if (listening_) thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
    }
    // Resetting the jthread requests a stop and joins before the held sockets and the listener are
    // closed, so serve never touches a closed descriptor.
    ~StallingPeer() {
        thread_ = {};  // stops and joins
        for (int fd : held_) ::close(fd);
        ::close(listener_);
    }
    bool listening() const { return listening_; }
    int connections() const { return connections_.load(); }

private:
    // The listener is polled in 50 ms steps, so a stop request is noticed within about that time.
    // Each accepted socket is counted and kept, and it gets the four-byte header only if its first
    // bytes arrive within 2 s.
    void serve(const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1) continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++connections_;
            held_.push_back(fd);
            pollfd request{fd, POLLIN, 0};
            std::uint8_t buffer[4096];
            if (::poll(&request, 1, 2000) == 1 && ::recv(fd, buffer, sizeof buffer, 0) > 0) {
                const std::uint8_t promise[] = {0, 0, 0, 100};
                ::send(fd, promise, sizeof promise, MSG_NOSIGNAL);
            }
        }
    }

    int listener_ = -1;
    bool listening_ = false;
    // This counter is atomic because the test thread reads it while serve increments it.
    std::atomic<int> connections_{0};
    // held_ is used only by serve until the destructor has joined that thread, and then closed
    // there.
    std::vector<int> held_;
    std::jthread thread_;
};

// Every call into the SMB library waits for the one in progress. A server that answers the
// probe and then stalls holds every worker for one time-out; after that it is refused at once
// for a minute, and the other servers' work goes on.
TEST_F(SmbFilesTest, AServerThatStallsACallIsNotAskedAgainForAMinute) {
    auto& servers = test::SmbServers::get();
    // The peer listens on the same port as the real servers, so the client reaches it the way it
    // reaches any server.
    StallingPeer peer("127.0.0.6", servers.port());
    ASSERT_TRUE(peer.listening());
    // The client is given a credential for the peer so that it goes on to make a call there.
    table->set("127.0.0.6", credentialFor("admin", "x"));
    SmbOptions options;
    options.port = servers.port();
    options.configFile = servers.clientConfig();
    options.timeout = 1s;
    options.resolveNames = false;
    SmbFiles quick(std::make_shared<SmbClient>(table, options));

    std::vector<std::pair<Status, std::string>> stalledAnswers;
    std::vector<Status> servedAnswers;
    // Both threads share one client. Three calls to the stalling peer run alongside five
    // write-and-read pairs on the first server.
    std::thread stalling([&] {
        for (int i = 0; i < 3; ++i) {
            std::uint32_t attributes = 0;
            const Status s = quick.getFileAttributes("\\\\127.0.0.6\\C$\\x", attributes);
            stalledAnswers.emplace_back(s, TakeLastOsErrorDetail());
        }
    });
    std::thread served([&] {
        for (int i = 0; i < 5; ++i) {
            const std::string file = c + "\\served-" + std::to_string(i) + ".txt";
            servedAnswers.push_back(
                quick.writeFile(file, bytes("while another stalls"), CreateDisposition::CreateAlways));
            std::vector<std::uint8_t> back;
            servedAnswers.push_back(quick.readFile(file, back));
        }
    });
    stalling.join();
    served.join();

    ASSERT_EQ(stalledAnswers.size(), 3u);
    // The first stalled call waits out the 1 s time-out. The two after it are refused at once, and
    // their detail gives the minute-long refusal.
    for (const auto& [status, detail] : stalledAnswers) EXPECT_EQ(status, kErrorBadNetpath) << detail;
    for (std::size_t i = 1; i < stalledAnswers.size(); ++i) {
        EXPECT_NE(stalledAnswers[i].second.find("answered and then kept a call waiting 1.00 s; it is not "
                                                "asked again for a minute"),
                  std::string::npos)
            << stalledAnswers[i].second;
    }
    // The probe's connection and the one call that stalled: nothing after them reached the peer.
    EXPECT_EQ(peer.connections(), 2);
    // Ten answers of 0 are expected: five writes and five reads, none held back by the stalled
    // server.
    EXPECT_EQ(servedAnswers, std::vector<Status>(10, 0));
}

TEST_F(SmbFilesTest, LocalPosixPathsAreTheOperatorsFiles) {
    const fs::path local = test::freshTestDirectory("live-smb-local");
    const std::string dir = (local / "d").string();
    // A plain POSIX path is handled as a local file, with the same Windows codes as a share.
    ASSERT_EQ(files->createDirectory(dir), 0u);
    EXPECT_EQ(files->createDirectory(dir), kErrorAlreadyExists);
    ASSERT_EQ(files->writeFile(dir + "/x.lnk", bytes("abc"), CreateDisposition::CreateNew), 0u);
    EXPECT_EQ(files->writeFile(dir + "/x.lnk", bytes("abc"), CreateDisposition::CreateNew), kErrorFileExists);
    EXPECT_EQ(names(dir), (std::set<std::string>{".", "..", "x.lnk"}));
    EXPECT_EQ(files->removeDirectory(dir), kErrorDirNotEmpty);
    EXPECT_EQ(files->readFile(dir + "/none", *std::make_unique<std::vector<std::uint8_t>>()),
              kErrorFileNotFound);
    EXPECT_EQ(files->deleteFile(dir + "/none/x"), kErrorPathNotFound);

    // A link to a folder elsewhere: listed as a reparse point, removed as a link only.
    fs::create_directories(local / "outside");
    std::ofstream(local / "outside" / "keep.txt") << "keep";
    // This is a directory link inside d whose target lies outside it.
    fs::create_directory_symlink(local / "outside", local / "d" / "link");
    std::vector<FindData> entries;
    ASSERT_EQ(files->findFiles(dir, "link", entries), 0u);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].attributes & kFileAttributeReparsePoint, 0u);
    // Removing the link deletes only the link; the target folder and its file remain.
    EXPECT_EQ(files->removeDirectory(dir + "/link"), 0u);
    EXPECT_TRUE(fs::exists(local / "outside" / "keep.txt"));
    EXPECT_FALSE(fs::exists(local / "d" / "link"));
}

TEST_F(SmbFilesTest, RemovingALinkedFolderRemovesTheLinkAndNeverItsTarget) {
    // The server hides a link that leads out of the share and shows one inside it as a folder.
    const fs::path outside = first->c.parent_path() / "outside";
    fs::create_directories(outside);
    fs::create_directories(first->c / "target");
    fs::create_directory_symlink(outside, first->c / "out-link");
    fs::create_directory_symlink(first->c / "target", first->c / "in-link");

    EXPECT_EQ(names(c), (std::set<std::string>{"in-link", "target"}));
    // The server hides out-link, so removing it answers file not found. in-link shows as a folder
    // and is removed as a link, leaving target in place.
    EXPECT_EQ(files->removeDirectory(c + "\\out-link"), kErrorFileNotFound);
    EXPECT_EQ(files->removeDirectory(c + "\\in-link"), 0u);
    EXPECT_TRUE(fs::is_directory(outside));
    EXPECT_TRUE(fs::is_directory(first->c / "target"));
    EXPECT_TRUE(fs::is_symlink(first->c / "out-link"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(first->c / "in-link")));
    // Both are removed here because the clearing in SetUp covers only the share directories, not
    // their parent.
    fs::remove(first->c / "out-link");
    fs::remove(outside);
}

}  // namespace
}  // namespace qs::platform::live
