/*
 * Draws a picture of a render, with the waveforms and spectrograms of its input and output, and
 * writes it as a PNG. A PlotRecorder is started, fed blocks of both signals and finished; it keeps
 * summaries per pixel column and a short stretch of samples, not the whole signals. Two recordings
 * run side by side, one laid out for the expected length and one that can grow, and finish()
 * chooses between them. PlotPainter then only reads the chosen one. Whole buffers take the same
 * path as one large block. Problems come back as text, or as an invalid image from the drawing
 * functions.
 */
#include "RenderPlot.h"

#include "PendingFile.h"

#include "BinaryData.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <vector>

namespace ombrelo::render
{
namespace
{
    // Colours of the picture: a dark ground so that the spectrogram's black floor and the waveforms both read.
    namespace palette
    {
        const juce::Colour background (0xff14161b);
        const juce::Colour laneGround (0xff1d2027);
        const juce::Colour afterInput (0xff17191e); // where the input has ended but the output goes on
        const juce::Colour grid (0xff2e333d);
        const juce::Colour zeroLine (0xff454b57);
        const juce::Colour text (0xffe6e8ec);
        const juce::Colour dimText (0xff9aa1ad);
        const juce::Colour inputWave (0xff58c4dd);
        const juce::Colour outputWave (0xfff0a04b);
        const juce::Colour clipped (0xffff4d4d);
        const juce::Colour inputEnd (0xffc9ced8);
    } // namespace palette

    // Colour map of the spectrogram, from the floor to 0 dBFS (dark violet through red to pale yellow).
    constexpr juce::uint32 spectrumStops[] = {0xff000004, 0xff140b34, 0xff3a0963, 0xff5f136e, 0xff85216b, 0xffa92e5e,
                                              0xffcb4149, 0xffe65d2f, 0xfff78311, 0xfff9b925, 0xfffcffa4};
    // Levels at or below this take the darkest shade. With steps of two dB it gives 100 / 2 + 1 =
    // 51 shades, shade 0 at the floor and shade 50 at 0 dB. Shades are kept in one byte each, so
    // there may be at most 256.
    constexpr float spectrumFloorDb = -100.0f;
    constexpr float legendStepDb = 20.0f;
    // Whole steps of two dB: finer steps are not seen, and the picture compresses much better.
    constexpr int spectrumShades = (int)(-spectrumFloorDb / 2.0f) + 1;

    // Sizes outside these are refused, not adjusted. At 320 x 180 the scale is 0.2 and the lanes
    // still have 320 - 16 - 30 = 274 columns; the upper limit bounds the memory a recording needs.
    constexpr int minimumWidth = 320, minimumHeight = 180, maximumSide = 8192;

    // The spectrogram's window: the shortest power of two at least this long, whatever the rate.
    constexpr double spectrumWindowSeconds = 0.04;
    // Transforms of 256 to 16384 samples. At 48000 Hz the window asks for 1920 samples, which
    // gives order 11, that is 2048.
    constexpr int minimumFftOrder = 8, maximumFftOrder = 14;

    // Where the frequency axis starts (higher only for very low rates).
    constexpr double lowestPlottedHz = 20.0;

    // Like the other checks here, answers with an empty string when there is nothing to complain
    // about.
    juce::String sampleCountProblem (const juce::AudioBuffer<float>& buffer, const char* which)
    {
        if (buffer.getNumChannels() <= 0 || buffer.getNumSamples() <= 0)
            return juce::String ("cannot draw the plot: the ") + which + " has no samples";
        return {};
    }

    juce::String problemWith (const PlotInput& plot)
    {
        // A NaN is neither positive nor at most zero, so it is caught by the finiteness test
        // alone.
        if (!std::isfinite (plot.sampleRate) || plot.sampleRate <= 0.0)
            return "cannot draw the plot: the sample rate must be positive, not " + juce::String (plot.sampleRate);
        if (auto problem = sampleCountProblem (plot.input, "input"); problem.isNotEmpty())
            return problem;
        return sampleCountProblem (plot.output, "output");
    }

    //==============================================================================
    // Where everything goes; all sizes follow the picture's size from a 1600 x 900 design.
    struct Layout
    {
        float scale = 1.0f;
        juce::Rectangle<int> header;
        juce::Rectangle<int> inputWave, outputWave, inputSpectrum, outputSpectrum;
        juce::Rectangle<int> timeAxis;
        juce::Rectangle<int> legend;
        int plotLeft = 0, plotWidth = 0;

        // At 1600 x 900 the scale is 1: the header ends at 94, the time axis starts at 860, and
        // 860 - 94 - 36 - 4 = 726 rows are left for the lanes. The waveforms get 160 rows each and
        // the spectrograms (726 - 320) / 2 = 203 each, so the last lane ends at 856.
        Layout (int width, int height)
        {
            // The smaller ratio is used so that everything fits a picture of other proportions:
            // 1600 x 450 gives 0.5. px reads this value, so it has to be set before the first
            // call.
            scale = juce::jmin ((float)width / 1600.0f, (float)height / 900.0f);
            const auto px = [this] (float design) { return juce::roundToInt (design * scale); };

            const int left = px (78.0f), right = px (150.0f);
            plotLeft = left;
            // The lanes take all the width the margins leave. This is also the number of columns a
            // picture's recording has, one per pixel.
            plotWidth = width - left - right;

            header = {0, 0, width, px (94.0f)};
            timeAxis = {plotLeft, height - px (40.0f), plotWidth, px (40.0f)};

            const int gap = px (12.0f);
            const int top = header.getBottom();
            const int available = timeAxis.getY() - top - 3 * gap - px (4.0f);
            // Waveform lanes hold two strips each; the spectrograms get a little more room for their detail.
            const int waveHeight = juce::roundToInt ((float)available * 0.22f);
            // Both spectrograms get the same height. The recorder relies on that: it takes its row
            // count from the input's lane and uses it for both signals.
            const int spectrumHeight = (available - 2 * waveHeight) / 2;

            int y = top;
            // The order of this list is the order of the lanes from top to bottom.
            for (auto* lane : {&inputWave, &outputWave, &inputSpectrum, &outputSpectrum})
            {
                const int h = (lane == &inputWave || lane == &outputWave) ? waveHeight : spectrumHeight;
                *lane = {plotLeft, y, plotWidth, h};
                y += h + gap;
            }
            // The colour scale beside both spectrograms, its caption above it.
            const int legendTop = inputSpectrum.getY() + px (30.0f);
            legend = {plotLeft + plotWidth + px (22.0f), legendTop, px (16.0f), outputSpectrum.getBottom() - legendTop};
        }

        // Text is never smaller than 9, though the boxes around it go on shrinking with the scale:
        // at scale 0.2 a design size of 17 would be 3.4.
        float fontSize (float design) const { return juce::jmax (9.0f, design * scale); }
    };

    // The product's own typewriter face, embedded in the binary, so that text draws the same in a headless run.
    class PlotFonts
    {
    public:
        PlotFonts()
        {
            // When the embedded data is 12 bytes or shorter no typeface is made from it, and the
            // call operator falls back to the default font.
            if (BinaryData::typewriter_otfSize > 12)
                typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::typewriter_otf,
                                                                    (size_t)BinaryData::typewriter_otfSize);
            // A typeface that comes back without a name is treated as one that failed to load.
            if (typeface != nullptr && typeface->getName().isEmpty())
                typeface = nullptr;
        }

        juce::Font operator() (float height) const
        {
            if (typeface == nullptr)
                return juce::Font (height, juce::Font::plain);
            return juce::Font (typeface).withHeight (height);
        }

    private:
        juce::Typeface::Ptr typeface;
    };

    //==============================================================================
    // Samples to pixel columns: column c holds samples [c * total / columns, (c + 1) * total / columns).
    struct TimeAxis
    {
        juce::int64 totalSamples = 1;
        int columns = 1;

