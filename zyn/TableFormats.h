#pragma once
// The two stream formats tables are stored in. Both work on bytes in memory; TableFile.h
// adds the files around them.
//
// Binary: tagged values after "TPF0", version 251; definitions are written but not loaded,
// records load by position into the table's fields.
// CSV: definitions, a header of display labels and one line per record; loading rebuilds
// the table's fields from the file and maps columns by label.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "zyn/MemTable.h"

namespace qs::zyn {

inline constexpr int kTableFormatVersion = 251;

// What is wrong with a table stream, and where (byte offset or line number).
class TableFormatError : public std::runtime_error {
public:
    TableFormatError(std::string reason, std::string where);
    const std::string& reason() const { return reason_; }
    const std::string& where() const { return where_; }

private:
    std::string reason_;
    std::string where_;
};

// Every record is written (the table has no filter or range that could hide one), in row order.
std::string SaveTableBinary(const MemTable& table);
// Appends the records found. On error the records read before the fault stay in the table.
void LoadTableBinary(MemTable& table, std::string_view bytes);

std::string SaveTableCsv(const MemTable& table);
void LoadTableCsv(MemTable& table, std::string_view bytes);

struct TableDefinitions {
    int version = 0;
    std::vector<FieldDef> fields;
    std::vector<IndexDef> indexes;
};
// The definitions a binary stream carries (which loading ignores), for tools that show any file.
TableDefinitions ReadTableBinaryDefinitions(std::string_view bytes);

bool LooksLikeBinaryTable(std::string_view bytes);

// Six-bit packing of blob bytes used by the CSV format.
std::string PackSixBit(std::string_view bytes);
std::string UnpackSixBit(std::string_view text);

}  // namespace qs::zyn
