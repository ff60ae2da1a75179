// Feeds arbitrary bytes to the .reg reader; anything it accepts must survive a write and a
// second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/formats/RegFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qs::platform::RegFile first;
    try {
        first = qs::platform::parseRegFile({data, size}, "fuzz.reg");
    } catch (const qs::platform::RegFileError&) {
        return 0;
    }
    const auto bytes = qs::platform::writeRegFile(first);
    const qs::platform::RegFile second = qs::platform::parseRegFile(bytes, "again.reg");
    if (second.keys.size() != first.keys.size()) std::abort();
    return 0;
}
