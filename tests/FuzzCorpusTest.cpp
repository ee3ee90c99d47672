/*
 * Replays each seed file in the state and preset corpus folders through both ways bytes can reach
 * the processor: as a host state block and as preset file contents. Every pass first puts the
 * processor into a known odd state and takes a snapshot, then feeds the bytes and compares.
 * Whatever the seed, the values must end inside their ranges; whether they may differ from the
 * snapshot depends on the file's name and folder.
 */
#include "support/StateFixture.h"

#include "presets/PresetFile.h"

#include <cmath>

using namespace ombrelo::test;

namespace
{
// The fuzzers' seed inputs: host state blocks and preset file contents. A file named valid-* is
// meant to be taken by the entry point of its own folder; everything else must change nothing.
const juce::File corpus = juce::File (OMBRELO_SOURCE_DIR).getChildFile ("fuzz/corpus");

enum class EntryPoint
{
    state,
    preset
};

void feed (ombrelo::OmbreloAudioProcessor& p, EntryPoint entry, const juce::MemoryBlock& bytes)
{
    // A state block goes to the processor raw, while preset bytes are parsed first and reach it
    // only if the parser yields a tree.
    if (entry == EntryPoint::state)
    {
        p.setStateInformation (bytes.getData(), static_cast<int> (bytes.getSize()));
    }
    else if (auto tree = ombrelo::parsePresetData (bytes.getData(), bytes.getSize()))
    {
        p.restoreParameterState (*tree);
    }
}

void expectInRange (ombrelo::OmbreloAudioProcessor& p)
{
    for (const auto* id : ombrelo::ids::all)
    {
        const auto& range = p.parameters.getParameter (id)->getNormalisableRange();
        const float v = plainValue (p, id);
        EXPECT_TRUE (std::isfinite (v) && v >= range.start && v <= range.end) << id << " = " << v;
    }
}
} // namespace

using FuzzCorpus = ProcessorFixture;

TEST_F (FuzzCorpus, EverySeedThroughBothEntryPoints)
{
    const std::pair<const char*, EntryPoint> folders[] = {{"state", EntryPoint::state}, {"preset", EntryPoint::preset}};
    int seeds = 0;

    for (const auto& [folder, home] : folders)
    {
        for (const auto& file : corpus.getChildFile (folder).findChildFiles (juce::File::findFiles, false))
        {
            ++seeds;
            juce::MemoryBlock bytes;
            ASSERT_TRUE (file.loadFileAsData (bytes));
            const bool valid = file.getFileName().startsWith ("valid-");

            for (const auto entry : {EntryPoint::state, EntryPoint::preset})
            {
                SCOPED_TRACE (juce::String (folder) + "/" + file.getFileName() +
                              (entry == EntryPoint::state ? " as a state block" : " as a preset file"));
                // Set again for each pass, since a seed that was taken leaves its own values
                // behind for the next one.
                setValues (processor, oddValues());
                processor.setSelectedPreset ("user", "Keep Me");
                const auto before = allValues (processor);

                feed (processor, entry, bytes);

                expectInRange (processor);
                // Both conditions count: a valid-* file from the preset folder must still change
                // nothing when fed as a state block.
                if (valid && entry == home)
                    EXPECT_NE (allValues (processor), before) << "a valid seed was not taken";
                else
                    expectUnchanged (before, {"user", "Keep Me"});
            }
        }
    }

    // With an empty or missing corpus the loops would run no checks and the test would pass.
    EXPECT_GT (seeds, 0) << "no seeds under " << corpus.getFullPathName();
}
