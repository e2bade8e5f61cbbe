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
//
// `allocateUnrecorded(size)` is for an object that Qt constructs in part and that another thread
// reads that part of before it can take the object over: an event, whose header Qt writes and
// whose type every application-wide event filter reads before the receiver runs. The sanitizer
// records an allocation as a write by the allocating thread, unless it ignores that thread's
// accesses then, as it does for Qt's own allocations in our runs (`scripts/tsan.supp`); this
// allocates ours the same way, so the header is Qt's alone. What our code writes into the object
// afterwards is recorded as usual and must be handed over.

#if defined(__SANITIZE_THREAD__)
#define LILANBAO_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LILANBAO_THREAD_SANITIZER 1
#endif
#endif

#include <cstddef>
#include <new>

#if defined(LILANBAO_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
// In the runtime's interface, not in its header.
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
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

inline void* allocateUnrecorded(std::size_t size)
{
#if defined(LILANBAO_THREAD_SANITIZER)
    __tsan_ignore_thread_begin();
    void* memory = ::operator new(size);
    __tsan_ignore_thread_end();
    return memory;
#else
    return ::operator new(size);
#endif
}

}  // namespace lilanbao::thread_handover
