/*
 * Reads whole files into strings and writes them through the platform's atomic file writer. Every
 * host failure and every format error becomes a TableFileError that carries the file name. A save
 * picks the CSV or binary serializer; a load reads the bytes, resolves Detect by content and hands
 * the bytes to the matching loader.
 */
#include "zyn/TableFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/host/AtomicFile.h"
#include "zyn/LastError.h"
#include "zyn/TableFormats.h"

namespace qs::zyn {

namespace fs = std::filesystem;

namespace {

// Deleter for unique_ptr, so the FILE is closed on every exit, throws included.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string hostError(const std::error_code& error) {
    return error.message();
}
// Turns an errno value into its generic-category message.
std::string hostError(int error) {
    return hostError(std::error_code(error, std::generic_category()));
}

// A nonzero error_code from the platform writer becomes a TableFileError.
void writeAtomically(const std::string& fileName, const std::string& bytes) {
    if (const std::error_code error = platform::host::WriteFileAtomically(fileName, bytes))
        throw TableFileError(fileName, "Cannot write file: " + hostError(error));
}

}  // namespace

void WriteFileAtomically(const std::string& fileName, const std::string& bytes) {
    writeAtomically(fileName, bytes);
}

// what() reads "file: reason" or "file: reason (at where)", while fileName() and reason() keep the
// parts separate.
TableFileError::TableFileError(std::string fileName, std::string reason, std::string where)
    : std::runtime_error(fileName + ": " + (where.empty() ? reason : reason + " (at " + where + ")")),
      fileName_(std::move(fileName)),
      reason_(std::move(reason)) {}

// Reads in 64 KiB chunks until a short read. ferror tells a read error from end of file, and EIO
// stands in when errno is 0.
std::string ReadTableFileBytes(const std::string& fileName) {
    FilePtr file(std::fopen(fileName.c_str(), "rb"));
    if (!file) throw TableFileError(fileName, "Cannot open file: " + hostError(errno));
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.append(buffer, n);
        if (n < sizeof buffer) {
            if (std::ferror(file.get()))
                throw TableFileError(fileName, "Cannot read file: " + hostError(errno ? errno : EIO));
            break;
        }
    }
    return bytes;
}

void SaveTableToFile(const MemTable& table, const std::string& fileName, TableFileFormat format) {
    // Any format other than Csv, Detect included, is saved as binary.
    const std::string bytes = format == TableFileFormat::Csv ? SaveTableCsv(table) : SaveTableBinary(table);
    writeAtomically(fileName, bytes);
}

void LoadTableFromFile(MemTable& table, const std::string& fileName, TableFileFormat format) {
    const std::string bytes = ReadTableFileBytes(fileName);
    if (format == TableFileFormat::Detect)
        format = LooksLikeBinaryTable(bytes) ? TableFileFormat::Binary : TableFileFormat::Csv;
    // TableFormatError is caught first so its position goes into the message. Records appended
    // before the throw stay in the table.
    try {
        if (format == TableFileFormat::Binary)
            LoadTableBinary(table, bytes);
        else
            LoadTableCsv(table, bytes);
    } catch (const TableFormatError& e) {
        throw TableFileError(fileName, e.reason(), e.where());
    } catch (const TableError& e) {
        throw TableFileError(fileName, e.what());
    }
}

}  // namespace qs::zyn
