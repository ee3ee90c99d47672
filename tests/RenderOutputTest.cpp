/*
 * Runs the built render tool as a child process in a scratch folder and checks what it writes,
 * what it refuses and what it leaves behind. Most cases prepare input files, run the tool, then
 * compare its exit code, its messages and the resulting files with a reference render or with a
 * listing taken beforehand. Where the tool's raw standard output matters, the fixture spawns it by
 * hand and collects both output streams; elsewhere the inherited run() does the work. The plain
 * TEST cases near the end call the render library's own functions without starting a process.
 */
#include "AudioFiles.h"
#include "BatchRunner.h"
#include "RenderReport.h"
#include "presets/UserPresetLibrary.h"
#include "support/RenderTool.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace ombrelo::test;

// POSIX leaves the declaration of environ to the program. It is handed to posix_spawn so that the
// tool sees the same environment as the test.
extern char** environ;

namespace
{
class RenderOutputTest : public RenderFileTest
{
protected:
    // The default exitCode of -1 also stands for a run that never started or was ended by a
    // signal. The tests here expect 0 or 1, so such a run fails the comparison and cannot pass for
    // a refusal.
    struct Finished
    {
        int exitCode = -1;
        juce::MemoryBlock standardOutput;
        juce::String messages;
    };

    // Runs the tool in the scratch folder with its standard output on `outputDescriptor`, on a pipe
    // whose bytes are collected when it is -1, or closed when it is -2.
    Finished runWithOutput (const juce::StringArray& args, int outputDescriptor = -1) const
    {
        // The strings own the characters and argv only points into them. The list has to be
        // complete before the first data() is taken: a later push_back could move the strings and
        // leave dangling pointers. posix_spawn finds the end of the arguments by the closing null
        // pointer.
        std::vector<std::string> strings{OMBRELO_RENDER_TOOL};
        for (const auto& a : args)
            strings.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& s : strings)
            argv.push_back (s.data());
        argv.push_back (nullptr);

        int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
        if (outputDescriptor == -1 && ::pipe (outPipe) != 0)
            return {};
        if (::pipe (errPipe) != 0)
            return {};
        // The actions run in the child between its creation and the start of the tool, in the
        // order they are added, so the test's own descriptors 1 and 2 are not touched. For -2,
        // descriptor 1 is closed and the tool starts without one.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        if (outputDescriptor == -2)
            posix_spawn_file_actions_addclose (&actions, 1);
        else
            posix_spawn_file_actions_adddup2 (&actions, outputDescriptor < 0 ? outPipe[1] : outputDescriptor, 1);
        posix_spawn_file_actions_adddup2 (&actions, errPipe[1], 2);
        // Because the child starts in the scratch folder, the tests can pass bare names such as
        // "in.wav", and an output wrongly taken for a file called "-" would turn up there.
        posix_spawn_file_actions_addchdir_np (&actions, dir.getFullPathName().toRawUTF8());
        pid_t pid = 0;
        const int spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        // The child has its own copies of the write ends. If the parent kept these open, read()
        // would never report the end of the stream and the draining below would wait for ever.
        if (outputDescriptor == -1)
            ::close (outPipe[1]);
        ::close (errPipe[1]);
        if (spawned != 0)
            return {};

        Finished f;
        // Reads until the end of the stream or an error, then closes the descriptor, so each read
        // end handed to it is used up.
        auto drain = [] (int fd, juce::MemoryBlock& into)
        {
            char buffer[65536];
            for (ssize_t n; (n = ::read (fd, buffer, sizeof (buffer))) > 0;)
                into.append (buffer, static_cast<size_t> (n));
            ::close (fd);
        };
        juce::MemoryBlock errors;
        // Standard error is read on a thread of its own while this one reads standard output. Read
        // one after the other, the tool could fill the pipe nobody is reading and block, while the
        // test waits for the other pipe to end. The join has to come before errors is used.
        std::thread errorReader (drain, errPipe[0], std::ref (errors));
        if (outputDescriptor == -1)
            drain (outPipe[0], f.standardOutput);
        errorReader.join();
        int status = 0;
        ::waitpid (pid, &status, 0);
        f.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        f.messages = errors.toString();
        return f;
    }

    // Does no bounds check: the caller must know that four bytes exist at `at`, which is why the
    // tests assert the buffer's size before they read from it.
    static juce::uint32 le32 (const juce::MemoryBlock& b, size_t at)
    {
        return juce::ByteOrder::littleEndianInt (static_cast<const char*> (b.getData()) + at);
    }

    static juce::String fourCC (const juce::MemoryBlock& b, size_t at)
    {
        return juce::String (static_cast<const char*> (b.getData()) + at, 4);
    }

