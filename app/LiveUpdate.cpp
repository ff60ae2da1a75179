/*
 * Checks for and downloads program updates over HTTP. LiveUpdater::check fetches the version file
 * and its detached signature and verifies the signature with the update key through libsodium.
 * Only then does it parse the JSON and compare version numbers. fetchPackage downloads the package
 * the file names and accepts it only when its size and SHA-256 digest match. Transfer results
 * become LiveUpdateOutcome values, liveUpdateMessage turns them into dialog text, and
 * SaveUpdatePackage writes an accepted package atomically.
 */
#include "app/LiveUpdate.h"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "platform/host/AtomicFile.h"

namespace qs::app {

namespace {

using platform::host::HttpOutcome;
using platform::host::HttpResponse;

constexpr const char* kSignatureSuffix = ".sig";
// Ed25519 detached signatures have this fixed length of 64 bytes; a signature of any other length
// fails before verification is tried.
constexpr std::size_t kSignatureBytes = crypto_sign_BYTES;
// Room for what a server sends instead of the file (an error page, a longer file): the answer is
// read whole and then judged, rather than cut where it stops being what was asked for.
constexpr std::uint64_t kAnswerRoom = 64 * 1024;

bool sodiumReady() {
    // The function-local static runs sodium_init only on the first call. A failed start makes
    // every later verification and hash attempt in this file refuse.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<std::array<unsigned char, 32>> hexBytes32(std::string_view hex) {
    std::array<unsigned char, 32> bytes{};
    // Exactly 64 characters, two hex digits per byte, and from_chars takes either letter case.
    // Each pair must parse completely, so "0g" or a sign is refused.
    if (hex.size() != bytes.size() * 2) return std::nullopt;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char* first = hex.data() + 2 * i;
        const auto [end, ec] = std::from_chars(first, first + 2, bytes[i], 16);
        if (ec != std::errc() || end != first + 2) return std::nullopt;
    }
    return bytes;
}

// What every transfer's failure tells the user, whichever file was asked for. Nothing while
// the answer still has to be read (Done).
std::optional<LiveUpdateOutcome> transferFailure(const HttpResponse& response) {
    // Refused credentials are checked before the transfer outcome, so a 401 or 407 gives
    // AccessDenied even when the transfer itself completed.
    if (response.proxyStatus == 407 || response.status == 401 || response.status == 407)
        return LiveUpdateOutcome::AccessDenied;
    switch (response.outcome) {
        case HttpOutcome::Done:
            return std::nullopt;
        case HttpOutcome::Aborted:
            return LiveUpdateOutcome::Aborted;
        case HttpOutcome::ConnectionLost:
            return LiveUpdateOutcome::ConnectionLost;
        case HttpOutcome::Certificate:
            return LiveUpdateOutcome::NotTrusted;
        case HttpOutcome::TooLarge:
            return LiveUpdateOutcome::NotVerified;  // more than the file may hold is not what was published
        case HttpOutcome::Unreachable:
        case HttpOutcome::Failed:
            break;
    }
    // Unreachable and Failed both fall through to HostUnreachable.
    return LiveUpdateOutcome::HostUnreachable;
}

std::string describe(const HttpResponse& response) {
    std::string text = response.detail;
    // For example, detail "timeout" with status 503 gives "timeout; HTTP status 503". With no
    // detail the result is just "HTTP status 503", and with status 0 it is the detail alone.
    if (response.status != 0)
        text += (text.empty() ? "" : "; ") + ("HTTP status " + std::to_string(response.status));
    return text;
}

// The folder of an address, with its slash: where a relative package name lives.
std::string_view folderOf(std::string_view address) {
    const std::size_t query = address.find_first_of("?#");
    if (query != std::string_view::npos) address = address.substr(0, query);
    return address.substr(0, address.rfind('/') + 1);
}

std::string lastPathPart(std::string_view address) {
    const std::size_t query = address.find_first_of("?#");
    if (query != std::string_view::npos) address = address.substr(0, query);
    // With no slash, npos + 1 wraps to zero and the whole address is the name.
    return std::string(address.substr(address.rfind('/') + 1));
}

// A file name to offer: no path, nothing a file system would refuse or treat specially.
bool safeFileName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

}  // namespace

std::optional<UpdateKey> parseUpdateKey(std::string_view hex) {
    return hexBytes32(hex);
}

