/*
 * Answers account questions from a server's SAM and LSA over RPC pipes. Each public query opens a
 * session on its pipe, holds that session's mutex for the whole exchange, and sends its SAM calls
 * through a SamConversation. The conversation records every handle it opens and closes them all
 * when it goes out of scope. SamConversation::call folds the pipe result and the SAM status into
 * one Win32-style code, with the reason in `why`. openDomain and openBuiltin chain the connect,
 * lookup and open calls that a query needs before its own call.
 */
#include "platform/live/rpc/AccountQueries.h"

#include "platform/formats/AsciiCase.h"
#include "platform/live/rpc/Lsarpc.h"
#include "platform/live/rpc/RpcSession.h"
#include "platform/live/rpc/Samr.h"

namespace qs::platform::live::rpc::accounts {

namespace {

constexpr std::uint32_t kMaximumAllowed = 0x02000000;
// A domain lists its computers in batches; a server that never ends the enumeration is not
// followed past this many.
constexpr int kMaxBatches = 200;

// Reads the trailing status and rejects a stub that goes on past it, so an answer with extra bytes
// counts as malformed instead of being accepted.
NtStatus endStatus(NdrReader& r) {
    const NtStatus s = r.u32();
    if (r.remaining() != 0) r.fail("bytes after the status");
    return s;
}

// One SAM conversation on one pipe: the handles it opened are closed when it ends.
class SamConversation {
public:
    explicit SamConversation(std::shared_ptr<RpcSession> session) : session_(std::move(session)) {}
    // Closes in reverse order of opening, so a user or domain handle goes before the SAM
    // connection it came from; each close's result and reason are dropped, so one failed close
    // does not stop the others.
    ~SamConversation() {
        for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
            ContextHandle closed;
            std::string ignored;
            invokeOperation(
                session_->client, samr::kCloseHandle, samr::encodeCloseHandle(*it),
                [&](Stub s) {
                    samr::decodeHandle(s, closed);
                    return kErrorSuccess;
                },
                ignored);
        }
    }
    SamConversation(const SamConversation&) = delete;
    SamConversation& operator=(const SamConversation&) = delete;

    // A pipe failure as its Win32 code; a SAM status other than success (and the ones in
    // `accepted`) as 5 for access denied, else 1726, with `why`.
    template <class Decode>
    Status call(std::uint16_t opnum, const Bytes& request, Decode&& decode, std::string& why,
                NtStatus* answered = nullptr) {
        NtStatus nt = 0;
        const Status s = invokeOperation(
            session_->client, opnum, request,
            [&](Stub stub) {
                nt = decode(stub);
                return kErrorSuccess;
            },
            why);
        if (s != kErrorSuccess) return s;
        if (answered) *answered = nt;
        // STATUS_MORE_ENTRIES counts as success so an enumeration can go on; the caller learns
        // which of the two it got through `answered`. Any other status, for example access denied,
        // becomes 5 with a reason naming the opnum and the status.
        if (nt == 0 || nt == kStatusMoreEntries) return 0;
        why = session_->server + ": SAM operation " + std::to_string(opnum) + " answered status " +
              std::to_string(nt);
        return nt == kStatusAccessDenied ? kErrorAccessDenied : 1726;
    }
    Status open(std::uint16_t opnum, const Bytes& request, ContextHandle& handle, std::string& why) {
        const Status s = call(
            opnum, request, [&](Stub stub) { return samr::decodeHandle(stub, handle); }, why);
        // Only a handle the server actually granted is recorded, so the destructor never tries to
        // close one that was not opened.
        if (s == kErrorSuccess) open_.push_back(handle);
        return s;
    }

