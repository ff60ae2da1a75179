/*
 * Builds the NetrRemoteTOD request and reads its answer: a unique pointer to the time-of-day
 * fields, then the status, with nothing allowed after it.
 */
#include "platform/live/rpc/Srvsvc.h"

#include "platform/live/rpc/Ndr.h"

namespace qs::platform::live::rpc::srvsvc {

SyntaxId interfaceId() {
    return {Uuid::parse("4b324fc8-1670-01d3-1278-5a47bf6ee188"), 3, 0};
}

std::vector<std::uint8_t> encodeRemoteTOD(const std::string& serverName) {
    NdrWriter w;
    w.pointer(true);
    w.conformantVaryingString(serverName, true);
    return w.take();
}

Status decodeRemoteTOD(std::span<const std::uint8_t> stub, TimeOfDayInfo& info) {
    NdrReader r(stub);
    // A null pointer leaves info as the caller passed it. Otherwise the twelve fields follow in
    // this order, then the status.
    if (r.pointer()) {
        info.elapsedt = r.u32();
        info.msecs = r.u32();
        info.hours = r.u32();
        info.mins = r.u32();
        info.secs = r.u32();
        info.hunds = r.u32();
        // timezone arrives as an unsigned 32-bit value and is reinterpreted as signed.
        info.timezone = static_cast<std::int32_t>(r.u32());
        info.tinterval = r.u32();
        info.day = r.u32();
        info.month = r.u32();
        info.year = r.u32();
        info.weekday = r.u32();
    }
    const Status s = r.u32();
    if (r.remaining() != 0) r.fail("bytes after the status");
    return s;
}

}  // namespace qs::platform::live::rpc::srvsvc
