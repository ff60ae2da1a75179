/*
 * Builds one shell command line in which the program path and each argument are single-quoted by
 * shellQuote, runs it through popen, and reads its standard output from the pipe until end of
 * file. Standard error goes to a temporary file that is read back and removed only after pclose
 * has waited for the child. Standard input comes from /dev/null, so the program sees end of input
 * at once.
 */
#pragma once
// Runs quillsend-cli as a child process and captures what it prints, for end-to-end tests.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qs::test {

struct CliResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Wraps the text in single quotes and turns each embedded quote into '\'' (close, escaped quote,
// reopen), so it's becomes 'it'\''s' and an empty argument stays as ''.
inline std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

inline CliResult runCli(const std::vector<std::string>& args) {
    namespace fs = std::filesystem;
    const fs::path errFile =
        fs::temp_directory_path() / ("qs-cli-err-" + std::to_string(::getpid()) + "-" +
                                     std::to_string(reinterpret_cast<std::uintptr_t>(&args)) + ".txt");
    std::string cmd = shellQuote(QS_CLI_PATH);
    for (const auto& a : args) cmd += " " + shellQuote(a);
    cmd += " 2>" + shellQuote(errFile.string()) + " </dev/null";

    CliResult result;
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buf{};
    size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) result.out.append(buf.data(), n);
    const int status = ::pclose(pipe);
    // A child ended by a signal reports -1, as does a failed popen, which returns the default
    // result with empty output.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errFile, std::ios::binary);
    std::stringstream ss;
    ss << err.rdbuf();
    result.err = ss.str();
    std::error_code ec;
    fs::remove(errFile, ec);
    return result;
}

}  // namespace qs::test
