// run --all over a browse list that names a computer no path may be built from: that name is
// named on standard error and never reaches the queue; the other computers are processed.

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "cli_settings/CliUserEnvironment.h"
#include "support/LabFixture.h"

namespace {

class BrowseListTest : public qs::test::CliUserEnvironment {};

TEST_F(BrowseListTest, RefusedBrowseNamesAreReportedAndLeftOut) {
    qs::test::LabFixture lab;
    lab.computer("PC01");
    lab.labJson()["browse"] = nlohmann::json::array(
        {{{"provider", "Microsoft Windows Network"},
          {"domains", {{{"name", "CORP"}, {"machines", {"PC01", "PC01\\C$", "X:Y"}}}}}}});
    lab.write();

    const auto r = run({"--lab", lab.dir().string(), "run", "fetch", "--all", "--no-delay", "--json"});

    EXPECT_NE(r.err.find("Left out of the browse list: \"PC01\\C$\" is no usable computer name"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Left out of the browse list: \"X:Y\" is no usable computer name"),
              std::string::npos)
        << r.err;
    const auto j = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << r.out << r.err;
    // The computers the run reports on, wherever its output names them.
    std::set<std::string> computers;
    std::function<void(const nlohmann::json&)> collect = [&](const nlohmann::json& node) {
        if (node.is_object() && node.contains("computer"))
            computers.insert(node["computer"].get<std::string>());
        if (node.is_structured())
            for (const auto& child : node) collect(child);
    };
    collect(j);
    EXPECT_EQ(computers, std::set<std::string>{"PC01"}) << r.out;
}

}  // namespace
