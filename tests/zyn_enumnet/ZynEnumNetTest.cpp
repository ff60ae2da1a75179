// The network enumerator over small browse lists: what the catalogue keeps and drops, the
// cursor and the name lookups, the errors it logs, and the batches it reads.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>

#include "support/LabFixture.h"
#include "support/TestDirectory.h"
#include "zyn/LastError.h"
#include "zyn/Log.h"
#include "zyn/ZynEnumNet.h"

namespace qs::zyn {
namespace {

using nlohmann::json;
using test::LabFixture;

// The provider name most browse lists here use; the log checks and the differently cased lookups
// below compare against it.
constexpr const char* kLanman = "Microsoft Windows Network";

// The catalogue as "Provider/Domain/Machine" lines; a provider or domain without entries below
// it gives a line ending in "/".
std::vector<std::string> catalogue(const ZynEnumNet& net) {
    // Lines follow the order of Providers() and their children, so tests that compare these
    // vectors also check browse order. A provider whose domains all have no machines gives one
    // line per domain and no line of its own.
    std::vector<std::string> lines;
    for (const auto& p : net.Providers()) {
        if (p.children.empty()) lines.push_back(p.name + "/");
        for (const auto& d : p.children) {
            if (d.children.empty()) lines.push_back(p.name + "/" + d.name + "/");
            for (const auto& m : d.children) lines.push_back(p.name + "/" + d.name + "/" + m.name);
        }
    }
    return lines;
}

// The walk always ends with FindClose, even when FindFirst finds nothing, so the cursor is
// released in every case.
std::vector<std::string> cursorWalk(const ZynEnumNet& net) {
    std::vector<std::string> seen;
    EnumNetCursor cursor;
    // The loop stops at the first false from FindFirst or FindNext, so an empty catalogue gives an
    // empty vector.
    for (bool more = net.FindFirst(cursor); more; more = net.FindNext(cursor))
        seen.push_back(cursor.Provider + "/" + cursor.Domain + "/" + cursor.Machine);
    net.FindClose(cursor);
    return seen;
}

class EnumNetTest : public ::testing::Test {
protected:
    // Each test gets its own directory and process log. Forced logging is reset so that a setting
    // from an earlier test does not change what gets logged.
    void SetUp() override {
        dir_ = test::freshTestDirectory("qs-enumnet");
        StartProcessLog((dir_ / "Quillsend.Log").string());
        ResetForcedLogging();
    }
    void TearDown() override {
        // The log is stopped before its directory is removed, so nothing is still writing into the
        // deleted folder.
        StopProcessLog();
        std::filesystem::remove_all(dir_);
    }
    std::string logText() const {
        // The log is read in binary, so the "\r\n" line endings checked below come through
        // unchanged.
        std::ifstream in(dir_ / "Quillsend.Log", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::filesystem::path dir_;
    // Tests edit labJson()["browse"] and then build a ScopedPlatform from lab_.platform(). The
    // enumerator calls made inside that scope see the edited browse list.
    LabFixture lab_;
};

TEST_F(EnumNetTest, CatalogueKeepsBrowseOrderDuplicatesAndStripsTheUncPrefix) {
    lab_.labJson()["browse"] = json::array(
        {{{"provider", kLanman},
          {"domains",
           {{{"name", "CORP"}, {"machines", {"PC02", "PC01", "PC02"}}},
            {{"name", "WORK"}, {"machines", {"LAB7"}}}}}},
         {{"provider", "Other Network"}, {"domains", {{{"name", "NOVELL"}, {"machines", {"NW1"}}}}}}});
    platform::ScopedPlatform scope(lab_.platform());

    ZynEnumNet net;
    net.Enumerate(ZynEnumNet::kMachineLevel);

    // PC02 appears twice and before PC01, in the order it was given. MachineCount counts the
    // duplicate, which makes 5.
    const std::vector<std::string> expected{
        kLanman + std::string("/CORP/PC02"), kLanman + std::string("/CORP/PC01"),
        kLanman + std::string("/CORP/PC02"), kLanman + std::string("/WORK/LAB7"), "Other Network/NOVELL/NW1"};
    EXPECT_EQ(catalogue(net), expected);
    // The cursor visits exactly the machines of the tree, in the same order.
    EXPECT_EQ(cursorWalk(net), expected);
    EXPECT_EQ(net.MachineCount(), 5);
}

// Names that occur inside "VmWare Shared Folders;" are dropped with everything below them;
// a machine never matches because its name starts with backslashes.
TEST_F(EnumNetTest, VirtualShareNamesAreSkippedWithEverythingBelow) {
    lab_.labJson()["browse"] = json::array(
        {{{"provider", "VMWARE SHARED FOLDERS"}, {"domains", {{{"name", "HOST"}, {"machines", {"VM1"}}}}}},
         {{"provider", kLanman},
          {"domains",
           {{{"name", "SHARED"}, {"machines", {"PC09"}}},
            {{"name", "vmware shared"}, {"machines", {"PC08"}}},
            {{"name", "CORP"}, {"machines", {"SHARED", "FOLDERS", "PC01"}}}}}}});
    platform::ScopedPlatform scope(lab_.platform());

    ZynEnumNet net;
    net.Enumerate(ZynEnumNet::kMachineLevel);

    // The provider and both domains are dropped even though their case differs from "VmWare Shared
    // Folders;". SHARED goes with PC09, and "vmware shared" goes with PC08. The machines SHARED
    // and FOLDERS stay.
    EXPECT_EQ(catalogue(net), (std::vector<std::string>{kLanman + std::string("/CORP/SHARED"),
                                                        kLanman + std::string("/CORP/FOLDERS"),
                                                        kLanman + std::string("/CORP/PC01")}));
    EXPECT_EQ(net.MachineCount(), 3);
}

// Containers that cannot be opened or read, or that hold nothing, disappear; their siblings
// are still walked; a provider left without domains disappears too.
TEST_F(EnumNetTest, EmptyAndFailingContainersDisappearAndSiblingsAreStillWalked) {
    // OLDLAB fails to open (1222), BROKEN fails while being read (6) and EMPTY has no machines.
    // Dead Network loses both of its domains, and Web Client Network cannot be opened at all. Of
    // all these, only CORP/PC01 is left.
    lab_.labJson()["browse"] = json::array(
        {{{"provider", kLanman},
          {"domains",
           {{{"name", "OLDLAB"}, {"openError", 1222}},
            {{"name", "BROKEN"}, {"machines", {"X1"}}, {"enumError", 6}},
            {{"name", "EMPTY"}, {"machines", json::array()}},
            {{"name", "CORP"}, {"machines", {"PC01"}}}}}},
         {{"provider", "Dead Network"},
          {"domains",
           {{{"name", "D1"}, {"openError", 1222}}, {{"name", "D2"}, {"machines", json::array()}}}}},
         {{"provider", "Web Client Network"}, {"openError", 1222}}});
    platform::ScopedPlatform scope(lab_.platform());

    ZynEnumNet net;
    net.Enumerate(ZynEnumNet::kMachineLevel);

    EXPECT_EQ(catalogue(net), std::vector<std::string>{kLanman + std::string("/CORP/PC01")});
    std::vector<std::string> domains;
    // A provider that vanished from the catalogue makes GetDomains return false.
    EXPECT_FALSE(net.GetDomains("Dead Network", domains));
}

TEST_F(EnumNetTest, ErrorsAreLoggedExceptTheWebClientsOpenError) {
    lab_.labJson()["browse"] =
        json::array({{{"provider", kLanman},
                      {"domains",
                       {{{"name", "OLDLAB"}, {"openError", 1222}},
                        {{"name", "BROKEN"}, {"machines", {"X1"}}, {"enumError", 6}},
                        {{"name", "FAR"}, {"openError", 1208}, {"extendedError", "The browser is asleep"}},
                        {{"name", "CORP"}, {"machines", {"PC01"}}}}}},
                     {{"provider", "Web Client Network"}, {"openError", 1222}}});
    platform::ScopedPlatform scope(lab_.platform());

    ZynEnumNet net;
    net.Enumerate(ZynEnumNet::kMachineLevel);

    const std::string log = logText();
    // An open failure is logged with the status text, the container's name and the place of the
    // call.
    EXPECT_NE(log.find("Error,\"The network is unavailable.\" for NetResource \"OLDLAB\","
                       "TZynEnumNet.InternalEnumerate.WNetOpenEnum\r\n"),
              std::string::npos)
        << log;
    // A read failure is logged with the text that NetErrorText gives for status 6.
    EXPECT_NE(log.find("Error,Error in TZynEnumNet.InternalEnumerate = The handle specified by the hEnum "
                       "parameter is not valid.\r\n"),
              std::string::npos)
        << log;
    // For status 1208, the extended text and its provider take the place of the status text in the
    // log line.
    EXPECT_NE(log.find("Error,\"Extended Error: The browser is asleep from Provider: " +
                       std::string(kLanman) + "\" for NetResource \"FAR\""),
              std::string::npos)
        << log;
    // Not even part of the web client's message reaches the log, so its open failure is skipped
    // entirely.
    EXPECT_EQ(log.find("Web Client"), std::string::npos) << log;
    // The last container walked (the web client's) failed to open.
    EXPECT_EQ(net.LastError(), "The network is unavailable.");
}

TEST(NetErrorText, FixedTextsAndWindowsMessages) {
    // Status codes 6 and 1222 have fixed texts. Other codes, such as 5 and 53, fall back to
    // SystemMessageText.
    EXPECT_EQ(ZynEnumNet::NetErrorText(6), "The handle specified by the hEnum parameter is not valid.");
    EXPECT_EQ(ZynEnumNet::NetErrorText(1222), "The network is unavailable.");
    EXPECT_EQ(ZynEnumNet::NetErrorText(5), SystemMessageText(5));
    EXPECT_EQ(ZynEnumNet::NetErrorText(53), SystemMessageText(53));
}

TEST_F(EnumNetTest, LookupsIgnoreCaseAndAnswerByLevel) {
    lab_.labJson()["browse"] = json::array(
        {{{"provider", kLanman},
          {"domains",
           {{{"name", "Corp"}, {"machines", {"PC01", "PC02"}}}, {{"name", "WORK"}, {"machines", {"W1"}}}}}}});
    platform::ScopedPlatform scope(lab_.platform());
    ZynEnumNet net;
    std::vector<std::string> names{"untouched"};

    // level is passed to Enumerate. domains and machines say whether GetDomains and GetMachines
    // should succeed, and machineCount is the expected MachineCount.
    struct Case {
        int level;
        bool domains;
        bool machines;
        std::int32_t machineCount;
    };
    const std::vector<std::string> untouched{"untouched"};
    const std::vector<std::string> corpMachines{"PC01", "PC02"};
    const std::vector<std::string> domains{"Corp", "WORK"};
    // Level 0 answers no lookups and level 1 answers only domains. Level 2 answers both and counts
    // 3 machines: PC01, PC02 and W1.
    for (const Case& c : {Case{0, false, false, 0}, Case{1, true, false, 0}, Case{2, true, true, 3}}) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        // The same object is enumerated again each round, and each call replaces the previous
        // catalogue.
        net.Enumerate(c.level);
        EXPECT_EQ(net.MachineCount(), c.machineCount);
        // The vector is reset before each lookup, so a failed lookup can be seen to leave it
        // unchanged.
        names = {"untouched"};
        // The provider is looked up in upper case and the domain "CORP" matches the stored "Corp",
        // so name matching ignores case.
        EXPECT_EQ(net.GetDomains("MICROSOFT WINDOWS NETWORK", names), c.domains);
        EXPECT_EQ(names, c.domains ? domains : untouched);
        names = {"untouched"};
        EXPECT_EQ(net.GetMachines("microsoft windows network", "CORP", names), c.machines);
        EXPECT_EQ(names, c.machines ? corpMachines : untouched);
    }
    // Level 1 lists the domains without their machines.
    net.Enumerate(ZynEnumNet::kDomainLevel);
    EXPECT_EQ(catalogue(net),
              (std::vector<std::string>{kLanman + std::string("/Corp/"), kLanman + std::string("/WORK/")}));

    net.Enumerate(ZynEnumNet::kMachineLevel);
    // An unknown provider or domain returns false rather than an empty list.
    EXPECT_FALSE(net.GetDomains("Novell", names));
    EXPECT_FALSE(net.GetMachines(kLanman, "NOWHERE", names));
}

TEST_F(EnumNetTest, FindFirstBelowMachineLevelIsRefusedWithItsText) {
    lab_.labJson()["browse"] =
        json::array({{{"provider", kLanman}, {"domains", {{{"name", "CORP"}, {"machines", {"PC01"}}}}}}});
    platform::ScopedPlatform scope(lab_.platform());
    ZynEnumNet net;
    EnumNetCursor cursor;
    // Before any Enumerate call there is nothing to walk, so FindFirst returns false.
    EXPECT_FALSE(net.FindFirst(cursor));  // nothing walked yet

    net.Enumerate(ZynEnumNet::kDomainLevel);
    // The last error is cleared first, so the text and code checked next come from this FindFirst.
    ClearLastError();
    EXPECT_FALSE(net.FindFirst(cursor));
    EXPECT_EQ(LastErrorText(), "TZynEnumNet.FindFirst only works with Machine Level enumeration");
    EXPECT_EQ(LastErrorCode(), ERR_CUSTOM_MESSAGE);

    net.Enumerate(ZynEnumNet::kMachineLevel);
    ASSERT_TRUE(net.FindFirst(cursor));
    EXPECT_EQ(cursor.Machine, "PC01");
    EXPECT_FALSE(net.FindNext(cursor));
    // FindClose resets every field of the cursor: names empty, list pointers null and index 0.
    net.FindClose(cursor);
    EXPECT_EQ(cursor.Provider, "");
    EXPECT_EQ(cursor.Machine, "");
    EXPECT_EQ(cursor.DomainList, nullptr);
    EXPECT_EQ(cursor.MachineList, nullptr);
    EXPECT_EQ(cursor.MachineIndex, 0);
}

TEST_F(EnumNetTest, OneProviderOrOneDomain) {
    lab_.labJson()["browse"] = json::array({{{"provider", kLanman},
                                             {"domains",
                                              {{{"name", "CORP"}, {"machines", {"PC01", "PC02"}}},
                                               {{"name", "OLDLAB"}, {"openError", 1222}},
                                               {{"name", "WORK"}, {"machines", {"W1"}}}}}},
                                            {{"provider", "Dead Network"}, {"openError", 1222}}});
    platform::ScopedPlatform scope(lab_.platform());
    ZynEnumNet net;
    std::vector<std::string> names;

    // Only the named provider is walked. OLDLAB fails to open and drops out, and Dead Network is
    // never visited.
    net.EnumerateProvider(kLanman, ZynEnumNet::kMachineLevel);
    EXPECT_EQ(catalogue(net), (std::vector<std::string>{kLanman + std::string("/CORP/PC01"),
                                                        kLanman + std::string("/CORP/PC02"),
                                                        kLanman + std::string("/WORK/W1")}));
    EXPECT_EQ(net.MachineCount(), 3);

    net.EnumerateProvider("Dead Network", ZynEnumNet::kMachineLevel);
    // Enumerating a provider that cannot be opened leaves an empty catalogue, not the previous
    // one.
    EXPECT_TRUE(net.Providers().empty());

    net.EnumerateDomain(kLanman, "work");
    // The catalogue keeps the domain name as it was passed ("work"), while GetMachines still finds
    // it as "WORK".
    EXPECT_EQ(cursorWalk(net), std::vector<std::string>{kLanman + std::string("/work/W1")});
    ASSERT_TRUE(net.GetMachines(kLanman, "WORK", names));
    EXPECT_EQ(names, std::vector<std::string>{"W1"});

    // A domain that does not answer leaves its provider without domains.
    net.EnumerateDomain(kLanman, "OLDLAB");
    EXPECT_EQ(catalogue(net), std::vector<std::string>{kLanman + std::string("/")});
    EnumNetCursor cursor;
    // With no machine left, FindFirst has nothing to return.
    EXPECT_FALSE(net.FindFirst(cursor));
    EXPECT_FALSE(net.GetMachines(kLanman, "OLDLAB", names));
    // The provider still exists, so GetDomains succeeds with an empty list. A missing provider
    // would return false instead.
    EXPECT_TRUE(net.GetDomains(kLanman, names));
    EXPECT_TRUE(names.empty());
}

// A browse list that answers in batches: status 234 carries entries too, every batch asks for
// 1000 entries in 32000 bytes, a container whose entries never fit ends, and every enumeration
// opened is closed again.
class BatchedWNet : public platform::NetworkConnections {
public:
    // Entries are handed out in order, batch entries per call.
    struct Container {
        std::vector<platform::NetResource> entries;
        std::size_t batch = 1;  // 0: not even one entry fits, whatever the buffer
    };
    std::map<std::string, Container> containers;  // by remote name; "" lists the providers
    // Maps each handle to its container's key and the index of the next entry to hand out.
    std::map<platform::EnumHandle, std::pair<std::string, std::size_t>> open;
    // Handles count up from 1 and are never reused within a test.
    platform::EnumHandle nextHandle = 1;
    // opened counts successful opens. requests records the count and buffer size of every
    // wnetEnumResource call.
    int opened = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> requests;

