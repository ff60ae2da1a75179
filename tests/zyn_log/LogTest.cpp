/*
 * Tests the process log: line formatting, the /FORCELOG switch, log file naming, when error
 * recordings and trace calls produce lines, the exception that logs itself, truncation on the
 * first write of a run, and that concurrent threads and processes never split a line. The LogTest
 * fixture points a process log at a fresh directory and leaves forced logging unsettled around
 * each test. Most tests settle forced logging from a made-up command line, make calls and compare
 * the whole file. ZynLog is also driven directly for file-level behaviour.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/LastOsError.h"
#include "support/TestDirectory.h"
#include "zyn/LastError.h"
#include "zyn/Log.h"

namespace fs = std::filesystem;
using namespace qs::zyn;

namespace {

std::string readFile(const fs::path& path) {
    // Binary mode keeps CRLF endings intact for comparison. A file that cannot be opened reads as
    // an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Splits only on CRLF, so a bare LF stays inside a line. Text after the last CRLF is reported as a
// test failure instead of being returned as a line.
std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "text after the last line end";
    return lines;
}

class LogTest : public ::testing::Test {
protected:
    // Each test gets a new directory and a process log pointed into it, with forced logging
    // unsettled so that the test decides it.
    void SetUp() override {
        dir_ = qs::test::freshTestDirectory("qs-log");
        logFile_ = dir_ / "QuillsendApp.Log";
        StartProcessLog(logFile_.string());
        ResetForcedLogging();
    }
    void TearDown() override {
        // The log is stopped before its directory is removed, and forced logging is cleared so
        // that the next test starts unsettled.
        StopProcessLog();
        ResetForcedLogging();
        fs::remove_all(dir_);
    }
    std::string logText() const { return readFile(logFile_); }

    fs::path dir_;
    fs::path logFile_;
};

}  // namespace

TEST(LogLine, EmptyExtrasLeaveNoTrailingCommas) {
    // Empty extras are dropped rather than written as empty fields, so ("text", "", "b") gives
    // "Trace,text,b". The text field itself stays even when empty, which gives "Info,".
    EXPECT_EQ(FormatLogLine(LogLevel::Error, "Error", "ERROR 5: Access is denied."),
              "Error,Error,ERROR 5: Access is denied.\r\n");
    EXPECT_EQ(FormatLogLine(LogLevel::Trace, "text", "", "b"), "Trace,text,b\r\n");
    EXPECT_EQ(FormatLogLine(LogLevel::Info, ""), "Info,\r\n");
    EXPECT_EQ(FormatLogLine(LogLevel::Alert, "t", "a", "b", "c"), "Alert,t,a,b,c\r\n");
}

TEST(LogLine, ForceLogSwitchIsRecognisedInAnyCase) {
    // Matches FORCELOG without regard to case after exactly one "/", one "-" or two "-". A
    // backslash, three dashes, no prefix or extra letters do not match.
    for (const char* yes : {"/FORCELOG", "-forcelog", "/ForceLog", "--forcelog", "-FORCELOG"})
        EXPECT_TRUE(IsForceLogSwitch(yes)) << yes;
    for (const char* no : {"FORCELOG", "/forcelogs", "-force", "/", "", "\\forcelog", "---forcelog"})
        EXPECT_FALSE(IsForceLogSwitch(no)) << no;
}

TEST(LogLine, FileIsNamedAfterTheProgram) {
    // The log goes in the given folder under the program file's stem plus ".Log", whatever the
    // program's extension.
    EXPECT_EQ(LogFileNameFor("/data", "/opt/q/QuillsendApp.exe"), "/data/QuillsendApp.Log");
    EXPECT_EQ(LogFileNameFor("/data", "/usr/bin/quillsend-cli"), "/data/quillsend-cli.Log");
}

TEST_F(LogTest, WithoutForcedLoggingRecordingWritesNothing) {
    // With forced logging off, an error recording and every trace form write nothing, so the file
    // is never created.
    DetermineForcedLogging({"prog", "/nolog"});
    RecordErrorCode(ERR_MAC_ADDRESS_NOT_FOUND);
    LogTrace("not written");
    LogTraceFmt("not %s", "written");
    LogTraceIf(true, "not %s", "written");
    EXPECT_FALSE(fs::exists(logFile_));
}

TEST_F(LogTest, ForcedLoggingAnnouncesItselfOnceThenLogsEveryRecording) {
    // Settling forced logging twice writes the FORCELOG=True line only once. After that, each
    // recording becomes an Error line with its code printed as a signed number, and LogTraceIf
    // with false writes nothing.
    DetermineForcedLogging({"prog", "/forcelog"});
    DetermineForcedLogging({"prog", "/forcelog"});
    RecordErrorCode(ERR_MAC_ADDRESS_NOT_FOUND);
    RecordErrorMessage("custom", false);
    LogTrace("step", "", "host");
    LogTraceIf(false, "skipped");
    LogTraceIf(true, "count=%d", 3);
    EXPECT_EQ(logText(),
              "Trace,FORCELOG=True\r\n"
              "Error,Error,ERROR -536739831: MAC Address entry not found \r\n"
              "Error,Error,ERROR -536739839: custom\r\n"
              "Trace,step,host\r\n"
              "Trace,count=3\r\n");
}

TEST_F(LogTest, ForceFlagLogsOneRecordingWithoutForcedLogging) {
    // The true force flag logs that one recording even though forced logging is off; the plain
    // recording of 2 that follows writes nothing.
    DetermineForcedLogging({"prog"});
    RecordErrorCode(5, true);
    RecordErrorCode(2);
    EXPECT_EQ(logText(), "Error,Error,ERROR 5: Access is denied.\r\n");
}

TEST_F(LogTest, ErrorLinesAreAlwaysWritten) {
    // The LogMessage, LogMessageFmt, LogApiError and LogLastError calls write Error lines whether
    // or not forced logging is on. LogApiError appends the system text of this thread's OS error
    // (1722), and LogLastError appends the recorded text after its context.
    DetermineForcedLogging({"prog"});
    LogMessage("Unable to open", "HKLM", "");
    LogMessageFmt("%d computers", 3);
    qs::platform::SetLastOsError(1722);
    LogApiError("RegConnectRegistry", "\\\\PC1");
    RecordErrorMessage("remembered");
    LogLastError("ctx");
    // Resets the thread's OS error so later tests do not inherit it.
    qs::platform::SetLastOsError(0);
    EXPECT_EQ(logText(),
              "Error,Unable to open,HKLM\r\n"
              "Error,3 computers\r\n"
              "Error,API Error,RegConnectRegistry,\\\\PC1,The RPC server is unavailable.\r\n"
              "Error,Error,ctx,remembered\r\n");
}

TEST_F(LogTest, ExceptionLogsItselfWhenConstructed) {
    // Constructing EErrorMessageException writes its line even when the exception is never thrown.
    // RaiseLastError uses this thread's OS error text as the message and puts context and detail
    // after it in the line.
    DetermineForcedLogging({"prog"});
    { EErrorMessageException uncaught("Unable to TerminateThread", "Worker"); }
    try {
        qs::platform::SetLastOsError(5);
        RaiseLastError("Opening", "\\\\PC2");
    } catch (const EErrorMessageException& e) {
        EXPECT_STREQ(e.what(), "Access is denied.");
        EXPECT_EQ(e.context(), "Opening");
        EXPECT_EQ(e.detail(), "\\\\PC2");
    }
    qs::platform::SetLastOsError(0);
    EXPECT_THROW(RaiseErrorMessage("Dulicate IP Addresses not allowed"), EErrorMessageException);
    EXPECT_EQ(logText(),
              "Error,Unable to TerminateThread,Worker\r\n"
              "Error,Access is denied.,Opening,\\\\PC2\r\n"
              "Error,Dulicate IP Addresses not allowed\r\n");
}

TEST_F(LogTest, NothingIsWrittenWithoutALogInstance) {
    // Once StopProcessLog has run there is no log instance: log calls and exception construction
    // quietly do nothing and create no file.
    StopProcessLog();
    LogMessage("lost");
    EXPECT_NO_THROW(EErrorMessageException("lost too"));
    EXPECT_FALSE(fs::exists(logFile_));
}

TEST_F(LogTest, FirstWriteOfARunTruncatesTheFile) {
    // A file left from an earlier run is replaced by this run's first write, and later writes
    // append.
    std::ofstream(logFile_) << "old run\r\n";
    LogMessage("new run");
    LogMessage("second line");
    EXPECT_EQ(logText(), "Error,new run\r\nError,second line\r\n");
}

TEST_F(LogTest, ChangingTheFileNameMovesTheWriter) {
    // After setFileName, writes go to the new file, and the old file keeps what it already holds.
    ZynLog log((dir_ / "a.Log").string());
    log.writeLine("one");
    log.setFileName((dir_ / "b.Log").string());
    log.writeLine("two");
    EXPECT_EQ(readFile(dir_ / "a.Log"), "one\r\n");
    EXPECT_EQ(readFile(dir_ / "b.Log"), "two\r\n");
}

TEST_F(LogTest, LogFileFailuresRaise) {
    // ZynLog throws LogFileError when it has no file name or cannot create the file. The second
    // message is a fixed prefix followed by the error.
    ZynLog unnamed;
    try {
        unnamed.writeLine("x");
        FAIL() << "no exception";
    } catch (const LogFileError& e) {
        EXPECT_STREQ(e.what(), "No log file name specified.");
    }
    ZynLog missingFolder((dir_ / "no" / "such" / "x.Log").string());
    try {
        missingFolder.writeLine("x");
        FAIL() << "no exception";
    } catch (const LogFileError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("LogZyn CreateFile, Error: ", 0), 0u) << e.what();
    }
    // Recording never fails, even when forced logging meets a broken log.
    StartProcessLog((dir_ / "no" / "such" / "y.Log").string());
    // The process log now points into a missing folder; a forced recording absorbs the log failure
    // and still stores code 5.
    DetermineForcedLogging({"prog"});
    EXPECT_NO_THROW(RecordErrorCode(5, true));
    EXPECT_EQ(LastErrorCode(), 5u);
}

TEST_F(LogTest, ThreadsNeverInterleaveInsideLines) {
    // Four threads write 200 lines each. Every thread's payload has its own letter and length, so
    // any interleaving inside a line would leave a line that matches no payload.
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            const std::string payload(100 + t * 37, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) LogMessage(payload, std::to_string(i));
        });
    }
    for (auto& th : threads) th.join();
    const auto lines = crlfLines(logText());
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    std::set<std::string> distinct;
    for (const auto& line : lines) {
        // Index 6 is the first payload character, just after "Error,". It tells which thread wrote
        // the line and so how long the payload must be; for example, 'c' means 100 + 2*37 = 174
        // characters.
        const char mark = line[6];
        const std::string payload(100 + (mark - 'a') * 37, mark);
        EXPECT_EQ(line.rfind("Error," + payload + ",", 0), 0u) << line;
        distinct.insert(line);
    }
    // Each line carries its own index, so 800 distinct lines show that none was lost or written
    // twice.
    EXPECT_EQ(distinct.size(), lines.size());
}

TEST_F(LogTest, TwoProcessesAppendToOneFileWithoutInterleaving) {
    constexpr int kLines = 300;
    ZynLog parentLog(logFile_.string());
    // The parent writes before forking, and the test requires that the child's opening of the file
    // does not discard this line.
    parentLog.writeLine("parent started");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child reports only through its exit status, and it leaves with _exit so that no
        // atexit handlers or inherited stdio buffers run in it.
        int rc = 0;
        try {
            ZynLog childLog(logFile_.string());
            const std::string payload(3000, 'c');
            for (int i = 0; i < kLines; ++i) childLog.writeLine(payload);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
            rc = 1;
        }
        ::_exit(rc);
    }
    const std::string payload(3000, 'p');
    for (int i = 0; i < kLines; ++i) parentLog.writeLine(payload);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const auto lines = crlfLines(logText());
    // Both processes write 300 lines of 3000 characters. The file must hold the parent's first
    // line followed by whole lines only, 300 of each letter, in any order.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(1 + 2 * kLines));
    EXPECT_EQ(lines[0], "parent started");
    int parentLines = 0, childLines = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i] == std::string(3000, 'p'))
            ++parentLines;
        else if (lines[i] == std::string(3000, 'c'))
            ++childLines;
        else
            ADD_FAILURE() << "mixed line " << i;
    }
    EXPECT_EQ(parentLines, kLines);
    EXPECT_EQ(childLines, kLines);

    // Once nobody else holds the log, the next run starts it afresh.
    parentLog.close();
    // With the parent's log closed, the next ZynLog's first write truncates the file, leaving only
    // its own line.
    ZynLog nextRun(logFile_.string());
    nextRun.writeLine("next run");
    EXPECT_EQ(logText(), "next run\r\n");
}