    // A stream's header cannot say how long it is: read to the end instead.
    static Stereo readToEnd (const juce::File& f)
    {
        // libsndfile wants the format field to be zero when it opens a file for reading, apart
        // from raw files, hence the empty braces.
        SF_INFO info{};
        SNDFILE* in = sf_open (f.getFullPathName().toRawUTF8(), SFM_READ, &info);
        if (in == nullptr || info.channels != 2)
            return Stereo();
        // The chunk holds 4096 stereo frames, that is 8192 interleaved floats. sf_readf_float
        // counts frames, so a last read of 100 frames adds 200 floats, and the total is halved
        // again to size the result.
        std::vector<float> all, chunk (8192);
        for (sf_count_t got; (got = sf_readf_float (in, chunk.data(), 4096)) > 0;)
            all.insert (all.end(), chunk.begin(), chunk.begin() + got * 2);
        sf_close (in);
        Stereo s (all.size() / 2);
        for (size_t i = 0; i < s.size(); ++i)
        {
            s.left[i] = all[2 * i];
            s.right[i] = all[2 * i + 1];
        }
        return s;
    }

    // A file that cannot be read gives an empty block, so comparing two missing files would
    // succeed. Pair it with a check that one side is known to exist.
    static juce::MemoryBlock load (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b;
    }
};
} // namespace

