/*
 * Waits in poll() on two descriptors, inotify for changes in the folder and an eventfd for the
 * request to stop, and reports changes that carry the chosen name. The thread starts only when
 * both descriptors and the watch exist, and the destructor joins it before closing them.
 */
#include "platform/virtualmac/file_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace lilanbao::virtualmac {

FileWatcher::FileWatcher(const std::filesystem::path& folder, std::string fileName, std::function<void()> onChange)
    : fileName_(std::move(fileName))
    , onChange_(std::move(onChange))
{
    notifications_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    // The folder is watched and not the file: a watch on a file follows its inode and would miss a
    // replacement renamed over it.
    if (notifications_ < 0 || stop_ < 0
        || ::inotify_add_watch(notifications_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_CREATE) < 0)
        return;
    thread_ = std::thread([this] { run(); });
}

FileWatcher::~FileWatcher()
{
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(stop_, &one, sizeof one);
        // Waits for a callback in progress, so the watcher must not be destroyed from inside
        // onChange.
        thread_.join();
    }
    if (notifications_ >= 0)
        ::close(notifications_);
    if (stop_ >= 0)
        ::close(stop_);
}

void FileWatcher::run()
{
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        pollfd descriptors[2] = {{notifications_, POLLIN, 0}, {stop_, POLLIN, 0}};
        if (::poll(descriptors, 2, -1) < 0)
            continue;  // interrupted by a signal
        // Looked at first, so changes still queued at the stop are not reported.
        if (descriptors[1].revents)
            return;
        const ssize_t length = ::read(notifications_, buffer, sizeof buffer);
        if (length <= 0)
            continue;
        bool concerned = false;
        for (ssize_t offset = 0; offset < length;) {
            inotify_event event;
            std::memcpy(&event, buffer + offset, sizeof event);
            const char* name = buffer + offset + sizeof(inotify_event);
            // A lost event (queue overflow) may have been ours.
            if ((event.mask & IN_Q_OVERFLOW) || (event.len > 0 && fileName_ == name))
                concerned = true;
            // `len` counts the name with its padding, so this lands on the next event.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
        if (concerned)
            onChange_();
    }
}

}  // namespace lilanbao::virtualmac
