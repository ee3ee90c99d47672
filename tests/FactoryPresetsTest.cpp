/*
 * Checks the compiled factory preset table against a second copy typed out here, then checks what
 * loading a preset does to a live processor. The table tests need no processor and compare the two
 * tables row by row, by index. The fixture tests load presets through applyFactoryPreset and read
 * the parameters back, with valuesOf turning an expected row into the full set of parameter
 * values. Row order matters throughout, since presets are addressed by index, so a change to the
 * shipped table has to be repeated here at the same position.
 */
#include "support/StateFixture.h"

#include "presets/FactoryPresets.h"

using namespace ombrelo::test;
namespace ids = ombrelo::ids;
using ombrelo::test::HostLog;

namespace
{
// One expected preset. The rows below are filled by position, so the order of the fields is part
// of the data: two float columns swapped here would still compile and then be compared with the
// wrong parameter.
struct Row
{
    // Also serves as the trace label that tells which row a failure belongs to.
    const char* name;
    float time, feedback, fade, age, spread, mix;
    bool sync;
    // An index, compared as an int with the table but as a float once it is a parameter value.
    int division;
    bool dotted;
    // The first three are compared with octaveLow, octaveNormal and octaveHigh, and old with
    // ageMotion.
    float low, normal, high, old;
};

// The shipped presets as listed for users; every field is compared against the compiled table.
// clang-format off
const Row expectedRows[] = {
    { "Clean Backspin",       420, 20,  25,  5,  15, 35, false, 2, false,   0, 100,   0,   0 },
    { "Vocal Flip",           310, 32,  60, 12,  28, 40, false, 2, false,   0, 100,   0,   0 },
    { "Guitar Bloom",         560, 42,  85, 18,  45, 46, false, 2, false,   0, 100,   0,   6 },
    { "Piano Ghost",          780, 38, 105, 28,  55, 40, false, 2, false,   0, 100,   0,  10 },
    { "Drum Reversal",        185, 28,  18,  8,  25, 28, false, 2, false,   0, 100,   0,   0 },
    { "Short Slap Reverse",    95, 18,  10,  3,  12, 22, false, 2, false,   0, 100,   0,   0 },
    { "Wide Quarter",         500, 38,  55, 15,  80, 45, true,  3, false,   0, 100,   0,   0 },
    { "Dotted Eighth",        500, 43,  52, 18,  62, 45, true,  2, true,    0, 100,   0,   4 },
    { "Half Note Dream",      500, 52, 110, 25,  72, 52, true,  4, false,   0, 100,   0,  12 },
    { "One Bar Cloud",        500, 64, 180, 38,  86, 58, true,  5, false,   0, 100,   0,  18 },
    { "Old Cassette",         640, 45,  70, 52,  40, 48, false, 2, false,   0, 100,   0,  38 },
    { "Sick Tape",            920, 58,  95, 72,  65, 55, false, 2, false,   0, 100,   0,  92 },
    { "Dark Octave Down",     690, 40,  70, 35,  45, 50, false, 2, false, 100,   0,   0,  20 },
    { "Airy Octave Up",       360, 32,  45, 10,  58, 42, false, 2, false,   0,   0, 100,   0 },
    { "Stereo Mirage",       1250, 48, 120, 20, 100, 55, false, 2, false,   0, 100,   0,   8 },
    { "Narrow Focus",         480, 30,  45, 15,   5, 38, false, 2, false,   0, 100,   0,   0 },
    { "Feedback Tunnel",      720, 82,  80, 30,  60, 60, false, 2, false,   0, 100,   0,  14 },
    { "Ambient Swell",       1900, 68, 210, 35,  75, 58, false, 2, false,   0, 100,   0,  16 },
    { "Percussion Scatter",   500, 35,  15, 25,  78, 38, true,  1, false,   0, 100,   0,   6 },
    { "Slow Fade-In",        2600, 55, 250, 22,  60, 50, false, 2, false,   0, 100,   0,  10 },
    { "Tiny Reverse",         500, 20,   8,  5,  35, 30, true,  0, false,   0, 100,   0,   0 },
    { "Infinite Edge",        500, 94, 150, 45,  80, 65, true,  4, true,    0, 100,   0,  25 },
    { "Broken Memory",       1450, 72, 130, 85,  70, 60, false, 2, false,   0, 100,   0, 100 },
    { "Low Memory Blend",     620, 38,  72, 32,  48, 48, false, 2, false,  68, 100,   0,  18 },
    { "High Ghost Blend",     390, 34,  50, 14,  64, 46, false, 2, false,   0, 100,  66,   5 },
    { "Split Personality",    510, 44,  64, 28,  75, 52, true,  3, false, 100,   0, 100,  12 },
    { "Three Headed Echo",    740, 50,  92, 36,  82, 56, false, 2, false,  72, 100,  72,  24 },
    { "Dotted Octave Choir",  500, 56, 105, 24,  90, 58, true,  2, true,   58,  82,  78,  14 },
    { "Crooked Family",      1120, 63, 125, 70,  68, 60, false, 2, false,  88,  42,  88,  78 },
};
// clang-format on

static_assert (std::size (expectedRows) == ombrelo::numFactoryPresets);

// Every parameter a preset row stands for, as plain values.
Values valuesOf (const Row& r)
{
    // Thirteen values come from the row; output, freeze, octaveMode and octaveBlend are the same
    // for every preset, so they have no column. Switches become 0 or 1: "Dotted Eighth" gives sync
    // 1, division 2 and dotted 1.
    return {{"output", 0.0f},
            {"time", r.time},
            {"feedback", r.feedback},
            {"fade", r.fade},
            {"age", r.age},
            {"spread", r.spread},
            {"mix", r.mix},
            {"freeze", 0.0f},
            {"sync", r.sync ? 1.0f : 0.0f},
            {"division", (float)r.division},
            {"dotted", r.dotted ? 1.0f : 0.0f},
            {"octaveMode", 0.0f},
            {"octaveBlend", 100.0f},
            {"octaveLow", r.low},
            {"octaveNormal", r.normal},
            {"octaveHigh", r.high},
            {"ageMotion", r.old}};
}

} // namespace

