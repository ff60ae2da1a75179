#include "platform/live/LiveResolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/Abandon.h"
#include "platform/LastOsError.h"

namespace qs::platform::live {

Status wsaCodeOfGaiError(int gaiError, int sysErrno) {
    switch (gaiError) {
        case 0:
            return 0;
        case EAI_NONAME:
            return kWsaHostNotFound;
        case EAI_AGAIN:
            return kWsaTryAgain;
#ifdef EAI_NODATA
        case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY:
#endif
            return kWsaNoData;
        case EAI_MEMORY:
            return kErrorNotEnoughMemory;
        case EAI_SYSTEM:
            return sysErrno == ENOMEM ? kErrorNotEnoughMemory : kWsaNoRecovery;
        default:  // EAI_FAIL and the failures of a broken configuration
            return kWsaNoRecovery;
    }
}

namespace {

// Runs `lookup` on the calling thread, or, when the thread is bound to an abandon token, on
// a helper thread that the caller stops waiting for once the token is abandoned: the system
// resolver cannot be interrupted, and a hard cancel must not wait for its time-outs.
template <typename Result>
bool runAbandonable(const std::function<Result()>& lookup, Result& result) {
    const auto token = boundAbandonToken();
    if (!token) {
        result = lookup();
        return true;
    }
    if (token->abandoned()) return false;
    struct Shared {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
        Result result{};
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, lookup] {
        Result r = lookup();
        std::lock_guard guard(shared->lock);
        shared->result = std::move(r);
        shared->finished = true;
        shared->done.notify_all();
    }).detach();
    AbandonCallback wake(*token, [shared] {
        std::lock_guard guard(shared->lock);
        shared->done.notify_all();
    });
    std::unique_lock guard(shared->lock);
    shared->done.wait(guard, [&] { return shared->finished || token->abandoned(); });
    if (!shared->finished) return false;
    result = std::move(shared->result);
    return true;
}

struct ForwardAnswer {
    int gai = 0;
    int sysErrno = 0;
    std::vector<std::string> addresses;
};

ForwardAnswer forwardLookup(const std::string& name) {
    ForwardAnswer answer;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address
    addrinfo* list = nullptr;
    answer.gai = ::getaddrinfo(name.c_str(), nullptr, &hints, &list);
    answer.sysErrno = errno;
    if (answer.gai != 0) return answer;
    for (const addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        if (!::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) continue;
        if (std::find(answer.addresses.begin(), answer.addresses.end(), text) == answer.addresses.end())
            answer.addresses.emplace_back(text);
    }
    ::freeaddrinfo(list);
    if (answer.addresses.empty()) answer.gai = EAI_NODATA;
    return answer;
}

struct ReverseAnswer {
    int gai = 0;
    int sysErrno = 0;
    std::string name;
};

ReverseAnswer reverseLookup(const sockaddr_in& address) {
    ReverseAnswer answer;
    char host[NI_MAXHOST] = {};
    answer.gai = ::getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, host, sizeof host,
                               nullptr, 0, NI_NAMEREQD);
    answer.sysErrno = errno;
    if (answer.gai == 0) answer.name = host;
    return answer;
}

Status fail(Status code) {
    SetLastOsError(code);
    return code;
}

}  // namespace

Status LiveResolver::getHostByName(const std::string& name, std::vector<std::string>& addresses) {
    addresses.clear();
    if (name.empty() || name.size() > 255 || name.find('\0') != std::string::npos)
        return fail(kWsaHostNotFound);
    ForwardAnswer answer;
    if (!runAbandonable<ForwardAnswer>([name] { return forwardLookup(name); }, answer))
        return fail(kWsaInterrupted);
    if (const Status code = wsaCodeOfGaiError(answer.gai, answer.sysErrno)) {
        // EAI_NONAME also answers a name that exists with no IPv4 address on some resolvers;
        // both mean "not usable" to the caller.
        return fail(code);
    }
    addresses = std::move(answer.addresses);
    return 0;
}

Status LiveResolver::getHostByAddr(const std::string& dottedAddress, std::string& hostName) {
    hostName.clear();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (::inet_pton(AF_INET, dottedAddress.c_str(), &address.sin_addr) != 1) return fail(kWsaInvalidArgument);
    ReverseAnswer answer;
    if (!runAbandonable<ReverseAnswer>([address] { return reverseLookup(address); }, answer))
        return fail(kWsaInterrupted);
    if (answer.gai == EAI_NONAME)
        return fail(kWsaNoData);  // the address exists, the reverse zone has no name
    if (const Status code = wsaCodeOfGaiError(answer.gai, answer.sysErrno)) return fail(code);
    hostName = std::move(answer.name);
    return 0;
}

}  // namespace qs::platform::live
