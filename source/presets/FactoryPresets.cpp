/*
 * Holds the built-in sounds as one constant table and turns a chosen row into parameter writes. A
 * name is looked up to get a row index, and that index selects the row whose columns are
 * translated, parameter by parameter, into values for the parameter tree. Parameters without a
 * column take their descriptor's default, so a row describes a complete sound. Rows are filled in
 * by position, so the column order has to match the member order of the row type, and moving a row
 * changes the index that a name gives.
 */
#include "FactoryPresets.h"

#include "processor/ParameterIds.h"
#include "processor/PlainValueWrite.h"

namespace ombrelo
{
// clang-format off
const FactoryPreset factoryPresets[numFactoryPresets] = {
    //  name                    time   fdbk  fade  age  sprd  mix   sync  div  dotted  low  normal high  old
    { "Clean Backspin",          420,  20,   25,   5,   15,   35,  false, 2,  false,   0,  100,    0,    0 },
    { "Vocal Flip",              310,  32,   60,  12,   28,   40,  false, 2,  false,   0,  100,    0,    0 },
    { "Guitar Bloom",            560,  42,   85,  18,   45,   46,  false, 2,  false,   0,  100,    0,    6 },
    { "Piano Ghost",             780,  38,  105,  28,   55,   40,  false, 2,  false,   0,  100,    0,   10 },
    { "Drum Reversal",           185,  28,   18,   8,   25,   28,  false, 2,  false,   0,  100,    0,    0 },
    { "Short Slap Reverse",       95,  18,   10,   3,   12,   22,  false, 2,  false,   0,  100,    0,    0 },
    { "Wide Quarter",            500,  38,   55,  15,   80,   45,  true,  3,  false,   0,  100,    0,    0 },
    { "Dotted Eighth",           500,  43,   52,  18,   62,   45,  true,  2,  true,    0,  100,    0,    4 },
    { "Half Note Dream",         500,  52,  110,  25,   72,   52,  true,  4,  false,   0,  100,    0,   12 },
    { "One Bar Cloud",           500,  64,  180,  38,   86,   58,  true,  5,  false,   0,  100,    0,   18 },
    { "Old Cassette",            640,  45,   70,  52,   40,   48,  false, 2,  false,   0,  100,    0,   38 },
    { "Sick Tape",               920,  58,   95,  72,   65,   55,  false, 2,  false,   0,  100,    0,   92 },
    { "Dark Octave Down",        690,  40,   70,  35,   45,   50,  false, 2,  false, 100,    0,    0,   20 },
    { "Airy Octave Up",          360,  32,   45,  10,   58,   42,  false, 2,  false,   0,    0,  100,    0 },
    { "Stereo Mirage",          1250,  48,  120,  20,  100,   55,  false, 2,  false,   0,  100,    0,    8 },
    { "Narrow Focus",            480,  30,   45,  15,    5,   38,  false, 2,  false,   0,  100,    0,    0 },
    { "Feedback Tunnel",         720,  82,   80,  30,   60,   60,  false, 2,  false,   0,  100,    0,   14 },
    { "Ambient Swell",          1900,  68,  210,  35,   75,   58,  false, 2,  false,   0,  100,    0,   16 },
    { "Percussion Scatter",      500,  35,   15,  25,   78,   38,  true,  1,  false,   0,  100,    0,    6 },
    { "Slow Fade-In",           2600,  55,  250,  22,   60,   50,  false, 2,  false,   0,  100,    0,   10 },
    { "Tiny Reverse",            500,  20,    8,   5,   35,   30,  true,  0,  false,   0,  100,    0,    0 },
    { "Infinite Edge",           500,  94,  150,  45,   80,   65,  true,  4,  true,    0,  100,    0,   25 },
    { "Broken Memory",          1450,  72,  130,  85,   70,   60,  false, 2,  false,   0,  100,    0,  100 },
    { "Low Memory Blend",        620,  38,   72,  32,   48,   48,  false, 2,  false,  68,  100,    0,   18 },
    { "High Ghost Blend",        390,  34,   50,  14,   64,   46,  false, 2,  false,   0,  100,   66,    5 },
    { "Split Personality",       510,  44,   64,  28,   75,   52,  true,  3,  false, 100,    0,  100,   12 },
    { "Three Headed Echo",       740,  50,   92,  36,   82,   56,  false, 2,  false,  72,  100,   72,   24 },
    { "Dotted Octave Choir",     500,  56,  105,  24,   90,   58,  true,  2,  true,   58,   82,   78,   14 },
    { "Crooked Family",         1120,  63,  125,  70,   68,   60,  false, 2,  false,  88,   42,   88,   78 },
};
// clang-format on

int findFactoryPreset (const juce::String& name)
{
    // The comparison is exact, including case, so "clean backspin" does not find "Clean Backspin".
    // With duplicate names the earliest row would win.
    for (int i = 0; i < numFactoryPresets; ++i)
        if (name == juce::String::fromUTF8 (factoryPresets[i].name))
            return i;

    // An unknown name gives -1, which applyFactoryPreset ignores, so the result can be passed on
    // unchecked.
    return -1;
}

// Values come back in the table's own units, not scaled to 0..1: a mix of 35 is returned as 35.
// That is why the caller hands them to writePlainValue.
float factoryPresetValue (const FactoryPreset& row, Param p) noexcept
{
    // There is no default label: a parameter that matches no case leaves the switch and gets its
    // descriptor's default. A new table column therefore has no effect until it gets a case here.
    switch (p)
    {
    case Param::time:
        return row.time;
    case Param::feedback:
        return row.feedback;
    case Param::fade:
        return row.fade;
    case Param::age:
        return row.age;
    case Param::spread:
        return row.spread;
    case Param::mix:
        return row.mix;
    case Param::sync:
        return row.sync ? 1.0f : 0.0f;
    // The division is a whole-number choice carried as a float: "Wide Quarter" stores 3 and gives
    // 3.0.
    case Param::division:
        return static_cast<float> (row.division);
    case Param::dotted:
        return row.dotted ? 1.0f : 0.0f;
    case Param::octaveLow:
        return row.octaveLow;
    case Param::octaveNormal:
        return row.octaveNormal;
    case Param::octaveHigh:
        return row.octaveHigh;
    case Param::ageMotion:
        return row.ageMotion;
    case Param::freeze:
    case Param::octaveMode:
    case Param::octaveBlend:
    case Param::output:
        break;
    }
    // Reached for freeze, octave mode, octave blend and output, which have no column in the table.
    return descriptorOf (p).defaultValue;
}

void applyFactoryPreset (juce::AudioProcessorValueTreeState& parameters, int index)
{
    // Row 0 is valid and numFactoryPresets is the first index refused. A refused index returns
    // before any write, leaving the current sound as it was.
    if (index < 0 || index >= numFactoryPresets)
        return;

    const auto& row = factoryPresets[index];
    // The descriptor's id addresses the parameter in the tree, while its index picks the value
    // from the row.
    auto set = [&] (const ParameterDescriptor& d)
    { writePlainValue (parameters, d.id, factoryPresetValue (row, d.index)); };

    // Every parameter is written, so nothing of the previous sound (level, freeze, legacy octave)
    // lingers; the level first, then the rest in the order hosts list them.
    set (descriptorOf (Param::output));
    // Output is skipped because it has just been written above.
    for (const auto& d : parameterTable)
        if (d.index != Param::output)
            set (d);
}
} // namespace ombrelo
