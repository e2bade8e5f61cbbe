#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace lilanbao::testing {

// A program started with its own environment additions; standard output and error are
// collected into files so a long-running child never blocks on a full pipe.
class ChildProcess {
public:
    // `blockedSignals` are blocked in the child's inherited signal mask, as some parents do.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, const std::vector<int>& blockedSignals = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void signal(int signalNumber);
    // Waits for the child; returns its exit status, or -1 when it did not exit normally in time
    // (it is then killed).
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    bool running();

    std::string standardOutput() const;
    std::string standardError() const;

private:
    int pid_ = -1;
    int status_ = -1;
    bool reaped_ = false;
    std::string outPath_;
    std::string errPath_;
};

}  // namespace lilanbao::testing
