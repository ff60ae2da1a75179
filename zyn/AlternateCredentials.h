#pragma once
// Alternate credentials: one user name and password per domain or workgroup, presented when
// a computer of that domain does not accept the administrator's own logon. The list is the
// table tbAltCredentials, kept in "AlternateCredentials.acr" (binary table format) in the
// data folder, loaded at start and written when the credentials window closes with OK.
//
// Passwords. Older files hold a password as Base64, which anyone can read back. This program
// keeps the file format but stores in the Password field the password sealed by the user's
// own secret store (platform::host::UserSecrets), written as "sealed:v2:" + store letter +
// ":" + Base64 of the sealed bytes. The seal is bound to the file's purpose (alternate
// credentials or the own logon), the row's domain and its user name: a sealed password copied
// to another row, another user or the other file does not open, so whoever can write the file
// but not read the key cannot make this program present one account's password to another
// domain's computers.
//
// Older forms: Base64, and "sealed:v1:" (sealed, but bound to nothing). A file is in the
// current form once any of its rows holds a "sealed:v2:" password, which every save of this
// program writes. In a file that is not, older rows are read, and the next save seals each
// one it can open in the current form. In a file that is, an older row was not written by
// this program's save (it was put in by hand or copied from elsewhere) and is refused; the
// user enters that password again. So is an older row whose key was out of reach at that
// first save (it stays as it was). Apart from an older row until the first save, the table
// never holds a password in a readable form; the clear text exists only in the SecretText a
// lookup hands out. No password reaches a log line, a last-error text or a message.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/SecretStore.h"
#include "zyn/MemTable.h"

namespace qs::zyn {

inline constexpr const char* kAltCredentialsFileName = "AlternateCredentials.acr";
inline constexpr const char* kSealedPasswordPrefix = "sealed:v2:";
inline constexpr const char* kOlderSealedPasswordPrefix = "sealed:v1:";

// Field sizes of tbAltCredentials. The Password field holds the sealed text, which is longer
// than the password itself.
inline constexpr std::size_t kAltDomainSize = 150;
inline constexpr std::size_t kAltUserNameSize = 150;
inline constexpr std::size_t kAltPasswordFieldSize = 255;
inline constexpr std::size_t kAltDescriptionSize = 255;
// The longest password (in bytes) the stored forms keep whole.
inline constexpr std::size_t kMaxAltPasswordBytes = 111;

// Domain, UserName, Password, Description.
std::vector<FieldDef> AltCredentialFields();

// The older stored form: RFC 4648 Base64 with "=" padding in lines of 76 characters joined
// by CR LF. Decoding skips every character outside the alphabet.
std::string EncodeBase64Password(std::string_view clear);
platform::host::SecretText DecodeBase64Password(std::string_view stored);

enum class StoredPasswordForm { Sealed, OlderSealed, Base64 };
StoredPasswordForm StoredFormOf(std::string_view stored);
// In the current sealed form.
bool IsSealedPassword(std::string_view stored);

// The file a password is sealed for. LiveUpdate: the live update's HTTP password, kept in the
// user's store (its key path stands for the domain, the HTTP user name for the user).
enum class CredentialFile { AlternateCredentials, OwnLogon, LiveUpdate };

// What a sealed password is bound to: its file and its row.
struct PasswordBinding {
    CredentialFile file = CredentialFile::AlternateCredentials;
    std::string_view domain;    // as stored in the row
    std::string_view userName;  // as stored in the row
};
// The associated data of the seal: each part with its length, so no two bindings give the same bytes.
std::string SealAssociatedData(const PasswordBinding& binding);

// Whether a row in an older form is read: only in a file not yet saved in the current form.
enum class OlderForms { Read, Refused };

// Why a stored password is refused before any key is tried (a damaged sealed text is told as
// platform::host::SecretStoreError::Damaged).
enum class StoredPasswordError {
    OlderFormRefused = 1,  // an older form in a file already saved in the current one
};
const std::error_category& storedPasswordCategory();
std::error_code make_error_code(StoredPasswordError error);

// The clear password of a stored Password field, in any form; depends on nothing but its
// arguments (the fuzz target of the field calls it).
std::error_code OpenStoredPassword(std::string_view stored, const PasswordBinding& binding, OlderForms older,
                                   platform::host::UserSecrets& secrets, platform::host::SecretText& plain);
// The stored text of a password in the current form.
std::error_code SealStoredPassword(std::string_view clear, const PasswordBinding& binding,
                                   platform::host::UserSecrets& secrets, std::string& stored);

struct AltCredential {
    std::string domain;
    std::string userName;
    platform::host::SecretText password;
};

struct AltCredentialLookup {
    enum class Status { Found, NotFound, Unreadable };
    Status status = Status::NotFound;
    AltCredential credential;  // Found: everything; Unreadable: domain and user name
    std::string reason;        // Unreadable: why the password cannot be opened
};

enum class AltCredentialField { None, Domain, UserName, Password, Description };

enum class AltCredentialResult {
    Ok,
    FillRequiredFields,  // domain, user name or password empty
    DomainExists,        // add: a row has this domain already
    TooLong,             // a text longer than its field keeps (see the field)
    StoreFailed,         // the password could not be sealed, or the row not stored
    NoSuchRow,
};

struct AltCredentialOutcome {
    AltCredentialResult result = AltCredentialResult::Ok;
    AltCredentialField field = AltCredentialField::None;  // the field to put the focus on
    std::string reason;                                   // StoreFailed / TooLong: why
};

class AlternateCredentials {
public:
    explicit AlternateCredentials(platform::host::UserSecrets& secrets,
                                  CredentialFile file = CredentialFile::AlternateCredentials);

