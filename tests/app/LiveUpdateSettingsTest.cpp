// The live update's settings in the user's store and the rules of its logic that need no server:
// the sealed HTTP password, defaults, the access type and port handed to the updater, the bypass
// list, version numbers, the version file's content and the outcomes' messages.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/LiveUpdate.h"
#include "app/LiveUpdateSettings.h"
#include "app/UserRegistry.h"
#include "support/TestDirectory.h"
#include "zyn/Dialogs.h"
#include "zyn/MsgBox.h"

using namespace qs::app;
using namespace qs::platform;
using qs::platform::host::ProxyMode;
using qs::platform::host::SecretStoreOptions;
using qs::platform::host::UserSecrets;
namespace fs = std::filesystem;

namespace {

class LiveUpdateSettingsTest : public qs::test::FolderTest {
protected:
    LiveUpdateSettingsTest() : FolderTest("qs-live-update-settings") {}
    void SetUp() override {
        FolderTest::SetUp();
        store_.emplace(dir_ / "UserRegistry.reg");
        secrets_.emplace(SecretStoreOptions{.keyFile = dir_ / "config" / "credentials.key"});
    }

    // The stored value as it is in the store; nothing when it is missing.
    std::optional<std::string> stored(const std::string& name) {
        HKey key = 0;
        // A key that was never created reads the same as a missing value: nothing. So a test can
        // ask for a name before anything is written.
        if (store_->openKey(kHkeyCurrentUser, kLiveUpdateKey, kKeyRead, key) != 0) return std::nullopt;
        RegValue value;
        const Status status = store_->queryValue(key, name, value);
        store_->closeKey(key);
        if (status != 0) return std::nullopt;
        // The bytes include the zero that putText appends. Cutting at the first NUL gives the text
        // alone. With no NUL, find returns npos and substr keeps the whole value.
        std::string text(value.data.begin(), value.data.end());
        return text.substr(0, text.find('\0'));
    }
    // Creates the key with full access if it is missing. A failing ASSERT here returns only from
    // this helper, not from the test that called it.
    void put(const std::string& name, const RegValue& value) {
        HKey key = 0;
        ASSERT_EQ(store_->createKey(kHkeyCurrentUser, kLiveUpdateKey, kKeyAllAccess, nullptr, key), 0u);
        ASSERT_EQ(store_->setValue(key, name, value), 0u);
        store_->closeKey(key);
    }
    void putText(const std::string& name, const std::string& text) {
        // Stored as kRegSz with a trailing zero byte, pushed on the next line. stored() strips
        // that byte again.
        RegValue value{kRegSz, std::vector<std::uint8_t>(text.begin(), text.end())};
        value.data.push_back(0);
        put(name, value);
    }

    std::optional<UserRegistry> store_;
    std::optional<UserSecrets> secrets_;
};

TEST_F(LiveUpdateSettingsTest, NothingStoredGivesTheDefaultsAndWritesNothing) {
    const LiveUpdateReadResult read = readLiveUpdateSettings(*store_, *secrets_);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.fields, LiveUpdateFields::defaults());
    EXPECT_EQ(read.fields.proxyAccessType, "atPreconfig");
    EXPECT_EQ(read.fields.proxyByPass, "127.0.0.1;");
    EXPECT_EQ(read.fields.proxyPort, "8080");
    EXPECT_TRUE(read.fields.updateAddress.empty());
    // Reading alone must not create the store's file, even though every value was missing.
    EXPECT_FALSE(fs::exists(dir_ / "UserRegistry.reg"));

    const ApplyResult applied = ApplyLiveUpdateSettings(read.fields);
    EXPECT_EQ(applied.connection.proxy.mode, ProxyMode::System);
    EXPECT_EQ(applied.connection.proxy.port, 8080);
    EXPECT_EQ(applied.connection.proxy.bypass, std::vector<std::string>{"127.0.0.1"});
    EXPECT_TRUE(applied.connection.address.empty());
}