// One input is rendered to named files first, and these serve as references for the same render
// sent to a pipe, a regular file, a terminal and a closed descriptor.
TEST_F (RenderOutputTest, DashIsStandardOutputAsAStreamAndNoFileNamedDash)
{
    writeAudio (file ("in.wav"), testSignal (3000, 44100.0), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2);
    ASSERT_EQ (run ({"--quiet", path ("in.wav"), path ("named.wav")}), 0);
    ASSERT_EQ (run ({"--quiet", path ("in.wav"), path ("named.flac")}), 0);
    const auto expected = expectedRender (readAudio (file ("in.wav")), 44100.0);

    // down a pipe: sizes left open, every sample there, the summary kept off the audio
    auto piped = runWithOutput ({"in.wav", "-"});
    ASSERT_EQ (piped.exitCode, 0) << piped.messages;
    // The float header takes 116 bytes: "data" at 108, its size at 112 to 115, samples from 116
    // on. The assertion keeps the reads below inside the buffer and demands at least some audio. A
    // pipe cannot be rewound to fill in sizes later, so both size fields must hold 0xffffffff.
    ASSERT_GT (piped.standardOutput.getSize(), 116u);
    EXPECT_EQ (fourCC (piped.standardOutput, 0), "RIFF");
    EXPECT_EQ (le32 (piped.standardOutput, 4), 0xffffffffu);
    EXPECT_EQ (fourCC (piped.standardOutput, 108), "data");
    EXPECT_EQ (le32 (piped.standardOutput, 112), 0xffffffffu);
    EXPECT_TRUE (piped.messages.contains ("standard output")) << piped.messages;
    file ("captured.wav").replaceWithData (piped.standardOutput.getData(), piped.standardOutput.getSize());
    EXPECT_EQ (largestDifference (readToEnd (file ("captured.wav")), expected), 0.0f);

    // FLAC can be streamed too, with the same dithered samples as a named file
    piped = runWithOutput ({"--quiet", "--format", "flac", "in.wav", "-"});
    ASSERT_EQ (piped.exitCode, 0) << piped.messages;
    // The comparison is made on decoded samples, not on bytes, because a header sent down a pipe
    // cannot be completed afterwards as a named file's can.
    file ("captured.flac").replaceWithData (piped.standardOutput.getData(), piped.standardOutput.getSize());
    EXPECT_EQ (largestDifference (readToEnd (file ("captured.flac")), readAudio (file ("named.flac"))), 0.0f);

    // AIFF states its length first: refused before anything is sent
    piped = runWithOutput ({"--quiet", "--format", "aiff", "in.wav", "-"});
    EXPECT_EQ (piped.exitCode, 1);
    EXPECT_TRUE (piped.messages.contains ("cannot go down a pipe")) << piped.messages;
    EXPECT_EQ (piped.standardOutput.getSize(), 0u);

    // sent to a file, the header gets its sizes: the same bytes as a named output
    {
        // The test opens the file and the child gets a duplicate of the descriptor. It refers to a
        // regular file, so the tool can go back to the header, which the byte-for-byte comparison
        // with named.wav then proves.
        const int fd = ::open (path ("redirected.wav").toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE (fd, 0);
        EXPECT_EQ (runWithOutput ({"--quiet", "in.wav", "-"}, fd).exitCode, 0);
        ::close (fd);
    }
    EXPECT_EQ (load (file ("redirected.wav")), load (file ("named.wav")));

    // a terminal never gets binary audio
    const int master = ::posix_openpt (O_RDWR | O_NOCTTY);
    ASSERT_GE (master, 0);
    ASSERT_EQ (::grantpt (master), 0);
    ASSERT_EQ (::unlockpt (master), 0);
    const int terminal = ::open (::ptsname (master), O_RDWR | O_NOCTTY);
    ASSERT_GE (terminal, 0);
    const auto onTerminal = runWithOutput ({"--quiet", "in.wav", "-"}, terminal);
    ::close (terminal);
    ::close (master);
    EXPECT_EQ (onTerminal.exitCode, 1);
    EXPECT_TRUE (onTerminal.messages.contains ("terminal")) << onTerminal.messages;

    // started without a standard output: nothing opened later may take its number and get the audio
    const auto closed = runWithOutput ({"--quiet", "in.wav", "-"}, -2);
    EXPECT_EQ (closed.exitCode, 1);
    EXPECT_TRUE (closed.messages.contains ("standard output is closed")) << closed.messages;

    EXPECT_FALSE (file ("-").exists());
}

// Each output name is a symbolic link. An accepted one must end with the render in the link's
// target, a refused one with an explaining message, and in both cases the link itself must still
// be a link.
TEST_F (RenderOutputTest, AnOutputLinkIsFollowedAndALinkToAPipeOrDeviceIsRefused)
{
    writeAudio (file ("in.wav"), testSignal (2000, 44100.0), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2);
    ASSERT_EQ (run ({"--quiet", path ("in.wav"), path ("reference.wav")}), 0);
    ASSERT_TRUE (file ("store").createDirectory());
    file ("store/old.wav").replaceWithText ("earlier");
    ASSERT_EQ (::mkfifo (path ("pipe").toRawUTF8(), 0666), 0);
    struct Link
    {
        const char* name;
        const char* target;
    };
    // Relative targets are resolved from the folder the link is in. chain.wav therefore needs two
    // steps, by way of to-file.wav, to reach store/old.wav; dangling.wav names a file that does
    // not exist until the render creates it; loop.wav points at itself and can never be resolved.
    for (const auto& l :
         {Link{"to-file.wav", "store/old.wav"}, Link{"chain.wav", "to-file.wav"}, Link{"dangling.wav", "store/new.wav"},
          Link{"null.wav", "/dev/null"}, Link{"fifo.wav", "pipe"}, Link{"stdout-link.wav", "/dev/stdout"},
          Link{"loop.wav", "loop.wav"}})
        ASSERT_EQ (::symlink (l.target, path (l.name).toRawUTF8()), 0) << l.name;

    struct Case
    {
        const char* output;
        int exitCode;
        const char* rendered; // the file that must hold the render afterwards, or what the refusal says
    };
    const Case cases[] = {
        {"to-file.wav", 0, "store/old.wav"},
        {"chain.wav", 0, "store/old.wav"},
        {"dangling.wav", 0, "store/new.wav"},
        // as root /dev/stdout (a link to a pipe here) was once replaced by a plain file
        {"null.wav", 1, "not a regular file"},
        {"fifo.wav", 1, "not a regular file"},
        {"stdout-link.wav", 1, "not a regular file"},
        {"loop.wav", 1, "round in a circle"},
    };
    for (const auto& c : cases)
    {
        // Two cases write to store/old.wav. Without this reset the render left by the first would
        // satisfy the check of the second even if that run wrote nothing.
        file ("store/old.wav").replaceWithText ("earlier");
        juce::String text;
        EXPECT_EQ (run ({"--quiet", path ("in.wav"), path (c.output)}, &text), c.exitCode) << c.output << text;
        // A tool that renamed its finished file onto the given name would replace the link by a
        // plain file, and the content check alone would not notice when the name is read back.
        EXPECT_TRUE (file (c.output).isSymbolicLink()) << c.output;
        if (c.exitCode == 0)
            EXPECT_EQ (load (file (c.rendered)), load (file ("reference.wav"))) << c.output;
        else
            EXPECT_TRUE (text.contains (c.rendered)) << text;
    }
    // The word struct is required because stat is also the name of a function. The braces merely
    // zero the variable.
    struct stat s
    {
    };
    // lstat looks at the name itself and does not follow links, so the device and the pipe must
    // still be what they were. For /dev/null this matters beyond the scratch folder when the test
    // runs as root.
    EXPECT_TRUE (::lstat ("/dev/null", &s) == 0 && S_ISCHR (s.st_mode));
    EXPECT_TRUE (::lstat (path ("pipe").toRawUTF8(), &s) == 0 && S_ISFIFO (s.st_mode));
}

// The recursive batch keeps subfolders, so the outputs are out/a/take.wav and out/b/take.wav:
// different paths, but one file because out/b is a link to out/a. Comparing path strings would
// miss this.
TEST_F (RenderOutputTest, TwoOutputsThatAreOneFileAreToldApartByIdentity)
{
    for (const auto* name : {"pack/a/take.wav", "pack/b/take.wav"})
    {
        ASSERT_TRUE (file (name).getParentDirectory().createDirectory());
        // name[5] is the letter after "pack/", so the two takes get different signals and a wrong
        // overwrite shows up in the samples.
        writeAudio (file (name), testSignal (1500, 44100.0, name[5] == 'a' ? 1u : 2u), 44100,
                    SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2);
    }
    // out/b is another name of out/a, as two names differing in case are on a case-insensitive disk
    ASSERT_TRUE (file ("out/a").createDirectory());
    ASSERT_EQ (::symlink ("a", path ("out/b").toRawUTF8()), 0);

    juce::String text;
    // With a single job the files are rendered one after the other, which settles that a's render
    // is the one kept and b's the one refused.
    EXPECT_EQ (run ({"--quiet", "--jobs", "1", "--recursive", "--out-dir", path ("out"), path ("pack")}, &text), 1)
        << text;
    EXPECT_TRUE (text.contains ("under another name")) << text;
    EXPECT_TRUE (text.contains ("1 of 2 files failed")) << text;
    // the first render is whole, and the second did not replace it
    EXPECT_EQ (largestDifference (readAudio (file ("out/a/take.wav")),
                                  expectedRender (readAudio (file ("pack/a/take.wav")), 44100.0)),
               0.0f);
    // The complete listing also proves that the refused render left no temporary file and that
    // out/b is still there.
    EXPECT_EQ (listAll(), juce::StringArray ({"out", "out/a", "out/a/take.wav", "out/b", "pack", "pack/a",
                                              "pack/a/take.wav", "pack/b", "pack/b/take.wav"}));
}

// Hard links give the state and preset files second names with extensions the tool accepts for
// audio or a plot. The paths differ while the file is the same, so each refusal has to rest on the
// file's identity.
TEST_F (RenderOutputTest, OutputsNeverLandOnTheStateOrPresetFileTheyRead)
{
    writeAudio (file ("in.wav"), testSignal (1000, 44100.0), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2);
    ASSERT_EQ (run ({"--quiet", "--save-state", path ("saved.state"), path ("in.wav"), path ("o.wav")}), 0);
    // kick.wav is a saved state despite its extension. The batch case below renders pack/kick.wav
    // into this folder, where the output would get exactly this name.
    ASSERT_EQ (run ({"--quiet", "--save-state", path ("kick.wav"), path ("in.wav"), path ("o.wav")}), 0);
    // The state begins with four leading bytes and a four-byte length; the text after these eight
    // bytes is used as the preset. Both temporary blocks live until the end of the full statement,
    // by which time fromUTF8 has made its own string.
    const auto preset = juce::String::fromUTF8 (static_cast<const char*> (load (file ("saved.state")).getData()) + 8,
                                                static_cast<int> (load (file ("saved.state")).getSize() - 8));
    file ("mine.ombrelopreset").replaceWithText (preset);
    ASSERT_EQ (::link (path ("saved.state").toRawUTF8(), path ("state.wav").toRawUTF8()), 0);
    ASSERT_EQ (::link (path ("mine.ombrelopreset").toRawUTF8(), path ("preset.wav").toRawUTF8()), 0);
    ASSERT_EQ (::link (path ("saved.state").toRawUTF8(), path ("state.png").toRawUTF8()), 0);
    ASSERT_TRUE (file ("pack").createDirectory());
    writeAudio (file ("pack/kick.wav"), testSignal (1000, 44100.0), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2);
    // Taken once all fixture files exist. o.wav is already among them, but o2.wav is not, so a
    // render that slipped through in the plot case would change the listing.
    const auto before = listAll();
    const auto stateBytes = load (file ("saved.state"));
    const auto kickState = load (file ("kick.wav"));

    struct Case
    {
        juce::StringArray args;
        const char* mentions;
    };
    const Case cases[] = {
        {{"--load-state", path ("saved.state"), path ("in.wav"), path ("state.wav")}, "--load-state"},
        {{"--preset-file", path ("mine.ombrelopreset"), path ("in.wav"), path ("preset.wav")}, "--preset-file"},
        {{"--load-state", path ("saved.state"), "--plot", path ("state.png"), path ("in.wav"), path ("o2.wav")},
         "--load-state"},
        // in a batch the output folder may hold the state under the output's name
        {{"--load-state", path ("kick.wav"), "--out-dir", dir.getFullPathName(), path ("pack/kick.wav")},
         "--load-state"},
    };
    for (const auto& c : cases)
    {
        auto args = c.args;
        args.insert (0, "--quiet");
        juce::String text;
        EXPECT_EQ (run (args, &text), 1) << args.joinIntoString (" ");
        EXPECT_TRUE (text.contains (c.mentions)) << text;
        // The listing only reveals names that appeared or vanished. A file rewritten under its old
        // name is caught by comparing the bytes.
        EXPECT_EQ (load (file ("saved.state")), stateBytes);
        EXPECT_EQ (load (file ("kick.wav")), kickState);
        EXPECT_EQ (listAll(), before);
    }

    // a state saved over the one it was loaded from is an update, not a mistake
    EXPECT_EQ (run ({"--quiet", "--load-state", path ("saved.state"), "--save-state", path ("saved.state"),
                     path ("in.wav"), path ("o.wav")}),
               0);
}

TEST_F (RenderOutputTest, AFolderThatCannotBeReadIsNamedAndFailsTheBatch)
{
    for (const auto* name : {"pack/a.wav", "pack/locked/b.wav"})
    {
        ASSERT_TRUE (file (name).getParentDirectory().createDirectory());
        writeAudio (file (name), testSignal (1000, 44100.0), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2);
    }
    ASSERT_EQ (::chmod (path ("pack/locked").toRawUTF8(), 0), 0);
    ASSERT_TRUE (file ("out").createDirectory());
    // Under setpriv the tool runs as user 65534, who does not own this folder and needs the open
    // permissions to write the output.
    ASSERT_EQ (::chmod (path ("out").toRawUTF8(), 0777), 0);

    // root reads any folder: the tool then runs as an ordinary user
    juce::StringArray asUser;
    if (::geteuid() == 0)
        asUser = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    juce::String text;
    // The result is kept in a variable so that the permissions can be restored before anything is
    // checked; otherwise an ordinary user could not clear the scratch folder afterwards.
    const int exitCode = run ({"--quiet", "--recursive", "--out-dir", path ("out"), path ("pack")}, &text, asUser);
    ::chmod (path ("pack/locked").toRawUTF8(), 0755);
    EXPECT_EQ (exitCode, 1) << text;
    EXPECT_TRUE (text.contains ("cannot look into folder") && text.contains ("pack/locked")) << text;
    EXPECT_TRUE (file ("out/a.wav").existsAsFile()) << text;
}

// Every refused command carries a tail of 3600 seconds, so a mistake noticed only after rendering
// runs into the time limit. In these cases exit code 1 goes with files and names that cannot be
// used, and 2 with arguments that are invalid in themselves.
TEST_F (RenderOutputTest, MistakesAreCaughtBeforeTheRenderStarts)
{
    writeAudio (file ("in.wav"), testSignal (1000, 44100.0), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2);
    ASSERT_TRUE (file ("folder.png").createDirectory());
    ASSERT_EQ (run ({"--quiet", "--save-state", path ("s.state"), path ("in.wav"), path ("o.wav")}), 0);
    {
        // the state's text with a byte-order mark in front, as a text editor may leave it
        auto state = load (file ("s.state"));
        // Rebuilds the state with three more bytes of text: the first four bytes stay, the
        // little-endian length grows by 3, the mark follows, then the old text from offset 8. A
        // length of 500 becomes 503; left unchanged, it would cut three bytes off the end and test
        // a different mistake.
        const auto* bytes = static_cast<const char*> (state.getData());
        juce::MemoryOutputStream marked;
        marked.write (bytes, 4);
        marked.writeInt (static_cast<int> (juce::ByteOrder::littleEndianInt (bytes + 4) + 3));
        marked.write ("\xef\xbb\xbf", 3);
        marked.write (bytes + 8, state.getSize() - 8);
        file ("bom.state").replaceWithData (marked.getData(), marked.getDataSize());
    }
    // 250 letters and ".wav" make 254 bytes, just within the usual limit of 255, so the input can
    // exist. Adding the nine bytes of "-suffixed" gives the 263 expected below, and longName has
    // 252 + 4 = 256, one too many.
    const auto longInput = juce::String::repeatedString ("i", 250) + ".wav";
    ASSERT_TRUE (file ("in.wav").copyFileTo (file (longInput)));
    const auto before = listAll();
    const auto longName = juce::String::repeatedString ("n", 252) + ".wav";

    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* mentions;
    };
    // an hour of tail takes minutes to render: each of these must be refused long before that
    const Case cases[] = {
        {{"--save-state", path ("folder.png"), path ("in.wav"), path ("o.wav")}, 1, "it is a folder"},
        {{"--plot", path ("folder.png"), path ("in.wav"), path ("o.wav")}, 1, "it is a folder"},
        {{path ("in.wav"), path (longName)}, 1, "256 bytes long"},
        {{"--out-dir", path ("out"), "--suffix", "-suffixed", path (longInput)}, 1, "263 bytes long"},
        {{"--load-state", path ("bom.state"), path ("in.wav"), path ("o.wav")}, 1, "byte-order mark"},
        {{"--save-state", "-", path ("in.wav"), path ("o.wav")}, 2, "not standard output"},
        {{"--tempo", "0", path ("in.wav"), path ("o.wav")}, 2, "between 20 and 400"},
        {{"--tempo", "-120", path ("in.wav"), path ("o.wav")}, 2, "between 20 and 400"},
        {{"--tempo", "1e300", path ("in.wav"), path ("o.wav")}, 2, "between 20 and 400"},
        {{"--tempo", "400.5", path ("in.wav"), path ("o.wav")}, 2, "between 20 and 400"},
        {{path ("in.wav"), path ("o.mp4")}, 2, "must be .wav"},
        {{path ("in.wav"), path ("o.au")}, 2, "must be .wav"},
        {{path ("in.wav"), path ("o.png")}, 2, "must be .wav"},
        {{path ("in.wav"), path ("o.txt")}, 2, "must be .wav"},
    };
    for (const auto& c : cases)
    {
        juce::StringArray args{"--quiet", "--tail", "3600"};
        args.addArray (c.args);
        juce::String text;
        const auto started = juce::Time::getMillisecondCounterHiRes();
        // The timeout command ends a run after 20 seconds and then returns 124, which matches
        // neither expected code. The separate limit of 10 seconds also catches a refusal that
        // comes, but late.
        EXPECT_EQ (run (args, &text, {"timeout", "20"}), c.exitCode) << args.joinIntoString (" ") << "\n" << text;
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 10000.0) << args.joinIntoString (" ");
        EXPECT_TRUE (text.contains (c.mentions)) << args.joinIntoString (" ") << "\n" << text;
        // The --out-dir case may have created this folder before refusing. It was not there when
        // the listing was taken, so it is removed before the comparison.
        file ("out").deleteRecursively();
        EXPECT_EQ (listAll(), before) << args.joinIntoString (" ");
    }

    // the ends of the range are tempos the plug-in follows, and names of the types it writes are taken
    for (const auto& ok : {juce::StringArray{"--tempo", "20", "--set", "sync=1", path ("in.wav"), path ("o.wav")},
                           juce::StringArray{"--tempo", "400", "--set", "sync=1", path ("in.wav"), path ("o.wave")},
                           juce::StringArray{path ("in.wav"), path ("no-extension")}})
    {
        auto args = ok;
        args.insert (0, "--quiet");
        EXPECT_EQ (run (args), 0) << args.joinIntoString (" ");
    }
}

