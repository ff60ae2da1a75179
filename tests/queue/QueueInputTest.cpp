/*
 * Unit tests for the queue input helpers. AddMachinesByName turns typed text into rows,
 * ParseInetAddress and DottedAddress convert IPv4 text, and AddAddressRange with AddressRangeSize
 * expands a range into rows. Rejected input throws QueueInputError with a caption and a text, or
 * LargeRangeError with the address count. The tests check that a rejected call leaves the queue's
 * rows untouched.
 */
#include <gtest/gtest.h>

#include "queue/QueueInput.h"

using namespace qs::queue;

namespace {

// Collects the machine names in row order for whole-list comparisons.
std::vector<std::string> machines(const MachineQueue& queue) {
    std::vector<std::string> names;
    for (const QueueRow& r : queue.rows()) names.push_back(r.machine);
    return names;
}

}  // namespace

TEST(TypedNamesTest, LinesBecomeUpperCaseRowsWithTheirBlanks) {
    MachineQueue queue;
    // Lines split at \n with the \r dropped. Lines that are empty or only whitespace, such as "
    // " and "\t", add nothing, so five lines give 3 rows.
    EXPECT_EQ(
        AddMachinesByName(queue, kDefaultProvider, "work", "pc01\r\n pc02 \r\n\r\n   \r\n\t\nPc03", false),
        3u);
    // Only empty lines are skipped; the spaces around pc02 stay in its name.
    EXPECT_EQ(machines(queue), (std::vector<std::string>{"PC01", " PC02 ", "PC03"}));
    const QueueRow first = queue.row(0);
    EXPECT_EQ(first.provider, kDefaultProvider);
    EXPECT_EQ(first.domain, "WORK");
    // Typed names are queued as online, with an empty operating system and description.
    EXPECT_EQ(first.status, kStatusOnline);
    EXPECT_EQ(first.operatingSystem, "");
    EXPECT_EQ(first.descriptions, "");
    EXPECT_EQ(queue.table().recNo(), 0u);

    // No duplicate test; the box empties the queue first.
    AddMachinesByName(queue, kDefaultProvider, "WORK", "pc01", false);
    // PC01 is appended a second time, giving 4 rows.
    EXPECT_EQ(queue.rowCount(), 4u);
    // The last argument empties the queue before adding.
    AddMachinesByName(queue, kDefaultProvider, "WORK", "pc09", true);
    EXPECT_EQ(machines(queue), std::vector<std::string>{"PC09"});
}

TEST(TypedNamesTest, MissingFieldsAndBadNamesAddNothing) {
    MachineQueue queue;
    // A seeded row lets each failure prove that it neither added nor emptied anything.
    queue.AppendQueueRow(kDefaultProvider, "D", "KEEP", kStatusUnknown, "", "");
    // An empty provider, domain or name text each fail the same way, even with emptying asked for.
    for (const auto& [provider, domain, names] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"", "WORK", "pc01"}, {kDefaultProvider, "", "pc01"}, {kDefaultProvider, "WORK", ""}}) {
        try {
            AddMachinesByName(queue, provider, domain, names, true);
            FAIL() << "accepted";
        } catch (const QueueInputError& e) {
            EXPECT_EQ(e.caption(), "Required Fields Missing");
            EXPECT_EQ(e.text(), "Please fill required fiels!\r");
        }
    }
    // In each text at least one line is rejected, so the whole call throws even where pc01 would
    // be valid, and no line is added.
    for (const std::string& bad :
         std::vector<std::string>{"pc01\n..\\..\\x", "pc01\nsrv\\share", "pc01\nC:", std::string(61, 'a'),
                                  "pc01\n\\\\", "\\\\  \npc01", "//"}) {
        EXPECT_THROW(AddMachinesByName(queue, kDefaultProvider, "WORK", bad, true), QueueInputError) << bad;
    }
    EXPECT_EQ(machines(queue), std::vector<std::string>{"KEEP"});
}

TEST(InetAddressTest, ReadsAddressesAsTheSocketsParserDoes) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> address;
    };
    // One to four parts; the last part fills every byte left, e.g. "10.1" puts 10 in the top byte
    // and 1 in the lower three: 0x0A000001. 0x means hex and a leading 0 octal. Text after
    // whitespace is ignored, but leading whitespace or other trailing characters fail. "1.2.65536"
    // fails because its last part has only two bytes, whose largest value is 65535.
    const Case cases[] = {
        {"10.0.0.1", 0x0A000001},
        {"255.255.255.255", 0xFFFFFFFF},
        {"0.0.0.0", 0},
        {"10.1", 0x0A000001},        // the last part fills three bytes
        {"10.1.2", 0x0A010002},      // ... or two
        {"167772161", 0x0A000001},   // or all four
        {"0x0A.0.0.1", 0x0A000001},  // hex
        {"012.0.0.1", 0x0A000001},   // octal
        {"1.2.3.4 trailing", 0x01020304},
        {"10.0.0.1\t", 0x0A000001},
        {"4294967295", 0xFFFFFFFF},
        {"4294967296", std::nullopt},
        {"1.2.3.256", std::nullopt},
        {"256.1.1.1", std::nullopt},
        {"1.2.65536", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"09.1.1.1", std::nullopt},  // 9 is no octal digit
        {"10.0.0.", std::nullopt},
        {"10..0.1", std::nullopt},
        {".10.0.0", std::nullopt},
        {" 10.0.0.1", std::nullopt},
        {"1.2.3.4x", std::nullopt},
        {"host", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseInetAddress(c.text), c.address) << "\"" << c.text << "\"";
    // 0x0A0000FE gives the octets 10, 0, 0, 254.
    EXPECT_EQ(DottedAddress(0x0A0000FE), "10.0.0.254");
}

