/*
 * Checks the images and the font embedded in the binary, first as raw resources and then as
 * pictures. The lookup tests compare the generated name functions with a hand-written table, and
 * the image cases read PNG header bytes before decoding the same data. The artwork tests decode
 * fresh copies through a shared fixture and sample pixels at coordinates from the editor's own
 * tables or written out here. A change to the artwork or to those tables therefore has to keep the
 * two in step. Tests assert that an image is valid before sampling it, since a failed decode
 * yields an empty image.
 */
#include "BinaryData.h"
#include "editor/ArtworkTables.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace
{
// One expected resource: the name it is looked up by, the file it came from, and the bytes and
// size the generated symbols give directly.
struct Resource
{
    const char* identifier;
    const char* fileName;
    const char* data;
    int size;
};

// The order counts: row i is compared with entry i of the generated name lists, so a new resource
// needs its row at the matching place.
const Resource resources[] = {
    {"ombrelo_background_png", "ombrelo_background.png", BinaryData::ombrelo_background_png,
     BinaryData::ombrelo_background_pngSize},
    {"doodle_cleanup_png", "doodle_cleanup.png", BinaryData::doodle_cleanup_png, BinaryData::doodle_cleanup_pngSize},
    {"preset_panel_png", "preset_panel.png", BinaryData::preset_panel_png, BinaryData::preset_panel_pngSize},
    {"typewriter_otf", "typewriter.otf", BinaryData::typewriter_otf, BinaryData::typewriter_otfSize},
};

// Reads four bytes, most significant first, as PNG stores its integers. The bytes 00 00 06 00 give
// 6 << 8 = 1536. The cast to unsigned char matters where char is signed, because a byte of 0x80 or
// more would otherwise extend its sign over the higher bytes.
std::uint32_t bigEndian32 (const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*> (p);
    return (std::uint32_t (b[0]) << 24) | (std::uint32_t (b[1]) << 16) | (std::uint32_t (b[2]) << 8) | b[3];
}

juce::Image decode (const char* data, int size)
{
    // With false the stream reads the embedded bytes in place instead of copying them; they
    // outlive it, being static data.
    juce::MemoryInputStream in (data, static_cast<size_t> (size), false);
    juce::PNGImageFormat png;
    return png.decodeImage (in);
}

// Fractions are cut off, not rounded, so 99.5 reads column 99. Coordinates outside the image give
// transparent black rather than an error.
juce::Colour pixel (const juce::Image& image, float x, float y)
{
    return image.getPixelAt (static_cast<int> (x), static_cast<int> (y));
}

// Perceived brightness from 0 to 1, as the three weights add up to 1. Alpha is ignored, so a
// transparent black pixel counts as dark.
float luma (juce::Colour c)
{
    return 0.299f * c.getFloatRed() + 0.587f * c.getFloatGreen() + 0.114f * c.getFloatBlue();
}
} // namespace

TEST (EmbeddedResources, ListHoldsTheFourResourcesInOrder)
{
    // Fatal on purpose: the loop below indexes four entries of the generated lists.
    ASSERT_EQ (BinaryData::namedResourceListSize, 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_STREQ (BinaryData::namedResourceList[i], resources[i].identifier);
        EXPECT_STREQ (BinaryData::originalFilenames[i], resources[i].fileName);
    }
}

// The generated lookup switches on h = 31 h + c over the name's bytes (each byte a char, so signed
// where char is) and compares nothing else: a name built to share an identifier's hash (one letter
// up, the next 31 down) finds that identifier's bytes, while the file-name lookup, which compares
// the text, does not. A byte above 0x7F counts as negative only where char is signed.
TEST (EmbeddedResources, LookupMatchesTheHashOfTheName)
{
    struct Alias
    {
        const char* name;
        const char* identifier;
        bool found;
    };
    // Decides the expected outcome of the last two aliases, so the test holds on platforms with
    // either kind of char.
    constexpr bool signedChar = std::is_signed_v<char>;
    // In the first two rows the sums agree for plain ASCII: "cl" gives 31 x 99 + 108 = 3177 and
    // "dM" gives 31 x 100 + 77 = 3177. In the third, "ot" gives 3557, and "u" with 0xBA gives 3627
    // - 70 = 3557 if the byte is signed but 3813 if not. The "f" after it is written as an escape
    // because a hex escape swallows every hex digit that follows.
    const Alias aliases[] = {
        {"preset_panel_qOg", "preset_panel_png", true},
        {"doodle_dMeanup_png", "doodle_cleanup_png", true},
        {"typewriter_u\xBA\x66", "typewriter_otf", signedChar}, // \x66 is "f"
        {"ombrelo_background_pr\xEB", "ombrelo_background_png", signedChar},
    };
    for (const auto& a : aliases)
    {
        SCOPED_TRACE (a.identifier);
        // The -1 can't be mistaken for a result, so a size of 0 after a miss proves that the
        // lookup wrote it.
        int expectedSize = 0, size = -1;
        const char* expected = BinaryData::getNamedResource (a.identifier, expectedSize);
        ASSERT_NE (expected, nullptr);
        const char* data = BinaryData::getNamedResource (a.name, size);
        EXPECT_EQ (data, a.found ? expected : nullptr);
        EXPECT_EQ (size, a.found ? expectedSize : 0);
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (a.name), nullptr);
    }
}

