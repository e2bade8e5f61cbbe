#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace lilanbao::virtualmac {

// Tells when a file in a folder was written, replaced or removed, without polling: a thread
// blocks on the kernel's file notifications (inotify) and calls `onChange` on that thread.
// Editors save by writing in place or by renaming a temporary over the file; both are seen.
class FileWatcher {
public:
    FileWatcher(const std::filesystem::path& folder, std::string fileName, std::function<void()> onChange);
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // False when the system refused to watch (no inotify, or its limits are reached).
    bool active() const { return thread_.joinable(); }

private:
    void run();

    std::string fileName_;
    std::function<void()> onChange_;
    int notifications_ = -1;
    int stop_ = -1;  // an eventfd that ends the thread
    std::thread thread_;
};

}  // namespace lilanbao::virtualmac
