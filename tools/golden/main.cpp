// Writes the golden renders the test suite compares every build with, or prints how far a render
// moves when its input moves by one float ulp.
//
// The golden files were rendered once, from the build before the engine was restructured, and are
// never re-rendered to make a test pass. A change that is meant to change the sound replaces the
// affected files in a commit of its own that says which and why.
//
//   ombrelo-golden write <folder>   render every case into <folder>/<case>.f32
//   ombrelo-golden floor            SNR of each case against itself on an input nudged by one ulp
//   ombrelo-golden compare <folder> SNR of this build against the files in <folder>

#include "support/GoldenRender.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
namespace golden = ombrelo::test::golden;

int usage()
{
    std::fprintf (stderr, "usage: ombrelo-golden write <folder> | floor | compare <folder>\n");
    return 2;
}

int write (const juce::File& folder)
{
    if (!folder.isDirectory())
    {
        std::fprintf (stderr, "ombrelo-golden: %s is not a folder\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    size_t bytes = 0;
    for (const auto& c : golden::cases())
    {
        const auto frames = golden::render (c);
        const auto target = folder.getChildFile (juce::String (c.name) + ".f32");

        // written under a temporary name and moved into place, so no half-written file is left
        juce::TemporaryFile temporary (target);
        if (!temporary.getFile().replaceWithData (frames.data(), frames.size() * sizeof (float)) ||
            !temporary.overwriteTargetFileWithTemporary())
        {
            std::fprintf (stderr, "ombrelo-golden: cannot write %s\n", target.getFullPathName().toRawUTF8());
            return 1;
        }
        bytes += frames.size() * sizeof (float);
        std::printf ("%-40s %8zu frames\n", c.name.c_str(), frames.size() / 2);
    }
    std::printf ("total %.2f MB\n", static_cast<double> (bytes) / 1e6);
    return 0;
}

int measureFloor()
{
    std::printf ("%-40s %10s %14s\n", "case", "overall dB", "worst segment");
    for (const auto& c : golden::cases())
    {
        const auto in = golden::inputFor (c);
        const auto reference = golden::render (c, in);

        // every input sample one ulp up, then one ulp down; the closer of the two is the floor
        golden::Comparison result;
        result.overall = result.worstSegment = std::numeric_limits<double>::infinity();
        for (const float direction : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()})
        {
            auto nudgedInput = in;
            for (auto& x : nudgedInput)
                x = std::nextafter (x, direction);
            const auto r = golden::compare (reference, golden::render (c, nudgedInput));
            result.overall = std::min (result.overall, r.overall);
            result.worstSegment = std::min (result.worstSegment, r.worstSegment);
        }
        std::printf ("%-40s %10.2f %14.2f%s\n", c.name.c_str(), result.overall, result.worstSegment,
                     c.octaveDownSounds ? "  (octave down)" : "");
    }
    return 0;
}
int compareWith (const juce::File& folder)
{
    std::printf ("%-40s %10s %14s\n", "case", "overall dB", "worst segment");
    for (const auto& c : golden::cases())
    {
        juce::MemoryBlock data;
        if (!folder.getChildFile (juce::String (c.name) + ".f32").loadFileAsData (data))
        {
            std::fprintf (stderr, "ombrelo-golden: no golden file for %s in %s\n", c.name.c_str(),
                          folder.getFullPathName().toRawUTF8());
            return 1;
        }
        golden::Frames reference (data.getSize() / sizeof (float));
        std::memcpy (reference.data(), data.getData(), reference.size() * sizeof (float));
        const auto rendered = golden::render (c);
        if (rendered.size() != reference.size())
        {
            std::fprintf (stderr, "ombrelo-golden: %s has another length\n", c.name.c_str());
            return 1;
        }
        const auto r = golden::compare (reference, rendered);
        std::printf ("%-40s %10.2f %14.2f\n", c.name.c_str(), r.overall, r.worstSegment);
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;

    if (argc == 3 && std::strcmp (argv[1], "write") == 0)
        return write (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    if (argc == 3 && std::strcmp (argv[1], "compare") == 0)
        return compareWith (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    if (argc == 2 && std::strcmp (argv[1], "floor") == 0)
        return measureFloor();
    return usage();
}
