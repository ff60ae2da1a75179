#pragma once
// A fresh, empty temporary folder for the running test, named after the process and the test so
// that test programs running side by side never share one. The fixture removes it in TearDown.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace qs::test {

inline std::filesystem::path freshTestDirectory(const std::string& prefix) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / (prefix + "-" + std::to_string(::getpid()) + "-" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

}  // namespace qs::test