    // tbAltCredentials for a grid. Rows keep their order of entry. Lock table().lock() while
    // reading it from another thread than the one that edits it.
    MemTable& table() { return table_; }
    std::size_t count() const;

    // Start: empties the table and reads the file. A missing file leaves the list empty and
    // answers true. A file that cannot be read also leaves it empty, answers false with the
    // reason in the last-error record, and is moved aside (".corrupt-" + time) by the next
    // Save instead of being overwritten. Loading reaches no secret store (a run that only
    // reads the list never wakes the desktop keyring); Save seals older passwords anew (see
    // the top of this file for when an older row is read and when it is refused).
    bool Load(const std::string& fileName);
    // OK in the window: writes the whole table (atomically; the file is the user's only).
    // Answers false with the reason in the last-error record; the table stays as it is.
    bool Save(const std::string& fileName);

    // The first row whose domain equals `domain` without regard to case, its password opened.
    AltCredentialLookup LookupCredential(std::string_view domain) const;
    // The same, for callers that only connect with what they find: nothing when the domain
    // has no row, and nothing (reason in the last-error record and the log) when its
    // password cannot be opened.
    std::optional<AltCredential> FindCredential(std::string_view domain) const;
    // The row of the first domain equal without regard to case.
    std::optional<std::size_t> FindRow(std::string_view domain) const;

    // The add dialog's rules: the domain is taken in upper case and must not exist already
    // (compared exactly); every required field must be filled.
    AltCredentialOutcome Add(std::string_view domain, std::string_view userName, std::string_view password,
                             std::string_view description);
    // The edit dialog's rules on a row: its domain stays; user name, password, description change.
    AltCredentialOutcome Edit(std::size_t row, std::string_view userName, std::string_view password,
                              std::string_view description);
    bool Delete(std::size_t row);
    void Clear();

    // The clear password of a row.
    std::error_code OpenPassword(std::size_t row, platform::host::SecretText& plain) const;
    // How a row's password is kept: "sealed (desktop keyring)", "sealed (key file ...)", an
    // older form to be sealed at the next save, or an older form refused.
    std::string PasswordStorage(std::size_t row) const;
    // Whether the loaded or last saved file holds the current form (older rows are then refused).
    bool InCurrentForm() const;

    // --- the credentials window and its add/edit dialog, with the program's texts ---
    // OK in the add/edit dialog. Shows the dialog's messages; answers whether the dialog
    // closes and where the focus goes when it stays.
    struct DialogResult {
        bool close = false;
        AltCredentialField focus = AltCredentialField::None;
    };
    DialogResult SubmitAddDialog(std::string_view domain, std::string_view userName,
                                 std::string_view password, std::string_view description);
    DialogResult SubmitEditDialog(std::size_t row, std::string_view userName, std::string_view password,
                                  std::string_view description);
    // "Delete Item" / "Clear All": ask, and only Yes changes the list. Answer whether it changed.
    bool DeleteWithQuestion(std::size_t row);
    bool ClearWithQuestion();
    // "Edit Item", "Delete Item" and "Clear All" are enabled while the list has rows.
    bool EditEnabled() const { return count() > 0; }

private:
    static DialogResult ReportSubmit(const AltCredentialOutcome& outcome, bool domainCanExist);
    AltCredentialOutcome checkTexts(std::string_view userName, std::string_view password,
                                    std::string_view description) const;
    void sealLoadedPasswords();
    bool anyRowInCurrentForm() const;
    std::error_code openRow(std::size_t row, platform::host::SecretText& plain) const;
    std::error_code sealFor(std::string_view clear, std::string_view domain, std::string_view userName,
                            std::string& stored);

    platform::host::UserSecrets& secrets_;
    const CredentialFile file_;
    mutable MemTable table_{"tbAltCredentials"};
    bool unreadFileKept_ = false;
    bool currentForm_ = false;  // the file read or written held the current form
};

}  // namespace qs::zyn

template <>
struct std::is_error_code_enum<qs::zyn::StoredPasswordError> : std::true_type {};
