// Tables as JSON come from files a user or a tool hands over. Whatever the document holds,
// reading it must give a table or a TableJsonError (no other exception, no crash), and a table
// read must write out and read back with the same fields and rows.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "zyn/TableJson.h"

using namespace qs::zyn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto document = nlohmann::ordered_json::parse(data, data + size, nullptr, false);
    if (document.is_discarded()) return 0;
    try {
        const MemTable table = TableFromJson(document);
        const MemTable again = TableFromJson(TableToJson(table));
        if (again.fieldCount() != table.fieldCount() || again.recordCount() != table.recordCount())
            __builtin_trap();
    } catch (const TableJsonError&) {
    }
    return 0;
}
