// The RPC client reassembles a server's answer from fragments read off the pipe: whatever the
// server sends (headers, lengths, flags, call ids, bind answers), the client must end each call
// with an answer or an error, never read more than the fragment it was told about, and never
// keep reading without end. The input is the server's side of the pipe: the bind answer and
// then the answers to two calls, all read from one in-memory stream.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/live/rpc/RpcClient.h"

using namespace qs::platform;
using namespace qs::platform::live::rpc;

namespace {

// Hands out the fuzzer's bytes as what the server sent; a read past them fails as a broken
// pipe would.
class ByteStream final : public RpcTransport {
public:
    explicit ByteStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    Status write(std::span<const std::uint8_t>) override { return 0; }
    Status read(std::span<std::uint8_t> out) override {
        if (out.size() > bytes_.size() - at_) {
            at_ = bytes_.size();
            return 1722;
        }
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), out.size(), out.begin());
        at_ += out.size();
        return 0;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RpcClient client(std::make_unique<ByteStream>(std::span(data, size)));
    const SyntaxId svcctl{Uuid::parse("367abb81-9844-35f1-ad32-98f038001003"), 2, 0};
    if (client.bind(svcctl).failed()) return 0;
    const std::vector<std::uint8_t> request{1, 2, 3, 4};
    for (int call = 0; call < 2; ++call) {
        const CallResult r = client.call(6, request);
        if (r.error.failed() && !r.stub.empty()) __builtin_trap();  // a failed call hands out nothing
        if (r.stub.size() > RpcClient::kMaxResponseStub) __builtin_trap();
    }
    return 0;
}
