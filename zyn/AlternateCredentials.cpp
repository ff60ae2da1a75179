/*
 * Keeps a table of alternate credentials with four text columns (domain, user name, password,
 * description), read from and written to a binary table file. A password cell holds one of three
 * forms: plain Base64, an older sealed form, or the current sealed form. The current form is
 * sealed with associated data built from the file's purpose, the domain and the user name. Public
 * methods that read or change the table hold its lock, while Add, Edit and LookupCredential
 * release it during sealing or opening and check the row again afterwards. Once any row is in the
 * current form, currentForm_ makes older forms unreadable. Save first moves an unreadable file
 * aside and seals the older rows before it writes.
 */
#include "zyn/AlternateCredentials.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "platform/formats/AsciiCase.h"
#include "zyn/Dialogs.h"
#include "zyn/LastError.h"
#include "zyn/Log.h"
#include "zyn/TableFile.h"

namespace qs::zyn {

namespace fs = std::filesystem;
using platform::host::SecretText;

namespace {

// The Base64 alphabet, indexed by 6-bit value; sextet maps a character back to its index.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns -1 for anything outside the alphabet, including '=' and CR/LF, so unbase64 skips padding
// and line breaks.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Turns each three bytes into four characters. For example, "Ma" is 0x4D6100 once shifted, which
// gives the indexes 19, 22 and 4 and the output "TWE=".
std::string base64(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups of four, padding included.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Handles only complete triples; a remainder of one or two bytes is left for the block below.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One leftover byte yields two characters plus "==", and two leftover bytes yield three
    // characters plus "=".
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           (two ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0u);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += two ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Skips what is not in the alphabet; a last lone sextet carries no whole byte.
std::string unbase64(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    unsigned acc = 0;
    int bits = 0;
    for (char c : text) {
        const int v = sextet(c);
        if (v < 0) continue;
        acc = (acc << 6) | static_cast<unsigned>(v);
        bits += 6;
        // Emits a byte whenever at least eight bits are pending. Tracing "TWE": after T and W
        // there are 12 bits, giving 'M' with 4 left; after E there are 10, giving 'a' with 2 left,
        // and those 2 are dropped. Older bits stay in acc, and the 0xFF mask discards them.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// Writes through a volatile pointer, which the compiler must perform, before clearing; used to
// scrub transient clear-text copies.
void wipe(std::string& s) {
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}

std::string upperDomain(std::string_view domain) {
    return platform::toUpper(domain);
}

// A cell that does not hold a string reads as an empty string.
std::string textOf(const MemTable& table, std::size_t row, std::size_t field) {
    const FieldValue& v = table.value(row, field);
    const auto* text = std::get_if<std::string>(&v);
    return text ? *text : std::string();
}

// Column indexes in the same order as AltCredentialFields.
constexpr std::size_t kDomain = 0, kUserName = 1, kPassword = 2, kDescription = 3;

// Gives StoredPasswordError codes their messages; any code not listed gets a generic message with
// its number.
class StoredPasswordCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "stored password"; }
    std::string message(int code) const override {
        switch (static_cast<StoredPasswordError>(code)) {
            case StoredPasswordError::OlderFormRefused:
                return "the password is in an older form, but the file was saved in the current sealed form "
                       "(the row was put in by other means); enter the password again";
        }
        return "unknown stored password error " + std::to_string(code);
    }
};

// Prefixes each part with its length as four little-endian bytes, so ("a","bc") and ("ab","c")
// give different data. For example, "ab" becomes 02 00 00 00 'a' 'b'.
void appendPart(std::string& out, std::string_view part) {
    const auto size = static_cast<std::uint32_t>(part.size());
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((size >> shift) & 0xFF);
    out += part;
}

// Each kind of credential file gets its own purpose string, so sealed values from different files
// carry different associated data.
const char* purposeOf(CredentialFile file) {
    switch (file) {
        case CredentialFile::OwnLogon:
            return "quillsend own logon";
        case CredentialFile::LiveUpdate:
            return "quillsend live update";
        case CredentialFile::AlternateCredentials:
            break;
    }
    return "quillsend alternate credentials";
}

// The store letter and the sealed bytes after a sealed form's prefix ("k:" + Base64).
std::error_code splitSealed(std::string_view rest, char& tag, std::string& sealed) {
    // Needs at least a store letter and a colon; otherwise the value counts as Damaged. An empty
    // Base64 part yields empty sealed bytes.
    if (rest.size() < 2 || rest[1] != ':') return platform::host::SecretStoreError::Damaged;
    tag = rest[0];
    sealed = unbase64(rest.substr(2));
    return {};
}

// Callers have already matched the prefix through StoredFormOf; this only cuts it off.
std::string_view afterPrefix(std::string_view stored, const char* prefix) {
    return stored.substr(std::string_view(prefix).size());
}

// Labels for the too-long messages; None maps to an empty label.
const char* fieldName(AltCredentialField field) {
    switch (field) {
        case AltCredentialField::Domain:
            return "Domain/Workgroup";
        case AltCredentialField::UserName:
            return "Username";
        case AltCredentialField::Password:
            return "Password";
        case AltCredentialField::Description:
            return "Description";
        case AltCredentialField::None:
            break;
    }
    return "";
}

}  // namespace

// The password column's size comes from kAltPasswordFieldSize, which is separate from
// kMaxAltPasswordBytes, the limit checkTexts applies to the clear text.
std::vector<FieldDef> AltCredentialFields() {
    auto text = [](const char* name, std::size_t size) {
        FieldDef f;
        f.name = name;
        f.type = FieldType::String;
        f.size = static_cast<int>(size);
        return f;
    };
    return {text("Domain", kAltDomainSize), text("UserName", kAltUserNameSize),
            text("Password", kAltPasswordFieldSize), text("Description", kAltDescriptionSize)};
}

// Breaks the Base64 text into lines of 76 characters joined by CRLF; unbase64 skips the breaks.
// For example, 100 bytes give 136 characters, split into lines of 76 and 60.
std::string EncodeBase64Password(std::string_view clear) {
    const std::string flat = base64(clear);
    std::string out;
    for (std::size_t i = 0; i < flat.size(); i += 76) {
        if (i > 0) out += "\r\n";
        out += flat.substr(i, 76);
    }
    return out;
}

// The temporary clear copy is wiped once SecretText has been built from it.
SecretText DecodeBase64Password(std::string_view stored) {
    std::string clear = unbase64(stored);
    SecretText secret(clear);
    wipe(clear);
    return secret;
}

// The current prefix is tested first. Anything with neither prefix, the empty string included,
// counts as Base64.
StoredPasswordForm StoredFormOf(std::string_view stored) {
    if (stored.starts_with(kSealedPasswordPrefix)) return StoredPasswordForm::Sealed;
    if (stored.starts_with(kOlderSealedPasswordPrefix)) return StoredPasswordForm::OlderSealed;
    return StoredPasswordForm::Base64;
}

bool IsSealedPassword(std::string_view stored) {
    return StoredFormOf(stored) == StoredPasswordForm::Sealed;
}

// The order purpose, domain, user name must match between sealing and opening, or the data
// differs.
std::string SealAssociatedData(const PasswordBinding& binding) {
    std::string data;
    appendPart(data, purposeOf(binding.file));
    appendPart(data, binding.domain);
    appendPart(data, binding.userName);
    return data;
}

const std::error_category& storedPasswordCategory() {
    static const StoredPasswordCategory category;
    return category;
}

std::error_code make_error_code(StoredPasswordError error) {
    return {static_cast<int>(error), storedPasswordCategory()};
}

// Refuses any non-sealed form when older forms are refused. Otherwise Base64 is decoded directly,
// the older sealed form is unsealed without a binding, and the current form is unsealed with the
// binding's associated data.
std::error_code OpenStoredPassword(std::string_view stored, const PasswordBinding& binding, OlderForms older,
                                   platform::host::UserSecrets& secrets, SecretText& plain) {
    const StoredPasswordForm form = StoredFormOf(stored);
    if (form != StoredPasswordForm::Sealed && older == OlderForms::Refused)
        return StoredPasswordError::OlderFormRefused;
    if (form == StoredPasswordForm::Base64) {
        plain = DecodeBase64Password(stored);
        return {};
    }
    char tag = 0;
    std::string sealed;
    if (form == StoredPasswordForm::OlderSealed) {
        if (const std::error_code ec =
                splitSealed(afterPrefix(stored, kOlderSealedPasswordPrefix), tag, sealed))
            return ec;
        return secrets.unsealOlder(tag, sealed, plain);
    }
    if (const std::error_code ec = splitSealed(afterPrefix(stored, kSealedPasswordPrefix), tag, sealed))
        return ec;
    return secrets.unseal(tag, sealed, SealAssociatedData(binding), plain);
}

std::error_code SealStoredPassword(std::string_view clear, const PasswordBinding& binding,
                                   platform::host::UserSecrets& secrets, std::string& stored) {
    char tag = 0;
    std::string sealed;
    if (const std::error_code ec = secrets.seal(clear, SealAssociatedData(binding), tag, sealed)) return ec;
    // Produces the prefix, store letter, ':' and unbroken Base64 text; splitSealed parses exactly
    // this layout.
    stored = std::string(kSealedPasswordPrefix) + tag + ":" + base64(sealed);
    return {};
}

AlternateCredentials::AlternateCredentials(platform::host::UserSecrets& secrets, CredentialFile file)
    : secrets_(secrets), file_(file) {
    // The fields are set once here; Load and Clear empty only the records.
    table_.setFields(AltCredentialFields());
}

std::size_t AlternateCredentials::count() const {
    std::lock_guard lock(table_.lock());
    return table_.recordCount();
}

bool AlternateCredentials::InCurrentForm() const {
    std::lock_guard lock(table_.lock());
    return currentForm_;
}

// The caller holds the table's lock.
std::error_code AlternateCredentials::openRow(std::size_t row, SecretText& plain) const {
    const std::string domain = textOf(table_, row, kDomain);
    const std::string userName = textOf(table_, row, kUserName);
    // Older forms stay readable only while the loaded file has no row in the current form.
    return OpenStoredPassword(textOf(table_, row, kPassword), {file_, domain, userName},
                              currentForm_ ? OlderForms::Refused : OlderForms::Read, secrets_, plain);
}

std::error_code AlternateCredentials::OpenPassword(std::size_t row, SecretText& plain) const {
    std::lock_guard lock(table_.lock());
    // A row past the end is reported as invalid_argument rather than read.
    if (row >= table_.recordCount()) return std::make_error_code(std::errc::invalid_argument);
    return openRow(row, plain);
}

std::error_code AlternateCredentials::sealFor(std::string_view clear, std::string_view domain,
                                              std::string_view userName, std::string& stored) {
    return SealStoredPassword(clear, {file_, domain, userName}, secrets_, stored);
}

std::string AlternateCredentials::PasswordStorage(std::size_t row) const {
    std::lock_guard lock(table_.lock());
    const std::string stored = textOf(table_, row, kPassword);
    // Describes the stored form for display, using the same refusal rule as openRow.
    const StoredPasswordForm form = StoredFormOf(stored);
    if (form != StoredPasswordForm::Sealed && currentForm_)
        return "refused (an older form in a file saved in the current one; enter it again)";
    if (form == StoredPasswordForm::Base64) return "Base64 (older form, sealed at the next save)";
    const std::string_view rest = afterPrefix(
        stored, form == StoredPasswordForm::Sealed ? kSealedPasswordPrefix : kOlderSealedPasswordPrefix);
    // The store letter is the first character after the prefix; when describe gives nothing, the
    // store is shown as unknown.
    std::string store = rest.empty() ? "" : secrets_.describe(rest[0]);
    if (store.empty()) store = "an unknown store";
    if (form == StoredPasswordForm::OlderSealed)
        return "sealed in the older form (" + store + "), sealed anew at the next save";
    return "sealed (" + store + ")";
}

// The caller holds the lock. A single sealed row is enough to put the whole file in the current
// form.
bool AlternateCredentials::anyRowInCurrentForm() const {
    for (std::size_t row = 0; row < table_.recordCount(); ++row)
        if (IsSealedPassword(textOf(table_, row, kPassword))) return true;
    return false;
}

// The first save of a file in an older form seals every older row it can open; a row that
// cannot be opened (its key is not reachable here) stays as it was.
void AlternateCredentials::sealLoadedPasswords() {
    // A file already in the current form has no older rows left to convert.
    if (currentForm_) return;
    for (std::size_t row = 0; row < table_.recordCount(); ++row) {
        if (IsSealedPassword(textOf(table_, row, kPassword))) continue;
        SecretText clear;
        // A row that cannot be opened keeps its older value.
        if (openRow(row, clear)) continue;
        std::string sealed;
        // Without a store that seals, the older form stays as it was: nothing is lost.
        if (sealFor(clear.reveal(), textOf(table_, row, kDomain), textOf(table_, row, kUserName), sealed))
            continue;
        // The cell is replaced only after sealing has succeeded.
        table_.setValue(row, kPassword, sealed);
    }
}

bool AlternateCredentials::Load(const std::string& fileName) {
    std::lock_guard lock(table_.lock());
    // Resets the table and both flags before reading, so a failed or skipped load never leaves the
    // previous file's state behind.
    table_.emptyTable();
    unreadFileKept_ = false;
    currentForm_ = false;
    std::error_code ec;
    // A file that does not exist, or whose existence cannot be checked, loads as an empty table
    // and counts as success.
    if (!fs::exists(fileName, ec)) return true;
    try {
        LoadTableFromFile(table_, fileName, TableFileFormat::Binary);
    } catch (const std::exception& e) {
        table_.emptyTable();
        // Marks the file as unreadable so the next Save renames it rather than overwriting it.
        unreadFileKept_ = true;
        RecordErrorMessage(std::string("Cannot load alternate credentials: ") + e.what());
        LogMessage("Cannot load alternate credentials", e.what());
        return false;
    }
    currentForm_ = anyRowInCurrentForm();
    table_.first();
    return true;
}

bool AlternateCredentials::Save(const std::string& fileName) {
    std::lock_guard lock(table_.lock());
    std::error_code ec;
    if (unreadFileKept_ && fs::exists(fileName, ec)) {
        // The suffix is the system clock's tick count, so repeated failures give distinct names.
        const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
        fs::rename(fileName, fileName + ".corrupt-" + std::to_string(stamp), ec);
        // If the file cannot be moved aside, nothing is written, so the unreadable file is never
        // overwritten.
        if (ec) {
            RecordErrorMessage("Cannot keep the unreadable " + fileName + " aside: " + ec.message());
            return false;
        }
    }
    unreadFileKept_ = false;
    // Older rows are converted under the same lock, before the write.
    sealLoadedPasswords();
    try {
        // A new file is made private before anything is written into it; the atomic save
        // keeps the permissions of the file it replaces.
        if (!fs::exists(fileName, ec)) {
            // Append mode creates the file without truncating it, in case it appeared after the
            // check.
            std::ofstream create(fileName, std::ios::binary | std::ios::app);
            create.close();
            fs::permissions(fileName, fs::perms::owner_read | fs::perms::owner_write,
                            fs::perm_options::replace, ec);
        }
        SaveTableToFile(table_, fileName, TableFileFormat::Binary);
    } catch (const std::exception& e) {
        RecordErrorMessage(std::string("Cannot save alternate credentials: ") + e.what());
        return false;
    }
    // Recomputed from the rows actually written; rows that could not be sealed leave it false.
    currentForm_ = anyRowInCurrentForm();
    return true;
}

std::optional<std::size_t> AlternateCredentials::FindRow(std::string_view domain) const {
    std::lock_guard lock(table_.lock());
    return table_.findRow("Domain", std::string(domain), true);
}

// Copies the row's cells under the lock and opens the password after releasing it. A domain with
// no row returns the default lookup.
AltCredentialLookup AlternateCredentials::LookupCredential(std::string_view domain) const {
    AltCredentialLookup lookup;
    std::string stored;
    OlderForms older = OlderForms::Refused;
    {
        std::lock_guard lock(table_.lock());
        const auto row = table_.findRow("Domain", std::string(domain), true);
        if (!row) return lookup;
        lookup.credential.domain = textOf(table_, *row, kDomain);
        lookup.credential.userName = textOf(table_, *row, kUserName);
        stored = textOf(table_, *row, kPassword);
        older = currentForm_ ? OlderForms::Refused : OlderForms::Read;
    }
    // Opening may wait for the desktop keyring; the table stays free meanwhile.
    const PasswordBinding binding{file_, lookup.credential.domain, lookup.credential.userName};
    if (const std::error_code ec =
            OpenStoredPassword(stored, binding, older, secrets_, lookup.credential.password)) {
        lookup.status = AltCredentialLookup::Status::Unreadable;
        // The reason names the domain and the error's message; FindCredential records and logs it.
        lookup.reason = "The password of the alternate credential for " + lookup.credential.domain +
                        " cannot be opened: " + ec.message();
        return lookup;
    }
    lookup.status = AltCredentialLookup::Status::Found;
    return lookup;
}

std::optional<AltCredential> AlternateCredentials::FindCredential(std::string_view domain) const {
    AltCredentialLookup lookup = LookupCredential(domain);
    if (lookup.status == AltCredentialLookup::Status::Unreadable) {
        RecordErrorMessage(lookup.reason);
        LogMessage(lookup.reason);
    }
    // Unreadable and not-found lookups both end as nullopt; only an unreadable one leaves a trace.
    if (lookup.status != AltCredentialLookup::Status::Found) return std::nullopt;
    return std::move(lookup.credential);
}

AltCredentialOutcome AlternateCredentials::checkTexts(std::string_view userName, std::string_view password,
                                                      std::string_view description) const {
    auto tooLong = [](AltCredentialField field, std::size_t limit) {
        return AltCredentialOutcome{AltCredentialResult::TooLong, field,
                                    std::string(fieldName(field)) + " is too long (at most " +
                                        std::to_string(limit) + " characters)"};
    };
    // Limits are checked on byte sizes; the password's limit applies to its clear text, before
    // sealing.
    if (userName.size() > kAltUserNameSize) return tooLong(AltCredentialField::UserName, kAltUserNameSize);
    if (password.size() > kMaxAltPasswordBytes)
        return tooLong(AltCredentialField::Password, kMaxAltPasswordBytes);
    if (description.size() > kAltDescriptionSize)
        return tooLong(AltCredentialField::Description, kAltDescriptionSize);
    return {};
}

AltCredentialOutcome AlternateCredentials::Add(std::string_view domain, std::string_view userName,
                                               std::string_view password, std::string_view description) {
    // The domain is upper-cased before it is checked, stored and sealed, so its length limit
    // applies to the upper-cased text.
    const std::string upper = upperDomain(domain);
    if (upper.empty() || userName.empty() || password.empty()) {
        // The focus goes to the last empty field in the order domain, user name, password.
        const AltCredentialField focus = password.empty()   ? AltCredentialField::Password
                                         : userName.empty() ? AltCredentialField::UserName
                                                            : AltCredentialField::Domain;
        return {AltCredentialResult::FillRequiredFields, focus, {}};
    }
    if (upper.size() > kAltDomainSize) {
        return {AltCredentialResult::TooLong, AltCredentialField::Domain,
                "Domain/Workgroup is too long (at most " + std::to_string(kAltDomainSize) + " characters)"};
    }
    if (AltCredentialOutcome checked = checkTexts(userName, password, description);
        checked.result != AltCredentialResult::Ok)
        return checked;
    // Checked twice: once before sealing to fail early, and again under the lock afterwards to
    // catch a row added for the same domain while the table was free.
    const auto exists = [&] { return table_.findRow("Domain", upper, false).has_value(); };
    {
        std::lock_guard lock(table_.lock());
        if (exists()) return {AltCredentialResult::DomainExists, AltCredentialField::Domain, {}};
    }
    // Sealing may wait for the desktop keyring; the table stays free for lookups meanwhile.
    std::string sealed;
    if (const std::error_code ec = sealFor(password, upper, userName, sealed))
        return {AltCredentialResult::StoreFailed, AltCredentialField::Password,
                "the password cannot be sealed: " + ec.message()};

    std::lock_guard lock(table_.lock());
    if (exists()) return {AltCredentialResult::DomainExists, AltCredentialField::Domain, {}};
    try {
        // The new row becomes the table's current record.
        const std::size_t row =
            table_.appendRecord({upper, std::string(userName), sealed, std::string(description)});
        table_.moveTo(row);
    } catch (const std::exception& e) {
        // A failing append becomes StoreFailed with no field to focus.
        return {AltCredentialResult::StoreFailed, AltCredentialField::None, e.what()};
    }
    return {};
}

AltCredentialOutcome AlternateCredentials::Edit(std::size_t row, std::string_view userName,
                                                std::string_view password, std::string_view description) {
    // An empty password takes the focus ahead of an empty user name.
    if (userName.empty() || password.empty())
        return {AltCredentialResult::FillRequiredFields,
                password.empty() ? AltCredentialField::Password : AltCredentialField::UserName,
                {}};
    if (AltCredentialOutcome checked = checkTexts(userName, password, description);
        checked.result != AltCredentialResult::Ok)
        return checked;
    std::string domain;
    {
        std::lock_guard lock(table_.lock());
        if (row >= table_.recordCount())
            return {AltCredentialResult::NoSuchRow, AltCredentialField::None, {}};
        // The domain is read under the lock because the seal is bound to it; Edit never changes
        // the domain.
        domain = textOf(table_, row, kDomain);
    }
    std::string sealed;
    if (const std::error_code ec = sealFor(password, domain, userName, sealed))
        return {AltCredentialResult::StoreFailed, AltCredentialField::Password,
                "the password cannot be sealed: " + ec.message()};
    std::lock_guard lock(table_.lock());
    // The seal is bound to the row's domain: a row deleted meanwhile must not take it.
    if (row >= table_.recordCount() || textOf(table_, row, kDomain) != domain)
        return {AltCredentialResult::NoSuchRow, AltCredentialField::None, {}};
    table_.setValue(row, kUserName, std::string(userName));
    table_.setValue(row, kPassword, sealed);
    // All three cells are written under one lock, so readers never see a user name that does not
    // match the sealed password.
    table_.setValue(row, kDescription, std::string(description));
    return {};
}

bool AlternateCredentials::Delete(std::size_t row) {
    std::lock_guard lock(table_.lock());
    // Returns false for a row that no longer exists.
    if (row >= table_.recordCount()) return false;
    table_.deleteRow(row);
    return true;
}

void AlternateCredentials::Clear() {
    std::lock_guard lock(table_.lock());
    table_.emptyTable();
}

// The message a refused or failed submit shows, and whether the dialog may close. An edit
// cannot meet another row's domain, so there the answer counts as a failed save.
AlternateCredentials::DialogResult AlternateCredentials::ReportSubmit(const AltCredentialOutcome& outcome,
                                                                      bool domainCanExist) {
    switch (outcome.result) {
        case AltCredentialResult::FillRequiredFields:
            ShowMessageDialog("Please fill required fields!\r", "Fill Required Fields", true, 1, 3);
            return {false, outcome.field};
        case AltCredentialResult::DomainExists:
            if (!domainCanExist) break;
            ShowMessageDialog("Domain/Workgroup already exist!\r", "Domain Or Workgroup already Exist", true,
                              1, 3);
            return {false, AltCredentialField::Domain};
        case AltCredentialResult::TooLong:
            ShowMessageDialog(outcome.reason + "\r", "Text Too Long", false, 1, 3);
            return {false, outcome.field};
        case AltCredentialResult::StoreFailed:
        case AltCredentialResult::NoSuchRow:
            break;
        case AltCredentialResult::Ok:
            return {true, AltCredentialField::None};
    }
    // StoreFailed, NoSuchRow and the DomainExists of an edit arrive here; the message is shown and
    // the dialog still closes.
    ShowMessageDialog("Failed save alt-credential data\r", "Failed Save Alt-Credential Data", true, 1, 3);
    return {true, AltCredentialField::None};
}

AlternateCredentials::DialogResult AlternateCredentials::SubmitAddDialog(std::string_view domain,
                                                                         std::string_view userName,
                                                                         std::string_view password,
                                                                         std::string_view description) {
    // An add may meet an existing domain, so DomainExists is reported as such.
    return ReportSubmit(Add(domain, userName, password, description), true);
}

AlternateCredentials::DialogResult AlternateCredentials::SubmitEditDialog(std::size_t row,
                                                                          std::string_view userName,
                                                                          std::string_view password,
                                                                          std::string_view description) {
    // An edit keeps its row's domain, so a DomainExists here is reported as a failed save.
    return ReportSubmit(Edit(row, userName, password, description), false);
}

bool AlternateCredentials::DeleteWithQuestion(std::size_t row) {
    // Any answer other than kDialogYes cancels without touching the table.
    if (AskYesNoDialog("Do you want to delete selected item?\r", "Delete Items", true, 1, 1) != kDialogYes)
        return false;
    return Delete(row);  // a row that went meanwhile is no error
}

bool AlternateCredentials::ClearWithQuestion() {
    if (AskYesNoDialog("Do you want to clear all items?\r", "Clear All Items", true, 1, 1) != kDialogYes)
        return false;
    // Empties the records only; the loaded flags keep their values until the next Load.
    Clear();
    return true;
}

}  // namespace qs::zyn
