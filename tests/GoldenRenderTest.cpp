#include "support/GoldenRender.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace ombrelo::test::golden;

namespace ombrelo::test::golden
{
// test names and failure messages show the case by its name
void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace ombrelo::test::golden

namespace
{
struct Bound
{
    double overall, segment; // dB
};

// Where the octave-down voice sounds, its eighth-order high-pass in single precision turns a one-ulp
// change at the input into an error far above 100 dB SNR, so no faithful build can reach that.
// These bounds are that floor less 6 dB: each case rendered by the build that wrote the golden
// files, once on its input and once on the input with every sample moved one ulp up (and once one
// ulp down, taking the closer), compared overall and per segment (`ombrelo-golden floor`).
const std::map<std::string, Bound> octaveDownBounds = {
    {"every_stage_48k", {84.0, 77.0}},             // floor 90.70 / 83.32
    {"every_stage_44k1_odd_blocks", {89.0, 84.0}}, // floor 95.20 / 90.02
    {"every_stage_96k", {83.0, 77.0}},             // floor 89.64 / 83.42
    {"free_every_stage_short_time", {86.0, 81.0}}, // floor 92.72 / 87.25
    {"automation_every_parameter", {90.0, 72.0}},  // floor 96.67 / 78.23
    {"preset_dark_octave_down", {80.0, 77.0}},     // floor 86.67 / 83.18
    {"preset_low_memory_blend", {86.0, 81.0}},     // floor 92.51 / 87.82
    {"preset_split_personality", {81.0, 74.0}},    // floor 87.20 / 80.39
    {"preset_three_headed_echo", {90.0, 87.0}},    // floor 96.40 / 93.16
    {"preset_dotted_octave_choir", {90.0, 81.0}},  // floor 96.61 / 87.34
    {"preset_crooked_family", {84.0, 83.0}},       // floor 90.76 / 89.01
};

constexpr Bound everywhereElse{100.0, 100.0};

Frames loadGolden (const std::string& name)
{
    const auto file = juce::File (OMBRELO_SOURCE_DIR "/tests/golden").getChildFile (juce::String (name) + ".f32");
    juce::MemoryBlock data;
    if (!file.loadFileAsData (data))
        return {};
    Frames frames (data.getSize() / sizeof (float));
    std::memcpy (frames.data(), data.getData(), frames.size() * sizeof (float));
    return frames;
}

class GoldenRender : public ::testing::TestWithParam<Case>
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
};
} // namespace

// The build's output stays within rounding of the renders kept in tests/golden, over the whole case
// and in every 2048-frame segment of it, so an error that grows over time fails as well.
TEST_P (GoldenRender, MatchesTheKeptRender)
{
    const auto& c = GetParam();
    const auto golden = loadGolden (c.name);
    ASSERT_FALSE (golden.empty()) << "no golden file for " << c.name;

    const auto rendered = render (c);
    ASSERT_EQ (rendered.size(), golden.size()) << "golden file of " << c.name << " has another length";

    ASSERT_EQ (c.octaveDownSounds, octaveDownBounds.count (c.name) == 1) << "octave-down bound table out of step";
    const auto bound = c.octaveDownSounds ? octaveDownBounds.at (c.name) : everywhereElse;

    const auto result = compare (golden, rendered);
    RecordProperty ("snr_db", std::to_string (result.overall));
    RecordProperty ("worst_segment_db", std::to_string (result.worstSegment));
    EXPECT_GE (result.overall, bound.overall);
    EXPECT_GE (result.worstSegment, bound.segment) << "segment " << result.worstSegmentIndex;
}

INSTANTIATE_TEST_SUITE_P (Cases, GoldenRender, ::testing::ValuesIn (cases()),
                          [] (const ::testing::TestParamInfo<Case>& p) { return p.param.name; });
