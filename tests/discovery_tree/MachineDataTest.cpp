/*
 * Checks the machine-data helpers. It covers how option switches, held in an options table or a
 * comma list, fold into one DataContent bit value, and how texts are cut to the character width of
 * their column. It also checks that a new machine table has its columns, types and captions in the
 * declared order. The list parser must refuse an unknown entry by throwing with that entry,
 * upper-cased, in the message.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "discovery/MachineData.h"

namespace qs::discovery {
namespace {

TEST(MachineDataTest, OptionsValueIsBasePlusEveryOptionSwitchedOn) {
    zyn::MemTable options = NewOptionsTable();
    EXPECT_EQ(OptionsValue(options), DataContent::Base) << "no record reads as all off";

    // Clearing every option first leaves only Base and the two options switched on below in the
    // expected value.
    SetAllOptions(options, false);
    options.setValue(0, options.requireField("dcIPAddress"), true);
    options.setValue(0, options.requireField("dcUseWMI"), true);
    EXPECT_EQ(OptionsValue(options), 0x40005u);

    SetAllOptions(options, true);
    EXPECT_EQ(OptionsValue(options), kAllOptionsValue);
    EXPECT_EQ(OptionsValue(options) & DataContent::Unreachable, 0u) << "no option may mark a machine red";
}

TEST(MachineDataTest, OptionsValueFromListAcceptsNamesWithOrWithoutPrefix) {
    const struct {
        const char* list;
        std::uint32_t value;
    } cases[] = {
        {"", bits(DataContent::Base)},
        {"dcIPAddress,processor", DataContent::Base | DataContent::IPAddress | DataContent::Processor},
        {" dcostype , ", DataContent::Base | DataContent::OSType},
        {"all", kAllOptionsValue},
        {"UseWMI,InstalledApps", DataContent::Base | DataContent::UseWMI | DataContent::InstalledApps},
    };
    // Names match with or without the dc prefix and in any case, blanks around entries and empty
    // entries are skipped, and all switches every option on.
    for (const auto& c : cases) EXPECT_EQ(OptionsValueFromList(c.list), c.value) << c.list;

    try {
        OptionsValueFromList("dcIPAddress,dcPrinters");
        FAIL() << "an unknown option must be refused";
    } catch (const std::invalid_argument& e) {
        // The message names the refused entry upper-cased, not as it was typed.
        EXPECT_NE(std::string(e.what()).find("DCPRINTERS"), std::string::npos) << e.what();
    }
}

TEST(MachineDataTest, TextsAreCutToTheirFieldsByCharacters) {
    EXPECT_EQ(CutToField(colMachineName, std::string(61, 'A')), std::string(60, 'A'));
    // The address column holds 20 characters: the 15 of the address, then the space and four
    // letters of the next word.
    EXPECT_EQ(CutToField(colIPAddress, "192.168.100.200 extra text"), "192.168.100.200 extr");
    // Two-byte letters: 60 characters are 120 bytes, and no letter is split.
    std::string accented;
    for (int i = 0; i < 61; ++i) accented += "\xC3\xA9";
    EXPECT_EQ(CutToField(colDomainName, accented), accented.substr(0, 120));
    const std::string apps(5000, 'x');
    EXPECT_EQ(CutToField(colInstalledApps, apps), apps) << "the memo has no width";
}

TEST(MachineDataTest, TableHasTheFieldsInOrderWithTheirCaptions) {
    const zyn::MemTable table = NewMachineDataTable();
    // ASSERT rather than EXPECT, because the checks below index fields by column constant and
    // would read past the end of a shorter list.
    ASSERT_EQ(table.fieldCount(), static_cast<std::size_t>(kMachineColumnCount));
    EXPECT_EQ(table.fields()[colID].type, zyn::FieldType::AutoInc);
    EXPECT_FALSE(table.fields()[colNode].visible);
    EXPECT_EQ(table.fields()[colScanDate].type, zyn::FieldType::Date);
    EXPECT_EQ(table.fields()[colInstalledApps].type, zyn::FieldType::Memo);
    for (const auto& row : kMachineDataRows) EXPECT_EQ(table.fields()[row.column].label(), row.caption);
}

}  // namespace
}  // namespace qs::discovery
