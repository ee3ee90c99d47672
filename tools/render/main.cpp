// ombrelo-render: runs audio files through the effect as an offline host would.

#include "BatchRunner.h"
#include "PendingFile.h"
#include "RenderOptions.h"
#include "RenderPlot.h"
#include "RenderReport.h"
#include "RenderSettings.h"
#include "presets/FactoryPresets.h"
#include "processor/PluginProcessor.h"

#include <cstdio>

namespace
{
using namespace ombrelo::render;

int fail (const juce::String& message, bool showUsage)
{
    std::fprintf (stderr, "ombrelo-render: %s\n", message.toRawUTF8());
    if (showUsage)
        std::fprintf (stderr, "run 'ombrelo-render --help' for the accepted options\n");
    return showUsage ? 2 : 1;
}

int run (const juce::StringArray& args)
{
    Options o;
    {
        CorvaneAudioProcessor parameterNames;
        try
        {
            o = parseOptions (args, parameterNames);
        }
        catch (const UsageError& e)
        {
            return fail (e.message, true);
        }
    }

    if (o.help)
    {
        std::fputs (usageText().toRawUTF8(), stdout);
        return 0;
    }

    if (o.listPresets)
    {
        for (const auto& p : ombrelo::factoryPresets)
            std::printf ("%s\n", p.name);
        return 0;
    }

    // An unusable state or preset file is the same mistake for every file of a batch: say it once,
    // before anything is read or written.
    {
        CorvaneAudioProcessor settingsCheck;
        if (const auto reason = applySettings (settingsCheck, o); reason.isNotEmpty())
            return fail (reason, false);
    }

    BatchPlan plan;
    if (o.isBatch())
    {
        if (const auto reason = planBatch (o, plan); reason.isNotEmpty())
            return fail (reason, false);
    }
    else
        plan.tasks.push_back (planSingleRender (o));

    for (const auto& r : plan.refusals)
        fail (r.message, false);

    int failures = static_cast<int> (plan.refusals.size());
    // --plot draws one render, so only a single render fills the capture
    const bool plotting = o.plot.isNotEmpty();
    RenderCapture capture;
    const auto outcomes = runRenders (
        o, plan.tasks, o.jobs > 0 ? o.jobs : defaultJobCount(),
        [&failures] (const RenderTask&, const RenderOutcome& outcome)
        {
            if (outcome.warning.isNotEmpty())
                std::fprintf (stderr, "ombrelo-render: warning: %s\n", outcome.warning.toRawUTF8());
            if (!outcome.succeeded())
            {
                fail (outcome.error, false);
                ++failures;
            }
        },
        plotting ? &capture : nullptr, !o.isBatch());

    if (plotting && failures == 0)
    {
        const auto& task = plan.tasks.front();
        const PlotInput plot{capture.input, capture.output, capture.sampleRate,
                             task.input.getFileName() + " -> " + task.output.getFileName(), describeSettings (o)};
        const auto reason = writeRenderPlot (plot, juce::File::getCurrentWorkingDirectory().getChildFile (o.plot));
        if (reason.isNotEmpty())
        {
            fail ("cannot write plot \"" + o.plot + "\": " + reason, false);
            ++failures;
        }
    }

    if (!o.quiet)
        for (size_t i = 0; i < outcomes.size(); ++i)
            if (outcomes[i].succeeded())
                std::printf ("%s\n", summaryLine (plan.tasks[i], outcomes[i]).toRawUTF8());

    const int files = static_cast<int> (plan.tasks.size() + plan.refusals.size());
    if (o.isBatch() && failures > 0)
        fail (juce::String (failures) + " of " + juce::String (files) + " files failed", false);
    return failures > 0 ? 1 : 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    installInterruptCleanup();
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return run (args);
}
