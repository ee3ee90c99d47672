#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace ombrelo::test
{
// Distance in representable floats; both values finite and of the same sign.
inline long ulpDistance (float a, float b)
{
    std::int32_t ia, ib;
    std::memcpy (&ia, &a, sizeof (a));
    std::memcpy (&ib, &b, sizeof (b));
    return std::labs (static_cast<long> (ia) - static_cast<long> (ib));
}
} // namespace ombrelo::test
