/*
 * Writes the library's log. One shared ZynLog per process sits in a mutex-guarded slot. Writers
 * copy the shared_ptr out of the slot, so StopProcessLog during a write only drops the slot's
 * reference and the instance stays alive until that write ends. Each ZynLog serializes its own
 * threads with a mutex and other processes with a lock on the file. Forced logging is a
 * three-state flag that is settled once, lazily, from the command line, and it gates trace lines.
 * Exceptions write themselves to the log when constructed.
 */
#include "zyn/Log.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <filesystem>
#include <memory>

#include "platform/LastOsError.h"
#include "platform/formats/AsciiCase.h"
#include "platform/host/HostSystem.h"
#include "zyn/LastError.h"

namespace qs::zyn {

namespace {

// Each write waits up to one second for the cross-process file lock, then throws LogFileError.
constexpr auto kLockWait = std::chrono::milliseconds(1000);
// The key of the "The wait operation timed out." entry in the system message table, used to word a
// lock timeout.
constexpr std::uint32_t kWaitTimeout = 258;

std::mutex& processLogLock() {
    static std::mutex m;
    return m;
}

std::shared_ptr<ZynLog>& processLogSlot() {
    static std::shared_ptr<ZynLog> log;
    return log;
}

std::shared_ptr<ZynLog> processLog() {
    std::lock_guard guard(processLogLock());
    return processLogSlot();
}

// LogFileError from the file propagates to the caller; store and the exception constructor are the
// callers here that swallow it.
void writeLogLine(LogLevel level, const std::string& text, const std::string& a = {},
                  const std::string& b = {}, const std::string& c = {}) {
    // A copy, not a reference to the slot, so the instance outlives a concurrent StopProcessLog.
    // With no log started, the line is dropped silently.
    const auto log = processLog();
    if (!log) return;
    log->writeText(FormatLogLine(level, text, a, b, c));
}

// Unsettled means the command line has not been consulted yet; Off and On never change back except
// through ResetForcedLogging.
enum class ForceState { Unsettled, Off, On };

struct ForcedLogging {
    std::mutex lock;
    ForceState state = ForceState::Unsettled;
};

ForcedLogging& forcedLogging() {
    static ForcedLogging f;
    return f;
}

std::string hostError(const std::error_code& error) {
    return error.message();
}

}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Error:
            return "Error";
        case LogLevel::Info:
            return "Info";
        case LogLevel::Trace:
            return "Trace";
        case LogLevel::Alert:
            return "Alert";
    }
    // Reached only for a value outside the four enumerators, cast into LogLevel.
    return "Error";
}

std::string FormatLogLine(LogLevel level, const std::string& text, const std::string& a, const std::string& b,
                          const std::string& c) {
    std::string line = LogLevelName(level);
    line += ',';
    line += text;
    // Example: (Error, "API Error", "Open", "", "Access is denied.") gives "Error,API
    // Error,Open,Access is denied.\r\n", because the empty b is skipped along with its comma.
    for (const std::string* extra : {&a, &b, &c}) {
        if (extra->empty()) continue;
        line += ',';
        line += *extra;
    }
    line += "\r\n";
    return line;
}

// --- ZynLog ----------------------------------------------------------------------------

ZynLog::ZynLog(std::string fileName) : fileName_(std::move(fileName)) {}

void ZynLog::setFileName(const std::string& fileName) {
    std::lock_guard guard(lock_);
    // An unchanged name keeps the open file, so repeated calls cost nothing.
    if (fileName == fileName_) return;
    file_.close();
    fileName_ = fileName;
}

std::string ZynLog::fileName() const {
    std::lock_guard guard(lock_);
    return fileName_;
}

// Callers must already hold lock_. The file is opened lazily, so a log whose name is never written
// to is never created.
void ZynLog::openIfNeeded() {
    if (file_.isOpen()) return;
    if (fileName_.empty()) throw LogFileError("No log file name specified.");
    if (const std::error_code error = file_.open(fileName_))
        throw LogFileError(formatText("LogZyn CreateFile, Error: %s", hostError(error).c_str()));
}

void ZynLog::write(const void* data, std::size_t size) {
    std::lock_guard guard(lock_);
    openIfNeeded();
    // Taken after opening and before appending, so text from other processes never interleaves
    // within one write.
    if (const std::error_code error = file_.lock(kLockWait)) {
        const std::string reason =
            error == std::errc::timed_out ? SystemMessageText(kWaitTimeout) : hostError(error);
        throw LogFileError(formatText("LogZyn WaitForSingleObject, Error: %s", reason.c_str()));
    }
    // The lock is given back on every path once it has been taken.
    const std::error_code writeError = file_.append(data, size);
    const std::error_code unlockError = file_.unlock();
    // When both the append and the unlock fail, the write error is the one reported.
    if (writeError)
        throw LogFileError(formatText("LogZyn WriteFile, Error: %s", hostError(writeError).c_str()));
    if (unlockError)
        throw LogFileError(formatText("LogZyn ReleaseMutex, Error: %s", hostError(unlockError).c_str()));
}

void ZynLog::writeText(const std::string& text) {
    write(text.data(), text.size());
}

void ZynLog::writeLine(const std::string& text) {
    writeText(text + "\r\n");
}

void ZynLog::close() {
    std::lock_guard guard(lock_);
    file_.close();
}

// --- process log -----------------------------------------------------------------------

