#pragma once
// The local security authority interface (lsarpc pipe): open a policy, read the domain a
// computer belongs to, translate account names and SIDs. Every call answers an NTSTATUS;
// failures below the operation (pipe, fault, malformed answer) are given as the NTSTATUS the
// RPC runtime raises for them, so callers convert every answer with one table.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/NetworkManagement.h"
#include "platform/Security.h"
#include "platform/live/rpc/Ndr.h"
#include "platform/live/rpc/Pdu.h"
#include "platform/live/rpc/PipeOpener.h"
#include "platform/live/rpc/RpcSession.h"

namespace qs::platform::live::rpc::lsarpc {

using Bytes = std::vector<std::uint8_t>;
using Stub = std::span<const std::uint8_t>;

SyntaxId interfaceId();

enum Opnum : std::uint16_t {
    kClose = 0,
    kQueryInformationPolicy = 7,
    kLookupNames = 14,
    kLookupSids = 15,
    kOpenPolicy2 = 44,
};

enum InformationClass : std::uint16_t {
    kPolicyPrimaryDomainInformation = 3,
    kPolicyAccountDomainInformation = 5,
};

inline constexpr NtStatus kStatusSomeNotMapped = 0x00000107;
inline constexpr NtStatus kStatusNoneMapped = 0xC0000073;

Bytes encodeOpenPolicy2(const std::string& systemName, std::uint32_t desiredAccess);
Bytes encodeClose(const ContextHandle& handle);
Bytes encodeQueryInformationPolicy(const ContextHandle& policy, std::uint16_t informationClass);
Bytes encodeLookupNames(const ContextHandle& policy, const std::vector<std::string>& names);
Bytes encodeLookupSids(const ContextHandle& policy, const std::vector<Sid>& sids);

NtStatus decodeHandle(Stub stub, ContextHandle& handle);  // OpenPolicy2, Close
// The name and SID of the primary or the account domain (no SID: a workgroup member).
NtStatus decodeDomainInformation(Stub stub, PrimaryDomainInfo& info);
// One result per name or SID asked for, in order; an unmapped one has use None or Unknown.
NtStatus decodeLookupNames(Stub stub, std::vector<AccountLookup>& results);
NtStatus decodeLookupSids(Stub stub, std::vector<AccountLookup>& results);

// The NTSTATUS the RPC runtime gives for a failure below the operation (a Win32 code).
NtStatus ntStatusOfRpcFailure(Status win32);

// The operations over one bound lsarpc pipe.
class LsaClient {
public:
    // Opens \\server\IPC$\lsarpc; answers an NTSTATUS like the other calls. win32 (optional)
    // receives the Win32 code of a failure to open or bind the pipe, for callers that answer
    // in Win32 codes; why (optional) says what failed.
    static NtStatus open(const PipeOpener& opener, const std::string& server,
                         std::unique_ptr<LsaClient>& client, Status* win32 = nullptr,
                         std::string* why = nullptr);

    NtStatus openPolicy(std::uint32_t desiredAccess, ContextHandle& policy);
    NtStatus queryDomain(const ContextHandle& policy, std::uint16_t informationClass,
                         PrimaryDomainInfo& info);
    NtStatus lookupNames(const ContextHandle& policy, const std::vector<std::string>& names,
                         std::vector<AccountLookup>& results);
    NtStatus lookupSids(const ContextHandle& policy, const std::vector<Sid>& sids,
                        std::vector<AccountLookup>& results);
    NtStatus close(const ContextHandle& policy);

    // Why the last call failed below the operation ("" when the server answered it).
    const std::string& lastFailure() const { return why_; }

private:
    explicit LsaClient(std::shared_ptr<RpcSession> session) : session_(std::move(session)) {}
    template <class Decode>
    NtStatus run(std::uint16_t opnum, const Bytes& request, Decode&& decode);

    std::shared_ptr<RpcSession> session_;
    std::string why_;
};

}  // namespace qs::platform::live::rpc::lsarpc