TEST (FactoryPresetTable, MatchesTheShippedList)
{
    // The static_assert on the row count keeps expectedRows[i] in range for every i.
    for (int i = 0; i < ombrelo::numFactoryPresets; ++i)
    {
        const auto& got = ombrelo::factoryPresets[i];
        const auto& want = expectedRows[i];
        SCOPED_TRACE (want.name);

        // Compares the characters; EXPECT_EQ on two char pointers would compare addresses.
        EXPECT_STREQ (got.name, want.name);
        // Exact float comparison works because the expected values are small whole numbers, which
        // a float holds without rounding.
        EXPECT_EQ (got.time, want.time);
        EXPECT_EQ (got.feedback, want.feedback);
        EXPECT_EQ (got.fade, want.fade);
        EXPECT_EQ (got.age, want.age);
        EXPECT_EQ (got.spread, want.spread);
        EXPECT_EQ (got.mix, want.mix);
        EXPECT_EQ (got.sync, want.sync);
        EXPECT_EQ (got.division, want.division);
        EXPECT_EQ (got.dotted, want.dotted);
        EXPECT_EQ (got.octaveLow, want.low);
        EXPECT_EQ (got.octaveNormal, want.normal);
        EXPECT_EQ (got.octaveHigh, want.high);
        EXPECT_EQ (got.ageMotion, want.old);
    }
}