        juce::int64 firstSampleOf (int column) const { return (juce::int64)column * totalSamples / columns; }

        // How many columns a signal of `length` samples covers.
        int columnsFor (juce::int64 length) const
        {
            // Rounds up, so a signal that reaches one sample into a column covers it. With 1000
            // samples on 100 columns, 500 samples cover 50 columns and 501 cover 51. At least one
            // column is always covered.
            return (int)juce::jlimit<juce::int64> (1, columns, (length * columns + totalSamples - 1) / totalSamples);
        }
    };

    struct WaveColumn
    {
        float low = 0.0f, high = 0.0f, rms = 0.0f;
    };

    // One channel as its strip shows it. The columns stop where the signal does, the peak is taken
    // from finite samples only, and nonFinite tells that a NaN or an infinity was met.
    struct ChannelSummary
    {
        std::vector<WaveColumn> columns;
        float peak = 0.0f;
        bool nonFinite = false;
    };

    //==============================================================================
    juce::Colour spectrumColour (float proportion)
    {
        constexpr int last = (int)std::size (spectrumStops) - 1;
        // With 11 stops the positions run from 0 to 10, so 0.55 gives 5.5, halfway between the
        // sixth and the seventh stop.
        const float position = juce::jlimit (0.0f, 1.0f, proportion) * (float)last;
        // Capped one below the last stop because the next one is read too. A proportion of 1 gives
        // index 9 and a fraction of 1, which is exactly the last colour.
        const int index = juce::jmin ((int)position, last - 1);
        return juce::Colour (spectrumStops[index])
            .interpolatedWith (juce::Colour (spectrumStops[index + 1]), position - (float)index);
    }

    // Maps each pixel row of a spectrogram lane to the FFT bins it shows, on a logarithmic frequency axis.
    struct FrequencyRows
    {
        struct Row
        {
            int firstBin = 0, lastBin = 0; // several bins fall in the row: the loudest is shown
            float between = -1.0f;         // fewer than one: the power between two bins, at this fractional bin
        };

        double lowestHz = lowestPlottedHz, highestHz = 0.0;
        std::vector<Row> rows;

        FrequencyRows (int height, double sampleRate, int fftSize)
        {
            highestHz = sampleRate / 2.0;
            // At very low rates the axis starts lower, so that it spans at least a factor of ten:
            // at 300 Hz it runs from 15 to 150 Hz.
            lowestHz = juce::jmin (lowestPlottedHz, highestHz / 10.0);
            const double binHz = sampleRate / fftSize;
            const int lastBin = fftSize / 2;
            rows.resize ((size_t)height);

            for (int y = 0; y < height; ++y)
            {
                // Row y lies between y and y + 1 below the top edge. Frequency falls going down,
                // so the lower edge of the row gives its lower bin position.
                const double binLow = frequencyAt (height, (double)y + 1.0) / binHz;
                const double binHigh = frequencyAt (height, (double)y) / binHz;
                auto& row = rows[(size_t)y];
                // Only whole bins inside the row count. A row from 10.3 to 12.6 shows bins 11 and
                // 12. A row from 3.2 to 3.4 holds none: the first becomes 4 and the last 3, and
                // that reversed pair is the sign to read between two bins, here at 3.3.
                row.firstBin = juce::jlimit (0, lastBin, (int)std::ceil (binLow));
                row.lastBin = juce::jlimit (0, lastBin, (int)std::floor (binHigh));
                if (row.lastBin < row.firstBin)
                    row.between = (float)juce::jlimit (0.0, (double)lastBin, 0.5 * (binLow + binHigh));
            }
        }

        // Frequency at a distance `fromTop` (in rows) below the top edge of a lane `height` rows high.
        double frequencyAt (int height, double fromTop) const
        {
            // Equal distances are equal frequency ratios: the top edge gives the highest frequency
            // and the bottom edge the lowest.
            return lowestHz * std::pow (highestHz / lowestHz, 1.0 - fromTop / (double)height);
        }

        // The inverse of frequencyAt. On an axis from 20 to 20000 Hz over 300 rows, 2000 Hz is two
        // of the three decades up and lies 100 rows below the top.
        double rowOf (int height, double hz) const
        {
            return (double)height * (1.0 - std::log (hz / lowestHz) / std::log (highestHz / lowestHz));
        }
    };

    int fftOrderFor (double sampleRate)
    {
        // Rounding the logarithm up makes the window at least as long as asked, until the largest
        // order caps it. The limit of 2 keeps tiny rates from giving a negative order.
        const int order = (int)std::ceil (std::log2 (juce::jmax (2.0, sampleRate * spectrumWindowSeconds)));
        return juce::jlimit (minimumFftOrder, maximumFftOrder, order);
    }

    // Colours of the spectrogram's shades, darkest first.
    std::array<juce::PixelRGB, spectrumShades> spectrumShadeColours()
    {
        std::array<juce::PixelRGB, spectrumShades> colours;
        // Shade i stands for i / 50 of the way from the floor to 0 dB, the same division by which
        // drawSpectrumColumn chooses a shade.
        for (size_t i = 0; i < colours.size(); ++i)
            colours[i].set (spectrumColour ((float)i / (float)(spectrumShades - 1)).getPixelARGB());
        return colours;
    }

    // What a pixel column of a waveform holds, gathered one sample at a time in the order of the samples.
    struct WaveAccumulator
    {
        float low = 0.0f, high = 0.0f; // a NaN met first stays, and marks the column as holding non-numbers
        double sumOfSquares = 0.0;
        // These start at zero and not at the first sample, so in a column with non-numbers the
        // drawn bar always touches the zero line.
        float finiteLow = 0.0f, finiteHigh = 0.0f; // the same without what is not a number
        double finiteSumOfSquares = 0.0;
        juce::int64 count = 0;

        void add (float v)
        {
            // The first sample sets both ends. Starting from zero instead would stretch a column
            // that lies wholly above or below the zero line.
            if (count++ == 0)
                low = high = v;
            // Comparisons with NaN are false, so a NaN that comes after the first sample leaves
            // both ends alone and shows only in the sum of squares.
            low = v < low ? v : low;
            high = v > high ? v : high;
            sumOfSquares += (double)v * (double)v;
            if (std::isfinite (v))
            {
                finiteLow = juce::jmin (finiteLow, v);
                finiteHigh = juce::jmax (finiteHigh, v);
                finiteSumOfSquares += (double)v * (double)v;
            }
        }

        void merge (const WaveAccumulator& other)
        {
            // An empty column has both ends at zero, and merging those would falsify the result:
            // 0.5 to 0.6 would become 0 to 0.6.
            if (other.count == 0)
                return;
            if (count == 0)
            {
                *this = other;
                return;
            }
            low = juce::jmin (low, other.low);
            high = juce::jmax (high, other.high);
            sumOfSquares += other.sumOfSquares;
            finiteLow = juce::jmin (finiteLow, other.finiteLow);
            finiteHigh = juce::jmax (finiteHigh, other.finiteHigh);
            finiteSumOfSquares += other.finiteSumOfSquares;
            count += other.count;
        }

        bool holdsNonNumbers() const
        {
            // Squares of finite floats added up as doubles stay far from overflowing, so a sum
            // that is not finite means that such a sample was met.
            return !std::isfinite (sumOfSquares) || !std::isfinite (low) || !std::isfinite (high);
        }

        // For a column with non-numbers, the figures gathered from its finite samples are given
        // instead, so the painter gets only drawable values. The mean still divides by all
        // samples, and an empty column divides by 1 and gives zeros.
        WaveColumn column() const
        {
            const bool nonFinite = holdsNonNumbers();
            const double sum = nonFinite ? finiteSumOfSquares : sumOfSquares;
            return {nonFinite ? finiteLow : low, nonFinite ? finiteHigh : high,
                    (float)std::sqrt (sum / (double)std::max<juce::int64> (1, count))};
        }
    };
} // namespace

