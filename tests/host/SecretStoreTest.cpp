/*
 * Tests a store that seals secrets under a key from a key source, binds each seal to associated
 * bytes, and opens them again. A seal returns a one-character tag for the source that sealed it
 * ('k' for the key file, 's' for the in-memory keyring used here), and unseal takes that tag back,
 * mapping each kind of failure to its own SecretStoreError. UserSecrets is built from
 * SecretStoreOptions or from KeySource objects tried in list order. The tests also cover key-file
 * permissions and damage, older-form seals, concurrent key creation, the store choice made from
 * environment variables, reading one secret line from a descriptor, and SecretText.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "platform/host/SecretStore.h"
#include "support/TestDirectory.h"

using namespace qs::platform::host;
namespace fs = std::filesystem;

namespace {

// A key kept in memory, standing in for the desktop keyring. `fail` makes it refuse like a
// locked or absent keyring.
class MemoryKeySource final : public KeySource {
public:
    // With fail set, every key request returns ServiceFailed, so a UserSecrets must fall through
    // to its next source.
    explicit MemoryKeySource(bool fail = false) : fail_(fail) {}
    // 's' is the tag a seal made through this source comes back with.
    char tag() const override { return 's'; }
    std::string describe() const override { return "desktop keyring"; }
    // Makes its fixed 32-byte key on first use, but only when create is true; a lookup without
    // create before then returns KeyMissing.
    std::error_code currentKey(bool create, SecretText& key) override {
        if (fail_) return SecretStoreError::ServiceFailed;
        if (key_.empty()) {
            if (!create) return SecretStoreError::KeyMissing;
            key_.assign(std::string(32, '\x5A'));
        }
        key = key_;
        return {};
    }
    // Matches only when a key exists and keyIdentifier of it equals id, so a seal made under any
    // other key gets KeyMissing.
    std::error_code keyById(std::string_view id, SecretText& key) override {
        if (fail_) return SecretStoreError::ServiceFailed;
        if (key_.empty() || keyIdentifier(key_.reveal()) != id) return SecretStoreError::KeyMissing;
        key = key_;
        return {};
    }

private:
    bool fail_;
    SecretText key_;
};

// Keeps the sources in the order given; the second is optional and an empty pointer is left out,
// giving a one-source list.
std::vector<std::unique_ptr<KeySource>> sources(std::unique_ptr<KeySource> a,
                                                std::unique_ptr<KeySource> b = {}) {
    std::vector<std::unique_ptr<KeySource>> all;
    all.push_back(std::move(a));
    if (b) all.push_back(std::move(b));
    return all;
}

// The associated bytes most tests seal with.
constexpr std::string_view kBound = "row 1";

class SecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = qs::test::freshTestDirectory("qs-secrets");
        // Only the path is set here; the config folders do not exist until a seal creates them or
        // a test makes them.
        keyFile_ = dir_ / "config" / "Quillsend" / "credentials.key";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A store that uses the key file alone and no keyring.
    UserSecrets keyFileSecrets() { return UserSecrets(SecretStoreOptions{keyFile_, false}); }

    fs::path dir_;
    fs::path keyFile_;
};

}  // namespace

TEST_F(SecretStoreTest, KeyFileIsMadePrivateOnFirstSealAndOpensInALaterSession) {
    std::string sealed;
    char tag = 0;
    {
        UserSecrets secrets = keyFileSecrets();
        ASSERT_FALSE(fs::exists(keyFile_));
        // The first seal creates the key file and tags the result 'k'.
        ASSERT_FALSE(secrets.seal("Pa55 wörd", kBound, tag, sealed));
        EXPECT_EQ(tag, 'k');
        // Sealing adds a fixed kOverhead bytes to the secret's length in bytes, not characters.
        EXPECT_EQ(sealed.size(), SecretStore::kOverhead + std::string("Pa55 wörd").size());
        EXPECT_EQ(sealed.find("Pa55"), std::string::npos);
    }
    struct stat st {};
    ASSERT_EQ(::stat(keyFile_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The key is stored as 32 raw bytes, the file is 0600 and its folder is 0700.
    EXPECT_EQ(st.st_size, 32);
    ASSERT_EQ(::stat(keyFile_.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    UserSecrets later = keyFileSecrets();
    SecretText opened;
    ASSERT_FALSE(later.unseal('k', sealed, kBound, opened));
    EXPECT_EQ(opened.reveal(), "Pa55 wörd");

    std::string again;
    ASSERT_FALSE(later.seal("Pa55 wörd", kBound, tag, again));
    // Two seals of the same text under the same key differ, yet share their first 8 bytes, which
    // carry the key identifier.
    EXPECT_NE(again, sealed) << "every seal has a nonce of its own";
    EXPECT_EQ(again.substr(0, 8), sealed.substr(0, 8)) << "same key, same identifier";
}

TEST_F(SecretStoreTest, AKeyFileThatIsNotPrivateOrNotAKeyIsRefusedAndNeverReplaced) {
    std::string sealed;
    char tag = 0;
    ASSERT_FALSE(keyFileSecrets().seal("secret", kBound, tag, sealed));
    // Keeps the key bytes so every case can start from an intact private key file.
    const std::string original = [&] {
        std::ifstream in(keyFile_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();

    struct Case {
        const char* name;
        std::function<void()> spoil;
        SecretStoreError expected;
    } cases[] = {
        {"readable by the group",
         [&] { fs::permissions(keyFile_, fs::perms::group_read, fs::perm_options::add); },
         SecretStoreError::KeyFileUnsafe},
        {"cut short",
         [&] {
             // Five bytes with private permissions: the file is safe but not a 32-byte key, so the
             // error is damage rather than an unsafe file.
             std::ofstream(keyFile_, std::ios::binary | std::ios::trunc) << "short";
             fs::permissions(keyFile_, fs::perms::owner_read | fs::perms::owner_write,
                             fs::perm_options::replace);
         },
         SecretStoreError::KeyFileDamaged},
        {"a symbolic link",
         [&] {
             // The link points at a copy holding the very same key, so only its being a link
             // causes the refusal.
             const fs::path target = dir_ / "elsewhere.key";
             fs::copy_file(keyFile_, target, fs::copy_options::overwrite_existing);
             fs::remove(keyFile_);
             fs::create_symlink(target, keyFile_);
         },
         SecretStoreError::KeyFileUnsafe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes a symbolic link itself, not its target, so each case restarts from a regular
        // file.
        fs::remove(keyFile_);
        // A file written this way gets umask permissions, so the next line makes it 0600 before
        // spoiling it.
        std::ofstream(keyFile_, std::ios::binary) << original;
        fs::permissions(keyFile_, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
        c.spoil();
        UserSecrets secrets = keyFileSecrets();
        SecretText opened;
        EXPECT_EQ(secrets.unseal('k', sealed, kBound, opened), c.expected);
        std::string another;
        EXPECT_EQ(secrets.seal("new", kBound, tag, another), c.expected)
            << "a bad key file is not replaced by a new key";
        // symlink_status counts the link itself, so this checks that neither call removed or
        // replaced the spoiled file.
        EXPECT_TRUE(fs::exists(fs::symlink_status(keyFile_)));
    }
}

TEST_F(SecretStoreTest, AWrongKeyAndAlteredDataAreToldApart) {
    std::string sealed;
    char tag = 0;
    ASSERT_FALSE(keyFileSecrets().seal("secret", kBound, tag, sealed));

    SecretText opened;
    std::string altered = sealed;
    // Flipping a bit of the last byte gives NotBound; a 40-byte prefix gives Damaged, while
    // dropping only the last byte is NotBound again.
    altered.back() ^= 1;
    EXPECT_EQ(keyFileSecrets().unseal('k', altered, kBound, opened), SecretStoreError::NotBound);
    EXPECT_EQ(keyFileSecrets().unseal('k', sealed.substr(0, 40), kBound, opened), SecretStoreError::Damaged);
    EXPECT_EQ(keyFileSecrets().unseal('k', sealed.substr(0, sealed.size() - 1), kBound, opened),
              SecretStoreError::NotBound);
    // After each failed unseal the output is left empty.
    EXPECT_TRUE(opened.empty());

    fs::remove(keyFile_);
    // Unseal never makes a key; only a seal creates the missing file.
    EXPECT_EQ(keyFileSecrets().unseal('k', sealed, kBound, opened), SecretStoreError::KeyMissing);
    std::string other;
    ASSERT_FALSE(keyFileSecrets().seal("x", kBound, tag, other));  // a new key now
    // The new key's identifier differs from the one in the old seal, which is reported as WrongKey
    // rather than KeyMissing.
    EXPECT_EQ(keyFileSecrets().unseal('k', sealed, kBound, opened), SecretStoreError::WrongKey);
    // A tag naming no store is refused before any key is looked at.
    EXPECT_EQ(keyFileSecrets().unseal('q', sealed, kBound, opened), SecretStoreError::UnknownStore);
}

// The associated bytes must match exactly; a shorter prefix and an empty view are refused like
// other entries.
TEST_F(SecretStoreTest, ASealOpensOnlyWithTheAssociatedBytesItWasSealedWith) {
    UserSecrets secrets = keyFileSecrets();
    std::string sealed;
    char tag = 0;
    ASSERT_FALSE(secrets.seal("bound secret", "file A/row 1", tag, sealed));
    SecretText opened;
    for (const std::string_view other : {std::string_view("file A/row 2"), std::string_view("file B/row 1"),
                                         std::string_view("file A"), std::string_view()}) {
        EXPECT_EQ(secrets.unseal(tag, sealed, other, opened), SecretStoreError::NotBound);
        EXPECT_TRUE(opened.empty());
    }
    EXPECT_NE(make_error_code(SecretStoreError::NotBound).message().find("another entry"), std::string::npos);
    ASSERT_FALSE(secrets.unseal(tag, sealed, "file A/row 1", opened));
    EXPECT_EQ(opened.reveal(), "bound secret");
    // unsealOlder reports a current-form seal as Damaged.
    EXPECT_EQ(secrets.unsealOlder(tag, sealed, opened), SecretStoreError::Damaged)
        << "a current seal is not taken for one of the older form";
}

TEST_F(SecretStoreTest, SealsOfTheOlderFormAreOpened) {
    // Sealed by the previous version (crypto_secretbox, bound to nothing) under the key
    // 0, 1, ..., 31.
    fs::create_directories(keyFile_.parent_path());
    // The 32 key bytes are 0 to 31, written raw as the key file.
    std::string key;
    for (char c = 0; c < 32; ++c) key += c;
    std::ofstream(keyFile_, std::ios::binary) << key;
    fs::permissions(keyFile_, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    // Decodes the base64 text: each character adds 6 bits to acc, and whenever 8 or more bits are
    // pending the top 8 become a byte; unsigned overflow only drops bits already emitted. The text
    // has no padding, which this loop does not handle.
    const std::string older = [] {
        const std::string base64 =
            "HQ6Tx2GT7mRuEmhsjQbRQ8nLb5egatrNuEKQSobfQURQuviLVBGFO8ABsRaJvDt6xDvpYDOA4FP4sTLdvGYA";
        std::string bytes;
        unsigned acc = 0;
        int bits = 0;
        for (char c : base64) {
            // find returns npos for a character outside the alphabet; none occurs in this text.
            const auto at =
                std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/").find(c);
            acc = (acc << 6) | static_cast<unsigned>(at);
            if ((bits += 6) >= 8) bytes += static_cast<char>((acc >> (bits -= 8)) & 0xFF);
        }
        return bytes;
    }();
    UserSecrets secrets = keyFileSecrets();
    SecretText opened;
    ASSERT_FALSE(secrets.unsealOlder('k', older, opened));
    EXPECT_EQ(opened.reveal(), "older-sealed-pw");
    std::string altered = older;
    altered.back() ^= 1;
    // A flipped bit in an older seal is reported as Damaged.
    EXPECT_EQ(secrets.unsealOlder('k', altered, opened), SecretStoreError::Damaged);
    // unseal, for its part, reports an older seal as NotBound.
    EXPECT_EQ(secrets.unseal('k', older, kBound, opened), SecretStoreError::NotBound)
        << "an older seal is not taken for a current one";
}

TEST_F(SecretStoreTest, KeyringFirstKeyFileWhenTheKeyringFailsAndEachSealOpensWithItsOwnStore) {
    // Keyring first, key file second: the key file is used only when the keyring fails.
    UserSecrets both(sources(std::make_unique<MemoryKeySource>(), makeKeyFileSource(keyFile_)));
    std::string inKeyring;
    char tag = 0;
    ASSERT_FALSE(both.seal("one", kBound, tag, inKeyring));
    EXPECT_EQ(tag, 's');
    EXPECT_FALSE(fs::exists(keyFile_)) << "no key file while the keyring works";

    // The failing keyring makes the seal fall through to the key file, so this one comes back
    // tagged 'k'.
    UserSecrets lockedKeyring(sources(std::make_unique<MemoryKeySource>(true), makeKeyFileSource(keyFile_)));
    std::string inFile;
    ASSERT_FALSE(lockedKeyring.seal("two", kBound, tag, inFile));
    EXPECT_EQ(tag, 'k');

    SecretText opened;
    // Each seal opens through the source its tag names, even one sealed by another UserSecrets
    // with the same key file.
    ASSERT_FALSE(both.unseal('k', inFile, kBound, opened));
    EXPECT_EQ(opened.reveal(), "two");
    ASSERT_FALSE(both.unseal('s', inKeyring, kBound, opened));
    EXPECT_EQ(opened.reveal(), "one");

    UserSecrets noKeyring(SecretStoreOptions{keyFile_, false});
    // Without a keyring source, an 's' seal is NotOffered, which differs from KeyMissing.
    EXPECT_EQ(noKeyring.unseal('s', inKeyring, kBound, opened), SecretStoreError::NotOffered);
    EXPECT_EQ(noKeyring.describe('k'), "key file " + keyFile_.string());
    EXPECT_NE(make_error_code(SecretStoreError::NotOffered).message().find("keyring"), std::string::npos);
}

// Four threads, each with its own store, create the key file at once; each seal must open under
// the key file later found, so only one key may remain, and no temporary file either.
TEST_F(SecretStoreTest, ProcessesRacingToMakeTheKeyEndUpWithOne) {
    constexpr int kRacers = 4;
    std::string sealed[kRacers];
    std::vector<std::thread> threads;
    for (int i = 0; i < kRacers; ++i) {
        threads.emplace_back([&, i] {
            // A list holding only the key-file source.
            UserSecrets secrets(sources(makeKeyFileSource(keyFile_)));
            char tag = 0;
            EXPECT_FALSE(secrets.seal("racer " + std::to_string(i), kBound, tag, sealed[i]));
        });
    }
    for (auto& t : threads) t.join();
    UserSecrets later = keyFileSecrets();
    for (int i = 0; i < kRacers; ++i) {
        SecretText opened;
        ASSERT_FALSE(later.unseal('k', sealed[i], kBound, opened)) << i;
        EXPECT_EQ(opened.reveal(), "racer " + std::to_string(i));
    }
    for (const auto& entry : fs::directory_iterator(keyFile_.parent_path()))
        EXPECT_EQ(entry.path().filename(), "credentials.key") << "no temporary file is left";
}

// While a UserSecrets exists, core dumps are expected to be off.
TEST_F(SecretStoreTest, AProcessHoldingSecretsLeavesNoCoreDump) {
    UserSecrets secrets = keyFileSecrets();
    EXPECT_TRUE(CoreDumpsDisabled());
}

// Changes the four environment variables below and restores them all when the Env objects go out
// of scope.
TEST_F(SecretStoreTest, TheUsersChoiceOfStore) {
    struct Env {
        const char* name;
        std::optional<std::string> saved;
        // A variable that was unset is remembered as empty and unset again by the destructor.
        explicit Env(const char* n) : name(n) {
            if (const char* v = std::getenv(n)) saved = v;
        }
        ~Env() {
            if (saved)
                ::setenv(name, saved->c_str(), 1);
            else
                ::unsetenv(name);
        }
    } xdg("XDG_CONFIG_HOME"), bus("DBUS_SESSION_BUS_ADDRESS"), choice("QUILLSEND_SECRET_STORE"), home("HOME");

    ::setenv("XDG_CONFIG_HOME", (dir_ / "cfg").c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("QUILLSEND_SECRET_STORE");
    // An absolute XDG_CONFIG_HOME holds the key file; with no session bus address the keyring is
    // not used and no keyring source can be made.
    SecretStoreOptions options = SecretStoreOptions::forCurrentUser();
    EXPECT_EQ(options.keyFile, dir_ / "cfg" / "Quillsend" / "credentials.key");
    EXPECT_FALSE(options.useSecretService) << "no session bus, no keyring";
    EXPECT_EQ(makeSecretServiceSource(), nullptr);

    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    // Any session bus address, even one naming no socket, turns keyring use on; a store choice of
    // "keyfile" turns it off again.
    EXPECT_TRUE(SecretStoreOptions::forCurrentUser().useSecretService);
    ::setenv("QUILLSEND_SECRET_STORE", "keyfile", 1);
    EXPECT_FALSE(SecretStoreOptions::forCurrentUser().useSecretService);

    ::setenv("XDG_CONFIG_HOME", "relative/path", 1);
    ::setenv("HOME", (dir_ / "home").c_str(), 1);
    // A relative XDG_CONFIG_HOME is ignored and the key file goes under HOME/.config instead.
    EXPECT_EQ(defaultKeyFile(), dir_ / "home" / ".config" / "Quillsend" / "credentials.key")
        << "a relative XDG_CONFIG_HOME is not used";
}

// Only the first line is taken, a CR before the LF is dropped, a last line without LF is accepted,
// a lone newline is an empty line, empty input is no_message_available and a 5000-character line
// is value_too_large with nothing kept.
TEST_F(SecretStoreTest, SecretLinesFromAPipe) {
    struct Case {
        std::string input;
        std::error_code error;
        std::string line;
    } cases[] = {
        {"s3cret\nnext line\n", {}, "s3cret"},
        {"dos line\r\n", {}, "dos line"},
        {"no line end", {}, "no line end"},
        {"\n", {}, ""},
        {"", std::make_error_code(std::errc::no_message_available), ""},
        {std::string(5000, 'x') + "\n", std::make_error_code(std::errc::value_too_large), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 20));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        // The writer runs on its own thread so a write larger than the pipe's buffer cannot block
        // the reader; closing fds[1] gives the end of input the no-newline and empty cases need.
        std::thread writer([&] {
            [[maybe_unused]] const auto n = ::write(fds[1], c.input.data(), c.input.size());
            ::close(fds[1]);
        });
        SecretText line;
        EXPECT_EQ(ReadSecretLine(fds[0], line), c.error);
        writer.join();
        ::close(fds[0]);
        EXPECT_EQ(line.reveal(), c.line);
    }
    // An invalid descriptor is not a terminal.
    EXPECT_FALSE(IsTerminal(-1));
}

TEST_F(SecretStoreTest, SecretTextCopiesMovesAndCompares) {
    SecretText a("alpha");
    SecretText b = a;
    EXPECT_EQ(a, b);
    SecretText c = std::move(b);
    // A SecretText that was moved from is empty.
    EXPECT_TRUE(b.empty());
    EXPECT_EQ(c.reveal(), "alpha");
    c = SecretText("beta");
    EXPECT_FALSE(c == a);
    c.clear();
    EXPECT_TRUE(c.empty());
    // A cleared SecretText reveals an empty string.
    EXPECT_EQ(c.reveal(), "");
}