    // The connection calls only return fixed nonzero statuses.
    platform::Status wnetAddConnection2(const platform::NetResource&, const std::optional<std::string>&,
                                        const std::optional<std::string>&, std::uint32_t) override {
        return 5;
    }
    platform::Status wnetCancelConnection2(const std::string&, std::uint32_t, bool) override { return 2250; }
    platform::Status wnetGetProviderName(std::uint32_t, std::string&) override { return 1204; }
    platform::Status wnetOpenEnum(std::uint32_t, std::uint32_t, std::uint32_t,
                                  const platform::NetResource* container,
                                  platform::EnumHandle& handle) override {
        // A null container means the root, keyed "". Any key not in containers fails with 53.
        const std::string key = container ? container->remoteName : std::string();
        if (!containers.count(key)) return 53;
        handle = nextHandle++;
        open[handle] = {key, 0};
        ++opened;
        return 0;
    }
    platform::Status wnetEnumResource(platform::EnumHandle handle, std::uint32_t& count,
                                      std::uint32_t bufferSize,
                                      std::vector<platform::NetResource>& entries) override {
        // The request is recorded before anything else, so calls that return no entries are
        // checked too.
        requests.emplace_back(count, bufferSize);
        auto& [key, next] = open.at(handle);
        const Container& c = containers.at(key);
        entries.clear();
        // Past the last entry the call returns kErrorNoMoreItems with count 0.
        if (next >= c.entries.size()) {
            count = 0;
            return platform::kErrorNoMoreItems;
        }
        // A batch of 0 answers kErrorMoreData with no entries on every call, so a caller that only
        // retries would never finish.
        if (c.batch == 0) {
            count = 0;
            return platform::kErrorMoreData;
        }
        while (next < c.entries.size() && entries.size() < c.batch) entries.push_back(c.entries[next++]);
        count = static_cast<std::uint32_t>(entries.size());
        return next < c.entries.size() ? platform::kErrorMoreData : 0;
    }
    platform::Status wnetCloseEnum(platform::EnumHandle handle) override {
        // Closing an unknown or already closed handle returns 6. Each success removes the handle
        // from open.
        return open.erase(handle) ? 0 : 6;
    }
    platform::Status wnetGetLastError(std::uint32_t&, std::string&, std::string&) override { return 0; }
};

// Only remoteName is set; every other field keeps its default.
platform::NetResource entry(const std::string& name) {
    platform::NetResource r;
    r.remoteName = name;
    return r;
}

TEST_F(EnumNetTest, BatchesWithMoreDataAreProcessedAndEveryHandleIsClosed) {
    BatchedWNet wnet;
    wnet.containers[""] = {{entry("NET")}, 1};
    wnet.containers["NET"] = {{entry("CORP"), entry("WORK")}, 1};
    wnet.containers["CORP"] = {{entry("\\\\A"), entry("\\\\B"), entry("\\\\C")}, 2};
    wnet.containers["WORK"] = {{entry("\\\\W")}, 1};
    wnet.containers["HUGE"] = {{entry("\\\\H")}, 0};
    // HUGE is appended after the initialiser, so NET lists CORP, WORK and HUGE in that order.
    wnet.containers["NET"].entries.push_back(entry("HUGE"));
    auto& lab = lab_.platform();
    // The lab's parts are reused except for the network connections, which become the batched
    // fake.
    platform::Platform platform{lab.registry, lab.services, lab.netapi, lab.security, wnet,
                                lab.icmp,     lab.resolver, lab.wmi,    lab.files,    lab.local};
    platform::ScopedPlatform scope(platform);

    ZynEnumNet net;
    net.Enumerate(ZynEnumNet::kMachineLevel);

    // The leading backslashes of the machine names are stripped, and CORP's two batches are joined
    // in order.
    EXPECT_EQ(catalogue(net),
              (std::vector<std::string>{"NET/CORP/A", "NET/CORP/B", "NET/CORP/C", "NET/WORK/W"}));
    EXPECT_EQ(net.MachineCount(), 4);
    // HUGE answers "more data" without an entry for ever: it is given up as empty.
    EXPECT_EQ(wnet.opened, 5);
    // Giving up on HUGE is logged with the system text for status 234.
    EXPECT_NE(logText().find("Error,Error in TZynEnumNet.InternalEnumerate = " + SystemMessageText(234)),
              std::string::npos);
    // Every handle that was opened was also closed.
    EXPECT_TRUE(wnet.open.empty());
    // Every request, whatever its container or batch, asked for 1000 entries in 32000 bytes.
    for (const auto& [count, size] : wnet.requests) {
        EXPECT_EQ(count, 1000u);
        EXPECT_EQ(size, 32000u);
    }
}

TEST_F(EnumNetTest, LabBatchesOfOneEntryGiveTheSameCatalogue) {
    // browseBatch 1 makes the lab hand out one entry per call. The walk must still match the
    // unbatched order.
    lab_.labJson()["browseBatch"] = 1;
    lab_.labJson()["browse"] = json::array(
        {{{"provider", kLanman}, {"domains", {{{"name", "CORP"}, {"machines", {"PC01", "PC02", "PC03"}}}}}}});
    platform::ScopedPlatform scope(lab_.platform());
    ZynEnumNet net;
    net.Enumerate(ZynEnumNet::kMachineLevel);
    EXPECT_EQ(cursorWalk(net), (std::vector<std::string>{kLanman + std::string("/CORP/PC01"),
                                                         kLanman + std::string("/CORP/PC02"),
                                                         kLanman + std::string("/CORP/PC03")}));
}

}  // namespace
}  // namespace qs::zyn
