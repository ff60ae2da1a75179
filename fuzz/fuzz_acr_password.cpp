// The Password field of an alternate credentials file is whatever the file holds: another
// administrator's file, or one edited by hand. Opening it (the sealed form: prefix, store
// letter, Base64 of the sealed bytes; or the older plain Base64) must answer a password or an
// error, never crash. A password sealed here must open to itself for its own row only, and the
// older Base64 form must read back what it wrote.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/host/SecretStore.h"
#include "zyn/AlternateCredentials.h"

using qs::platform::host::KeySource;
using qs::platform::host::SecretText;

namespace {

// One fixed key in memory, so the fuzzer's inputs can be sealed and opened without a file.
class MemoryKey final : public KeySource {
public:
    char tag() const override { return 'k'; }
    std::string describe() const override { return "fuzz key"; }
    std::error_code currentKey(bool, SecretText& key) override {
        key.assign(kKey);
        return {};
    }
    std::error_code keyById(std::string_view id, SecretText& key) override {
        if (id != qs::platform::host::keyIdentifier(kKey))
            return qs::platform::host::SecretStoreError::KeyMissing;
        key.assign(kKey);
        return {};
    }

private:
    static constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef";
};

qs::platform::host::UserSecrets& secrets() {
    static qs::platform::host::UserSecrets s = [] {
        std::vector<std::unique_ptr<KeySource>> sources;
        sources.push_back(std::make_unique<MemoryKey>());
        return qs::platform::host::UserSecrets(std::move(sources));
    }();
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qs::zyn;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const PasswordBinding row{CredentialFile::AlternateCredentials, "CORP", "jdoe"};

    SecretText opened;
    (void)OpenStoredPassword(text, row, OlderForms::Read, secrets(), opened);
    (void)OpenStoredPassword(text, row, OlderForms::Refused, secrets(), opened);
    (void)IsSealedPassword(text);
    (void)DecodeBase64Password(text);

    if (size <= kMaxAltPasswordBytes) {
        if (DecodeBase64Password(EncodeBase64Password(text)).reveal() != text) __builtin_trap();
        std::string sealed;
        if (SealStoredPassword(text, row, secrets(), sealed)) __builtin_trap();
        SecretText back;
        if (OpenStoredPassword(sealed, row, OlderForms::Refused, secrets(), back) || back.reveal() != text)
            __builtin_trap();
        // Sealed for one row, it must not open for another row or the other file.
        const PasswordBinding otherRow{CredentialFile::AlternateCredentials, "CORP", "jdoe2"};
        const PasswordBinding otherFile{CredentialFile::OwnLogon, "CORP", "jdoe"};
        if (!OpenStoredPassword(sealed, otherRow, OlderForms::Read, secrets(), back)) __builtin_trap();
        if (!OpenStoredPassword(sealed, otherFile, OlderForms::Read, secrets(), back)) __builtin_trap();
    }
    return 0;
}
