// The render tool on state and preset files it cannot use: it says so and writes nothing, where the
// plug-in inside a host ignores such input silently.
#include "support/Noise.h"
#include "support/RenderTool.h"
#include "support/StateFixture.h"

#include "processor/SavedState.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>

using namespace ombrelo::test;

namespace
{
// Gives each test one valid input, in.wav, beside the state or preset file it tries, so that a
// refusal can be put down to that file and not to the audio.
class RenderToolFiles : public RenderFileTest
{
protected:
    void SetUp() override
    {
        // The base class goes first because file() and dir, used from here on, come from it.
        RenderFileTest::SetUp();

        // a few samples of silence: the files under test are what matters
        juce::WavAudioFormat wav;
        // The writer owns the output stream and is destroyed when SetUp returns. That closes
        // in.wav with a complete WAV header before any test hands it to the tool.
        std::unique_ptr<juce::AudioFormatWriter> w (
            wav.createWriterFor (new juce::FileOutputStream (file ("in.wav")), 44100.0, 2, 16, {}, 0));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no case runs without
        // its input.
        ASSERT_NE (w, nullptr);
        juce::AudioBuffer<float> silence (2, 64);
        // A new AudioBuffer holds undefined samples, so the silence has to be written explicitly.
        silence.clear();
        ASSERT_TRUE (w->writeFromAudioSampleBuffer (silence, 0, 64));
    }

    // Uses EXPECT because the ASSERT macros return without a value and cannot be used in a
    // function that returns one. A failed write is therefore reported while the test goes on.
    juce::File write (const juce::String& name, const juce::MemoryBlock& bytes) const
    {
        const auto f = file (name);
        EXPECT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
        return f;
    }

    // only the input is left: no output, no half-written file under any name
    void expectNothingWritten() const
    {
        EXPECT_FALSE (file ("out.wav").exists());
        // The one match is in.wav. This count holds only while the files under test keep other
        // endings: a case written as something.wav would break it.
        EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles, "*.wav"), 1);
        // Files with a leading dot are looked for separately, which catches a temporary file left
        // behind under a hidden name.
        EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles, ".*"), 0);
    }
};

// The byte count leaves out the terminating zero, so the block holds just the text, as a preset
// file on disk does.
juce::MemoryBlock bytesOf (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Takes the state from a real processor, so the damaged variants made from it differ from a usable
// state only by the damage.
juce::MemoryBlock savedState (float mix)
{
    ombrelo::OmbreloAudioProcessor p;
    p.setParameterPlain ("mix", mix);
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// The fixed seed yields the same bytes on every run, so a failure can be repeated.
juce::MemoryBlock randomBytes (int count)
{
    Noise random (1234);
    juce::MemoryBlock b (static_cast<size_t> (count));
    for (size_t i = 0; i < b.getSize(); ++i)
        b[i] = static_cast<char> (random.below (256));
    return b;
}

// Finds where a piece of text starts inside a binary block. The block must not be empty, since its
// size is used as a divisor.
size_t offsetOf (const juce::MemoryBlock& b, const std::string& text)
{
    const auto* begin = static_cast<const char*> (b.getData());
    const auto* found = std::search (begin, begin + b.getSize(), text.begin(), text.end());
    EXPECT_NE (found, begin + b.getSize()) << text;
    // If the text is missing, found - begin equals the size and the remainder is 0: in a block of
    // 2000 bytes, 2000 becomes 0. The caller then still gets an index inside the block, while the
    // EXPECT above has recorded the failure. A real match is smaller than the size and passes
    // unchanged.
    return static_cast<size_t> (found - begin) % b.getSize();
}

// One refused input. The option decides both how the file is passed to the tool and which message
// is expected.
struct UnusableFile
{
    const char* what;
    const char* option;
    juce::File file;
};
} // namespace

TEST_F (RenderToolFiles, UnusableStatesAndPresetsAreReportedAndNothingIsRendered)
{
    const auto state = savedState (10.0f);
    const auto preset = bytesOf (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS><PARAM id=\"mix\" value=\"10\"/></PARAMETERS>");

    // Takes the block by value, so each case damages its own copy and the original state stays
    // intact for the next one.
    const auto flipped = [] (juce::MemoryBlock b, size_t at, char mask)
    {
        static_cast<char*> (b.getData())[at] ^= mask;
        return b;
    };
    const auto firstBytes = [] (const juce::MemoryBlock& b, size_t n) { return juce::MemoryBlock (b.getData(), n); };

    // Both kinds of file are tried under the wrong option too, since a preset is bare XML while a
    // state wraps its text in a binary header. The flips are small: mask 0x01 turns the "<" of the
    // root tag (0x3C) into "=" (0x3D). Cutting four bytes off the preset removes "ERS>" and leaves
    // the closing tag open. The oversized state has spaces filling the whole limit, so the root
    // element after them takes it over.
    std::vector<UnusableFile> cases = {
        {"random bytes", "--load-state", write ("random.state", randomBytes (2000))},
        {"truncated", "--load-state", write ("cut.state", firstBytes (state, state.getSize() / 2))},
        {"a bit flipped in the magic", "--load-state", write ("magic.state", flipped (state, 1, 0x04))},
        {"a bit flipped in the root tag", "--load-state",
         write ("markup.state", flipped (state, offsetOf (state, "<PARAMETERS"), 0x01))},
        {"a document type declaration", "--load-state",
         write ("doctype.state", stateBlock ("<!DOCTYPE PARAMETERS [<!ENTITY a \"x\">]><PARAMETERS/>"))},
        {"a bare preset given as a state", "--load-state", write ("bare.state", preset)},
        {"text past the size limit", "--load-state",
         write ("big.state",
                stateBlock (juce::String::repeatedString (" ", static_cast<int> (ombrelo::maxStateTextBytes)) +
                            "<PARAMETERS/>"))},
        {"/dev/zero", "--load-state", juce::File ("/dev/zero")},
        {"a folder", "--load-state", dir},
        {"a missing file", "--load-state", file ("missing.state")},
        {"random bytes", "--preset-file", write ("random.ombrelopreset", randomBytes (2000))},
        {"truncated", "--preset-file", write ("cut.ombrelopreset", firstBytes (preset, preset.getSize() - 4))},
        {"a document type declaration", "--preset-file",
         write ("doctype.ombrelopreset", bytesOf ("<!DOCTYPE PARAMETERS [<!ENTITY a \"x\">]><PARAMETERS/>"))},
        {"a state given as a preset", "--preset-file", write ("state.ombrelopreset", state)},
        {"another root", "--preset-file", write ("root.ombrelopreset", bytesOf ("<STATE/>"))},
        {"/dev/zero", "--preset-file", juce::File ("/dev/zero")},
    };

    // Opening a pipe for reading normally blocks until a writer appears, so a tool that simply
    // opened this path would hang. The case is added only where the file system lets a pipe be
    // created.
    const auto pipe = file ("pipe.state");
    if (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600) == 0)
        cases.push_back ({"a named pipe with no writer", "--load-state", pipe});

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.option) + " on " + c.what);
        juce::String printed;
        const int exitCode = run (
            {c.option, c.file.getFullPathName(), file ("in.wav").getFullPathName(), file ("out.wav").getFullPathName()},
            &printed);

        EXPECT_NE (exitCode, 0);
        // The option is wrapped in a juce::String because comparing two const char pointers with
        // == would compare addresses, not text.
        EXPECT_TRUE (printed.contains (juce::String (c.option) == "--load-state" ? "is not a usable state"
                                                                                 : "is not a usable preset"))
            << printed;
        EXPECT_TRUE (printed.contains (c.file.getFullPathName())) << printed;
        expectNothingWritten();
        // Clears up after a case that did write output, so one failure does not make the cases
        // after it fail as well.
        file ("out.wav").deleteFile();
    }
    pipe.deleteFile();
}

