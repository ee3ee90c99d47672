/*
 * Runs the render tool as a separate process on whole batches of inputs and checks its exit code,
 * its printed text and the files it leaves. The tests write their inputs into the fixture's
 * folder, call run() with an argument list, then compare listAll() or single files with what
 * should be there. Two tests start juce::ChildProcess themselves, one to put the tool behind a
 * terminal and one to have several going at once. Loops that reuse an output folder delete it
 * between rounds, because leftovers would satisfy or upset the next round's checks.
 */
#include "support/RenderTool.h"

#include <unistd.h>

using namespace ombrelo::test;

namespace
{
class RenderBatchTest : public RenderFileTest
{
protected:
    // A batch and the single renders it is compared with both take these options, so a difference
    // in their bytes can only come from how the batch was run.
    const juce::StringArray settings{"--quiet", "--preset", "Vocal Flip", "--tail", "0.2", "--at", "0.05", "freeze=1"};

    // Works on a copy, so the shared options stay the same for the next call; the files and
    // further options in rest go after them.
    juce::StringArray withSettings (const juce::StringArray& rest) const
    {
        auto args = settings;
        args.addArray (rest);
        return args;
    }
};
} // namespace

TEST_F (RenderBatchTest, EachFileComesOutAsItsOwnRenderAndABrokenOneStopsOnlyItself)
{
    ASSERT_TRUE (file ("pack/sub").createDirectory());
    // The four signals differ in length, and between them in rate, sample format and channel
    // count, so files mixed up between parallel jobs would not match their single renders.
    writeAudio (file ("pack/kick.wav"), testSignal (3000, 44100.0, 1), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1);
    writeAudio (file ("pack/pad.aiff"), testSignal (5000, 48000.0, 2), 48000, SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2);
    writeAudio (file ("pack/sub/hat.flac"), testSignal (2000, 44100.0, 3), 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2);
    writeAudio (file ("pack/sub/vox.ogg"), testSignal (4000, 44100.0, 4), 44100, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2);
    file ("pack/broken.wav").replaceWithText ("RIFF but nothing else");
    file ("pack/notes.txt").replaceWithText ("not audio, not taken");
    // links back up the tree are looked into once, not forever
    ASSERT_EQ (::symlink ("..", path ("pack/sub/up").toRawUTF8()), 0);
    ASSERT_EQ (::symlink (path ("pack").toRawUTF8(), path ("pack/sub/top").toRawUTF8()), 0);

    juce::String text;
    // The timeout command stands in front of the tool: a folder walk caught in the links is killed
    // after 20 seconds and gives another exit code than 1, so the test fails instead of hanging.
    EXPECT_EQ (run (withSettings (
                        {"--out-dir", path ("out"), "--recursive", "--suffix", "-rev", "--jobs", "3", path ("pack")}),
                    &text, {"timeout", "20"}),
               1);
    EXPECT_TRUE (text.contains ("broken.wav") && text.contains ("not an audio file")) << text;
    // Five are the four audio files and broken.wav. A count of 6 would mean notes.txt was taken,
    // and a larger one that files were found again through the links.
    EXPECT_TRUE (text.contains ("1 of 5 files failed")) << text;

    struct Expected
    {
        const char* input;
        const char* output;
    };
    // The suffix goes before the extension and sub/ is kept below the output folder. The Ogg input
    // comes out as .wav, while the other three keep their own extension.
    const Expected outputs[] = {
        {"pack/kick.wav", "out/kick-rev.wav"},
        {"pack/pad.aiff", "out/pad-rev.aiff"},
        {"pack/sub/hat.flac", "out/sub/hat-rev.flac"},
        {"pack/sub/vox.ogg", "out/sub/vox-rev.wav"},
    };
    for (const auto& o : outputs)
    {
        ASSERT_TRUE (file (o.output).existsAsFile()) << o.output;
        // The single render needs the same extension as the batch output to get the same
        // container. The first and last entries both use single.wav, which works because each pass
        // reads its bytes before the next one replaces the file.
        const auto single = juce::String ("single") + juce::File (o.output).getFileExtension();
        ASSERT_EQ (run (withSettings ({path (o.input), path (single)})), 0) << o.input;
        juce::MemoryBlock batchBytes, singleBytes;
        file (o.output).loadFileAsData (batchBytes);
        file (single).loadFileAsData (singleBytes);
        // Whole files are compared, headers included, so even a stamp that changed from run to run
        // would show up here.
        EXPECT_TRUE (batchBytes == singleBytes) << o.output << " differs from its single render";
    }
    const auto all = listAll();
    EXPECT_FALSE (all.contains ("out/broken-rev.wav")) << all.joinIntoString (" ");
    EXPECT_FALSE (all.contains ("out/notes-rev.wav")) << all.joinIntoString (" ");
    for (const auto& name : all)
        EXPECT_FALSE (name.endsWith (".partial")) << name;

    // without --recursive only the folder's own files, and a summary line for each
    EXPECT_EQ (run ({"--out-dir", path ("flat"), "--format", "flac", "--bits", "16", path ("pack")}, &text), 1);
    EXPECT_TRUE (file ("flat/kick.flac").existsAsFile() && file ("flat/pad.flac").existsAsFile());
    EXPECT_FALSE (file ("flat/sub").exists());
    EXPECT_TRUE (text.contains ("kick.wav -> ") && text.contains ("x real time") && text.contains ("dBFS")) << text;
}

