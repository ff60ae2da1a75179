/*
 * Seals and opens short secrets with libsodium. Each SecretStore takes 32-byte keys from one
 * KeySource and caches them by an 8-byte identifier under its mutex. Its blobs are laid out as
 * identifier, 24-byte nonce, then cipher text with a 16-byte tag; the encryption is
 * XChaCha20-Poly1305 under a subkey derived from the stored key. unseal uses a blob's identifier
 * to fetch the matching key, and unsealOlder opens blobs of the crypto_secretbox form with the
 * stored key itself. UserSecrets tries its stores in order of preference, seals with the first
 * that succeeds and reports its tag, then opens with the store whose tag matches. SecretText keeps
 * secret bytes in a heap buffer plus one trailing zero byte and wipes them on clear, reassignment
 * and destruction.
 */
#include "platform/host/SecretStore.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace qs::platform::host {

namespace {

class SecretStoreCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "secret store"; }
    std::string message(int code) const override {
        switch (static_cast<SecretStoreError>(code)) {
            case SecretStoreError::NotOffered:
                return "this session offers no desktop keyring (Secret Service)";
            case SecretStoreError::ServiceFailed:
                return "the desktop keyring (Secret Service) refused or failed";
            case SecretStoreError::KeyMissing:
                return "the key that sealed the password is missing";
            case SecretStoreError::KeyFileUnsafe:
                return "the key file is not a private file of this user (it must be owned by the user, mode "
                       "0600)";
            case SecretStoreError::KeyFileDamaged:
                return "the key file does not hold a key";
            case SecretStoreError::WrongKey:
                return "the password was sealed under another key";
            case SecretStoreError::Damaged:
                return "the sealed password is damaged";
            case SecretStoreError::UnknownStore:
                return "the password was sealed by a store this program does not know";
            case SecretStoreError::CryptoUnavailable:
                return "the cryptography library could not start";
            case SecretStoreError::NotBound:
                return "the sealed password was sealed for another entry or file (moved there), or was "
                       "altered";
        }
        // Reached for codes outside the enumeration.
        return "unknown secret store error " + std::to_string(code);
    }
};

std::error_code startCrypto() {
    // sodium_init runs once, as a function-local static. A failure is remembered and reported
    // again on every later call, while 1 (already started) counts as success.
    static const int started = sodium_init();
    return started < 0 ? make_error_code(SecretStoreError::CryptoUnavailable) : std::error_code();
}

constexpr std::size_t kIdBytes = 8;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
static_assert(kNonceBytes == crypto_secretbox_NONCEBYTES);
static_assert(crypto_aead_xchacha20poly1305_ietf_ABYTES == crypto_secretbox_MACBYTES);
// Both blob forms share this layout, so kOverhead is 8 + 24 + 16 = 48 for either; a 10-byte
// password seals to 58 bytes.
static_assert(SecretStore::kOverhead == kIdBytes + kNonceBytes + crypto_secretbox_MACBYTES);

const unsigned char* bytesOf(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// The cipher gets a key of its own derived from the stored one, so the stored key is never
// used by two ciphers (the earlier form used it directly with crypto_secretbox).
SecretText aeadKey(const SecretText& stored) {
    static_assert(crypto_kdf_KEYBYTES == crypto_secretbox_KEYBYTES);
    static_assert(crypto_aead_xchacha20poly1305_ietf_KEYBYTES == 32);
    // The subkey is written straight into the SecretText's own buffer, so it is wiped when
    // `derived` goes.
    SecretText derived(std::string(crypto_aead_xchacha20poly1305_ietf_KEYBYTES, '\0'));
    auto* out = reinterpret_cast<unsigned char*>(const_cast<char*>(derived.reveal().data()));
    // Subkey id 1 under the context "qsaead02". Changing either gives another subkey, and every
    // blob sealed so far would then fail with NotBound.
    crypto_kdf_derive_from_key(out, derived.size(), 1, "qsaead02", bytesOf(stored.reveal()));
    return derived;
}

// A buffer of `size` bytes that SecretText wipes however the caller ends.
SecretText openedBuffer(std::size_t size, unsigned char*& out) {
    SecretText buffer(std::string(size, '\0'));
    // `out` points into the heap block owned by the unique_ptr. Returning the SecretText moves
    // that pointer without moving the block, so `out` stays valid for the caller.
    out = reinterpret_cast<unsigned char*>(const_cast<char*>(buffer.reveal().data()));
    return buffer;
}

}  // namespace

const std::error_category& secretStoreCategory() {
    static const SecretStoreCategory category;
    return category;
}

// std::error_code's constructor finds this through argument-dependent lookup, because the header
// marks SecretStoreError as an error code enum.
std::error_code make_error_code(SecretStoreError error) {
    return {static_cast<int>(error), secretStoreCategory()};
}

