/*
 * Keeps one process-wide record of the latest error code and its text, and turns codes into
 * readable texts. Every Record* entry point ends in store, which replaces the record under its
 * mutex, cuts the text to kLastErrorTextLimit characters, and then, with the mutex released,
 * writes an error line to the process log when asked to or when logging is forced. A text is taken
 * from the backend's pending detail first, then from the library's own table for its
 * 0xE0020002-0xE002000F codes, then from the system table, then from the network message table,
 * and last from an "Unknown error" fallback. A platform observer registered during static
 * initialization sends backend failure details into the same record.
 */
#include "zyn/LastError.h"

#include <array>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/LastOsError.h"
#include "zyn/Log.h"
#include "zyn/NetApi.h"

namespace qs::zyn {

namespace {

// The single shared record. Code and text are only read or written while holding lock, so a reader
// never sees a half-replaced text.
struct LastErrorRecord {
    std::mutex lock;
    std::uint32_t code = 0;
    std::string text;
};

// A function-local static is built on first use, and that first construction is thread-safe, so it
// works even when another static initializer records an error first.
LastErrorRecord& record() {
    static LastErrorRecord r;
    return r;
}

// The English texts Windows gives the Win32, network and Windows Sockets codes this system
// meets (what FormatMessage answers from the system's message table). Every code a platform
// backend, the lab or the library itself can record has its text here, so a reason is never
// a bare number.
const std::pair<std::uint32_t, const char*> kSystemMessages[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {4, "The system cannot open the file."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory resources are available to process this command."},
    {14, "Not enough memory resources are available to complete this operation."},
    {15, "The system cannot find the drive specified."},
    {18, "There are no more files."},
    {19, "The media is write protected."},
    {21, "The device is not ready."},
    {31, "A device attached to the system is not functioning."},
    {32, "The process cannot access the file because it is being used by another process."},
    {33, "The process cannot access the file because another process has locked a portion of the file."},
    {38, "Reached the end of the file."},
    {39, "The disk is full."},
    {50, "The request is not supported."},
    {51,
     "Windows cannot find the network path. Verify that the network path is correct and the "
     "destination computer is not busy or turned off. If Windows still cannot find the network "
     "path, contact your network administrator."},
    {52,
     "You were not connected because a duplicate name exists on the network. If joining a domain, go to "
     "System in Control Panel to change the computer name and try again. If joining a workgroup, choose "
     "another workgroup name."},
    {53, "The network path was not found."},
    {54, "The network is busy."},
    {55, "The specified network resource or device is no longer available."},
    {57, "A network adapter hardware error occurred."},
    {58, "The specified server cannot perform the requested operation."},
    {59, "An unexpected network error occurred."},
    {64, "The specified network name is no longer available."},
    {65, "Network access is denied."},
    {66, "The network resource type is not correct."},
    {67, "The network name cannot be found."},
    {71,
     "No more connections can be made to this remote computer at this time because there are already as "
     "many connections as the computer can accept."},
    {80, "The file exists."},
    {82, "The directory or file cannot be created."},
    {85, "The local device name is already in use."},
    {86, "The specified network password is not correct."},
    {87, "The parameter is incorrect."},
    {112, "There is not enough space on the disk."},
    {120, "This function is not supported on this system."},
    {122, "The data area passed to a system call is too small."},
    {123, "The filename, directory name, or volume label syntax is incorrect."},
    {126, "The specified module could not be found."},
    {127, "The specified procedure could not be found."},
    {145, "The directory is not empty."},
    {161, "The specified path is invalid."},
    {170, "The requested resource is in use."},
    {183, "Cannot create a file when that file already exists."},
    {206, "The filename or extension is too long."},
    {234, "More data is available."},
    {258, "The wait operation timed out."},
    {259, "No more data is available."},
    {267, "The directory name is invalid."},
    {317, "The system cannot find message text for message number 0x%1 in the message file for %2."},
    {995, "The I/O operation has been aborted because of either a thread exit or an application request."},
    {1008, "An attempt was made to reference a token that does not exist."},
    {1009, "The configuration registry database is corrupt."},
    {1010, "The configuration registry key is invalid."},
    {1011, "The configuration registry key could not be opened."},
    {1012, "The configuration registry key could not be read."},
    {1013, "The configuration registry key could not be written."},
    {1015,
     "The registry is corrupted. The structure of one of the files containing registry data is "
     "corrupted, or the system's memory image of the file is corrupted, or the file could not be "
     "recovered because the alternate copy or log was absent or corrupted."},
    {1016,
     "An I/O operation initiated by the registry failed unrecoverably. The registry could not "
     "read in, or write out, or flush, one of the files that contain the system's image of "
     "the registry."},
    {1017,
     "The system has attempted to load or restore a file into the registry, but the specified file "
     "is not in a registry file format."},
    {1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {1051, "A stop control has been sent to a service that other running services are dependent on."},
    {1052, "The requested control is not valid for this service."},
    {1053, "The service did not respond to the start or control request in a timely fashion."},
    {1054, "A thread could not be created for the service."},
    {1055, "The service database is locked."},
    {1056, "An instance of the service is already running."},
    {1057,
     "The account name is invalid or does not exist, or the password is invalid for the account name "
     "specified."},
    {1058,
     "The service cannot be started, either because it is disabled or because it has no "
     "enabled devices associated with it."},
    {1059, "Circular service dependency was specified."},
    {1060, "The specified service does not exist as an installed service."},
    {1061, "The service cannot accept control messages at this time."},
    {1062, "The service has not been started."},
    {1063, "The service process could not connect to the service controller."},
    {1064, "An exception occurred in the service when handling the control request."},
    {1066, "The service has returned a service-specific error code."},
    {1067, "The process terminated unexpectedly."},
    {1068, "The dependency service or group failed to start."},
    {1069, "The service did not start due to a logon failure."},
    {1070, "After starting, the service hung in a start-pending state."},
    {1072, "The specified service has been marked for deletion."},
    {1073, "The specified service already exists."},
    {1168, "Element not found."},
    {1200, "The specified device name is invalid."},
    {1201, "The device is not currently connected but it is a remembered connection."},
    {1202, "The local device name has a remembered connection to another network resource."},
    {1203,
     "The network path was either typed incorrectly, does not exist, or the network provider "
     "is not currently available. Please try retyping the path or contact your network "
     "administrator."},
    {1204, "The specified network provider name is invalid."},
    {1205, "Unable to open the network connection profile."},
    {1206, "The network connection profile is corrupted."},
    {1207, "Cannot enumerate a noncontainer."},
    {1208, "An extended error has occurred."},
    {1210, "The format of the specified computer name is invalid."},
    {1212, "The format of the specified domain name is invalid."},
    {1219,
     "Multiple connections to a server or shared resource by the same user, using more than "
     "one user name, are not allowed. Disconnect all previous connections to the server or "
     "shared resource and try again."},
    {1220,
     "An attempt was made to establish a session to a network server, but there are already too many "
     "sessions established to that server."},
    {1222, "The network is not present or not started."},
    {1223, "The operation was canceled by the user."},
    {1231,
     "The network location cannot be reached. For information about network troubleshooting, "
     "see Windows Help."},
    {1232,
     "The network location cannot be reached. For information about network troubleshooting, "
     "see Windows Help."},
    {1244,
     "The operation being requested was not performed because the user has not been "
     "authenticated."},
    {1245,
     "The operation being requested was not performed because the user has not logged on to the "
     "network. The specified service does not exist."},
    {1314, "A required privilege is not held by the client."},
    {1317, "The specified account does not exist."},
    {1326, "The user name or password is incorrect."},
    {1330, "The password for this account has expired."},
    {1332, "No mapping between account names and security IDs was done."},
    {1355, "The specified domain either does not exist or could not be contacted."},
    {1722, "The RPC server is unavailable."},
    {1726, "The remote procedure call failed."},
    {1727, "The remote procedure call failed and did not execute."},
    {2250, "This network connection does not exist."},
    {10004, "A blocking operation was interrupted by a call to WSACancelBlockingCall."},
    {10013, "An attempt was made to access a socket in a way forbidden by its access permissions."},
    {10060,
     "A connection attempt failed because the connected party did not properly respond after a period "
     "of time, or established connection failed because connected host has failed to respond."},
    {10061, "No connection could be made because the target machine actively refused it."},
    {10065, "A socket operation was attempted to an unreachable host."},
    {11001, "No such host is known."},
    {11002,
     "This is usually a temporary error during hostname resolution and means that the local server did "
     "not receive a response from an authoritative server."},
    {11003, "A non-recoverable error occurred during a database lookup."},
    {11004, "The requested name is valid, but no data of the requested type was found."},
};

// Indexed by code minus ERR_NO_INTERACTIVE_WINDOWSTATION, so the order must follow the constants
// one to one. There are 14 entries, for 0xE0020002 through 0xE002000F; inserting or reordering an
// entry shifts the text of every code after it.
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
    // Counts characters, not bytes: only bytes that do not match 10xxxxxx (UTF-8 continuation
    // bytes) start a new character.
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) != 0x80) {
            // The cut is made at the lead byte of the 256th character, so no part of a multibyte
            // character survives. For 300 ASCII bytes, i reaches 255 with chars already 255, and
            // the first 255 bytes are kept.
            if (chars == kLastErrorTextLimit) return text.substr(0, i);
            ++chars;
        }
    }
    // Texts of 255 characters or fewer come back whole; an empty text stays empty.
    return text;
}