//==============================================================================
// Everything the picture shows, kept per column as the render runs: the smallest and largest sample and the
// sum of squares of each waveform column, and the spectrogram's shades, one Hann-windowed frame centred on each
// column. The columns are laid out over `axisTotal` samples. A recording that may grow doubles that when the
// render outgrows it, two columns becoming one, and is laid onto the picture's columns at the end.
struct PlotRecorder::Recording
{
    struct Signal
    {
        int shownChannels = 0; // as the file has them
        int channels = 0;      // as drawn: the first two
        juce::int64 length = 0;
        std::vector<std::vector<WaveAccumulator>> waves; // per channel, per column
        int firstOpenColumn = 0;                         // columns before it have all their samples
        std::vector<std::vector<float>> history;         // the samples the next spectrogram frames still need
        // The signal's sample index that the first element of each channel's history stands for.
        // The channels are trimmed together, so one index serves both.
        juce::int64 historyStart = 0;
        // Columns before this one are settled, whether a frame was drawn for them or the stride
        // passed them over.
        int spectrumColumnsDone = 0;
        std::vector<juce::uint8> shades; // per column, one per pixel row of the spectrogram lane
        std::vector<juce::uint8> framed; // per column: whether its shades were drawn from a frame
    };

    double sampleRate = 0.0;
    int width = 0, height = 0, columns = 1, spectrumHeight = 1;
    juce::int64 axisTotal = 1;
    std::vector<juce::int64> columnStarts; // columns + 1, the last the axis total
    bool mayGrow = false;
    int spectrumStride = 1; // a frame for every column, or only for one in this many
    bool overran = false;   // a recording that may not grow met more samples than its axis holds

    int fftSize = 0;
    std::unique_ptr<juce::dsp::FFT> fft;
    std::vector<float> window, frame;
    std::vector<double> power;
    double powerScale = 1.0;
    std::unique_ptr<FrequencyRows> rows;

    Signal input, output;

