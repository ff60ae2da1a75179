#pragma once
// The live update: whether the maker has published a newer version, and its package.
//
// The updater reads a version file from the address the user set (LiveUpdateConnection), a
// small JSON document that names the newest version and its package with the package's size
// and SHA-256 (docs/live-update.md). Beside it, at the same address with ".sig" appended, lies
// the Ed25519 signature of the file's exact bytes. The file is believed only when that signature
// verifies under the maker's public key, which the program carries (builtInUpdateKey); a package
// is kept only when its size and SHA-256 are those the signed file names, so nothing the server
// or a proxy changes is ever kept. The program never runs a package: the user installs it.
//
// Every outcome the user sees is one LiveUpdateOutcome with its message (liveUpdateMessage).
// The transfers block; the desktop program runs them on a worker and stops them through the
// progress callback ("Live Update Aborted").

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/LiveUpdateSettings.h"
#include "platform/host/HttpTransfer.h"
#include "zyn/Dialogs.h"

namespace qs::app {

// The version the updater compares with, as the "Live Update" menu shows it.
inline constexpr const char* kLiveUpdateCurrentVersion = "2.15.85.147";
// The product the version file must name.
inline constexpr const char* kLiveUpdateProduct = "Quillsend";

inline constexpr std::size_t kMaxVersionFileBytes = 64 * 1024;
inline constexpr std::uint64_t kMaxPackageBytes = 1024ULL * 1024 * 1024;

// An Ed25519 public key.
using UpdateKey = std::array<unsigned char, 32>;
// The key of 64 hexadecimal digits; nothing for any other text.
std::optional<UpdateKey> parseUpdateKey(std::string_view hex);
// The maker's key this build carries (the build setting QS_UPDATE_PUBLIC_KEY); nothing in a build
// made without one, which then believes no version file.
std::optional<UpdateKey> builtInUpdateKey();

// Whether `signature` (64 bytes) is `key`'s Ed25519 signature of `message`.
bool updateSignatureValid(std::string_view message, std::string_view signature, const UpdateKey& key);

// "2.15.85.147": up to four dot-separated decimal numbers; nothing for anything else.
std::optional<std::vector<std::uint32_t>> parseVersionNumber(std::string_view text);
// <0, 0, >0 as a is older than, equal to or newer than b; missing parts count as 0.
int compareVersionNumbers(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b);

struct VersionInfo {
    std::string product;
    std::string version;
    std::string packageUrl;   // absolute https:// address
    std::string packageName;  // the last part of its path, offered as the file name to save
    std::uint64_t packageSize = 0;
    std::array<unsigned char, 32> packageSha256{};
};

// The version file's content (already verified), the package address resolved against the
// version file's own address. Nothing, with `why`, for a document that is not one.
std::optional<VersionInfo> parseVersionInfo(std::string_view json, std::string_view fileAddress,
                                            std::string& why);

enum class LiveUpdateOutcome {
    UpdateAvailable,    // a newer version: ask, then download
    NoUpdateAvailable,  // "No Update Available"
    NoAddress,          // no version file address is set
    Aborted,            // "Live Update Aborted"
    ConnectionLost,     // "Connection Lost"
    HostUnreachable,    // "Live Update Server Unreachable"
    NoInformationFile,  // "No Information File Found"
    NotVerified,        // the version file's signature or the package's digest does not match
    AccessDenied,       // the server or the proxy refused the HTTP user and password
    NotTrusted,         // the server's certificate could not be verified
    PackageNotFound,    // the package the version file names is not on the server
    Downloaded,         // the package is verified and saved
    SaveFailed,         // the package is verified but could not be saved
};

struct LiveUpdateMessage {
    std::string text;
    std::string caption;
    zyn::DialogIcon icon = zyn::DialogIcon::Information;
};
// The message of an outcome; `detail` fills the outcomes that name something (the saved file,
// why saving failed).
LiveUpdateMessage liveUpdateMessage(LiveUpdateOutcome outcome, std::string_view detail = {});
// Shows it (message dialog without the "do not show again" box, five lines).
void ShowLiveUpdateMessage(LiveUpdateOutcome outcome, std::string_view detail = {});

// The question asked before a package is downloaded.
inline constexpr const char* kUpdateAvailableCaption = "Update Available";
std::string updateAvailableQuestion(const VersionInfo& info, std::string_view currentVersion);

struct UpdateCheckResult {
    LiveUpdateOutcome outcome = LiveUpdateOutcome::NoAddress;
    VersionInfo info;    // UpdateAvailable: the newer version
    std::string detail;  // why, for the log (never a credential)
};

struct PackageResult {
    LiveUpdateOutcome outcome = LiveUpdateOutcome::Aborted;
    std::string package;  // Downloaded is not told here: the caller saves these verified bytes
    std::string detail;
};

class LiveUpdater {
public:
    // `key` verifies the version file (the built-in key in the program, a test's own in tests);
    // `caFile` replaces the system's certificate store (tests only).
    LiveUpdater(platform::host::HttpTransfer& transfer, LiveUpdateConnection connection,
                std::optional<UpdateKey> key, std::filesystem::path caFile = {});

    // Fetches and verifies the version file and compares its version with `currentVersion`.
    UpdateCheckResult check(std::string_view currentVersion, const platform::host::HttpProgress& progress);
    // Fetches the package `info` names and verifies its size and digest. Outcome Downloaded
    // means verified and not yet saved.
    PackageResult fetchPackage(const VersionInfo& info, const platform::host::HttpProgress& progress);

private:
    platform::host::HttpRequest request(std::string url, std::uint64_t maxBytes) const;

    platform::host::HttpTransfer& transfer_;
    LiveUpdateConnection connection_;
    std::optional<UpdateKey> key_;
    std::filesystem::path caFile_;
};

// Saves verified package bytes (atomically, so a failed save leaves no half package). Answers
// Downloaded, or SaveFailed with the reason in `detail`.
LiveUpdateOutcome SaveUpdatePackage(const std::filesystem::path& target, std::string_view package,
                                    std::string& detail);

}  // namespace qs::app
