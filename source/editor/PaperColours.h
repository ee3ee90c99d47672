#pragma once

#include <cstdint>

// The colours the editor paints and sets on its controls, as ARGB words (RGB only where the
// alpha follows a lamp's strength). The knob faces belong to the artwork and sit with its tables.
namespace ombrelo::paperColours
{
// Preset bar: the box, its text and arrow, and the four buttons.
constexpr std::uint32_t presetBoxBackground = 0xffd3b67eu;
constexpr std::uint32_t presetBoxText = 0xff241a15u;
constexpr std::uint32_t presetBoxOutline = 0xff3a291du;
constexpr std::uint32_t presetBoxArrow = 0xff6f1f25u;
constexpr std::uint32_t presetButton = 0xff6f1f25u;
constexpr std::uint32_t presetButtonOn = 0xff8b2d35u;
constexpr std::uint32_t presetButtonText = 0xffffd792u;

// The words on the preset buttons, full and faded while a button is off.
constexpr std::uint32_t presetWord = 0xffffe0adu;
constexpr std::uint32_t presetWordDisabled = 0xadffe0adu;

// The knobs: shadow, rim, sheen over the face, the face's edge, pointer and hub.
constexpr std::uint32_t knobShadow = 0x66000000u;
constexpr std::uint32_t knobRim = 0xff17130fu;
constexpr std::uint32_t knobSheen = 0x2effffffu;
constexpr std::uint32_t knobSheenEdge = 0x00000000u;
constexpr std::uint32_t knobFaceEdge = 0xff221b15u;
constexpr std::uint32_t knobPointer = 0xff16110eu;
constexpr std::uint32_t knobHub = 0xff3a2f24u;

// The octave sliders: the wavy track with its shadow, and the paper tab's shadow, edge and lines.
constexpr std::uint32_t sliderTrackShadow = 0x44000000u;
constexpr std::uint32_t sliderTrack = 0xff2a1c16u;
constexpr std::uint32_t sliderTabShadow = 0x66000000u;
constexpr std::uint32_t sliderTabEdge = 0xff3d2a21u;
constexpr std::uint32_t sliderTabShine = 0x38ffffffu;
constexpr std::uint32_t sliderTabCrease = 0x55201812u;

// Paper tabs of the octave sliders: low, normal, high.
constexpr std::uint32_t octaveLowThumb = 0xff715377u;
constexpr std::uint32_t octaveNormalThumb = 0xffc69650u;
constexpr std::uint32_t octaveHighThumb = 0xff318c87u;

// Everything drawn once per size under the moving parts.
constexpr std::uint32_t backdrop = 0xff000000u;
constexpr std::uint32_t presetUnderlay = 0xffc4a16au; // paper hiding the printed meter scale
constexpr std::uint32_t presetsLabel = 0xff3a291du;
constexpr std::uint32_t outputLabel = 0xff251914u;
constexpr std::uint32_t versionBadge = 0x99000000u;
constexpr std::uint32_t versionText = 0xffff9a28u;

// The freeze lamp, unlit and lit.
constexpr std::uint32_t freezeLampUnlit = 0xff181a19u;
constexpr std::uint32_t freezeLampRim = 0xff59472fu;
constexpr std::uint32_t freezeGlowCentre = 0xcc4cdfffu;
constexpr std::uint32_t freezeGlowEdge = 0x004cdfffu;
constexpr std::uint32_t freezeLampLit = 0xff45d8ffu;
constexpr std::uint32_t freezeLampHighlight = 0xd9ffffffu;

// The slide switches: track with its shadow and rim, knob with its shadow, shading, rim and shine.
constexpr std::uint32_t switchTrackShadow = 0x77000000u;
constexpr std::uint32_t switchTrack = 0xff171411u;
constexpr std::uint32_t switchTrackRim = 0xff5f4934u;
constexpr std::uint32_t switchKnobShadow = 0x66000000u;
constexpr std::uint32_t switchKnobLight = 0xffead8b0u;
constexpr std::uint32_t switchKnobDark = 0xff71543au;
constexpr std::uint32_t switchKnobRim = 0xff2b211au;
constexpr std::uint32_t switchKnobShine = 0x94ffffffu;

// The sync lamp's socket, and the lit lamps of the sync and division column.
constexpr std::uint32_t syncSocket = 0xff241714u;
constexpr std::uint32_t syncSocketRim = 0xff5d3027u;
constexpr std::uint32_t lampGlowRgb = 0xff8a18u;
constexpr std::uint32_t lampBodyRgb = 0xff7a00u;
constexpr std::uint32_t lampHighlightRgb = 0xffd39au;

// The screen shown when the artwork failed to load.
constexpr std::uint32_t failurePanel = 0xff5b1010u;
constexpr std::uint32_t failureText = 0xffffa500u;
} // namespace ombrelo::paperColours
