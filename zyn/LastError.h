#pragma once
// The process-wide last-error record of the remote administration library.
// Library operations answer false or a result code and leave the reason here; callers that
// want to show or store the reason read LastErrorText(). The record holds the most recent
// error of the whole process, not necessarily the caller's.

#include <cstdarg>
#include <cstdint>
#include <string>

namespace qs::zyn {

// Free message texts are recorded under this code.
inline constexpr std::uint32_t ERR_CUSTOM_MESSAGE = 0xE0020001;
// Codes with texts of their own (see ErrorCodeText).
inline constexpr std::uint32_t ERR_NO_INTERACTIVE_WINDOWSTATION = 0xE0020002;
inline constexpr std::uint32_t ERR_NO_SHELL_IN_REGISTRY = 0xE0020003;
inline constexpr std::uint32_t ERR_SHELL_NOT_RUNNING = 0xE0020004;
inline constexpr std::uint32_t ERR_INVALID_FILENAME_CHARS = 0xE0020005;
inline constexpr std::uint32_t ERR_REGISTRY_KEY_UNREADABLE = 0xE0020006;
inline constexpr std::uint32_t ERR_REGISTRY_VALUE_MISSING = 0xE0020007;
inline constexpr std::uint32_t ERR_NO_VERSION_RESOURCE = 0xE0020008;
inline constexpr std::uint32_t ERR_MAC_ADDRESS_NOT_FOUND = 0xE0020009;
inline constexpr std::uint32_t ERR_REMOTE_CONNECT_FAILED = 0xE002000A;
inline constexpr std::uint32_t ERR_REMOTE_NOT_NT = 0xE002000B;
inline constexpr std::uint32_t ERR_SERVICE_INSTALL_FAILED = 0xE002000C;
inline constexpr std::uint32_t ERR_EXPAND_VARIABLE_FAILED = 0xE002000D;
inline constexpr std::uint32_t ERR_VARIABLE_MISSING_TOKEN = 0xE002000E;
inline constexpr std::uint32_t ERR_SERVICE_DELETE_FAILED = 0xE002000F;

// The record keeps at most this many characters of a text.
inline constexpr std::size_t kLastErrorTextLimit = 255;

// printf-style formatting into a std::string.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formatTextV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// Windows' own text of a Win32, Windows Sockets or network management code ("Unknown error %d"
// for a code it has no text for).
std::string SystemMessageText(std::uint32_t code);
// The text recorded for a code: the library's own texts for 0xE0020002-0xE002000F,
// the system message otherwise.
std::string ErrorCodeText(std::uint32_t code);

// Record a code and its text; code 0 does nothing. Writes an error line to the log when
// `force` is set or logging is forced.
void RecordErrorCode(std::uint32_t code, bool force = false);
// Record a free text under `code`; nothing happens when the text is empty or the code 0.
void RecordErrorMessage(const std::string& text, bool force = false, std::uint32_t code = ERR_CUSTOM_MESSAGE);
// RecordErrorMessage of a formatted text. The format comes last so the compiler can check
// the arguments against it.
void RecordErrorFmt(std::uint32_t code, bool force, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// RecordErrorCode of the calling thread's last platform error.
void RecordLastOSError(bool force = false);

std::string LastErrorText();
std::uint32_t LastErrorCode();

// Empties the record; for tests and for callers that start a fresh attempt.
void ClearLastError();

}  // namespace qs::zyn
