#pragma once
// Registry export files (.reg) as `reg export` and regedit write them: "REGEDIT4" and
// "Windows Registry Editor Version 5.00", UTF-16LE with BOM or UTF-8 (with or without BOM;
// bytes that are not UTF-8 are read as Windows-1252). Parsing works on bytes and never
// touches a file, so the lab, the user registry and the fuzz target share it.
//
// Values are kept the way the platform's Registry interface hands them out: texts
// (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ and hex(1)/hex(2)/hex(7) data) as UTF-8 with their
// NUL terminators, numbers little-endian, other types as raw bytes.

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/formats/TextEncoding.h"  // callers convert value texts with utf8ToUtf16/utf16ToUtf8

namespace qs::platform {

// "<file>:<line>: <what>"; file is the name given to the parser.
class RegFileError : public std::runtime_error {
public:
    RegFileError(const std::string& file, int line, const std::string& what);
    const std::string& file() const { return file_; }
    int line() const { return line_; }
    const std::string& message() const { return message_; }  // without file and line

private:
    std::string file_;
    std::string message_;
    int line_;
};

struct RegFileValue {
    std::string name;      // "" is the default value (@)
    bool deleted = false;  // "name"=-
    platform::RegValue value;
    int line = 0;
};

struct RegFileKey {
    std::string path;      // full path with its root, e.g. HKEY_LOCAL_MACHINE\SOFTWARE\X
    bool deleted = false;  // [-HKEY_...]
    std::vector<RegFileValue> values;
    int line = 0;
};

enum class RegFileFormat { Regedit4, Version5 };
enum class RegFileEncoding { Utf16LeBom, Utf8 };

struct RegFile {
    RegFileFormat format = RegFileFormat::Version5;
    std::vector<RegFileKey> keys;
};

// Throws RegFileError naming `fileName` and the line of the first problem.
RegFile parseRegFile(std::span<const std::uint8_t> bytes, const std::string& fileName);
RegFile readRegFile(const std::filesystem::path& path);  // also throws RegFileError for I/O

// The file's bytes. Version5 files carry hex(2)/hex(7) data as UTF-16LE like regedit;
// REGEDIT4 files as UTF-8.
std::vector<std::uint8_t> writeRegFile(const RegFile& file,
                                       RegFileEncoding encoding = RegFileEncoding::Utf16LeBom);

// Value data helpers in the Registry interface's representation.
platform::RegValue regString(const std::string& text, std::uint32_t type = platform::kRegSz);
platform::RegValue regDword(std::uint32_t value);
platform::RegValue regQword(std::uint64_t value);
platform::RegValue regMultiString(const std::vector<std::string>& texts);
// Text of a string value, cut at the first NUL.
std::string regText(const platform::RegValue& value);

}  // namespace qs::platform