    // The width and height are those of the picture, while the number of columns may be larger
    // than the picture has. prepare sizes its arrays by the columns and the spectrogram height, so
    // both must be set before it is called.
    Recording (double rate, int inputChannels, juce::int64 axisLength, int numColumns, int framedEvery, bool grows,
               int w, int h)
        : sampleRate (rate), width (w), height (h), columns (numColumns), mayGrow (grows), spectrumStride (framedEvery)
    {
        const Layout layout (w, h);
        // Taken from the same Layout the painter builds, so each stored shade falls on one pixel
        // row.
        spectrumHeight = juce::jmax (1, layout.inputSpectrum.getHeight());

        const int order = fftOrderFor (rate);
        fftSize = 1 << order;
        fft = std::make_unique<juce::dsp::FFT> (order);
        window.resize ((size_t)fftSize);
        // The table is filled without normalising, because the scale below corrects for the
        // window's sum.
        juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), (size_t)fftSize,
                                                                  juce::dsp::WindowingFunction<float>::hann, false);
        // A sine of amplitude 1 centred on a bin has magnitude sum / 2 after the transform. Its
        // square times 4 / (sum * sum) is 1, hence 0 dB.
        double windowSum = 0.0;
        for (auto v : window)
            windowSum += v;
        // A full-scale sine on a bin reads 0 dB.
        powerScale = 4.0 / (windowSum * windowSum);
        // The frequency-only transform works in place and needs room for twice its size in floats.
        frame.resize ((size_t)fftSize * 2);
        // From zero up to half the rate with both ends counted: 1025 bins for a transform of 2048.
        power.resize ((size_t)fftSize / 2 + 1);
        rows = std::make_unique<FrequencyRows> (spectrumHeight, rate, fftSize);

        setAxis (axisLength);
        prepare (input, inputChannels);
        // The output is always stereo, while the input has the channels of its file.
        prepare (output, 2);
    }

    void prepare (Signal& s, int shownChannels)
    {
        // The header names the true channel count, even when only the first two are drawn.
        s.shownChannels = shownChannels;
        s.channels = juce::jmin (2, shownChannels);
        // All columns are allocated at once. A render that outgrows them reuses the same ones, so
        // memory does not rise with its length.
        s.waves.assign ((size_t)s.channels, std::vector<WaveAccumulator> ((size_t)columns));
        s.history.assign ((size_t)s.channels, {});
        s.shades.assign ((size_t)columns * (size_t)spectrumHeight, 0);
        s.framed.assign ((size_t)columns, 0);
    }

    void setAxis (juce::int64 total)
    {
        axisTotal = total;
        columnStarts.resize ((size_t)columns + 1);
        // Each start is worked out from its own index, so rounding errors do not add up. Ten
        // samples on four columns start at 0, 2, 5 and 7 and end at 10. The product needs 64 bits.
        for (int c = 0; c <= columns; ++c)
            columnStarts[(size_t)c] = (juce::int64)c * total / columns;
    }

    // The result is negative for the first columns: a centre at sample 10 with 2048 samples gives
    // -1014. drawSpectrumColumn leaves silence where the signal has no samples.
    juce::int64 frameStartOf (int column) const
    {
        const auto centre = (columnStarts[(size_t)column] + columnStarts[(size_t)column + 1]) / 2;
        return centre - fftSize / 2;
    }

    void add (Signal& s, const juce::AudioBuffer<float>& block, int numFrames)
    {
        if (numFrames <= 0 || s.channels <= 0 || overran)
            return;
        // An overrun recording ignores all further blocks and is not chosen at the end; the
        // growing one beside it holds the picture then.
        if (s.length + numFrames > axisTotal && !mayGrow)
        {
            overran = true;
            return;
        }
        // A loop, because one block may be longer than even the doubled axis. It has to finish
        // before any column is looked up, since widening renumbers them.
        while (s.length + numFrames > axisTotal)
            widenColumns();

        int open = s.firstOpenColumn;
        for (int ch = 0; ch < s.channels; ++ch)
        {
            // A block with one channel feeds both drawn channels. The block must have at least
            // one.
            const float* data = block.getReadPointer (juce::jmin (ch, block.getNumChannels() - 1));
            auto& waves = s.waves[(size_t)ch];
            // column c holds samples columnStarts[c] to columnStarts[c + 1], so neighbouring columns join up
            open = s.firstOpenColumn;
            // With starts 0, 2, 5, 7 and 10, sample 2 goes into columns 0 and 1 and sample 3 only
            // into column 1. When there are fewer samples than columns, a sample goes into
            // several, so a signal that fills the axis leaves no column empty.
            for (int i = 0; i < numFrames; ++i)
            {
                const auto at = s.length + i;
                while (open < columns - 1 && columnStarts[(size_t)open + 1] < at)
                    ++open;
                for (int c = open; c < columns && columnStarts[(size_t)c] <= at; ++c)
                    waves[(size_t)c].add (data[i]);
            }
            s.history[(size_t)ch].insert (s.history[(size_t)ch].end(), data, data + numFrames);
        }
        // Each channel starts from the same open column, so the new one is stored only after the
        // last channel is done.
        s.firstOpenColumn = open;
        // The length has to grow before the spectrogram is drawn, because it tells which frames
        // are complete.
        s.length += numFrames;
        drawSpectrumColumns (s, false);
    }

    // The spectrogram columns whose frames have arrived; at the end, every one the signal reaches.
    void drawSpectrumColumns (Signal& s, bool atEnd)
    {
        while (s.spectrumColumnsDone < columns)
        {
            const int c = s.spectrumColumnsDone;
            // The signal has not reached this column yet, or, at the end, never will; its shades
            // stay at the darkest.
            if (columnStarts[(size_t)c] >= s.length)
                break;
            const auto start = frameStartOf (c);
            // While the render runs, a frame waits for its last sample. At the end there are no
            // more to come, and the part past the signal counts as silence.
            if (!atEnd && start + fftSize > s.length)
                break;
            // Draws the middle one of each group of columns: a stride of 4 draws columns 2, 6 and
            // 10, and a stride of 1 draws every column.
            if (c % spectrumStride == spectrumStride / 2)
            {
                drawSpectrumColumn (s, c, start);
                s.framed[(size_t)c] = 1;
            }
            ++s.spectrumColumnsDone;

            // Samples before the next column's frame are no longer needed. The limits keep the
            // start from moving backwards or past what has arrived, and after the last column
            // everything goes. This is what keeps the history short however long the render is.
            const auto keepFrom = s.spectrumColumnsDone < columns
                                      ? juce::jlimit (s.historyStart, s.length, frameStartOf (s.spectrumColumnsDone))
                                      : s.length;
            if (keepFrom > s.historyStart)
            {
                for (auto& h : s.history)
                    h.erase (h.begin(), h.begin() + (std::ptrdiff_t) (keepFrom - s.historyStart));
                s.historyStart = keepFrom;
            }
        }
    }

    // Shows one frame of the signal, starting at the given sample, as one column. The powers of
    // the channels are added up before the level is taken, so both share one picture.
    void drawSpectrumColumn (Signal& s, int column, juce::int64 start)
    {
        std::fill (power.begin(), power.end(), 0.0);
        for (int ch = 0; ch < s.channels; ++ch)
        {
            const auto& data = s.history[(size_t)ch];
            // The last transform left its result here, and the places outside the signal must read
            // as silence.
            std::fill (frame.begin(), frame.end(), 0.0f);
            // The part of the frame that lies within the signal and is still held in the history.
            const auto from = std::max<juce::int64> ({0, start, s.historyStart}),
                       to = std::min<juce::int64> (s.length, start + fftSize);
            bool silent = true;
            for (auto i = from; i < to; ++i)
            {
                const float v = data[(size_t)(i - s.historyStart)];
                // A NaN differs from zero, so a frame that holds one is not taken for silence.
                silent = silent && v == 0.0f;
                // A sample that is not a number is taken as zero; otherwise the transform would
                // spread it over all the bins.
                frame[(size_t)(i - start)] = std::isfinite (v) ? v * window[(size_t)(i - start)] : 0.0f;
            }
            if (silent)
                continue; // tails and gaps: no transform needed to know there is nothing there
            // Replaces the samples by the magnitudes of the bins. The flag limits the work to the
            // bins from zero to half the rate, the only ones read below.
            fft->performFrequencyOnlyForwardTransform (frame.data(), true);
            for (size_t k = 0; k < power.size(); ++k)
                power[k] += (double)frame[k] * (double)frame[k];
        }

        // The rows of one column lie next to each other, so a whole column can be copied in one
        // piece later.
        auto* shades = s.shades.data() + (size_t)column * (size_t)spectrumHeight;
        for (int y = 0; y < spectrumHeight; ++y)
        {
            const auto& row = rows->rows[(size_t)y];
            double p = 0.0;
            if (row.between >= 0.0f)
            {
                // Held one below the last bin because the next one is read too. At 3.3 the result
                // is 0.7 of bin 3 plus 0.3 of bin 4.
                const int k = juce::jmin ((int)row.between, (int)power.size() - 2);
                const double f = (double)row.between - k;
                p = power[(size_t)k] * (1.0 - f) + power[(size_t)k + 1] * f;
            }
            else
                for (int k = row.firstBin; k <= row.lastBin; ++k)
                    p = juce::jmax (p, power[(size_t)k]);

            // Dividing by the channels gives their mean, so a full-scale sine in only one of two
            // channels reads about -3 dB. The tiny addend keeps silence out of the logarithm of
            // zero: it gives -300 dB, which is cut to the floor.
            const double db = 10.0 * std::log10 (p * powerScale / s.channels + 1.0e-30);
            // A level of -40 dB is 0.6 of the way up, and 0.6 * 50 + 0.5 cut to a whole number is
            // shade 30.
            const double proportion = (db - spectrumFloorDb) / -spectrumFloorDb;
            shades[y] =
                (juce::uint8)juce::jlimit (0, spectrumShades - 1, (int)(proportion * (spectrumShades - 1) + 0.5));
        }
    }

    // The render has outgrown the axis: twice the length, two columns become one.
    void widenColumns()
    {
        // Both signals lie on the same axis, so both are folded even when only one has outgrown
        // it.
        for (auto* s : {&input, &output})
        {
            for (auto& waves : s->waves)
                for (int c = 0; c < columns; ++c)
                {
                    // The result can go into the same array because columns are read at 2c and
                    // above while c is written. The upper half ends up empty and takes the samples
                    // to come.
                    WaveAccumulator merged = (2 * c < columns) ? waves[(size_t)(2 * c)] : WaveAccumulator();
                    if (2 * c + 1 < columns)
                        merged.merge (waves[(size_t)(2 * c + 1)]);
                    waves[(size_t)c] = merged;
                }
            for (int c = 0; c < columns; ++c)
                for (int y = 0; y < spectrumHeight; ++y)
                {
                    // Columns that are not done yet, and those past the end of the array, count as
                    // the darkest shade.
                    const auto shadeOf = [&] (int old) -> juce::uint8
                    {
                        return old < s->spectrumColumnsDone
                                   ? s->shades[(size_t)old * (size_t)spectrumHeight + (size_t)y]
                                   : juce::uint8 (0);
                    };
                    // The brighter of the two is kept, so a short sound does not vanish when its
                    // column is joined with a quiet one.
                    s->shades[(size_t)c * (size_t)spectrumHeight + (size_t)y] =
                        std::max (shadeOf (2 * c), 2 * c + 1 < columns ? shadeOf (2 * c + 1) : juce::uint8 (0));
                }
            for (int c = 0; c < columns; ++c)
                s->framed[(size_t)c] = (2 * c < columns && s->framed[(size_t)(2 * c)] != 0) ||
                                               (2 * c + 1 < columns && s->framed[(size_t)(2 * c + 1)] != 0)
                                           ? 1
                                           : 0;
            // The open column rounds down, as column 5 is now part of column 2 and may still
            // receive samples. The spectrogram's count rounds up: with columns 0 to 4 done, the
            // new columns 0 to 2 are done, the last with the shades of old column 4 alone.
            s->firstOpenColumn /= 2;
            s->spectrumColumnsDone = (s->spectrumColumnsDone + 1) / 2;
        }
        // Comes last, when the folding is finished. Start c of the new axis equals start 2c of the
        // old one, so the joined columns fit it exactly.
        setAxis (axisTotal * 2);
    }

    // Lays the columns out again, `pictureColumns` of them over the render's true length, from the finer
    // columns they were gathered in.
    void settleOnLength (juce::int64 total, int pictureColumns)
    {
        // Copied, because setAxis overwrites the starts the gathered columns were laid out by.
        const auto old = columnStarts;
        const int oldColumns = columns;
        columns = pictureColumns;
        setAxis (total);
        for (auto* s : {&input, &output})
        {
            for (auto& waves : s->waves)
            {
                std::vector<WaveAccumulator> settled ((size_t)columns);
                int k = 0;
                for (int c = 0; c < columns; ++c)
                {
                    // Skips the old columns that end before this picture column begins. The index
                    // never goes back, since both sets of starts rise.
                    while (k < oldColumns - 1 && old[(size_t)k + 1] < columnStarts[(size_t)c])
                        ++k;
                    // Each old column that touches the picture column is merged whole. With old
                    // columns of 10 samples, a picture column from 25 to 50 takes those that start
                    // at 20, 30, 40 and 50. No peak is lost, but one may show a pixel early or
                    // late, and the finer the old columns are, the smaller that error.
                    for (int j = k; j < oldColumns && old[(size_t)j] <= columnStarts[(size_t)c + 1]; ++j)
                        if (old[(size_t)j] < s->length)
                            settled[(size_t)c].merge (waves[(size_t)j]);
                }
                waves = std::move (settled);
            }
            // each picture column shows the frame gathered nearest its centre
            std::vector<juce::uint8> shades ((size_t)columns * (size_t)spectrumHeight, 0);
            for (int c = 0; c < columns; ++c)
            {
                const auto centre = (columnStarts[(size_t)c] + columnStarts[(size_t)c + 1]) / 2;
                // upper_bound finds the first start after the centre, so the column before it
                // holds the centre.
                const int at = juce::jlimit (
                    0, oldColumns - 1, (int)(std::upper_bound (old.begin(), old.end(), centre) - old.begin()) - 1);
                for (int step = 0; step <= 2 * spectrumStride; ++step)
                {
                    // Looks outwards from the centre in turns: 0, +1, -1, +2, -2, up to one stride
                    // on either side. Where there is no frame that near, the column stays at the
                    // darkest shade.
                    const int from = at + ((step & 1) != 0 ? (step + 1) / 2 : -(step / 2));
                    if (from < 0 || from >= oldColumns || s->framed[(size_t)from] == 0)
                        continue;
                    std::copy_n (s->shades.begin() + (std::ptrdiff_t)from * spectrumHeight, spectrumHeight,
                                 shades.begin() + (std::ptrdiff_t)c * spectrumHeight);
                    break;
                }
            }
            s->shades = std::move (shades);
            // The columns now count as drawn. The samples behind them are gone, so drawing them
            // again would only give silence.
            s->framed.assign ((size_t)columns, 1);
            s->spectrumColumnsDone = columns;
        }
    }

    // The longer of the two signals decides how long the time axis is.
    juce::int64 length() const { return juce::jmax (input.length, output.length); }

    void finish()
    {
        for (auto* s : {&input, &output})
        {
            // Must run before settleOnLength, which only copies shades, and before the history is
            // emptied, because the last frames still need its samples.
            drawSpectrumColumns (*s, true);
            s->history.assign ((size_t)s->channels, {});
        }
    }
};

