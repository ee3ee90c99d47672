#pragma once

#include <cstddef>

namespace ombrelo::dsp
{
// One value of T for each sample of a chunk: either an array (of T, or of structs holding a T),
// or one value held for every sample, which is a stride of 0. A step written against it serves a
// gliding control and a held one alike.
template <typename T>
class SampleValues
{
public:
    SampleValues (const T* firstValue, std::ptrdiff_t strideInBytes) noexcept
        : first (reinterpret_cast<const char*> (firstValue)), stride (strideInBytes)
    {
    }

    static SampleValues held (const T& value) noexcept { return {&value, 0}; }
    static SampleValues of (const T* values) noexcept { return {values, sizeof (T)}; }

    // The member m of each sample's struct.
    template <typename Struct>
    static SampleValues memberOf (SampleValues<Struct> s, T Struct::*m) noexcept
    {
        return {&(s[0].*m), s.strideInBytes()};
    }

    const T& operator[] (int n) const noexcept
    {
        return *reinterpret_cast<const T*> (first + static_cast<std::ptrdiff_t> (n) * stride);
    }

    bool isHeld() const noexcept { return stride == 0; }
    std::ptrdiff_t strideInBytes() const noexcept { return stride; }

private:
    const char* first;
    std::ptrdiff_t stride;
};
} // namespace ombrelo::dsp
