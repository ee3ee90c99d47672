#include "PendingFile.h"
#include "RenderReport.h"
#include "support/RenderTool.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>

using namespace ombrelo::test;

// POSIX leaves it to the program to declare this variable; posix_spawn below needs it to hand the
// environment on to the tool.
extern char** environ;

namespace
{
class RenderFaultTest : public RenderFileTest
{
protected:
    // The length comes from strlen, so the block holds the characters without the terminating
    // zero, which would otherwise add a byte to the chunk.
    static juce::MemoryBlock bytes (const char* text) { return juce::MemoryBlock (text, std::strlen (text)); }

    // A 100-frame mono 16-bit file whose header says what the case needs.
    void writeCrafted (const juce::File& f, const std::function<void (WavBytes&)>& build)
    {
        // Each file starts from an empty builder, so no chunk of an earlier case can end up in it.
        WavBytes w;
        build (w);
        w.writeTo (f);
    }
};
} // namespace

TEST_F (RenderFaultTest, BrokenAndUnsupportedFilesAreRefusedQuicklyAndWriteNothing)
{
    const auto pcm = WavBytes::pcm16 (100, 1);
    struct Case
    {
        const char* name;
        std::function<void (WavBytes&)> build;
        const char* mentions;
    };
    const Case cases[] = {
        {"channels40000.wav",
         [&] (WavBytes& w) { w.chunk ("fmt ", WavBytes::fmtChunk (1, 40000, 44100, 16)).chunk ("data", pcm); },
         "channels"},
        {"channels3000.wav",
         [&] (WavBytes& w)
         { w.chunk ("fmt ", WavBytes::fmtChunk (1, 3000, 44100, 16)).chunk ("data", WavBytes::pcm16 (3, 3000)); },
         "channels"},
        {"hugeMetadata.wav",
         [&] (WavBytes& w)
         {
             w.chunk ("fmt ", WavBytes::fmtChunk (1, 1, 44100, 16))
                 .chunk ("LIST", bytes ("INFOabcd"), 0x7ffffff0)
                 .chunk ("data", pcm);
         },
         "not an audio file"},
        {"chunkPastEnd.wav",
         [&] (WavBytes& w) {
             w.chunk ("fmt ", WavBytes::fmtChunk (1, 1, 44100, 16))
                 .chunk ("junk", bytes ("abcd"), 100000)
                 .chunk ("data", pcm);
         },
         "not an audio file"},
        {"formatAfterData.wav",
         [&] (WavBytes& w) { w.chunk ("data", pcm).chunk ("fmt ", WavBytes::fmtChunk (1, 1, 44100, 16)); },
         "not an audio file"},
        {"float8.wav", [&] (WavBytes& w) { w.chunk ("fmt ", WavBytes::fmtChunk (3, 1, 44100, 8)).chunk ("data", pcm); },
         "not an audio file"},
        {"float16.wav",
         [&] (WavBytes& w) { w.chunk ("fmt ", WavBytes::fmtChunk (3, 1, 44100, 16)).chunk ("data", pcm); },
         "not an audio file"},
        {"float24.wav",
         [&] (WavBytes& w) { w.chunk ("fmt ", WavBytes::fmtChunk (3, 1, 44100, 24)).chunk ("data", pcm); },
         "not an audio file"},
        {"truncatedHeader.wav", [&] (WavBytes& w) { w.body.write ("fmt ", 4); }, "not an audio file"},
    };

    for (const auto& c : cases)
    {
        writeCrafted (file (c.name), c.build);
        juce::String text;
        EXPECT_EQ (run ({path (c.name), path ("out.wav")}, &text), 1) << c.name;
        EXPECT_TRUE (text.contains (c.name) && text.contains (c.mentions)) << c.name << " printed: " << text;
        EXPECT_FALSE (file ("out.wav").exists()) << c.name;
    }
    EXPECT_EQ (listAll().size(), static_cast<int> (std::size (cases))) << listAll().joinIntoString (" ");

    // a rate FLAC cannot hold: the library's own words, without its "Error :"
    writeAudio (file ("fast.wav"), testSignal (100, 44100.0), 700000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2);
    for (const auto& [input, output] : {std::pair{"fast.wav", "out.flac"}})
    {
        juce::String text;
        EXPECT_EQ (run ({path (input), path (output)}, &text), 1) << input;
        EXPECT_TRUE (text.contains (input) || text.contains (output)) << text;
        EXPECT_FALSE (text.contains ("Error :")) << text;
        EXPECT_FALSE (file (output).exists()) << output;
    }
}

