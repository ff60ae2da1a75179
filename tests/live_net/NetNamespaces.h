#pragma once
// Network namespaces made by a test or a benchmark, removed (with every veth in them) when
// the object goes, also when the test fails. Traffic of the code under test stays inside:
// a thread enters a namespace with runIn, so nothing it sends can leave the box.

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qs::test {

class NetNamespaces {
public:
    // False where namespaces cannot be made (not root, no `ip`): the tests then skip.
    static bool available() { return ::geteuid() == 0 && std::system("ip netns list >/dev/null 2>&1") == 0; }

    explicit NetNamespaces(std::string tag) : prefix_("qs" + tag + std::to_string(::getpid()) + "-") {}
    ~NetNamespaces() {
        for (const auto& name : names_)
            std::system(("timeout 10 ip netns del " + name + " 2>/dev/null").c_str());
    }
    NetNamespaces(const NetNamespaces&) = delete;
    NetNamespaces& operator=(const NetNamespaces&) = delete;

    // A new namespace with its loopback up; answers its full name.
    std::string add(const std::string& name) {
        const std::string full = prefix_ + name;
        sh("ip netns add " + full);
        names_.push_back(full);
        exec(full, "ip link set lo up");
        return full;
    }

    // A veth pair between two namespaces, each end up with its address (CIDR form).
    void link(const std::string& a, const std::string& addressA, const std::string& b,
              const std::string& addressB) {
        const std::string endA = "v" + std::to_string(links_) + "a" + std::to_string(::getpid() % 100000);
        const std::string endB = "v" + std::to_string(links_) + "b" + std::to_string(::getpid() % 100000);
        ++links_;
        sh("ip link add " + endA + " netns " + a + " type veth peer name " + endB + " netns " + b);
        exec(a, "ip addr add " + addressA + " dev " + endA);
        exec(a, "ip link set " + endA + " up");
        exec(b, "ip addr add " + addressB + " dev " + endB);
        exec(b, "ip link set " + endB + " up");
    }

    // A command run inside `name`; throws when it fails.
    void exec(const std::string& name, const std::string& command) {
        sh("ip netns exec " + name + " " + command);
    }

    // Runs f on a thread that lives in namespace `name`; answers what f answers.
    template <typename F>
    static auto runIn(const std::string& name, F f) {
        using Result = decltype(f());
        Result result{};
        std::string failure;
        std::thread worker([&] {
            const int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
                failure = "cannot enter network namespace " + name;
                if (fd >= 0) ::close(fd);
                return;
            }
            ::close(fd);
            result = f();
        });
        worker.join();
        if (!failure.empty()) throw std::runtime_error(failure);
        return result;
    }

private:
    static void sh(const std::string& command) {
        const std::string bounded = "timeout 10 " + command + " >/dev/null 2>&1";
        if (std::system(bounded.c_str()) != 0) throw std::runtime_error("failed: " + command);
    }

    std::string prefix_;
    std::vector<std::string> names_;
    int links_ = 0;
};

}  // namespace qs::test
