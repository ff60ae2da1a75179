#pragma once
// Reads a shell link back with an independent reader (lnkinfo from liblnk-utils) and hands
// out the fields it prints, so tests check our files the way another tool sees them.

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunCli.h"

namespace qs::test {

struct LnkInfo {
    int exitCode = -1;
    std::string raw;
    std::map<std::string, std::string> fields;  // "Local path" -> "C:\...", first occurrence wins

    bool has(const std::string& key) const { return fields.count(key) != 0; }
    std::string operator[](const std::string& key) const {
        const auto it = fields.find(key);
        return it == fields.end() ? std::string("<absent>") : it->second;
    }
};

inline LnkInfo readWithLnkInfo(const std::filesystem::path& file) {
    LnkInfo info;
    const std::string cmd = "lnkinfo -v " + shellQuote(file.string()) + " 2>&1";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe) return info;
    std::array<char, 4096> buf{};
    size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) info.raw.append(buf.data(), n);
    const int status = ::pclose(pipe);
    info.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(info.raw);
    std::string line;
    while (std::getline(lines, line)) {
        const auto colon = line.find(": ");
        if (colon == std::string::npos) continue;
        if (colon == 0) continue;
        const auto keyEnd = line.find_last_not_of("\t ", colon - 1);
        const auto keyStart = line.find_first_not_of('\t');
        if (keyEnd == std::string::npos || keyStart >= colon) continue;
        const std::string key = line.substr(keyStart, keyEnd - keyStart + 1);
        info.fields.emplace(key, line.substr(colon + 2));
    }
    return info;
}

inline std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// lnkinfo 20181227 prints the header's file-size field as "Show Window value" and as
// "Hot Key value", so those two are read from the header directly.
inline std::uint32_t headerShowCommand(const std::vector<std::uint8_t>& b) {
    if (b.size() < 0x40) return 0xFFFFFFFF;
    return b[0x3C] | (b[0x3D] << 8) | (b[0x3E] << 16) | (static_cast<std::uint32_t>(b[0x3F]) << 24);
}

inline std::uint16_t headerHotKey(const std::vector<std::uint8_t>& b) {
    if (b.size() < 0x42) return 0xFFFF;
    return static_cast<std::uint16_t>(b[0x40] | (b[0x41] << 8));
}

}  // namespace qs::test