TEST_F (RenderFaultTest, OddButLegalFilesRenderEveryFrameTheyHold)
{
    const auto pcm = WavBytes::pcm16 (100, 1);
    // An ordinary file with the same samples as the odd ones. Its render serves as the reference
    // for all of them, so only the headers can make a difference.
    WavBytes plain;
    plain.chunk ("fmt ", WavBytes::fmtChunk (1, 1, 44100, 16)).chunk ("data", pcm);
    plain.writeTo (file ("plain.wav"));
    const auto plainInput = readAudio (file ("plain.wav"));
    ASSERT_EQ (plainInput.size(), 100u);

    struct Case
    {
        const char* name;
        std::function<void (WavBytes&)> build;
        bool cutShort; // said in a warning: the file may have been truncated
    };
    // The empty chunk consists of its header alone, and a reader must step over it without taking
    // its size of 0 for the end. For the 12-bit file the last argument gives 2 bytes per sample,
    // so its samples still lie in 16-bit words.
    const Case cases[] = {
        // a data chunk that claims far more than the file holds: the file's real size counts
        {"dataClaimsMore.wav",
         [&] (WavBytes& w) { w.chunk ("fmt ", WavBytes::fmtChunk (1, 1, 44100, 16)).chunk ("data", pcm, 0x7ffffff0); },
         true},
        {"emptyChunkFirst.wav",
         [&] (WavBytes& w)
         { w.chunk ("fmt ", WavBytes::fmtChunk (1, 1, 44100, 16)).chunk ("junk", {}).chunk ("data", pcm); },
         false},
        // 12-bit samples sit left-justified in 16-bit words
        {"pcm12.wav",
         [&] (WavBytes& w) { w.chunk ("fmt ", WavBytes::fmtChunk (1, 1, 44100, 12, 2)).chunk ("data", pcm); }, false},
    };
    const auto expected = expectedRender (plainInput, 44100.0);
    for (const auto& c : cases)
    {
        writeCrafted (file (c.name), c.build);
        juce::String text;
        // The run is quiet on purpose: the warning about a shortened file has to appear even so.
        ASSERT_EQ (run ({"--quiet", path (c.name), path ("out.wav")}, &text), 0) << c.name << text;
        // Tested in both directions: the file that was cut short must be named in the warning, and
        // the other two must not set it off.
        EXPECT_EQ (text.contains ("warning") && text.contains (c.name) && text.contains ("shorter than its header"),
                   c.cutShort)
            << c.name << " printed: " << text;
        EXPECT_EQ (largestDifference (readAudio (file ("out.wav")), expected), 0.0f) << c.name;
    }

    // of many channels the first two, read in pieces however wide a frame is
    const Stereo wide = testSignal (700, 44100.0, 9);
    // A frame of 1000 channels at 3 bytes takes 3000 bytes, so the 700 frames come to 2.1 MB,
    // although only two channels are used.
    writeAudio (file ("wide.wav"), wide, 44100, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 1000);
    ASSERT_EQ (run ({"--quiet", path ("wide.wav"), path ("out.wav")}), 0);
    EXPECT_EQ (
        largestDifference (readAudio (file ("out.wav")), expectedRender (readAudio (file ("wide.wav")), 44100.0)),
        0.0f);
}

