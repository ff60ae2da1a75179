#pragma once
// The library's log file and the exception that writes itself to it.
//
// One log per process (StartProcessLog / StopProcessLog). Error lines are always written;
// trace lines and every recorded error only when logging is forced by the FORCELOG switch.
// Several threads and several processes may write to the same file: every line lands whole.
// Never pass a password or any other secret to these functions.

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/host/SharedLogFile.h"

namespace qs::zyn {

enum class LogLevel { Error = 0, Info = 1, Trace = 2, Alert = 3 };
const char* LogLevelName(LogLevel level);

// "Level,text[,a][,b][,c]" + CR LF; empty extra texts leave no trailing commas.
std::string FormatLogLine(LogLevel level, const std::string& text, const std::string& a = {},
                          const std::string& b = {}, const std::string& c = {});

// A failure of the log file itself (cannot create, lock, write or unlock it).
class LogFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ZynLog {
public:
    explicit ZynLog(std::string fileName = {});
    ZynLog(const ZynLog&) = delete;
    ZynLog& operator=(const ZynLog&) = delete;

    // A different name closes the file; the next write opens (and starts) the new one.
    void setFileName(const std::string& fileName);
    std::string fileName() const;

    // All writes throw LogFileError when the file cannot be opened, locked or written.
    void write(const void* data, std::size_t size);
    void writeText(const std::string& text);
    void writeLine(const std::string& text);
    void close();

private:
    void openIfNeeded();

    mutable std::mutex lock_;  // threads of this process; the file lock covers other processes
    std::string fileName_;
    platform::host::SharedLogFile file_;
};

// "<directory>/<program file name with its extension replaced by .Log>".
std::string LogFileNameFor(const std::string& directory, const std::string& programPath);

// The process's log instance. Writing before StartProcessLog or after StopProcessLog does nothing.
void StartProcessLog(const std::string& fileName);
void StopProcessLog();
bool HasProcessLog();
std::string ProcessLogFileName();

// Forced logging is settled once per process, on the first recording or trace, from the
// process's command line. A program may settle it earlier from its own arguments.
bool IsForceLogSwitch(const std::string& argument);
bool IsForcedLogging();
void DetermineForcedLogging(const std::vector<std::string>& commandLine);
void ResetForcedLogging();  // back to "not yet settled"; for tests

void LogMessage(const std::string& text, const std::string& a = {}, const std::string& b = {});
void LogMessageFmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogApiError(const std::string& a = {}, const std::string& b = {});
void LogLastError(const std::string& a = {}, const std::string& b = {});
void LogTrace(const std::string& text, const std::string& a = {}, const std::string& b = {});
void LogTraceFmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogTraceIf(bool enabled, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes itself to the log as soon as it exists, caught or not.
class EErrorMessageException : public std::runtime_error {
public:
    EErrorMessageException(const std::string& message, const std::string& context = {},
                           const std::string& detail = {});
    const std::string& context() const { return context_; }
    const std::string& detail() const { return detail_; }

private:
    std::string context_;
    std::string detail_;
};

[[noreturn]] void RaiseErrorMessage(const std::string& message, const std::string& context = {},
                                    const std::string& detail = {});
// Records the platform's last error first when there is one, then raises with LastErrorText().
[[noreturn]] void RaiseLastError(const std::string& context = {}, const std::string& detail = {});

}  // namespace qs::zyn
