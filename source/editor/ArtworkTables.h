#pragma once

#include <array>
#include <cstdint>

// Fixed positions on the background artwork, in pixels of the 1536 x 1024 image (origin top left,
// y downwards). The editor scales them to its current size; plain structs keep these tables constant data.
namespace ombrelo
{
struct ArtworkRect
{
    int x, y, width, height;
};

struct ArtworkRectF
{
    float x, y, width, height;
};

struct ArtworkPoint
{
    float x, y;
};

constexpr int artworkWidth = 1536;
constexpr int artworkHeight = 1024;

// Squares cut out of the background and turned about their centres as the reels spin.
constexpr std::array<ArtworkRect, 2> reelSourceRects{{
    {198, 86, 300, 300},  // left reel, dark spokes
    {1054, 87, 300, 300}, // right reel, red-brown spokes
}};

// The unlit hole of the top division lamp; stamped over all six holes before one is lit.
constexpr ArtworkRect divisionLampOffSourceRect{1464, 498, 26, 26};

// Lamp centres of the division column, 1/32 at the top down to one bar.
constexpr std::array<ArtworkPoint, 6> divisionLightPoints{{
    {1477.0f, 511.0f}, // 1/32
    {1477.0f, 548.0f}, // 1/16
    {1477.0f, 584.0f}, // 1/8
    {1477.0f, 625.0f}, // 1/4
    {1476.0f, 658.0f}, // 1/2 (the printed hole sits one pixel further left)
    {1477.0f, 695.0f}, // 1 bar
}};

// Areas of the six main knobs: time, feedback, fade, age, spread, mix.
constexpr std::array<ArtworkRectF, 6> knobHitRects{{
    {62.0f, 735.0f, 138.0f, 148.0f},
    {292.0f, 735.0f, 138.0f, 148.0f},
    {516.0f, 736.0f, 138.0f, 148.0f},
    {727.0f, 739.0f, 138.0f, 148.0f},
    {947.0f, 736.0f, 138.0f, 148.0f},
    {1170.0f, 735.0f, 138.0f, 148.0f},
}};

// Face colour (ARGB) of each main knob, same order as knobHitRects.
constexpr std::array<std::uint32_t, 6> knobFaceColours{{
    0xFF147672u,
    0xFFD78B13u,
    0xFFD8AF35u,
    0xFF67496Eu,
    0xFF147F7Cu,
    0xFFBD4352u,
}};

// The two small printed knobs, output level and the age motion's OLD, and their common face colour.
constexpr ArtworkRectF outputKnobRect{1430.0f, 55.0f, 64.0f, 64.0f};
constexpr ArtworkRectF oldKnobRect{726.0f, 252.0f, 76.0f, 88.0f};
constexpr std::uint32_t oldAndOutputFaceColour = 0xFF9B6334u;

// The octave level sliders over their printed slots: low, normal, high.
constexpr std::array<ArtworkRectF, 3> octaveSliderRects{{
    {1374.0f, 793.0f, 34.0f, 137.0f}, // low
    {104.0f, 114.0f, 34.0f, 148.0f},  // normal
    {1444.0f, 793.0f, 34.0f, 137.0f}, // high
}};

// Slide switches painted over the printed switch plates, and their lamps.
constexpr ArtworkRectF freezeSwitchArea{75.0f, 518.0f, 64.0f, 45.0f};
constexpr ArtworkPoint freezeLampCentre{158.0f, 540.0f};
constexpr ArtworkRectF syncSwitchArea{1396.0f, 425.0f, 64.0f, 46.0f};
constexpr ArtworkPoint syncLampCentre{1480.0f, 452.0f};

// Innermost rectangles over which the cleaned artwork replaces the two doodles.
constexpr ArtworkRectF spiralDoodleCleanupRect{39.0f, 320.0f, 88.0f, 88.0f};
constexpr ArtworkRectF asteriskDoodleCleanupRect{1389.0f, 105.0f, 100.0f, 98.0f};

// The preset bar: paper underlay over the printed meter, backdrop image and its label.
constexpr ArtworkRectF presetUnderlayRect{515.0f, 42.0f, 485.0f, 128.0f};
constexpr ArtworkRectF presetPanelDestRect{505.0f, 15.0f, 500.0f, 175.5f};
constexpr ArtworkRectF presetsLabelRect{590.0f, 56.0f, 330.0f, 20.0f};

constexpr ArtworkRectF outputLabelRect{1414.0f, 35.0f, 96.0f, 20.0f};
constexpr ArtworkRectF versionBadgeRect{1438.0f, 970.0f, 76.0f, 24.0f};

// Areas the editor paints itself, in artwork pixels.
constexpr float doodleRimWidth = 10.0f;
constexpr int doodleRimLayers = 8;
constexpr ArtworkRectF lampBandRect{135.0f, 390.0f, 1390.0f, 335.0f};
constexpr ArtworkRectF freezeRepaintRect{155.0f, 460.0f, 35.0f, 135.0f};
constexpr ArtworkRectF syncRepaintRect{170.0f, 390.0f, 1350.0f, 390.0f};
constexpr ArtworkRectF divisionRepaintRect{155.0f, 455.0f, 35.0f, 145.0f};

// What a change of one indicator can touch, in artwork pixels: a switch with its shadows and its
// lamp with the glow, and one division lamp with its glow.
constexpr ArtworkRectF freezeIndicatorRect{74.0f, 516.0f, 102.0f, 52.0f};
constexpr ArtworkRectF syncIndicatorRect{1394.0f, 423.0f, 102.0f, 53.0f};
constexpr float divisionLampReach = 14.0f;

// Child rectangles in artwork pixels, in the order resized() places them.
constexpr ArtworkRectF freezeToggleRect{43.0f, 470.0f, 130.0f, 125.0f};
constexpr ArtworkRectF syncToggleRect{1355.0f, 386.0f, 145.0f, 118.0f};
constexpr ArtworkRectF previousPresetRect{541.0f, 78.0f, 34.0f, 36.0f};
constexpr ArtworkRectF presetBoxRect{580.0f, 78.0f, 350.0f, 36.0f};
constexpr ArtworkRectF nextPresetRect{936.0f, 78.0f, 34.0f, 36.0f};
constexpr ArtworkRectF savePresetRect{576.0f, 121.0f, 160.0f, 29.0f};
constexpr ArtworkRectF deletePresetRect{775.0f, 121.0f, 162.0f, 29.0f};
} // namespace ombrelo
