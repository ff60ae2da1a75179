#include "platform/live/LiveResolver.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/Abandon.h"
#include "platform/LastOsError.h"
#include "platform/formats/AsciiCase.h"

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

// ---- NetBIOS names -------------------------------------------------------------------------
// Windows falls back to a NetBIOS name query when DNS does not know a computer name, and a
// workgroup network often has nothing else. The query is a broadcast on this computer's own
// networks (UDP 137), asked at most three times, 750 ms apart.

constexpr std::uint16_t kNetBiosPort = 137;
constexpr auto kNetBiosRetry = std::chrono::milliseconds(750);
constexpr int kNetBiosTries = 3;

// A fresh, unpredictable ID per query: a sequential one lets a peer that saw one query answer
// the next before the computer asked for does.
std::uint16_t randomQueryId() {
    std::uint16_t id = 0;
    if (::getrandom(&id, sizeof id, 0) != static_cast<ssize_t>(sizeof id)) {
        static std::atomic<std::uint64_t> fallback{
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
        id = static_cast<std::uint16_t>(fallback.fetch_add(0x9E3779B97F4A7C15ull) >> 48);
    }
    return id;
}

}  // namespace

std::vector<std::uint8_t> netBiosEncodedName(const std::string& name) {
    std::string padded = toUpper(name);
    padded.resize(15, ' ');
    padded.push_back('\0');  // the workstation service
    std::vector<std::uint8_t> encoded = {0x20};
    for (unsigned char c : padded) {
        encoded.push_back(static_cast<std::uint8_t>('A' + (c >> 4)));
        encoded.push_back(static_cast<std::uint8_t>('A' + (c & 0x0F)));
    }
    encoded.push_back(0);
    return encoded;
}

std::vector<std::uint8_t> netBiosQuery(const std::string& name, std::uint16_t id) {
    std::vector<std::uint8_t> q = {static_cast<std::uint8_t>(id >> 8),
                                   static_cast<std::uint8_t>(id),
                                   0x01,  // recursion desired
                                   0x10,  // broadcast
                                   0,
                                   1,  // one question
                                   0,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0};
    const auto encoded = netBiosEncodedName(name);
    q.insert(q.end(), encoded.begin(), encoded.end());
    q.insert(q.end(), {0, kNetBiosTypeNb, 0, kNetBiosClassIn});
    return q;
}

std::optional<std::string> parseNetBiosAnswer(const std::uint8_t* p, std::size_t size, std::uint16_t id,
                                              const std::string& name) {
    constexpr std::size_t kHeader = 12;
    // A positive name query response (response bit, opcode 0, result 0) to query `id`.
    if (!p || size < kHeader || (p[0] << 8 | p[1]) != id || (p[2] & 0xF8) != 0x80 || (p[3] & 0x0F) != 0)
        return std::nullopt;
    if ((p[4] << 8 | p[5]) != 0 || (p[6] << 8 | p[7]) == 0) return std::nullopt;
    // The answer's name must be the one asked for, written out (a response holds no question a
    // compressed name could point to): an answer for any other name is not about this computer.
    const auto expected = netBiosEncodedName(name);
    if (size < kHeader + expected.size() + 10 ||
        !std::equal(expected.begin(), expected.end(), p + kHeader, [](std::uint8_t a, std::uint8_t b) {
            return toUpperAscii(static_cast<char>(a)) == toUpperAscii(static_cast<char>(b));
        }))
        return std::nullopt;
    const std::uint8_t* rr = p + kHeader + expected.size();
    const unsigned type = rr[0] << 8 | rr[1];
    const unsigned klass = rr[2] << 8 | rr[3];
    const std::size_t length = static_cast<std::size_t>(rr[8] << 8 | rr[9]);
    const std::size_t at = kHeader + expected.size() + 10;
    // NB records of 6 bytes each (flags, IPv4 address); the first is the answer.
    if (type != kNetBiosTypeNb || klass != kNetBiosClassIn || length < 6 || length % 6 != 0 ||
        length > size - at)
        return std::nullopt;
    in_addr address{};
    std::memcpy(&address.s_addr, p + at + 2, 4);
    if (address.s_addr == 0 || address.s_addr == INADDR_BROADCAST) return std::nullopt;
    char text[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &address, text, sizeof text)) return std::nullopt;
    return std::string(text);
}

namespace {

bool looksLikeNetBiosName(const std::string& name) {
    if (name.empty() || name.size() > 15) return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return c > 0x20 && c < 0x7F && c != '.' && c != '\\' && c != '/' && c != ':' && c != '*' &&
               c != '?' && c != '"' && c != '<' && c != '>' && c != '|';
    });
}

// Broadcasts the query; the answer's address, nothing when no computer answered, or
// kWsaInterrupted in `status` when the worker was abandoned.
std::optional<std::string> netBiosLookup(const std::string& name, Status& status) {
    status = 0;
    std::vector<sockaddr_in> targets;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (const ifaddrs* i = list; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_netmask ||
                !(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_BROADCAST))
                continue;
            // From address and mask: an address added without its broadcast address has none
            // recorded, and Windows broadcasts on the subnet all the same.
            const auto address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
            const auto mask = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr;
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = address | ~mask;
            to.sin_port = htons(kNetBiosPort);
            targets.push_back(to);
        }
        ::freeifaddrs(list);
    }
    if (targets.empty()) return std::nullopt;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    const std::uint16_t id = randomQueryId();
    const auto query = netBiosQuery(name, id);
    std::optional<std::string> found;
    for (int attempt = 0; attempt < kNetBiosTries && !found && status == 0; ++attempt) {
        for (const auto& to : targets)
            ::sendto(fd, query.data(), query.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        const auto until = std::chrono::steady_clock::now() + kNetBiosRetry;
        while (!found && std::chrono::steady_clock::now() < until) {
            if (currentThreadAbandoned()) {
                status = kWsaInterrupted;
                break;
            }
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0) continue;
            std::uint8_t answer[576];
            const ssize_t got = ::recv(fd, answer, sizeof answer, 0);
            // Answers for another query, another name or of another kind are passed over: any
            // computer on the subnet can answer a broadcast.
            if (got > 0) found = parseNetBiosAnswer(answer, static_cast<std::size_t>(got), id, name);
        }
    }
    ::close(fd);
    return found;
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
        if ((code == kWsaHostNotFound || code == kWsaTryAgain || code == kWsaNoData) &&
            looksLikeNetBiosName(name)) {
            Status interrupted = 0;
            if (auto address = netBiosLookup(name, interrupted)) {
                addresses.push_back(std::move(*address));
                return 0;
            }
            if (interrupted) return fail(interrupted);
        }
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
