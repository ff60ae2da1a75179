#pragma once
// Saving and loading tables as files. A save writes a temporary file beside the target and
// renames it over the target only when it is complete, so a crash or a full disk never
// destroys the previous file. A load appends the records found to the table.

#include <stdexcept>
#include <string>

#include "zyn/MemTable.h"

namespace qs::zyn {

enum class TableFileFormat { Binary, Csv, Detect };

// What went wrong with which file. `reason` is the bare text ("Invalid stream format",
// "Unknown field type (Foo)", "No such file or directory", ...).
class TableFileError : public std::runtime_error {
public:
    TableFileError(std::string fileName, std::string reason, std::string where = {});
    const std::string& fileName() const { return fileName_; }
    const std::string& reason() const { return reason_; }

private:
    std::string fileName_;
    std::string reason_;
};

void SaveTableToFile(const MemTable& table, const std::string& fileName, TableFileFormat format);
// Detect tells the formats apart by content ("TPF0" starts a binary file). Records read
// before a fault stay in the table.
void LoadTableFromFile(MemTable& table, const std::string& fileName, TableFileFormat format);

// The whole file; throws TableFileError when it cannot be read.
std::string ReadTableFileBytes(const std::string& fileName);

// Writes the bytes as the saves do: to a temporary file beside the target, renamed over it only
// when complete. Throws TableFileError when it cannot.
void WriteFileAtomically(const std::string& fileName, const std::string& bytes);

}  // namespace qs::zyn
