#pragma once

// Hand-overs between threads that ThreadSanitizer cannot see by itself. Qt is not built with it,
// and its queues (the posted events of an event loop, the run queue of a QThreadPool) order one
// thread's writes before another thread's reads through futexes inside that library. A run under
// the sanitizer then sees the data a piece of work carries written on one thread and read on
// another with nothing in between, and reports it as a race.
//
// `handOver(work)` where work is queued, after the last write to it, and `takeOver(work)` where
// it runs (or is dropped unrun), before the first read, tell it the order. `work` must be an
// address unique to that piece of work for as long as it is in flight, such as the heap object
// holding it. In a build without the sanitizer both are nothing.

#if defined(__SANITIZE_THREAD__)
#define LILANBAO_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LILANBAO_THREAD_SANITIZER 1
#endif
#endif

#if defined(LILANBAO_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#endif

namespace lilanbao::thread_handover {

// Everything this thread wrote so far happens before whatever runs after `takeOver(work)`.
inline void handOver([[maybe_unused]] const void* work)
{
#if defined(LILANBAO_THREAD_SANITIZER)
    __tsan_release(const_cast<void*>(work));
#endif
}

// Whatever was written before `handOver(work)`, on any thread, happens before what follows.
inline void takeOver([[maybe_unused]] const void* work)
{
#if defined(LILANBAO_THREAD_SANITIZER)
    __tsan_acquire(const_cast<void*>(work));
#endif
}

}  // namespace lilanbao::thread_handover
