// CSV table loader against arbitrary bytes: it must fail cleanly, never crash or hang.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zyn/TableFormats.h"

using namespace qs::zyn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    MemTable table("fuzz");
    table.addField("Name", FieldType::String, 50);
    table.addField("Count", FieldType::Integer);
    table.addField("When", FieldType::DateTime);
    table.addField("Data", FieldType::Blob);
    try {
        LoadTableCsv(table, bytes);
    } catch (const TableFormatError&) {
    } catch (const TableError&) {
    }
    // Whatever was kept must save again and load back with as many records.
    const std::string saved = SaveTableCsv(table);
    MemTable again("again");
    try {
        LoadTableCsv(again, saved);
    } catch (const TableFormatError&) {
        __builtin_trap();
    }
    if (table.fieldCount() > 0 && again.recordCount() != table.recordCount()) __builtin_trap();
    return 0;
}
