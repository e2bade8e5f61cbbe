/*
 * Runs a program through fork and execv with its output sent to two temporary files, and follows
 * its end with waitpid. A pid may be reused by the system once it has been reaped, so running(),
 * wait(), signal() and the destructor share reaped_: after it is set, none of them touches the pid
 * again. wait() and waitFor() both poll through running(), which is where a normal end is noticed
 * and status_ filled in.
 */
#include "support/child_process.h"

#include "support/temporary_folder.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace lilanbao::testing {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, const std::vector<int>& blockedSignals)
{
    // mkstemp replaces the X characters in place, so these must be writable arrays, and the final
    // names can be read only after both calls.
    char outTemplate[] = "/tmp/lilanbao-child-out-XXXXXX";
    char errTemplate[] = "/tmp/lilanbao-child-err-XXXXXX";
    const int outFd = ::mkstemp(outTemplate);
    const int errFd = ::mkstemp(errTemplate);
    if (outFd < 0 || errFd < 0)
        throw std::runtime_error("cannot create output files");
    outPath_ = outTemplate;
    errPath_ = errTemplate;

    // By convention argv[0] is the program itself: "/bin/a" with {"x"} becomes "/bin/a", "x",
    // nullptr.
    std::vector<std::string> argumentStorage{program};
    argumentStorage.insert(argumentStorage.end(), arguments.begin(), arguments.end());

    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::dup2(outFd, STDOUT_FILENO);
        ::dup2(errFd, STDERR_FILENO);
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, STDIN_FILENO);
        // The signal mask survives execv, so the program starts with these signals blocked on top
        // of those it inherits.
        sigset_t mask;
        sigemptyset(&mask);
        for (const int blocked : blockedSignals)
            sigaddset(&mask, blocked);
        ::sigprocmask(SIG_BLOCK, &mask, nullptr);
        // putenv keeps the pointer instead of copying the text; the strings outlive it here
        // because `environment` stays alive until execv.
        for (const std::string& assignment : environment)
            ::putenv(const_cast<char*>(assignment.c_str()));
        std::vector<char*> argv;
        for (std::string& argument : argumentStorage)
            argv.push_back(argument.data());
        // execv needs the closing null and returns only on failure. _exit then ends the forked
        // copy without running the parent's exit handlers, and wait() reports 127.
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(outFd);
    ::close(errFd);
}

ChildProcess::~ChildProcess()
{
    if (!reaped_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ::unlink(outPath_.c_str());
    ::unlink(errPath_.c_str());
}

void ChildProcess::signal(int signalNumber)
{
    if (!reaped_)
        ::kill(pid_, signalNumber);
}

bool ChildProcess::running()
{
    if (reaped_)
        return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        // WEXITSTATUS has a meaning only after a normal exit: exit(3) gives 3, death by SIGKILL
        // gives -1.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }
    return true;
}

int ChildProcess::wait(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            reaped_ = true;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}

std::string ChildProcess::standardOutput() const
{
    return readFile(outPath_);
}

std::string ChildProcess::standardError() const
{
    return readFile(errPath_);
}

std::optional<double> waitFor(const std::function<bool()>& condition, ChildProcess& child, double deadlineSeconds)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Tested before the deadline and the child's state, so a condition that already holds
        // counts even if the child has ended.
        if (condition())
            return elapsed;
        if (elapsed > deadlineSeconds || !child.running())
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace lilanbao::testing