namespace
{
    juce::String sampleCountProblem (const PlotRecorder::Recording::Signal& s, const char* which)
    {
        if (s.channels <= 0 || s.length <= 0)
            return juce::String ("cannot draw the plot: the ") + which + " has no samples";
        return {};
    }

    // The pointer is tested first because the other checks read through it.
    juce::String problemWith (const PlotRecorder::Recording* r)
    {
        if (r == nullptr)
            return "cannot draw the plot: nothing was recorded";
        if (auto problem = sampleCountProblem (r->input, "input"); problem.isNotEmpty())
            return problem;
        return sampleCountProblem (r->output, "output");
    }

    // A signal's waveform columns, as the lane draws them.
    ChannelSummary summaryOf (const PlotRecorder::Recording::Signal& s, int channel, int columns)
    {
        ChannelSummary summary;
        summary.columns.resize ((size_t)columns);
        for (int c = 0; c < columns; ++c)
        {
            const auto& accumulator = s.waves[(size_t)channel][(size_t)c];
            const auto column = accumulator.column();
            summary.nonFinite = summary.nonFinite || accumulator.holdsNonNumbers();
            summary.columns[(size_t)c] = column;
            // The ends of a column are finite here even when it met a NaN, because column() has
            // replaced them, so the peak stays a usable number.
            summary.peak = juce::jmax (summary.peak, std::abs (column.low), std::abs (column.high));
        }
        return summary;
    }