std::optional<UpdateKey> builtInUpdateKey() {
#ifdef QS_UPDATE_PUBLIC_KEY
    // The key is compiled in as hex. A malformed value gives no key, and check then reports
    // NotVerified for every version file.
    return parseUpdateKey(QS_UPDATE_PUBLIC_KEY);
#else
    return std::nullopt;
#endif
}

bool updateSignatureValid(std::string_view message, std::string_view signature, const UpdateKey& key) {
    if (!sodiumReady() || signature.size() != kSignatureBytes) return false;
    // Verifies over the exact bytes received; check calls this before any parsing.
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                       key.data()) == 0;
}

std::optional<std::vector<std::uint32_t>> parseVersionNumber(std::string_view text) {
    std::vector<std::uint32_t> parts;
    std::size_t start = 0;
    while (true) {
        // Splits on dots, and each part must be a complete unsigned decimal that fits in 32 bits.
        // "2.10.3" gives {2,10,3}, while "", "2..3", "2.x", "+1" and "1.2.3.4.5" give nothing.
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        std::uint32_t number = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), number);
        if (part.empty() || ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
        parts.push_back(number);
        // The count is tested after the push, so a fifth part is refused.
        if (parts.size() > 4) return std::nullopt;
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

// Missing parts count as zero, so "1.2" equals "1.2.0". Parts compare as numbers, so 1.10 against
// 1.9 compares 10 with 9 and returns 1.
int compareVersionNumbers(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::uint32_t left = i < a.size() ? a[i] : 0;
        const std::uint32_t right = i < b.size() ? b[i] : 0;
        if (left != right) return left < right ? -1 : 1;
    }
    return 0;
}

