#include "ReelRotator.h"

#include "dsp/DspPlatform.h"

#include <cstring>

namespace ombrelo
{
namespace
{
    // The opaque frame takes the first three bytes of a native 32-bit pixel as they are.
    static_assert (sizeof (juce::PixelRGB) == 3 && (int)juce::PixelRGB::indexR == (int)juce::PixelARGB::indexR &&
                       (int)juce::PixelRGB::indexG == (int)juce::PixelARGB::indexG &&
                       (int)juce::PixelRGB::indexB == (int)juce::PixelARGB::indexB && (int)juce::PixelARGB::indexA == 3,
                   "pixel layouts differ");

    // Writes down how the framework walks a clip region: one entry per pixel or span it would fill.
    struct RunRecorder
    {
        std::vector<ReelRotator::Run>* runs = nullptr;
        int y = 0;

        void setEdgeTableYPos (int newY) noexcept { y = newY; }
        void handleEdgeTablePixel (int x, int level) { runs->push_back ({y, x, 1, (juce::uint32)level}); }
        void handleEdgeTablePixelFull (int x) { runs->push_back ({y, x, 1, 256}); }
        void handleEdgeTableLine (int x, int width, int level)
        {
            // a span at 0xfe or more is drawn opaque
            runs->push_back ({y, x, width, level < 0xfe ? (juce::uint32)level : 256u});
        }
        void handleEdgeTableLineFull (int x, int width) { runs->push_back ({y, x, width, 256}); }
    };

    // Fixed-point stepping from one end of a span to the other, with the remainder spread evenly.
    struct SpanStepper
    {
        int n = 0;

        void set (int n1, int n2, int steps, int offset) noexcept
        {
            numSteps = steps;
            step = (n2 - n1) / numSteps;
            remainder = modulo = (n2 - n1) % numSteps;
            n = n1 + offset;

            if (modulo <= 0)
            {
                modulo += numSteps;
                remainder += numSteps;
                --step;
            }

            modulo -= numSteps;
        }

        void next() noexcept
        {
            modulo += remainder;
            n += step;

            if (modulo > 0)
            {
                modulo -= numSteps;
                ++n;
            }
        }

    private:
        int numSteps = 1, step = 0, modulo = 0, remainder = 0;
    };

    using Pixel = juce::PixelARGB;

    // The colour bytes of a native 32-bit pixel into a 24-bit one, straight from the register.
    inline void storeOpaque (juce::PixelRGB* dest, juce::uint32 value) noexcept
    {
        auto* bytes = reinterpret_cast<juce::uint8*> (dest);
        bytes[0] = (juce::uint8)value;
        bytes[1] = (juce::uint8) (value >> 8);
        bytes[2] = (juce::uint8) (value >> 16);
    }

#if OMBRELO_SSE2
    // The 16-bit weight vectors for each fraction, built once: a load instead of a shuffle chain.
    struct WeightTable
    {
        __m128i across[256]; // 256 - f for the left pixel's channels, f for the right one's
        __m128i down[256];   // 256 - f and f in turn, for the upper and lower row's sums

        static const WeightTable& get()
        {
            static const WeightTable table;
            return table;
        }

    private:
        WeightTable()
        {
            for (int f = 0; f < 256; ++f)
            {
                const auto left = (short)(256 - f), right = (short)f;
                across[f] = _mm_setr_epi16 (left, left, left, left, right, right, right, right);
            }
            for (int f = 0; f < 256; ++f)
                down[f] = _mm_set1_epi32 ((int)(((juce::uint32)f << 16) | (juce::uint32) (256 - f)));
        }
    };
#endif

    // Bilinear sample at a 24.8 fixed-point position, clamped to the patch edges.
    struct BilinearSampler
    {
        const juce::Image::BitmapData& src;
        int maxX, maxY;
        const juce::uint8* base = src.data;

        // A sample with all four neighbours inside the patch.
        juce::uint32 inside (int hiResX, int hiResY) const noexcept
        {
            const auto* p = base + (hiResY >> 8) * src.lineStride + (hiResX >> 8) * (int)sizeof (Pixel);
            return average4 (p, (juce::uint32) (hiResX & 255), (juce::uint32) (hiResY & 255));
        }

        // The sample as the pixel's native 32-bit value.
        juce::uint32 at (int hiResX, int hiResY) const noexcept
        {
            int loX = hiResX >> 8, loY = hiResY >> 8;
            const auto fx = (juce::uint32) (hiResX & 255), fy = (juce::uint32) (hiResY & 255);

            if (juce::isPositiveAndBelow (loX, maxX))
            {
                if (juce::isPositiveAndBelow (loY, maxY))
                    return average4 (src.getPixelPointer (loX, loY), fx, fy);
                return average2 (src.getPixelPointer (loX, loY < 0 ? 0 : maxY), fx, src.pixelStride).getNativeARGB();
            }
            if (juce::isPositiveAndBelow (loY, maxY))
                return average2 (src.getPixelPointer (loX < 0 ? 0 : maxX, loY), fy, src.lineStride).getNativeARGB();

            loX = juce::jlimit (0, maxX, loX);
            loY = juce::jlimit (0, maxY, loY);
            return reinterpret_cast<const Pixel*> (src.getPixelPointer (loX, loY))->getNativeARGB();
        }

