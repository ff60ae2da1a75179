/*
 * Drives the machine-tree commands against an in-memory table and tree. It covers the enabling
 * rules that map selection, page and busy state to command flags, and the commands that add,
 * rename, delete, describe, unmark, edit, clear and export machines. CommandsTest builds five
 * records, rebuilds the tree from them and installs a lab platform and a scripted dialog
 * presenter. Each command's questions are answered from a queue, and every dialog it shows is
 * recorded for checking. The logged-on-user lookup runs against lab computers whose registry and
 * session are set per machine.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "discovery/MachineTreeCommands.h"
#include "discovery_tree/TreeFixture.h"
#include "support/LabFixture.h"
#include "support/TestDirectory.h"
#include "zyn/Dialogs.h"

namespace qs::discovery {
namespace {

using test::addRecord;
using test::childTexts;
using test::machineNames;
using test::nodeAt;

// ---------------------------------------------------------------------------------------------
// Enabling rules

using Flag = bool CommandStates::*;

// Each case checks only the flags it names, as pointers to CommandStates members, so one table can
// state a few expectations per input without listing every flag.
struct RuleCase {
    const char* what;
    CommandInputs inputs;
    std::vector<std::pair<Flag, bool>> expected;
};

// Builds inputs for a selection whose first node has the given image; tableEmpty is cleared so the
// empty-table rules apply only in the case that sets it back.
CommandInputs selected(int image, std::size_t count = 1, bool children = false) {
    CommandInputs in;
    in.selectedCount = count;
    in.firstImage = image;
    in.firstHasChildren = children;
    in.tableEmpty = false;
    return in;
}

TEST(MachineTreeCommandsTest, EnablingRulesFollowSelectionPageAndBusyState) {
    // No selection: only tableEmpty is set, and every other input keeps its default.
    CommandInputs nothing;
    nothing.tableEmpty = false;
    CommandInputs inactive = selected(kImageMachine);
    inactive.pageActive = false;
    CommandInputs scanning = selected(kImageDomain);
    scanning.enumerationRunning = true;
    CommandInputs acting = selected(kImageMachine);
    acting.actionRunning = true;
    CommandInputs emptyTable = selected(kImageProvider);
    emptyTable.tableEmpty = true;

    // Taken together: providers and a single domain enable fetching, but a second domain disables
    // it. A running scan keeps cancelPane on while turning idle controls and context actions off,
    // and a running action turns both off. A red machine loses editing and gains unmarking and
    // deletion.
    const RuleCase cases[] = {
        {"provider",
         selected(kImageProvider),
         {{&CommandStates::deleteMachines, false},
          {&CommandStates::addDescription, false},
          {&CommandStates::fetchNew, true},
          {&CommandStates::haveAdminRights, true},
          {&CommandStates::renameMachine, true}}},
        {"one domain",
         selected(kImageDomain),
         {{&CommandStates::fetchNew, true},
          {&CommandStates::fetchCustom, true},
          {&CommandStates::contextFetchNew, true},
          {&CommandStates::currentLoggedOnUser, false}}},
        {"two domains", selected(kImageDomain, 2), {{&CommandStates::fetchNew, false}}},
        {"domain while scanning",
         scanning,
         {{&CommandStates::fetchNew, true},
          {&CommandStates::contextFetchNew, false},
          {&CommandStates::contextMachineNamesToText, false},
          {&CommandStates::contextPrint, false},
          {&CommandStates::idleControls, false},
          {&CommandStates::cancelPane, true}}},
        {"action running",
         acting,
         {{&CommandStates::idleControls, false}, {&CommandStates::cancelPane, false}}},
        {"red machine",
         selected(kImageRedMachine),
         {{&CommandStates::editData, false},
          {&CommandStates::currentLoggedOnUser, false},
          {&CommandStates::removeRedMark, true},
          {&CommandStates::deleteMachines, true},
          {&CommandStates::haveAdminRights, false},
          {&CommandStates::addActiveMachinesToQueue, false}}},
        {"live machine with rows",
         selected(kImageMachine, 1, true),
         {{&CommandStates::editData, true},
          {&CommandStates::currentLoggedOnUser, true},
          {&CommandStates::removeRedMark, false},
          {&CommandStates::fetchNew, false}}},
        {"live machine without rows", selected(kImageMachine), {{&CommandStates::editData, false}}},
        {"two machines",
         selected(kImageMachine, 2, true),
         {{&CommandStates::currentLoggedOnUser, false}, {&CommandStates::editData, true}}},
        {"installed apps first", selected(kImageInstalledApps), {{&CommandStates::haveAdminRights, false}}},
        {"data row first", selected(kImageNone), {{&CommandStates::haveAdminRights, true}}},
        {"nothing selected",
         nothing,
         {{&CommandStates::expandAll, true},
          {&CommandStates::printMachineList, true},
          {&CommandStates::clearTree, false},
          {&CommandStates::renameMachine, false},
          {&CommandStates::allMachinesToText, false},
          {&CommandStates::displayRedMachines, false},
          {&CommandStates::refreshAll, true},
          {&CommandStates::addMachines, true},
          {&CommandStates::idleControls, true}}},
        {"page not active",
         inactive,
         {{&CommandStates::addMachines, false},
          {&CommandStates::deleteMachines, false},
          {&CommandStates::expandAll, false},
          {&CommandStates::clearTree, false},
          {&CommandStates::addDescription, true},
          {&CommandStates::addMachinesViaIpRange, true}}},
        {"empty table",
         emptyTable,
         {{&CommandStates::clearTree, false},
          {&CommandStates::collapseAll, false},
          {&CommandStates::displayRedMachines, false},
          {&CommandStates::connectedMachinesToText, true}}},
    };
    // The states are computed once per case, and a failure reports the case name with the check
    // index so it points at one entry of the table above.
    for (const auto& c : cases) {
        const CommandStates states = CommandStatesFor(c.inputs);
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(states.*(c.expected[i].first), c.expected[i].second) << c.what << ", check " << i;
    }
}

// Lets a test report the data as busy at will, as when a scan owns the table; the commands read it
// to turn cancelPane on and to refuse deletion.
class BusyData : public EnumTreeListData {
public:
    bool IsBusy() const override { return busy; }
    bool busy = false;
};

// P > WORK > {PC01 (live, address row), PC02 (red), PC03 (live)} ; Q > WORK2 > PC07 ; P > LAB > PC07
class CommandsTest : public ::testing::Test {
protected:
    // Records go in as rows 0 to 4 in this order, and the checks index them so: 0 is PC01, 1 is
    // PC02, 2 is PC03, 3 is PC07 of Q/WORK2 and 4 is PC07 of P/LAB. PC07 sits under two domains so
    // renames and duplicates can be shown to stay within one domain.
    CommandsTest() {
        addRecord(data, "P", "WORK", "PC01", DataContent::Base | DataContent::IPAddress,
                  {{colIPAddress, std::string("10.0.0.1")}});
        addRecord(data, "P", "WORK", "PC02",
                  DataContent::Base | DataContent::Unreachable | DataContent::IPAddress,
                  {{colIPAddress, std::string("10.0.0.2")}});
        addRecord(data, "P", "WORK", "PC03");
        addRecord(data, "Q", "WORK2", "PC07");
        addRecord(data, "P", "LAB", "PC07");
        // The tree is built once after all records exist, so node lookups through at() find every
        // machine.
        data.RebuildTree();
    }
    // The platform scope is created per test, after lab_ exists; the optional lets it be emplaced
    // here rather than in the member list.
    void SetUp() override { scope_.emplace(lab_.platform()); }
    NodeId at(const std::vector<std::string>& path) const { return nodeAt(data.machineTree(), path); }
    MachineTree& tree() { return data.machineTree(); }
    zyn::MemTable& table() { return data.machineTable(); }
    // Queues a reply for the next question dialog; a reply no dialog takes stays queued for a
    // later call.
    void answer(zyn::DialogButton button) { presenter_.push({button, false}); }
    std::vector<zyn::DialogRequest> dialogs() const { return presenter_.requests(); }

    BusyData data;
    qs::test::LabFixture lab_;
    std::optional<platform::ScopedPlatform> scope_;
    zyn::ScriptedDialogPresenter presenter_;
    // Declared after presenter_, so the presenter exists before it is installed and is uninstalled
    // before the presenter is destroyed.
    zyn::ScopedDialogPresenter installed_{presenter_};
};

TEST_F(CommandsTest, StatesComeFromTheTreeWithTheFocusedNode) {
    ASSERT_TRUE(tree().select(at({"P", "WORK", "PC01"})));
    CommandStates states = RefreshCommandStates(data, true, false);
    EXPECT_EQ(states.focusedMachineNode, at({"P", "WORK", "PC01"}));
    EXPECT_TRUE(states.editData) << "PC01 has an address row";
    // PC03 was added without data rows, so the same selection yields editData false.
    ASSERT_TRUE(tree().select(at({"P", "WORK", "PC03"})));
    EXPECT_FALSE(RefreshCommandStates(data, true, false).editData);
    // With the data busy, cancelPane turns on and the idle controls turn off.
    data.busy = true;
    states = RefreshCommandStates(data, true, false);
    EXPECT_TRUE(states.cancelPane);
    EXPECT_FALSE(states.idleControls);
}

TEST_F(CommandsTest, AddMachinesManuallyAddsUpperCaseLinesAsLiveMachines) {
    // The whitespace-only middle line is skipped and both names are upper-cased, so two machines
    // are added and sort after PC01 to PC03.
    const auto result = AddMachinesManually(data, "pc10\n   \r\nPc11\n", "P", "WORK");
    ASSERT_TRUE(result.accepted);
    ASSERT_EQ(result.added.size(), 2u);
    EXPECT_EQ(childTexts(tree(), at({"P", "WORK"})),
              (std::vector<std::string>{"PC01", "PC02", "PC03", "PC10", "PC11"}));
    const NodeId pc10 = at({"P", "WORK", "PC10"});
    EXPECT_EQ(tree().image(pc10), kImageMachine);
    EXPECT_EQ(tree().childCount(pc10), 0u);
    const auto row = data.RowOfId(result.ids[0]);
    ASSERT_TRUE(row);
    // A manually added machine has DataContentFlag 0, and its record stores its new node handle in
    // colNode.
    EXPECT_EQ(std::get<std::int64_t>(table().value(*row, colDataContentFlag)), 0);
    EXPECT_EQ(std::get<std::int64_t>(table().value(*row, colNode)), pc10);
    const double now = NowAsOleDateTime();
    // Dates are OLE days, so a tolerance of 1.0 / 24 allows one hour between the stored time and
    // now.
    EXPECT_NEAR(std::get<double>(table().value(*row, colLastUpdateDateTime)), now, 1.0 / 24);
    EXPECT_TRUE(dialogs().empty());

    // A domain not yet in the tree is created under the provider instead of being refused.
    EXPECT_TRUE(AddMachinesManually(data, "NEWONE", "P", "NEWDOM").accepted);
    EXPECT_NE(at({"P", "NEWDOM", "NEWONE"}), kNoNode);
}

TEST_F(CommandsTest, AddMachinesManuallyRefusesDuplicatesAndBadNamesWithoutAddingAnything) {
    // Each case either adds one record, or is refused, adds nothing and shows exactly one dialog
    // with the given caption and message.
    const struct {
        const char* what;
        const char* names;
        const char* provider;
        const char* domain;
        bool accepted;
        AddRefusal refusal;
        const char* caption;
        const char* message;
    } cases[] = {
        {"existing machine", "PC20\npc01", "P", "WORK", false, AddRefusal::Duplicate,
         "Duplicate Machine Name", "Machine WORK/PC01 already exists."},
        {"typed twice", "PC20\nPC20", "P", "WORK", false, AddRefusal::Duplicate, "Duplicate Machine Name",
         "Machine WORK/PC20 already exists."},
        {"a path, not a name", "PC20\n..\\SERVER", "P", "WORK", false, AddRefusal::InvalidName,
         "Invalid Machine Name", "Invalid machine name: ..\\SERVER\r"},
        {"same name, other provider", "PC01", "Q", "WORK", true, AddRefusal::None, nullptr, nullptr},
        {"same name, other domain case", "PC01", "P", "work", true, AddRefusal::None, nullptr, nullptr},
    };
    // Records from accepted cases stay in the table, so counts are compared with the values taken
    // just before each call.
    for (const auto& c : cases) {
        const std::size_t before = table().recordCount();
        const std::size_t dialogsBefore = dialogs().size();
        // Machine names are compared after upper-casing, so pc01 collides with PC01 and a name
        // typed twice collides with itself. Another provider, or the domain typed in other case,
        // counts as a separate place and is accepted.
        const auto result = AddMachinesManually(data, c.names, c.provider, c.domain);
        EXPECT_EQ(result.accepted, c.accepted) << c.what;
        EXPECT_EQ(result.refusal, c.refusal) << c.what;
        if (c.accepted) {
            EXPECT_EQ(table().recordCount(), before + 1) << c.what;
            continue;
        }
        EXPECT_EQ(table().recordCount(), before) << c.what;
        // PC20 is valid in every refused case yet must not appear: a refusal discards the whole
        // list, not only the bad line.
        EXPECT_EQ(at({"P", "WORK", "PC20"}), kNoNode) << c.what;
        ASSERT_EQ(dialogs().size(), dialogsBefore + 1) << c.what;
        EXPECT_EQ(dialogs().back().caption, c.caption) << c.what;
        EXPECT_EQ(dialogs().back().message, c.message) << c.what;
    }
}

TEST_F(CommandsTest, AddDialogStartsWithTheFocusedMachinesNetwork) {
    ASSERT_TRUE(tree().select(at({"Q", "WORK2", "PC07"})));
    // With a machine focused, the defaults take its provider and domain, and its record, here row
    // 3, becomes the table's current record.
    auto defaults = PrepareAddMachines(data, "Microsoft Windows Network");
    EXPECT_EQ(defaults.provider, "Q");
    EXPECT_EQ(defaults.domain, "WORK2");
    EXPECT_EQ(defaults.providers, (std::vector<std::string>{"P", "Q"}));
    // Domains come in the order their first record was added, not sorted.
    EXPECT_EQ(defaults.domains, (std::vector<std::string>{"WORK", "WORK2", "LAB"}));
    EXPECT_EQ(table().recNo(), 3u) << "the focused machine's record is current";

    tree().clearSelection();
    // With nothing selected, the given network name becomes the default provider and is appended
    // to the provider list, and the domain is left empty.
    defaults = PrepareAddMachines(data, "Microsoft Windows Network");
    EXPECT_EQ(defaults.provider, "Microsoft Windows Network");
    EXPECT_EQ(defaults.domain, "");
    EXPECT_EQ(defaults.providers.back(), "Microsoft Windows Network");

    // Line breaks are kept and each name is upper-cased.
    EXPECT_EQ(UpperCaseNames("pc01\nSrv-a"), "PC01\nSRV-A");
}

TEST_F(CommandsTest, RenameChangesTheFieldOfTheNodesLevel) {
    // Domain: every record of that name, under every provider.
    addRecord(data, "Q", "work", "PC30");
    // The record just added, row 5, is under Q with its domain in small letters, yet the rename of
    // P/WORK reaches it, so the match ignores both provider and case.
    ASSERT_TRUE(RenameNode(data, at({"P", "WORK"}), std::string("LAB2")));
    EXPECT_EQ(std::get<std::string>(table().value(5, colDomainName)), "LAB2");
    EXPECT_EQ(std::get<std::string>(table().value(0, colDomainName)), "LAB2");
    EXPECT_NE(at({"P", "LAB2"}), kNoNode);

    // Machine: upper case, only that machine of that domain.
    ASSERT_TRUE(RenameNode(data, at({"P", "LAB", "PC07"}), std::string("pc08")));
    // Row 4 is the LAB machine and takes the upper-cased name; row 3 matched the caption but lies
    // under another domain.
    EXPECT_EQ(std::get<std::string>(table().value(4, colMachineName)), "PC08");
    EXPECT_EQ(std::get<std::string>(table().value(3, colMachineName)), "PC07")
        << "PC07 of WORK2 is another computer";
    EXPECT_NE(at({"P", "LAB", "PC08"}), kNoNode);

    // Provider.
    ASSERT_TRUE(RenameNode(data, at({"Q"}), std::string("Other Network")));
    // Row 3 is Q's only original record, so it shows the provider rename.
    EXPECT_EQ(std::get<std::string>(table().value(3, colProviderName)), "Other Network");

    // Cancelled, empty, or a data row: nothing.
    const auto before = machineNames(table());
    // A cancelled prompt (nullopt), an empty name and a data-row node return false without a
    // dialog; only the path-like name shows one, as the count of one below confirms.
    EXPECT_FALSE(RenameNode(data, at({"P", "LAB", "PC08"}), std::nullopt));
    EXPECT_FALSE(RenameNode(data, at({"P", "LAB", "PC08"}), std::string()));
    EXPECT_FALSE(RenameNode(data, at({"P", "LAB2", "PC01", "IP Address"}), std::string("X")));
    EXPECT_FALSE(RenameNode(data, at({"P", "LAB", "PC08"}), std::string("..\\SERVER\\C$")));
    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(dialogs()[0].caption, "Invalid Machine Name");
    EXPECT_EQ(machineNames(table()), before);
    // The data row still exists, so the refused renames left the tree untouched as well as the
    // table.
    EXPECT_NE(at({"P", "LAB2", "PC01", "IP Address"}), kNoNode);
}

TEST_F(CommandsTest, DeleteAsksFirstAndRemovesLastSelectedFirst) {
    ASSERT_TRUE(tree().select(at({"P", "WORK", "PC01"})));
    ASSERT_TRUE(tree().addToSelection(at({"P", "LAB", "PC07"})));

    // Answering No stops deletion after one question, and all five records remain.
    answer(zyn::DialogButton::No);
    EXPECT_EQ(DeleteSelectedMachines(data), 0u);
    EXPECT_EQ(table().recordCount(), 5u);
    ASSERT_EQ(dialogs().size(), 1u);
    EXPECT_EQ(dialogs()[0].message, "Delete selected items?");
    EXPECT_EQ(dialogs()[0].caption, "Delete itmes");

    // While busy, the command returns before asking, so the Yes queued next is not taken here and
    // answers the call after busy is cleared.
    data.busy = true;
    answer(zyn::DialogButton::Yes);
    EXPECT_EQ(DeleteSelectedMachines(data), 0u) << "nothing while a scan owns the table";
    EXPECT_EQ(dialogs().size(), 1u) << "not even the question";
    data.busy = false;

    // Both selected machines go; LAB loses its only machine and disappears, and the selection is
    // left empty.
    EXPECT_EQ(DeleteSelectedMachines(data), 2u);
    EXPECT_EQ(machineNames(table()), (std::vector<std::string>{"PC02", "PC03", "PC07"}));
    EXPECT_EQ(at({"P", "LAB"}), kNoNode);
    EXPECT_TRUE(tree().selection().empty());

    // A selected provider is not a machine, so even after Yes nothing is deleted.
    ASSERT_TRUE(tree().select(at({"P"})));
    answer(zyn::DialogButton::Yes);
    EXPECT_EQ(DeleteSelectedMachines(data), 0u) << "a provider is no machine";
    EXPECT_EQ(table().recordCount(), 3u);
}

TEST_F(CommandsTest, DescriptionsAndRedMarks) {
    ASSERT_TRUE(tree().select(at({"P", "WORK", "PC01"})));
    ASSERT_TRUE(tree().addToSelection(at({"P", "WORK", "PC02"})));
    // A cancelled prompt changes nothing and returns 0; a text is written to every selected
    // machine's record and shown as the node's value.
    EXPECT_EQ(SetDescriptionOfSelected(data, std::nullopt), 0u);
    EXPECT_EQ(SetDescriptionOfSelected(data, std::string("Front desk")), 2u);
    EXPECT_EQ(std::get<std::string>(table().value(1, colDescription)), "Front desk");
    EXPECT_EQ(tree().value(at({"P", "WORK", "PC01"})), "Front desk");

    // Only PC02 of the two selected machines is red, so one mark is removed: its image turns live
    // and the Unreachable bit is cleared, leaving Base and IPAddress.
    EXPECT_EQ(RemoveRedMark(data), 1u);
    const NodeId pc02 = at({"P", "WORK", "PC02"});
    EXPECT_EQ(tree().image(pc02), kImageMachine);
    EXPECT_EQ(std::get<std::int64_t>(table().value(1, colDataContentFlag)),
              DataContent::Base | DataContent::IPAddress);
    EXPECT_EQ(tree().childCount(pc02), 0u) << "no rows until the node is built again";
    // Rebuilding gives the machine a new handle, frees the old one and stores the new handle in
    // colNode. The rows are rebuilt from the record: the stored address and a Scan Date row
    // without a value.
    const NodeId rebuilt = RebuildMachineNode(data, pc02);
    EXPECT_FALSE(tree().valid(pc02));
    EXPECT_EQ(childTexts(tree(), rebuilt), (std::vector<std::string>{"IP Address=10.0.0.2", "Scan Date"}));
    EXPECT_EQ(std::get<std::int64_t>(table().value(1, colNode)), rebuilt);
}

TEST_F(CommandsTest, EditDataChangesOnlyItemsThatHaveAText) {
    const NodeId pc01 = at({"P", "WORK", "PC01"});
    // A live machine gets 16 editors in a fixed order, with the memory editor at index 12
    // disabled; a red machine gets none.
    const auto editors = EditDataEditors(data, pc01);
    ASSERT_EQ(editors.size(), 16u);
    EXPECT_STREQ(editors[0].caption, "IP Address");
    EXPECT_TRUE(editors[0].enabled);
    EXPECT_STREQ(editors[12].caption, "Total Physical Memory");
    EXPECT_FALSE(editors[12].enabled);
    EXPECT_TRUE(EditDataEditors(data, at({"P", "WORK", "PC02"})).empty()) << "a red machine has no editor";

    // A non-empty processor text makes the whole edit throw before any field is stored, so the
    // address keeps its old value and the node stays valid.
    EXPECT_THROW(ApplyEditData(data, pc01, {{colIPAddress, "10.0.0.9"}, {colProcessor, "x86"}}),
                 std::invalid_argument);
    EXPECT_EQ(std::get<std::string>(table().value(0, colIPAddress)), "10.0.0.1") << "nothing is stored";
    EXPECT_TRUE(tree().valid(pc01));

    // With the processor text empty the edit goes through, and the machine node is rebuilt under
    // the same domain with a new handle showing the new address.
    const NodeId fresh = ApplyEditData(data, pc01, {{colIPAddress, "10.0.0.9"}, {colProcessor, ""}});
    EXPECT_FALSE(tree().valid(pc01));
    EXPECT_EQ(childTexts(tree(), fresh), (std::vector<std::string>{"IP Address=10.0.0.9", "Scan Date"}));
    EXPECT_EQ(tree().parent(fresh), at({"P", "WORK"}));

    table().setValue(0, colScanDate, 39448.0);
    const NodeId dated = RebuildMachineNode(data, fresh);
    // A date that does not exist is refused with invalid_argument; a valid one is stored and shown
    // back as typed.
    EXPECT_THROW(ApplyEditData(data, dated, {{colScanDate, "31/02/2008"}}), std::invalid_argument);
    const NodeId redated = ApplyEditData(data, dated, {{colScanDate, "02/01/2008"}});
    EXPECT_EQ(childTexts(tree(), redated).back(), "Scan Date=02/01/2008");
}

TEST_F(CommandsTest, ClearAsksFirst) {
    // Answering No keeps all five records; Yes empties both table and tree, and both questions are
    // recorded in order.
    answer(zyn::DialogButton::No);
    EXPECT_FALSE(ClearMachines(data));
    EXPECT_EQ(table().recordCount(), 5u);
    answer(zyn::DialogButton::Yes);
    EXPECT_TRUE(ClearMachines(data));
    EXPECT_EQ(table().recordCount(), 0u);
    EXPECT_TRUE(tree().empty());
    ASSERT_EQ(dialogs().size(), 2u);
    EXPECT_EQ(dialogs()[1].message, "Continue clearing all data?");
    EXPECT_EQ(dialogs()[1].caption, "Clearing Data");
}

// File tests run inside a FolderTest folder; path() and read() address files in it.
class NamesFileTest : public qs::test::FolderTest {
protected:
    NamesFileTest() : FolderTest("qs-names") {}
};

TEST_F(NamesFileTest, ConnectedSelectedLeavesRedMachinesOut) {
    EnumTreeListData data;
    addRecord(data, "P", "WORK", "PC01");
    addRecord(data, "P", "WORK", "PC02", DataContent::Base | DataContent::Unreachable);
    addRecord(data, "P", "WORK", "PC03");
    data.RebuildTree();
    ASSERT_TRUE(data.machineTree().select(nodeAt(data.machineTree(), {"P", "WORK"})));
    // With the domain selected, the list holds its machines: false leaves the red PC02 out and
    // true keeps it.
    EXPECT_EQ(MachineNamesToText(data, false), (std::vector<std::string>{"PC01", "PC03"}));
    const auto all = MachineNamesToText(data, true);
    EXPECT_EQ(all, (std::vector<std::string>{"PC01", "PC02", "PC03"}));
    // Each name is written on its own line ending in CR LF, the last one included.
    WriteMachineNamesFile(all, path("names.txt"));
    EXPECT_EQ(read("names.txt"), "PC01\r\nPC02\r\nPC03\r\n");
}

// Builds registry export text for the Winlogon key with the given default user and the domain
// CORP.
std::string winlogon(const std::string& user) {
    return "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon]\n"
           "\"DefaultUserName\"=\"" +
           user + "\"\n\"DefaultDomainName\"=\"CORP\"\n";
}

TEST(CurrentUserTest, TextNamesUserDomainAndSidOrSaysItCannot) {
    qs::test::LabFixture lab;
    // PC01 has both the registry values and a logged-on session with a SID. PC02 has only the
    // registry values and NOSUCHPC is not in the lab, so both of them yield the same refusal text.
    lab.computer("PC01").reg(winlogon("jdoe")).loggedOn("CORP\\jdoe", qs::test::LabFixture::corpSid(1106));
    lab.computer("PC02").reg(winlogon("jdoe"));
    platform::ScopedPlatform scope(lab.platform());
    // Each field is on its own CR-separated line with a leading space.
    EXPECT_EQ(CurrentUserText("PC01"),
              " User: jdoe\r Domain: CORP\r SID: " + qs::test::LabFixture::corpSid(1106));
    EXPECT_EQ(CurrentUserText("PC02"), "Unable to access current logged on user information!");
    EXPECT_EQ(CurrentUserText("NOSUCHPC"), "Unable to access current logged on user information!");

    EnumTreeListData data;
    addRecord(data, "P", "CORP", "PC01");
    data.RebuildTree();
    zyn::ScriptedDialogPresenter presenter;
    zyn::ScopedDialogPresenter installed(presenter);
    // With nothing selected, the result is empty and no dialog is shown, as the single request
    // counted later confirms.
    EXPECT_EQ(ShowCurrentUser(data), "") << "nothing selected";
    ASSERT_TRUE(data.machineTree().select(nodeAt(data.machineTree(), {"P", "CORP", "PC01"})));
    // The dialog carries the same text as the direct lookup, with an information icon.
    EXPECT_EQ(ShowCurrentUser(data), CurrentUserText("PC01"));
    ASSERT_EQ(presenter.requests().size(), 1u);
    EXPECT_EQ(presenter.requests()[0].message, CurrentUserText("PC01"));
    EXPECT_EQ(presenter.requests()[0].icon, zyn::DialogIcon::Information);
}

}  // namespace
}  // namespace qs::discovery
