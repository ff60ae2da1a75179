// The live update against real servers on loopback: an HTTPS server with a test CA and an
// authenticating proxy (support/live_update_servers.py), started for this suite and killed after
// it. Each test publishes what it needs into the served folder, signed with the suite's own key.

#include <gtest/gtest.h>
#include <sodium.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/LiveUpdate.h"
#include "support/LiveUpdateServers.h"

using namespace qs::app;
using qs::platform::host::HttpTransfer;
using qs::platform::host::ProxyMode;
using qs::test::LiveUpdateServer;
using qs::test::UpdatePublisher;
namespace fs = std::filesystem;

namespace {

// The proxy server is started with these credentials, and the proxy tests send them as the
// connection's user name and password.
constexpr const char* kProxyUser = "ann";
constexpr const char* kProxyPassword = "pr0xy-secret";

std::string readFile(const fs::path& path) {
    // A file that cannot be opened gives an empty string, as proxyLog may before the proxy has
    // logged anything.
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const fs::path& path, std::string_view bytes) {
    // The file is opened for output with its default mode, so an existing file is truncated and
    // replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}

class LiveUpdateServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps folders of concurrent runs apart. remove_all clears what an earlier
        // run with the same id left behind.
        folder_ = fs::temp_directory_path() / ("qs-live-update-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "root");
        // Two separate CAs: the server uses certs, while othercerts signs nothing the server sends
        // and serves only as a wrong trust anchor.
        LiveUpdateServer::makeCertificates(folder_ / "certs");
        LiveUpdateServer::makeCertificates(folder_ / "othercerts");
        // The HTTPS server serves the root folder with the certs in certs. The proxy logs each
        // request to proxy.log and asks for kProxyUser and kProxyPassword.
        server_ = std::make_unique<LiveUpdateServer>(
            std::vector<std::string>{"https", (folder_ / "certs").string(), (folder_ / "root").string()});
        proxy_ = std::make_unique<LiveUpdateServer>(
            std::vector<std::string>{"proxy", (folder_ / "proxy.log").string(), kProxyUser, kProxyPassword});
        // The suite's signing key. It writes each published version file, its package and its
        // signature into root.
        key_ = std::make_unique<UpdatePublisher>(folder_ / "root");
    }
    static void TearDownTestSuite() {
        // Both servers are released before their folder is removed, so nothing is still serving
        // from files being deleted.
        proxy_.reset();
        server_.reset();
        fs::remove_all(folder_);
    }

    static std::string publish(const std::string& name, const std::string& version,
                               const std::string& package = "package bytes") {
        return key_->publish(name, version, package);
    }

    static std::string proxyLog() { return readFile(folder_ / "proxy.log"); }

    LiveUpdateConnection direct(const std::string& address) const {
        LiveUpdateConnection connection;
        connection.address = address;
        connection.proxy.mode = ProxyMode::Direct;
        return connection;
    }

    LiveUpdater updater(LiveUpdateConnection connection) {
        // Each updater believes only the suite's public key and trusts only the CA in certs.
        return LiveUpdater(*transfer_, std::move(connection), key_->publicKey(),
                           folder_ / "certs" / "ca.pem");
    }

    UpdateCheckResult check(const LiveUpdateConnection& connection) {
        // The empty callback means no progress is reported and nothing can cancel.
        return updater(connection).check(kLiveUpdateCurrentVersion, {});
    }

    static fs::path folder_;
    static std::unique_ptr<LiveUpdateServer> server_;
    static std::unique_ptr<LiveUpdateServer> proxy_;
    static std::unique_ptr<UpdatePublisher> key_;
    // Every test object gets a transfer of its own, so no state of a transfer carries from one
    // test to the next.
    std::unique_ptr<HttpTransfer> transfer_ = qs::platform::host::makeHttpTransfer();
};

// Definitions of the suite's static members, which are shared by every test and are set in
// SetUpTestSuite.
fs::path LiveUpdateServerTest::folder_;
std::unique_ptr<LiveUpdateServer> LiveUpdateServerTest::server_;
std::unique_ptr<LiveUpdateServer> LiveUpdateServerTest::proxy_;
std::unique_ptr<UpdatePublisher> LiveUpdateServerTest::key_;

TEST_F(LiveUpdateServerTest, NewerVersionIsOfferedAndItsPackageVerifiedAndSaved) {
    const std::string package(200000, 'Q');
    const std::string file = publish("newer", "2.16.0.1", package);

    LiveUpdater live = updater(direct(server_->url(file)));
    const UpdateCheckResult result = live.check(kLiveUpdateCurrentVersion, {});
    ASSERT_EQ(result.outcome, LiveUpdateOutcome::UpdateAvailable) << result.detail;
    EXPECT_EQ(result.info.version, "2.16.0.1");
    EXPECT_EQ(result.info.packageUrl, server_->url("newer.pkg"));
    EXPECT_EQ(result.info.packageName, "newer.pkg");
    EXPECT_EQ(result.info.packageSize, package.size());

    std::uint64_t lastReceived = 0;
    // The callback keeps the last count received and returns true to go on. After a full transfer,
    // that count equals the package's size.
    const PackageResult fetched = live.fetchPackage(result.info, [&](std::uint64_t received, std::uint64_t) {
        lastReceived = received;
        return true;
    });
    ASSERT_EQ(fetched.outcome, LiveUpdateOutcome::Downloaded) << fetched.detail;
    EXPECT_EQ(lastReceived, package.size());

    std::string detail;
    const fs::path target = folder_ / "saved" / "newer.pkg";
    fs::create_directories(target.parent_path());
    // Saving reports Downloaded and gives the target's path back in detail.
    ASSERT_EQ(SaveUpdatePackage(target, fetched.package, detail), LiveUpdateOutcome::Downloaded) << detail;
    EXPECT_EQ(readFile(target), package);
    EXPECT_EQ(detail, target.string());
}

TEST_F(LiveUpdateServerTest, SameOrOlderVersionIsNoUpdate) {
    for (const char* version : {"2.15.85.147", "2.15.85", "1.99", "2.15.84.999"}) {
        const UpdateCheckResult result = check(direct(server_->url(publish("older", version))));
        EXPECT_EQ(result.outcome, LiveUpdateOutcome::NoUpdateAvailable) << version << ": " << result.detail;
    }
}

TEST_F(LiveUpdateServerTest, VersionFileNotSignedByTheKeyIsNotBelieved) {
    // Changed after signing: one version raised.
    const std::string file = publish("altered", "2.16.0.0");
    std::string info = readFile(folder_ / "root" / file);
    info.replace(info.find("2.16.0.0"), 8, "9.16.0.0");
    writeFile(folder_ / "root" / file, info);
    EXPECT_EQ(check(direct(server_->url(file))).outcome, LiveUpdateOutcome::NotVerified);

    // Signed by another key.
    const std::string other = publish("otherkey", "2.16.0.0");
    const UpdatePublisher stranger(folder_ / "stranger");
    // The signature beside the file is replaced by one from a key the updater does not hold.
    writeFile(folder_ / "root" / (other + ".sig"), stranger.sign(readFile(folder_ / "root" / other)));
    EXPECT_EQ(check(direct(server_->url(other))).outcome, LiveUpdateOutcome::NotVerified);

    // No signature beside it.
    const std::string unsigned_ = publish("unsigned", "2.16.0.0");
    fs::remove(folder_ / "root" / (unsigned_ + ".sig"));
    EXPECT_EQ(check(direct(server_->url(unsigned_))).outcome, LiveUpdateOutcome::NotVerified);

    // A build without a key believes nothing.
    LiveUpdater keyless(*transfer_, direct(server_->url(publish("keyless", "2.16.0.0"))), std::nullopt,
                        folder_ / "certs" / "ca.pem");
    EXPECT_EQ(keyless.check(kLiveUpdateCurrentVersion, {}).outcome, LiveUpdateOutcome::NotVerified);
}

TEST_F(LiveUpdateServerTest, TamperedPackageIsNotKept) {
    const std::string file = publish("tampered", "2.16.0.0", "the published package");
    LiveUpdater live = updater(direct(server_->url(file)));
    const UpdateCheckResult result = live.check(kLiveUpdateCurrentVersion, {});
    ASSERT_EQ(result.outcome, LiveUpdateOutcome::UpdateAvailable) << result.detail;

    // The new bytes have the published size, so only the digest can tell them apart. A refused
    // package comes back empty.
    writeFile(folder_ / "root" / "tampered.pkg", "the published packagE");  // same size, other bytes
    const PackageResult same = live.fetchPackage(result.info, {});
    EXPECT_EQ(same.outcome, LiveUpdateOutcome::NotVerified);
    EXPECT_TRUE(same.package.empty());

    writeFile(folder_ / "root" / "tampered.pkg", "the published package and more");
    EXPECT_EQ(live.fetchPackage(result.info, {}).outcome, LiveUpdateOutcome::NotVerified);

    fs::remove(folder_ / "root" / "tampered.pkg");
    // A missing package is its own outcome, apart from a package that fails verification.
    EXPECT_EQ(live.fetchPackage(result.info, {}).outcome, LiveUpdateOutcome::PackageNotFound);
}

TEST_F(LiveUpdateServerTest, TransferFailuresGiveTheirMessages) {
    const std::string file = publish("failures", "2.16.0.0", std::string(100000, 'x'));
    const struct {
        const char* what;
        std::string address;
        LiveUpdateOutcome outcome;
    } cases[] = {
        {"missing version file", server_->url("missing.json"), LiveUpdateOutcome::NoInformationFile},
        {"nothing listens", "https://127.0.0.1:" + std::to_string(qs::test::closedLoopbackPort()) + "/x.json",
         LiveUpdateOutcome::HostUnreachable},
        {"dropped mid-transfer", server_->url("drop/" + file), LiveUpdateOutcome::ConnectionLost},
        {"plain HTTP refused", "http://127.0.0.1:" + std::to_string(server_->port()) + "/" + file,
         LiveUpdateOutcome::HostUnreachable},
    };
    for (const auto& c : cases) EXPECT_EQ(check(direct(c.address)).outcome, c.outcome) << c.what;
}

TEST_F(LiveUpdateServerTest, ServerWithoutTheTrustedCertificateIsNotTrusted) {
    LiveUpdater untrusted(*transfer_, direct(server_->url(publish("trust", "2.16.0.0"))), key_->publicKey(),
                          folder_ / "othercerts" / "ca.pem");  // a CA that did not sign the server's
    EXPECT_EQ(untrusted.check(kLiveUpdateCurrentVersion, {}).outcome, LiveUpdateOutcome::NotTrusted);
}

TEST_F(LiveUpdateServerTest, CancelDuringTheTransferAborts) {
    const std::string file = publish("slow", "2.16.0.0", std::string(5000, 's'));
    std::atomic<bool> cancelled = false;
    const auto start = std::chrono::steady_clock::now();
    const UpdateCheckResult result =
        updater(direct(server_->url("slow/" + file)))
            .check(kLiveUpdateCurrentVersion, [&](std::uint64_t received, std::uint64_t) {
                // The first call with bytes sets the flag, and that call and each one after it
                // return false.
                if (received > 0) cancelled = true;  // the user presses Cancel once bytes arrive
                return !cancelled;
            });
    EXPECT_EQ(result.outcome, LiveUpdateOutcome::Aborted);
    EXPECT_TRUE(cancelled);
    // Cancelled, not waited out: the server holds the rest back for far longer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

TEST_F(LiveUpdateServerTest, ProxyIsUsedWithTheHttpCredentials) {
    const std::string file = publish("proxied", "2.16.0.0");
    LiveUpdateConnection connection = direct(server_->url(file));
    // The fields in order are mode, host, port and bypass list. The list is empty, so every
    // request goes through the proxy.
    connection.proxy = {ProxyMode::Proxy, "127.0.0.1", proxy_->port(), {}};
    connection.userName = kProxyUser;

    connection.password.assign("wrong");
    const std::string before = proxyLog();
    EXPECT_EQ(check(connection).outcome, LiveUpdateOutcome::AccessDenied);
    // The log is searched only from the size it had before, so only this check's lines count.
    EXPECT_NE(proxyLog().find("REFUSED", before.size()), std::string::npos);

    connection.password.assign(kProxyPassword);
    const std::string refused = proxyLog();
    EXPECT_EQ(check(connection).outcome, LiveUpdateOutcome::UpdateAvailable);
    // With the right password, the proxy's log shows a tunnel opened to the HTTPS server's port.
    EXPECT_NE(proxyLog().find("CONNECT 127.0.0.1:" + std::to_string(server_->port()), refused.size()),
              std::string::npos);
}

TEST_F(LiveUpdateServerTest, BypassListGoesAroundTheProxy) {
    const std::string file = publish("bypass", "2.16.0.0");
    LiveUpdateConnection connection = direct(server_->url(file));
    connection.userName = kProxyUser;
    connection.password.assign(kProxyPassword);

    // The real proxy, bypassed: it sees nothing.
    connection.proxy = {ProxyMode::Proxy, "127.0.0.1", proxy_->port(), proxyBypassHosts("127.0.0.1;")};
    const std::string before = proxyLog();
    EXPECT_EQ(check(connection).outcome, LiveUpdateOutcome::UpdateAvailable);
    EXPECT_EQ(proxyLog(), before);

    // A proxy that cannot be reached: bypassed it does not matter, used it does.
    const int nowhere = qs::test::closedLoopbackPort();
    // The proxy's port is closed, so success here can only mean the loopback entry in the list
    // took the request around it.
    connection.proxy = {ProxyMode::Proxy, "127.0.0.1", nowhere, proxyBypassHosts("*.example;127.0.0.1")};
    EXPECT_EQ(check(connection).outcome, LiveUpdateOutcome::UpdateAvailable);
    connection.proxy.bypass = proxyBypassHosts("*.example;");
    EXPECT_EQ(check(connection).outcome, LiveUpdateOutcome::HostUnreachable);
}

TEST_F(LiveUpdateServerTest, SystemSettingsTakeTheProxyFromTheEnvironment) {
    const std::string file = publish("system", "2.16.0.0");
    LiveUpdateConnection connection = direct(server_->url(file));
    connection.proxy.mode = ProxyMode::System;
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(qs::test::closedLoopbackPort());
    ::setenv("https_proxy", nowhere.c_str(), 1);
    ::unsetenv("no_proxy");
    EXPECT_EQ(check(connection).outcome, LiveUpdateOutcome::HostUnreachable);
    connection.proxy.mode = ProxyMode::Direct;  // direct ignores what the system names
    EXPECT_EQ(check(connection).outcome, LiveUpdateOutcome::UpdateAvailable);
    ::unsetenv("https_proxy");
    connection.proxy.mode = ProxyMode::System;
    EXPECT_EQ(check(connection).outcome, LiveUpdateOutcome::UpdateAvailable);
}

TEST_F(LiveUpdateServerTest, NoAddressChecksNothing) {
    const UpdateCheckResult result = check(direct(""));
    EXPECT_EQ(result.outcome, LiveUpdateOutcome::NoAddress);
}

// The server's own HTTP authentication, with a server of its own that asks for it.
TEST_F(LiveUpdateServerTest, ServerAuthenticationUsesTheHttpCredentials) {
    // The two extra arguments make this server demand a user name and password. The server lives
    // only for this test.
    LiveUpdateServer guarded(
        {"https", (folder_ / "certs").string(), (folder_ / "root").string(), "bob", "s3cret"});
    const std::string file = publish("guarded", "2.16.0.0");
    LiveUpdateConnection connection = direct(guarded.url(file));
    EXPECT_EQ(check(connection).outcome, LiveUpdateOutcome::AccessDenied);
    connection.userName = "bob";
    connection.password.assign("wrong");
    EXPECT_EQ(check(connection).outcome, LiveUpdateOutcome::AccessDenied);
    connection.password.assign("s3cret");
    EXPECT_EQ(check(connection).outcome, LiveUpdateOutcome::UpdateAvailable);
}

// The maker's script (openssl) publishes what the program (libsodium) believes.
TEST_F(LiveUpdateServerTest, ReleaseScriptPublishesWhatTheProgramVerifies) {
    // QS_TEST_FIXTURES is used as a base path from which the script is found.
    const std::string script = std::string(QS_TEST_FIXTURES) + "/../../scripts/live-update-key";
    const fs::path key = folder_ / "release.pem";
    const fs::path root = folder_ / "root";
    writeFile(root / "release-2.17.tar.gz", "released package");
    // The script's new command writes the public key to public.txt. Then its publish command signs
    // the package as version 2.17 into release.json inside root. Every path is single-quoted for
    // the shell.
    const std::string run = "'" + script + "' new '" + key.string() + "' > '" +
                            (folder_ / "public.txt").string() + "' && '" + script + "' publish '" +
                            key.string() + "' '" + (root / "release-2.17.tar.gz").string() + "' 2.17 '" +
                            (root / "release.json").string() + "'";
    ASSERT_EQ(std::system(run.c_str()), 0);
    // The private key file must give its group no permissions at all.
    EXPECT_EQ(fs::status(key).permissions() & fs::perms::group_all, fs::perms::none);  // the private half
    std::string publicHex = readFile(folder_ / "public.txt");
    // Trailing newlines from the script's output are cut before the hex is parsed.
    publicHex.erase(publicHex.find_last_not_of('\n') + 1);
    const std::optional<UpdateKey> released = parseUpdateKey(publicHex);
    ASSERT_TRUE(released) << publicHex;

    LiveUpdater live(*transfer_, direct(server_->url("release.json")), *released,
                     folder_ / "certs" / "ca.pem");
    const UpdateCheckResult result = live.check(kLiveUpdateCurrentVersion, {});
    ASSERT_EQ(result.outcome, LiveUpdateOutcome::UpdateAvailable) << result.detail;
    EXPECT_EQ(result.info.version, "2.17");
    const PackageResult fetched = live.fetchPackage(result.info, {});
    EXPECT_EQ(fetched.outcome, LiveUpdateOutcome::Downloaded) << fetched.detail;
    EXPECT_EQ(fetched.package, "released package");
    // The suite's own key does not verify the release.
    EXPECT_EQ(check(direct(server_->url("release.json"))).outcome, LiveUpdateOutcome::NotVerified);
}

}  // namespace