    // The height has to be the recording's own, since it is also the distance from one column to
    // the next in the stored shades.
    juce::Image spectrogramImage (const PlotRecorder::Recording::Signal& s, int columns, int height)
    {
        static const auto colours = spectrumShadeColours();
        // The image is not cleared first, because the loops below write every pixel.
        juce::Image image (juce::Image::RGB, columns, height, false);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int c = 0; c < columns; ++c)
            for (int y = 0; y < height; ++y)
                *reinterpret_cast<juce::PixelRGB*> (pixels.getPixelPointer (c, y)) =
                    colours[s.shades[(size_t)c * (size_t)height + (size_t)y]];
        return image;
    }

    //==============================================================================
    juce::String secondsText (double seconds)
    {
        // Two decimals below ten seconds and one from there on: "3.46 s" but "12.3 s".
        return juce::String (seconds, seconds < 10.0 ? 2 : 1) + " s";
    }

    juce::String peakText (const ChannelSummary& summary)
    {
        // Zero has no level in dB, so it gets a word. A peak of 0.5 reads "-6.0 dBFS".
        if (summary.peak <= 0.0f)
            return "silent";
        return juce::String (juce::Decibels::gainToDecibels (summary.peak, -200.0f), 1) + " dBFS";
    }

    juce::String channelsText (int channels)
    {
        return channels == 1 ? "mono" : channels == 2 ? "stereo" : juce::String (channels) + " channels";
    }

    juce::String hzText (double hz)
    {
        // 2000 becomes "2k" and 2500 becomes "2.5k"; below 1000 the number is rounded to whole Hz.
        if (hz >= 1000.0)
            return juce::String (hz / 1000.0, std::fmod (hz, 1000.0) == 0.0 ? 0 : 1) + "k";
        return juce::String (juce::roundToInt (hz));
    }

    // Steps a reader counts in easily: 1, 2 or 5 times a power of ten below ten seconds, then clock-like ones.
    double tickStep (double seconds, int wanted)
    {
        // The step is never shorter than this, so there are never more steps than wanted. 60
        // seconds in 12 give 5, 90 seconds give 7.5 and are raised to 10, and 300 seconds give 25
        // and are raised to 30.
        const double rough = seconds / wanted;
        if (rough >= 10.0)
        {
            for (double step : {10.0, 15.0, 20.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0})
                if (step >= rough)
                    return step;
            // Very long renders get whole hours.
            return 3600.0 * std::ceil (rough / 3600.0);
        }
        // The logarithm needs a positive length, which holds because a signal without samples is
        // refused before anything is painted.
        const double decade = std::pow (10.0, std::floor (std::log10 (rough)));
        for (double m : {1.0, 2.0, 5.0})
            if (m * decade >= rough)
                return m * decade;
        return 10.0 * decade;
    }

    // Long renders read as minutes and seconds.
    bool clockTime (double totalSeconds)
    {
        return totalSeconds >= 120.0;
    }

    juce::String tickText (double seconds, double step, bool asClock)
    {
        if (asClock)
        {
            // Clock times begin at 120 seconds, where the twelve steps of the axis are at least 10
            // seconds long and whole, so rounding loses nothing. 150 reads "2:30".
            const int total = juce::roundToInt (seconds);
            return juce::String (total / 60) + ":" + juce::String (total % 60).paddedLeft ('0', 2);
        }
        // As many decimals as the step needs: one for 0.5 and two for 0.05. The small subtraction
        // keeps a step of 0.01 from being rounded up to three decimals.
        const int decimals = step >= 1.0 ? 0 : juce::jlimit (1, 4, (int)std::ceil (-std::log10 (step) - 1.0e-9));
        return juce::String (seconds, decimals);
    }

    // Paints one finished recording. The recording, title, settings and image are held by
    // reference and have to outlive the painter, which is why it is made and used within a single
    // statement.
    class PlotPainter
    {
    public:
        PlotPainter (const PlotRecorder::Recording& r, const juce::String& t, const juce::StringArray& s,
                     juce::Image& target)
            : rec (r), title (t), settings (s), image (target), layout (target.getWidth(), target.getHeight()),
              g (target)
        {
            // A finished recording has as many columns as the lanes have pixels, so column c is
            // drawn at pixel c without any scaling.
            axis.totalSamples = rec.axisTotal;
            axis.columns = layout.plotWidth;
        }

        // The order is that of the layers: the lanes cover the background, and the line at the end
        // of the input crosses lanes that are already painted.
        void paint()
        {
            g.fillAll (palette::background);
            paintHeader();
            paintWaveLane (rec.input, layout.inputWave, palette::inputWave, "input");
            paintWaveLane (rec.output, layout.outputWave, palette::outputWave, "output");
            paintSpectrumLane (rec.input, layout.inputSpectrum, "input spectrum");
            paintSpectrumLane (rec.output, layout.outputSpectrum, "output spectrum");
            paintTimeAxis();
            paintInputEnd();
            paintLegend();
        }

    private:
        using Signal = PlotRecorder::Recording::Signal;
        const PlotRecorder::Recording& rec;
        const juce::String& title;
        const juce::StringArray& settings;
        juce::Image& image;
        Layout layout;
        juce::Graphics g;
        PlotFonts fonts;
        TimeAxis axis;

        int px (float design) const { return juce::roundToInt (design * layout.scale); }
        double seconds (juce::int64 samples) const { return (double)samples / rec.sampleRate; }
        float xOfSeconds (double s) const
        {
            return (float)layout.plotLeft + (float)(s * rec.sampleRate / (double)axis.totalSamples) * layout.plotWidth;
        }

        void paintHeader()
        {
            const auto area = layout.header.reduced (px (18.0f), px (10.0f));
            const int titleHeight = px (30.0f);

            const auto facts =
                juce::String (rec.sampleRate / 1000.0, std::fmod (rec.sampleRate, 1000.0) == 0.0 ? 0 : 1) +
                " kHz   input " + secondsText (seconds (rec.input.length)) + " " +
                channelsText (rec.input.shownChannels) + "   output " + secondsText (seconds (rec.output.length)) +
                " " + channelsText (rec.output.shownChannels);
            const auto factsFont = fonts (layout.fontSize (17.0f));
            auto titleArea = area.withHeight (titleHeight);
            // The facts are measured and take their width from the right first; what is left of
            // the area belongs to the title.
            const auto factsArea =
                titleArea.removeFromRight (juce::roundToInt (factsFont.getStringWidthFloat (facts)) + px (4.0f));
            g.setColour (palette::dimText);
            g.setFont (factsFont);
            g.drawFittedText (facts, factsArea, juce::Justification::centredRight, 1, 0.8f);

            // A long title gives way to the facts beside it.
            g.setColour (palette::text);
            g.setFont (fonts (layout.fontSize (26.0f)));
            g.drawFittedText (title.isNotEmpty() ? title : juce::String ("ombrelo-render"),
                              titleArea.withTrimmedRight (px (24.0f)), juce::Justification::centredLeft, 1, 0.8f);

            g.setColour (palette::text);
            g.setFont (fonts (layout.fontSize (16.0f)));
            // The settings may run over two lines and are squeezed to 85 percent of their width
            // before they are cut.
            g.drawFittedText (settings.joinIntoString ("   |   "), area.withTrimmedTop (titleHeight + px (4.0f)),
                              juce::Justification::topLeft, 2, 0.85f);
        }

        void paintTimeGrid (juce::Rectangle<int> lane)
        {
            const double total = seconds (axis.totalSamples);
            // Asks for the same twelve steps as paintTimeAxis, so the grid lines stand exactly
            // above the ticks. The two must be changed together.
            const double step = tickStep (total, 12);
            g.setColour (palette::grid);
            for (double t = step; t < total; t += step)
                g.drawVerticalLine (juce::roundToInt (xOfSeconds (t)), (float)lane.getY(), (float)lane.getBottom());
        }

        // Drawn after the lane's content, on a ground that lets a little of it through, so that
        // the title stays readable over loud passages.
        void paintLaneTitle (juce::Rectangle<int> lane, const juce::String& text)
        {
            const auto font = fonts (layout.fontSize (15.0f));
            const int width = juce::roundToInt (font.getStringWidthFloat (text)) + px (12.0f);
            const juce::Rectangle<int> box (lane.getX() + px (4.0f), lane.getY() + px (3.0f), width, px (20.0f));
            g.setColour (palette::background.withAlpha (0.75f));
            g.fillRect (box);
            g.setColour (palette::text);
            g.setFont (font);
            g.drawText (text, box, juce::Justification::centred, false);
        }

        // The part of a lane after the signal has ended stays a darker ground.
        void paintLaneGround (juce::Rectangle<int> lane, juce::int64 signalLength)
        {
            const int covered = axis.columnsFor (signalLength);
            g.setColour (palette::laneGround);
            g.fillRect (lane.withWidth (covered));
            g.setColour (palette::afterInput);
            g.fillRect (lane.withTrimmedLeft (covered));
        }

        void paintWaveLane (const Signal& signal, juce::Rectangle<int> lane, juce::Colour colour,
                            const juce::String& laneTitle)
        {
            const int channels = signal.channels;
            paintLaneGround (lane, signal.length);
            paintTimeGrid (lane);

            const int stripGap = px (4.0f);
            // n strips have n - 1 gaps between them: a lane of 160 rows with a gap of 4 gives two
            // strips of 78. A recording without channels is refused before painting, so this never
            // divides by zero.
            const int stripHeight = (lane.getHeight() - stripGap * (channels - 1)) / channels;
            for (int ch = 0; ch < channels; ++ch)
            {
                const juce::Rectangle<int> strip (lane.getX(), lane.getY() + ch * (stripHeight + stripGap),
                                                  lane.getWidth(), stripHeight);
                if (ch > 0)
                {
                    // The gap is painted over in the background colour because the lane's ground
                    // and grid lines run through it.
                    g.setColour (palette::background);
                    g.fillRect (strip.getX(), strip.getY() - stripGap, strip.getWidth(), stripGap);
                }
                const auto summary = summaryOf (signal, ch, axis.columnsFor (signal.length));
                paintWaveStrip (summary, strip, colour);

                // A file with more than two channels is labelled L and R too, for the first two
                // that are drawn.
                const auto name = channels == 1 ? juce::String ("mono") : juce::String (ch == 0 ? "L" : "R");
                paintStripLabels (summary, strip, name);
            }
            paintLaneTitle (lane, laneTitle);
        }

        void paintWaveStrip (const ChannelSummary& summary, juce::Rectangle<int> strip, juce::Colour colour)
        {
            const float centre = (float)strip.getCentreY();
            // One row is left free at the top and bottom, so a full-scale wave does not touch the
            // edge of its strip.
            const float halfHeight = 0.5f * (float)strip.getHeight() - 1.0f;
            // Pixel rows count downwards, hence the subtraction. Values past full scale stop at
            // the edge, and the red marks tell of them.
            const auto yOf = [&] (float v) { return centre - juce::jlimit (-1.0f, 1.0f, v) * halfHeight; };

            g.setColour (palette::zeroLine);
            g.drawHorizontalLine (juce::roundToInt (centre), (float)strip.getX(), (float)strip.getRight());

            const auto rmsColour = colour.brighter (0.6f);
            const auto peakColour = colour.withMultipliedSaturation (0.85f).darker (0.25f);
            for (size_t c = 0; c < summary.columns.size(); ++c)
            {
                const auto& column = summary.columns[c];
                const float x = (float)strip.getX() + (float)c;
                const float top = yOf (column.high), bottom = yOf (column.low);
                g.setColour (peakColour);
                // At least one pixel high, so that silence still draws a line.
                g.fillRect (x, top, 1.0f, juce::jmax (1.0f, bottom - top));

                // The level is drawn evenly around zero while the peaks need not be, so it is cut
                // to the peak bar: a column from 0.2 to 0.8 gets no level below 0.2.
                const float rmsTop = juce::jmax (top, yOf (column.rms)),
                            rmsBottom = juce::jmin (bottom, yOf (-column.rms));
                if (rmsBottom > rmsTop)
                {
                    g.setColour (rmsColour);
                    g.fillRect (x, rmsTop, 1.0f, rmsBottom - rmsTop);
                }
                // Over full scale: a red mark at the edge it went past.
                g.setColour (palette::clipped);
                if (column.high > 1.0f)
                    g.fillRect (x, (float)strip.getY(), 1.0f, 3.0f);
                if (column.low < -1.0f)
                    g.fillRect (x, (float)strip.getBottom() - 3.0f, 1.0f, 3.0f);
            }
        }

        void paintStripLabels (const ChannelSummary& summary, juce::Rectangle<int> strip, const juce::String& name)
        {
            g.setColour (palette::dimText);
            g.setFont (fonts (layout.fontSize (18.0f)));
            g.drawText (name, juce::Rectangle<int> (0, strip.getY(), layout.plotLeft - px (10.0f), strip.getHeight()),
                        juce::Justification::centredRight, false);

            // Everything between the strip and the right edge of the picture; the caption takes
            // its upper half and the value its lower half.
            const juce::Rectangle<int> side (strip.getRight() + px (10.0f), strip.getY(),
                                             image.getWidth() - strip.getRight() - px (12.0f), strip.getHeight());
            // A peak of exactly 1.0 still counts as full scale and not as clipped.
            const bool over = summary.peak > 1.0f || summary.nonFinite;
            g.setFont (fonts (layout.fontSize (13.0f)));
            g.setColour (palette::dimText);
            g.drawText (summary.nonFinite ? "peak (NaN/inf!)"
                        : over            ? "peak, clipped"
                                          : "peak",
                        side.withHeight (side.getHeight() / 2), juce::Justification::bottomLeft, true);
            g.setFont (fonts (layout.fontSize (17.0f)));
            g.setColour (over ? palette::clipped : palette::text);
            g.drawText (peakText (summary), side.withTrimmedTop (side.getHeight() / 2), juce::Justification::topLeft,
                        true);
        }

        void paintSpectrumLane (const Signal& signal, juce::Rectangle<int> lane, const juce::String& laneTitle)
        {
            paintLaneGround (lane, signal.length);
            const auto spectrogram = spectrogramImage (signal, axis.columnsFor (signal.length), rec.spectrumHeight);
            g.drawImageAt (spectrogram, lane.getX(), lane.getY());

            // Built from the same rate, height and transform size as the recording's own rows, so
            // the labels match the frequencies the pixels show.
            const int fftSize = 1 << fftOrderFor (rec.sampleRate);
            const FrequencyRows rows (lane.getHeight(), rec.sampleRate, fftSize);
            g.setFont (fonts (layout.fontSize (14.0f)));
            // Walks through 10, 20, 50, 100 and so on and skips what lies off the axis: at 48000
            // Hz the lines run from 20 to 20000, as 50000 is above the highest 24000.
            for (double decade = 10.0; decade < rows.highestHz; decade *= 10.0)
                for (double m : {1.0, 2.0, 5.0})
                {
                    const double hz = m * decade;
                    if (hz < rows.lowestHz || hz > rows.highestHz)
                        continue;
                    const int y = lane.getY() + juce::roundToInt (rows.rowOf (lane.getHeight(), hz));
                    g.setColour (palette::grid.withAlpha (0.55f));
                    g.drawHorizontalLine (y, (float)lane.getX(), (float)lane.getRight());
                    g.setColour (palette::dimText);
                    g.drawHorizontalLine (y, (float)lane.getX() - (float)px (6.0f), (float)lane.getX());
                    g.drawText (hzText (hz),
                                juce::Rectangle<int> (0, y - px (9.0f), lane.getX() - px (9.0f), px (18.0f)),
                                juce::Justification::centredRight, false);
                }

            paintLaneTitle (lane, laneTitle + "  (Hz, log, " + hzText (rows.lowestHz) + " to " +
                                      hzText (rows.highestHz) + ")");
        }

        void paintTimeAxis()
        {
            const auto area = layout.timeAxis;
            const double total = seconds (axis.totalSamples);
            const double step = tickStep (total, 12);

            g.setColour (palette::dimText);
            g.drawHorizontalLine (area.getY() + px (2.0f), (float)area.getX(), (float)area.getRight());
            g.setFont (fonts (layout.fontSize (15.0f)));
            // The small addend keeps the last tick when the quotient comes out a hair below a
            // whole number.
            const int tickCount = (int)std::floor (total / step + 1.0e-9);
            for (int i = 0; i <= tickCount; ++i)
            {
                // Multiplied and not added up step by step, so rounding errors do not gather along
                // the axis.
                const double t = i * step;
                const int x = juce::roundToInt (xOfSeconds (t));
                g.drawVerticalLine (x, (float)area.getY() + px (2.0f), (float)area.getY() + px (9.0f));
                g.drawText (tickText (t, step, clockTime (total)),
                            juce::Rectangle<int> (x - px (40.0f), area.getY() + px (10.0f), px (80.0f), px (20.0f)),
                            juce::Justification::centred, false);
            }
            // The unit sits left of the axis, where no tick label can reach.
            g.drawText (clockTime (total) ? "m:s" : "s",
                        juce::Rectangle<int> (0, area.getY() + px (10.0f), layout.plotLeft - px (24.0f), px (20.0f)),
                        juce::Justification::centredRight, false);
        }

        // A dashed line where the input ends and the tail begins, across every lane.
        void paintInputEnd()
        {
            // Without a tail the line would fall on the end of the picture, so none is drawn.
            if (rec.input.length >= rec.output.length)
                return;
            const float x = xOfSeconds (seconds (rec.input.length));
            const float top = (float)layout.inputWave.getY(), bottom = (float)layout.outputSpectrum.getBottom();
            const float dashes[] = {6.0f * layout.scale, 5.0f * layout.scale};
            g.setColour (palette::inputEnd.withAlpha (0.8f));
            g.drawDashedLine ({x, top, x, bottom}, dashes, 2, juce::jmax (1.0f, layout.scale));

            const auto font = fonts (layout.fontSize (14.0f));
            const juce::String text ("tail");
            const int width = juce::roundToInt (font.getStringWidthFloat (text)) + px (10.0f);
            const juce::Rectangle<int> box (juce::roundToInt (x) + px (4.0f), layout.timeAxis.getY() - px (22.0f),
                                            width, px (18.0f));
            // The line is already drawn at this point; only its label is left out.
            if (box.getRight() > layout.plotLeft + layout.plotWidth)
                return; // too short a tail to label
            g.setColour (palette::background.withAlpha (0.75f));
            g.fillRect (box);
            g.setColour (palette::inputEnd);
            g.setFont (font);
            g.drawText (text, box, juce::Justification::centred, false);
        }

        void paintLegend()
        {
            const auto bar = layout.legend;
            for (int y = bar.getY(); y < bar.getBottom(); ++y)
            {
                // In the same steps as the spectrogram, so that a colour there reads off here exactly.
                const float proportion = 1.0f - (float)(y - bar.getY()) / (float)juce::jmax (1, bar.getHeight() - 1);
                // Rounded to fiftieths, the distance between two stored shades.
                const float step = std::round (proportion * (float)(spectrumShades - 1)) / (float)(spectrumShades - 1);
                g.setColour (spectrumColour (step));
                g.fillRect (bar.getX(), y, bar.getWidth(), 1);
            }
            g.setColour (palette::dimText);
            g.drawRect (bar.expanded (1));

            g.setFont (fonts (layout.fontSize (14.0f)));
            // Steps of 20 are exact in floating point, so the loop does reach -100 and the scale
            // gets six labels.
            for (float db = 0.0f; db >= spectrumFloorDb; db -= legendStepDb)
            {
                // Both values are negative, so the quotient is the share of the way down: -40 dB
                // lies at 0.4 of the bar.
                const int y = bar.getY() + juce::roundToInt ((db / spectrumFloorDb) * (float)(bar.getHeight() - 1));
                g.setColour (palette::dimText);
                g.drawHorizontalLine (y, (float)bar.getRight() + 1.0f, (float)bar.getRight() + (float)px (6.0f));
                g.setColour (palette::text);
                g.drawText (juce::String (juce::roundToInt (db)),
                            juce::Rectangle<int> (bar.getRight() + px (9.0f), y - px (9.0f), px (50.0f), px (18.0f)),
                            juce::Justification::centredLeft, false);
            }
            g.setColour (palette::dimText);
            g.drawText ("dBFS",
                        juce::Rectangle<int> (bar.getX() - px (8.0f), bar.getY() - px (28.0f), px (70.0f), px (20.0f)),
                        juce::Justification::centredLeft, false);
        }
    };

    //==============================================================================

    // Written as every file of the tool is: under a unique temporary beside it (removed on Ctrl-C too),
    // and only a finished, flushed file is renamed into place.
    juce::String writeFileInPlace (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        const auto reason = replaceFileAtomically (file, bytes.getData(), bytes.getSize());
        return reason.isEmpty() ? juce::String() : "cannot write the plot " + file.getFullPathName() + ": " + reason;
    }
} // namespace