TEST_F (RenderBatchTest, NamesThatWouldOverwriteAnInputOrEachOtherAreRefused)
{
    writeAudio (file ("a.wav"), testSignal (500, 44100.0), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2);
    writeAudio (file ("a.flac"), testSignal (500, 44100.0), 44100, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2);
    const auto wavBefore = file ("a.wav").loadFileAsString();
    const auto flacBefore = file ("a.flac").loadFileAsString();
    // The link leads back to the test folder itself, so an output folder given as link/ has
    // another spelling but would put a.wav on top of the input.
    ASSERT_EQ (::symlink (dir.getFullPathName().toRawUTF8(), path ("link").toRawUTF8()), 0);

    struct Case
    {
        // The arguments are complete as they stand here; the shared settings are not added, so a
        // refusal depends on nothing but what the row shows.
        juce::StringArray args;
        const char* mentions;
        const char* written; // nullptr: nothing new
    };
    // In the third row both inputs map to out/a.wav: the first is rendered, the second refused,
    // and the run still fails. That is why this row alone expects something written; the others
    // must not even leave an empty out folder.
    const Case cases[] = {
        {{"--out-dir", path (""), path ("a.wav")}, "overwrite an input", nullptr},
        {{"--out-dir", path ("link"), path ("a.wav"), path ("a.flac")}, "overwrite an input", nullptr},
        {{"--out-dir", path ("out"), "--format", "wav", path ("a.wav"), path ("a.flac")}, "as well as", "out/a.wav"},
        {{"--out-dir", path ("a.wav") + "/x", path ("a.flac")}, "\"a.wav\" in its path is a file", nullptr},
        {{"--out-dir", path ("a.wav") + "/x/y", path ("a.flac")}, "\"a.wav\" in its path is a file", nullptr},
        {{"--out-dir", path ("a.wav"), path ("a.flac")}, "cannot create output folder", nullptr},
        {{"--out-dir", path ("out"), "--bits", "32f", path ("a.flac")}, "integer samples", nullptr},
        {{"--out-dir", path ("out"), "--save-state", path ("s.state"), path ("a.wav")}, "--save-state", nullptr},
        {{"--out-dir", path ("out"), "--plot", path ("p.png"), path ("a.wav")}, "--plot", nullptr},
        {{"--suffix", "x", path ("a.wav"), path ("b.wav")}, "--out-dir", nullptr},
        {{"--out-dir", path ("out"), "--suffix", "/up", path ("a.wav")}, "separator", nullptr},
    };
    for (const auto& c : cases)
    {
        juce::String text;
        // Just a failure is asked for here, not a particular code; the text check below tells one
        // refusal from another.
        EXPECT_NE (run (c.args, &text), 0) << c.args.joinIntoString (" ");
        EXPECT_TRUE (text.contains (c.mentions)) << c.args.joinIntoString (" ") << " printed: " << text;
        EXPECT_EQ (file ("a.wav").loadFileAsString(), wavBefore);
        EXPECT_EQ (file ("a.flac").loadFileAsString(), flacBefore);
        // Starts from the three entries that exist before every case. The list is compared whole,
        // so a leftover folder or temporary file fails the case as surely as a wrong render.
        auto expected = juce::StringArray ({"a.flac", "a.wav", "link"});
        if (c.written != nullptr)
            expected.addArray ({"out", c.written});
        // The expected names must be in the same order as listAll() gives them, since both lists
        // are joined into one string for the comparison.
        expected.sort (false);
        EXPECT_EQ (listAll().joinIntoString (" "), expected.joinIntoString (" ")) << c.args.joinIntoString (" ");
        file ("out").deleteRecursively();
    }
}