SecretText::SecretText(SecretText&& other) noexcept : data_(std::move(other.data_)), size_(other.size_) {
    // Leaves the source empty: data_ is null and size_ is 0, so its destructor wipes nothing.
    other.size_ = 0;
}

SecretText& SecretText::operator=(const SecretText& other) {
    if (this != &other) assign(other.reveal());
    return *this;
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
    if (this != &other) {
        // Our old bytes are wiped before we take over the other's buffer.
        clear();
        data_ = std::move(other.data_);
        size_ = other.size_;
        other.size_ = 0;
    }
    return *this;
}

void SecretText::assign(std::string_view text) {
    // A fresh buffer of the exact size: growing in place would leave copies behind.
    auto fresh = std::make_unique<char[]>(text.size() + 1);
    // An empty secret's view may have no data at all, which memcpy must not be given.
    if (!text.empty()) std::memcpy(fresh.get(), text.data(), text.size());
    // The old buffer is cleared only after the copy, so s.assign(s.reveal()) still copies intact
    // bytes.
    clear();
    data_ = std::move(fresh);
    size_ = text.size();
}

void SecretText::clear() {
    // size_ + 1 also wipes the trailing zero byte that assign allocates.
    if (data_) sodium_memzero(data_.get(), size_ + 1);
    data_.reset();
    size_ = 0;
}

bool SecretText::operator==(const SecretText& other) const {
    // sodium_memcmp compares in constant time. The size_ == 0 case never hands it the null buffers
    // of empty secrets.
    return size_ == other.size_ && (size_ == 0 || sodium_memcmp(data_.get(), other.data_.get(), size_) == 0);
}

std::string keyIdentifier(std::string_view key) {
    // BLAKE2b keyed with the first 16 bytes of this context, whose 17th byte is the terminator.
    // Only the first 8 of the 16 hash bytes are kept. A different context would give every key a
    // new identifier, so existing blobs would no longer find their key.
    static constexpr unsigned char kContext[crypto_generichash_KEYBYTES_MIN + 1] = "quillsend key id";
    unsigned char hash[crypto_generichash_BYTES_MIN];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(key.data()), key.size(),
                       kContext, crypto_generichash_KEYBYTES_MIN);
    return std::string(reinterpret_cast<const char*>(hash), kIdBytes);
}

SecretStore::SecretStore(std::unique_ptr<KeySource> source) : source_(std::move(source)) {}

// The caller holds mutex_. An empty id asks for the current key, and any other id asks for that
// exact key. For example, if keyById("X") returns a key whose identifier is "Y", the answer is
// WrongKey and nothing is cached.
std::error_code SecretStore::key(std::string_view id, bool create, SecretText& key) {
    // Once the current key is known, later seals find it in the cache without asking the source
    // again.
    if (id.empty() && !currentId_.empty()) id = currentId_;
    if (!id.empty()) {
        const auto cached =
            std::find_if(keys_.begin(), keys_.end(), [&](const auto& k) { return k.first == id; });
        if (cached != keys_.end()) {
            key = cached->second;
            return {};
        }
    }
    SecretText found;
    const std::error_code ec = id.empty() ? source_->currentKey(create, found) : source_->keyById(id, found);
    if (ec) return ec;
    // Any length but 32 counts as a damaged key, whichever source gave it.
    if (found.size() != crypto_secretbox_KEYBYTES) return make_error_code(SecretStoreError::KeyFileDamaged);
    const std::string foundId = keyIdentifier(found.reveal());
    if (!id.empty() && foundId != id) return make_error_code(SecretStoreError::WrongKey);
    if (id.empty()) currentId_ = foundId;
    // Cached for the store's lifetime; a key loaded once is not asked of its source again.
    keys_.emplace_back(foundId, found);
    key = std::move(found);
    return {};
}

std::error_code SecretStore::seal(std::string_view plain, std::string_view associated, std::string& sealed) {
    if (const std::error_code ec = startCrypto()) return ec;
    std::lock_guard lock(mutex_);
    SecretText k;
    if (const std::error_code ec = key({}, true, k)) return ec;
    // For a 10-byte plain text: bytes 0–7 hold the identifier, 8–31 the nonce and 32–57 the cipher
    // text with its tag.
    std::string out(kOverhead + plain.size(), '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    const std::string id = keyIdentifier(k.reveal());
    std::memcpy(bytes, id.data(), kIdBytes);
    unsigned char* nonce = bytes + kIdBytes;
    // A fresh random nonce for every seal; XChaCha20's 24-byte nonce is large enough to be chosen
    // at random.
    randombytes_buf(nonce, kNonceBytes);
    // The temporary subkey lives until the end of this full expression, so its bytes stay valid
    // during the call and are wiped right after.
    crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + kNonceBytes, nullptr, bytesOf(plain), plain.size(),
                                               bytesOf(associated), associated.size(), nullptr, nonce,
                                               bytesOf(aeadKey(k).reveal()));
    sealed = std::move(out);
    return {};
}