// Both are defined here because Recording is only declared in the header, and deleting one needs
// its full definition.
PlotRecorder::PlotRecorder() = default;
PlotRecorder::~PlotRecorder() = default;

// Can be called again for a new render, since it drops the earlier recordings first. With
// arguments out of range it records nothing: the calls that follow have no effect, and no
// recording is chosen.
void PlotRecorder::start (double sampleRate, int inputChannels, juce::int64 expectedFrames, int width, int height)
{
    exact.reset();
    growing.reset();
    chosen = nullptr;
    if (!std::isfinite (sampleRate) || sampleRate <= 0.0 || inputChannels <= 0 || width < minimumWidth ||
        height < minimumHeight || width > maximumSide || height > maximumSide)
        return;
    pictureColumns = std::max (1, Layout (width, height).plotWidth);
    // The columns of the picture for the length expected, and, in case the render turns out otherwise, finer
    // ones over that length (or a second, if none is expected) that grow with the render beyond it.
    // A spectrogram frame is drawn for one fine column in so many, about one per picture column.
    if (expectedFrames > 0)
        exact = std::make_unique<Recording> (sampleRate, inputChannels, expectedFrames, pictureColumns, 1, false, width,
                                             height);
    const int fineColumns = pictureColumns * finerColumnsPerPixel;
    // The first axis has at least one sample per fine column, at least one second, and at least
    // the expected length, so a render that runs as planned never has to fold its columns.
    const auto firstAxis = std::max<juce::int64> ({fineColumns, (juce::int64)sampleRate, expectedFrames});
    growing = std::make_unique<Recording> (sampleRate, inputChannels, firstAxis, fineColumns, finerColumnsPerPixel,
                                           true, width, height);
}

