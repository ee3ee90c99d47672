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
    std::fprintf (stderr, "ombrelo-render: %s\n", escapeForDisplay (message).toRawUTF8());
    if (showUsage)
        std::fprintf (stderr, "run 'ombrelo-render --help' for the accepted options\n");
    return showUsage ? 2 : 1;
}

// The output, the state file and the plot of one render must not land on its input, on the state or
// preset file it reads (a state may be saved over the one it was loaded from), nor on each other; and
// each must be a name that can be written, which is known before the render starts.
juce::String checkSideFiles (const Options& o, const RenderTask& task)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    if (const auto reason = whyNotReplaceable (task.output); reason.isNotEmpty())
        return "cannot write output \"" + task.outputName + "\": " + reason;
    struct ReadFile
    {
        const char* option;
        juce::String name;
    };
    for (const auto& read : {ReadFile{"--load-state", o.loadState}, ReadFile{"--preset-file", o.presetFile}})
        if (read.name.isNotEmpty() && isSameFile (cwd.getChildFile (read.name), task.output))
            return "output \"" + task.outputName + "\" is the " + read.option + " file \"" + read.name +
                   "\": choose another name";

    struct SideFile
    {
        const char* option;
        juce::String name;
        juce::File file;
    };
    const SideFile sides[] = {{"--save-state", o.saveState, cwd.getChildFile (o.saveState)},
                              {"--plot", o.plot, cwd.getChildFile (o.plot)}};
    auto same = [] (const juce::File& a, const juce::File& b) { return a == b || isSameFile (a, b); };
    for (const auto& side : sides)
    {
        if (side.name.isEmpty())
            continue;
        const juce::String named = juce::String (side.option) + " \"" + side.name + "\" ";
        if (same (side.file, task.input))
            return named + "is the input file itself: choose another name";
        if (same (side.file, task.output))
            return named + "is the output file as well: choose another name";
        if (o.presetFile.isNotEmpty() && isSameFile (side.file, cwd.getChildFile (o.presetFile)))
            return named + "is the --preset-file file: choose another name";
        if (juce::String (side.option) == "--plot" && o.loadState.isNotEmpty() &&
            isSameFile (side.file, cwd.getChildFile (o.loadState)))
            return named + "is the --load-state file: choose another name";
        if (const auto reason = whyNotReplaceable (side.file); reason.isNotEmpty())
            return "cannot write " + named.trimEnd() + ": " + reason;
        if (side.file.isDirectory())
            return "cannot write " + named.trimEnd() + ": it is a folder";
        // both are written after the render: a name they can never take is refused before it
        if (!side.file.getParentDirectory().isDirectory())
            return "cannot write " + named.trimEnd() + ": there is no folder " +
                   side.file.getParentDirectory().getFullPathName();
    }
    if (o.saveState.isNotEmpty() && o.plot.isNotEmpty() && same (sides[0].file, sides[1].file))
        return "--save-state and --plot name the same file \"" + o.plot + "\": choose two names";
    return {};
}

int run (const juce::StringArray& args)
{
    Options o;
    {
        ombrelo::OmbreloAudioProcessor parameterNames;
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
        ombrelo::OmbreloAudioProcessor settingsCheck;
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
    {
        plan.tasks.push_back (planSingleRender (o));
        if (const auto reason = checkSideFiles (o, plan.tasks.front()); reason.isNotEmpty())
            return fail (reason, false);
    }

    for (const auto& r : plan.refusals)
        fail (r.message, false);

    int failures = static_cast<int> (plan.refusals.size());
    // Each render holds a processor whose size grows with the rate: as many at once as memory holds.
    // The inputs' headers are read for their rates only when the highest rate there is would not fit.
    const int wantedJobs =
        std::min (o.jobs > 0 ? o.jobs : defaultJobCount(), std::max (1, static_cast<int> (plan.tasks.size())));
    const double available = availableMemoryBytes();
    double perRender = bytesPerRenderAt (48000.0);
    if (available >= 0.0 && wantedJobs * bytesPerRenderAt (768000.0) > available)
        perRender = bytesPerRenderAt (highestInputRate (plan.tasks));
    juce::String memoryNote;
    const int jobs = jobsWithinMemory (wantedJobs, available, perRender, memoryNote);
    if (memoryNote.isNotEmpty())
        std::fprintf (stderr, "ombrelo-render: %s\n", memoryNote.toRawUTF8());
    // --plot draws one render, so only a single render fills the capture
    const bool plotting = o.plot.isNotEmpty();
    RenderCapture capture;
    const auto outcomes = runRenders (
        o, plan.tasks, jobs,
        [&failures] (const RenderTask&, const RenderOutcome& outcome)
        {
            if (outcome.warning.isNotEmpty())
                std::fprintf (stderr, "ombrelo-render: warning: %s\n", escapeForDisplay (outcome.warning).toRawUTF8());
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
        const RecordedPlot plot{capture.recording, task.input.getFileName() + " -> " + task.output.getFileName(),
                                describeSettings (o)};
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
                // standard output may be the audio itself
                std::fprintf (isStandardOutput (plan.tasks[i].output) ? stderr : stdout, "%s\n",
                              summaryLine (plan.tasks[i], outcomes[i]).toRawUTF8());

    const int files = static_cast<int> (plan.tasks.size() + plan.refusals.size());
    if (o.isBatch() && failures > 0)
        fail (juce::String (failures) + " of " + juce::String (files) + " files failed", false);
    return failures > 0 ? 1 : 0;
}
} // namespace

int main (int argc, char** argv)
{
    reserveStandardDescriptors();
    juce::ScopedJuceInitialiser_GUI juce;
    installInterruptCleanup();
    keepCommittedFilesApart();
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return run (args);
}
