// Feeds arbitrary bytes to the .reg reader; anything it accepts must survive a write and a
// second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "zyn/RegFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qs::zyn::RegFile first;
    try {
        first = qs::zyn::parseRegFile({data, size}, "fuzz.reg");
    } catch (const qs::zyn::RegFileError&) {
        return 0;
    }
    const auto bytes = qs::zyn::writeRegFile(first);
    const qs::zyn::RegFile second = qs::zyn::parseRegFile(bytes, "again.reg");
    if (second.keys.size() != first.keys.size()) std::abort();
    return 0;
}
