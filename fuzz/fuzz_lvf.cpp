// LVF list-file reader against arbitrary bytes: it must refuse cleanly or give whole lines,
// never crash, hang or allocate for counts the bytes cannot hold.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/ListViewFile.h"

using namespace qs::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    DecodedListView decoded;
    try {
        decoded = DecodeListViewFile(bytes, "fuzz.dat");
    } catch (const ListViewFileError&) {
        return 0;
    }
    if (decoded.endOffset > bytes.size()) __builtin_trap();
    // What was read writes back to the very bytes it came from.
    const std::string again = EncodeListViewFile(decoded.lines);
    if (!decoded.truncated && decoded.lines.size() < 0x10000 &&
        again.substr(5) != bytes.substr(5, decoded.endOffset - 5))
        __builtin_trap();
    const DecodedListView reread = DecodeListViewFile(again);
    if (reread.truncated || reread.lines != decoded.lines) __builtin_trap();
    return 0;
}
