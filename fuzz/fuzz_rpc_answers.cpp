// Answers from remote servers reach the RPC client as bytes nobody vouches for: every PDU
// and stub decoder must refuse what it cannot read (NdrError) and never read past the end.
// The first byte picks the decoder; the rest is the answer. Decoding must also stay within
// memory: an answer that makes a decoder allocate without bound is a fault the fuzzer's
// memory limit reports.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/live/rpc/Lsarpc.h"
#include "platform/live/rpc/Pdu.h"
#include "platform/live/rpc/Samr.h"
#include "platform/live/rpc/Srvsvc.h"
#include "platform/live/rpc/Svcctl.h"
#include "platform/live/rpc/Winreg.h"
#include "platform/live/rpc/Wkssvc.h"

using namespace qs::platform;
using namespace qs::platform::live::rpc;

// data[0] picks one decoder and the remaining bytes are its answer. An NdrError counts as a clean
// refusal, while any other exception escapes the entry point and ends the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Without a selector byte there is nothing to dispatch on, and this keeps data[0] from being
    // read.
    if (size == 0) return 0;
    // With size 1 the span is empty, so every decoder is also fed a zero-length answer.
    const std::span<const std::uint8_t> in(data + 1, size - 1);
    try {
        // The out-parameters are fresh on each run and declared inside the try, so a decoder
        // writing into them before it throws is still covered.
        ContextHandle h;
        std::string name;
        bool created = false;
        std::uint32_t needed = 0;
        winreg::ValueAnswer value;
        RegKeyInfo info;
        ServiceStatus status;
        ServiceConfig config;
        std::vector<EnumServiceStatus> services;
        PrimaryDomainInfo domain;
        std::vector<AccountLookup> accounts;
        TimeOfDayInfo tod;
        std::vector<WkstaTransportInfo> transports;
        std::vector<std::uint32_t> rids, uses;
        std::vector<std::string> names;
        Sid sid;
        // The modulo folds every selector byte onto cases 0–29. Since 256 = 30·8 + 16, cases 0–15
        // get nine byte values and 16–29 get eight. For example, 0x41 (65) gives 5 and 255 gives
        // 15.
        switch (data[0] % 30) {
            case 0:
                // Results are discarded because only refusal or survival is checked here.
                decodeHeader(in);
                break;
            case 1:
                decodeBindAck(in);
                break;
            case 2:
                decodeBindNak(in);
                break;
            case 3:
                responseStub(in);
                break;
            case 4:
                faultStatus(in);
                break;
            case 5:
                winreg::decodeCreateKey(in, h, created);
                break;
            case 6:
                winreg::decodeEnumKey(in, name);
                break;
            case 7:
                winreg::decodeEnumValue(in, name, value);
                break;
            case 8:
                winreg::decodeQueryValue(in, value);
                break;
            case 9:
                winreg::decodeQueryInfoKey(in, info);
                break;
            case 10:
                svcctl::decodeServiceStatus(in, status);
                break;
            case 11:
                svcctl::decodeQueryServiceConfig(in, config, needed);
                break;
            case 12:
                svcctl::decodeEnumDependentServices(in, services, needed);
                break;
            case 13:
                lsarpc::decodeDomainInformation(in, domain);
                break;
            case 14:
                lsarpc::decodeLookupNames(in, accounts);
                break;
            case 15:
                lsarpc::decodeLookupSids(in, accounts);
                break;
            case 16:
                srvsvc::decodeRemoteTOD(in, tod);
                break;
            case 17:
                wkssvc::decodeTransportEnum(in, transports);
                break;
            case 18:
                samr::decodeEnumerateDomains(in, names);
                break;
            case 19:
                samr::decodeLookupDomain(in, sid);
                break;
            case 20:
                samr::decodeLookupNames(in, rids, uses);
                break;
            case 21:
                samr::decodeLookupIds(in, names);
                break;
            case 22:
                samr::decodeRelativeIds(in, rids);
                break;
            case 23:
                samr::decodeAliasMembership(in, rids);
                break;
            case 24:
                winreg::decodeHandle(in, h);
                break;
            case 25:
                winreg::decodeStatus(in);
                break;
            case 26:
                svcctl::decodeHandle(in, h);
                break;
            case 27:
                svcctl::decodeStatus(in);
                break;
            case 28:
                samr::decodeHandle(in, h);
                break;
            // Only residue 29 (bytes 29, 59, … 239) reaches this case.
            default:
                lsarpc::decodeHandle(in, h);
                break;
        }
    } catch (const NdrError&) {
    }
    // Returning 0 whether the answer decoded or was refused lets the fuzzer keep inputs only for
    // the coverage they add.
    return 0;
}
