// ICMP echo to every address of a /24 where two computers answer, side by side with fping
// under the same time-out and the same parallelism (every request in flight at once).
// Target: the live echo sweep within 2x of fping's wall time.
//
// The sweep runs inside network namespaces this benchmark makes and removes: a client
// namespace whose route for 10.240.0.0/24 leads to a target namespace that owns
// 10.240.0.10 and 10.240.0.20 and silently drops the rest. Needs root; skipped otherwise.
//
//   bench/bench_icmp.sh [BUILD_DIR]

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../tests/live_net/NetNamespaces.h"
#include "platform/live/LiveIcmp.h"

namespace {

using qs::platform::live::IcmpSocketKind;
using qs::platform::live::LiveIcmp;

constexpr std::uint32_t kTimeoutMs = 500;

struct SweepNetwork {
    std::unique_ptr<qs::test::NetNamespaces> net;
    std::string client;
    std::string error;

    SweepNetwork() {
        if (!qs::test::NetNamespaces::available()) {
            error = "network namespaces need root";
            return;
        }
        try {
            net = std::make_unique<qs::test::NetNamespaces>("bench");
            client = net->add("c");
            const std::string target = net->add("t");
            net->link(client, "10.239.0.1/24", target, "10.239.0.2/24");
            net->exec(client, "ip route add 10.240.0.0/24 via 10.239.0.2");
            net->exec(client, "sysctl -qw 'net.ipv4.ping_group_range=0 2147483647'");
            net->exec(target, "ip addr add 10.240.0.10/32 dev lo");
            net->exec(target, "ip addr add 10.240.0.20/32 dev lo");
        } catch (const std::exception& e) {
            error = e.what();
            net.reset();
        }
    }
};

SweepNetwork& sweepNetwork() {
    static SweepNetwork network;
    return network;
}

// One echo per address, every one on its own thread, like a scan with a worker per computer.
int liveSweep(IcmpSocketKind kind) {
    LiveIcmp icmp(kind);
    std::atomic<int> answered{0};
    std::vector<std::thread> workers;
    workers.reserve(254);
    const std::vector<std::uint8_t> payload(32, 'X');
    for (int host = 1; host <= 254; ++host) {
        workers.emplace_back([&, host] {
            qs::platform::IcmpHandle handle = 0;
            if (icmp.icmpCreateFile(handle) != 0) return;
            qs::platform::EchoReply reply;
            if (icmp.icmpSendEcho(handle, "10.240.0." + std::to_string(host), payload, kTimeoutMs, reply) ==
                1)
                ++answered;
            icmp.icmpCloseHandle(handle);
        });
    }
    for (auto& w : workers) w.join();
    return answered;
}

void BM_LiveIcmpSweep(benchmark::State& state) {
    auto& network = sweepNetwork();
    if (!network.net) {
        state.SkipWithError(network.error.c_str());
        return;
    }
    const auto kind = state.range(0) ? IcmpSocketKind::Raw : IcmpSocketKind::Datagram;
    int answered = 0;
    for (auto _ : state)
        answered = qs::test::NetNamespaces::runIn(network.client, [&] { return liveSweep(kind); });
    state.counters["answered"] = answered;
    if (answered != 2) state.SkipWithError("the two answering addresses were not both found");
}
BENCHMARK(BM_LiveIcmpSweep)
    ->ArgName("raw")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// fping with the same time-out, no retries and the shortest interval it allows, so every
// request is in flight at once as well.
void BM_FpingSweep(benchmark::State& state) {
    auto& network = sweepNetwork();
    if (!network.net) {
        state.SkipWithError(network.error.c_str());
        return;
    }
    if (std::system("command -v fping >/dev/null 2>&1") != 0) {
        state.SkipWithError("fping is not installed");
        return;
    }
    const std::string command = "ip netns exec " + network.client + " timeout 30 fping -a -q -r 0 -t " +
                                std::to_string(kTimeoutMs) + " -i 1 -g 10.240.0.0/24 2>/dev/null | wc -l";
    int answered = 0;
    for (auto _ : state) {
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) {
            state.SkipWithError("fping could not be started");
            return;
        }
        if (std::fscanf(pipe, "%d", &answered) != 1) answered = -1;
        ::pclose(pipe);
    }
    state.counters["answered"] = answered;
    if (answered != 2) state.SkipWithError("fping did not find the two answering addresses");
}
BENCHMARK(BM_FpingSweep)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
