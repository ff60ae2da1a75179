#pragma once
// The current user's own secret store on the machine Quillsend runs on, for the passwords of
// the alternate credentials. A password is sealed with XChaCha20-Poly1305 (libsodium's
// crypto_aead_xchacha20poly1305_ietf) under a key derived from a 32-byte key that only the
// user can reach:
//   - the desktop keyring (the Secret Service, through libsecret) when the session offers one;
//   - otherwise a key file of mode 0600 in the user's configuration folder
//     ($XDG_CONFIG_HOME/Quillsend/ or ~/.config/Quillsend/), never in the data folder, so a
//     copied data folder carries no way to open its passwords.
// A sealed blob starts with an identifier of its key, so a password sealed in one session
// opens in any later session that reaches the same key, and a wrong key is told apart from
// damaged data. A seal is bound to associated bytes given by the caller (which file and row the
// password belongs to), so it opens only where it was sealed. Earlier versions sealed with
// XSalsa20-Poly1305 (crypto_secretbox) bound to nothing; those blobs are still opened, never
// made. (A Windows build seals with DPAPI behind the same interface.)
//
// Errors are std::error_code values of secretStoreCategory() or of the host's errno; their
// messages never contain a secret.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace qs::platform::host {

// Bytes of a secret in memory: wiped when they go, never written to a stream.
class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::string_view text) { assign(text); }
    SecretText(const SecretText& other) { assign(other.reveal()); }
    SecretText(SecretText&& other) noexcept;
    SecretText& operator=(const SecretText& other);
    SecretText& operator=(SecretText&& other) noexcept;
    ~SecretText() { clear(); }

    void assign(std::string_view text);
    void clear();
    std::string_view reveal() const { return {data_.get(), size_}; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool operator==(const SecretText& other) const;

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
};

enum class SecretStoreError {
    NotOffered = 1,     // the session offers no Secret Service
    ServiceFailed,      // the Secret Service refused or failed
    KeyMissing,         // the key that sealed a password is gone
    KeyFileUnsafe,      // the key file is not a private file of the user
    KeyFileDamaged,     // the key file does not hold a key
    WrongKey,           // sealed under another key than the one reachable here
    Damaged,            // the sealed data was altered or cut
    UnknownStore,       // sealed by a store this build does not know
    CryptoUnavailable,  // the crypto library could not start
    NotBound,           // sealed for other associated bytes, or altered
};
const std::error_category& secretStoreCategory();
std::error_code make_error_code(SecretStoreError error);

// Where the 32-byte key comes from: a key file, the desktop keyring, a test's memory.
class KeySource {
public:
    virtual ~KeySource() = default;
    // The letter that names this source in sealed texts ('k' key file, 's' Secret Service).
    virtual char tag() const = 0;
    // Words for messages, e.g. "key file /home/ann/.config/Quillsend/credentials.key".
    virtual std::string describe() const = 0;
    // The key new seals use; with `create`, made (and kept) when there is none yet.
    virtual std::error_code currentKey(bool create, SecretText& key) = 0;
    // The key with this identifier (see keyIdentifier), for opening older seals.
    virtual std::error_code keyById(std::string_view id, SecretText& key) = 0;
};

// The identifier a key is known by: 8 bytes of its keyed hash, which tell nothing of the key.
std::string keyIdentifier(std::string_view key);

// The key file at `path`: a 32-byte file of mode 0600 owned by the user, made on first use
// in a folder of mode 0700. An existing key file is never replaced, because every password
// sealed under it would be lost with it; one that others may read is refused.
std::unique_ptr<KeySource> makeKeyFileSource(std::filesystem::path path);
// The desktop keyring, or null when the session offers none (no session bus).
std::unique_ptr<KeySource> makeSecretServiceSource();

// $XDG_CONFIG_HOME/Quillsend/credentials.key, else ~/.config/Quillsend/credentials.key.
std::filesystem::path defaultKeyFile();

// Seals and opens with the key of one source, keeping the keys it used in memory.
class SecretStore {
public:
    explicit SecretStore(std::unique_ptr<KeySource> source);
    char tag() const { return source_->tag(); }
    std::string describe() const { return source_->describe(); }
    // The sealed blob: key identifier, random nonce, cipher text and its tag. `associated` is
    // authenticated with it but not kept in it: the blob opens only with the same bytes.
    std::error_code seal(std::string_view plain, std::string_view associated, std::string& sealed);
    std::error_code unseal(std::string_view sealed, std::string_view associated, SecretText& plain);
    // A blob of the earlier form (key identifier, nonce, crypto_secretbox), bound to nothing.
    std::error_code unsealOlder(std::string_view sealed, SecretText& plain);

    // Bytes a sealed blob (of either form) adds to its plain text.
    static constexpr std::size_t kOverhead = 8 + 24 + 16;

private:
    std::error_code key(std::string_view id, bool create, SecretText& key);

    std::mutex mutex_;
    std::unique_ptr<KeySource> source_;
    std::vector<std::pair<std::string, SecretText>> keys_;  // by identifier
    std::string currentId_;
};

// Which stores the current user's secrets go to.
struct SecretStoreOptions {
    std::filesystem::path keyFile;  // the key file; empty: none (tests that want only a fake)
    bool useSecretService = false;  // try the desktop keyring before the key file

    // The real user's choice: the default key file; the keyring when a session bus is there
    // and QUILLSEND_SECRET_STORE is not "keyfile" (for scripts that must not touch it).
    static SecretStoreOptions forCurrentUser();
};

// The user's secret stores: seals with the first that works, opens with the one that sealed.
// Creating one also keeps this process from leaving core dumps, which would hold secrets.
class UserSecrets {
public:
    explicit UserSecrets(const SecretStoreOptions& options);
    // Stores in order of preference (tests inject sources of their own).
    explicit UserSecrets(std::vector<std::unique_ptr<KeySource>> sources);

    // `tag` tells which store sealed it; `associated` as for SecretStore::seal.
    std::error_code seal(std::string_view plain, std::string_view associated, char& tag, std::string& sealed);
    std::error_code unseal(char tag, std::string_view sealed, std::string_view associated, SecretText& plain);
    // A blob of the earlier form, bound to nothing.
    std::error_code unsealOlder(char tag, std::string_view sealed, SecretText& plain);
    // "desktop keyring" or "key file ..." for the store of a tag; "" when unknown.
    std::string describe(char tag) const;

private:
    SecretStore* storeOf(char tag) const;
    static std::error_code missingStore(char tag);

    std::vector<std::unique_ptr<SecretStore>> stores_;
};

// No core dumps from this process, and no attaching to it by other processes of the user:
// a dump or a debugger would show the secrets it holds. Idempotent; failures are ignored
// (the process then simply keeps the host's defaults).
void ProtectProcessSecrets();
// Whether core dumps are off for this process (for tests).
bool CoreDumpsDisabled();

// Standard input, output and error are descriptors 0, 1 and 2.
bool IsTerminal(int fd);
// One line from `fd` without its line end (CR LF or LF), at most `limit` bytes. When `fd` is
// a terminal its echo is off while the line is typed. End of input ends the line; nothing at
// all read answers std::errc::no_message_available.
std::error_code ReadSecretLine(int fd, SecretText& line, std::size_t limit = 4096);

}  // namespace qs::platform::host

template <>
struct std::is_error_code_enum<qs::platform::host::SecretStoreError> : std::true_type {};
