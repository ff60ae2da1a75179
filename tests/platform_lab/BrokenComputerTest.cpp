// A lab computer whose files are broken answers like a computer that is not there, but says
// why: the problem with its file and line reaches the last-error record and the log, so a
// run never reports a bare 53 for a typing error in the lab.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/LastOsError.h"
#include "support/LabFixture.h"
#include "support/RunCli.h"
#include "zyn/LastError.h"
#include "zyn/Log.h"
#include "zyn/Registry.h"

using namespace qs::platform;
using qs::test::LabFixture;
namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class BrokenComputer : public ::testing::Test {
protected:
    BrokenComputer() {
        lab.computer("PC01").json()["services"][0]["state"] = "sleeping";
        lab.computer("PC02");
        lab.write();
        // "state" of the first service, as the check reports it.
        std::ifstream in(lab.dir() / "computers" / "PC01" / "machine.json");
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            if (line.find("\"sleeping\"") != std::string::npos)
                problem = "computers/PC01/machine.json:" + std::to_string(n) +
                          ": service state \"sleeping\" must be running, stopped or paused";
        }
    }

    LabFixture lab;
    std::string problem;
};

}  // namespace

TEST_F(BrokenComputer, EveryCallSaysWhyTheComputerCannotBeUsed) {
    ASSERT_FALSE(problem.empty());
    auto& p = lab.platform();
    HKey root = 0;
    EXPECT_EQ(p.registry.connectRegistry("\\\\PC01", kHkeyLocalMachine, root), kErrorBadNetpath);
    EXPECT_EQ(TakeLastOsErrorDetail(), "The lab computer PC01 cannot be used: " + problem);
    EXPECT_EQ(TakeLastOsErrorDetail(), "");  // taken once

    std::uint32_t attributes = 0;
    EXPECT_EQ(p.files.getFileAttributes("\\\\PC01\\C$\\WINDOWS", attributes), kErrorBadNetpath);
    EXPECT_NE(TakeLastOsErrorDetail().find(problem), std::string::npos);

    // A call that reaches a sound computer leaves no stale reason behind for the next failure.
    EXPECT_EQ(p.registry.connectRegistry("\\\\PC01", kHkeyLocalMachine, root), kErrorBadNetpath);
    ASSERT_EQ(p.registry.connectRegistry("\\\\PC02", kHkeyLocalMachine, root), 0u);
    p.registry.closeKey(root);
    EXPECT_EQ(TakeLastOsErrorDetail(), "");
    // Nor does a computer that does not exist at all.
    EXPECT_EQ(p.registry.connectRegistry("\\\\PC01", kHkeyLocalMachine, root), kErrorBadNetpath);
    EXPECT_EQ(p.registry.connectRegistry("\\\\NOSUCHPC", kHkeyLocalMachine, root), kErrorBadNetpath);
    EXPECT_EQ(TakeLastOsErrorDetail(), "");
}

TEST_F(BrokenComputer, TheLibraryRecordsAndLogsTheProblemWithTheCallsCode) {
    const fs::path log = lab.dir() / "run.Log";
    qs::zyn::StartProcessLog(log.string());
    ScopedPlatform installed(lab.platform());
    qs::zyn::ClearLastError();
    {
        qs::zyn::ZynRegistry reg(kKeyRead);
        reg.SetRootKey(kHkeyLocalMachine);
        EXPECT_FALSE(reg.ConnectTo("\\\\PC01"));
    }
    EXPECT_EQ(qs::zyn::LastErrorCode(), kErrorBadNetpath);
    EXPECT_EQ(qs::zyn::LastErrorText(), "The lab computer PC01 cannot be used: " + problem);
    qs::zyn::StopProcessLog();
    EXPECT_NE(readAll(log).find(problem), std::string::npos) << readAll(log);

    // A computer that is simply not there keeps the system's own text.
    qs::zyn::ZynRegistry reg(kKeyRead);
    reg.SetRootKey(kHkeyLocalMachine);
    EXPECT_FALSE(reg.ConnectTo("\\\\NOSUCHPC"));
    EXPECT_EQ(qs::zyn::LastErrorText(), "The network path was not found.");
}

TEST_F(BrokenComputer, ARunOfTheCommandLineLogsIt) {
    const fs::path data = lab.dir() / "data";
    fs::create_directories(data);
    const auto r =
        qs::test::runCli({"--data-dir", data.string(), "--lab", lab.dir().string(), "variables", "PC01"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    std::string logs;
    for (const auto& entry : fs::directory_iterator(data)) {
        if (entry.path().extension() == ".Log") logs += readAll(entry.path());
    }
    EXPECT_NE(logs.find("The lab computer PC01 cannot be used: " + problem), std::string::npos) << logs;
}
