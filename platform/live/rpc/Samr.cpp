/*
 * Encodes and decodes the SAM operations needed to find a user's groups, and chains them in
 * userGroups. Each encoder writes a request stub with NdrWriter. Each decoder reads the answer
 * with NdrReader, checks every declared count against the others and against 1000, and ends at the
 * NTSTATUS with no bytes left over. Conversation runs the calls on one locked session, turns SAM
 * statuses into NET_API_STATUS codes, and closes the handles it opened, newest first, when it goes
 * out of scope. userGroups needs this order: connect, enumerate domains, look up and open the
 * account domain, look up the user, then read groups and aliases.
 */
#include "platform/live/rpc/Samr.h"

#include "platform/formats/AsciiCase.h"
#include "platform/live/rpc/RpcSession.h"

namespace qs::platform::live::rpc::samr {

namespace {

constexpr std::uint32_t kMaximumAllowed = 0x02000000;
constexpr std::uint32_t kMaxEntries = 1000;  // the protocol's bound on one lookup
constexpr NtStatus kStatusNoneMapped = 0xC0000073;
constexpr NtStatus kStatusSomeNotMapped = 0x00000107;

// Every answer must end exactly at its status; any byte left after it is refused as malformed.
NtStatus endStatus(NdrReader& r) {
    const NtStatus s = r.u32();
    if (r.remaining() != 0) r.fail("bytes after the status");
    return s;
}

// SAMPR_ULONG_ARRAY: a count and a pointer to that many 32-bit values.
std::vector<std::uint32_t> readUlongArray(NdrReader& r) {
    std::vector<std::uint32_t> values;
    const std::uint32_t count = r.u32();
    // A null pointer leaves the array empty. Otherwise the conformance that precedes the values
    // must repeat the count, and a count above 1000 is refused through r.fail as well.
    if (r.pointer()) {
        if (r.u32() != count || count > kMaxEntries) r.fail("array count disagrees");
        for (std::uint32_t i = 0; i < count; ++i) values.push_back(r.u32());
    }
    return values;
}

}  // namespace

SyntaxId interfaceId() {
    return {Uuid::parse("12345778-1234-abcd-ef00-0123456789ac"), 1, 0};
}

Bytes encodeConnect2(const std::string& serverName, std::uint32_t desiredAccess) {
    NdrWriter w;
    // A non-null unique pointer comes before the server name string.
    w.pointer(true);
    w.conformantVaryingString(serverName, true);
    w.u32(desiredAccess);
    return w.take();
}

Bytes encodeCloseHandle(const ContextHandle& handle) {
    NdrWriter w;
    w.contextHandle(handle);
    return w.take();
}

Bytes encodeEnumerateDomains(const ContextHandle& server) {
    NdrWriter w;
    w.contextHandle(server);
    w.u32(0);  // enumeration context: from the start
    w.u32(0xFFFFFFFF);
    return w.take();
}

Bytes encodeLookupDomain(const ContextHandle& server, const std::string& domainName) {
    NdrWriter w;
    w.contextHandle(server);
    w.unicodeString(domainName, false);
    return w.take();
}

Bytes encodeOpenDomain(const ContextHandle& server, std::uint32_t desiredAccess, const Sid& domain) {
    NdrWriter w;
    w.contextHandle(server);
    w.u32(desiredAccess);
    w.sid(domain);
    return w.take();
}

Bytes encodeLookupNames(const ContextHandle& domain, const std::vector<std::string>& names) {
    NdrWriter w;
    w.contextHandle(domain);
    w.u32(static_cast<std::uint32_t>(names.size()));
    w.u32(kMaxEntries);  // size_is(1000), length_is(Count)
    // Offset 0 and an actual count of names.size() make up the varying part: with three names, the
    // array claims room for 1000 and carries 3.
    w.u32(0);
    w.u32(static_cast<std::uint32_t>(names.size()));
    // The headers of all names come first and their character data after them, in the same order,
    // because NDR defers what the headers point at.
    for (const auto& n : names) w.unicodeStringHeader(n, false);
    for (const auto& n : names) w.unicodeStringBody(n, false);
    return w.take();
}

Bytes encodeLookupIds(const ContextHandle& domain, const std::vector<std::uint32_t>& rids) {
    NdrWriter w;
    w.contextHandle(domain);
    w.u32(static_cast<std::uint32_t>(rids.size()));
    // Same layout as the names lookup: a maximum of 1000, offset 0, then the actual count, with
    // the ids inline.
    w.u32(kMaxEntries);
    w.u32(0);
    w.u32(static_cast<std::uint32_t>(rids.size()));
    for (std::uint32_t rid : rids) w.u32(rid);
    return w.take();
}

Bytes encodeOpenUser(const ContextHandle& domain, std::uint32_t desiredAccess, std::uint32_t rid) {
    NdrWriter w;
    w.contextHandle(domain);
    w.u32(desiredAccess);
    w.u32(rid);
    return w.take();
}

Bytes encodeGetGroupsForUser(const ContextHandle& user) {
    // GetGroupsForUser takes only the user handle, so its request is the same bytes as a close.
    return encodeCloseHandle(user);
}

Bytes encodeGetAliasMembership(const ContextHandle& domain, const std::vector<Sid>& sids) {
    NdrWriter w;
    w.contextHandle(domain);
    w.u32(static_cast<std::uint32_t>(sids.size()));
    // A non-null pointer to the SID array, its conformance repeating the count, one non-null
    // pointer per SID, then the SIDs themselves after all the pointers.
    w.pointer(true);
    w.u32(static_cast<std::uint32_t>(sids.size()));
    for (std::size_t i = 0; i < sids.size(); ++i) w.pointer(true);
    for (const auto& s : sids) w.sid(s);
    return w.take();
}

NtStatus decodeHandle(Stub stub, ContextHandle& handle) {
    NdrReader r(stub);
    handle = r.contextHandle();
    return endStatus(r);
}

void readEnumerationNames(NdrReader& r, std::vector<std::string>& names) {
    names.clear();
    // A null buffer or a null array leaves names empty. The entry count read between the two
    // pointers must match the array's conformance.
    if (!r.pointer()) return;
    const std::uint32_t entries = r.u32();
    if (!r.pointer()) return;
    if (r.u32() != entries || entries > kMaxEntries) r.fail("entry count disagrees");
    std::vector<NdrReader::UnicodeStringHeader> headers;
    // Each entry is a relative id, which is skipped, and a string header; the string bodies follow
    // the whole table, in entry order.
    for (std::uint32_t i = 0; i < entries; ++i) {
        r.u32();  // relative id
        headers.push_back(r.unicodeStringHeader());
    }
    for (const auto& h : headers) names.push_back(r.unicodeStringBody(h));
}

NtStatus decodeEnumerateDomains(Stub stub, std::vector<std::string>& names) {
    NdrReader r(stub);
    // The answer is the enumeration context, the buffer, the returned count, then the status; only
    // the names are kept.
    r.u32();  // enumeration context
    readEnumerationNames(r, names);
    r.u32();  // count returned
    return endStatus(r);
}

NtStatus decodeLookupDomain(Stub stub, Sid& domain) {
    NdrReader r(stub);
    domain = {};
    // A null pointer leaves domain as an empty Sid.
    if (r.pointer()) domain = r.sid();
    return endStatus(r);
}

NtStatus decodeLookupNames(Stub stub, std::vector<std::uint32_t>& rids, std::vector<std::uint32_t>& uses) {
    NdrReader r(stub);
    rids = readUlongArray(r);
    uses = readUlongArray(r);
    // Both arrays must have the same length, so a caller may index uses with any valid index into
    // rids.
    if (rids.size() != uses.size()) r.fail("relative ids and uses disagree");
    return endStatus(r);
}

NtStatus decodeLookupIds(Stub stub, std::vector<std::string>& names) {
    NdrReader r(stub);
    names.clear();
    // The count comes before the name array pointer. All name headers precede their bodies, and
    // the uses array after them is read only to reach the status.
    const std::uint32_t count = r.u32();
    if (r.pointer()) {
        if (r.u32() != count || count > kMaxEntries) r.fail("name count disagrees");
        std::vector<NdrReader::UnicodeStringHeader> headers;
        for (std::uint32_t i = 0; i < count; ++i) headers.push_back(r.unicodeStringHeader());
        for (const auto& h : headers) names.push_back(r.unicodeStringBody(h));
    }
    readUlongArray(r);  // uses
    return endStatus(r);
}

NtStatus decodeRelativeIds(Stub stub, std::vector<std::uint32_t>& rids) {
    NdrReader r(stub);
    rids.clear();
    if (r.pointer()) {
        // An outer pointer leads to a count and a pointer to the entries. Each entry is a relative
        // id and its attributes, and only the id is kept.
        const std::uint32_t count = r.u32();
        if (r.pointer()) {
            if (r.u32() != count || count > kMaxEntries) r.fail("group count disagrees");
            for (std::uint32_t i = 0; i < count; ++i) {
                rids.push_back(r.u32());
                r.u32();  // attributes
            }
        }
    }
    return endStatus(r);
}

NtStatus decodeAliasMembership(Stub stub, std::vector<std::uint32_t>& rids) {
    NdrReader r(stub);
    rids = readUlongArray(r);
    return endStatus(r);
}

namespace {

// The NET_API_STATUS a caller of the group calls sees for a SAM status.
Status netStatusOf(NtStatus s) {
    switch (s) {
        case 0:
            return kErrorSuccess;
        case kStatusAccessDenied:
            return kErrorAccessDenied;
        case kStatusNoneMapped:
        case 0xC0000064:  // STATUS_NO_SUCH_USER
            return kNerrUserNotFound;
        case 0xC0000008:  // STATUS_INVALID_HANDLE
            return kErrorInvalidHandle;
        default:
            return 1726;  // the remote procedure call failed
    }
}

// Runs SAM operations over one session and remembers every handle it opens, so they are closed
// when it ends. Its destructor still makes calls, so it must be created after the session lock is
// taken and destroyed before the lock is released.
class Conversation {
public:
    explicit Conversation(std::shared_ptr<RpcSession> session) : session_(std::move(session)) {}
    ~Conversation() {
        // Handles close in reverse order of opening: a user handle before its domain, and the
        // domain before the connection. Failures of the closes are ignored.
        for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
            ContextHandle closed;
            std::string ignored;
            call(
                kCloseHandle, encodeCloseHandle(*it), [&](Stub s) { return decodeHandle(s, closed); },
                ignored);
        }
    }
    // One operation; a failure of the pipe or a malformed answer comes back as a Win32 code
    // with `why`, a SAM status as itself in `nt`.
    template <class Decode>
    Status call(std::uint16_t opnum, const Bytes& request, Decode&& decode, std::string& why,
                NtStatus* nt = nullptr) {
        NtStatus answered = 0;
        // The lambda keeps the SAM status aside and reports success to invokeOperation. Only a
        // broken pipe or an undecodable answer comes back from that call; the status itself is
        // judged below.
        const Status s = invokeOperation(
            session_->client, opnum, request,
            [&](Stub stub) {
                answered = decode(stub);
                return kErrorSuccess;
            },
            why);
        if (s != kErrorSuccess) return s;
        // nt receives the status even when it counts as a failure below, but only when the answer
        // decoded.
        if (nt) *nt = answered;
        // SomeNotMapped counts as success, so a lookup that found only some of the names or ids
        // still returns what it found.
        if (answered != 0 && answered != kStatusSomeNotMapped) {
            why = session_->server + ": SAM operation " + std::to_string(opnum) + " answered status " +
                  std::to_string(answered);
            return netStatusOf(answered);
        }
        return kErrorSuccess;
    }
    Status openHandle(std::uint16_t opnum, const Bytes& request, ContextHandle& handle, std::string& why) {
        const Status s = call(
            opnum, request, [&](Stub stub) { return decodeHandle(stub, handle); }, why);
        // Only a handle the server granted joins open_, so the destructor closes only handles that
        // were opened.
        if (s == kErrorSuccess) open_.push_back(handle);
        return s;
    }

private:
    std::shared_ptr<RpcSession> session_;
    std::vector<ContextHandle> open_;
};

}  // namespace