// Loads each file and has the tool save its state again in the same run. The saved state then
// shows what the tool kept from the file.
TEST_F (RenderToolFiles, UsableFilesAreTakenAndJunkInThemIsNotSavedAgain)
{
    // a state whose root carries attributes no state needs, and an entry for no parameter
    const auto junkState = stateBlock ("<PARAMETERS theme=\"night\" ombreloSelectedPresetKind=\"user\" "
                                       "ombreloSelectedPresetName=\"Mine\"><PARAM id=\"mix\" value=\"0\"/>"
                                       "<PARAM id=\"colour\" value=\"3\"/></PARAMETERS>");
    const auto junkPreset = bytesOf ("<PARAMETERS theme=\"night\"><PARAM id=\"mix\" value=\"0\" note=\"x\"/>"
                                     "</PARAMETERS>");

    const std::pair<const char*, juce::File> cases[] = {
        {"--load-state", write ("junk.state", junkState)},
        {"--preset-file", write ("junk.ombrelopreset", junkPreset)},
    };

    for (const auto& [option, f] : cases)
    {
        SCOPED_TRACE (option);
        juce::String printed;
        ASSERT_EQ (run ({option, f.getFullPathName(), "--save-state", file ("saved.state").getFullPathName(),
                         file ("in.wav").getFullPathName(), file ("out.wav").getFullPathName()},
                        &printed),
                   0)
            << printed;
        EXPECT_TRUE (file ("out.wav").existsAsFile());

        juce::MemoryBlock saved;
        ASSERT_TRUE (file ("saved.state").loadFileAsData (saved));
        // Skips the eight header bytes and leaves out the closing zero as well: of a saved file of
        // 1009 bytes, the 1000 from offset 8 are text.
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (saved.getData()) + 8,
                                                  static_cast<int> (saved.getSize()) - 9);
        // The files say "0" and the saved state says "0.0", so the value was written anew from the
        // parameter and not copied over as text.
        EXPECT_TRUE (text.contains ("id=\"mix\" value=\"0.0\"")) << text;
        EXPECT_FALSE (text.contains ("theme") || text.contains ("colour") || text.contains ("note")) << text;
        // Only the state file carries a selected preset, and that attribute must survive, unlike
        // the junk beside it. The preset file names none, so nothing may appear.
        EXPECT_EQ (text.contains ("ombreloSelectedPresetName=\"Mine\""), juce::String (option) == "--load-state");
        // Without this, the existence check of the second pass would be met by the first pass's
        // output.
        file ("out.wav").deleteFile();
    }
}
