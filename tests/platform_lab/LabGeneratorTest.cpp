// A generated lab: the computers asked for, a controller for every domain and the operator's
// computer, each of them named in the answer, and progress told as it goes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/lab/LabCheck.h"
#include "platform/lab/LabGenerator.h"
#include "support/TestDirectory.h"

namespace fs = std::filesystem;
using namespace qs::platform::lab;

TEST(LabGenerator, EveryDomainGetsItsControllerAndTheAnswerNamesWhatWasAdded) {
    const fs::path dir = qs::test::freshTestDirectory("qs-lab-generate");
    const fs::path out = dir / "lab";
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    // The callback records every (done, total) pair it is given. The checks below expect twelve
    // pairs, from 1 of 12 up to 12 of 12, so progress counts only the computers asked for and not
    // the infrastructure added beside them.
    GenerateOptions options{12, 3,
                            [&](std::size_t done, std::size_t total) { progress.emplace_back(done, total); }};
    const GeneratedLab lab = generateLab(out, options);

    ASSERT_EQ(lab.infrastructure.size(), 3u);
    // Fifteen is the twelve computers asked for plus the three infrastructure ones: a controller
    // for each of the two domains and the operator's computer.
    EXPECT_EQ(lab.computers, 15u);
    std::size_t folders = 0;
    // Only directories are counted, so a loose file under computers cannot hide a missing computer
    // folder.
    for (const auto& entry : fs::directory_iterator(out / "computers")) folders += entry.is_directory();
    EXPECT_EQ(folders, lab.computers);

    const auto labJson = nlohmann::json::parse(std::ifstream(out / "lab.json"));
    ASSERT_EQ(labJson["domains"].size(), 2u);
    for (const auto& domain : labJson["domains"]) {
        ASSERT_EQ(domain["controllers"].size(), 1u) << domain["name"];
        const std::string controller = domain["controllers"][0];
        EXPECT_TRUE(fs::is_directory(out / "computers" / controller)) << controller;
        const std::string role = "controller of " + domain["name"].get<std::string>();
        EXPECT_TRUE(std::any_of(lab.infrastructure.begin(), lab.infrastructure.end(), [&](const auto& c) {
            return c.name == controller && c.role == role;
        })) << controller;
        // The controller says it is one.
        std::ifstream reg(out / "computers" / controller / "registry" / "HKLM.reg");
        const std::string text((std::istreambuf_iterator<char>(reg)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("\"ProductType\"=\"LanmanNT\""), std::string::npos) << controller;
    }
    // The operator's computer is the last infrastructure entry, after the domain controllers.
    EXPECT_EQ(lab.infrastructure.back().name, labJson["operator"]["computer"]);

    ASSERT_EQ(progress.size(), 12u);
    EXPECT_EQ(progress.front(), std::make_pair(std::size_t{1}, std::size_t{12}));
    EXPECT_EQ(progress.back(), std::make_pair(std::size_t{12}, std::size_t{12}));

    const auto check = checkLab(out);
    // The streamed message is built only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(check.problems.empty()) << check.problems.front().text();
    fs::remove_all(dir);
}
