/*
 * Stores, reads and removes the operator's own logon in the data folder, in one of two forms. One
 * form is a one-row credential file sealed through the user's secret store; the other is a marker
 * file saying the Kerberos ticket is used. Saving either form removes the other form's file, and
 * readers check the Kerberos marker first. LiveLogonAccount reads the account name without opening
 * its password. LoadLiveLogon opens the password and rewrites a file found in an older form.
 */
#include "app/LiveLogon.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <variant>

#include "zyn/AlternateCredentials.h"
#include "zyn/LastError.h"

namespace qs::app {

std::string LiveLogon::account() const {
    if (userName.find('\\') != std::string::npos || userName.find('@') != std::string::npos) return userName;
    return domain + "\\" + userName;
}

namespace {

std::string fileIn(const std::string& dataDir) {
    return (std::filesystem::path(dataDir) / kLiveLogonFileName).string();
}

std::string kerberosFileIn(const std::string& dataDir) {
    return (std::filesystem::path(dataDir) / kLiveLogonKerberosFileName).string();
}

bool removeFile(const std::string& file, std::string& problem) {
    std::error_code ec;
    // With the error_code overload, a file that does not exist is not an error, so removing an
    // absent logon succeeds.
    std::filesystem::remove(file, ec);
    if (!ec) return true;
    problem = "Cannot remove " + file + ": " + ec.message();
    return false;
}

std::string textAt(zyn::AlternateCredentials& stored, std::size_t field) {
    // Reads one column of the first table row. A cell that holds no string gives an empty string.
    const auto* text = std::get_if<std::string>(&stored.table().value(0, field));
    return text ? *text : std::string();
}

}  // namespace

bool SaveLiveLogon(const std::string& dataDir, const std::string& domain, const std::string& userName,
                   std::string_view password, std::string& problem) {
    problem.clear();
    platform::host::UserSecrets secrets(platform::host::SecretStoreOptions::forCurrentUser());
    zyn::AlternateCredentials stored(secrets, zyn::CredentialFile::OwnLogon);
    const zyn::AltCredentialOutcome outcome = stored.Add(domain, userName, password, "");
    // Only Ok goes on to save. A missing required field gets its fixed message; any other result
    // gets its own reason, or a general one when the reason is empty.
    switch (outcome.result) {
        case zyn::AltCredentialResult::Ok:
            break;
        case zyn::AltCredentialResult::FillRequiredFields:
            problem = "Please fill required fields!";
            return false;
        default:
            problem = outcome.reason.empty() ? std::string("Failed to store the own logon") : outcome.reason;
            return false;
    }
    // After a successful save the Kerberos marker is removed, so the stored account takes over
    // from a Kerberos logon. A failure to remove the marker returns false even though the file was
    // written.
    if (stored.Save(fileIn(dataDir))) return removeFile(kerberosFileIn(dataDir), problem);
    // The table's own text names the list it was written for; here it is the own logon.
    problem = zyn::LastErrorText();
    const std::string listText = "Cannot save alternate credentials: ";
    // rfind at position 0 tests for a prefix; for example, "Cannot save alternate credentials:
    // disk full" becomes "Cannot save the own logon: disk full".
    if (problem.rfind(listText, 0) == 0)
        problem = "Cannot save the own logon: " + problem.substr(listText.size());
    return false;
}

bool ClearLiveLogon(const std::string& dataDir, std::string& problem) {
    problem.clear();
    // The && stops early: if the credential file cannot be removed, the marker is left in place
    // and problem names the first file.
    return removeFile(fileIn(dataDir), problem) && removeFile(kerberosFileIn(dataDir), problem);
}

bool SaveKerberosLogon(const std::string& dataDir, std::string& problem) {
    problem.clear();
    std::error_code ec;
    // Errors from creating the folder are not checked here; a folder that still cannot be written
    // shows up as a failed marker write.
    std::filesystem::create_directories(dataDir, ec);
    std::ofstream marker(kerberosFileIn(dataDir), std::ios::trunc);
    marker << "The own logon is the Kerberos ticket of the operator's credential cache.\n";
    marker.close();
    // Testing the stream after close covers a failed open as well as a failed write or flush.
    if (!marker) {
        problem = "Cannot write " + kerberosFileIn(dataDir);
        return false;
    }
    // The marker is written before the credential file is removed. A failure in between leaves
    // both files, and readers then take the Kerberos form.
    return removeFile(fileIn(dataDir), problem);
}

bool LiveLogonIsKerberos(const std::string& dataDir) {
    std::error_code ec;
    return std::filesystem::exists(kerberosFileIn(dataDir), ec);
}

std::string LiveLogonAccount(const std::string& dataDir, std::string& problem) {
    problem.clear();
    // The marker comes before any stored account.
    if (LiveLogonIsKerberos(dataDir)) return kKerberosLogonText;
    std::error_code ec;
    if (!std::filesystem::exists(fileIn(dataDir), ec)) return {};
    platform::host::UserSecrets secrets(platform::host::SecretStoreOptions::forCurrentUser());
    zyn::AlternateCredentials stored(secrets, zyn::CredentialFile::OwnLogon);  // loading opens no password
    if (!stored.Load(fileIn(dataDir))) {
        problem = zyn::LastErrorText();
        return {};
    }
    if (stored.count() == 0) return {};
    // A file with no rows means no logon. Otherwise the first two columns of the first row are
    // joined with a backslash.
    return textAt(stored, 0) + "\\" + textAt(stored, 1);
}

std::optional<LiveLogon> LoadLiveLogon(const std::string& dataDir, std::string& problem) {
    problem.clear();
    const std::string file = fileIn(dataDir);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return std::nullopt;
    platform::host::UserSecrets secrets(platform::host::SecretStoreOptions::forCurrentUser());
    zyn::AlternateCredentials stored(secrets, zyn::CredentialFile::OwnLogon);
    if (!stored.Load(file)) {
        problem = "Own logon not used: " + zyn::LastErrorText();
        return std::nullopt;
    }
    if (stored.count() == 0) return std::nullopt;
    // The lookup is keyed by the first row's first column, and its result carries the password
    // that is returned.
    const auto found = stored.LookupCredential(textAt(stored, 0));
    if (found.status != zyn::AltCredentialLookup::Status::Found) {
        problem =
            "Own logon not used: " + (found.reason.empty() ? std::string("no account stored") : found.reason);
        return std::nullopt;
    }
    // The file is saved only when the logon is set, so an older form is sealed anew here, where
    // the store is reached anyway. A save that fails leaves the older file, which still opens.
    if (!stored.InCurrentForm()) stored.Save(file);
    return LiveLogon{found.credential.domain, found.credential.userName, found.credential.password};
}

}  // namespace qs::app
