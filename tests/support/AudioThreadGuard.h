#pragma once

// Counts heap allocations and mutex locks made by the calling thread while a guard is alive.
// Used to prove that the audio callback neither allocates nor locks.
namespace ombrelo::test
{
struct AudioThreadGuard
{
    AudioThreadGuard();
    ~AudioThreadGuard();

    long allocations() const;
    long locks() const;

    // False in sanitizer builds, whose runtimes own operator new and the mutex functions.
    static bool isAvailable();
};
} // namespace ombrelo::test