void store(std::uint32_t code, const std::string& text, bool force) {
    {
        // The scope ends before logging so the record's mutex is never held while the log file is
        // opened, locked or written.
        std::lock_guard guard(record().lock);
        record().code = code;
        record().text = cutToLimit(text);
    }
    // Recording never fails: a broken log must not turn a reported error into a crash. That
    // includes settling forced logging, whose announcement is the first line of the log.
    try {
        // Called before force is tested so that forced logging is always settled first. Its
        // FORCELOG line therefore reaches the log ahead of this error line.
        const bool forced = IsForcedLogging();
        if (!force && !forced) return;
        // The code is printed as signed, so library codes appear negative: ERR_CUSTOM_MESSAGE
        // (0xE0020001) prints as -536739839. LogMessage puts "Error" as the text and this as an
        // extra, so the line reads "Error,Error,ERROR -536739839: <text>". The full text is
        // logged, not the cut copy.
        LogMessage("Error", formatText("ERROR %d: %s", static_cast<std::int32_t>(code), text.c_str()));
    } catch (...) {
    }
}

// A backend's own reason for a failure (a broken lab computer) is an error of the run: it is
// logged at once and recorded, even when the caller does not record the code it answers.
void recordBackendDetail(const std::string& text) {
    // Passing force as true logs the detail even when forced logging is off.
    store(ERR_CUSTOM_MESSAGE, text, true);
}

