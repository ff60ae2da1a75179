#include "zyn/LastError.h"

#include <array>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/LastOsError.h"
#include "zyn/Log.h"

namespace qs::zyn {

namespace {

struct LastErrorRecord {
    std::mutex lock;
    std::uint32_t code = 0;
    std::string text;
};

LastErrorRecord& record() {
    static LastErrorRecord r;
    return r;
}

// The standard English texts of the Win32 and network codes this system meets.
const std::pair<std::uint32_t, const char*> kSystemMessages[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory resources are available to process this command."},
    {32, "The process cannot access the file because it is being used by another process."},
    {50, "The request is not supported."},
    {51, "Windows cannot find the network path. Verify that the network path is correct and the "
         "destination computer is not busy or turned off. If Windows still cannot find the network "
         "path, contact your network administrator."},
    {53, "The network path was not found."},
    {64, "The specified network name is no longer available."},
    {67, "The network name cannot be found."},
    {80, "The file exists."},
    {87, "The parameter is incorrect."},
    {112, "There is not enough space on the disk."},
    {145, "The directory is not empty."},
    {183, "Cannot create a file when that file already exists."},
    {234, "More data is available."},
    {258, "The wait operation timed out."},
    {259, "No more data is available."},
    {267, "The directory name is invalid."},
    {1008, "An attempt was made to reference a token that does not exist."},
    {1016, "An I/O operation initiated by the registry failed unrecoverably. The registry could not "
           "read in, or write out, or flush, one of the files that contain the system's image of "
           "the registry."},
    {1051, "A stop control has been sent to a service that other running services are dependent on."},
    {1053, "The service did not respond to the start or control request in a timely fashion."},
    {1056, "An instance of the service is already running."},
    {1058, "The service cannot be started, either because it is disabled or because it has no "
           "enabled devices associated with it."},
    {1060, "The specified service does not exist as an installed service."},
    {1062, "The service has not been started."},
    {1069, "The service did not start due to a logon failure."},
    {1072, "The specified service has been marked for deletion."},
    {1073, "The specified service already exists."},
    {1168, "Element not found."},
    {1203, "The network path was either typed incorrectly, does not exist, or the network provider "
           "is not currently available. Please try retyping the path or contact your network "
           "administrator."},
    {1219, "Multiple connections to a server or shared resource by the same user, using more than "
           "one user name, are not allowed. Disconnect all previous connections to the server or "
           "shared resource and try again."},
    {1222, "The network is not present or not started."},
    {1231, "The network location cannot be reached. For information about network troubleshooting, "
           "see Windows Help."},
    {1232, "The network location cannot be reached. For information about network troubleshooting, "
           "see Windows Help."},
    {1245, "The operation being requested was not performed because the user has not been "
           "authenticated."},
    {1314, "A required privilege is not held by the client."},
    {1317, "The specified account does not exist."},
    {1326, "The user name or password is incorrect."},
    {1332, "No mapping between account names and security IDs was done."},
    {1355, "The specified domain either does not exist or could not be contacted."},
    {1722, "The RPC server is unavailable."},
    {1727, "The remote procedure call failed and did not execute."},
    {2250, "This network connection does not exist."},
};

const char* const kLibraryTexts[] = {
    "No Interactive WindowStation available",
    "No Shell exists in registry",
    "The Shell is not running on this system",
    "The Filename contains invalid characters",
    "The Registry Key cannot be read or does not exist",
    "The Registry Value does not exist",
    "The File does not contain a version resource",
    "MAC Address entry not found ",
    "Unable to create connect to remote machine",
    "Remote Machine must be of Windows NT/W2K/XP type",
    "Unable to Install the selected Service",
    "Unable to Expand a System Variable",
    "Invalid Variable format, missing token",
    "Unable to Delete Service",
};

// Cut at a character boundary: texts are UTF-8, and half a character would poison the log.
std::string cutToLimit(const std::string& text) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) != 0x80) {
            if (chars == kLastErrorTextLimit) return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

void store(std::uint32_t code, const std::string& text, bool force) {
    {
        std::lock_guard guard(record().lock);
        record().code = code;
        record().text = cutToLimit(text);
    }
    // Recording never fails: a broken log must not turn a reported error into a crash. That
    // includes settling forced logging, whose announcement is the first line of the log.
    try {
        const bool forced = IsForcedLogging();
        if (!force && !forced) return;
        LogMessage("Error", formatText("ERROR %d: %s", static_cast<std::int32_t>(code), text.c_str()));
    } catch (...) {
    }
}

// A backend's own reason for a failure (a broken lab computer) is an error of the run: it is
// logged at once and recorded, even when the caller does not record the code it answers.
void recordBackendDetail(const std::string& text) {
    store(ERR_CUSTOM_MESSAGE, text, true);
}

[[maybe_unused]] const bool backendDetailsRecorded =
    (platform::SetOsErrorDetailObserver(&recordBackendDetail), true);

}  // namespace

std::string formatTextV(const char* format, va_list args) {
    std::array<char, 512> small{};
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(small.data(), small.size(), format, copy);
    va_end(copy);
    if (needed < 0) return {};
    if (static_cast<std::size_t>(needed) < small.size()) return std::string(small.data(), static_cast<std::size_t>(needed));
    std::vector<char> big(static_cast<std::size_t>(needed) + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    return std::string(big.data(), static_cast<std::size_t>(needed));
}

std::string formatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = formatTextV(format, args);
    va_end(args);
    return text;
}

std::string SystemMessageText(std::uint32_t code) {
    for (const auto& [known, text] : kSystemMessages) {
        if (known == code) return text;
    }
    return formatText("Unknown error %d", static_cast<std::int32_t>(code));
}

std::string ErrorCodeText(std::uint32_t code) {
    if (code >= ERR_NO_INTERACTIVE_WINDOWSTATION && code <= ERR_SERVICE_DELETE_FAILED)
        return kLibraryTexts[code - ERR_NO_INTERACTIVE_WINDOWSTATION];
    return SystemMessageText(code);
}

void RecordErrorCode(std::uint32_t code, bool force) {
    if (code == 0) return;
    // A backend that said why the call failed is believed over the bare code's text; the
    // detail was logged when it was set.
    const std::string detail = platform::TakeLastOsErrorDetail();
    store(code, detail.empty() ? ErrorCodeText(code) : detail, force);
}

void RecordErrorMessage(const std::string& text, bool force, std::uint32_t code) {
    if (code == 0 || text.empty()) return;
    store(code, text, force);
}

void RecordErrorFmt(std::uint32_t code, bool force, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = formatTextV(format, args);
    va_end(args);
    RecordErrorMessage(text, force, code);
}

void RecordLastOSError(bool force) { RecordErrorCode(platform::GetLastOsError(), force); }

std::string LastErrorText() {
    std::lock_guard guard(record().lock);
    return record().text;
}

std::uint32_t LastErrorCode() {
    std::lock_guard guard(record().lock);
    return record().code;
}

void ClearLastError() {
    std::lock_guard guard(record().lock);
    record().code = 0;
    record().text.clear();
}

}  // namespace qs::zyn
