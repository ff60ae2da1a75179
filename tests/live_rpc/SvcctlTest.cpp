/*
 * Tests the service-control encoders and decoders offline: requests are compared with literal byte
 * lists, and answers are built by hand. The answers come either from NdrWriter or from two helpers
 * that lay out an EnumDependentServicesW buffer of 36-byte records holding offsets to their names.
 * The dependent-services tests check that the decoder follows those offsets only inside the
 * buffer, refuses counts the buffer cannot hold, and decodes no more text than the buffer carries.
 */
#include <gtest/gtest.h>

#include <functional>

#include "live_rpc/FakePipe.h"
#include "platform/live/rpc/Svcctl.h"

namespace qs::platform::live::rpc::svcctl {
namespace {

using test::putLe;

using qs::test::numbered;
using qs::test::withHandle;

TEST(SvcctlTest, RequestsHaveTheirWireLayout) {
    struct Case {
        const char* name;
        Bytes actual;
        Bytes expected;
    };
    // OpenSCManagerW takes no handle, so its expectation is a bare byte list; the other requests
    // are wrapped with withHandle.
    const std::vector<Case> cases = {
        {"OpenSCManagerW: machine name, no database",
         encodeOpenSCManager("\\\\PC", kScManagerConnect),
         {0, 0, 2, 0, 5, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, '\\', 0, '\\', 0, 'P', 0, 'C', 0, 0, 0, 0, 0,  //
          0, 0, 0, 0, 1, 0, 0, 0}},
        {"OpenServiceW: the name in line, then the access",
         encodeOpenService(numbered(), "Spooler", kServiceQueryStatus | kServiceStart),
         withHandle({8,   0, 0,   0, 0,   0, 0,   0, 8,   0, 0, 0, 'S',  0, 'p', 0,
                     'o', 0, 'o', 0, 'l', 0, 'e', 0, 'r', 0, 0, 0, 0x14, 0, 0,   0})},
        {"StartServiceW without arguments", encodeStartService(numbered()),
         withHandle({0, 0, 0, 0, 0, 0, 0, 0})},
        {"ControlService stop", encodeControlService(numbered(), kServiceControlStop),
         withHandle({1, 0, 0, 0})},
        {"EnumDependentServicesW", encodeEnumDependentServices(numbered(), kServiceActive, 4096),
         withHandle({1, 0, 0, 0, 0, 0x10, 0, 0})},
        {"QueryServiceConfigW", encodeQueryServiceConfig(numbered(), 8192), withHandle({0, 0x20, 0, 0})},
    };
    for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(SvcctlTest, ServiceStatusAndConfigAnswers) {
    Bytes status;
    for (std::uint32_t v : {0x10u, 4u, 5u, 0u, 0u, 0u, 0u, 1062u}) putLe(status, v, 4);
    ServiceStatus s;
    // The decoder fills the fields and returns the answer's last word as its status, so the fields
    // stay readable even when that status is non-zero.
    EXPECT_EQ(decodeServiceStatus(status, s), 1062u);
    EXPECT_EQ(s.serviceType, 0x10u);
    EXPECT_EQ(s.currentState, kServiceRunning);
    EXPECT_EQ(s.controlsAccepted, 5u);

    // The answer is written in wire order: the fixed words and pointers first, then the strings
    // that the non-null pointers refer to in pointer order, then the needed size and the status.
    NdrWriter w;
    w.u32(kServiceWin32OwnProcess);
    w.u32(kServiceAutoStart);
    w.u32(kServiceErrorNormal);
    w.pointer(true);   // binary
    w.pointer(false);  // group
    w.u32(0);
    w.pointer(true);  // dependencies
    w.pointer(true);  // start name
    w.pointer(true);  // display name
    w.conformantVaryingString("C:\\Windows\\spoolsv.exe", true);
    w.conformantVaryingString("RPCSS/+Network", true);
    w.conformantVaryingString("LocalSystem", true);
    w.conformantVaryingString("Print Spooler", true);
    w.u32(180);
    w.u32(0);
    ServiceConfig config;
    std::uint32_t needed = 0;
    // The null group pointer has no string in the body and decodes to an empty loadOrderGroup.
    EXPECT_EQ(decodeQueryServiceConfig(w.data(), config, needed), 0u);
    EXPECT_EQ(config.serviceType, kServiceWin32OwnProcess);
    EXPECT_EQ(config.startType, kServiceAutoStart);
    EXPECT_EQ(config.binaryPathName, "C:\\Windows\\spoolsv.exe");
    EXPECT_EQ(config.loadOrderGroup, "");
    // The dependency string is split at '/', so "RPCSS/+Network" gives two entries.
    EXPECT_EQ(config.dependencies, (std::vector<std::string>{"RPCSS", "+Network"}));
    EXPECT_EQ(config.serviceStartName, "LocalSystem");
    EXPECT_EQ(config.displayName, "Print Spooler");
    // The word written after the strings comes back as needed, here 180.
    EXPECT_EQ(needed, 180u);
}

// An EnumDependentServicesW answer: entries with offsets into the buffer, then the names.
Bytes dependentsAnswer(const std::vector<std::pair<std::u16string, std::u16string>>& entries,
                       std::uint32_t status, std::uint32_t announced = 0) {
    // Each entry gets a 36-byte record, and the names are appended after the table. Each record's
    // first two words are set to the buffer size just before that name is appended, which makes
    // them the names' offsets.
    Bytes buffer(entries.size() * 36, 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto put = [&buffer](std::size_t at, std::uint32_t v) {
            for (int b = 0; b < 4; ++b) buffer[at + b] = static_cast<std::uint8_t>(v >> (8 * b));
        };
        // For Fax and LPDSVC the table is 72 bytes, so "Fax" lands at 72, "Fax Service" at 80,
        // "LPDSVC" at 104 and "LPD é" at 118, and the buffer ends at 130.
        put(i * 36, static_cast<std::uint32_t>(buffer.size()));
        for (char16_t c : entries[i].first + u'\0') putLe(buffer, c, 2);
        put(i * 36 + 4, static_cast<std::uint32_t>(buffer.size()));
        for (char16_t c : entries[i].second + u'\0') putLe(buffer, c, 2);
        // Bytes 8 and 12 of a record hold the service type and the current state.
        put(i * 36 + 8, kServiceWin32ShareProcess);
        put(i * 36 + 12, kServiceRunning);
    }
    // The answer is the buffer's size, the buffer padded to four bytes, the size again, the entry
    // count and the status.
    Bytes b;
    putLe(b, buffer.size(), 4);
    b.insert(b.end(), buffer.begin(), buffer.end());
    while (b.size() % 4) b.push_back(0);
    putLe(b, buffer.size(), 4);
    // A non-zero announced replaces the real count, so a test can claim more entries than the
    // buffer holds.
    putLe(b, announced ? announced : entries.size(), 4);
    putLe(b, status, 4);
    return b;
}

TEST(SvcctlTest, DependentServicesAreReadFromOffsetsInTheBuffer) {
    std::vector<EnumServiceStatus> services;
    std::uint32_t needed = 0;
    // The second display name holds a non-ASCII UTF-16 character and must decode to UTF-8.
    const Bytes two = dependentsAnswer({{u"Fax", u"Fax Service"}, {u"LPDSVC", u"LPD \u00e9"}}, 0);
    ASSERT_EQ(decodeEnumDependentServices(two, services, needed), 0u);
    ASSERT_EQ(services.size(), 2u);
    EXPECT_EQ(services[0].serviceName, "Fax");
    EXPECT_EQ(services[0].displayName, "Fax Service");
    EXPECT_EQ(services[1].serviceName, "LPDSVC");
    EXPECT_EQ(services[1].displayName, "LPD \xC3\xA9");
    EXPECT_EQ(services[1].status.currentState, kServiceRunning);

    // A too-small answer: an empty buffer, a needed size of 500, no entries and kErrorMoreData.
    Bytes tooSmall;
    putLe(tooSmall, 0, 4);
    putLe(tooSmall, 500, 4);
    putLe(tooSmall, 0, 4);
    putLe(tooSmall, kErrorMoreData, 4);
    EXPECT_EQ(decodeEnumDependentServices(tooSmall, services, needed), kErrorMoreData);
    EXPECT_EQ(needed, 500u);
    // services ends up empty even though the previous decode filled it with two entries.
    EXPECT_TRUE(services.empty());

    Bytes pastEnd = dependentsAnswer({{u"Fax", u"Fax Service"}}, 0);
    // Byte 4 is the first byte of the buffer after its size word, which is the low byte of the
    // first name's offset. Setting it to 0xF0 (240) points past the 68-byte buffer of one entry.
    pastEnd[4] = 0xF0;  // the first name's offset points outside the buffer
    EXPECT_THROW(decodeEnumDependentServices(pastEnd, services, needed), NdrError);
    // One entry announced as three: three records would need 108 bytes of table, but this buffer
    // holds 68.
    EXPECT_THROW(decodeEnumDependentServices(dependentsAnswer({{u"Fax", u"F"}}, 0, 3), services, needed),
                 NdrError);
}

// Entries whose name offsets the server chose: the buffer holds the table, then `text` with
// its NUL, and every entry's two offsets are `offsetOf(entry)`.
Bytes entriesPointingAt(std::size_t count, const std::u16string& text,
                        const std::function<std::uint32_t(std::size_t tableEnd)>& offsetOf) {
    // All entries share the one offset chosen by offsetOf, which is given the table's end; the
    // text and its NUL follow the table.
    Bytes buffer(count * 36, 0);
    const auto offset = offsetOf(buffer.size());
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t field : {i * 36, i * 36 + 4})
            for (int b = 0; b < 4; ++b) buffer[field + b] = static_cast<std::uint8_t>(offset >> (8 * b));
    for (char16_t c : text + u'\0') putLe(buffer, c, 2);
    Bytes b;
    putLe(b, buffer.size(), 4);
    b.insert(b.end(), buffer.begin(), buffer.end());
    while (b.size() % 4) b.push_back(0);
    putLe(b, buffer.size(), 4);
    putLe(b, count, 4);
    putLe(b, 0, 4);
    return b;
}

TEST(SvcctlTest, DependentServicesDecodeToNoMoreThanTheBufferHolds) {
    std::vector<EnumServiceStatus> services;
    std::uint32_t needed = 0;
    // 1000 entries naming one text of 2000 characters twice each would decode to 4 million
    // characters from an answer of 40 KB (the whole 256 KiB buffer to gigabytes).
    const std::u16string longText(2000, u'x');
    // Every entry points at tableEnd, where the single shared text begins.
    const Bytes shared = entriesPointingAt(1000, longText, [](std::size_t tableEnd) { return tableEnd; });
    EXPECT_THROW(decodeEnumDependentServices(shared, services, needed), NdrError);

    // Offsets into the entry table read the table itself as text.
    const Bytes intoTable = entriesPointingAt(2, u"Fax", [](std::size_t) { return 8; });
    // Offset 8 lies inside the first record, so its name would be read from the table's own words.
    EXPECT_THROW(decodeEnumDependentServices(intoTable, services, needed), NdrError);
}

}  // namespace
}  // namespace qs::platform::live::rpc::svcctl
