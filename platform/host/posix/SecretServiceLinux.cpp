// The desktop keyring (the freedesktop Secret Service) as a key source, through libsecret.
// The keyring keeps the sealing key, not the passwords: one item per key, found by its
// purpose and its key identifier, so a key is never replaced by another and every password
// sealed under it stays readable.

#include <libsecret/secret.h>
#include <sodium.h>

#include <cstdlib>
#include <cstring>

#include "platform/host/SecretStore.h"

namespace qs::platform::host {

namespace {

constexpr const char* kPurpose = "alternate-credentials";

const SecretSchema* keySchema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.quillsend.CredentialKey";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = "purpose";
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        s.attributes[1].name = "key-id";
        s.attributes[1].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    return &schema;
}

std::string hex(std::string_view bytes) {
    std::string out(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                   bytes.size());
    out.pop_back();
    return out;
}

// The key from the keyring's text form (Base64); wipes what libsecret handed out.
std::error_code takeKey(gchar* text, SecretText& key) {
    unsigned char bytes[crypto_secretbox_KEYBYTES];
    std::size_t length = 0;
    const int decoded = sodium_base642bin(bytes, sizeof bytes, text, std::strlen(text), nullptr, &length,
                                          nullptr, sodium_base64_VARIANT_ORIGINAL);
    secret_password_free(text);
    if (decoded != 0 || length != sizeof bytes) {
        sodium_memzero(bytes, sizeof bytes);
        return make_error_code(SecretStoreError::KeyFileDamaged);
    }
    key.assign(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
    sodium_memzero(bytes, sizeof bytes);
    return {};
}

class SecretServiceSource final : public KeySource {
public:
    char tag() const override { return 's'; }
    std::string describe() const override { return "desktop keyring"; }

    std::error_code currentKey(bool create, SecretText& key) override {
        GError* error = nullptr;
        gchar* text = secret_password_lookup_sync(keySchema(), nullptr, &error, "purpose", kPurpose, nullptr);
        if (error) {
            g_error_free(error);
            return make_error_code(SecretStoreError::ServiceFailed);
        }
        if (text) return takeKey(text, key);
        if (!create) return make_error_code(SecretStoreError::KeyMissing);

        unsigned char fresh[crypto_secretbox_KEYBYTES];
        crypto_secretbox_keygen(fresh);
        const std::string_view freshView(reinterpret_cast<const char*>(fresh), sizeof fresh);
        char encoded[sodium_base64_ENCODED_LEN(crypto_secretbox_KEYBYTES, sodium_base64_VARIANT_ORIGINAL)];
        sodium_bin2base64(encoded, sizeof encoded, fresh, sizeof fresh, sodium_base64_VARIANT_ORIGINAL);
        const std::string id = hex(keyIdentifier(freshView));
        const gboolean stored = secret_password_store_sync(
            keySchema(), SECRET_COLLECTION_DEFAULT, "Quillsend alternate credentials key", encoded, nullptr,
            &error, "purpose", kPurpose, "key-id", id.c_str(), nullptr);
        sodium_memzero(encoded, sizeof encoded);
        if (!stored || error) {
            if (error) g_error_free(error);
            sodium_memzero(fresh, sizeof fresh);
            return make_error_code(SecretStoreError::ServiceFailed);
        }
        key.assign(freshView);
        sodium_memzero(fresh, sizeof fresh);
        return {};
    }

    std::error_code keyById(std::string_view id, SecretText& key) override {
        GError* error = nullptr;
        const std::string idText = hex(id);
        gchar* text = secret_password_lookup_sync(keySchema(), nullptr, &error, "purpose", kPurpose, "key-id",
                                                  idText.c_str(), nullptr);
        if (error) {
            g_error_free(error);
            return make_error_code(SecretStoreError::ServiceFailed);
        }
        if (!text) return make_error_code(SecretStoreError::KeyMissing);
        return takeKey(text, key);
    }
};

}  // namespace

std::unique_ptr<KeySource> makeSecretServiceSource() {
    // Without a session bus libsecret would try to start one; a session that has none
    // offers no keyring.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus) return nullptr;
    return std::make_unique<SecretServiceSource>();
}

}  // namespace qs::platform::host