TEST (FactoryPresetTable, NamesAreDistinctInAnyCaseAndFoundExactly)
{
    // Duplicates are dropped on insertion, so two names that differ only in case leave the list
    // shorter than the table and fail the size check.
    juce::StringArray names;
    for (const auto& p : ombrelo::factoryPresets)
        names.addIfNotAlreadyThere (juce::String (p.name).toLowerCase());
    EXPECT_EQ (names.size(), ombrelo::numFactoryPresets);

    // First, middle and last rows pin the index to the row position: 29 rows put the last at 28.
    EXPECT_EQ (ombrelo::findFactoryPreset ("Clean Backspin"), 0);
    EXPECT_EQ (ombrelo::findFactoryPreset ("Dotted Eighth"), 7);
    EXPECT_EQ (ombrelo::findFactoryPreset ("Crooked Family"), 28);
    // Lookup neither folds case nor trims spaces, and a name without a match, the empty one
    // included, gives -1.
    EXPECT_EQ (ombrelo::findFactoryPreset ("dotted eighth"), -1);
    EXPECT_EQ (ombrelo::findFactoryPreset ("Dotted Eighth "), -1);
    EXPECT_EQ (ombrelo::findFactoryPreset (""), -1);
}

using FactoryPresetApply = ProcessorFixture;

TEST_F (FactoryPresetApply, EveryPresetSetsAllSeventeenParameters)
{
    for (int i = 0; i < ombrelo::numFactoryPresets; ++i)
    {
        // Names the preset in failure output, since the loop body is shared by all rows.
        SCOPED_TRACE (expectedRows[i].name);
        // output -12 dB, freeze on, legacy pair at "Oct Down" / 30: all must be overwritten
        setValues (processor, oddValues());

        ombrelo::applyFactoryPreset (processor.parameters, i);

        // The odd values are set again on each pass, so a parameter the preset failed to write
        // can't pass on a value left by the preset before it.
        const auto got = allValues (processor);
        for (const auto& [id, want] : valuesOf (expectedRows[i]))
            EXPECT_FLOAT_EQ (got.at (id), want) << id;
    }
}

TEST_F (FactoryPresetApply, SwitchesFollowThePresetBackAndForth)
{
    ombrelo::applyFactoryPreset (processor.parameters, ombrelo::findFactoryPreset ("Dotted Eighth"));
    EXPECT_EQ (value (ids::sync), 1.0f);
    EXPECT_EQ (value (ids::dotted), 1.0f);
    EXPECT_EQ (value (ids::division), 2.0f);

    // The preset before left both switches at 1, so they reach 0 only if the load writes "off"
    // values too. Division is 2 in both rows and would show no change.
    ombrelo::applyFactoryPreset (processor.parameters, ombrelo::findFactoryPreset ("Clean Backspin"));
    EXPECT_EQ (value (ids::sync), 0.0f);
    EXPECT_EQ (value (ids::dotted), 0.0f);
}

TEST_F (FactoryPresetApply, WritesEachParameterOnceInOrderWithoutGestures)
{
    HostLog log;
    // The log lives on the stack, so it is detached again before the test ends and it is
    // destroyed.
    processor.addListener (&log);
    // Row 12 is "Dark Octave Down", but the expected sequence holds parameter indices, not values.
    // Comparing whole vectors makes a missing, repeated or reordered write fail.
    ombrelo::applyFactoryPreset (processor.parameters, 12);
    processor.removeListener (&log);

    // output first, then the table order of the parameters
    EXPECT_EQ (log.writes, (std::vector<int>{16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ (log.gestures, 0);
}

TEST_F (FactoryPresetApply, IndexOutsideTheTableChangesNothing)
{
    // Starts away from preset values, so an accidental load of some row would show up as a
    // difference.
    setValues (processor, oddValues());
    const auto before = allValues (processor);

    // -1 is also what findFactoryPreset returns for an unknown name, so passing a failed lookup
    // straight on leaves the state alone. numFactoryPresets, 29, is the first index past the last
    // row.
    ombrelo::applyFactoryPreset (processor.parameters, -1);
    ombrelo::applyFactoryPreset (processor.parameters, ombrelo::numFactoryPresets);
    EXPECT_EQ (allValues (processor), before);
}