TEST_F(LiveUpdateSettingsTest, ValuesAreWrittenAsStringsWithThePasswordSealed) {
    LiveUpdateFields fields;
    fields.httpUsername = "updates";
    fields.httpPassword.assign("Pa55-word");
    fields.proxyAccessType = "atUseProxy";
    fields.proxyByPass = "127.0.0.1;*.corp.example";
    fields.proxyPort = "3128";
    fields.proxyServer = "proxy.corp.example";
    fields.updateAddress = "https://updates.example/quillsend.json";
    ASSERT_TRUE(writeLiveUpdateSettings(*store_, *secrets_, fields).ok);

    EXPECT_EQ(stored("HttpUsername"), "updates");
    EXPECT_EQ(stored("ProxyAccessType"), "atUseProxy");
    EXPECT_EQ(stored("ProxyByPass"), "127.0.0.1;*.corp.example");
    EXPECT_EQ(stored("ProxyPort"), "3128");
    EXPECT_EQ(stored("ProxyServer"), "proxy.corp.example");
    EXPECT_EQ(stored("UpdateAddress"), "https://updates.example/quillsend.json");
    // The password is the only field that is not stored as typed. Its stored text carries the
    // sealed prefix and never contains the clear password.
    const std::string password = stored("HttpPassword").value_or("");
    EXPECT_TRUE(password.starts_with("sealed:v2:")) << password;
    EXPECT_EQ(password.find("Pa55-word"), std::string::npos);

    // Reading back gives fields equal to those written, password included, so the read unseals
    // what the write sealed. An empty passwordReason marks a password that opened.
    const LiveUpdateReadResult read = readLiveUpdateSettings(*store_, *secrets_);
    ASSERT_TRUE(read.ok) << read.reason;
    EXPECT_EQ(read.fields, fields);
    EXPECT_TRUE(read.passwordReason.empty());
}

TEST_F(LiveUpdateSettingsTest, SealedPasswordOpensOnlyForItsUserName) {
    LiveUpdateFields fields;
    fields.httpUsername = "updates";
    fields.httpPassword.assign("Pa55-word");
    ASSERT_TRUE(writeLiveUpdateSettings(*store_, *secrets_, fields).ok);
    // Only the user name is overwritten after the write. The sealed password then no longer opens,
    // which ties the seal to the user name stored beside it.
    putText("HttpUsername", "someone-else");

    const LiveUpdateReadResult read = readLiveUpdateSettings(*store_, *secrets_);
    // A password that fails to open does not fail the read. The password comes back empty, and the
    // reason is set but never holds the clear text.
    EXPECT_TRUE(read.ok);
    EXPECT_TRUE(read.fields.httpPassword.empty());
    EXPECT_FALSE(read.passwordReason.empty());
    EXPECT_EQ(read.passwordReason.find("Pa55"), std::string::npos);
}

TEST_F(LiveUpdateSettingsTest, ClearPasswordWrittenByHandIsReadAndSealedByTheNextWrite) {
    // A value without the sealed prefix is taken as the clear password. It stays clear in the
    // store until the next write seals it.
    putText("HttpPassword", "typed-in");
    LiveUpdateReadResult read = readLiveUpdateSettings(*store_, *secrets_);
    EXPECT_EQ(read.fields.httpPassword.reveal(), "typed-in");
    ASSERT_TRUE(writeLiveUpdateSettings(*store_, *secrets_, read.fields).ok);
    EXPECT_TRUE(stored("HttpPassword").value_or("").starts_with("sealed:v2:"));
}

TEST_F(LiveUpdateSettingsTest, EmptyPasswordIsStoredEmpty) {
    // An empty password is written as an empty string, not sealed. The defaults are written like
    // any other fields.
    ASSERT_TRUE(writeLiveUpdateSettings(*store_, *secrets_, LiveUpdateFields::defaults()).ok);
    EXPECT_EQ(stored("HttpPassword"), "");
    EXPECT_EQ(stored("ProxyAccessType"), "atPreconfig");
}

TEST_F(LiveUpdateSettingsTest, ValueOfAnotherTypeStopsReadingThere) {
    putText("HttpUsername", "updates");
    putText("ProxyByPass", "10.0.0.1;");
    // ProxyPort is stored as a kRegDword, not a string, which is the type the read refuses.
    put("ProxyPort", RegValue{kRegDword, {0x50, 0, 0, 0}});
    putText("ProxyServer", "proxy.example");

    const LiveUpdateReadResult read = readLiveUpdateSettings(*store_, *secrets_);
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.failedValue, "ProxyPort");
    EXPECT_EQ(read.fields.httpUsername, "updates");  // read before the failure
    EXPECT_EQ(read.fields.proxyByPass, "10.0.0.1;");
    EXPECT_EQ(read.fields.proxyPort, "8080");  // not read: as before reading
    // ProxyServer comes after ProxyPort in the reading order, so it is never read and keeps its
    // default, the empty string. The fields before the failure keep what they read.
    EXPECT_EQ(read.fields.proxyServer, "");
}