// A batch is caught in the middle of two renders, hit with a signal, and must be gone without its
// temporary files. Each round needs both partial files to exist first, or an empty folder would
// prove nothing.
TEST_F (RenderOutputTest, EverySignalThatEndsTheRunRemovesItsPartialFiles)
{
    ASSERT_TRUE (file ("pack").createDirectory());
    for (const auto* name : {"pack/a.wav", "pack/b.wav"})
        writeAudio (file (name), testSignal (1000, 44100.0), 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2);

    // Two inputs, two jobs and a tail of 600 seconds keep two renders open at once. pid starts at
    // 0 and callers must check it before using kill, because kill with pid 0 would signal the
    // test's own process group.
    auto startBatch = [this]
    {
        std::vector<std::string> args{OMBRELO_RENDER_TOOL, "--quiet", "--tail", "600", "--jobs", "2", "--out-dir"};
        args.push_back (path ("out").toStdString());
        args.push_back (path ("pack").toStdString());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        pid_t pid = 0;
        posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), environ);
        return pid;
    };
    auto partials = [this]
    {
        juce::StringArray found;
        for (const auto& name : listAll())
            if (name.endsWith (".partial"))
                found.add (name);
        return found;
    };
    // Polls every 10 ms, up to 3000 times, so it gives up after roughly 30 seconds. It returns the
    // count it found, and a tool that never gets that far fails the test instead of hanging it.
    auto waitForPartials = [&]
    {
        for (int i = 0; i < 3000 && partials().size() < 2; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        return partials().size();
    };

    for (const int signalNumber : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGABRT})
    {
        const auto pid = startBatch();
        ASSERT_GT (pid, 0);
        EXPECT_EQ (waitForPartials(), 2) << signalNumber;
        ::kill (pid, signalNumber);
        int status = 0;
        ASSERT_EQ (::waitpid (pid, &status, 0), pid);
        // The tool has to die of the very signal it was sent, after cleaning up, so that its
        // parent sees the true cause; an ordinary exit with some code would fail here. Waiting for
        // the process first means that no cleanup is still under way when the folder is listed.
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signalNumber) << signalNumber;
        EXPECT_EQ (partials(), juce::StringArray()) << signalNumber;
    }

    // SIGKILL cannot be caught: the next run in that folder removes what a dead run left, and only that
    const auto pid = startBatch();
    ASSERT_GT (pid, 0);
    EXPECT_EQ (waitForPartials(), 2);
    ::kill (pid, SIGKILL);
    ASSERT_EQ (::waitpid (pid, nullptr, 0), pid);
    EXPECT_EQ (partials().size(), 2);
    // Carries the test's own process id, which certainly belongs to a running process, so the next
    // run must take the file for another render's work and leave it alone.
    const auto living = ".c.wav." + juce::String (static_cast<int> (::getpid())) + "-1.partial";
    file ("out/" + living).replaceWithText ("a running render's");
    file ("out/.notes.txt.partial").replaceWithText ("not a render's");
    EXPECT_EQ (run ({"--quiet", "--out-dir", path ("out"), path ("pack")}), 0);
    juce::StringArray left;
    // StringArray compares in order, so these have to be added in the order of the listing, where
    // ".c.wav" comes before ".notes".
    left.add ("out/" + living);
    left.add ("out/.notes.txt.partial");
    EXPECT_EQ (partials(), left);
}

