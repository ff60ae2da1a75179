#pragma once
// quillsend-cli started in a process of its own, so a test can interrupt it as Ctrl+C would and
// read what it wrote. Standard input is empty; standard output and error go to files.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace qs::test {

class CliProcess {
public:
    CliProcess(const std::vector<std::string>& args, const std::filesystem::path& out,
               const std::filesystem::path& err) {
        pid_ = ::fork();
        if (pid_ == 0) {
            const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int in = ::open("/dev/null", O_RDONLY);
            ::dup2(o, 1);
            ::dup2(e, 2);
            ::dup2(in, 0);
            std::vector<std::string> all = {QS_CLI_PATH};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(QS_CLI_PATH, argv.data());
            ::_exit(127);
        }
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    void interrupt() const { ::kill(pid_, SIGINT); }

    // The exit code; -2 when it ended by a signal, -1 when it did not end within the time
    // (it is then killed).
    int wait(std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        return -1;
    }

private:
    pid_t pid_ = -1;
};

}  // namespace qs::test