Status userGroups(const PipeOpener& opener, const std::string& server, const std::string& user, bool local,
                  bool indirect, std::vector<std::string>& names, std::string& why) {
    names.clear();
    std::shared_ptr<RpcSession> session;
    Status s = openRpcSession(opener, server, "samr", interfaceId(), session, why);
    if (s != kErrorSuccess) return s;
    // The lock is declared before the Conversation so that the close calls in its destructor still
    // run under it; swapping the two declarations would close the handles unlocked.
    std::lock_guard lock(session->mutex);
    Conversation c(session);

    ContextHandle sam, domain, builtin, account;
    // "\\" + server turns "PC01" into "\\PC01", the form given to Connect2.
    if ((s = c.openHandle(kConnect2, encodeConnect2("\\\\" + server, kMaximumAllowed), sam, why))) return s;
    std::vector<std::string> domains;
    if ((s = c.call(
             kEnumerateDomainsInSamServer, encodeEnumerateDomains(sam),
             [&](Stub stub) { return decodeEnumerateDomains(stub, domains); }, why)))
        return s;
    std::string accountDomain;
    // The last name other than Builtin wins: for ["PC01", "Builtin"] the account domain is PC01.
    for (const auto& d : domains)
        if (!equalsNoCase(d, "Builtin")) accountDomain = d;
    if (accountDomain.empty()) {
        why = server + ": the computer lists no account domain";
        return kNerrUserNotFound;
    }
    Sid domainSid;
    if ((s = c.call(
             kLookupDomainInSamServer, encodeLookupDomain(sam, accountDomain),
             [&](Stub stub) { return decodeLookupDomain(stub, domainSid); }, why)))
        return s;
    if ((s = c.openHandle(kOpenDomain, encodeOpenDomain(sam, kMaximumAllowed, domainSid), domain, why)))
        return s;

    const std::size_t slash = user.find('\\');
    // A DOMAIN\name form loses its domain part: "CORP\bob" becomes "bob", which is always looked
    // up in the computer's account domain.
    const std::string accountName = slash == std::string::npos ? user : user.substr(slash + 1);
    std::vector<std::uint32_t> rids, uses;
    if ((s = c.call(
             kLookupNamesInDomain, encodeLookupNames(domain, {accountName}),
             [&](Stub stub) { return decodeLookupNames(stub, rids, uses); }, why)))
        return s;
    // Exactly one rid, of use User, is required. uses[0] exists because decodeLookupNames made
    // both arrays the same length.
    if (rids.size() != 1 || uses[0] != static_cast<std::uint32_t>(SidNameUse::User)) {
        why = server + ": no user " + accountName;
        return kNerrUserNotFound;
    }
    std::vector<std::uint32_t> groups;
    // Global groups are read for the global answer, and for local groups only when indirect
    // membership counts; local without indirect leaves groups empty.
    if (!local || indirect) {
        if ((s = c.openHandle(kOpenUser, encodeOpenUser(domain, kMaximumAllowed, rids[0]), account, why)))
            return s;
        if ((s = c.call(
                 kGetGroupsForUser, encodeGetGroupsForUser(account),
                 [&](Stub stub) { return decodeRelativeIds(stub, groups); }, why)))
            return s;
    }
    // Names of relative ids in one domain, in the order the server gave the ids.
    const auto nameIds = [&](const ContextHandle& in, const std::vector<std::uint32_t>& ids) -> Status {
        // No ids means no call at all and no names added.
        if (ids.empty()) return kErrorSuccess;
        std::vector<std::string> found;
        const Status st = c.call(
            kLookupIdsInDomain, encodeLookupIds(in, ids),
            [&](Stub stub) { return decodeLookupIds(stub, found); }, why);
        if (st == kErrorSuccess)
            for (auto& n : found)
                if (!n.empty()) names.push_back(std::move(n));
        return st;
    };
    if (!local) return nameIds(domain, groups);

    // Member SIDs are the domain SID with a relative id appended: domain S-1-5-21-1-2-3 and rid
    // 1001 give S-1-5-21-1-2-3-1001. Global groups are added the same way.
    Sid userSid = domainSid;
    userSid.subAuthorities.push_back(rids[0]);
    std::vector<Sid> members{userSid};
    for (std::uint32_t g : groups) {
        Sid groupSid = domainSid;
        groupSid.subAuthorities.push_back(g);
        members.push_back(std::move(groupSid));
    }
    std::vector<std::uint32_t> aliases;
    if ((s = c.call(
             kGetAliasMembership, encodeGetAliasMembership(domain, members),
             [&](Stub stub) { return decodeAliasMembership(stub, aliases); }, why)))
        return s;
    // The account domain's aliases are named through its own handle before the built-in domain is
    // opened.
    if ((s = nameIds(domain, aliases))) return s;
    // S-1-5-32 is the built-in domain. The same members are asked about again there, and the
    // second answer overwrites aliases.
    const Sid builtinSid = *Sid::parse("S-1-5-32");
    if ((s = c.openHandle(kOpenDomain, encodeOpenDomain(sam, kMaximumAllowed, builtinSid), builtin, why)))
        return s;
    if ((s = c.call(
             kGetAliasMembership, encodeGetAliasMembership(builtin, members),
             [&](Stub stub) { return decodeAliasMembership(stub, aliases); }, why)))
        return s;
    return nameIds(builtin, aliases);
}

}  // namespace qs::platform::live::rpc::samr
