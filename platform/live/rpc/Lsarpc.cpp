/*
 * Builds and parses lsarpc requests and answers in NDR, and runs them through LsaClient, which
 * holds one bound session to one server. Each LsaClient method pairs an encoder with a decoder and
 * hands both to run. run locks the session for that one call, turns a transport failure or server
 * fault into an NTSTATUS, and turns a malformed or oversized answer into the bad-stub-data status.
 * The two lookup decoders share readReferencedDomains, which reads the domain list that answer
 * entries point into by index, and setDomain, which checks that index.
 */
#include "platform/live/rpc/Lsarpc.h"

namespace qs::platform::live::rpc::lsarpc {

namespace {

constexpr std::uint16_t kLookupWorkstation = 1;  // LsapLookupWksta
// Caps both the referenced domains and the translated entries of one answer, so a large count
// cannot drive a large allocation.
constexpr std::uint32_t kMaxEntries = 1000;
// Every translated entry gets a copy of its referenced domain's name, so a name of the
// 32 Ki characters a string may hold, named by all 1000 entries, would take ~100 MB from an
// answer of 80 KB. No domain name is longer than a DNS name.
constexpr std::uint16_t kMaxDomainNameBytes = 2 * 255;

NtStatus endStatus(NdrReader& r) {
    const NtStatus s = r.u32();
    if (r.remaining() != 0) r.fail("bytes after the status");
    return s;
}

struct Domain {
    std::string name;
    std::optional<Sid> sid;
};

// LSAPR_REFERENCED_DOMAIN_LIST behind its unique pointer.
std::vector<Domain> readReferencedDomains(NdrReader& r) {
    std::vector<Domain> domains;
    // A null list pointer or a null array pointer both give an empty list.
    if (!r.pointer()) return domains;
    const std::uint32_t entries = r.u32();
    const bool present = r.pointer();
    r.u32();  // MaxEntries
    if (!present) return domains;
    const std::uint32_t count = r.u32();
    // The array's own count must match the entry count sent before it, and both must stay within
    // kMaxEntries.
    if (count != entries || count > kMaxEntries) r.fail("referenced domain count disagrees");
    std::vector<NdrReader::UnicodeStringHeader> names;
    std::vector<bool> sids;
    // NDR puts every fixed part first and the deferred string bodies and SIDs after them in the
    // same order, so headers and SID pointers are gathered in one pass and the bodies read in a
    // second.
    for (std::uint32_t i = 0; i < count; ++i) {
        names.push_back(r.unicodeStringHeader());
        // The length comes from the header, so an oversized name is rejected before any body is
        // read or copied.
        if (names.back().length > kMaxDomainNameBytes) r.fail("referenced domain name is too long");
        sids.push_back(r.pointer());
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        Domain d;
        d.name = r.unicodeStringBody(names[i]);
        if (sids[i]) d.sid = r.sid();
        domains.push_back(std::move(d));
    }
    return domains;
}

void setDomain(AccountLookup& result, const std::vector<Domain>& domains, std::int32_t index, NdrReader& r) {
    // A negative index means the entry has no referenced domain, and its domain name stays empty.
    if (index < 0) return;
    // An index at or past the end of the list is reported as malformed here, before callers index
    // the list with it.
    if (static_cast<std::size_t>(index) >= domains.size())
        r.fail("domain index outside the referenced domains");
    result.referencedDomain = domains[static_cast<std::size_t>(index)].name;
}

}  // namespace

SyntaxId interfaceId() {
    return {Uuid::parse("12345778-1234-abcd-ef00-0123456789ab"), 0, 0};
}

Bytes encodeOpenPolicy2(const std::string& systemName, std::uint32_t desiredAccess) {
    NdrWriter w;
    w.pointer(true);
    w.conformantVaryingString(systemName, true);
    // LSAPR_OBJECT_ATTRIBUTES: all empty but the quality of service, which some servers want.
    w.u32(24);
    w.pointer(false);  // root directory
    w.pointer(false);  // object name
    w.u32(0);          // attributes
    w.pointer(false);  // security descriptor
    w.pointer(true);   // quality of service
    w.u32(12);
    w.u16(2);  // SecurityImpersonation
    w.u8(1);   // dynamic tracking
    w.u8(0);   // not effective only
    w.u32(desiredAccess);
    return w.take();
}

Bytes encodeClose(const ContextHandle& handle) {
    NdrWriter w;
    w.contextHandle(handle);
    return w.take();
}

Bytes encodeQueryInformationPolicy(const ContextHandle& policy, std::uint16_t informationClass) {
    NdrWriter w;
    w.contextHandle(policy);
    w.u16(informationClass);
    return w.take();
}

Bytes encodeLookupNames(const ContextHandle& policy, const std::vector<std::string>& names) {
    NdrWriter w;
    w.contextHandle(policy);
    // The count and the conformance of the names array both equal the number of names; all string
    // headers go first and their bodies follow, as NDR defers them.
    w.u32(static_cast<std::uint32_t>(names.size()));
    w.u32(static_cast<std::uint32_t>(names.size()));  // conformance of the array
    for (const auto& n : names) w.unicodeStringHeader(n, false);
    for (const auto& n : names) w.unicodeStringBody(n, false);
    w.u32(0);  // translated SIDs: none yet
    w.pointer(false);
    w.u16(kLookupWorkstation);
    // The mapped count is an in-out field and starts at zero in the request.
    w.u32(0);  // mapped count
    return w.take();
}

Bytes encodeLookupSids(const ContextHandle& policy, const std::vector<Sid>& sids) {
    NdrWriter w;
    w.contextHandle(policy);
    w.u32(static_cast<std::uint32_t>(sids.size()));
    // An empty list goes as count zero with a null array pointer; otherwise the conformance, one
    // non-null pointer per SID, then the SIDs themselves.
    w.pointer(!sids.empty());
    if (!sids.empty()) {
        w.u32(static_cast<std::uint32_t>(sids.size()));
        for (std::size_t i = 0; i < sids.size(); ++i) w.pointer(true);
        for (const auto& s : sids) w.sid(s);
    }
    w.u32(0);  // translated names: none yet
    w.pointer(false);
    w.u16(kLookupWorkstation);
    w.u32(0);
    return w.take();
}

NtStatus decodeHandle(Stub stub, ContextHandle& handle) {
    NdrReader r(stub);
    handle = r.contextHandle();
    return endStatus(r);
}

NtStatus decodeDomainInformation(Stub stub, PrimaryDomainInfo& info) {
    NdrReader r(stub);
    info = {};
    // A null information pointer leaves `info` cleared, and only the status is read.
    if (r.pointer()) {
        const std::uint16_t level = r.u16();
        // Only the two information classes this client asks for are accepted.
        if (level != kPolicyPrimaryDomainInformation && level != kPolicyAccountDomainInformation)
            r.fail("unexpected information class " + std::to_string(level));
        r.align(4);  // the union's arm holds pointers
        const auto name = r.unicodeStringHeader();
        const bool sid = r.pointer();
        info.name = r.unicodeStringBody(name);
        if (sid) info.sid = r.sid();
    }
    return endStatus(r);
}

NtStatus decodeLookupNames(Stub stub, std::vector<AccountLookup>& results) {
    NdrReader r(stub);
    results.clear();
    const std::vector<Domain> domains = readReferencedDomains(r);
    const std::uint32_t entries = r.u32();
    if (r.pointer()) {
        if (r.u32() != entries || entries > kMaxEntries) r.fail("translated SID count disagrees");
        for (std::uint32_t i = 0; i < entries; ++i) {
            AccountLookup a;
            a.use = static_cast<SidNameUse>(r.u16());
            const std::uint32_t rid = r.u32();
            const auto index = static_cast<std::int32_t>(r.u32());
            setDomain(a, domains, index, r);
            // The SID is built only when the referenced domain has one, and setDomain has already
            // checked the index. For example, domain S-1-5-21-1-2-3 with rid 1105 and use User
            // gives S-1-5-21-1-2-3-1105.
            if (index >= 0 && domains[static_cast<std::size_t>(index)].sid) {
                a.sid = *domains[static_cast<std::size_t>(index)].sid;
                // A domain's own entry is its SID; every other account adds its relative id.
                if (a.use != SidNameUse::Domain) a.sid.subAuthorities.push_back(rid);
            }
            results.push_back(std::move(a));
        }
    }
    // The mapped count is not kept; callers tell full from partial mapping by the status returned.
    r.u32();  // mapped count
    return endStatus(r);
}

NtStatus decodeLookupSids(Stub stub, std::vector<AccountLookup>& results) {
    NdrReader r(stub);
    results.clear();
    const std::vector<Domain> domains = readReferencedDomains(r);
    const std::uint32_t entries = r.u32();
    if (r.pointer()) {
        if (r.u32() != entries || entries > kMaxEntries) r.fail("translated name count disagrees");
        std::vector<NdrReader::UnicodeStringHeader> names;
        for (std::uint32_t i = 0; i < entries; ++i) {
            AccountLookup a;
            a.use = static_cast<SidNameUse>(r.u16());
            names.push_back(r.unicodeStringHeader());
            setDomain(a, domains, static_cast<std::int32_t>(r.u32()), r);
            results.push_back(std::move(a));
        }
        // Name bodies follow all fixed parts, so they are filled in a second pass in the order of
        // their headers.
        for (std::uint32_t i = 0; i < entries; ++i) results[i].name = r.unicodeStringBody(names[i]);
    }
    r.u32();
    return endStatus(r);
}

// Every code without its own case becomes kRpcNtServerUnavailable, so callers that convert with
// one table see a single unavailable outcome.
NtStatus ntStatusOfRpcFailure(Status win32) {
    switch (win32) {
        case kErrorAccessDenied:
            return kStatusAccessDenied;
        case kErrorOperationAborted:
            return kStatusOperationAborted;
        case kErrorLogonFailure:
            return 0xC000006D;  // STATUS_LOGON_FAILURE
        case kErrorBadNetpath:
            return 0xC00000BE;  // STATUS_BAD_NETWORK_PATH
        case 1717:
            return 0xC0020012;  // RPC_NT_UNKNOWN_IF
        case 1728:
            return 0xC002001D;  // RPC_NT_PROTOCOL_ERROR
        case 1745:
            return 0xC002002E;  // RPC_NT_PROCNUM_OUT_OF_RANGE
        case 1783:
            return 0xC003000C;  // RPC_NT_BAD_STUB_DATA
        case kErrorNotSupported:
            return 0xC00000BB;  // STATUS_NOT_SUPPORTED
        default:
            return kRpcNtServerUnavailable;
    }
}

NtStatus LsaClient::open(const PipeOpener& opener, const std::string& server,
                         std::unique_ptr<LsaClient>& client, Status* win32, std::string* why) {
    // The client is cleared first, so it is empty after any failure; win32 and why are filled on
    // success too.
    client.reset();
    std::shared_ptr<RpcSession> session;
    std::string failure;
    const Status s = openRpcSession(opener, server, "lsarpc", interfaceId(), session, failure);
    if (win32) *win32 = s;
    if (why) *why = failure;
    if (s != kErrorSuccess) return ntStatusOfRpcFailure(s);
    client.reset(new LsaClient(std::move(session)));
    return kStatusSuccess;
}

template <class Decode>
NtStatus LsaClient::run(std::uint16_t opnum, const Bytes& request, Decode&& decode) {
    why_.clear();
    std::lock_guard lock(session_->mutex);
    // The session mutex covers exactly one call, so other users of the same session can take turns
    // between calls but not within one.
    CallResult r = session_->client.call(opnum, request);
    if (r.error.failed()) {
        why_ = session_->server + ": " + r.error.reason;
        // A fault's status is an NTSTATUS already when the server sent one.
        if (r.error.kind == RpcError::Kind::Fault && (r.error.code & 0xC0000000) == 0xC0000000)
            return r.error.code;
        return ntStatusOfRpcFailure(r.error.win32());
    }
    // Decoding runs inside the try, so a malformed answer, or a count that makes an allocation
    // fail or exceeds a container's limit, gives 0xC003000C with the reason in why_.
    try {
        return decode(Stub(r.stub));
    } catch (const NdrError& e) {
        why_ = session_->server + ": bad answer to operation " + std::to_string(opnum) + ": " + e.what();
        return 0xC003000C;
    } catch (const std::bad_alloc&) {
        why_ = session_->server + ": " + answerTooLarge(opnum);
        return 0xC003000C;
    } catch (const std::length_error&) {
        why_ = session_->server + ": " + answerTooLarge(opnum);
        return 0xC003000C;
    }
}

NtStatus LsaClient::openPolicy(std::uint32_t desiredAccess, ContextHandle& policy) {
    // The system name is sent with a leading double backslash, as \\server.
    return run(kOpenPolicy2, encodeOpenPolicy2("\\\\" + session_->server, desiredAccess),
               [&policy](Stub stub) { return decodeHandle(stub, policy); });
}

NtStatus LsaClient::queryDomain(const ContextHandle& policy, std::uint16_t informationClass,
                                PrimaryDomainInfo& info) {
    return run(kQueryInformationPolicy, encodeQueryInformationPolicy(policy, informationClass),
               [&info](Stub stub) { return decodeDomainInformation(stub, info); });
}

NtStatus LsaClient::lookupNames(const ContextHandle& policy, const std::vector<std::string>& names,
                                std::vector<AccountLookup>& results) {
    return run(kLookupNames, encodeLookupNames(policy, names),
               [&results](Stub stub) { return decodeLookupNames(stub, results); });
}

NtStatus LsaClient::lookupSids(const ContextHandle& policy, const std::vector<Sid>& sids,
                               std::vector<AccountLookup>& results) {
    return run(kLookupSids, encodeLookupSids(policy, sids),
               [&results](Stub stub) { return decodeLookupSids(stub, results); });
}

NtStatus LsaClient::close(const ContextHandle& policy) {
    ContextHandle closed;
    // The handle the server returns on close is decoded only to check the answer's layout, then
    // dropped.
    return run(kClose, encodeClose(policy), [&closed](Stub stub) { return decodeHandle(stub, closed); });
}

}  // namespace qs::platform::live::rpc::lsarpc