TEST (EmbeddedResources, LookupByIdentifierGivesTheDirectBytes)
{
    for (const auto& r : resources)
    {
        SCOPED_TRACE (r.identifier);
        int size = -1;
        const char* data = BinaryData::getNamedResource (r.identifier, size);
        // Compares addresses, not contents: the lookup must hand out the embedded array itself.
        EXPECT_EQ (data, r.data);
        EXPECT_EQ (size, r.size);
        EXPECT_GT (size, 0);
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (r.identifier), r.fileName);
    }
}

TEST (EmbeddedResources, UnknownNullAndEmptyNamesGiveNothing)
{
    // Near misses beside null and empty: a file name in place of an identifier, an identifier
    // without its suffix, and one in the wrong case.
    const char* const misses[] = {"typewriter.otf", "", nullptr, "ombrelo_background", "TYPEWRITER_OTF"};
    for (const char* name : misses)
    {
        SCOPED_TRACE (name == nullptr ? "(null)" : name);
        // Starts at a value no miss should leave behind, since callers may rely on the size being
        // zeroed.
        int size = 12345;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (name), nullptr);
    }
}

TEST (EmbeddedResources, FontIsTheOpenTypeTypewriterFace)
{
    // Guards the four-byte comparison that follows. "OTTO" is the tag of an OpenType font with CFF
    // outlines.
    ASSERT_GT (BinaryData::typewriter_otfSize, 4);
    EXPECT_EQ (std::memcmp (BinaryData::typewriter_otf, "OTTO", 4), 0);

    auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::typewriter_otf,
                                                             static_cast<size_t> (BinaryData::typewriter_otfSize));
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), juce::String ("Latin Modern Mono"));

    // monospaced: a narrow and a wide letter advance alike
    juce::Font font (typeface);
    EXPECT_FLOAT_EQ (font.getStringWidthFloat ("iiii"), font.getStringWidthFloat ("MMMM"));
}

// PNG header fields as stored: width, height, bit depth, colour type, interlace method.
struct PngCase
{
    const char* identifier;
    std::uint32_t width, height;
    int colourType; // 6 = RGBA, 2 = RGB
    juce::Image::PixelFormat decodedFormat;
};

// Empty because it only gives TEST_P its parameter type; each PngCase becomes a test of its own.
class ImageResource : public ::testing::TestWithParam<PngCase>
{
};

TEST_P (ImageResource, DecodesAtItsSizeAndChannelLayout)
{
    const auto& c = GetParam();
    int size = 0;
    const char* data = BinaryData::getNamedResource (c.identifier, size);
    ASSERT_NE (data, nullptr);
    // The 8-byte signature and the 25-byte IHDR chunk make 33 bytes, so every fixed offset read
    // below, up to 28, lies inside the data.
    ASSERT_GT (size, 33);

    const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_EQ (std::memcmp (data, signature, 8), 0);
    ASSERT_EQ (std::memcmp (data + 12, "IHDR", 4), 0);
    // The chunk's length fills bytes 8 to 11 and its type 12 to 15, so the width starts at 16 and
    // the height at 20. Depth, colour type and interlace method are single bytes at 24, 25 and 28.
    EXPECT_EQ (bigEndian32 (data + 16), c.width);
    EXPECT_EQ (bigEndian32 (data + 20), c.height);
    EXPECT_EQ (static_cast<unsigned char> (data[24]), 8) << "bit depth";
    EXPECT_EQ (static_cast<unsigned char> (data[25]), c.colourType) << "colour type";
    EXPECT_EQ (static_cast<unsigned char> (data[28]), 0) << "interlaced";

    const auto image = decode (data, size);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), static_cast<int> (c.width));
    EXPECT_EQ (image.getHeight(), static_cast<int> (c.height));
    EXPECT_EQ (image.getFormat(), c.decodedFormat);

    // the editor takes them through the image cache
    EXPECT_TRUE (juce::ImageCache::getFromMemory (data, size).isValid());
}

