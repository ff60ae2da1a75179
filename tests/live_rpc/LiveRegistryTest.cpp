/*
 * Tests LiveRegistry against a ScriptedServer that speaks winreg over FakePipes. The fixture's
 * opener records each host and pipe name and fails with openerStatus when that is set; otherwise
 * it hands out a CountedPipe whose lifetime is tracked in livePipes. Each test scripts answers per
 * operation number and drives the registry calls. It then checks the returned Windows codes, the
 * error detail, the requests kept in server.calls and how many pipes are still open. The tests
 * also expect all keys of a connection to share its one pipe until the last of them is closed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "live_rpc/FakePipe.h"
#include "platform/LastOsError.h"
#include "platform/live/LiveRegistry.h"
#include "platform/live/rpc/Ndr.h"
#include "platform/live/rpc/Winreg.h"

namespace qs::platform::live {
namespace {

using test::Bytes;
using test::FaultAnswer;
using test::handleAnswer;
using test::ScriptedServer;
using test::statusAnswer;
namespace winreg = rpc::winreg;

// Registry tests against a scripted winreg server; `opened` counts pipes that are still open.
struct RegistryFixture : ::testing::Test {
    ScriptedServer server;
    // When nonzero, the opener fails with this status before any transport exists.
    Status openerStatus = 0;
    // Host and pipe name of each opener call, failed ones included.
    std::vector<std::pair<std::string, std::string>> opens;
    // Number of pipes still alive, shared with each CountedPipe so that a pipe's own destructor
    // can decrement it.
    std::shared_ptr<int> livePipes = std::make_shared<int>(0);

    struct CountedPipe : test::FakePipe {
        CountedPipe(Server s, std::shared_ptr<int> n) : FakePipe(std::move(s)), count(std::move(n)) {
            ++*count;
        }
        // The count goes down on destruction, so a pipe the registry drops shows up as a lower
        // count.
        ~CountedPipe() override { --*count; }
        std::shared_ptr<int> count;
    };

    LiveRegistry registry{[this](const std::string& host, const std::string& pipe,
                                 std::unique_ptr<rpc::RpcTransport>& transport) -> Status {
        opens.emplace_back(host, pipe);
        if (openerStatus != 0) return openerStatus;
        // Each connection gets a fresh pipe that answers through the same server, so server.calls
        // collects the requests of every connection.
        transport = std::make_unique<CountedPipe>(server.handler(), livePipes);
        return 0;
    }};

    void SetUp() override {
        // By default the HKLM root gets handle 1, every opened key gets handle 2 and CloseKey gets
        // a zeroed handle; tests override single operations.
        server.operations[winreg::kOpenHKLM] = [](const Bytes&) { return handleAnswer(1); };
        server.operations[winreg::kOpenKey] = [](const Bytes&) { return handleAnswer(2); };
        server.operations[winreg::kCloseKey] = [](const Bytes&) { return handleAnswer(0); };
    }
};

// The value-name string a QueryValue request carries, read back with the NDR reader.
std::string queriedName(const Bytes& request) {
    // OpenKey and QueryValue requests both start with the key's context handle and then the name,
    // so this reader serves both.
    rpc::NdrReader r(request);
    r.contextHandle();
    return r.unicodeString();
}

// Builds a QueryValue answer for UTF-16 text, checked against the capacity the request offered.
// Text that fits is sent with the given status. Otherwise the array is empty, the length is 0 and
// the status is kErrorMoreData, while the size word still carries the full byte count for the
// client to ask with. For example, 3001 units make 6002 bytes, which does not fit in 4096.
Bytes textValueAnswer(const std::u16string& text, std::uint32_t capacity, std::uint32_t status = 0) {
    Bytes data;
    for (char16_t c : text) test::putLe(data, c, 2);
    Bytes b = {0, 0, 2, 0, 1, 0, 0, 0, 4, 0, 2, 0};
    const bool fits = data.size() <= capacity;
    test::putLe(b, fits ? data.size() : 0, 4);
    test::putLe(b, 0, 4);
    test::putLe(b, fits ? data.size() : 0, 4);
    if (fits) b.insert(b.end(), data.begin(), data.end());
    while (b.size() % 4) b.push_back(0);
    b.insert(b.end(), {8, 0, 2, 0});
    // This is always the full size, even when the data itself was not sent.
    test::putLe(b, data.size(), 4);
    b.insert(b.end(), {12, 0, 2, 0});
    test::putLe(b, fits ? data.size() : 0, 4);
    test::putLe(b, fits ? status : kErrorMoreData, 4);
    return b;
}

// Skips the handle, the value name and the fields after them, and returns the buffer size the
// client offered in a QueryValue request.
std::uint32_t requestedCapacity(const Bytes& request) {
    rpc::NdrReader r(request);
    r.contextHandle();
    r.unicodeString();
    r.pointer();
    r.u32();
    r.pointer();
    return r.u32();
}

TEST_F(RegistryFixture, ReadsAValueThroughAConnectedKeyAndClosesThePipeWithTheLastKey) {
    // 3000 x's plus a NUL make 3001 UTF-16 units, or 6002 bytes. That is more than the 4096
    // offered first, so the value takes two QueryValue calls.
    server.operations[winreg::kQueryValue] = [](const Bytes& request) {
        // The first guess is too small for this value, as for any long path list.
        return textValueAnswer(std::u16string(3000, u'x') + u'\0', requestedCapacity(request));
    };
    HKey hklm = 0, key = 0;
    ASSERT_EQ(registry.connectRegistry("\\\\PC01", kHkeyLocalMachine, hklm), 0u);
    // The leading backslashes are stripped from the host, and the pipe is winreg.
    EXPECT_EQ(opens, (std::vector<std::pair<std::string, std::string>>{{"PC01", "winreg"}}));
    ASSERT_EQ(registry.openKey(hklm, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", kKeyRead, key), 0u);
    RegValue value;
    ASSERT_EQ(registry.queryValue(key, "CurrentVersion", value), 0u);
    EXPECT_EQ(value.type, kRegSz);
    EXPECT_EQ(std::string(value.data.begin(), value.data.end()), std::string(3000, 'x') + '\0');

    const auto& calls = server.calls;
    // The four calls are OpenHKLM, OpenKey and two QueryValue calls; the CloseKey calls only come
    // after this check.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].first, winreg::kOpenKey);
    EXPECT_EQ(queriedName(calls[1].second), "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
    EXPECT_EQ(queriedName(calls[2].second), "CurrentVersion");
    EXPECT_EQ(requestedCapacity(calls[2].second), 4096u);
    EXPECT_EQ(requestedCapacity(calls[3].second), 6002u);  // asked again with the size the server needs

    EXPECT_EQ(*livePipes, 1);
    // Closing the root leaves the pipe open because the sub-key opened through it still needs it.
    // Closing that last key drops the pipe, and a second close of the same handle is refused.
    EXPECT_EQ(registry.closeKey(hklm), 0u);
    EXPECT_EQ(*livePipes, 1) << "the open key still uses the pipe";
    EXPECT_EQ(registry.closeKey(key), 0u);
    EXPECT_EQ(*livePipes, 0);
    EXPECT_EQ(registry.openHandleCount(), 0u);
    EXPECT_EQ(registry.closeKey(key), kErrorInvalidHandle);
}

TEST_F(RegistryFixture, FailuresAnswerTheCodesAWindowsCallerSees) {
    // LoadKey faults with a chosen status, and DeleteKey and EnumKey answer with error statuses in
    // the stub. UnloadKey is left unscripted, so the server's own fault answers it.
    server.operations[winreg::kLoadKey] = [](const Bytes&) -> Bytes { throw FaultAnswer{0xC002002E}; };
    server.operations[winreg::kDeleteKey] = [](const Bytes&) { return statusAnswer(kErrorAccessDenied); };
    server.operations[winreg::kEnumKey] = [](const Bytes&) {
        Bytes b = {0, 0, 0, 2, 0, 0, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        test::putLe(b, kErrorNoMoreItems, 4);
        return b;
    };
    HKey hklm = 0;
    ASSERT_EQ(registry.connectRegistry("PC01", kHkeyLocalMachine, hklm), 0u);
    // The handle starts nonzero so the final check can show that failed opens reset it to 0.
    HKey missing = 77;
    // OpenKey is replaced after the connect, so only the cases' OpenKey calls fail.
    server.operations[winreg::kOpenKey] = [](const Bytes&) { return handleAnswer(0, kErrorFileNotFound); };

    struct Case {
        const char* name;
        std::function<Status()> call;
        Status expected;
        const char* detail;  // part of the error detail, "" for none
    };
    std::string name;
    const std::vector<Case> cases = {
        {"missing key", [&] { return registry.openKey(hklm, "Nope", kKeyRead, missing); }, kErrorFileNotFound,
         ""},
        {"key with sub-keys", [&] { return registry.deleteKey(hklm, "SOFTWARE"); }, kErrorAccessDenied, ""},
        {"past the last key", [&] { return registry.enumKey(hklm, 9, name); }, kErrorNoMoreItems, ""},
        {"hive load the server does not implement",
         [&] { return registry.loadKey(hklm, "QS", "C:\\Users\\a\\NTUSER.DAT"); }, 1745,
         "PC01: RPC fault 0xC002002E on operation 13"},
        {"operation the server does not know", [&] { return registry.unloadKey(hklm, "QS"); }, 1745,
         "RPC fault 0x1C010002"},
        {"unknown handle", [&] { return registry.enumKey(12345, 0, name); }, kErrorInvalidHandle, ""},
        {"name longer than the protocol's 16-bit lengths",
         [&] { return registry.openKey(hklm, std::string(40000, 'k'), kKeyRead, missing); },
         kErrorInvalidParameter, "too long for the registry protocol"},
        {"local registry", [&] { return registry.openKey(kHkeyLocalMachine, "SOFTWARE", kKeyRead, missing); },
         kErrorNotSupported, "not available from Linux: the local registry"},
        {"local computer", [&] { return registry.connectRegistry("", kHkeyLocalMachine, missing); },
         kErrorNotSupported, "not available from Linux"},
        {"root that cannot be connected",
         [&] { return registry.connectRegistry("PC01", kHkeyCurrentUser, missing); }, kErrorInvalidHandle,
         ""},
        {"name that would change the pipe path",
         [&] { return registry.connectRegistry("\\\\PC01/../x", kHkeyLocalMachine, missing); },
         kErrorBadNetpath, "refused computer name"},
    };
    for (const auto& c : cases) {
        // Clears any detail left by earlier calls, so each case sees only its own.
        TakeLastOsErrorDetail();
        EXPECT_EQ(c.call(), c.expected) << c.name;
        const std::string detail = TakeLastOsErrorDetail();
        // An empty expected detail means the call must leave no detail at all.
        if (*c.detail)
            EXPECT_NE(detail.find(c.detail), std::string::npos) << c.name << ": " << detail;
        else
            EXPECT_EQ(detail, "") << c.name;
    }
    EXPECT_EQ(missing, 0u) << "a failed open hands out no handle";
    // Only hklm stays open; none of the failed calls added a handle.
    EXPECT_EQ(registry.openHandleCount(), 1u);
}

TEST_F(RegistryFixture, ConnectFailuresOfThePipe) {
    struct Case {
        const char* name;
        Status opener;
        std::uint16_t bindResult;
        Status expected;
    };
    // Opener failures map to Windows codes, a missing pipe becoming kErrorBadNetpath. In the last
    // case the pipe opens but the bind is refused, and the connect returns 1717.
    const std::vector<Case> cases = {
        {"remote registry not served (no pipe)", kErrorFileNotFound, 0, kErrorBadNetpath},
        {"unknown computer", kErrorBadNetpath, 0, kErrorBadNetpath},
        {"wrong password", kErrorLogonFailure, 0, kErrorLogonFailure},
        {"abandoned", kErrorOperationAborted, 0, kErrorOperationAborted},
        {"interface refused", 0, 2, 1717},
    };
    for (const auto& c : cases) {
        openerStatus = c.opener;
        server.bindResult = c.bindResult;
        // The handle starts nonzero so each case shows it is reset on failure.
        HKey key = 99;
        EXPECT_EQ(registry.connectRegistry("PC02", kHkeyUsers, key), c.expected) << c.name;
        EXPECT_EQ(key, 0u) << c.name;
        // A pipe that opened but whose bind was refused must be released again.
        EXPECT_EQ(*livePipes, 0) << c.name;
    }
    EXPECT_EQ(registry.openHandleCount(), 0u);
}

TEST_F(RegistryFixture, KeysOfOneConnectionShareItsPipeOneCallAtATime) {
    server.operations[winreg::kQueryValue] = [](const Bytes& request) {
        return textValueAnswer(u"6.1" + std::u16string(1, u'\0'), requestedCapacity(request));
    };
    HKey hklm = 0;
    ASSERT_EQ(registry.connectRegistry("PC01", kHkeyLocalMachine, hklm), 0u);
    std::vector<HKey> keys(4);
    // Four keys are opened through one connection, so they all use its single pipe.
    for (auto& k : keys) ASSERT_EQ(registry.openKey(hklm, "SOFTWARE", kKeyRead, k), 0u);
    // Interleaved calls would mix fragments of different calls on the one pipe and fail on
    // call ids; every worker must read its own answer.
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (HKey k : keys) {
        // Each worker runs 200 queries on its own key, and any failed call or wrong value counts
        // in wrong.
        workers.emplace_back([&, k] {
            for (int i = 0; i < 200; ++i) {
                RegValue v;
                if (registry.queryValue(k, "CurrentVersion", v) != 0 || v.data != Bytes{'6', '.', '1', 0})
                    ++wrong;
            }
        });
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(wrong.load(), 0);
    // Only the connection opened a pipe, and the keys reused it.
    EXPECT_EQ(opens.size(), 1u);
}

TEST_F(RegistryFixture, TextDataTravelsAsUtf16AndComesBackAsUtf8) {
    Bytes sent;
    // Reads the SetValue request past the handle, value name and type, and keeps the data bytes as
    // they were sent.
    server.operations[winreg::kSetValue] = [&sent](const Bytes& request) {
        rpc::NdrReader r(request);
        r.contextHandle();
        r.unicodeString();
        r.u32();
        sent = r.conformantBytes();
        return statusAnswer(0);
    };
    HKey hklm = 0;
    ASSERT_EQ(registry.connectRegistry("PC01", kHkeyLocalMachine, hklm), 0u);
    const std::string text = "C:\\\xC3\xA9t\xC3\xA9";  // "C:\été"
    ASSERT_EQ(registry.setValue(hklm, "Path", {kRegExpandSz, Bytes(text.begin(), text.end())}), 0u);
    // Each UTF-8 é becomes the single UTF-16 unit E9 00, and no NUL is added because the text had
    // none.
    EXPECT_EQ(sent, (Bytes{'C', 0, ':', 0, '\\', 0, 0xE9, 0, 't', 0, 0xE9, 0}));

    struct Case {
        std::uint32_t type;
        Bytes utf8;
        Bytes wire;
    };
    // Text types convert character by character and keep exactly the NULs they have, while
    // REG_BINARY and REG_DWORD pass through unchanged.
    const std::vector<Case> cases = {
        {kRegSz, {'a', 0}, {'a', 0, 0, 0}},
        {kRegSz, {'a'}, {'a', 0}},  // a string stored without its NUL stays so
        {kRegMultiSz, {'a', 0, 'b', 0, 0}, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}},
        {kRegBinary, {0xC3, 0xA9}, {0xC3, 0xA9}},
        {kRegDword, {1, 0, 0, 0}, {1, 0, 0, 0}},
    };
    // Each case is checked both ways: UTF-8 to wire, and wire back to UTF-8.
    for (const auto& c : cases) {
        EXPECT_EQ(registryDataToWire(c.type, c.utf8), c.wire) << c.type;
        EXPECT_EQ(registryDataFromWire(c.type, c.wire), c.utf8) << c.type;
    }
}

}  // namespace
}  // namespace qs::platform::live
