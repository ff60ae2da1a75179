#pragma once
// Reads an exported grid back with independent readers (support/read_grid_export.py: Python's
// csv, html.parser and ElementTree, openpyxl for .xlsx) and answers what they saw, so a test
// checks our files the way another program opens them.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "support/RunCli.h"

namespace qs::test {

struct GridExportReading {
    int exitCode = -1;
    std::string output;      // the reader's JSON, or its complaint
    nlohmann::json content;  // {"rows": [...], "autofilter": ..., "sheet": ...}; null when unreadable
};

// `format`: txt, csv, html, xml, xls or xlsx.
inline GridExportReading readGridExport(const std::string& format, const std::filesystem::path& file) {
    GridExportReading reading;
    const std::string script = std::string(QS_TEST_FIXTURES) + "/../support/read_grid_export.py";
    // Debian's own interpreter, which python3-openpyxl installs for, whatever else is on PATH.
    const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const std::string cmd = python + " " + shellQuote(script) + " " + shellQuote(format) + " " +
                            shellQuote(file.string()) + " 2>&1";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe) return reading;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        reading.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    reading.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (reading.exitCode == 0) reading.content = nlohmann::json::parse(reading.output, nullptr, false);
    return reading;
}

}  // namespace qs::test