INSTANTIATE_TEST_SUITE_P (EmbeddedResources, ImageResource,
                          ::testing::Values (PngCase{"ombrelo_background_png", 1536, 1024, 6, juce::Image::ARGB},
                                             PngCase{"doodle_cleanup_png", 1536, 1024, 2, juce::Image::RGB},
                                             PngCase{"preset_panel_png", 1024, 360, 6, juce::Image::ARGB}));

// The artwork must show its features where the editor paints and hit-tests them.
class ArtworkFeatures : public ::testing::Test
{
protected:
    // Decoded anew for each test, as the test framework builds a new fixture every time; no test
    // can see another's changes.
    juce::Image background = decode (BinaryData::ombrelo_background_png, BinaryData::ombrelo_background_pngSize);
    juce::Image cleaned = decode (BinaryData::doodle_cleanup_png, BinaryData::doodle_cleanup_pngSize);
    juce::Image panel = decode (BinaryData::preset_panel_png, BinaryData::preset_panel_pngSize);
};

TEST_F (ArtworkFeatures, BackgroundIsOpaque)
{
    ASSERT_TRUE (background.isValid());
    // Samples every seventh pixel both ways to keep the test quick, so a smaller transparent speck
    // could slip between the samples.
    for (int y = 0; y < background.getHeight(); y += 7)
        for (int x = 0; x < background.getWidth(); x += 7)
            ASSERT_EQ (background.getPixelAt (x, y).getAlpha(), 255) << x << ", " << y;
}

TEST_F (ArtworkFeatures, LampHolesAreDarkAndAlike)
{
    ASSERT_TRUE (background.isValid());
    const auto& hole = ombrelo::divisionLampOffSourceRect;
    // Ties the two tables together: the source rectangle must be centred on the first light point,
    // with the half sizes taken in whole pixels.
    EXPECT_EQ (hole.x + hole.width / 2, static_cast<int> (ombrelo::divisionLightPoints[0].x));
    EXPECT_EQ (hole.y + hole.height / 2, static_cast<int> (ombrelo::divisionLightPoints[0].y));

    // the unlit patch from the top hole is stamped over every hole, so the holes must match it
    const auto patch = background.getClippedImage ({hole.x, hole.y, hole.width, hole.height});
    for (const auto& p : ombrelo::divisionLightPoints)
    {
        SCOPED_TRACE (juce::String (p.x) + ", " + juce::String (p.y));
        EXPECT_LT (luma (pixel (background, p.x, p.y)), 0.2f);
        EXPECT_GT (luma (pixel (background, p.x, p.y - 15.0f)), 0.45f) << "paper above the hole";
        // Largest brightness difference over the 17 x 17 pixels around the hole's centre. The
        // patch is read at 5 to 21 in both directions, with 13 as its centre, so a resized source
        // rectangle needs a new centre here.
        float worst = 0.0f;
        for (int dy = -8; dy <= 8; ++dy)
            for (int dx = -8; dx <= 8; ++dx)
            {
                const auto a = background.getPixelAt (static_cast<int> (p.x) + dx, static_cast<int> (p.y) + dy);
                const auto b = patch.getPixelAt (13 + dx, 13 + dy);
                worst = std::max (worst, std::abs (luma (a) - luma (b)));
            }
        EXPECT_LT (worst, 0.12f);
    }
}