TEST_F (RenderBatchTest, ProgressGoesToATerminalOnlyAndQuietSilencesEverything)
{
    writeAudio (file ("a.wav"), testSignal (30000, 44100.0), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2);
    writeAudio (file ("b.wav"), testSignal (30000, 44100.0), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2);
    // This string is cut at spaces when no terminal is used and read by a shell when one is, so
    // the paths in it must hold neither spaces nor shell characters. The 12 second tail makes the
    // work much longer than the 0.68 seconds of input.
    const juce::String batch =
        " --tail 12 --jobs 1 --out-dir " + path ("out") + " " + path ("a.wav") + " " + path ("b.wav");

    struct Case
    {
        bool terminal, quiet;
        int columns; // of the terminal, 0: as it comes
    };
    for (const auto& c : {Case{false, false, 0}, Case{true, false, 0}, Case{true, true, 0}, Case{true, false, 40}})
    {
        const auto command = juce::String (OMBRELO_RENDER_TOOL) + (c.quiet ? " --quiet" : "") + batch;
        juce::StringArray cmd;
        // script runs the command on a pseudo terminal, -e hands on its exit code and /dev/null
        // takes the recording. stty has to run inside that session, because it sets the width of
        // the terminal it is started on.
        if (c.terminal)
            cmd.addArray ({"script", "-qec",
                           (c.columns > 0 ? "stty cols " + juce::String (c.columns) + "; " : juce::String()) + command,
                           "/dev/null"});
        else
            cmd.addTokens (command, " ", "");
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (cmd, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        // The output is read to its end before waiting: a child that fills the pipe would block,
        // and a wait placed first would run into its limit.
        const auto text = child.readAllProcessOutput();
        ASSERT_TRUE (child.waitForProcessToFinish (60000));
        EXPECT_EQ (child.getExitCode(), 0u) << text;

        // a file may finish between two updates of the line, so only the batch part is sure to show
        const bool drewProgress = text.containsChar ('\r') && text.contains ("batch ") && text.contains ("left");
        EXPECT_EQ (drewProgress, c.terminal && !c.quiet)
            << "terminal " << c.terminal << " quiet " << c.quiet << ": " << text;
        // Summaries do not depend on the terminal: they are expected in the piped run as well, and
        // only --quiet takes them away.
        EXPECT_EQ (text.contains ("b.wav -> ") && text.contains ("no clipping"), !c.quiet) << text;
        // a line wider than the terminal would wrap, and every redraw would leave a row behind
        if (c.columns > 0)
        {
            // Cutting at carriage returns as well as newlines makes each redraw a piece of its
            // own. With 40 columns a piece may have at most 39 characters, trailing blanks not
            // counted.
            for (const auto& piece : juce::StringArray::fromTokens (text, "\r\n", ""))
                if (piece.contains (" left"))
                {
                    EXPECT_LT (piece.trimEnd().length(), c.columns) << piece;
                }
        }
        file ("out").deleteRecursively();
    }
}

TEST_F (RenderBatchTest, NamesWithSpacesUnicodeAndLeadingDashesComeThrough)
{
    // The second name holds a two-byte and a three-byte UTF-8 sequence besides a space, so it
    // breaks if the tool handles names as single-byte text or splits them.
    const juce::StringArray names{"my kick.wav", "caf\xc3\xa9 \xe2\x98\x82.wav", "-dash.wav"};
    for (const auto& name : names)
        writeAudio (file (name), testSignal (500, 44100.0), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2);

    // after "--" every argument is a file, whatever it starts with
    juce::StringArray batch{"--quiet", "--out-dir", path ("out"), "--"};
    for (const auto& name : names)
        batch.add (path (name));
    juce::String text;
    EXPECT_EQ (run (batch, &text), 0) << text;
    for (const auto& name : names)
        EXPECT_TRUE (file ("out/" + name).existsAsFile()) << name;

    // The working directory belongs to the whole process and is inherited by the tool. It is
    // changed so that a bare "-dash.wav" can be passed, which path() would hide behind a folder
    // name, and is put back for later tests.
    const juce::File cwd = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (dir.setAsCurrentWorkingDirectory());
    EXPECT_EQ (run ({"--quiet", "--", "-dash.wav", "-out.wav"}, &text), 0) << text;
    // Without "--" the same name is taken for an option. The code is 2 here, unlike the 1 that a
    // failed render gives, and the message must point to the way out.
    EXPECT_EQ (run ({"--quiet", "-dash.wav", "out.wav"}, &text), 2);
    EXPECT_TRUE (text.contains ("\"-dash.wav\"") && text.contains ("after \"--\"")) << text;
    cwd.setAsCurrentWorkingDirectory();
    EXPECT_TRUE (file ("-out.wav").existsAsFile());
    EXPECT_FALSE (file ("out.wav").exists());
}

TEST_F (RenderBatchTest, AnOutputFolderInsideAnInputFolderIsNotTakenAsInput)
{
    ASSERT_TRUE (file ("pack/sub").createDirectory());
    writeAudio (file ("pack/a.wav"), testSignal (500, 44100.0), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2);
    writeAudio (file ("pack/sub/b.wav"), testSignal (500, 44100.0), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2);

    // run twice, as after adding a sample: the renders of the first run are not rendered again
    for (int pass = 0; pass < 2; ++pass)
    {
        juce::String text;
        EXPECT_EQ (run ({"--quiet", "--recursive", "--out-dir", path ("pack/rendered"), path ("pack")}, &text), 0)
            << text;
    }
    // If the second pass took the first one's renders as input, pack/rendered/rendered would
    // appear in this list. The exact listing also shows that both passes wrote to the same names.
    EXPECT_EQ (listAll().joinIntoString (" "), "pack pack/a.wav pack/rendered pack/rendered/a.wav pack/rendered/sub "
                                               "pack/rendered/sub/b.wav pack/sub pack/sub/b.wav");
}

TEST_F (RenderBatchTest, BatchesStartedTogetherShareANewOutputFolder)
{
    ASSERT_TRUE (file ("pack/sub").createDirectory());
    writeAudio (file ("pack/sub/a.wav"), testSignal (300, 44100.0), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2);

    // each run finds the folders missing, and the others make them under its hands
    for (int round = 0; round < 5; ++round)
    {
        file ("out").deleteRecursively();
        // The processes are held by pointer because a juce::ChildProcess cannot be copied or moved
        // into the vector.
        std::vector<std::unique_ptr<juce::ChildProcess>> runs;
        for (int i = 0; i < 3; ++i)
        {
            runs.push_back (std::make_unique<juce::ChildProcess>());
            // All three are started before any is waited for. Each needs out, deep, er and sub, so
            // there are four folders whose creation can collide, and all three then write the same
            // a.wav.
            ASSERT_TRUE (runs.back()->start (juce::StringArray{OMBRELO_RENDER_TOOL, "--quiet", "--recursive",
                                                               "--out-dir", path ("out/deep/er"), path ("pack")},
                                             juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        }
        for (auto& r : runs)
        {
            const auto text = r->readAllProcessOutput();
            ASSERT_TRUE (r->waitForProcessToFinish (60000));
            // Losing the race for a folder or for the output name is no failure: every run has to
            // report success, not just the one that got there first.
            EXPECT_EQ (r->getExitCode(), 0u) << text;
        }
        EXPECT_TRUE (file ("out/deep/er/sub/a.wav").existsAsFile());
    }
}
