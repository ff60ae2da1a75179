// Every code Quillsend can record has the text Windows gives it: the codes of the platform's
// vocabulary, the codes the lab answers with and the codes the library records itself.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "zyn/LastError.h"
#include "zyn/NetApi.h"

using namespace qs::zyn;
namespace fs = std::filesystem;

namespace {

// The source tree, found from the test fixtures folder.
fs::path sourceRoot() {
    return fs::path(QS_TEST_FIXTURES).parent_path().parent_path();
}

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Numbers the code base hands to the last-error record: named Win32 statuses, literal codes
// recorded or answered by the lab, and the codes the lab's documentation tells users to use.
std::set<std::uint32_t> codesInSources() {
    const std::regex named(R"(\bStatus\s+k\w+\s*=\s*(\d+)\s*;)");
    const std::regex recorded(R"(RecordErrorCode\((\d+)\))");
    const std::regex answered(R"(\breturn\s+(\d{2,5})\s*;)");
    const std::regex documented(R"(\"(?:openError|enumError)\"\s*:\s*(\d+))");
    std::set<std::uint32_t> codes;
    auto scan = [&](const fs::path& file, const std::regex& pattern) {
        const std::string text = contentOf(file);
        for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
            codes.insert(static_cast<std::uint32_t>(std::stoul((*it)[1].str())));
    };
    const fs::path root = sourceRoot();
    scan(root / "platform" / "Win32.h", named);
    for (const char* folder : {"platform/lab", "zyn", "engine"}) {
        for (const auto& entry : fs::directory_iterator(root / folder)) {
            if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
            scan(entry.path(), named);
            scan(entry.path(), recorded);
            if (std::string(folder) == "platform/lab") scan(entry.path(), answered);
        }
    }
    scan(root / "docs" / "lab-format.md", documented);
    return codes;
}

}  // namespace

TEST(ErrorText, EveryCodeQuillsendCanRecordHasItsWindowsText) {
    // Named here so that a code is never lost from the check when a source is reworded.
    const std::set<std::uint32_t> listed = {
        0,    2,    3,    5,    6,    8,    32,   50,   53,   65,    67,    80,    87,   122,
        123,  145,  161,  183,  234,  259,  267,  317,  995,  1008,  1009,  1010,  1016, 1018,
        1051, 1052, 1053, 1056, 1058, 1060, 1062, 1068, 1203, 1204,  1208,  1219,  1222, 1232,
        1245, 1314, 1326, 1332, 1355, 1722, 2221, 2250, 2453, 10004, 11001, 11004,
    };
    std::set<std::uint32_t> all = codesInSources();
    EXPECT_GT(all.size(), 40u) << "the sources were not found below " << sourceRoot();
    for (std::uint32_t code : listed)
        EXPECT_TRUE(all.count(code) || code == 0) << code << " is no longer used";
    all.insert(listed.begin(), listed.end());

    for (std::uint32_t code : all) {
        if (code >= ERR_CUSTOM_MESSAGE) continue;
        const std::string text = ErrorCodeText(code);
        EXPECT_EQ(text.find("Unknown error"), std::string::npos) << code;
        ASSERT_FALSE(text.empty()) << code;
        // Recorded texts are Windows' own: one sentence or more, each ending with a period.
        EXPECT_EQ(text.back(), '.') << code << ": " << text;
        if (code == 0) continue;
        ClearLastError();
        RecordErrorCode(code);
        EXPECT_EQ(LastErrorText(), text.substr(0, kLastErrorTextLimit)) << code;
    }
}

TEST(ErrorText, TheTextsAreWindowsOwnWords) {
    const struct {
        std::uint32_t code;
        const char* text;
    } cases[] = {
        {65, "Network access is denied."},
        {123, "The filename, directory name, or volume label syntax is incorrect."},
        {161, "The specified path is invalid."},
        {995,
         "The I/O operation has been aborted because of either a thread exit or an application request."},
        {1009, "The configuration registry database is corrupt."},
        {1010, "The configuration registry key is invalid."},
        {1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
        {1052, "The requested control is not valid for this service."},
        {1068, "The dependency service or group failed to start."},
        {1204, "The specified network provider name is invalid."},
        {1208, "An extended error has occurred."},
        {1245,
         "The operation being requested was not performed because the user has not logged on to the network. "
         "The specified service does not exist."},
        {2221, "The user name could not be found."},
        {2250, "This network connection does not exist."},
        {2453, "Could not find domain controller for this domain."},
        {11001, "No such host is known."},
        {11004, "The requested name is valid, but no data of the requested type was found."},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorCodeText(c.code), c.text) << c.code;
    // The network message table keeps its own wording where it has one.
    EXPECT_EQ(NetApiErrorText(2250), "The network connection could not be found");
    EXPECT_EQ(NetApiErrorText(161), "The specified path is invalid.");
}