std::error_code SecretStore::unseal(std::string_view sealed, std::string_view associated, SecretText& plain) {
    if (const std::error_code ec = startCrypto()) return ec;
    // Anything shorter than 48 bytes cannot hold an identifier, a nonce and a tag. The check also
    // keeps the later subtractions from wrapping around.
    if (sealed.size() < kOverhead) return make_error_code(SecretStoreError::Damaged);
    std::lock_guard lock(mutex_);
    SecretText k;
    // The first 8 bytes choose the key, and `create` is false so that opening never makes a key.
    if (const std::error_code ec = key(sealed.substr(0, kIdBytes), false, k)) return ec;
    const unsigned char* nonce = bytesOf(sealed) + kIdBytes;
    const std::size_t cipherSize = sealed.size() - kIdBytes - kNonceBytes;
    unsigned char* out = nullptr;
    // For a 58-byte blob, cipherSize is 26 and the opened text is 10 bytes.
    SecretText opened = openedBuffer(cipherSize - crypto_aead_xchacha20poly1305_ietf_ABYTES, out);
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(out, nullptr, nullptr, nonce + kNonceBytes, cipherSize,
                                                   bytesOf(associated), associated.size(), nonce,
                                                   bytesOf(aeadKey(k).reveal())) != 0)
        return make_error_code(SecretStoreError::NotBound);
    plain = std::move(opened);
    return {};
}

// Same layout as unseal, but the crypto_secretbox form uses the stored key directly and binds no
// associated bytes.
std::error_code SecretStore::unsealOlder(std::string_view sealed, SecretText& plain) {
    if (const std::error_code ec = startCrypto()) return ec;
    if (sealed.size() < kOverhead) return make_error_code(SecretStoreError::Damaged);
    std::lock_guard lock(mutex_);
    SecretText k;
    if (const std::error_code ec = key(sealed.substr(0, kIdBytes), false, k)) return ec;
    const unsigned char* nonce = bytesOf(sealed) + kIdBytes;
    const std::size_t boxSize = sealed.size() - kIdBytes - kNonceBytes;
    unsigned char* out = nullptr;
    SecretText opened = openedBuffer(boxSize - crypto_secretbox_MACBYTES, out);
    if (crypto_secretbox_open_easy(out, nonce + kNonceBytes, boxSize, nonce, bytesOf(k.reveal())) != 0)
        return make_error_code(SecretStoreError::Damaged);
    plain = std::move(opened);
    return {};
}

UserSecrets::UserSecrets(const SecretStoreOptions& options) {
    // Core dumps are turned off before any key or secret is loaded.
    ProtectProcessSecrets();
    if (options.useSecretService) {
        if (auto source = makeSecretServiceSource())
            stores_.push_back(std::make_unique<SecretStore>(std::move(source)));
    }
    if (!options.keyFile.empty())
        stores_.push_back(std::make_unique<SecretStore>(makeKeyFileSource(options.keyFile)));
}

UserSecrets::UserSecrets(std::vector<std::unique_ptr<KeySource>> sources) {
    ProtectProcessSecrets();
    for (auto& source : sources) stores_.push_back(std::make_unique<SecretStore>(std::move(source)));
}

std::error_code UserSecrets::seal(std::string_view plain, std::string_view associated, char& tag,
                                  std::string& sealed) {
    // With no stores this stays UnknownStore. Otherwise the error of the last store tried is
    // returned, and `sealed` is assigned only by a store that succeeded.
    std::error_code last = make_error_code(SecretStoreError::UnknownStore);
    for (const auto& store : stores_) {
        last = store->seal(plain, associated, sealed);
        if (!last) {
            tag = store->tag();
            return {};
        }
    }
    return last;
}

SecretStore* UserSecrets::storeOf(char tag) const {
    for (const auto& store : stores_)
        if (store->tag() == tag) return store.get();
    return nullptr;
}

std::error_code UserSecrets::missingStore(char tag) {
    // A blob from the keyring whose store is absent means this session offers no keyring, which is
    // told apart from an unknown tag.
    return make_error_code(tag == 's' ? SecretStoreError::NotOffered : SecretStoreError::UnknownStore);
}

std::error_code UserSecrets::unseal(char tag, std::string_view sealed, std::string_view associated,
                                    SecretText& plain) {
    SecretStore* store = storeOf(tag);
    return store ? store->unseal(sealed, associated, plain) : missingStore(tag);
}

std::error_code UserSecrets::unsealOlder(char tag, std::string_view sealed, SecretText& plain) {
    SecretStore* store = storeOf(tag);
    return store ? store->unsealOlder(sealed, plain) : missingStore(tag);
}

std::string UserSecrets::describe(char tag) const {
    for (const auto& store : stores_)
        if (store->tag() == tag) return store->describe();
    // The keyring is still named when its store is absent, so messages can say what is missing.
    return tag == 's' ? "desktop keyring" : "";
}

}  // namespace qs::platform::host