TEST_F(LiveUpdateSettingsTest, FailedWriteIsToldAndTheFieldsAreStillApplied) {
    // A plain file at the path where the store's folder must be makes creating that folder, and so
    // every write, fail.
    write("blocker", "a file where the store's folder should be");
    UserRegistry unwritable(dir_ / "blocker" / "UserRegistry.reg");
    qs::zyn::ScriptedDialogPresenter presenter;
    qs::zyn::ScopedDialogPresenter scoped(presenter);
    // Both presenters are scoped, so the box is captured instead of shown. loadAtStart runs before
    // open and setFields, as the program calls them.
    LiveUpdateSettingsInForce settings(unwritable, *secrets_);
    settings.loadAtStart();

    settings.open();
    LiveUpdateFields fields;
    fields.proxyAccessType = "atDirect";
    fields.updateAddress = "https://updates.example/q.json";
    settings.setFields(fields);
    // setFields writes at once. The failed write shows in ok() and in exactly one error dialog,
    // which asks to be remembered.
    EXPECT_FALSE(settings.ok().ok);

    const auto requests = presenter.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].message, liveUpdateWriteFailedMessage());
    EXPECT_EQ(requests[0].caption, "Error Writing To Registry");
    EXPECT_TRUE(requests[0].remember);
    EXPECT_EQ(requests[0].icon, qs::zyn::DialogIcon::Error);
    // Although nothing was stored, the new fields are in force: "atDirect" gives Direct mode, and
    // the address is passed through unchanged.
    EXPECT_EQ(settings.connection().proxy.mode, ProxyMode::Direct);
    EXPECT_EQ(settings.connection().address, "https://updates.example/q.json");
}

TEST_F(LiveUpdateSettingsTest, StoredPortThatIsNoNumberIsToldInTheErrorBox) {
    // The text holds a space, so it is not a number. The error box quotes the stored text in
    // single quotes.
    putText("ProxyPort", "80 80");
    qs::zyn::ScriptedMsgBoxPresenter boxes;
    qs::zyn::ScopedMsgBoxPresenter scoped(boxes);
    LiveUpdateSettingsInForce settings(*store_, *secrets_);
    settings.loadAtStart();
    const auto requests = boxes.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].type, qs::zyn::MsgDlgType::Error);
    EXPECT_NE(requests[0].message.find("'80 80'"), std::string::npos);
    EXPECT_EQ(settings.connection().proxy.port, 8080);  // the updater keeps the port it had
}

TEST(LiveUpdateSettingsTexts, FailureMessagesNameTheKey) {
    // Both messages use \r as the line break; the write message has an empty line before the key's
    // path.
    EXPECT_EQ(
        liveUpdateReadFailedMessage(),
        "Unable to read settings from Registry\rHKEY_CURRENT_USER\\Software\\Brakmoor\\LiveUpdateSettings\r");
    EXPECT_EQ(liveUpdateWriteFailedMessage(),
              "Error writing to Registry\r\rHKEY_CURRENT_USER\\Software\\Brakmoor\\LiveUpdateSettings\r");
    EXPECT_STREQ(kLiveUpdateReadFailedCaption, "Unable To Read Settings From Registry");
    EXPECT_STREQ(kLiveUpdateWriteFailedCaption, "Error Writing To Registry");
}