    // Connects to the SAM and opens the domain of that NetBIOS name (or, empty, the server's
    // own account domain); answers its SID too.
    Status openDomain(const std::string& domainName, ContextHandle& domain, Sid& domainSid,
                      std::string& why) {
        ContextHandle sam;
        // Each domain is reached through a fresh SAM connection handle, which is recorded first
        // and so closed last.
        if (Status s = open(samr::kConnect2, samr::encodeConnect2("\\\\" + session_->server, kMaximumAllowed),
                            sam, why))
            return s;
        std::string name = domainName;
        if (name.empty()) {
            std::vector<std::string> domains;
            if (Status s = call(
                    samr::kEnumerateDomainsInSamServer, samr::encodeEnumerateDomains(sam),
                    [&](Stub stub) { return samr::decodeEnumerateDomains(stub, domains); }, why))
                return s;
            // The last domain that is not Builtin wins, compared without case: a list of Builtin
            // and CORP gives CORP, while a list holding only Builtin leaves the name empty.
            for (const auto& d : domains)
                if (!equalsNoCase(d, "Builtin")) name = d;
            if (name.empty()) {
                why = session_->server + ": the computer lists no account domain";
                return kNerrUserNotFound;
            }
        }
        // The name is turned into the domain SID, which opens the domain and is also handed back
        // so callers can build member SIDs from relative ids.
        if (Status s = call(
                samr::kLookupDomainInSamServer, samr::encodeLookupDomain(sam, name),
                [&](Stub stub) { return samr::decodeLookupDomain(stub, domainSid); }, why))
            return s;
        return open(samr::kOpenDomain, samr::encodeOpenDomain(sam, kMaximumAllowed, domainSid), domain, why);
    }

    Status openBuiltin(ContextHandle& builtin, std::string& why) {
        ContextHandle sam;
        if (Status s = open(samr::kConnect2, samr::encodeConnect2("\\\\" + session_->server, kMaximumAllowed),
                            sam, why))
            return s;
        // S-1-5-32 is passed directly as the built-in domain's SID, so this path makes no
        // enumeration or lookup call.
        return open(samr::kOpenDomain, samr::encodeOpenDomain(sam, kMaximumAllowed, *Sid::parse("S-1-5-32")),
                    builtin, why);
    }

private:
    std::shared_ptr<RpcSession> session_;
    std::vector<ContextHandle> open_;
};

}  // namespace

Bytes encodeEnumerateUsers(const ContextHandle& domain, std::uint32_t resume, std::uint32_t accountControl,
                           std::uint32_t preferredMaximumLength) {
    NdrWriter w;
    w.contextHandle(domain);
    w.u32(resume);
    w.u32(accountControl);
    w.u32(preferredMaximumLength);
    return w.take();
}

// Fields are read in the order of the answer: the resume value, the name buffer, a returned count
// that is not used, then the status.
NtStatus decodeEnumerateUsers(Stub stub, std::uint32_t& resume, std::vector<std::string>& names) {
    NdrReader r(stub);
    resume = r.u32();
    samr::readEnumerationNames(r, names);
    r.u32();  // count returned
    return endStatus(r);
}

Bytes encodeGetUserName(const std::string& systemName) {
    NdrWriter w;
    w.pointer(true);
    w.conformantVaryingString(systemName, true);
    w.pointer(false);  // the user name: for the server to fill in
    w.pointer(true);   // the authority name, asked for...
    w.pointer(false);  // ...and also left for the server to fill in
    return w.take();
}

NtStatus decodeGetUserName(Stub stub, std::string& user, std::string& authority) {
    NdrReader r(stub);
    user.clear();
    authority.clear();
    if (r.pointer()) user = r.unicodeString();
    // The authority is a pointer to a pointer, and the inner one is read only when the outer is
    // present; this matches encodeGetUserName, which sends the outer pointer set and the inner one
    // null.
    if (r.pointer() && r.pointer()) authority = r.unicodeString();
    return endStatus(r);
}

