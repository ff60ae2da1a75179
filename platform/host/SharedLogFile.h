#pragma once
// A file that several processes append whole lines to. Writers take an exclusive
// cross-process lock around each append; the file is emptied when it is opened by the
// first process of a run, but never under another process that still writes to it.

#include <chrono>
#include <cstddef>
#include <string>

namespace qs::platform::host {

class SharedLogFile {
public:
    SharedLogFile() = default;
    ~SharedLogFile();
    SharedLogFile(const SharedLogFile&) = delete;
    SharedLogFile& operator=(const SharedLogFile&) = delete;

    // 0 on success, else the host's error number.
    int open(const std::string& path);
    bool isOpen() const { return fd_ >= 0; }
    void close();

    // Waits at most `timeout` for the write lock; 0, ETIMEDOUT or another error number.
    int lock(std::chrono::milliseconds timeout);
    int unlock();
    // Appends all bytes at the current end of the file; 0 or the error number.
    int append(const void* data, std::size_t size);

private:
    bool othersWaiting() const;

    int fd_ = -1;
};

}  // namespace qs::platform::host