// Both recordings are fed, because only the end shows which one fits. Each signal keeps its own
// length, so the input and the output may arrive in blocks of different sizes.
void PlotRecorder::addInput (const juce::AudioBuffer<float>& block, int numFrames)
{
    for (auto* r : {exact.get(), growing.get()})
        if (r != nullptr)
            r->add (r->input, block, numFrames);
}

void PlotRecorder::addOutput (const juce::AudioBuffer<float>& block, int numFrames)
{
    for (auto* r : {exact.get(), growing.get()})
        if (r != nullptr)
            r->add (r->output, block, numFrames);
}

// Has to be called before drawing, as the choice of the recording is made here.
void PlotRecorder::finish()
{
    if (growing == nullptr)
        return;
    // The exact layout serves only when the longer signal ended precisely at the expected length.
    // A shorter render would leave empty columns on the right, and a longer one has overrun it.
    if (exact != nullptr && !exact->overran && exact->length() == exact->axisTotal)
    {
        exact->finish();
        growing.reset();
        chosen = exact.get();
        return;
    }
    exact.reset();
    growing->finish();
    // With nothing recorded there is no length to lay columns over; problemWith reports the empty
    // signals later.
    if (growing->length() > 0)
        growing->settleOnLength (growing->length(), pictureColumns);
    chosen = growing.get();
}

bool PlotRecorder::hasExactColumns() const
{
    // The first test matters before finish(), when both pointers may be null and would compare
    // equal.
    return chosen != nullptr && chosen == exact.get();
}

namespace
{
    // Asked before any drawing, so a name that cannot be written fails without the work of
    // painting.
    juce::String problemWithFile (const juce::File& file)
    {
        if (!file.hasFileExtension ("png"))
            return "cannot write the plot " + file.getFullPathName() + ": its name must end in .png";
        if (file.isDirectory())
            return "cannot write the plot " + file.getFullPathName() + ": a folder has that name";
        if (!file.getParentDirectory().isDirectory())
            return "cannot write the plot " + file.getFullPathName() + ": there is no folder " +
                   file.getParentDirectory().getFullPathName();
        return {};
    }

    juce::String writeImage (const juce::Image& image, const juce::File& file)
    {
        juce::MemoryOutputStream png;
        // The picture is encoded completely in memory first, so a failure here leaves a file
        // already at that place untouched. An invalid image is what the drawing functions return
        // when they refuse.
        if (!image.isValid() || !juce::PNGImageFormat().writeImageToStream (image, png))
            return "cannot write the plot " + file.getFullPathName() + ": the picture could not be encoded";
        return writeFileInPlace (file, png.getMemoryBlock());
    }
} // namespace

juce::Image drawRenderPlot (const RecordedPlot& plot)
{
    const auto* recording = plot.recording.getRecording();
    if (problemWith (recording).isNotEmpty())
        return {};
    juce::Image image (juce::Image::RGB, recording->width, recording->height, true);
    // The painter and its Graphics are gone at the end of this statement, so all drawing is
    // finished before the image is handed on.
    PlotPainter (*recording, plot.title, plot.settings, image).paint();
    return image;
}

juce::Image drawRenderPlot (const PlotInput& plot, int width, int height)
{
    if (problemWith (plot).isNotEmpty() || width < minimumWidth || height < minimumHeight || width > maximumSide ||
        height > maximumSide)
        return {};

    PlotRecorder recorder;
    // The longer buffer is the expected length and is reached exactly, so pictures made from whole
    // buffers use the exact columns.
    recorder.start (plot.sampleRate, plot.input.getNumChannels(),
                    juce::jmax (plot.input.getNumSamples(), plot.output.getNumSamples()), width, height);
    recorder.addInput (plot.input, plot.input.getNumSamples());
    recorder.addOutput (plot.output, plot.output.getNumSamples());
    recorder.finish();
    return drawRenderPlot ({recorder, plot.title, plot.settings});
}

juce::String writeRenderPlot (const RecordedPlot& plot, const juce::File& file)
{
    // The problem is looked up here although drawRenderPlot tests for it too, since an invalid
    // image could not say what was wrong.
    if (auto problem = problemWith (plot.recording.getRecording()); problem.isNotEmpty())
        return problem;
    if (auto problem = problemWithFile (file); problem.isNotEmpty())
        return problem;
    return writeImage (drawRenderPlot (plot), file);
}

juce::String writeRenderPlot (const PlotInput& plot, const juce::File& file)
{
    if (auto problem = problemWith (plot); problem.isNotEmpty())
        return problem;
    if (auto problem = problemWithFile (file); problem.isNotEmpty())
        return problem;
    return writeImage (drawRenderPlot (plot), file);
}
} // namespace ombrelo::render