// The share is frames done over frames expected, rounded down. First case: 28,800,000 of
// 28,848,000 frames is 99.8 %, shown as 99; counting files would give 50. Second: 14,400,000 of
// 28,848,000 is 49.9 %, shown as 49. Third: the unknown file is taken as 48,000 frames like its
// neighbour, so 48,000 of 96,000 is 50 %.
TEST (RenderOutputReport, TheBatchShareCountsAudioNotFiles)
{
    using ombrelo::render::ProgressLine;
    ombrelo::render::RenderTask task;
    task.inputName = "long.wav";
    struct Case
    {
        juce::int64 firstTotal, firstDone;
        bool firstFinished;
        juce::int64 secondExpected; // the waiting file's length from its header, 0 if unknown
        const char* shows;
    };
    const Case cases[] = {
        // a ten-minute file done and a one-second file waiting: nearly all of the batch is done
        {600 * 48000, 600 * 48000, true, 48000, "batch 99%"},
        {600 * 48000, 300 * 48000, false, 48000, "batch 49%"},
        // a waiting file of unknown length counts as long as the ones known
        {48000, 48000, true, 0, "batch 50%"},
    };
    for (const auto& c : cases)
    {
        ombrelo::render::RenderProgress first, second;
        first.total = c.firstTotal;
        first.done = c.firstDone;
        const std::vector<ProgressLine::FileState> files{{&task, &first, c.firstFinished, 0},
                                                         {&task, &second, false, c.secondExpected}};
        const auto line = ProgressLine::describe (files, 10.0, 200);
        EXPECT_TRUE (line.contains (c.shows)) << line;
    }
}