std::string LogFileNameFor(const std::string& directory, const std::string& programPath) {
    // Example: directory "logs" with program "bin/agent.exe" gives "logs/agent.Log". A program
    // name without an extension simply gets ".Log" added.
    std::filesystem::path name = std::filesystem::path(programPath).filename();
    name.replace_extension(".Log");
    return (std::filesystem::path(directory) / name).string();
}

void StartProcessLog(const std::string& fileName) {
    // Built before the lock is taken; any previous log is released once its last holder lets go.
    // The file is not opened until the first write.
    auto log = std::make_shared<ZynLog>(fileName);
    std::lock_guard guard(processLogLock());
    processLogSlot() = std::move(log);
}

void StopProcessLog() {
    std::shared_ptr<ZynLog> old;
    {
        std::lock_guard guard(processLogLock());
        // The old instance is destroyed when the function returns, after the slot lock has been
        // released, so closing its file never blocks other threads looking up the log.
        old.swap(processLogSlot());
    }
}

bool HasProcessLog() {
    return processLog() != nullptr;
}

std::string ProcessLogFileName() {
    const auto log = processLog();
    return log ? log->fileName() : std::string();
}

// --- forced logging --------------------------------------------------------------------

bool IsForceLogSwitch(const std::string& argument) {
    // Accepts one of "--", "-" or "/" followed by FORCELOG in any letter case, for example
    // "/ForceLog" or "--forcelog". A bare "FORCELOG" is not a switch.
    std::string_view rest(argument);
    if (rest.starts_with("--"))
        rest.remove_prefix(2);
    else if (rest.starts_with("-") || rest.starts_with("/"))
        rest.remove_prefix(1);
    else
        return false;
    constexpr std::string_view kSwitch = "FORCELOG";
    return platform::equalsNoCase(rest, kSwitch);
}

void DetermineForcedLogging(const std::vector<std::string>& commandLine) {
    bool on = false;
    {
        auto& f = forcedLogging();
        std::lock_guard guard(f.lock);
        // The first settlement wins; a program's earlier call makes the later lazy call from
        // IsForcedLogging a no-op.
        if (f.state != ForceState::Unsettled) return;
        // The program name itself is never a switch.
        on = commandLine.size() > 1 &&
             std::any_of(commandLine.begin() + 1, commandLine.end(), IsForceLogSwitch);
        f.state = on ? ForceState::On : ForceState::Off;
    }
    // Written after the flag's lock is released, and through writeLogLine rather than LogTrace, so
    // no query of the flag happens while writing.
    if (on) writeLogLine(LogLevel::Trace, formatText("FORCELOG=%s", "True"));
}

bool IsForcedLogging() {
    {
        auto& f = forcedLogging();
        std::lock_guard guard(f.lock);
        // Two threads may both find it unsettled; both call DetermineForcedLogging, and only the
        // first one sets the state and writes the FORCELOG line.
        if (f.state != ForceState::Unsettled) return f.state == ForceState::On;
    }
    DetermineForcedLogging(platform::host::CommandLineArguments());
    auto& f = forcedLogging();
    std::lock_guard guard(f.lock);
    return f.state == ForceState::On;
}

void ResetForcedLogging() {
    auto& f = forcedLogging();
    std::lock_guard guard(f.lock);
    f.state = ForceState::Unsettled;
}

// --- log operations --------------------------------------------------------------------

void LogMessage(const std::string& text, const std::string& a, const std::string& b) {
    writeLogLine(LogLevel::Error, text, a, b);
}

void LogMessageFmt(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = formatTextV(format, args);
    va_end(args);
    LogMessage(text);
}

void LogApiError(const std::string& a, const std::string& b) {
    // The platform error is read when the arguments are evaluated, so nothing that could change it
    // may run between the failing call and this one.
    writeLogLine(LogLevel::Error, "API Error", a, b, SystemMessageText(platform::GetLastOsError()));
}

void LogLastError(const std::string& a, const std::string& b) {
    // The recorded text is process-wide and may belong to another thread's error.
    writeLogLine(LogLevel::Error, "Error", a, b, LastErrorText());
}

void LogTrace(const std::string& text, const std::string& a, const std::string& b) {
    if (!IsForcedLogging()) return;
    writeLogLine(LogLevel::Trace, text, a, b);
}

void LogTraceFmt(const char* format, ...) {
    if (!IsForcedLogging()) return;
    va_list args;
    va_start(args, format);
    const std::string text = formatTextV(format, args);
    va_end(args);
    LogTrace(text);
}

void LogTraceIf(bool enabled, const char* format, ...) {
    // enabled is tested before formatting so that disabled traces cost no formatting.
    if (!enabled || !IsForcedLogging()) return;
    va_list args;
    va_start(args, format);
    const std::string text = formatTextV(format, args);
    va_end(args);
    LogTrace(text);
}

// --- exceptions ------------------------------------------------------------------------

EErrorMessageException::EErrorMessageException(const std::string& message, const std::string& context,
                                               const std::string& detail)
    : std::runtime_error(message), context_(context), detail_(detail) {
    // The exception must still reach its handler when the log itself is broken.
    try {
        // Written at Error level, so it is logged whether or not logging is forced.
        LogMessage(message, context, detail);
    } catch (...) {
    }
}

void RaiseErrorMessage(const std::string& message, const std::string& context, const std::string& detail) {
    throw EErrorMessageException(message, context, detail);
}

void RaiseLastError(const std::string& context, const std::string& detail) {
    // When the platform error is 0, the message is whatever was recorded earlier, which may be
    // empty or may describe an older failure.
    if (platform::GetLastOsError() != 0) RecordLastOSError();
    throw EErrorMessageException(LastErrorText(), context, detail);
}

}  // namespace qs::zyn