        juce::uint32 average4 (const juce::uint8* p, juce::uint32 fx, juce::uint32 fy) const noexcept
        {
#if OMBRELO_SSE2
            // The same sum in two exact steps: along each row (every product below 2^16), then down.
            const auto zero = _mm_setzero_si128();
            const auto& weights = WeightTable::get();
            const auto wx = weights.across[fx];
            auto top =
                _mm_mullo_epi16 (_mm_unpacklo_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p)), zero), wx);
            auto bottom = _mm_mullo_epi16 (
                _mm_unpacklo_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p + src.lineStride)), zero), wx);
            top = _mm_add_epi16 (top, _mm_srli_si128 (top, 8));
            bottom = _mm_add_epi16 (bottom, _mm_srli_si128 (bottom, 8));

            // Down in one multiply-add: the row sums (up to 65280) are moved into the signed range
            // by taking 32768 off each, and the 32768 * 256 this takes off the total is added back
            // with the rounding.
            const auto rows = _mm_xor_si128 (_mm_unpacklo_epi16 (top, bottom), _mm_set1_epi16 ((short)0x8000));
            auto sum = _mm_madd_epi16 (rows, weights.down[fy]);
            sum = _mm_srli_epi32 (_mm_add_epi32 (sum, _mm_set1_epi32 (32768 * 256 + 256 * 128)), 16);
            sum = _mm_packs_epi32 (sum, sum);
            sum = _mm_packus_epi16 (sum, sum);

            // The channels come out in memory order, as the native value holds them.
            return (juce::uint32)_mm_cvtsi128_si32 (sum);
#else
            juce::uint32 c[4] = {256 * 128, 256 * 128, 256 * 128, 256 * 128};
            const auto add = [&c] (const juce::uint8* q, juce::uint32 weight)
            {
                for (int i = 0; i < 4; ++i)
                    c[i] += weight * q[i];
            };
            add (p, (256 - fx) * (256 - fy));
            add (p + sizeof (Pixel), fx * (256 - fy));
            add (p + sizeof (Pixel) + src.lineStride, fx * fy);
            add (p + src.lineStride, (256 - fx) * fy);

            Pixel result;
            result.setARGB ((juce::uint8) (c[Pixel::indexA] >> 16), (juce::uint8) (c[Pixel::indexR] >> 16),
                            (juce::uint8) (c[Pixel::indexG] >> 16), (juce::uint8) (c[Pixel::indexB] >> 16));
            return result.getNativeARGB();
#endif
        }

        static Pixel average2 (const juce::uint8* p, juce::uint32 f, int stride) noexcept
        {
            juce::uint32 c[4] = {128, 128, 128, 128};
            for (int i = 0; i < 4; ++i)
                c[i] += (256 - f) * p[i] + f * p[stride + i];

            Pixel result;
            result.setARGB ((juce::uint8) (c[Pixel::indexA] >> 8), (juce::uint8) (c[Pixel::indexR] >> 8),
                            (juce::uint8) (c[Pixel::indexG] >> 8), (juce::uint8) (c[Pixel::indexB] >> 8));
            return result;
        }
    };
} // namespace

void ReelRotator::reset()
{
    source = {};
    underneath = {};
    frame = {};
    frameArea = {};
    runs.clear();
    edgeBackground.clear();
    rendered = false;
}

namespace
{
    // Cropped to a circle so the square corners of the patch never show while it turns.
    juce::Rectangle<float> circleIn (juce::Rectangle<float> destination)
    {
        return {destination.getX() + 1.0f, destination.getY() + 1.0f, juce::jmax (0.0f, destination.getWidth() - 2.0f),
                juce::jmax (0.0f, destination.getHeight() - 2.0f)};
    }
} // namespace

juce::Rectangle<int> ReelRotator::areaFor (juce::Rectangle<float> destination)
{
    return circleIn (destination).getSmallestIntegerContainer();
}

