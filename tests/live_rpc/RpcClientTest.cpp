/*
 * Drives RpcClient against FakePipe, an in-memory pipe whose handler plays the server. The client
 * binds, then cuts each call into request fragments and joins the answer fragments back into one
 * stub. Server records every request fragment and answers only at the last one. Connected wires
 * one Server, one pipe and one client together and keeps a raw pointer to the pipe for inspection.
 * The tests cover reassembly, request sizing, faults and their Win32 codes, the fragment-count
 * limit, broken answers after which the client refuses further calls without touching the pipe,
 * and refused binds.
 */
#include <gtest/gtest.h>

#include "live_rpc/FakePipe.h"
#include "platform/live/rpc/RpcClient.h"

namespace qs::platform::live::rpc {
namespace {

using test::Bytes;
using test::FakePipe;

const SyntaxId kSvcctl{Uuid::parse("367abb81-9844-35f1-ad32-98f038001003"), 2, 0};

// A server that accepts the bind and answers every request with `answer(callId, request)`.
struct Server {
    // Builds the whole reply to a call, possibly several fragments joined, once the call's last
    // request fragment has arrived.
    std::function<Bytes(std::uint32_t callId)> answer;
    Bytes bindAnswer;  // empty: a plain acceptance
    // Max receive size the default bind_ack announces; the client must cut its requests to fit it.
    std::uint16_t maxRecv = 4280;
    // Every non-bind fragment received, in arrival order.
    std::vector<Bytes> requests;

    // The handler captures this, so the Server must keep its address for as long as the pipe is
    // used. Connected holds it as a member, and nothing here copies or moves it.
    FakePipe::Server handler() {
        return [this](std::span<const std::uint8_t> pdu) -> Bytes {
            const std::uint32_t callId = test::callIdOf(pdu);
            // Type byte 11 is a bind; the default acceptance offers xmit 4280 and recv maxRecv.
            if (pdu[2] == 11)
                return bindAnswer.empty() ? test::bindAckPdu(callId, 0, 4280, maxRecv) : bindAnswer;
            requests.emplace_back(pdu.begin(), pdu.end());
            // A fragment without the last-fragment flag gets an empty reply, so the client finds
            // nothing to read until the request is complete.
            if (!(pdu[3] & kPfcLastFrag)) return {};
            return answer(callId);
        };
    }
};

struct Connected {
    Server server;
    FakePipe* pipe = nullptr;
    std::unique_ptr<RpcClient> client;

