// An LV2 host knows a parameter's value only from what the plug-in reports, so the processor of
// an LV2 instance reports every value when it is prepared and after every restore; hosts of other
// formats read the values themselves and are told only of changes.
#include "support/StateFixture.h"

#include <functional>

using namespace ombrelo::test;
using WrapperType = juce::AudioProcessor::WrapperType;

namespace
{
// a processor as the given format's wrapper creates it
std::unique_ptr<ombrelo::OmbreloAudioProcessor> processorFor (WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto p = std::make_unique<ombrelo::OmbreloAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return p;
}

juce::MemoryBlock stateOf (ombrelo::OmbreloAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::MemoryBlock defaultState()
{
    ombrelo::OmbreloAudioProcessor fresh;
    return stateOf (fresh);
}

struct ReportCase
{
    const char* name;
    WrapperType type;
    std::function<void (ombrelo::OmbreloAudioProcessor&)> action;
    bool reportsEveryValue; // otherwise nothing is reported, as nothing changes
    bool changesValues;
};

const ReportCase reportCases[] = {
    {"prepared, LV2", juce::AudioProcessor::wrapperType_LV2, [] (auto& p) { p.prepareToPlay (48000.0, 512); }, true,
     false},
    {"prepared, VST3", juce::AudioProcessor::wrapperType_VST3, [] (auto& p) { p.prepareToPlay (48000.0, 512); }, false,
     false},
    {"state with other values, LV2", juce::AudioProcessor::wrapperType_LV2,
     [] (auto& p) { restore (p, defaultState()); }, true, true},
    {"state equal to the current one, LV2", juce::AudioProcessor::wrapperType_LV2,
     [] (auto& p) { restore (p, stateOf (p)); }, true, false},
    {"state equal to the current one, VST3", juce::AudioProcessor::wrapperType_VST3,
     [] (auto& p) { restore (p, stateOf (p)); }, false, false},
    {"user preset equal to the current values, LV2", juce::AudioProcessor::wrapperType_LV2,
     [] (auto& p) { p.restoreParameterState (p.parameters.copyState()); }, true, false},
};
} // namespace

TEST (HostValueReport, Lv2HostsAreToldEveryValueWhenPreparedAndAfterEachRestore)
{
    juce::ScopedJuceInitialiser_GUI gui;

    for (const auto& c : reportCases)
    {
        SCOPED_TRACE (c.name);
        auto p = processorFor (c.type);
        setValues (*p, oddValues());
        const auto before = allValues (*p);

        HostLog log;
        p->addListener (&log);
        c.action (*p);
        p->removeListener (&log);

        const auto& params = p->getParameters();
        if (!c.reportsEveryValue)
        {
            EXPECT_TRUE (log.writes.empty());
        }
        else
        {
            // the last report of each parameter carries its value as it now stands
            std::map<int, float> reported;
            for (size_t i = 0; i < log.writes.size(); ++i)
                reported[log.writes[i]] = log.values[i];

            ASSERT_EQ (reported.size(), static_cast<size_t> (params.size()));
            for (auto* param : params)
                EXPECT_EQ (reported.at (param->getParameterIndex()), param->getValue()) << param->getName (40);
        }

        EXPECT_EQ (log.gestures, 0);
        // reporting moves no value, not even by a rounding step
        if (!c.changesValues)
        {
            EXPECT_EQ (allValues (*p), before);
        }
    }
}
