// The processor's calls from the message thread and from a host's own threads while the audio thread
// runs: state saves and restores, factory presets, the selected-preset record and host automation.
// Meant to be run under ThreadSanitizer too (scripts/sanitize.sh --thread).
#include "support/ProcessorHarness.h"

#include "presets/FactoryPresets.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace ombrelo::test;

namespace
{
constexpr const char* kindAttribute = "ombreloSelectedPresetKind";
constexpr const char* nameAttribute = "ombreloSelectedPresetName";

std::unique_ptr<juce::XmlElement> documentOf (const juce::MemoryBlock& block)
{
    if (block.getSize() <= 8)
        return nullptr;
    const auto* bytes = static_cast<const char*> (block.getData());
    return juce::parseXML (juce::String::fromUTF8 (bytes + 8, static_cast<int> (block.getSize()) - 9));
}

// A saved block is whole: all 17 entries with finite values, and a selected preset that was set as
// one pair (a factory kind with a factory name, a user kind with a user name, or none).
bool isConsistentState (const juce::MemoryBlock& block)
{
    const auto xml = documentOf (block);
    if (xml == nullptr || !xml->hasTagName ("PARAMETERS"))
        return false;

    int entries = 0;
    for (auto* e : xml->getChildWithTagNameIterator ("PARAM"))
    {
        if (!std::isfinite (e->getDoubleAttribute ("value", std::nan (""))))
            return false;
        ++entries;
    }
    if (entries != 17)
        return false;

    const auto kind = xml->getStringAttribute (kindAttribute);
    const auto name = xml->getStringAttribute (nameAttribute);
    if (kind.isEmpty())
        return name.isEmpty();
    if (kind == "factory")
        return ombrelo::findFactoryPreset (name) >= 0;
    return kind == "user" && name.startsWith ("User ");
}
} // namespace

TEST (ThreadSafety, StatePresetsAndAutomationFromOtherThreadsWhileAudioRuns)
{
    juce::ScopedJuceInitialiser_GUI gui;
    ombrelo::OmbreloAudioProcessor processor;
    TestPlayHead head;
    processor.setPlayHead (&head);
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0}, nonFinite{0}, savesByHost{0}, inconsistentSaves{0}, automationWrites{0};

    // the host's audio thread
    std::thread audio (
        [&]
        {
            const auto in = testSignal (48000, 48000.0, 3);
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            size_t pos = 0;
            while (!stop.load())
            {
                head.blockStart = static_cast<juce::int64> (pos);
                for (int i = 0; i < 256; ++i, ++pos)
                {
                    buffer.setSample (0, i, in.left[pos % in.size()]);
                    buffer.setSample (1, i, in.right[pos % in.size()]);
                }
                processor.processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 256; ++i)
                        if (!std::isfinite (buffer.getSample (ch, i)))
                            ++nonFinite;
                ++blocks;
            }
        });

    // host automation from its own thread, with gestures as a host sends them
    std::thread automation (
        [&]
        {
            Noise random (11);
            while (!stop.load())
            {
                auto* p = processor.parameters.getParameter (
                    ombrelo::ids::all[static_cast<size_t> (random.below (ombrelo::numParameters))]);
                p->beginChangeGesture();
                p->setValueNotifyingHost (random.unit());
                p->endChangeGesture();
                ++automationWrites;
                if (random.below (64) == 0)
                    std::this_thread::yield();
            }
        });

    // a host saving its project from a worker thread
    std::thread saver (
        [&]
        {
            while (!stop.load())
            {
                juce::MemoryBlock block;
                processor.getStateInformation (block);
                if (!isConsistentState (block))
                    ++inconsistentSaves;
                ++savesByHost;
            }
        });

    // this thread is the message thread: presets chosen in the editor, states restored by the host
    long restores = 0;
    for (int i = 0; i < 120; ++i)
    {
        const int row = i % ombrelo::numFactoryPresets;
        ombrelo::applyFactoryPreset (processor.parameters, row);
        processor.setSelectedPreset ("factory", ombrelo::factoryPresets[row].name);

        juce::MemoryBlock block;
        processor.getStateInformation (block);
        EXPECT_TRUE (isConsistentState (block)) << i;

        processor.setSelectedPreset ("user", "User " + juce::String (i));
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
        ++restores;

        const auto selected = processor.getSelectedPreset();
        // nobody else writes the record, so the restore brought back exactly this pair
        EXPECT_EQ (selected.kind, "factory");
        EXPECT_EQ (selected.name, ombrelo::factoryPresets[row].name);

        if (i % 8 == 0)
            processor.setSelectedPreset ({}, {});
    }

    // let every thread make progress before stopping
    while (blocks.load() < 50 || savesByHost.load() < 20 || automationWrites.load() < 1000)
        std::this_thread::yield();

    stop = true;
    audio.join();
    automation.join();
    saver.join();

    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_EQ (inconsistentSaves.load(), 0) << "of " << savesByHost.load();
    EXPECT_EQ (restores, 120);

    // once the writers are quiet the state carries every value into a fresh instance
    processor.setSelectedPreset ("user", "User last");
    juce::MemoryBlock finalState;
    processor.getStateInformation (finalState);
    ombrelo::OmbreloAudioProcessor fresh;
    fresh.setStateInformation (finalState.getData(), static_cast<int> (finalState.getSize()));
    for (auto* id : ombrelo::ids::all)
        EXPECT_NEAR (fresh.parameters.getRawParameterValue (id)->load(),
                     processor.parameters.getRawParameterValue (id)->load(), 1e-3f)
            << id;
    EXPECT_EQ (fresh.getSelectedPreset().name, "User last");
}
