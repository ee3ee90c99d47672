/*
 * Replaces the global operator new and delete and the pthread lock and trylock functions, so that
 * a thread's allocations and locks can be counted. The guard's constructor clears the calling
 * thread's counters and starts counting, and its destructor stops it; outside that span the
 * replacements only do the underlying work. In address and thread sanitizer builds they are left
 * out and both counts stay 0, so a zero means something only if isAvailable returns true.
 */
#include "support/AudioThreadGuard.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OMBRELO_GUARD_AVAILABLE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The feature test has its own nested condition because a compiler without __has_feature could not
// parse the call.
#define OMBRELO_GUARD_AVAILABLE 0
#endif
#endif
#ifndef OMBRELO_GUARD_AVAILABLE
#define OMBRELO_GUARD_AVAILABLE 1
#endif

namespace
{
// The state belongs to the thread, not to the guard object: a second guard on the same thread
// would clear the first one's counts and end its counting.
thread_local bool watching = false;
thread_local long allocationCount = 0;
thread_local long lockCount = 0;
} // namespace

namespace ombrelo::test
{
AudioThreadGuard::AudioThreadGuard()
{
    allocationCount = 0;
    lockCount = 0;
    watching = true;
}

AudioThreadGuard::~AudioThreadGuard()
{
    watching = false;
}
long AudioThreadGuard::allocations() const
{
    return allocationCount;
}
long AudioThreadGuard::locks() const
{
    return lockCount;
}
bool AudioThreadGuard::isAvailable()
{
    return OMBRELO_GUARD_AVAILABLE != 0;
}
} // namespace ombrelo::test

#if OMBRELO_GUARD_AVAILABLE
#include <dlfcn.h>
#include <pthread.h>

namespace
{
void* countedAlloc (std::size_t size)
{
    if (watching)
        ++allocationCount;
    // Zero bytes become one because malloc (0) may return null, which would be mistaken for
    // running out of memory here.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* countedAlignedAlloc (std::size_t size, std::size_t alignment)
{
    if (watching)
        ++allocationCount;
    void* p = nullptr;
    // posix_memalign rejects alignments below the size of a pointer, so 4 is raised to 8 on a
    // 64-bit system.
    if (posix_memalign (&p, alignment < sizeof (void*) ? sizeof (void*) : alignment, size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}
} // namespace

void* operator new (std::size_t size)
{
    return countedAlloc (size);
}
void* operator new[] (std::size_t size)
{
    return countedAlloc (size);
}
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // An exception leaving a noexcept function would end the program, so failure becomes null.
    try
    {
        return countedAlloc (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return countedAlloc (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a)
{
    return countedAlignedAlloc (size, static_cast<std::size_t> (a));
}
void* operator new[] (std::size_t size, std::align_val_t a)
{
    return countedAlignedAlloc (size, static_cast<std::size_t> (a));
}
// Both malloc and posix_memalign memory is released by free, so every form of delete can use it.
// Releases are not counted.
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}

extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        using Fn = int (*) (pthread_mutex_t*);
        // RTLD_NEXT finds the next definition after this one; calling the function by name would
        // recurse.
        static Fn real = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        if (watching)
            ++lockCount;
        return real (m);
    }

    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        using Fn = int (*) (pthread_mutex_t*);
        static Fn real = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, "pthread_mutex_trylock"));
        // Counts the attempt, even when the mutex turns out to be taken.
        if (watching)
            ++lockCount;
        return real (m);
    }
}
#endif
