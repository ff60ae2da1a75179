#include "zyn/TableFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>

#include "platform/host/HostSystem.h"
#include "zyn/LastError.h"
#include "zyn/TableFormats.h"

namespace qs::zyn {

namespace fs = std::filesystem;

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::string hostError(int error) { return platform::host::HostErrorText(error); }

fs::path temporaryBeside(const fs::path& target) {
    std::random_device rd;
    const std::uint64_t nonce = (static_cast<std::uint64_t>(rd()) << 32) | rd();
    return target.parent_path() / ("." + target.filename().string() + "." + formatText("%016llx", static_cast<unsigned long long>(nonce)) + ".tmp");
}

void writeAtomically(const std::string& fileName, const std::string& bytes) {
    const fs::path target(fileName);
    const fs::path temp = temporaryBeside(target);
    FilePtr file(std::fopen(temp.c_str(), "wbx"));
    if (!file) throw ETableFileError(fileName, "Cannot create file: " + hostError(errno));

    auto fail = [&](int error) {
        file.reset();
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw ETableFileError(fileName, "Cannot write file: " + hostError(error));
    };
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) fail(errno ? errno : EIO);
    if (const int error = platform::host::FlushFileToDisk(file.get()); error != 0) fail(error);
    if (std::fclose(file.release()) != 0) fail(errno);

    // The replacement keeps the old file's permissions: a credentials file stays private.
    std::error_code ec;
    const auto old = fs::status(target, ec);
    if (!ec && fs::exists(old)) fs::permissions(temp, old.permissions(), ec);
    fs::rename(temp, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        throw ETableFileError(fileName, "Cannot replace file: " + ec.message());
    }
    platform::host::FlushDirectoryToDisk(target.parent_path().string());
}

}  // namespace

void WriteFileAtomically(const std::string& fileName, const std::string& bytes) {
    writeAtomically(fileName, bytes);
}

ETableFileError::ETableFileError(std::string fileName, std::string reason, std::string where)
    : std::runtime_error(fileName + ": " + (where.empty() ? reason : reason + " (at " + where + ")")),
      fileName_(std::move(fileName)),
      reason_(std::move(reason)) {}

std::string ReadTableFileBytes(const std::string& fileName) {
    FilePtr file(std::fopen(fileName.c_str(), "rb"));
    if (!file) throw ETableFileError(fileName, "Cannot open file: " + hostError(errno));
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.append(buffer, n);
        if (n < sizeof buffer) {
            if (std::ferror(file.get())) throw ETableFileError(fileName, "Cannot read file: " + hostError(errno ? errno : EIO));
            break;
        }
    }
    return bytes;
}

void SaveTableToFile(const MemTable& table, const std::string& fileName, TableFileFormat format) {
    const std::string bytes = format == TableFileFormat::Csv ? SaveTableCsv(table) : SaveTableBinary(table);
    writeAtomically(fileName, bytes);
}

void LoadTableFromFile(MemTable& table, const std::string& fileName, TableFileFormat format) {
    const std::string bytes = ReadTableFileBytes(fileName);
    if (format == TableFileFormat::Detect)
        format = LooksLikeBinaryTable(bytes) ? TableFileFormat::Binary : TableFileFormat::Csv;
    try {
        if (format == TableFileFormat::Binary)
            LoadTableBinary(table, bytes);
        else
            LoadTableCsv(table, bytes);
    } catch (const ETableFormatError& e) {
        throw ETableFileError(fileName, e.reason(), e.where());
    } catch (const ETableError& e) {
        throw ETableFileError(fileName, e.what());
    }
}

}  // namespace qs::zyn