TEST(LiveUpdateApply, AccessTypeAndPortAsTheUpdaterTakesThem) {
    const struct {
        const char* accessType;
        const char* port;
        ProxyMode mode;
        int expectedPort;
        bool portError;
    } cases[] = {
        {"atPreconfig", "8080", ProxyMode::System, 8080, false},
        {"atDirect", "", ProxyMode::Direct, 8080, false},  // an empty field gives 8080
        {"atUseProxy", "3128", ProxyMode::Proxy, 3128, false},
        {"ATUSEPROXY", "3128", ProxyMode::System, 3128, false},  // no entry of that text: the first
        {"atUseProxy", "abc", ProxyMode::Proxy, 1080, true},     // not a number: the port in force stays
        {"atUseProxy", "80x", ProxyMode::Proxy, 1080, true},
        {"atUseProxy", "70000", ProxyMode::Proxy, 1080, true},
    };
    // A port of 1080 stands for the port already in force. Every case with a bad port must keep
    // it, while an empty field gives 8080, so empty is not an error.
    LiveUpdateConnection previous;
    previous.proxy.port = 1080;
    for (const auto& c : cases) {
        LiveUpdateFields fields;
        fields.proxyAccessType = c.accessType;
        fields.proxyPort = c.port;
        const ApplyResult applied = ApplyLiveUpdateSettings(fields, previous);
        EXPECT_EQ(applied.connection.proxy.mode, c.mode) << c.accessType;
        EXPECT_EQ(applied.connection.proxy.port, c.expectedPort) << c.port;
        EXPECT_EQ(!applied.portError.empty(), c.portError) << c.port;
    }
    // The access type text maps to a position in a list: "atUseProxy" is at 2. An empty or unknown
    // text maps to 0, the entry that gives System, which is why "ATUSEPROXY" does not match
    // case-insensitively.
    EXPECT_EQ(proxyAccessTypeIndex("atUseProxy"), 2);
    EXPECT_EQ(proxyAccessTypeIndex(""), 0);
}

TEST(LiveUpdateApply, BypassListInTheTransfersTerms) {
    const struct {
        const char* typed;
        std::vector<std::string> hosts;
    } cases[] = {
        {"127.0.0.1;", {"127.0.0.1"}},
        {"", {}},
        {"127.0.0.1; *.corp.example;intranet,<local>", {"127.0.0.1", ".corp.example", "intranet"}},
        {";;*;", {}},
        {"10.0.0.0/8", {"10.0.0.0/8"}},
    };
    // Trace of the third case: the text splits on ';' and ',', and spaces are trimmed. A leading
    // '*' is cut, leaving ".corp.example", and "<local>" is dropped. Empty parts and a bare "*"
    // give nothing, and a CIDR range passes unchanged.
    for (const auto& c : cases) EXPECT_EQ(proxyBypassHosts(c.typed), c.hosts) << c.typed;
}

TEST(LiveUpdateVersions, NumbersCompareByPart) {
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"2.15.85.147", "2.15.85.147", 0},
        {"2.15.85.148", "2.15.85.147", 1},
        {"2.16", "2.15.85.147", 1},
        {"2.15.85", "2.15.85.0", 0},
        {"2.9", "2.15", -1},
        {"10.0", "9.99.99.99", 1},
    };
    for (const auto& c : cases) {
        const auto a = parseVersionNumber(c.a);
        const auto b = parseVersionNumber(c.b);
        ASSERT_TRUE(a && b) << c.a << " " << c.b;
        const int order = compareVersionNumbers(*a, *b);
        // compareVersionNumbers only has to return a value whose sign gives the order, so it is
        // folded to -1, 0 or 1 before the check. Missing parts count as zero, and parts compare as
        // numbers: 2.9 is below 2.15.
        EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " vs " << c.b;
    }
    // Refused: empty parts, more than four parts, a leading letter, a suffix, and a part too large
    // to hold.
    for (const char* bad : {"", "2.", ".2", "2..1", "2.15.85.147.1", "v2", "2.15-beta", "99999999999"})
        EXPECT_FALSE(parseVersionNumber(bad)) << bad;
}

