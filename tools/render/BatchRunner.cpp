/*
 * Turns the options into render tasks and carries them out on a pool of worker threads. Planning
 * resolves names, walks folders, and settles each output's name and type; an output that would
 * clash or overwrite something becomes a refusal instead of a task. planBatch also makes the
 * output folders, so it has to finish before its tasks go to runRenders. The memory helpers turn
 * the inputs' highest rate into a number of jobs. While rendering, workers publish outcomes under
 * one lock, and the calling thread alone reports them and draws progress.
 */
#include "BatchRunner.h"

#include "AudioFiles.h"
#include "FileIdentity.h"
#include "PendingFile.h"
#include "RenderReport.h"

#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace ombrelo::render
{
namespace
{
    // getChildFile returns an absolute path unchanged, so only relative names are taken from the
    // working directory.
    juce::File resolve (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    bool isAudioFileName (const juce::File& f)
    {
        // Also drops sidecar files such as "._take.wav", which carry an audio extension.
        if (f.getFileName().startsWithChar ('.'))
            return false;
        // hasFileExtension ignores case, so "TAKE.WAV" passes too.
        for (const auto* ext : {".wav", ".wave", ".aif", ".aiff", ".aifc", ".flac", ".ogg", ".oga", ".w64", ".rf64"})
            if (f.hasFileExtension (ext))
                return true;
        return false;
    }

    // An empty `folder` would give "/name", an absolute path, so callers test for that case first.
    juce::String joinName (const juce::String& folder, const juce::String& name)
    {
        return folder.endsWithChar ('/') ? folder + name : folder + "/" + name;
    }

    // The files of a folder and, when recursing, of its subfolders. Linked folders are left in `links`
    // for later, so that every folder of the tree itself is found under its own name first; a folder
    // already looked into (a link back up the tree, or a second way to one folder) is skipped.
    // A folder that cannot be listed (no permission) is named in `unreadable` with the reason: the
    // framework's iterator would just find nothing in it.
    void collectFolder (const juce::File& folder, bool recursive, std::set<FileIdentity>& visited,
                        juce::Array<juce::File>& found, juce::Array<juce::File>& links,
                        std::vector<std::pair<juce::File, juce::String>>& unreadable)
    {
        // The identity is recorded before the folder is listed, so a link leading back here from
        // below ends the recursion instead of repeating it.
        FileIdentity id{};
        if (!identify (folder, id) || !visited.insert (id).second)
            return;
        // Opened only to learn whether listing is allowed; errno is read straight after the
        // failure, before another call can change it.
        if (DIR* d = ::opendir (folder.getFullPathName().toRawUTF8()); d != nullptr)
            ::closedir (d);
        else
        {
            unreadable.push_back ({folder, describeSystemError (errno)});
            return;
        }
        juce::Array<juce::File> subfolders;
        for (const auto& entry :
             juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        {
            const auto f = entry.getFile();
            // Without `recursive`, folders are dropped here, linked or not, so `links` stays empty
            // as well.
            if (!entry.isDirectory())
                found.add (f);
            else if (recursive)
                (f.isSymbolicLink() ? links : subfolders).add (f);
        }
        subfolders.sort();
        for (const auto& f : subfolders)
            collectFolder (f, true, visited, found, links, unreadable);
    }

    // An output folder inside the tree holds the renders of an earlier run: they are not inputs.
    juce::Array<juce::File> collectTree (const juce::File& folder, bool recursive, const juce::File& outDir,
                                         std::vector<std::pair<juce::File, juce::String>>& unreadable)
    {
        std::set<FileIdentity> visited;
        FileIdentity outId{}, folderId{};
        // FileIdentity has only operator<, so "differs" is spelled as less one way or the other.
        // When the output folder is the input folder itself it must not be marked visited, or
        // collectFolder would return at once with nothing found.
        if (identify (outDir, outId) && identify (folder, folderId) && (outId < folderId || folderId < outId))
            visited.insert (outId);
        juce::Array<juce::File> found, links;
        collectFolder (folder, recursive, visited, found, links, unreadable);
        // The index is checked against the size anew on each pass, and links[i] yields a copy, so
        // the array may reallocate during the call.
        for (int i = 0; i < links.size(); ++i) // grows while linked folders hold more links
            collectFolder (links[i], true, visited, found, links, unreadable);
        return found;
    }

    // Several runs may make one output tree at once: a mkdir that fails because another run has just
    // made that folder is no failure, so each level is tried again until the folder is there.
    juce::Result makeFolder (const juce::File& folder)
    {
        // Retrying stops early when a file holds the name, since no further attempt could succeed.
        // The verdict comes from the folder being there, not from the last mkdir: a run that lost
        // the race still gets ok.
        auto made = folder.createDirectory();
        for (int attempt = 0; attempt < 64 && !folder.isDirectory() && !folder.existsAsFile(); ++attempt)
            made = folder.createDirectory();
        return folder.isDirectory() ? juce::Result::ok() : made;
    }

    // mkdir's own word for a file standing where a folder should be is only "File exists"
    juce::String whyNotMade (const juce::File& folder, const juce::Result& made)
    {
        // Climbs from the folder to the root, which is its own parent and ends the loop. For
        // "out/a/b" where "out/a" is a file, the message names "a".
        for (auto f = folder; f != f.getParentDirectory(); f = f.getParentDirectory())
            if (f.existsAsFile())
                return "\"" + f.getFileName() + "\" in its path is a file";
        return made.getErrorMessage();
    }

    // For folder "takes" holding "day1/a.wav", displayName is "takes/day1/a.wav" and
    // relativeFolder is "day1"; the first is for messages, the second rebuilds the tree under the
    // output folder.
    struct Source
    {
        juce::File file;
        juce::String displayName;
        juce::String relativeFolder; // below the folder it was found in, "" for named files
    };

    std::vector<Source> collectSources (const Options& o, std::vector<Refusal>& refusals)
    {
        std::vector<Source> sources;
        for (const auto& name : o.files)
        {
            const auto f = resolve (name);
            // A name that is no folder is taken as given, whatever its extension and even when
            // nothing is there; the audio name test applies only to files found in folders.
            if (!f.isDirectory())
            {
                sources.push_back ({f, name, {}});
                continue;
            }
            std::vector<std::pair<juce::File, juce::String>> unreadable;
            auto found = collectTree (f, o.recursive, resolve (o.outDir), unreadable);
            // Sorting fixes the task order, and with it which of two inputs claiming the same
            // output gets it.
            found.sort();
            // each folder left out is a failure of its own: the files in it were asked for and not rendered
            for (const auto& [folder, reason] : unreadable)
                refusals.push_back ({"cannot look into folder \"" +
                                     (folder == f ? name : joinName (name, folder.getRelativePathFrom (f))) +
                                     "\": " + reason + "; the files in it are not rendered"});
            int taken = 0;
            for (const auto& child : found)
            {
                const auto relative = child.getRelativePathFrom (f);
                // isAudioFileName sees only the last part of the path; these tests drop files
                // below hidden folders, such as ".cache/a.wav" or "day1/.old/a.wav".
                if (!isAudioFileName (child) || relative.startsWithChar ('.') || relative.contains ("/."))
                    continue;
                const auto folder =
                    relative.containsChar ('/') ? relative.upToLastOccurrenceOf ("/", false, false) : juce::String();
                sources.push_back ({child, joinName (name, relative), folder});
                ++taken;
            }
            // An unreadable folder has already been refused with its reason, so "no audio files"
            // is said only when the whole search succeeded.
            if (taken == 0 && unreadable.empty())
                refusals.push_back ({"no audio files in folder \"" + name + "\"" +
                                     (o.recursive ? juce::String() : " (--recursive looks into its subfolders)")});
        }
        return sources;
    }

} // namespace

int defaultJobCount()
{
    // hardware_concurrency may return 0 when the count is unknown; one job is then the floor.
    return std::max (1, static_cast<int> (std::thread::hardware_concurrency()));
}

double availableMemoryBytes()
{
    std::ifstream meminfo ("/proc/meminfo");
    std::string key;
    double kilobytes = 0.0;
    std::string unit;
    // Reads key, number and unit in turn. MemAvailable stands near the top, ahead of the counts
    // without a unit that would put this reading out of step. If the file cannot be opened the
    // loop never runs. The kernel's kB are 1024 bytes.
    while (meminfo >> key >> kilobytes >> unit)
        if (key == "MemAvailable:")
            return kilobytes * 1024.0;
    return -1.0;
}

double bytesPerRenderAt (double rate)
{
    // A fixed part plus a part per Hz, with 15 % on top: at 192000 Hz, 4.0e6 + 80.64e6 = 84.64e6,
    // which becomes about 97.3e6 bytes.
    return 1.15 * (4.0e6 + 420.0 * rate);
}

// The result feeds a memory estimate, so an unreadable header counts as a high rate, not as
// nothing: a 96 kHz file beside a pipe gives 192000. An empty task list gives 0.
double highestInputRate (const std::vector<RenderTask>& tasks)
{
    double highest = 0.0;
    for (const auto& t : tasks)
    {
        struct stat s
        {
        };
        AudioFileReader header;
        bool systemError = false;
        // The order of the tests matters: open is reached only once stat has shown a regular file,
        // so a pipe's bytes are left for the render.
        if (::stat (t.input.getFullPathName().toRawUTF8(), &s) == 0 && S_ISREG (s.st_mode) &&
            header.open (t.input, systemError).isEmpty())
            highest = std::max (highest, header.getSampleRate());
        else
            highest = std::max (highest, 192000.0);
    }
    return highest;
}

int jobsWithinMemory (int wanted, double availableBytes, double bytesPerRender, juce::String& note)
{
    if (availableBytes < 0.0 || wanted <= 1)
        return wanted;
    // Rounds down: 1.0e9 bytes at 97.3e6 each is 10.3, so 10 renders fit and a wanted 16 becomes
    // 10. `bytesPerRender` must be above zero. `note` is left untouched unless the number is
    // lowered.
    const auto fitting = static_cast<int> (availableBytes / bytesPerRender);
    if (fitting >= wanted)
        return wanted;
    const int jobs = std::max (1, fitting);
    note = "rendering " + juce::String (jobs) + " file" + (jobs == 1 ? "" : "s") + " at once instead of " +
           juce::String (wanted) + ": each render may need " + formatSize (bytesPerRender) + " and " +
           formatSize (availableBytes) + " of memory is available";
    return jobs;
}

// Needs two entries in `files`, input then output; neither access is checked here. No folder is
// made for the output.
RenderTask planSingleRender (const Options& o)
{
    RenderTask t;
    t.input = resolve (o.files[0]);
    t.inputName = o.files[0];
    if (o.files[1] == "-")
    {
        // Standard output has no file name to read a type from, so the type comes from the batch
        // option, or is WAV.
        t.output = juce::File ("/dev/stdout");
        t.outputName = "- (standard output)";
        t.type = o.batchType.value_or (FileType::wav);
        return t;
    }
    t.output = resolve (o.files[1]);
    t.outputName = o.files[1];
    t.type = fileTypeForName (o.files[1]).value_or (FileType::wav);
    return t;
}

// The returned text is for failures that stop the whole batch; trouble with a single output goes
// to plan.refusals and the others carry on.
juce::String planBatch (const Options& o, BatchPlan& plan)
{
    const auto outDir = resolve (o.outDir);
    if (outDir.existsAsFile())
        return "cannot create output folder \"" + o.outDir + "\": a file of that name exists";
    const auto sources = collectSources (o, plan.refusals);

    // Gathered from all sources before any output is judged, so an output cannot land on an input
    // that comes later in the list. Identities also catch an input reached through a link or
    // another spelling.
    std::set<FileIdentity> inputs;
    for (const auto& s : sources)
        if (FileIdentity id{}; identify (s.file, id))
            inputs.insert (id);
    std::map<FileIdentity, juce::String> settingsFiles; // --load-state and --preset-file, read by every render
    for (const auto& [option, name] : {std::pair<const char*, juce::String>{"--load-state", o.loadState},
                                       std::pair<const char*, juce::String>{"--preset-file", o.presetFile}})
        if (FileIdentity id{}; name.isNotEmpty() && identify (resolve (name), id))
            settingsFiles[id] = juce::String (option) + " file \"" + name + "\"";

    // Keyed by path and not by identity, because an output that does not exist yet has no inode to
    // compare.
    std::map<juce::String, juce::String> claimedOutputs; // output path -> the input writing it
    for (const auto& s : sources)
    {
        const auto inputType = fileTypeForName (s.file.getFileName());
        const auto type = o.batchType.value_or (inputType.value_or (FileType::wav));
        // An input already of the output's type keeps its own spelling of the extension; otherwise
        // extensionFor supplies one. An input of unknown type never compares equal to `type`, so
        // it gets the new extension.
        const bool keepsExtension = inputType == type && s.file.getFileExtension().isNotEmpty();
        const auto fileName = s.file.getFileNameWithoutExtension() + o.suffix +
                              (keepsExtension ? s.file.getFileExtension() : extensionFor (type));
        // The empty case must bypass joinName: its leading slash would make getChildFile leave the
        // output folder.
        const auto relativeName = s.relativeFolder.isEmpty() ? fileName : joinName (s.relativeFolder, fileName);

        RenderTask t;
        t.input = s.file;
        t.inputName = s.displayName;
        t.output = outDir.getChildFile (relativeName);
        t.outputName = joinName (o.outDir, relativeName);
        t.type = type;

        FileIdentity id{};
        // `id` means something only when this is true, so both lookups below depend on it. The
        // checks form one chain, giving an input at most one refusal.
        const bool outputExists = identify (t.output, id);
        const auto setting = outputExists ? settingsFiles.find (id) : settingsFiles.end();
        const auto key = t.output.getFullPathName();
        if (type == FileType::flac && o.bits == SampleFormat::float32)
            plan.refusals.push_back (
                {"\"" + t.outputName + "\": FLAC holds integer samples only, use --bits 16 or 24"});
        else if (outputExists && inputs.count (id) > 0)
            plan.refusals.push_back (
                {"output \"" + t.outputName + "\" would overwrite an input: use another --out-dir or a --suffix"});
        else if (setting != settingsFiles.end())
            plan.refusals.push_back ({"output \"" + t.outputName + "\" would overwrite the " + setting->second +
                                      ": use another --out-dir or a --suffix"});
        else if (const auto clash = claimedOutputs.find (key); clash != claimedOutputs.end())
            plan.refusals.push_back ({"\"" + t.inputName + "\" would be written to \"" + t.outputName +
                                      "\" as well as \"" + clash->second +
                                      "\": use --suffix or --format to tell them apart"});
        else
        {
            // Claimed only once accepted, so a refused input does not block a later one from the
            // same output path.
            claimedOutputs[key] = t.inputName;
            plan.tasks.push_back (t);
        }
    }

    // folders are made only for renders that will run
    if (plan.tasks.empty())
        return {};
    if (const auto made = makeFolder (outDir); made.failed())
        return "cannot create output folder \"" + o.outDir + "\": " + whyNotMade (outDir, made);
    std::vector<RenderTask> ready;
    for (auto& t : plan.tasks)
    {
        // A subfolder that cannot be made refuses just the tasks writing into it. The task is
        // moved only in the other branch, so its names are still intact for the message.
        if (const auto made = makeFolder (t.output.getParentDirectory()); made.failed())
            plan.refusals.push_back ({"cannot create output folder for \"" + t.outputName +
                                      "\": " + whyNotMade (t.output.getParentDirectory(), made)});
        else
            ready.push_back (std::move (t));
    }
    plan.tasks = std::move (ready);
    return {};
}

// Outcomes are returned in task order, whatever order the renders finish in. The call returns only
// after all workers have ended.
std::vector<RenderOutcome> runRenders (const Options& o, const std::vector<RenderTask>& tasks, int jobs,
                                       const std::function<void (const RenderTask&, const RenderOutcome&)>& onFinished,
                                       RenderCapture* capture, bool saveState)
{
    const auto started = std::chrono::steady_clock::now();
    std::vector<RenderOutcome> outcomes (tasks.size());
    // Sized once and never resized: workers hold references to the elements and `states` keeps
    // pointers to them.
    std::vector<RenderProgress> progress (tasks.size());
    // `finished` is set by workers under the lock; `reported` belongs to the calling thread and
    // keeps onFinished to one call per task.
    std::vector<char> finished (tasks.size(), 0), reported (tasks.size(), 0);
    std::mutex lock;
    std::condition_variable changed;
    std::atomic<size_t> next{0};

    auto work = [&]
    {
        // The atomic increment hands each index to exactly one worker, so a slow file holds up
        // only its own thread. A worker ends at the first index past the last task.
        for (size_t i = next++; i < tasks.size(); i = next++)
        {
            RenderOutcome outcome;
            // An exception leaving a thread's function would terminate the process, so it becomes
            // this file's error. bad_alloc derives from std::exception and must be caught first.
            try
            {
                outcome = renderFile (o, tasks[i], progress[i], capture, saveState);
            }
            catch (const std::bad_alloc&)
            {
                outcome.error = "rendering \"" + tasks[i].inputName + "\" failed: not enough memory";
            }
            catch (const std::exception& e)
            {
                outcome.error = "rendering \"" + tasks[i].inputName + "\" failed: " + e.what();
            }
            // The render itself runs unlocked; the lock covers just the handover, and the outcome
            // is stored before its flag is seen.
            const std::lock_guard<std::mutex> guard (lock);
            outcomes[i] = std::move (outcome);
            finished[i] = 1;
            changed.notify_all();
        }
    };

    const int threadCount = std::max (1, std::min (jobs, static_cast<int> (tasks.size())));
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back (work);

    ProgressLine line (progressWanted (o.quiet));
    std::vector<ProgressLine::FileState> states;
    for (size_t i = 0; i < tasks.size(); ++i)
        states.push_back ({&tasks[i], &progress[i], false, 0});

    // the lengths of the files still waiting come from their headers, a few at each redraw; only plain
    // files are looked at, a pipe gives its bytes once
    size_t probed = 0;
    auto probeSome = [&]
    {
        // `probed` moves on even when a file is skipped, so each one is considered once. With 40
        // tasks the passes take 16, 16 and 8.
        for (const size_t stop = std::min (tasks.size(), probed + 16); probed < stop; ++probed)
        {
            if (!line.isEnabled() || !tasks[probed].input.existsAsFile() || progress[probed].total.load() > 0)
                continue;
            struct stat s
            {
            };
            if (::stat (tasks[probed].input.getFullPathName().toRawUTF8(), &s) != 0 || !S_ISREG (s.st_mode))
                continue;
            AudioFileReader header;
            bool systemError = false;
            // An unknown length of -1 counts as 0, leaving the tail alone as the estimate.
            if (header.open (tasks[probed].input, systemError).isEmpty())
                states[probed].expectedFrames = std::max<juce::int64> (0, header.getDeclaredLength()) +
                                                secondsToSample (o.tail, header.getSampleRate());
        }
    };

    std::unique_lock<std::mutex> guard (lock);
    for (size_t done = 0; done < tasks.size();)
    {
        // No predicate is needed: a wake-up sent while the lock was released for probing is lost,
        // but the flags are scanned after every wait, so such a file is reported at most about 200
        // ms later.
        changed.wait_for (guard, std::chrono::milliseconds (200));
        if (probed < tasks.size())
        {
            // Headers are read without the lock, so that slow disk access does not keep workers
            // from publishing.
            guard.unlock();
            probeSome();
            guard.lock();
        }
        for (size_t i = 0; i < tasks.size(); ++i)
        {
            states[i].finished = finished[i] != 0;
            if (finished[i] != 0 && reported[i] == 0)
            {
                reported[i] = 1;
                ++done;
                line.clear();
                // Called with the lock held, so a worker that finishes meanwhile waits until it
                // returns. The progress line is cleared first to keep the two outputs apart.
                onFinished (tasks[i], outcomes[i]);
            }
        }
        if (done < tasks.size())
            line.show (states, std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count());
    }
    guard.unlock();
    line.clear();

    // The workers use this function's locals by reference, so they must end before those go out of
    // scope.
    for (auto& t : threads)
        t.join();
    return outcomes;
}
} // namespace ombrelo::render