TEST_F (ArtworkFeatures, PrintedKnobsSitInTheirHitRectsInTheirFaceColours)
{
    ASSERT_TRUE (background.isValid());
    for (size_t i = 0; i < ombrelo::knobHitRects.size(); ++i)
    {
        // Rectangles and face colours are paired by index, so both tables must list the knobs in
        // the same order.
        const auto& r = ombrelo::knobHitRects[i];
        const float cx = r.x + r.width / 2.0f, cy = r.y + r.height / 2.0f;
        const auto face = juce::Colour (ombrelo::knobFaceColours[i]);
        SCOPED_TRACE (i);
        // sample the face away from the pointer (which points straight up) and the hub
        for (const auto& [dx, dy] : {std::pair{-30.0f, 10.0f}, std::pair{30.0f, 10.0f}, std::pair{0.0f, 30.0f}})
        {
            const auto c = pixel (background, cx + dx, cy + dy);
            // Channels run from 0 to 1, so 0.12 allows about 30 steps of 255 for shading and paper
            // grain.
            EXPECT_NEAR (c.getFloatRed(), face.getFloatRed(), 0.12f);
            EXPECT_NEAR (c.getFloatGreen(), face.getFloatGreen(), 0.12f);
            EXPECT_NEAR (c.getFloatBlue(), face.getFloatBlue(), 0.12f);
        }
    }
}

TEST_F (ArtworkFeatures, CleanedCopyDiffersOnlyAtTheDoodles)
{
    ASSERT_TRUE (background.isValid());
    ASSERT_TRUE (cleaned.isValid());
    // Each rectangle is the doodle's box widened by 10 pixels on every side: the spiral's 88
    // pixels from x = 39 become 108 from x = 29.
    const juce::Rectangle<int> doodles[] = {
        {39 - 10, 320 - 10, 88 + 20, 88 + 20},    // spiral with its blend rim
        {1389 - 10, 105 - 10, 100 + 20, 98 + 20}, // asterisk with its blend rim
    };
    int changedInside[2] = {0, 0};
    for (int y = 0; y < background.getHeight(); ++y)
        for (int x = 0; x < background.getWidth(); ++x)
        {
            const auto a = background.getPixelAt (x, y);
            const auto b = cleaned.getPixelAt (x, y);
            // Sum of the three channel differences, from 0 to 765; alpha is left out.
            const int diff = std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) +
                             std::abs (a.getBlue() - b.getBlue());
            bool inside = false;
            for (int d = 0; d < 2; ++d)
            {
                if (doodles[d].contains (x, y))
                {
                    inside = true;
                    // Counts clearly repainted pixels. Without this count an unaltered copy of the
                    // background would pass the test.
                    changedInside[d] += diff > 60 ? 1 : 0;
                }
            }
            if (!inside)
            {
                // A total of 6 leaves room for slight rounding, such as 2 per channel. The
                // assertion is fatal, so a misplaced copy reports its first stray pixel instead of
                // thousands.
                ASSERT_LE (diff, 6) << x << ", " << y;
            }
        }
    EXPECT_GT (changedInside[0], 200) << "spiral painted out";
    EXPECT_GT (changedInside[1], 200) << "asterisk painted out";
}

TEST_F (ArtworkFeatures, PresetBackdropIsOpaqueOnlyInsideItsTornEdges)
{
    ASSERT_TRUE (panel.isValid());
    // transparent corners and margins, solid paper under every preset control
    EXPECT_EQ (panel.getPixelAt (0, 0).getAlpha(), 0);
    // Rows 2 and 357 lie equally far from the top and bottom of the 360-pixel image, while the
    // opaque samples at rows 20 and 335 show that the paper has begun by there.
    EXPECT_EQ (panel.getPixelAt (512, 2).getAlpha(), 0);
    EXPECT_EQ (panel.getPixelAt (512, 357).getAlpha(), 0);
    for (const auto& [x, y] : {std::pair{108, 166}, std::pair{918, 166}, std::pair{500, 166}, std::pair{300, 245},
                               std::pair{700, 245}, std::pair{512, 20}, std::pair{512, 335}})
        EXPECT_EQ (panel.getPixelAt (x, y).getAlpha(), 255) << x << ", " << y;

    // dark-red arrow buttons and save bar, lighter name field
    const auto prev = panel.getPixelAt (85, 140), save = panel.getPixelAt (160, 230);
    const auto field = panel.getPixelAt (500, 150);
    // Red must lead green by more than 30 of 255, which tells dark red from grey or cream whatever
    // the exact shade.
    EXPECT_GT (prev.getRed(), prev.getGreen() + 30);
    EXPECT_GT (save.getRed(), save.getGreen() + 30);
    EXPECT_GT (luma (field), luma (save) + 0.3f);
}
