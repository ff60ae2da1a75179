#pragma once
// A file that several processes append whole lines to. Writers take an exclusive
// cross-process lock around each append; the file is emptied when it is opened by the
// first process of a run, but never under another process that still writes to it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

namespace qs::platform::host {

class SharedLogFile {
public:
    SharedLogFile() = default;
    ~SharedLogFile();
    SharedLogFile(const SharedLogFile&) = delete;
    SharedLogFile& operator=(const SharedLogFile&) = delete;

    std::error_code open(const std::string& path);
    bool isOpen() const { return handle_ >= 0; }
    void close();

    // Waits at most `timeout` for the write lock; std::errc::timed_out when it did not come.
    std::error_code lock(std::chrono::milliseconds timeout);
    std::error_code unlock();
    // Appends all bytes at the current end of the file.
    std::error_code append(const void* data, std::size_t size);

private:
    bool othersWaiting() const;

    std::intptr_t handle_ = -1;  // a descriptor here, a HANDLE value on Windows
};

}  // namespace qs::platform::host