TEST(AddressRangeTest, AddsEveryAddressInOctetOrder) {
    MachineQueue queue;
    // Rows take a fixed provider text, keep the domain exactly as given and start with status
    // unknown.
    EXPECT_EQ(AddAddressRange(queue, "10.0.0.254", "10.0.1.1", "LAB", false, false), 4u);
    EXPECT_EQ(machines(queue),
              (std::vector<std::string>{"10.0.0.254", "10.0.0.255", "10.0.1.0", "10.0.1.1"}));
    const QueueRow row = queue.row(0);
    EXPECT_EQ(row.provider, "Microsoft Windows Network");
    EXPECT_EQ(row.domain, "LAB");  // any text, not upper-cased
    EXPECT_EQ(row.status, kStatusUnknown);

    // A start above the end adds nothing and is no error.
    EXPECT_EQ(AddAddressRange(queue, "10.0.0.5", "10.0.0.1", "LAB", false, false), 0u);
    EXPECT_EQ(queue.rowCount(), 4u);
    // Emptying first leaves only the new address; an empty domain becomes DOMAIN.
    AddAddressRange(queue, "10.0.0.7", "10.0.0.7", "", true, false);
    EXPECT_EQ(machines(queue), std::vector<std::string>{"10.0.0.7"});
    EXPECT_EQ(queue.row(0).domain, "DOMAIN");
}

TEST(AddressRangeTest, TheBroadcastAddressIsNoComputer) {
    MachineQueue queue;
    EXPECT_EQ(AddAddressRange(queue, "255.255.255.253", "255.255.255.255", "LAB", false, false), 2u);
    EXPECT_EQ(machines(queue), (std::vector<std::string>{"255.255.255.253", "255.255.255.254"}));
    EXPECT_EQ(AddAddressRange(queue, "255.255.255.255", "255.255.255.255", "LAB", false, false), 0u);
}

TEST(AddressRangeTest, RefusesEmptyAndUnreadableAddressesLeavingTheQueue) {
    MachineQueue queue;
    queue.AppendQueueRow(kDefaultProvider, "D", "KEEP", kStatusUnknown, "", "");
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"", "10.0.0.1"}, {"10.0.0.1", ""}, {"10.0.0.1", "10.0.0."}, {"10.0.0.x", "10.0.0.9"}}) {
        try {
            // Both flags are set, so only the unreadable address can cause the refusal.
            AddAddressRange(queue, from, to, "LAB", true, true);
            FAIL() << from << " - " << to;
        } catch (const QueueInputError& e) {
            EXPECT_EQ(e.caption(), "IP-Range Invalid");
            EXPECT_EQ(e.text(), "Not a valid Range!\r");
        }
    }
    EXPECT_EQ(machines(queue), std::vector<std::string>{"KEEP"});
}

TEST(AddressRangeTest, LargeRangesNeedConfirmation) {
    MachineQueue queue;
    // The count is end minus start plus one. The whole space gives 2^32, more than 32 bits hold.
    EXPECT_EQ(AddressRangeSize(0x0A000000, 0x0A00FFFF), 65536u);
    EXPECT_EQ(AddressRangeSize(0, 0xFFFFFFFF), 4294967296u);
    // Exactly 65536 addresses pass without confirmation.
    EXPECT_EQ(AddAddressRange(queue, "10.0.0.0", "10.0.255.255", "LAB", false, false), 65536u);
    try {
        // 65537 with confirmation withheld throws before anything, even the asked-for emptying,
        // happens.
        AddAddressRange(queue, "10.0.0.0", "10.1.0.0", "LAB", true, false);
        FAIL() << "not refused";
    } catch (const LargeRangeError& e) {
        EXPECT_EQ(e.addressCount(), 65537u);
        EXPECT_EQ(e.caption(), "Large IP Range");
        EXPECT_NE(e.text().find("65537"), std::string::npos) << e.text();
    }
    EXPECT_EQ(queue.rowCount(), 65536u);  // the refused range did not empty the queue either
    // With confirmation the queue is emptied first and then holds all 65537.
    EXPECT_EQ(AddAddressRange(queue, "10.0.0.0", "10.1.0.0", "LAB", true, true), 65537u);
    EXPECT_EQ(queue.rowCount(), 65537u);
}
