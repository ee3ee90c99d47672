/*
 * Derives the parameter count, the lookup by Param and the ID strings from parameterTable at
 * compile time, so an ID is spelled only in its row. The lookup indexes the table by enum value,
 * which holds only while rows and enumerators share one order; the static_asserts stop the build
 * when they do not.
 */
#pragma once

#include "ParameterTable.h"

#include <array>

namespace ombrelo
{
inline constexpr int numParameters = static_cast<int> (std::size (parameterTable));

// No range check: a Param cast from an index outside 0 to numParameters - 1 reads past the table.
constexpr const ParameterDescriptor& descriptorOf (Param p) noexcept
{
    return parameterTable[static_cast<int> (p)];
}

constexpr bool tableFollowsParamOrder() noexcept
{
    for (int i = 0; i < numParameters; ++i)
        if (static_cast<int> (parameterTable[i].index) != i)
            return false;
    return true;
}

static_assert (tableFollowsParamOrder(), "each row of parameterTable sits at the position of its Param");
// The order check alone would pass with the last row missing: 16 rows still match 0 to 15, but
// output is 16, not 15. This needs output to stay the last enumerator.
static_assert (static_cast<int> (Param::output) == numParameters - 1, "every Param has its row");
} // namespace ombrelo

namespace ombrelo::ids
{
inline constexpr const char* time = descriptorOf (Param::time).id;
inline constexpr const char* feedback = descriptorOf (Param::feedback).id;
inline constexpr const char* fade = descriptorOf (Param::fade).id;
inline constexpr const char* age = descriptorOf (Param::age).id;
inline constexpr const char* spread = descriptorOf (Param::spread).id;
inline constexpr const char* mix = descriptorOf (Param::mix).id;
inline constexpr const char* freeze = descriptorOf (Param::freeze).id;
inline constexpr const char* sync = descriptorOf (Param::sync).id;
inline constexpr const char* division = descriptorOf (Param::division).id;
inline constexpr const char* dotted = descriptorOf (Param::dotted).id;
inline constexpr const char* octaveMode = descriptorOf (Param::octaveMode).id;
inline constexpr const char* octaveBlend = descriptorOf (Param::octaveBlend).id;
inline constexpr const char* octaveLow = descriptorOf (Param::octaveLow).id;
inline constexpr const char* octaveNormal = descriptorOf (Param::octaveNormal).id;
inline constexpr const char* octaveHigh = descriptorOf (Param::octaveHigh).id;
inline constexpr const char* ageMotion = descriptorOf (Param::ageMotion).id;
inline constexpr const char* output = descriptorOf (Param::output).id;

// Legacy rows are included, so old IDs are listed too.
constexpr std::array<const char*, numParameters> allIds() noexcept
{
    std::array<const char*, numParameters> result{};
    for (int i = 0; i < numParameters; ++i)
        result[static_cast<size_t> (i)] = parameterTable[i].id;
    return result;
}

// In the order hosts list them.
inline constexpr auto all = allIds();
} // namespace ombrelo::ids
