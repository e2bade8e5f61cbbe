#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lilanbao::testing {

// A program started with its own environment additions; standard output and error are
// collected into files so a long-running child never blocks on a full pipe.
class ChildProcess {
public:
    // `blockedSignals` are blocked in the child's inherited signal mask, as some parents do.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                 const std::vector<int>& blockedSignals = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void signal(int signalNumber);
    // Waits for the child; returns its exit status, or -1 when it did not exit normally in time
    // (it is then killed).
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    bool running();
    int pid() const { return pid_; }

    std::string standardOutput() const;
    std::string standardError() const;

private:
    int pid_ = -1;
    int status_ = -1;
    bool reaped_ = false;
    std::string outPath_;
    std::string errPath_;
};

// Polls `condition` every 50 ms while the child runs; the seconds it took, or absent when the
// deadline passed or the child ended first. For end-to-end waits, never for timing asserts.
std::optional<double> waitFor(const std::function<bool()>& condition, ChildProcess& child, double deadlineSeconds = 20);

}  // namespace lilanbao::testing