void ReelRotator::prepare (const juce::Image& patch, juce::Rectangle<float> destination, const juce::Image& background)
{
    reset();
    if (!patch.isValid() || !background.isValid() || destination.isEmpty())
        return;

    const auto circle = circleIn (destination);
    frameArea = areaFor (destination).getIntersection (background.getBounds());
    if (frameArea.isEmpty())
        return;

    juce::Path outline;
    outline.addEllipse (circle);
    juce::EdgeTable coverage (frameArea);
    coverage.clipToEdgeTable (juce::EdgeTable (frameArea, outline, {}));
    RunRecorder recorder{&runs};
    coverage.iterate (recorder);

    destinationArea = destination;
    source = patch.createCopy().convertedToFormat (juce::Image::ARGB);
    underneath = background.getClippedImage (frameArea).createCopy().convertedToFormat (juce::Image::ARGB);
    {
        const juce::Image::BitmapData under (underneath, juce::Image::BitmapData::readOnly);
        for (auto& run : runs)
        {
            if (run.alpha >= 256)
                continue;
            run.below = (int)edgeBackground.size();
            const auto* first = reinterpret_cast<const juce::PixelARGB*> (
                under.getPixelPointer (run.x - frameArea.getX(), run.y - frameArea.getY()));
            edgeBackground.insert (edgeBackground.end(), first, first + run.width);
        }
    }
    // Opaque, so the copy to the screen is a plain one.
    frame = underneath.convertedToFormat (juce::Image::RGB);
}

const juce::Image& ReelRotator::frameAt (float angle)
{
    if (frame.isValid() && (!rendered || angle != renderedAngle))
    {
        render (angle);
        renderedAngle = angle;
        rendered = true;
    }
    return frame;
}

void ReelRotator::render (float angle)
{
    const auto placement = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                               .getTransformToFit (source.getBounds().toFloat(), destinationArea);
    const auto turn =
        juce::AffineTransform::rotation (angle, destinationArea.getX() + destinationArea.getWidth() / 2.0f,
                                         destinationArea.getY() + destinationArea.getHeight() / 2.0f);
    const auto toSource = placement.followedBy (turn).inverted();

    const juce::Image::BitmapData src (source, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData under (underneath, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData out (frame, juce::Image::BitmapData::writeOnly);
    const BilinearSampler sampler{src, src.width - 1, src.height - 1};

    // Between frames other work pushes the patch out of the cache; one pass in address order
    // brings it back at streaming speed, where the turned walk below would wait on every line.
    {
        juce::uint32 touched = 0;
        const auto* bytes = src.data;
        const auto size = (size_t)src.lineStride * (size_t)src.height;
        for (size_t offset = 0; offset < size; offset += 64)
            touched += bytes[offset];
        warmth = touched;
    }

    SpanStepper stepX, stepY;
    for (const auto& run : runs)
    {
        // Pixel centres, mapped back into the patch at both ends of the span.
        float x1 = (float)run.x + 0.5f, y1 = (float)run.y + 0.5f;
        float x2 = x1 + (float)run.width, y2 = y1;
        toSource.transformPoints (x1, y1, x2, y2);
        stepX.set ((int)(x1 * 256.0f), (int)(x2 * 256.0f), run.width, -128);
        stepY.set ((int)(y1 * 256.0f), (int)(y2 * 256.0f), run.width, -128);

        const int fx = run.x - frameArea.getX(), fy = run.y - frameArea.getY();
        auto* dest = reinterpret_cast<juce::PixelRGB*> (out.getPixelPointer (fx, fy));
        const auto* below = run.below >= 0 ? edgeBackground.data() + run.below
                                           : reinterpret_cast<const Pixel*> (under.getPixelPointer (fx, fy));

        const auto finish = [&] (int i, juce::uint32 value)
        {
            if (run.alpha >= 256 && value >= 0xff000000u) // opaque: covers what is below exactly
            {
                storeOpaque (dest + i, value);
                return;
            }
            Pixel sample;
            std::memcpy (static_cast<void*> (&sample), &value, sizeof (value));
            Pixel p = below[i];
            if (run.alpha >= 256)
                p.blend (sample);
            else
                p.blend (sample, run.alpha);
            dest[i].set (p);
        };

        // The steps run evenly from one end to the other, so a span whose ends both sit inside
        // the patch (with a neighbour to the right and below) stays inside all along.
        const auto inside = [&sampler] (int hiResX, int hiResY)
        {
            return juce::isPositiveAndBelow (hiResX >> 8, sampler.maxX) &&
                   juce::isPositiveAndBelow (hiResY >> 8, sampler.maxY);
        };
        if (inside (stepX.n, stepY.n) && inside ((int)(x2 * 256.0f) - 128, (int)(y2 * 256.0f) - 128))
        {
            if (run.alpha >= 256) // the common case: a fully covered span of opaque reel
            {
                for (int i = 0; i < run.width; ++i)
                {
                    const auto value = sampler.inside (stepX.n, stepY.n);
                    stepX.next();
                    stepY.next();
                    if (value >= 0xff000000u)
                        storeOpaque (dest + i, value);
                    else
                        finish (i, value);
                }
                continue;
            }
            for (int i = 0; i < run.width; ++i)
            {
                const auto value = sampler.inside (stepX.n, stepY.n);
                stepX.next();
                stepY.next();
                finish (i, value);
            }
            continue;
        }

        for (int i = 0; i < run.width; ++i)
        {
            const auto value = sampler.at (stepX.n, stepY.n);
            stepX.next();
            stepY.next();
            finish (i, value);
        }
    }
}
} // namespace ombrelo