std::optional<VersionInfo> parseVersionInfo(std::string_view json, std::string_view fileAddress,
                                            std::string& why) {
    // With exceptions turned off, malformed JSON gives a discarded value instead of throwing. why
    // is set only on the paths that return nothing.
    const nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        why = "the version file is not a JSON object";
        return std::nullopt;
    }
    const auto text = [&](const nlohmann::json& owner, const char* name) -> std::optional<std::string> {
        const auto found = owner.find(name);
        if (found == owner.end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    VersionInfo info;
    const auto package = document.find("package");
    if (package == document.end() || !package->is_object()) {
        why = "the version file names no package";
        return std::nullopt;
    }
    const auto product = text(document, "product");
    const auto version = text(document, "version");
    const auto url = text(*package, "url");
    const auto sha256 = text(*package, "sha256");
    const auto size = package->find("size");
    // size must be a non-negative JSON integer; a negative or fractional size counts as missing.
    if (!product || !version || !url || !sha256 || size == package->end() || !size->is_number_unsigned()) {
        why = "the version file lacks product, version, package url, size or sha256";
        return std::nullopt;
    }
    // The product name must match exactly, letter case included.
    if (*product != kLiveUpdateProduct) {
        why = "the version file is for another product: " + *product;
        return std::nullopt;
    }
    // The version is only validated here. check parses it again for the comparison and
    // dereferences that result, which is sound only because of this test.
    if (!parseVersionNumber(*version)) {
        why = "the version is not a version number: " + *version;
        return std::nullopt;
    }
    const auto digest = hexBytes32(*sha256);
    if (!digest) {
        why = "the package's sha256 is not 64 hexadecimal digits";
        return std::nullopt;
    }
    info.product = *product;
    info.version = *version;
    info.packageUrl =
        url->find("://") == std::string::npos ? std::string(folderOf(fileAddress)) + *url : *url;
    if (!info.packageUrl.starts_with("https://")) {
        why = "the package is not offered over HTTPS";
        return std::nullopt;
    }
    // The name offered for saving comes from the final url and must be a plain file name.
    info.packageName = lastPathPart(info.packageUrl);
    if (!safeFileName(info.packageName)) {
        why = "the package's file name is not usable";
        return std::nullopt;
    }
    info.packageSize = size->get<std::uint64_t>();
    // The size limit is enforced before any download, because fetchPackage sizes its request from
    // packageSize.
    if (info.packageSize > kMaxPackageBytes) {
        why = "the package is larger than the updater takes";
        return std::nullopt;
    }
    info.packageSha256 = *digest;
    return info;
}

LiveUpdateMessage liveUpdateMessage(LiveUpdateOutcome outcome, std::string_view detail) {
    using zyn::DialogIcon;
    // Each outcome has fixed text with \r line breaks and a caption. Only Downloaded and
    // SaveFailed insert detail.
    switch (outcome) {
        case LiveUpdateOutcome::Aborted:
            return {
                "Live Update Aborted\r\rYou can update the program at any time from the\r"
                "Live Update menu inside the program.\r",
                "Live Update Aborted", DialogIcon::Information};
        case LiveUpdateOutcome::ConnectionLost:
            return {"Connection Lost\r\rNo connection to Live Update server\rplease try again later.\r",
                    "Connection Lost", DialogIcon::Error};
        case LiveUpdateOutcome::HostUnreachable:
            return {
                "Live Update Server - Unreachable\r\rFailed to connect to Live Update server\r"
                "please try again later.\r",
                "Live Update Server Unreachable", DialogIcon::Error};
        case LiveUpdateOutcome::NoInformationFile:
            return {
                "No Information File Found.\r\rFailed to locate version info file for this program\r"
                "please try again later.\r",
                "No Information File Found", DialogIcon::Error};
        case LiveUpdateOutcome::NoUpdateAvailable:
            return {
                "No Update Available.\r\rCurrently you are using the latest\r"
                "version of the the program.\r",  // sic
                "No Update Available", DialogIcon::Information};
        case LiveUpdateOutcome::NoAddress:
            return {
                "No Live Update Address.\r\rNo address is set for the version info file.\r"
                "Enter it in Live Update - Connection Settings.\r",
                "No Live Update Address", DialogIcon::Information};
        case LiveUpdateOutcome::NotVerified:
            return {
                "Update Not Verified.\r\rThe update from the Live Update server is not signed\r"
                "by the maker; nothing was kept.\r",
                "Update Not Verified", DialogIcon::Error};
        case LiveUpdateOutcome::AccessDenied:
            return {
                "Access Denied.\r\rThe Live Update server or the proxy refused the\r"
                "HTTP username and password.\r",
                "Live Update Access Denied", DialogIcon::Error};
        case LiveUpdateOutcome::NotTrusted:
            return {
                "Live Update Server - Not Trusted\r\rThe certificate of the Live Update server\r"
                "could not be verified; nothing was fetched.\r",
                "Live Update Server Not Trusted", DialogIcon::Error};
        case LiveUpdateOutcome::PackageNotFound:
            return {
                "Update Package Not Found.\r\rFailed to locate the update package\rplease try again later.\r",
                "Update Package Not Found", DialogIcon::Error};
        case LiveUpdateOutcome::Downloaded:
            return {"Update Downloaded.\r\rThe verified update package was saved to\r" + std::string(detail) +
                        "\rInstall it when convenient.\r",
                    "Update Downloaded", DialogIcon::Information};
        case LiveUpdateOutcome::SaveFailed:
            return {
                "Update Not Saved.\r\rThe update package could not be saved:\r" + std::string(detail) + "\r",
                "Update Not Saved", DialogIcon::Error};
        case LiveUpdateOutcome::UpdateAvailable:
            break;
    }
    // UpdateAvailable leaves the switch and gets a short text. The question that names both
    // versions is built by updateAvailableQuestion.
    return {"Update Available.\r", kUpdateAvailableCaption, DialogIcon::Information};
}

void ShowLiveUpdateMessage(LiveUpdateOutcome outcome, std::string_view detail) {
    const LiveUpdateMessage message = liveUpdateMessage(outcome, detail);
    // The icon is passed as its enum's integer value.
    zyn::ShowMessageDialog(message.text, message.caption, false, 5, static_cast<int>(message.icon));
}

std::string updateAvailableQuestion(const VersionInfo& info, std::string_view currentVersion) {
    // For example, version "2.1" against "2.0" gives "...Version 2.1 is available; you are using
    // 2.0.\rDo you want to download it?\r".
    return "Update Available.\r\rVersion " + info.version + " is available; you are using " +
           std::string(currentVersion) + ".\rDo you want to download it?\r";
}

LiveUpdater::LiveUpdater(platform::host::HttpTransfer& transfer, LiveUpdateConnection connection,
                         std::optional<UpdateKey> key, std::filesystem::path caFile)
    : transfer_(transfer), connection_(std::move(connection)), key_(key), caFile_(std::move(caFile)) {}

// Every request carries the same credentials, proxy and CA file. Only the address and the size
// limit differ from file to file.
platform::host::HttpRequest LiveUpdater::request(std::string url, std::uint64_t maxBytes) const {
    platform::host::HttpRequest request;
    request.url = std::move(url);
    request.userName = connection_.userName;
    request.password = connection_.password;
    request.proxy = connection_.proxy;
    request.caFile = caFile_;
    request.maxBytes = maxBytes;
    return request;
}

UpdateCheckResult LiveUpdater::check(std::string_view currentVersion,
                                     const platform::host::HttpProgress& progress) {
    UpdateCheckResult result;
    if (connection_.address.empty()) return result;  // NoAddress

    // The version file is limited to kMaxVersionFileBytes, and its signature to kAnswerRoom.
    const HttpResponse file = transfer_.get(request(connection_.address, kMaxVersionFileBytes), progress);
    // Transfer failures are judged first. After a completed transfer, any status other than 200
    // means there is no information file.
    if (const auto failure = transferFailure(file)) return {*failure, {}, describe(file)};
    if (file.status != 200) return {LiveUpdateOutcome::NoInformationFile, {}, describe(file)};

    const HttpResponse signature =
        transfer_.get(request(connection_.address + kSignatureSuffix, kAnswerRoom), progress);
    if (const auto failure = transferFailure(signature)) return {*failure, {}, describe(signature)};
    // A missing signature is treated as unverified, not as a missing file.
    if (signature.status != 200)
        return {LiveUpdateOutcome::NotVerified, {}, "no signature: " + describe(signature)};
    // A build without a key refuses every version file instead of accepting it unsigned.
    if (!key_) return {LiveUpdateOutcome::NotVerified, {}, "this build carries no update key"};
    if (!updateSignatureValid(file.body, signature.body, *key_))
        return {LiveUpdateOutcome::NotVerified, {}, "the version file's signature does not verify"};

    std::string why;
    // Parsing happens only after the signature holds, so the JSON parser only ever sees signed
    // text.
    const std::optional<VersionInfo> info = parseVersionInfo(file.body, connection_.address, why);
    if (!info) return {LiveUpdateOutcome::NoInformationFile, {}, why};
    const auto current = parseVersionNumber(currentVersion);
    // If the current version cannot be parsed, the comparison is skipped and any offered version
    // counts as newer. An equal or older offered version gives NoUpdateAvailable; for example, 2.0
    // offered against 2.0.0 running compares equal.
    if (current && compareVersionNumbers(*parseVersionNumber(info->version), *current) <= 0)
        return {LiveUpdateOutcome::NoUpdateAvailable, *info, {}};
    return {LiveUpdateOutcome::UpdateAvailable, *info, {}};
}

PackageResult LiveUpdater::fetchPackage(const VersionInfo& info,
                                        const platform::host::HttpProgress& progress) {
    const HttpResponse response =
        transfer_.get(request(info.packageUrl, info.packageSize + kAnswerRoom), progress);
    if (const auto failure = transferFailure(response)) return {*failure, {}, describe(response)};
    if (response.status != 200) return {LiveUpdateOutcome::PackageNotFound, {}, describe(response)};
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    // The digest below needs the library started, just as signature checks do.
    if (!sodiumReady()) return {LiveUpdateOutcome::NotVerified, {}, "the crypto library could not start"};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(response.body.data()),
                       response.body.size());
    // Size and digest must both match what the signed version file named. The body is returned
    // only then, and nothing is written here.
    if (response.body.size() != info.packageSize || digest != info.packageSha256)
        return {LiveUpdateOutcome::NotVerified, {}, "the package is not the one the version file names"};
    return {LiveUpdateOutcome::Downloaded, response.body, {}};
}

LiveUpdateOutcome SaveUpdatePackage(const std::filesystem::path& target, std::string_view package,
                                    std::string& detail) {
    // A non-zero error code gives SaveFailed with the path and the reason. On success detail holds
    // just the path, which the Downloaded message shows.
    if (const std::error_code ec = platform::host::WriteFileAtomically(target, package)) {
        detail = target.string() + ": " + ec.message();
        return LiveUpdateOutcome::SaveFailed;
    }
    detail = target.string();
    return LiveUpdateOutcome::Downloaded;
}

}  // namespace qs::app
