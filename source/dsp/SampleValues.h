#pragma once

#include <cstddef>

namespace ombrelo::dsp
{
// One value of T for each sample of a chunk, taken from an array (of T, or of structs holding a
// T). A step written against it, or against HeldValue below, serves a gliding control and a held
// one alike.
template <typename T>
class SampleValues
{
public:
    static constexpr bool held = false;

    SampleValues (const T* firstValue, std::ptrdiff_t strideInBytes) noexcept
        : first (reinterpret_cast<const char*> (firstValue)), stride (strideInBytes)
    {
    }

    static SampleValues of (const T* values) noexcept { return {values, sizeof (T)}; }

    const T& operator[] (int n) const noexcept
    {
        return *reinterpret_cast<const T*> (first + static_cast<std::ptrdiff_t> (n) * stride);
    }

    std::ptrdiff_t strideInBytes() const noexcept { return stride; }

private:
    const char* first;
    std::ptrdiff_t stride;
};

// One value of T for every sample of a chunk: a copy of its own, which the compiler keeps in
// registers over the loops of a step.
template <typename T>
class HeldValue
{
public:
    static constexpr bool held = true;

    explicit HeldValue (const T& v) noexcept : value (v) {}

    const T& operator[] (int) const noexcept { return value; }

private:
    T value;
};

// The member m of each sample's struct.
template <typename Struct, typename Member>
SampleValues<Member> memberOf (SampleValues<Struct> s, Member Struct::*m) noexcept
{
    return {&(s[0].*m), s.strideInBytes()};
}

template <typename Struct, typename Member>
HeldValue<Member> memberOf (const HeldValue<Struct>& s, Member Struct::*m) noexcept
{
    return HeldValue<Member> (s[0].*m);
}
} // namespace ombrelo::dsp
