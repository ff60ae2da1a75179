/*
 * Checks the shared last-error record: how recorded text is cut, which calls leave the record
 * alone, which code maps to which text, that the OS error value is per thread, that recording
 * survives a broken log while forced logging is settled, and that concurrent recorders never pair
 * one call's code with another call's text. The recording calls store a code and a text together,
 * and LastErrorCode and LastErrorText read them back from any thread.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/LastOsError.h"
#include "zyn/LastError.h"
#include "zyn/Log.h"

using namespace qs::zyn;

TEST(LastError, LongTextIsCutTo255Characters) {
    RecordErrorMessage(std::string(300, 'x'));
    EXPECT_EQ(LastErrorText(), std::string(255, 'x'));
    // A message recorded without an explicit code is stored under ERR_CUSTOM_MESSAGE.
    EXPECT_EQ(LastErrorCode(), ERR_CUSTOM_MESSAGE);

    // Characters, not bytes: a cut never splits a multi-byte character.
    std::string accented;
    for (int i = 0; i < 300; ++i) accented += "\xC3\xA9";
    RecordErrorMessage(accented);
    // The cut counts UTF-8 characters, not bytes: 300 two-byte characters keep 255 characters,
    // which is 510 bytes, so no character is split.
    EXPECT_EQ(LastErrorText(), accented.substr(0, 510));
}

// A call with empty text or a zero code is ignored outright, so neither the code 7 of the empty
// call nor the text of the zero-code call reaches the record, and the first call's text and code
// stay.
TEST(LastError, EmptyTextOrZeroCodeLeavesRecordUntouched) {
    RecordErrorMessage("first", false, 5);
    RecordErrorMessage("", false, 7);
    RecordErrorMessage("second", false, 0);
    RecordErrorCode(0);
    EXPECT_EQ(LastErrorText(), "first");
    EXPECT_EQ(LastErrorCode(), 5u);
}

TEST(LastError, LibraryCodesHaveTheirOwnTexts) {
    struct Case {
        std::uint32_t code;
        const char* text;
    };
    const Case cases[] = {
        {0xE0020002, "No Interactive WindowStation available"},
        {0xE0020003, "No Shell exists in registry"},
        {0xE0020004, "The Shell is not running on this system"},
        {0xE0020005, "The Filename contains invalid characters"},
        {0xE0020006, "The Registry Key cannot be read or does not exist"},
        {0xE0020007, "The Registry Value does not exist"},
        {0xE0020008, "The File does not contain a version resource"},
        {0xE0020009, "MAC Address entry not found "},
        {0xE002000A, "Unable to create connect to remote machine"},
        {0xE002000B, "Remote Machine must be of Windows NT/W2K/XP type"},
        {0xE002000C, "Unable to Install the selected Service"},
        {0xE002000D, "Unable to Expand a System Variable"},
        {0xE002000E, "Invalid Variable format, missing token"},
        {0xE002000F, "Unable to Delete Service"},
    };
    // Each code in this table has a fixed text of its own; the code is printed in hex when an
    // expectation fails.
    for (const auto& c : cases) {
        RecordErrorCode(c.code);
        EXPECT_EQ(LastErrorText(), c.text) << std::hex << c.code;
        EXPECT_EQ(LastErrorCode(), c.code);
    }
}

// Other codes take their text from SystemMessageText. A code without a text gives "Unknown error"
// followed by the code read as a signed 32-bit number, so 0xE0020010, which is not in the library
// table, prints as -536739824.
TEST(LastError, SystemCodesUseTheWin32Texts) {
    struct Case {
        std::uint32_t code;
        const char* text;
    };
    const Case cases[] = {
        {2, "The system cannot find the file specified."},
        {3, "The system cannot find the path specified."},
        {5, "Access is denied."},
        {50, "The request is not supported."},
        {53, "The network path was not found."},
        {67, "The network name cannot be found."},
        {87, "The parameter is incorrect."},
        {145, "The directory is not empty."},
        {267, "The directory name is invalid."},
        {1008, "An attempt was made to reference a token that does not exist."},
        {1060, "The specified service does not exist as an installed service."},
        {1326, "The user name or password is incorrect."},
        {1722, "The RPC server is unavailable."},
        {4242, "Unknown error 4242"},
        {0xE0020010, "Unknown error -536739824"},
    };
    for (const auto& c : cases) {
        RecordErrorCode(c.code);
        EXPECT_EQ(LastErrorText(), c.text) << c.code;
    }
    // These codes must have a real system text rather than the unknown-error fallback.
    for (std::uint32_t code : {1016u, 1203u, 1232u, 1245u})
        EXPECT_EQ(SystemMessageText(code).find("Unknown error"), std::string::npos) << code;
}

TEST(LastError, LastOsErrorIsPerThreadAndFeedsTheRecord) {
    // The OS error value is thread-local: a new thread reads 0 even though this thread has just
    // set 53.
    qs::platform::SetLastOsError(53);
    std::uint32_t seenByOtherThread = 99;
    std::thread([&] { seenByOtherThread = qs::platform::GetLastOsError(); }).join();
    EXPECT_EQ(seenByOtherThread, 0u);

    // RecordLastOSError takes this thread's OS value as the code and its system text as the
    // message.
    RecordLastOSError();
    EXPECT_EQ(LastErrorCode(), 53u);
    EXPECT_EQ(LastErrorText(), "The network path was not found.");
    // Resets the value so later tests on this thread do not inherit 53.
    qs::platform::SetLastOsError(0);
}

// Forced logging is settled from the process's own command line, so the case runs again in a
// child started with the switch.
TEST(LastError, RecordingSurvivesABrokenLogWhenItSettlesForcedLogging) {
    // In the child, the log's folder does not exist, so every log write fails. Recording must
    // still not throw, and because the child was started with /FORCELOG, forced logging ends up
    // on.
    if (std::getenv("QS_BROKEN_LOG_CHILD") != nullptr) {
        StartProcessLog("/nonexistent-quillsend-dir/QuillsendApp.Log");
        // Clearing the settled state makes RecordErrorCode settle forced logging itself, from this
        // process's command line.
        ResetForcedLogging();
        EXPECT_NO_THROW(RecordErrorCode(5));
        EXPECT_TRUE(IsForcedLogging());
        EXPECT_EQ(LastErrorText(), "Access is denied.");
        StopProcessLog();
        return;
    }
    // The parent reruns its own test binary, filtered to this one test, with the child marker in
    // the environment and /FORCELOG as an argument. Output is discarded, so only the exit status
    // reports the child's result.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command =
        "QS_BROKEN_LOG_CHILD=1 '" + self +
        "' --gtest_filter=LastError.RecordingSurvivesABrokenLogWhenItSettlesForcedLogging"
        " /FORCELOG >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // A crash fails WIFEXITED, and a failed expectation in the child shows as a nonzero exit
    // status.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(LastError, FormattedRecording) {
    // RecordErrorFmt formats printf-style before recording. formatText must not truncate, so a
    // 2000-character argument comes back whole.
    RecordErrorFmt(ERR_CUSTOM_MESSAGE, false, "Unable to open %s (%d)", "HKLM", 7);
    EXPECT_EQ(LastErrorText(), "Unable to open HKLM (7)");
    const std::string longArg(2000, 'y');
    EXPECT_EQ(formatText("<%s>", longArg.c_str()), "<" + longArg + ">");
}

// Four threads each record 2000 times, using code 100+t and the text "thread t". Whichever call
// lands last, its code and text must belong together; for example, code 102 must come with "thread
// 2".
TEST(LastError, ConcurrentRecordingsKeepCodeAndTextTogether) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) RecordErrorMessage("thread " + std::to_string(t), false, 100 + t);
        });
    }
    for (auto& th : threads) th.join();
    const auto code = LastErrorCode();
    ASSERT_GE(code, 100u);
    EXPECT_EQ(LastErrorText(), "thread " + std::to_string(code - 100));
}