Status domainComputerAccounts(const PipeOpener& opener, const std::string& server, const std::string& domain,
                              std::vector<std::string>& names, std::string& why) {
    names.clear();
    std::shared_ptr<RpcSession> session;
    if (Status s = openRpcSession(opener, server, "samr", samr::interfaceId(), session, why)) return s;
    // The lock is taken before the conversation is built, so the conversation's destructor closes
    // its handles while the lock is still held.
    std::lock_guard lock(session->mutex);
    SamConversation c(session);
    ContextHandle handle;
    Sid domainSid;
    if (Status s = c.openDomain(domain, handle, domainSid, why)) return s;
    std::uint32_t resume = 0;
    // Each batch resumes where the previous one stopped, because decodeEnumerateUsers writes the
    // new resume value straight into `resume`.
    for (int batch = 0; batch < kMaxBatches; ++batch) {
        std::vector<std::string> found;
        NtStatus nt = 0;
        if (Status s = c.call(
                kSamrEnumerateUsersInDomain,
                encodeEnumerateUsers(handle, resume, kWorkstationTrustAccount | kServerTrustAccount, 0x10000),
                [&](Stub stub) { return decodeEnumerateUsers(stub, resume, found); }, why, &nt))
            return s;
        for (auto& name : found) {
            // Trust account names end in '$': PC01$ becomes PC01, while a bare "$" is kept as it
            // is.
            if (name.size() > 1 && name.back() == '$') name.pop_back();
            names.push_back(std::move(name));
        }
        // Any status that reaches here other than STATUS_MORE_ENTRIES was success, so the list is
        // complete.
        if (nt != kStatusMoreEntries) return kErrorSuccess;
    }
    why = server + ": the list of computer accounts did not end";
    return kErrorMoreData;
}

Status callerAccount(const PipeOpener& opener, const std::string& server, std::string& authority,
                     std::string& user, std::string& why) {
    NtStatus nt = 0;
    const Status s = callOnce(
        opener, server, "lsarpc", lsarpc::interfaceId(), kLsarGetUserName, encodeGetUserName("\\\\" + server),
        [&](Stub stub) {
            nt = decodeGetUserName(stub, user, authority);
            return kErrorSuccess;
        },
        why);
    if (s) return s;
    // A successful call that names no user counts as a failure too; access denied becomes 5,
    // anything else 1726.
    if (nt != 0 || user.empty()) {
        why = server + ": the LSA did not name the caller (status " + std::to_string(nt) + ")";
        return nt == kStatusAccessDenied ? kErrorAccessDenied : 1726;
    }
    return kErrorSuccess;
}

Status globalGroupSids(const PipeOpener& opener, const std::string& server, const std::string& domain,
                       std::uint32_t rid, std::vector<Sid>& groups, std::string& why) {
    groups.clear();
    std::shared_ptr<RpcSession> session;
    if (Status s = openRpcSession(opener, server, "samr", samr::interfaceId(), session, why)) return s;
    std::lock_guard lock(session->mutex);
    SamConversation c(session);
    ContextHandle handle, account;
    Sid domainSid;
    if (Status s = c.openDomain(domain, handle, domainSid, why)) return s;
    if (Status s = c.open(samr::kOpenUser, samr::encodeOpenUser(handle, kMaximumAllowed, rid), account, why))
        return s;
    std::vector<std::uint32_t> rids;
    if (Status s = c.call(
            samr::kGetGroupsForUser, samr::encodeGetGroupsForUser(account),
            [&](Stub stub) { return samr::decodeRelativeIds(stub, rids); }, why))
        return s;
    // Group rids are relative to the account's domain: domain SID S-1-5-21-1-2-3 and rid 1105 give
    // S-1-5-21-1-2-3-1105.
    for (std::uint32_t g : rids) {
        Sid group = domainSid;
        group.subAuthorities.push_back(g);
        groups.push_back(std::move(group));
    }
    return kErrorSuccess;
}

Status builtinAliases(const PipeOpener& opener, const std::string& server, const std::vector<Sid>& sids,
                      std::vector<std::uint32_t>& aliases, std::string& why) {
    aliases.clear();
    std::shared_ptr<RpcSession> session;
    if (Status s = openRpcSession(opener, server, "samr", samr::interfaceId(), session, why)) return s;
    std::lock_guard lock(session->mutex);
    SamConversation c(session);
    ContextHandle builtin;
    if (Status s = c.openBuiltin(builtin, why)) return s;
    // Membership is asked of the built-in domain only, so the answer holds relative ids within
    // S-1-5-32.
    return c.call(
        samr::kGetAliasMembership, samr::encodeGetAliasMembership(builtin, sids),
        [&](Stub stub) { return samr::decodeAliasMembership(stub, aliases); }, why);
}

}  // namespace qs::platform::live::rpc::accounts