TEST(LiveUpdateVersionFile, ContentIsCheckedAndThePackageResolved) {
    // The 64 hex digits make the 32 bytes of a SHA-256 digest.
    const std::string digest(64, 'a');
    // The builder does not escape its arguments, so the texts passed to it must hold no quote or
    // backslash that would change the JSON.
    const auto file = [&](const std::string& product, const std::string& version, const std::string& url) {
        return R"({"product":")" + product + R"(","version":")" + version + R"(","package":{"url":")" + url +
               R"(","size":12,"sha256":")" + digest + R"("}})";
    };
    const std::string address = "https://updates.example/q/latest.json?channel=1";
    std::string why;

    auto info = parseVersionInfo(file("Quillsend", "2.16.0.0", "q-2.16.tar.gz"), address, why);
    ASSERT_TRUE(info) << why;
    // A package URL with no scheme is resolved against the version file's folder, and the
    // address's query string is not carried over.
    EXPECT_EQ(info->packageUrl, "https://updates.example/q/q-2.16.tar.gz");
    EXPECT_EQ(info->packageName, "q-2.16.tar.gz");
    EXPECT_EQ(info->packageSize, 12u);
    // Two hex digits 'a' make the first digest byte.
    EXPECT_EQ(info->packageSha256[0], 0xAA);

    info = parseVersionInfo(file("Quillsend", "2.16", "https://cdn.example/files/q.zip"), address, why);
    ASSERT_TRUE(info) << why;
    // An absolute https URL is kept as it is, even on another host.
    EXPECT_EQ(info->packageUrl, "https://cdn.example/files/q.zip");

    const struct {
        const char* what;
        std::string json;
    } refused[] = {
        {"not JSON", "{\"product\""},
        {"an array", "[]"},
        {"another product", file("Other", "2.16", "q.zip")},
        {"not a version number", file("Quillsend", "2.x", "q.zip")},
        {"package over plain HTTP", file("Quillsend", "2.16", "http://cdn.example/q.zip")},
        {"no file name", file("Quillsend", "2.16", "https://cdn.example/files/")},
        {"a path instead of a name", file("Quillsend", "2.16", "https://cdn.example/a\\\\..\\\\b")},
        {"no package", R"({"product":"Quillsend","version":"2.16"})"},
        {"size not a number",
         R"({"product":"Quillsend","version":"2.16","package":{"url":"q","size":"12","sha256":")" + digest +
             R"("}})"},
        {"short digest",
         R"({"product":"Quillsend","version":"2.16","package":{"url":"q","size":1,"sha256":"abc"}})"},
    };
    for (const auto& r : refused) {
        // why is cleared before each case, so every refusal has to give a reason of its own.
        why.clear();
        EXPECT_FALSE(parseVersionInfo(r.json, address, why)) << r.what;
        EXPECT_FALSE(why.empty()) << r.what;
    }
}

TEST(LiveUpdateMessages, TheUpdatersOutcomesInTheProgramsWords) {
    using qs::zyn::DialogIcon;
    const struct {
        LiveUpdateOutcome outcome;
        const char* text;
        const char* caption;
        DialogIcon icon;
    } cases[] = {
        {LiveUpdateOutcome::Aborted,
         "Live Update Aborted\r\rYou can update the program at any time from the\rLive Update menu inside "
         "the "
         "program.\r",
         "Live Update Aborted", DialogIcon::Information},
        {LiveUpdateOutcome::ConnectionLost,
         "Connection Lost\r\rNo connection to Live Update server\rplease try again later.\r",
         "Connection Lost", DialogIcon::Error},
        {LiveUpdateOutcome::HostUnreachable,
         "Live Update Server - Unreachable\r\rFailed to connect to Live Update server\rplease try again "
         "later.\r",
         "Live Update Server Unreachable", DialogIcon::Error},
        {LiveUpdateOutcome::NoInformationFile,
         "No Information File Found.\r\rFailed to locate version info file for this program\rplease try "
         "again "
         "later.\r",
         "No Information File Found", DialogIcon::Error},
        {LiveUpdateOutcome::NoUpdateAvailable,
         "No Update Available.\r\rCurrently you are using the latest\rversion of the the program.\r",  // sic
         "No Update Available", DialogIcon::Information},
    };
    for (const auto& c : cases) {
        const LiveUpdateMessage message = liveUpdateMessage(c.outcome);
        // Texts use \r for line breaks and are compared whole, so any change to a message, or to
        // its caption or icon, fails here.
        EXPECT_EQ(message.text, c.text);
        EXPECT_EQ(message.caption, c.caption);
        EXPECT_EQ(message.icon, c.icon) << c.caption;
    }
    // Our own outcomes say what happened, each with a caption of its own.
    EXPECT_NE(liveUpdateMessage(LiveUpdateOutcome::NoAddress).text.find("No address is set"),
              std::string::npos);
    EXPECT_NE(liveUpdateMessage(LiveUpdateOutcome::NotVerified).text.find("not signed"), std::string::npos);
    EXPECT_NE(liveUpdateMessage(LiveUpdateOutcome::Downloaded, "/tmp/q.zip").text.find("/tmp/q.zip"),
              std::string::npos);
}

}  // namespace
