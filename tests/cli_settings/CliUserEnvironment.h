#pragma once
// Runs quillsend-cli's commands (in this process) with the user's folders in a temporary
// directory, so the tests never touch the real user's settings, key file or desktop keyring,
// and with a chosen standard input.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/CliInProcess.h"
#include "support/TestDirectory.h"

namespace qs::test {

class CliUserEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = freshTestDirectory("qs-cli-user");
        dataDir_ = dir_ / "data";
        configDir_ = dir_ / "config";
        std::filesystem::create_directories(dataDir_);
        save("XDG_CONFIG_HOME", configDir_.string());
        save("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        save("QUILLSEND_SECRET_STORE", "keyfile");
    }
    void TearDown() override {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
        std::filesystem::remove_all(dir_);
    }

    // quillsend-cli --data-dir DATA ARGS..., standard input from `input` (none: empty).
    CliResult run(std::vector<std::string> args, const std::string& input = {}) {
        args.insert(args.begin(), {"--data-dir", dataDir_.string()});
        return runCliInProcess(args, input);
    }

    std::filesystem::path userRegistryFile() const { return configDir_ / "Quillsend" / "UserRegistry.reg"; }
    std::filesystem::path keyFile() const { return configDir_ / "Quillsend" / "credentials.key"; }
    std::filesystem::path acrFile() const { return dataDir_ / "AlternateCredentials.acr"; }

    static std::string fileBytes(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path dir_;
    std::filesystem::path dataDir_;
    std::filesystem::path configDir_;

private:
    void save(const std::string& name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace qs::test