// The comma expression turns the observer registration into a bool initializer, so registration
// runs during this file's dynamic initialization without any explicit call.
[[maybe_unused]] const bool backendDetailsRecorded =
    (platform::SetOsErrorDetailObserver(&recordBackendDetail), true);

}  // namespace

// Formats into a 512-byte stack buffer and falls back to a heap buffer only when the result does
// not fit.
std::string formatTextV(const char* format, va_list args) {
    std::array<char, 512> small{};
    // vsnprintf consumes the va_list, so the first pass uses a copy and keeps args unused for the
    // second pass.
    va_list copy;
    va_copy(copy, args);
    const int needed = std::vsnprintf(small.data(), small.size(), format, copy);
    va_end(copy);
    // A negative result is an encoding error; the caller then gets an empty string, which
    // RecordErrorMessage treats as nothing to record.
    if (needed < 0) return {};
    // needed leaves out the terminating NUL: a 511-character result fits, but 512 does not. A
    // 600-character result allocates 601 bytes and formats a second time.
    if (static_cast<std::size_t>(needed) < small.size())
        return std::string(small.data(), static_cast<std::size_t>(needed));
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

// Searches the table linearly and stops at the first matching entry.
std::string SystemMessageText(std::uint32_t code) {
    for (const auto& [known, text] : kSystemMessages) {
        if (known == code) return text;
    }
    // Network management codes (NERR_*) are worded by the network message table.
    std::string text;
    // Asked only for codes missing from the table above, so table entries take priority for any
    // overlapping code.
    if (NetworkMessageText(code, text)) return text;
    // Example: 99999, if neither table knows it, becomes "Unknown error 99999". Codes of
    // 0x80000000 and above print as negative.
    return formatText("Unknown error %d", static_cast<std::int32_t>(code));
}

std::string ErrorCodeText(std::uint32_t code) {
    // Example: ERR_SHELL_NOT_RUNNING (0xE0020004) is index 2, "The Shell is not running on this
    // system". ERR_CUSTOM_MESSAGE lies just below the range and goes to the system lookup.
    if (code >= ERR_NO_INTERACTIVE_WINDOWSTATION && code <= ERR_SERVICE_DELETE_FAILED)
        return kLibraryTexts[code - ERR_NO_INTERACTIVE_WINDOWSTATION];
    return SystemMessageText(code);
}

void RecordErrorCode(std::uint32_t code, bool force) {
    // Returns before the detail is taken, so a pending backend detail stays for the next nonzero
    // code.
    if (code == 0) return;
    // A backend that said why the call failed is believed over the bare code's text; the
    // detail was logged when it was set.
    const std::string detail = platform::TakeLastOsErrorDetail();
    // An empty detail means the backend gave no reason, and the code's own text is used instead.
    store(code, detail.empty() ? ErrorCodeText(code) : detail, force);
}

void RecordErrorMessage(const std::string& text, bool force, std::uint32_t code) {
    // Both guards keep the record from being overwritten by a call that carries no error.
    if (code == 0 || text.empty()) return;
    store(code, text, force);
}

void RecordErrorFmt(std::uint32_t code, bool force, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The text is formatted even when code is 0, and RecordErrorMessage then drops it.
    const std::string text = formatTextV(format, args);
    va_end(args);
    RecordErrorMessage(text, force, code);
}

void RecordLastOSError(bool force) {
    // A last platform error of 0 records nothing, through RecordErrorCode's guard.
    RecordErrorCode(platform::GetLastOsError(), force);
}

// Reads the code and the text under separate locks, so another thread's store between
// LastErrorCode and LastErrorText can pair a code with a different error's text.
std::string LastErrorText() {
    std::lock_guard guard(record().lock);
    return record().text;
}

std::uint32_t LastErrorCode() {
    std::lock_guard guard(record().lock);
    return record().code;
}

// Code 0 with an empty text is the same state as before any error was recorded.
void ClearLastError() {
    std::lock_guard guard(record().lock);
    record().code = 0;
    record().text.clear();
}

}  // namespace qs::zyn
