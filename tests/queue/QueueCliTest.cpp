/*
 * Drives the queue subcommands of the command-line program through runCli, each test in a fresh
 * directory. The queue file that results is then read back with MachineQueue::LoadList to check
 * which machine names it holds. The fixture points --data-dir below the test directory, so the
 * default queue is data/Queue.mqd there. Tests check exit codes, printed lines and the file's
 * rows, and that rejected input leaves an existing file as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "queue/MachineQueue.h"
#include "support/RunCli.h"
#include "support/TestDirectory.h"

namespace fs = std::filesystem;
using namespace qs::queue;
using qs::test::runCli;

namespace {

class QueueCliTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = qs::test::freshTestDirectory("qs-cli-queue"); }
    void TearDown() override { fs::remove_all(dir_); }

    std::string data() const { return (dir_ / "data").string(); }
    std::string defaultFile() const { return (dir_ / "data" / "Queue.mqd").string(); }
    qs::test::CliResult cli(std::vector<std::string> args) const {
        // The global option goes in front of the subcommand, so every run uses this test's data
        // directory.
        args.insert(args.begin(), {"--data-dir", data()});
        return runCli(args);
    }
    // Reads the file straight from disk, apart from any CLI run, and returns the names in row
    // order.
    std::vector<std::string> machines(const std::string& file) const {
        MachineQueue queue;
        queue.LoadList(file);
        std::vector<std::string> names;
        for (const auto& r : queue.rows()) names.push_back(r.machine);
        return names;
    }

    fs::path dir_;
};

}  // namespace

TEST_F(QueueCliTest, AddListRemoveAndClearTheDefaultQueue) {
    auto r = cli({"queue", "add", "pc01", "pc02", "--domain", "work"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Added 2 computers to " + defaultFile() + "\nQueued: 2\n");
    r = cli({"queue", "add", "--range", "10.0.0.254", "10.0.1.1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(machines(defaultFile()),
              (std::vector<std::string>{"PC01", "PC02", "10.0.0.254", "10.0.0.255", "10.0.1.0", "10.0.1.1"}));

    r = cli({"queue", "list", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out);
    ASSERT_EQ(j["rows"].size(), 6u);
    // Name rows keep the given domain, upper-cased, with status 0. Range rows get domain DEFAULT
    // and status 2.
    EXPECT_EQ(j["rows"][0]["domain"], "WORK");
    EXPECT_EQ(j["rows"][0]["status"], 0);
    EXPECT_EQ(j["rows"][2]["domain"], "DEFAULT");
    EXPECT_EQ(j["rows"][2]["status"], 2);

    // Status 2 matches only the four range rows, so the two names remain.
    r = cli({"queue", "remove", "--status", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(machines(defaultFile()), (std::vector<std::string>{"PC01", "PC02"}));
    r = cli({"queue", "clear"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Queued: 0\n");
    EXPECT_TRUE(machines(defaultFile()).empty());
}

TEST_F(QueueCliTest, AnotherFileAndEmptyFirst) {
    const std::string file = (dir_ / "lab.mqd").string();
    ASSERT_EQ(cli({"queue", "add", "a", "--domain", "d", "--file", file}).exitCode, 0);
    // --empty-first clears the file before adding, so only B is left. The default file is never
    // created.
    ASSERT_EQ(cli({"queue", "add", "b", "--domain", "d", "--file", file, "--empty-first"}).exitCode, 0);
    EXPECT_EQ(machines(file), std::vector<std::string>{"B"});
    EXPECT_FALSE(fs::exists(defaultFile()));
}

TEST_F(QueueCliTest, BadInputIsOneLineAndKeepsTheFile) {
    ASSERT_EQ(cli({"queue", "add", "keep", "--domain", "d"}).exitCode, 0);
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"queue", "add", "pc01"}, "Please fill required fiels! (--domain is required with names)"},
        {{"queue", "add", "srv\\share", "--domain", "d"}, "Invalid machine name: srv\\share"},
        {{"queue", "add", "--range", "10.0.0.1", "10.0.0."}, "Not a valid Range!"},
        {{"queue", "add", "--range", "10.0.0.0", "10.1.0.0"},
         "The range holds 65537 addresses, more than 65536; add --allow-large-range to add them all"},
        {{"queue", "add"}, "Give either machine names or --range FROM TO"},
    };
    for (const auto& [args, line] : cases) {
        const auto r = cli(args);
        EXPECT_EQ(r.exitCode, 2) << line;
        EXPECT_EQ(r.err, line + "\n");
    }
    // The KEEP row added before the failures is still the only row.
    EXPECT_EQ(machines(defaultFile()), std::vector<std::string>{"KEEP"});

    // A file that is no queue is neither read nor overwritten.
    const std::string other = (dir_ / "notes.mqd").string();
    std::ofstream(other) << "PC01\n";
    const auto r = cli({"queue", "add", "x", "--domain", "d", "--file", other});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("Invalid stream format"), std::string::npos) << r.err;
    std::ifstream in(other);
    std::string content;
    std::getline(in, content);
    // The first line is still the hand-written one.
    EXPECT_EQ(content, "PC01");
}
