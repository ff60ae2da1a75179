// Binary table loader against arbitrary bytes: it must fail cleanly, never crash or hang.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zyn/TableFormats.h"

using namespace qs::zyn;

namespace {

// One field of each listed type, named F0 to F10, so loaded bytes meet every column kind.
MemTable mixedTable() {
    MemTable t("fuzz");
    const FieldType types[] = {FieldType::String,   FieldType::Integer,     FieldType::Boolean,
                               FieldType::DateTime, FieldType::Float,       FieldType::Currency,
                               FieldType::Blob,     FieldType::LargeInt,    FieldType::AutoInc,
                               FieldType::Memo,     FieldType::SQLTimeStamp};
    int n = 0;
    for (FieldType type : types) t.addField("F" + std::to_string(n++), type, 20);
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    MemTable table = mixedTable();
    try {
        // A TableFormatError leaves the table with whatever rows were loaded before it.
        LoadTableBinary(table, bytes);
    } catch (const TableFormatError&) {
    }
    // Whatever was kept must save again and load back.
    MemTable again = mixedTable();
    // This call is outside any try, so saved output that fails to reload escapes and ends the run.
    LoadTableBinary(again, SaveTableBinary(table));
    if (again.recordCount() != table.recordCount()) __builtin_trap();

    try {
        // The second pass loads the bytes into a table shaped by the definitions they declare.
        const TableDefinitions defs = ReadTableBinaryDefinitions(bytes);
        MemTable shaped("shaped");
        shaped.setFields(defs.fields);
        // This is skipped when the bytes declare no fields.
        if (shaped.fieldCount() > 0) LoadTableBinary(shaped, bytes);
    } catch (const TableFormatError&) {
    } catch (const TableError&) {
    }
    return 0;
}