// Line breaks, tabs and escape sequences could disturb a terminal, and U+202E reverses the
// direction of the text after it; these become visible escapes while ordinary accented and
// Japanese letters stay. In "cut\xc3" the last byte announces a second one that never comes. When
// adding cases, note that a C++ \x escape swallows every hex digit that follows it.
TEST (RenderOutputReport, ControlCharactersInNamesArePrintedAsEscapes)
{
    using ombrelo::render::escapeForDisplay;
    struct Case
    {
        juce::String raw;
        const char* shown;
    };
    const Case cases[] = {
        {"plain take.wav", "plain take.wav"},
        {"two\nlines.wav", "two\\nlines.wav"},
        {"tab\tand\rreturn", "tab\\tand\\rreturn"},
        {"\x1b[2Jclear.wav", "\\x1b[2Jclear.wav"},
        {juce::String::fromUTF8 ("r\xe2\x80\xaeverse.wav"), "r\\u{202e}verse.wav"},
        {juce::String::fromUTF8 ("caf\xc3\xa9 \xe6\x97\xa5.wav"), "caf\xc3\xa9 \xe6\x97\xa5.wav"},
        // a name from the disk that is not UTF-8 keeps its bytes in the string: each is shown as it is
        {juce::String::fromUTF8 ("bad\xff.wav"), "bad\\xff.wav"},
        {juce::String::fromUTF8 ("cut\xc3"), "cut\\xc3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (escapeForDisplay (c.raw), juce::String::fromUTF8 (c.shown)) << c.shown;
}

// The input really has a newline in its name on disk. Printed raw, it would split the summary in
// two, so after trimming the final line break exactly one line must remain.
TEST_F (RenderOutputTest, ANameWithANewlineStaysOnItsSummaryLine)
{
    writeAudio (file ("two\nlines.wav"), testSignal (1000, 44100.0), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2);
    juce::String text;
    ASSERT_EQ (run ({path ("two\nlines.wav"), path ("out.wav")}, &text), 0) << text;
    juce::StringArray lines;
    lines.addLines (text.trim());
    ASSERT_EQ (lines.size(), 1) << text;
    EXPECT_TRUE (lines[0].contains ("/two\\nlines.wav -> ")) << text;
}

TEST (RenderOutputJobs, RendersAtOnceAreCappedByAvailableMemory)
{
    // The cases are written as multiples of this estimate, so they hold even if the estimate
    // changes. 10.5 renders' worth of memory allows 10 jobs, 0.2 would allow none but is raised to
    // 1, and 100 leaves the wanted 8 as they are. A note is expected just where the number was
    // lowered.
    const double each = ombrelo::render::bytesPerRenderAt (192000.0);
    struct Case
    {
        int wanted;
        double available;
        int jobs;
        bool noted;
    };
    const Case cases[] = {
        {256, 10.5 * each, 10, true},
        {8, 100.0 * each, 8, false},
        {8, 0.2 * each, 1, true},
        {8, -1.0, 8, false}, // the system does not say
    };
    for (const auto& c : cases)
    {
        juce::String note;
        EXPECT_EQ (ombrelo::render::jobsWithinMemory (c.wanted, c.available, each, note), c.jobs) << c.wanted;
        EXPECT_EQ (note.isNotEmpty(), c.noted) << note;
        if (c.noted)
            EXPECT_TRUE (note.contains ("instead of " + juce::String (c.wanted))) << note;
    }
    EXPECT_GT (ombrelo::render::availableMemoryBytes(), 0.0);
    // what one render holds grows with its rate: at least what was measured (83 MB at 192 kHz, 165 MB at 384)
    EXPECT_GT (ombrelo::render::bytesPerRenderAt (192000.0), 83.0e6);
    EXPECT_GT (ombrelo::render::bytesPerRenderAt (384000.0), 165.0e6);
}

// Checks the headers at fixed byte offsets. The chunk at 12 is JUNK or ds64, depending on the
// length, and takes the same room either way, so a header can be rewritten in place once the
// length is known without moving the samples.
TEST (RenderOutputWav, HeadersDescribeTheirSamplesAndKeepOneSize)
{
    using ombrelo::render::SampleFormat;
    using ombrelo::render::wavHeader;
    auto le32 = [] (const juce::MemoryBlock& b, size_t at)
    { return juce::ByteOrder::littleEndianInt (static_cast<const char*> (b.getData()) + at); };
    auto le16 = [] (const juce::MemoryBlock& b, size_t at)
    { return juce::ByteOrder::littleEndianShort (static_cast<const char*> (b.getData()) + at); };
    auto le64 = [] (const juce::MemoryBlock& b, size_t at)
    { return juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (b.getData()) + at); };
    auto id = [] (const juce::MemoryBlock& b, size_t at)
    { return juce::String (static_cast<const char*> (b.getData()) + at, 4); };

    // float: an 18-byte fmt with cbSize 0 and a fact chunk with the length in frames
    const auto floatHeader = wavHeader (SampleFormat::float32, 48000.0, 1000, false);
    ASSERT_EQ (floatHeader.getSize(), 116u);
    EXPECT_EQ (id (floatHeader, 70), "fmt ");
    EXPECT_EQ (le32 (floatHeader, 74), 18u);
    EXPECT_EQ (le16 (floatHeader, 78), 3);
    EXPECT_EQ (le16 (floatHeader, 94), 0);
    EXPECT_EQ (id (floatHeader, 96), "fact");
    EXPECT_EQ (le32 (floatHeader, 104), 1000u);
    EXPECT_EQ (le32 (floatHeader, 112), 8000u);
    EXPECT_EQ (le32 (floatHeader, 4), 116u - 8u + 8000u);

    // 16-bit PCM keeps the layout earlier versions wrote: JUNK, a 16-byte fmt, data at 96
    const auto pcmHeader = wavHeader (SampleFormat::int16, 44100.0, 10, false);
    ASSERT_EQ (pcmHeader.getSize(), 104u);
    EXPECT_EQ (id (pcmHeader, 12), "JUNK");
    EXPECT_EQ (le32 (pcmHeader, 16), 52u);
    EXPECT_EQ (le32 (pcmHeader, 76), 16u);
    EXPECT_EQ (id (pcmHeader, 96), "data");
    // 10 frames * 2 channels * 2 bytes.
    EXPECT_EQ (le32 (pcmHeader, 100), 40u);

    // past 4 GB: RF64, whose ds64 holds the sample count too, in a header of the same size
    for (const auto format : {SampleFormat::float32, SampleFormat::int24})
    {
        // Large enough for both formats to pass the 32-bit limit of 4,294,967,295 bytes: 6.4
        // billion as float and 4.8 billion as 24-bit. The real sizes then stand as 64-bit values
        // in ds64, and the 32-bit data size in the last four header bytes is set to 0xffffffff.
        const juce::uint64 frames = 800000000;
        const auto small = wavHeader (format, 192000.0, 1, false);
        const auto big = wavHeader (format, 192000.0, frames, false);
        const auto dataBytes = frames * 2 * static_cast<juce::uint64> (ombrelo::render::bytesPerSample (format));
        ASSERT_EQ (big.getSize(), small.getSize());
        EXPECT_EQ (id (big, 0), "RF64");
        EXPECT_EQ (id (big, 12), "ds64");
        EXPECT_EQ (static_cast<juce::uint64> (le64 (big, 20)), big.getSize() - 8 + dataBytes);
        EXPECT_EQ (static_cast<juce::uint64> (le64 (big, 28)), dataBytes);
        EXPECT_EQ (static_cast<juce::uint64> (le64 (big, 36)), frames);
        EXPECT_EQ (le32 (big, big.getSize() - 4), 0xffffffffu);
    }
}

TEST_F (RenderOutputTest, ThePresetListShowsOnlyNamesAPresetCanHave)
{
    // All files get the same content, so it can only be the name that decides which of them are
    // listed.
    const juce::String document ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS/>\n");
    ASSERT_TRUE (file ("presets").createDirectory());
    file ("presets/Warm.ombrelopreset").replaceWithText (document);
    file ("presets/two\nlines.ombrelopreset").replaceWithText (document);
    file ("presets/bell\x07.ombrelopreset").replaceWithText (document);
    // bytes that are not UTF-8 cannot be made through a String
    const auto invalid = path ("presets").toStdString() + "/caf\xe9.ombrelopreset";
    const int fd = ::open (invalid.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE (fd, 0);
    ::close (fd);

    const ombrelo::UserPresetLibrary library (file ("presets"));
    juce::StringArray names;
    for (const auto& f : library.listPresetFiles())
        names.add (ombrelo::UserPresetLibrary::nameOf (f));
    EXPECT_EQ (names, juce::StringArray ({"Warm"}));
}
