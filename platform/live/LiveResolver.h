#pragma once
// Host name resolution through the system resolver (getaddrinfo / getnameinfo), IPv4 only,
// answering the Windows Sockets codes: 11001 host not found, 11002 try again (the name
// server did not answer), 11003 no recovery, 11004 the name has no IPv4 address or the
// address no name. A lookup made by an abandoned worker ends at once with 10004 (WSAEINTR)
// while the resolver finishes on a helper thread of its own.
//
// A computer name the system resolver does not know (a NetBIOS-shaped name: at most 15
// characters, no dot) is then asked for by a NetBIOS name query broadcast on this computer's
// networks, as Windows does; the first answer that is a positive answer to that very query
// (its random transaction ID) for that very name, of type NB and class IN, gives the address.
//
// Names answered by getHostByAddr come from outside (a reverse zone, a hosts file): they
// are handed back as they are, and the callers check them with the machine-name guard
// before a name becomes part of a path or a connection.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/HostResolver.h"

namespace qs::platform::live {

inline constexpr Status kWsaInterrupted = 10004;
inline constexpr Status kWsaInvalidArgument = 10022;
inline constexpr Status kWsaTryAgain = 11002;
inline constexpr Status kWsaNoRecovery = 11003;

// The Windows Sockets code of a getaddrinfo / getnameinfo result (EAI_*); sysErrno is
// errno after EAI_SYSTEM.
Status wsaCodeOfGaiError(int gaiError, int sysErrno = 0);

inline constexpr std::uint8_t kNetBiosTypeNb = 0x20;
inline constexpr std::uint8_t kNetBiosClassIn = 0x01;

// The first-level encoding of a computer name's workstation service (<00>), length byte and
// terminating zero included, as a name query and its answer carry it.
std::vector<std::uint8_t> netBiosEncodedName(const std::string& name);
// A broadcast name query for `name` with transaction ID `id`.
std::vector<std::uint8_t> netBiosQuery(const std::string& name, std::uint16_t id);
// The address of a datagram that answers query `id` for `name` positively, with an NB record of
// class IN; nothing for anything else. Reads only the `size` bytes at `p`: the datagram comes
// from whoever answers a broadcast.
std::optional<std::string> parseNetBiosAnswer(const std::uint8_t* p, std::size_t size, std::uint16_t id,
                                              const std::string& name);

class LiveResolver final : public HostResolver {
public:
    Status getHostByName(const std::string& name, std::vector<std::string>& addresses) override;
    Status getHostByAddr(const std::string& dottedAddress, std::string& hostName) override;
};

}  // namespace qs::platform::live