    explicit Connected(std::function<Bytes(std::uint32_t)> answer, std::uint16_t maxRecv = 4280) {
        server.answer = std::move(answer);
        server.maxRecv = maxRecv;
        auto p = std::make_unique<FakePipe>(server.handler());
        // Kept after ownership moves into the client, so tests can read written and overRead.
        pipe = p.get();
        client = std::make_unique<RpcClient>(std::move(p));
    }
};

TEST(RpcClientTest, BindsThenCallsAndReassemblesFragments) {
    Connected c([](std::uint32_t id) {
        // Three fragments in one reply carrying 4 + 4 + 2 stub bytes, which the client must join
        // in order into 10.
        Bytes all = test::responsePdu(id, kPfcFirstFrag, {1, 2, 3, 4}, 10);
        const Bytes middle = test::responsePdu(id, 0, {5, 6, 7, 8});
        const Bytes last = test::responsePdu(id, kPfcLastFrag, {9, 10});
        all.insert(all.end(), middle.begin(), middle.end());
        all.insert(all.end(), last.begin(), last.end());
        return all;
    });
    ASSERT_FALSE(c.client->bind(kSvcctl).failed());
    // The bind takes call id 1 and offers 4280 both ways, so the call that follows uses call id 2.
    EXPECT_EQ(c.pipe->written.at(0), encodeBind(1, kSvcctl, 4280, 4280));

    const CallResult r = c.client->call(6, Bytes{0xAB});
    ASSERT_FALSE(r.error.failed()) << r.error.reason;
    EXPECT_EQ(r.stub, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // The client read only the three fragments' declared lengths, nothing past the last one.
    EXPECT_FALSE(c.pipe->overRead);
    ASSERT_EQ(c.server.requests.size(), 1u);
    EXPECT_EQ(c.server.requests[0], encodeRequest(2, 0, 6, Bytes{0xAB}, 4280).at(0));
}

TEST(RpcClientTest, SendsFragmentsNoLargerThanTheServerReceives) {
    // maxRecv 64 makes 100 stub bytes go out as 3 fragments of 40, 40 and 20 stub bytes after
    // 24-byte headers.
    Connected c([](std::uint32_t id) { return test::responsePdu(id, 3, {0, 0, 0, 0}); }, 64);
    ASSERT_FALSE(c.client->bind(kSvcctl).failed());
    const CallResult r = c.client->call(1, Bytes(100, 0x5A));
    ASSERT_FALSE(r.error.failed()) << r.error.reason;
    ASSERT_EQ(c.server.requests.size(), 3u);
    for (const Bytes& f : c.server.requests) EXPECT_LE(f.size(), 64u);
}

TEST(RpcClientTest, FaultIsReportedAndThePipeStaysUsable) {
    int calls = 0;
    Connected c([&calls](std::uint32_t id) {
        // The first call faults and the second succeeds, so a fault leaves the client usable,
        // unlike the broken answers below.
        return ++calls == 1 ? test::faultPdu(id, kNtRpcProcnumOutOfRange)
                            : test::responsePdu(id, 3, {0, 0, 0, 0});
    });
    ASSERT_FALSE(c.client->bind(kSvcctl).failed());
    const CallResult fault = c.client->call(13, {});
    EXPECT_EQ(fault.error.kind, RpcError::Kind::Fault);
    EXPECT_EQ(fault.error.code, 0xC002002Eu);
    EXPECT_EQ(fault.error.win32(), kRpcSProcnumOutOfRange);
    EXPECT_EQ(fault.error.reason, "RPC fault 0xC002002E on operation 13");
    EXPECT_FALSE(c.client->call(13, {}).error.failed());
}

TEST(RpcClientTest, FaultStatusesMapToTheCodesWindowsCallersSee) {
    // Both range-error statuses give 1745, while 5 and 1783 come out unchanged.
    const std::pair<std::uint32_t, Status> cases[] = {
        {kNcaOpRangeError, 1745},
        {kNtRpcProcnumOutOfRange, 1745},
        {kNcaUnknownInterface, 1717},
        {kNcaProtocolError, 1728},
        {0xC0000022, 5},
        {5, 5},
        {1783, 1783},
        {0x1C00001B, 1726},
    };
    for (const auto& [status, win32] : cases)
        EXPECT_EQ((RpcError{RpcError::Kind::Fault, status, ""}.win32()), win32) << std::hex << status;
}

// `count` response fragments of no stub bytes but the first's four; the last flagged as such
// when `ends`.
Bytes fragmentsOf(std::uint32_t callId, std::size_t count, bool ends) {
    // Only the first fragment carries stub bytes; with ends false, no fragment has the last flag.
    Bytes all = test::responsePdu(callId, kPfcFirstFrag, {1, 2, 3, 4});
    for (std::size_t i = 1; i < count; ++i) {
        const Bytes next = test::responsePdu(callId, ends && i + 1 == count ? kPfcLastFrag : 0, {});
        all.insert(all.end(), next.begin(), next.end());
    }
    return all;
}

TEST(RpcClientTest, AnswerInTheMostFragmentsAllowedIsReadWhole) {
    // Exactly kMaxResponseFragments is accepted, while one more without an end is refused below.
    Connected c([](std::uint32_t id) { return fragmentsOf(id, RpcClient::kMaxResponseFragments, true); });
    ASSERT_FALSE(c.client->bind(kSvcctl).failed());
    const CallResult r = c.client->call(0, {});
    ASSERT_FALSE(r.error.failed()) << r.error.reason;
    EXPECT_EQ(r.stub, (Bytes{1, 2, 3, 4}));
}

TEST(RpcClientTest, FragmentsLargerThanWeOfferedAreRefusedWhateverTheServerSends) {
    // The server says it may send 65535-byte fragments; we said we take 4280.
    Server server;
    server.bindAnswer = test::bindAckPdu(1, 0, 0xFFFF, 4280);
    // A single fragment with a 5000-byte stub, larger than the 4280 the client offered.
    server.answer = [](std::uint32_t id) { return test::responsePdu(id, 3, Bytes(5000, 0)); };
    auto pipe = std::make_unique<FakePipe>(server.handler());
    FakePipe* seen = pipe.get();
    RpcClient client(std::move(pipe));
    ASSERT_FALSE(client.bind(kSvcctl).failed());
    const CallResult r = client.call(0, {});
    EXPECT_EQ(r.error.win32(), kRpcSProtocolError) << r.error.reason;
    // The fragment was refused on its header's length alone, so its 5000 body bytes were never
    // read.
    EXPECT_FALSE(seen->overRead);
}

TEST(RpcClientTest, BrokenAnswersFailWithoutReadingPastThem) {
    struct Case {
        const char* name;
        std::function<Bytes(std::uint32_t)> answer;
        RpcError::Kind kind;
        Status win32;
    };
    // Short pipes fail as Transport with 1722, and every other case as Protocol with
    // kRpcSProtocolError.
    const std::vector<Case> cases = {
        {"pipe ends inside the fragment",
         [](std::uint32_t id) {
             Bytes b = test::responsePdu(id, 3, {1, 2, 3, 4, 5, 6, 7, 8});
             b.resize(b.size() - 3);
             return b;
         },
         RpcError::Kind::Transport, 1722},
        {"pipe ends inside the header",
         [](std::uint32_t) {
             return Bytes{5, 0, 2};
         },
         RpcError::Kind::Transport, 1722},
        {"fragment length below the header",
         [](std::uint32_t id) {
             Bytes b = test::responsePdu(id, 3, {});
             // Fragment length 12 is below the 16-byte common header.
             b[8] = 12;
             return b;
         },
         RpcError::Kind::Protocol, kRpcSProtocolError},
        {"fragment length below a response",
         [](std::uint32_t id) {
             Bytes b = test::responsePdu(id, 3, {});
             // A valid 20-byte header, but shorter than the 24 bytes a response needs.
             b.resize(20);
             b[8] = 20;
             return b;
         },
         RpcError::Kind::Protocol, kRpcSProtocolError},
        {"fragment longer than negotiated",
         [](std::uint32_t id) {
             Bytes b = test::responsePdu(id, 3, {});
             // Fragment length 0xFFFF is far above the negotiated 4280.
             b[8] = 0xFF;
             b[9] = 0xFF;
             return b;
         },
         RpcError::Kind::Protocol, kRpcSProtocolError},
        {"answer to another call",
         [](std::uint32_t id) {
             // The call id is one past the request's.
             return test::responsePdu(id + 1, 3, {0, 0, 0, 0});
         },
         RpcError::Kind::Protocol, kRpcSProtocolError},
        {"first fragment without its flag",
         [](std::uint32_t id) {
             // A lone fragment flagged last but not first.
             return test::responsePdu(id, kPfcLastFrag, {0, 0, 0, 0});
         },
         RpcError::Kind::Protocol, kRpcSProtocolError},
        {"second fragment claims to be first",
         [](std::uint32_t id) {
             // Both fragments claim to be first.
             Bytes b = test::responsePdu(id, kPfcFirstFrag, {0, 0, 0, 0});
             const Bytes again = test::responsePdu(id, 3, {0, 0, 0, 0});
             b.insert(b.end(), again.begin(), again.end());
             return b;
         },
         RpcError::Kind::Protocol, kRpcSProtocolError},
        {"a bind_ack instead of a response", [](std::uint32_t id) { return test::bindAckPdu(id, 0); },
         RpcError::Kind::Protocol, kRpcSProtocolError},
        {"fragments without end",
         [](std::uint32_t id) { return fragmentsOf(id, RpcClient::kMaxResponseFragments + 1, false); },
         RpcError::Kind::Protocol, kRpcSProtocolError},
    };
    for (const auto& c : cases) {
        // A fresh connection per case, so one broken answer cannot leak into the next.
        Connected conn(c.answer);
        ASSERT_FALSE(conn.client->bind(kSvcctl).failed()) << c.name;
        const CallResult r = conn.client->call(0, Bytes{1, 2, 3, 4});
        EXPECT_EQ(r.error.kind, c.kind) << c.name << ": " << r.error.reason;
        EXPECT_EQ(r.error.win32(), c.win32) << c.name;
        EXPECT_TRUE(r.stub.empty()) << c.name;
        EXPECT_FALSE(r.error.reason.empty()) << c.name;
        // Only a short pipe may see a read of what is not there; a bad length is never followed.
        if (c.kind != RpcError::Kind::Transport) {
            EXPECT_FALSE(conn.pipe->overRead) << c.name;
        }
        // The pipe's state is unknown now: later calls fail the same way without touching it.
        const std::size_t before = conn.pipe->written.size();
        EXPECT_EQ(conn.client->call(0, {}).error.win32(), c.win32) << c.name;
        EXPECT_EQ(conn.pipe->written.size(), before) << c.name;
    }
}

TEST(RpcClientTest, AnswerThatDecodesPastMemoryIsBadStubData) {
    Connected c([](std::uint32_t id) { return test::responsePdu(id, 3, {0, 0, 0, 0}); });
    ASSERT_FALSE(c.client->bind(kSvcctl).failed());
    // Both decoders throw allocation-type exceptions, and invokeOperation turns each into
    // kRpcXBadStubData with a fixed reason naming the operation.
    const std::vector<std::function<Status(std::span<const std::uint8_t>)>> decoders = {
        [](std::span<const std::uint8_t>) -> Status { throw std::bad_alloc(); },
        [](std::span<const std::uint8_t>) -> Status { throw std::length_error("vector"); },
    };
    for (const auto& decode : decoders) {
        std::string why;
        EXPECT_EQ(invokeOperation(*c.client, 13, {}, decode, why), kRpcXBadStubData);
        EXPECT_EQ(why, "answer to operation 13 decodes to more than memory holds");
    }
}

TEST(RpcClientTest, RefusedBindsAnswerUnknownInterface) {
    struct Case {
        const char* name;
        Bytes answer;
        Status win32;
    };
    // A bind_nak built by hand: a type 13 header, then a u16 reason 4 and a zero byte, passed
    // through test::finish.
    Bytes nak = test::pduHeader(13, 3, 1);
    test::putLe(nak, 4, 2);  // reason: protocol version not supported
    nak.push_back(0);
    nak = test::finish(nak);
    const std::vector<Case> cases = {
        {"bind_ack rejecting the context", test::bindAckPdu(1, 2), kRpcSUnknownIf},
        {"bind_nak", nak, kRpcSUnknownIf},
        {"bind_ack for another call", test::bindAckPdu(2, 0), kRpcSProtocolError},
    };
    // A context rejection or a nak gives kRpcSUnknownIf, and a bind_ack for call 2 answering bind
    // call 1 gives kRpcSProtocolError. In every case the client stays unbound and calls fail as
    // Protocol.
    for (const auto& c : cases) {
        Server server;
        server.bindAnswer = c.answer;
        RpcClient client(std::make_unique<FakePipe>(server.handler()));
        const RpcError e = client.bind(kSvcctl);
        EXPECT_EQ(e.win32(), c.win32) << c.name << ": " << e.reason;
        EXPECT_FALSE(client.bound()) << c.name;
        EXPECT_EQ(client.call(0, {}).error.kind, RpcError::Kind::Protocol) << c.name;
    }
}

}  // namespace
}  // namespace qs::platform::live::rpc