TEST_F (RenderFaultTest, InputsThatCannotBeOpenedAreReportedNotCrashedOn)
{
    // a socket exists but cannot be opened, whoever runs the test
    const int s = ::socket (AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto socketPath = path ("socket.wav").toStdString();
    // The size must be strictly smaller, because strcpy also writes the terminating zero into
    // sun_path. A test folder with a very long path stops here instead of writing past the field.
    ASSERT_LT (socketPath.size(), sizeof (address.sun_path));
    std::strcpy (address.sun_path, socketPath.c_str());
    // bind is what creates the entry in the file system; the socket call alone leaves nothing to
    // open.
    ASSERT_EQ (::bind (s, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);

    juce::StringArray unreadable{"socket.wav"};
    writeAudio (file ("private.wav"), testSignal (100, 44100.0), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2);
    ::chmod (path ("private.wav").toRawUTF8(), 0);
    // Permission bits do not stop root from reading, so under root this file would render normally
    // and is left out of the list.
    if (::geteuid() != 0)
        unreadable.add ("private.wav");

    for (const auto& name : unreadable)
    {
        juce::String text;
        EXPECT_EQ (run ({path (name), path ("out.wav")}, &text), 1) << name;
        EXPECT_TRUE (text.contains ("cannot read input") && text.contains (name)) << text;
        EXPECT_FALSE (file ("out.wav").exists());
    }
    ::close (s);
}

TEST_F (RenderFaultTest, LengthsThatCannotFitAreRefusedBeforeWriting)
{
    // At 2000000000 Hz the 3600 second tail alone is 7.2e12 frames, far beyond the 4 GB that the
    // 32-bit size fields of WAV and AIFF can count. The rate itself still fits in a signed 32-bit
    // integer.
    writeCrafted (
        file ("hugeRate.wav"), [] (WavBytes& w)
        { w.chunk ("fmt ", WavBytes::fmtChunk (1, 1, 2000000000, 16)).chunk ("data", WavBytes::pcm16 (100, 1)); });
    writeAudio (file ("in.wav"), testSignal (100, 44100.0), 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2);

    struct Case
    {
        const char* input;
        const char* output;
    };
    for (const auto& c : {Case{"hugeRate.wav", "out.wav"}, Case{"hugeRate.wav", "out.aif"}})
    {
        juce::String text;
        EXPECT_EQ (run ({"--tail", "3600", path (c.input), path (c.output)}, &text), 1) << c.output;
        // The size has to be named in the message, so the user sees why the render is refused, and
        // no file may have been started by then.
        EXPECT_TRUE (text.contains ("GB")) << text;
        EXPECT_FALSE (file (c.output).exists());
    }
}

TEST (RenderFaultMessages, SizesKeepTheirFiguresAtEveryScale)
{
    // a nearly full disk has megabytes or kilobytes left, which "0.0 GB" would hide
    struct Case
    {
        double bytes;
        const char* shown;
    };
    // Units are decimal and whole kilobytes are rounded: 705704 bytes are 705.704 kB and show as
    // "706 kB". GB is the largest unit, so 2.2e13 bytes give "22000.0 GB" and no larger name.
    for (const auto& c : {Case{0.0, "0 kB"}, Case{172032.0, "172 kB"}, Case{705704.0, "706 kB"}, Case{3.5e6, "3.5 MB"},
                          Case{8.6e9, "8.6 GB"}, Case{2.2e13, "22000.0 GB"}})
        EXPECT_EQ (ombrelo::render::formatSize (c.bytes), c.shown) << c.bytes;
}

TEST_F (RenderFaultTest, AFullDiskFailsTheRenderAndKeepsWhatWasThere)
{
    writeAudio (file ("in.wav"), testSignal (20000, 44100.0), 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2);
    writeAudio (file ("empty.wav"), Stereo(), 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2);

    struct Case
    {
        const char* input;
        const char* output;
        // prlimit caps the size of any single file the tool writes, which makes writes fail in the
        // middle without needing a disk that is really full.
        const char* limitBytes;
        bool withState;
        const char* mentions;
    };
    // the limit falls inside the audio (the last write or the final header), or after a tiny render inside the state
    const Case cases[] = {
        {"in.wav", "out.wav", "--fsize=100000", false, "writing"},
        {"in.wav", "out.wav", "--fsize=160000", false, "writing"},
        {"in.wav", "out.aiff", "--fsize=100000", false, "writing"},
        {"in.wav", "out.flac", "--fsize=50000", false, "writing"},
        {"empty.wav", "out.wav", "--fsize=400", true, "state file"},
    };
    for (const auto& c : cases)
    {
        // Both targets get known contents before each case, so a file that was truncated or
        // replaced can be told from one left alone.
        file (c.output).replaceWithText ("previous output");
        file ("kept.state").replaceWithText ("previous state");
        juce::StringArray args{"--quiet", path (c.input), path (c.output)};
        if (c.withState)
            args.addArray ({"--save-state", path ("kept.state")});
        juce::String text;
        // Going over the limit also raises SIGXFSZ, which ends a process by default. An exit code
        // of 1 therefore shows that the tool lived on to report the error.
        EXPECT_EQ (run (args, &text, {"prlimit", c.limitBytes, "--"}), 1) << c.output << " " << c.limitBytes;
        EXPECT_TRUE (text.contains (c.mentions) && text.contains ("size")) << text;
        // In the state case the audio is complete before the state fails, so nothing is claimed
        // about the old output there. The old state must survive in all cases.
        if (!c.withState)
        {
            EXPECT_EQ (file (c.output).loadFileAsString(), "previous output") << c.output << " " << c.limitBytes;
        }
        EXPECT_EQ (file ("kept.state").loadFileAsString(), "previous state") << c.output;
        for (const auto& name : listAll())
            EXPECT_FALSE (name.endsWith (".partial")) << name;
    }
}

TEST_F (RenderFaultTest, OutputsThatWouldDestroySomethingAreRefused)
{
    writeAudio (file ("in.wav"), testSignal (1000, 44100.0), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2);
    const auto original = file ("in.wav").loadFileAsString();
    ASSERT_TRUE (file ("folder.wav").createDirectory());
    ASSERT_TRUE (file ("sub").createDirectory());
    ASSERT_EQ (::link (path ("in.wav").toRawUTF8(), path ("hardlink.wav").toRawUTF8()), 0);
    ASSERT_EQ (::mkfifo (path ("pipe.wav").toRawUTF8(), 0666), 0);
    // an earlier output and a second name for it that a plot could take
    file ("old.wav").replaceWithText ("earlier output");
    ASSERT_EQ (::link (path ("old.wav").toRawUTF8(), path ("old.png").toRawUTF8()), 0);

    struct Case
    {
        juce::String output;
        const char* mentions;
        juce::StringArray sideFiles; // --save-state and --plot, which must not land on the audio either
    };
    const Case cases[] = {
        {path ("in.wav"), "input file itself", {}},
        {path ("sub") + "/../in.wav", "input file itself", {}},
        {path ("hardlink.wav"), "input file itself", {}},
        {path ("folder.wav"), "is a folder", {}},
        {path ("missing/out.wav"), "cannot write output", {}},
        // a pipe or a device (such as /dev/null) would be replaced by a plain file
        {path ("pipe.wav"), "not a regular file", {}},
        {path ("out.wav"), "not a regular file", {"--save-state", path ("pipe.wav")}},
        {path ("out.wav"), "--save-state", {"--save-state", path ("in.wav")}},
        {path ("out.wav"), "--save-state", {"--save-state", path ("sub") + "/../hardlink.wav"}},
        {path ("out.wav"), "--save-state", {"--save-state", path ("out.wav")}},
        {path ("old.wav"), "--plot", {"--plot", path ("old.png")}},
        {path ("out.wav"), "--plot", {"--plot", path ("p.png"), "--save-state", path ("p.png")}},
    };
    for (const auto& c : cases)
    {
        juce::String text;
        auto args = c.sideFiles;
        args.addArray ({path ("in.wav"), c.output});
        EXPECT_EQ (run (args, &text), 1) << args.joinIntoString (" ");
        EXPECT_TRUE (text.contains (c.mentions)) << c.output << " printed: " << text;
        EXPECT_EQ (file ("in.wav").loadFileAsString(), original);
        EXPECT_TRUE (file ("folder.wav").isDirectory());
        struct stat pipeStatus
        {
        };
        EXPECT_TRUE (::lstat (path ("pipe.wav").toRawUTF8(), &pipeStatus) == 0 && S_ISFIFO (pipeStatus.st_mode));
    }
    EXPECT_EQ (file ("old.wav").loadFileAsString(), "earlier output");
    EXPECT_EQ (listAll(),
               juce::StringArray ({"folder.wav", "hardlink.wav", "in.wav", "old.png", "old.wav", "pipe.wav", "sub"}));
}

TEST_F (RenderFaultTest, TimesBeyondAnyRenderNeverArriveInsteadOfWrapping)
{
    writeAudio (file ("in.wav"), testSignal (8000, 44100.0), 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2);
    struct Case
    {
        // The second set of options describes the same render without a time: an event that is
        // never reached equals no event, and a stop that never ends equals --stopped.
        juce::StringArray farAway, sameAs;
    };
    // 2.1e14 seconds at 44100 Hz are about 9.26e18 samples, just above the signed 64-bit limit of
    // about 9.22e18. A wrapped value would be negative and the event would take effect at once.
    // 1e300 is far outside the range altogether.
    const Case cases[] = {
        {{"--at", "1e300", "mix=0"}, {}},
        {{"--at", "2.1e14", "mix=0"}, {}},
        {{"--stopped-until", "1e300"}, {"--stopped"}},
        {{"--stopped-until", "2.1e14"}, {"--stopped"}},
    };
    for (const auto& c : cases)
    {
        auto args = c.farAway;
        args.addArray ({"--quiet", path ("in.wav"), path ("far.wav")});
        auto reference = c.sameAs;
        reference.addArray ({"--quiet", path ("in.wav"), path ("near.wav")});
        ASSERT_EQ (run (args), 0) << args.joinIntoString (" ");
        ASSERT_EQ (run (reference), 0);
        EXPECT_EQ (largestDifference (readAudio (file ("far.wav")), readAudio (file ("near.wav"))), 0.0f)
            << args.joinIntoString (" ");
    }
}

TEST_F (RenderFaultTest, PendingFilesForOneNameNeverShareATemporary)
{
    // two renders to one output: each keeps its own temporary, and the last to finish wins whole
    ombrelo::render::PendingFile first (file ("out.wav")), second (file ("out.wav"));
    ASSERT_TRUE (first.getOpenError().isEmpty());
    ASSERT_TRUE (second.getOpenError().isEmpty());
    ASSERT_TRUE (first.writeAll ("first", 5));
    ASSERT_TRUE (second.writeAll ("second", 6));
    // These are the two temporaries. The final name does not exist yet, since it appears with the
    // first commit.
    EXPECT_EQ (listAll().size(), 2);
    // An empty string from commit means success, so comparing with "" prints the error text if
    // there is one.
    EXPECT_EQ (first.commit(), "");
    EXPECT_EQ (second.commit(), "");
    EXPECT_EQ (file ("out.wav").loadFileAsString(), "second");
    EXPECT_EQ (listAll(), juce::StringArray ({"out.wav"}));

    {
        // Leaving the scope without a commit has to remove the temporary and keep the contents
        // committed earlier.
        ombrelo::render::PendingFile abandoned (file ("out.wav"));
        ASSERT_TRUE (abandoned.writeAll ("half", 4));
    }
    EXPECT_EQ (file ("out.wav").loadFileAsString(), "second");
    EXPECT_EQ (listAll(), juce::StringArray ({"out.wav"}));

    // a name as long as the file system allows still gets a temporary beside it
    for (const auto& name :
         {juce::String::repeatedString ("a", 251) + ".wav", juce::String::repeatedString ("\xc3\xa9", 125) + ".wav"})
    {
        ombrelo::render::PendingFile longName (file (name));
        EXPECT_EQ (longName.getOpenError(), "") << name.length();
        ASSERT_TRUE (longName.writeAll ("long", 4));
        EXPECT_EQ (longName.commit(), "");
        EXPECT_EQ (file (name).loadFileAsString(), "long");
    }
}

TEST_F (RenderFaultTest, InterruptedRenderLeavesNoPartialFile)
{
    ASSERT_TRUE (file ("pack").createDirectory());
    for (const auto* name : {"in.wav", "pack/a.wav", "pack/b.wav", "pack/c.wav"})
        writeAudio (file (name), testSignal (1000, 44100.0), 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2);
    const auto inputs = listAll();

    struct Case
    {
        int signalNumber;
        bool batch; // three renders at once, each with a pending file
    };
    // a closed terminal or a reader of the output that went away ends the run as Ctrl-C does
    for (const auto& c :
         {Case{SIGINT, false}, Case{SIGTERM, false}, Case{SIGHUP, false}, Case{SIGPIPE, false}, Case{SIGINT, true}})
    {
        const juce::StringArray outputs =
            c.batch ? juce::StringArray{"out/a.wav", "out/b.wav", "out/c.wav"} : juce::StringArray{"out.wav"};
        // The folder is made for single renders too, so the listing taken below has the same form
        // in both kinds of case.
        ASSERT_TRUE (file ("out").createDirectory());
        for (const auto& name : outputs)
            file (name).replaceWithText ("previous output");
        const auto before = listAll();

        // a long tail keeps the render busy until the signal comes
        std::vector<std::string> args{OMBRELO_RENDER_TOOL, "--quiet", "--tail", "600"};
        if (c.batch)
            for (const auto* a : {"--jobs", "3", "--out-dir"})
                args.push_back (a);
        for (const auto& name : c.batch ? juce::StringArray{"out", "pack"} : juce::StringArray{"in.wav", "out.wav"})
            args.push_back (path (name).toStdString());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        // posix_spawn finds the end of the arguments by this null pointer.
        argv.push_back (nullptr);
        pid_t pid = 0;
        ASSERT_EQ (posix_spawn (&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);

        int pending = 0;
        // Waits until each expected output has its pending file, one for a single render and three
        // for the batch, because a signal sent earlier would prove nothing about cleaning up. It
        // gives up after 3000 rounds of 10 ms, about 30 seconds.
        for (int i = 0; i < 3000 && pending < outputs.size(); ++i)
        {
            pending = 0;
            for (const auto& name : listAll())
                pending += name.endsWith (".partial") ? 1 : 0;
            if (pending < outputs.size())
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
        ::kill (pid, c.signalNumber);
        int status = 0;
        // Collecting the child makes sure it has ended before the folder is listed, and leaves no
        // zombie process behind.
        ASSERT_EQ (::waitpid (pid, &status, 0), pid);
        // Checked only after the child is gone, so a wait that timed out does not leave a render
        // with a 600 second tail running.
        EXPECT_EQ (pending, outputs.size()) << c.signalNumber;
        // The process must end by the signal itself and not by a normal exit, so that a calling
        // shell can tell it was interrupted.
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == c.signalNumber);
        EXPECT_EQ (listAll(), before) << c.signalNumber;
        for (const auto& name : outputs)
            EXPECT_EQ (file (name).loadFileAsString(), "previous output") << name;
        // The next case sets up its own outputs, and the final comparison with inputs expects that
        // neither out nor out.wav remains.
        file ("out").deleteRecursively();
        file ("out.wav").deleteFile();
    }
    EXPECT_EQ (listAll(), inputs);
}

TEST_F (RenderFaultTest, ANamedPipeIsReadAsItsWriterDeliversIt)
{
    writeAudio (file ("in.wav"), testSignal (3000, 44100.0), 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2);
    juce::MemoryBlock wav;
    ASSERT_TRUE (file ("in.wav").loadFileAsData (wav));
    ASSERT_LT (wav.getSize(), 60000u);
    ASSERT_EQ (::mkfifo (path ("pipe.wav").toRawUTF8(), 0666), 0);

    // the writer is slower than the reader: the reader must wait for the bytes, not take "none yet" for junk
    std::thread writer (
        [&]
        {
            // read-write never waits for the other end, and the file fits in the pipe's buffer,
            // so a tool that never opens the pipe cannot hang the test
            const int fd = ::open (path ("pipe.wav").toRawUTF8(), O_RDWR | O_CLOEXEC);
            if (fd < 0)
                return;
            std::this_thread::sleep_for (std::chrono::milliseconds (200));
            const auto* bytes = static_cast<const char*> (wav.getData());
            for (size_t done = 0; done < wav.getSize();)
            {
                const auto n = ::write (fd, bytes + done, wav.getSize() - done);
                if (n <= 0)
                    break;
                done += static_cast<size_t> (n);
            }
            // closing the last end throws away what is still unread, and a slow machine may start
            // the tool late: keep this end open (bounded) until the tool has taken every byte
            for (int tries = 0; tries < 3000; ++tries)
            {
                int unread = 0;
                if (::ioctl (fd, FIONREAD, &unread) != 0 || unread == 0)
                    break;
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
            ::close (fd);
        });
    juce::String text;
    EXPECT_EQ (run ({"--quiet", path ("pipe.wav"), path ("out.wav")}, &text), 0) << text;
    writer.join();
    EXPECT_EQ (largestDifference (readAudio (file ("out.wav")), expectedRender (readAudio (file ("in.wav")), 44100.0)),
               0.0f);
}
