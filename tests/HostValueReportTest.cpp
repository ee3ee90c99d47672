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

// A host that writes an in-between value to a switch or a choice is told the snapped value the
// plug-in uses; continuous parameters and values already on a step are left as written.
TEST (HostValueReport, InBetweenWritesToSwitchesAreReportedBackSnapped)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        const char* id;
        float written, reported; // normalised; reported < 0: nothing is reported
    };
    const Case cases[] = {
        {"sync", 0.62f, 1.0f},     {"freeze", 0.3f, 0.0f}, {"division", 0.62f, 0.6f},
        {"division", 0.6f, -1.0f}, {"sync", 1.0f, -1.0f},  {"feedback", 0.62f, -1.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " written " + juce::String (c.written));
        auto p = processorFor (juce::AudioProcessor::wrapperType_VST3);
        auto* param = p->parameters.getParameter (c.id);
        // as the framework's wrappers pass on a host's write
        param->setValue (c.written);
        param->sendValueChangedMessageToListeners (c.written);

        HostLog log;
        p->addListener (&log);
        p->reportSnappedValues();
        p->removeListener (&log);

        if (c.reported < 0.0f)
        {
            EXPECT_TRUE (log.writes.empty());
            continue;
        }
        ASSERT_EQ (log.writes.size(), 1u);
        EXPECT_EQ (log.writes[0], param->getParameterIndex());
        EXPECT_NEAR (log.values[0], c.reported, 1e-6f);
        EXPECT_NEAR (param->getValue(), c.reported, 1e-6f);
    }
}
