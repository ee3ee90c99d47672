/*
 * Checks what happens to the processor's parameters and selected preset when they are saved and
 * loaded, both as a host's state block and as a preset file. Documents are put together as text by
 * document() and entry(), then either wrapped by stateBlock() and restored, or parsed into a tree
 * that goes to restoreParameterState(). Accepted input is judged by the parameter values
 * afterwards and by what the next save contains. Refused input is judged by setting unusual values
 * and a selection first and finding both unchanged. Several tests send the same text down both
 * routes, so a rule changed in one reader must hold in the other.
 */
#include "support/ScratchFolder.h"
#include "support/StateFixture.h"

#include "presets/PresetFile.h"
#include "presets/UserPresetLibrary.h"
#include "processor/SavedState.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <sys/stat.h>

using namespace ombrelo::test;
namespace ids = ombrelo::ids;
using ombrelo::test::HostLog;

namespace
{
// The root attributes go straight after the tag name, so a caller must begin them with a space.
juce::String document (const juce::String& entries, const juce::String& rootAttributes = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS" + rootAttributes + ">" + entries + "</PARAMETERS>";
}

// The value is inserted as it stands, without escaping. Tests depend on this to pass character
// references such as "&#52;" or broken entities through to the parser.
juce::String entry (const char* id, const juce::String& value)
{
    return "<PARAM id=\"" + juce::String (id) + "\" value=\"" + value + "\"/>";
}

// Leaves out the eight header bytes and the closing zero, nine bytes in total, so the block must
// be at least that long. The result is null when the text does not parse.
std::unique_ptr<juce::XmlElement> xmlOfBlock (const juce::MemoryBlock& block)
{
    return juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8,
                                                   static_cast<int> (block.getSize()) - 9));
}

// Gives the position of an id in ids::all, which tests compare with the parameter indices in a
// HostLog. That works only while the array is in the order in which the processor registers its
// parameters. An unknown id gives -1.
int indexOf (const char* id)
{
    for (int i = 0; i < static_cast<int> (std::size (ids::all)); ++i)
        if (juce::String (ids::all[static_cast<size_t> (i)]) == id)
            return i;
    return -1;
}
} // namespace

using StateBlock = ProcessorFixture;

TEST_F (StateBlock, RoundTripIntoAFreshInstanceKeepsEveryValueAndTheSelection)
{
    // Values away from the defaults are needed here: a fresh instance already has the defaults, so
    // a restore that did nothing could otherwise pass.
    setValues (processor, oddValues());
    processor.setSelectedPreset ("user", "Late Night Take");

    juce::MemoryBlock block;
    processor.getStateInformation (block);

    ombrelo::OmbreloAudioProcessor fresh;
    restore (fresh, block);

    EXPECT_EQ (allValues (fresh), allValues (processor));
    EXPECT_EQ (selection (fresh), selection (processor));
    // the selection travels in the block only, never in the live state
    EXPECT_FALSE (fresh.parameters.state.hasProperty (ombrelo::selectedPresetKindProperty));
    EXPECT_FALSE (fresh.parameters.state.hasProperty (ombrelo::selectedPresetNameProperty));
}

TEST_F (StateBlock, LayoutHasMagicLengthTextAndClosingZero)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    // Stops the test before the byte reads below if the block cannot hold a header, some text and
    // the closing zero.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    // The length field counts the text alone. The block is larger by four bytes of magic, four of
    // length and one closing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    // the framework's default text form: declaration, blank line, CR LF line ends
    EXPECT_TRUE (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes) + 8, 44)
                     .startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"));

    const auto xml = xmlOfBlock (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    EXPECT_EQ (xml->getNumAttributes(), 0); // nothing selected: no attributes at all
    // One child for each parameter, so this number has to follow when a parameter is added or
    // removed.
    EXPECT_EQ (xml->getNumChildElements(), 17);
}

// Attributes are looked up by position, so the test fixes their order as well as their names and
// values.
TEST_F (StateBlock, SelectionIsWrittenAsKindThenName)
{
    processor.setSelectedPreset ("factory", "Dotted Eighth");
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    const auto xml = xmlOfBlock (block);
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumAttributes(), 2);
    EXPECT_EQ (xml->getAttributeName (0), "ombreloSelectedPresetKind");
    EXPECT_EQ (xml->getAttributeValue (0), "factory");
    EXPECT_EQ (xml->getAttributeName (1), "ombreloSelectedPresetName");
    EXPECT_EQ (xml->getAttributeValue (1), "Dotted Eighth");
}

// The kind is matched with its case, so "Factory" does not count as "factory". The document is
// still used for its values, and the earlier selection is cleared rather than kept, since it would
// no longer describe them.
TEST_F (StateBlock, KindOtherThanFactoryOrUserRestoresValuesButClearsTheSelection)
{
    processor.setSelectedPreset ("user", "Before");
    restore (processor,
             stateBlock (document (entry (ids::time, "900.0"),
                                   " ombreloSelectedPresetKind=\"Factory\" ombreloSelectedPresetName=\"Vocal Flip\"")));

    EXPECT_FLOAT_EQ (value (ids::time), 900.0f);
    EXPECT_EQ (selection (processor), std::make_pair (juce::String(), juce::String()));
}

TEST_F (StateBlock, LowerCaseRootAndLengthBeyondTheBlockAreAccepted)
{
    const juce::String text =
        "<parameters ombreloSelectedPresetKind=\"factory\" ombreloSelectedPresetName=\"Sick Tape\">"
        "<param id=\"time\" value=\"777.0\"/></parameters>";
    // declared length far past the end, and no closing zero: only the bytes present are read
    restore (processor, stateBlock (text, 1 << 20, false));

    EXPECT_FLOAT_EQ (value (ids::time), 777.0f);
    EXPECT_EQ (selection (processor), std::make_pair (juce::String ("factory"), juce::String ("Sick Tape")));
}

// The label goes into the failure trace, so a failing entry in the table can be told from its
// neighbours.
struct RejectedBlock
{
    const char* what;
    juce::MemoryBlock block;
};

TEST_F (StateBlock, UnusableBlocksChangeNeitherParametersNorSelection)
{
    // Would set time to 900 and mix to 10 if accepted, so a damaged version that slips through
    // shows up in the values.
    const auto valid = document (entry (ids::time, "900.0") + entry (ids::mix, "10.0"));

    // Replaces only the first four bytes of its own copy, leaving length and text correct, so the
    // magic alone is the reason for refusal.
    auto withMagic = [] (const char* magic, juce::MemoryBlock b)
    {
        std::memcpy (b.getData(), magic, 4);
        return b;
    };

    // The cases go from the header inwards: size, magic, declared length, then the text. The
    // document cut short loses its last 20 bytes, which are the 13 of the closing tag and the
    // seven of 10.0"/> before it, so it ends inside an attribute. The cases with an entity, a
    // doubled attribute or a stray instruction hold otherwise plausible entries, so their
    // structure must be what gets them refused.
    const RejectedBlock cases[] = {
        {"shorter than the header", juce::MemoryBlock ("VC2!", 4)},
        {"exactly eight bytes", juce::MemoryBlock ("VC2!\x05\0\0\0", 8)},
        {"wrong magic", withMagic ("VC3!", stateBlock (valid))},
        {"magic in the other byte order", withMagic ("!2CV", stateBlock (valid))},
        {"zero length", stateBlock (valid, 0)},
        {"negative length", stateBlock (valid, -5)},
        {"text that is not XML", stateBlock ("time=900 mix=10")},
        {"another root", stateBlock ("<STATE>" + entry (ids::time, "900.0") + "</STATE>")},
        {"length cutting the document short", stateBlock (valid, static_cast<int> (valid.getNumBytesAsUTF8()) - 20)},
        {"entities that expand into themselves",
         stateBlock ("<!DOCTYPE PARAMETERS [<!ENTITY a \"??a;&\">]><PARAMETERS>" + entry (ids::time, "&a;") +
                     "</PARAMETERS>")},
        {"nesting far deeper than any state", stateBlock ("<PARAMETERS>" + juce::String::repeatedString ("<a>", 5000))},
        {"empty text", stateBlock ("")},
        {"an attribute named twice",
         stateBlock ("<PARAMETERS><PARAM id=\"feedback\" value=\"20.0\" value=\"0.0\"/></PARAMETERS>")},
        {"instruction followed by text inside an element",
         stateBlock ("<PARAMETERS>" + entry (ids::time, "900.0") + "<?x?>a</PARAMETERS>")},
        {"bytes that are not UTF-8",
         [&valid]
         {
             // Built without the closing zero so that the stray byte is the very last one in the
             // block. A decoder that trusts the lead byte 0xF0 would expect three more bytes and
             // read past the end.
             auto b = stateBlock (valid, {}, false);
             b.append ("\xf0", 1); // a character cut short right at the end of the block
             auto* header = static_cast<char*> (b.getData()) + 4;
             // The length written at first does not cover the appended byte. Only the eight header
             // bytes are subtracted here, as this block has no closing zero, so the broken
             // character lies inside the declared text.
             const auto n = static_cast<juce::uint32> (b.getSize() - 8);
             std::memcpy (header, &n, 4);
             return b;
         }()},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Values and selection are set again for every case, so a block wrongly accepted earlier
        // cannot affect the ones after it.
        setValues (processor, oddValues());
        processor.setSelectedPreset ("user", "Keep Me");
        const auto before = allValues (processor);

        restore (processor, c.block);
        expectUnchanged (before, {"user", "Keep Me"});
    }

    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (stateBlock (valid).getData(), -1);
    expectUnchanged (allValues (processor), {"user", "Keep Me"});
}

TEST_F (StateBlock, OnlyTheDeclaredLengthIsRead)
{
    // the first document ends where the declared length does; what follows is never seen
    const auto first = document (entry (ids::time, "600.0"));
    auto block = stateBlock (first + "<PARAM id=\"mix\" value=\"5.0\"/>", static_cast<int> (first.getNumBytesAsUTF8()));
    restore (processor, block);

    EXPECT_FLOAT_EQ (value (ids::time), 600.0f);
    // The extra entry would have set mix to 5. It lies past the declared end, so mix keeps its
    // starting value of 50.
    EXPECT_FLOAT_EQ (value (ids::mix), 50.0f);
}

using StateRestore = ProcessorFixture;

// A restore changes only what the document mentions, with output as the exception: if its entry is
// missing, it goes to 0 dB whatever it was before.
TEST_F (StateRestore, MissingEntriesKeepTheirValuesExceptOutput)
{
    processor.setParameterPlain (ids::mix, 80.0f);
    processor.setParameterPlain (ids::output, -12.0f);

    restore (processor, stateBlock (document (entry (ids::time, "800.0"))));

    EXPECT_FLOAT_EQ (value (ids::time), 800.0f);
    EXPECT_FLOAT_EQ (value (ids::mix), 80.0f);
    EXPECT_FLOAT_EQ (value (ids::output), 0.0f); // older states had no output level: unity

    // The second restore shows that the reset applies only to a missing entry, as a value in the
    // document is used as given.
    restore (processor, stateBlock (document (entry (ids::output, "-6.5"))));
    EXPECT_FLOAT_EQ (value (ids::output), -6.5f);
}

TEST_F (StateRestore, KeptValuesSurviveTheNextSave)
{
    // a parameter the restored document lacked must still be saved with its value
    processor.setParameterPlain (ids::mix, 80.0f);
    // Covers two kinds of gap at once: mix has no entry at all, while fade has one without a
    // value. The first keeps the 80 set above and the second falls back to its default.
    restore (processor, stateBlock (document (entry (ids::time, "800.0") + "<PARAM id=\"fade\"/>")));

    juce::MemoryBlock block;
    processor.getStateInformation (block);

    const auto xml = xmlOfBlock (block);
    ASSERT_NE (xml, nullptr);
    // An entry saved without a value would be read as the default next time, so a kept value would
    // be lost on the second load rather than the first.
    for (auto* e : xml->getChildIterator())
        EXPECT_TRUE (e->hasAttribute ("value")) << e->getStringAttribute ("id");

    ombrelo::OmbreloAudioProcessor fresh;
    // Starts from a mix other than 80 and other than the default, so the 80 checked below can only
    // have come from the saved block.
    fresh.setParameterPlain (ids::mix, 20.0f);
    restore (fresh, block);
    EXPECT_FLOAT_EQ (plainValue (fresh, ids::mix), 80.0f);
    EXPECT_FLOAT_EQ (plainValue (fresh, ids::fade), 40.0f); // an entry without a value means the default
}

// Out-of-range numbers go to the nearest limit, 4010 to 4000 and -70 to -60, and are not refused.
// In-range ones go to the nearest step, 12.3449 to 12.34. A choice index behaves the same way, so
// 9 becomes 5.
TEST_F (StateRestore, ValuesAreClampedAndSnapped)
{
    restore (processor, stateBlock (document (entry (ids::time, "4010") + entry (ids::output, "-70") +
                                              entry (ids::feedback, "12.3449") + entry (ids::division, "9"))));
    EXPECT_FLOAT_EQ (value (ids::time), 4000.0f);
    EXPECT_FLOAT_EQ (value (ids::output), -60.0f);
    EXPECT_NEAR (value (ids::feedback), 12.34f, 1e-4f);
    EXPECT_FLOAT_EQ (value (ids::division), 5.0f);
}

namespace
{
// The live state and every saved document hold one "PARAM" entry per parameter with an id and a
// value, and nothing else.
void expectOnlyParameterEntries (const juce::ValueTree& tree)
{
    EXPECT_TRUE (tree.hasType ("PARAMETERS")) << tree.getType().toString();
    EXPECT_EQ (tree.getNumProperties(), 0);
    EXPECT_EQ (tree.getNumChildren(), static_cast<int> (std::size (ids::all)));

    // The number of children alone would not notice one parameter stored twice and another
    // missing. Collecting the ids in a set does, since a duplicate makes the set smaller than
    // ids::all.
    std::set<juce::String> seen;
    for (const auto& child : tree)
    {
        EXPECT_TRUE (child.hasType ("PARAM")) << child.getType().toString();
        EXPECT_EQ (child.getNumProperties(), 2);
        EXPECT_TRUE (child.hasProperty ("value"));
        EXPECT_EQ (child.getNumChildren(), 0);
        seen.insert (child.getProperty ("id").toString());
    }
    EXPECT_EQ (seen.size(), std::size (ids::all));
}

// Each attribute starts with a space and has its own name, as in junk0="0" junk1="1". The names
// must differ because a document that repeats an attribute is refused outright.
juce::String junkAttributes (int count)
{
    juce::String text;
    for (int i = 0; i < count; ++i)
        text << " junk" << i << "=\"" << i << "\"";
    return text;
}
} // namespace

// One document carries many kinds of junk at once: unknown root attributes, an entry for no
// parameter, an extra attribute, a nested element, an entry without an id, loose text and a
// comment. The usable values around them must still be restored.
TEST_F (StateRestore, JunkIsDroppedFromTheLiveStateAndNeverSavedAgain)
{
    const auto text = "<parameters theme=\"night\"" + junkAttributes (300) +
                      " ombreloSelectedPresetKind=\"user\" ombreloSelectedPresetName=\"Mine\">" +
                      entry (ids::time, "100.0") + entry ("colour", "3.0") +
                      "<PARAM id=\"mix\" value=\"20.0\" note=\"x\"><inner id=\"spread\" value=\"1\"/></PARAM>"
                      "<OTHER id=\"fade\" value=\"60.0\"/><PARAM value=\"5.0\"/>text<!-- note -->" +
                      entry (ids::time, "700.0") + "</parameters>";

    // The same text goes in as a host state and as a preset file. The parameters must come out
    // equal, and only the selection may differ.
    for (const bool asState : {true, false})
    {
        SCOPED_TRACE (asState ? "host state" : "preset file");
        setValues (processor, oddValues());
        // Clears the selection left by the previous pass, so that the name found in the later save
        // can only come from this document.
        processor.setSelectedPreset ({}, {});

        if (asState)
        {
            restore (processor, stateBlock (text));
        }
        else
        {
            const auto tree = ombrelo::parsePresetText (text);
            ASSERT_TRUE (tree.has_value());
            processor.restoreParameterState (*tree);
        }

        // of two entries for one parameter the later one counts; the tag of an entry is not examined
        EXPECT_FLOAT_EQ (value (ids::time), 700.0f);
        EXPECT_FLOAT_EQ (value (ids::mix), 20.0f);
        EXPECT_FLOAT_EQ (value (ids::fade), 60.0f);
        // The only mention of spread is nested inside another entry, where it is not looked for,
        // so the parameter keeps the value set at the start.
        EXPECT_FLOAT_EQ (value (ids::spread), oddValues().at ("spread"));
        expectOnlyParameterEntries (processor.parameters.state);

        juce::MemoryBlock block;
        processor.getStateInformation (block);
        const auto xml = xmlOfBlock (block);
        ASSERT_NE (xml, nullptr);
        auto saved = juce::ValueTree::fromXml (*xml);
        // A host state restores its selection, while the same attributes in a preset file are
        // ignored, so that route saves no name.
        EXPECT_EQ (saved[ombrelo::selectedPresetNameProperty].toString(), asState ? "Mine" : "");
        // The selection is the one thing a saved root may carry besides its entries. Once it is
        // taken off, the document must meet the same rule as the live state.
        saved.removeProperty (ombrelo::selectedPresetKindProperty, nullptr);
        saved.removeProperty (ombrelo::selectedPresetNameProperty, nullptr);
        expectOnlyParameterEntries (saved);
    }
}

// A host can write any normalised number, even to a switch, so the raw value and the stored value
// it snaps to may differ.
struct HeldValueCase
{
    const char* id;
    float savedRaw, hostRaw; // normalised values the host wrote before the save and before the restore
};

// Restoring must also correct the normalised value that the parameter reports. If freeze is saved
// as off and the host then writes 0.48, it is still off, yet it must report 0 after the restore
// and not 0.48.
TEST_F (StateRestore, SwitchesAndChoicesReportExactlyTheirStoredValue)
{
    const HeldValueCase cases[] = {
        {ids::freeze, 0.03f, 0.48f}, // off both times: the framework skips the restore
        {ids::sync, 0.97f, 0.6f},    // on both times
        {ids::dotted, 0.03f, 0.97f}, // the restore changes it
        {ids::division, 0.41f, 0.45f}, {ids::octaveMode, 0.9f, 0.8f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* p = processor.parameters.getParameter (c.id);
        p->setValueNotifyingHost (c.savedRaw);
        const float stored = value (c.id);
        juce::MemoryBlock block;
        processor.getStateInformation (block);

        p->setValueNotifyingHost (c.hostRaw);
        const float reportedBefore = p->getValue();
        // The log is attached only around the restore, so the host's own writes above are not
        // mistaken for notifications.
        HostLog log;
        processor.addListener (&log);
        restore (processor, block);
        processor.removeListener (&log);

        EXPECT_EQ (value (c.id), stored);
        // Compared exactly: the reported value has to be the one that belongs to the stored
        // setting, with no remainder of what the host wrote.
        EXPECT_EQ (p->getValue(), p->convertTo0to1 (stored));
        // A host shows the last value it was told. If the restore moves the reported value, a
        // write for this parameter must be in the log, or the host would go on showing the old
        // one.
        if (reportedBefore != p->getValue())
        {
            EXPECT_NE (std::find (log.writes.begin(), log.writes.end(), indexOf (c.id)), log.writes.end())
                << "the host was not told";
        }
    }
}

// Some of these texts spell out a non-finite value and others only overflow into one: -1e40 is an
// ordinary number but lies beyond the range of a float. All of them give the parameter's default,
// not the nearest limit, so 1e999 sets time to 500 and not to 4000.
TEST_F (StateRestore, NonFiniteValuesTakeTheDefault)
{
    for (const char* text : {"nan", "NaN", "inf", "-inf", "1e999", "-1e40", "2e777777777777777777777"})
    {
        SCOPED_TRACE (text);
        setValues (processor, oddValues());
        const auto xml = document (entry (ids::time, text) + entry (ids::feedback, text) + entry (ids::output, text));

        restore (processor, stateBlock (xml));
        EXPECT_FLOAT_EQ (value (ids::time), 500.0f);
        EXPECT_FLOAT_EQ (value (ids::feedback), 35.0f);
        EXPECT_FLOAT_EQ (value (ids::output), 0.0f);
        // Mix is not in the document, so it shows that the fallback reaches only the entries with
        // an unusable value.
        EXPECT_FLOAT_EQ (value (ids::mix), oddValues().at ("mix"));

        // a preset file goes the same way
        setValues (processor, oddValues());
        const auto tree = ombrelo::parsePresetText (xml);
        ASSERT_TRUE (tree.has_value());
        processor.restoreParameterState (*tree);
        EXPECT_FLOAT_EQ (value (ids::time), 500.0f);
        EXPECT_FLOAT_EQ (value (ids::feedback), 35.0f);

        // Looks at all parameters, so a non-finite number that ended up in one the document never
        // named would be found too.
        for (const auto& [id, v] : allValues (processor))
            EXPECT_TRUE (std::isfinite (v)) << id;
    }
}

// Numbers must be read from their whole text, however long, and not from a shortened piece of it.
// A mix that cannot be read as a number becomes 0, unlike the non-finite values above, which take
// the default.
TEST_F (StateRestore, ValueTextsOfAnyLengthReadAsTheirNumber)
{
    const auto run = [] (const char* text, int times) { return juce::String::repeatedString (text, times); };
    // Digits and exponent have to be weighed together. A 1 with 20000 zeros and e-19999 is
    // 10^(20000-19999) = 10. In the same way, 25 after "0." and 20000 zeros stands for 25 x
    // 10^-20002, and e20002 brings it back to 25. The last text is 12.3456 and so on, which snaps
    // to 12.35.
    const std::pair<juce::String, float> cases[] = {
        {"11." + run ("1", 20000), 11.11f},            // 11.11 after snapping to the step
        {run ("0", 20000) + "42.5", 42.5f},            // leading zeros
        {"1" + run ("0", 20000) + "e-19999", 10.0f},   // digits past a float's precision still count
        {"0." + run ("0", 20000) + "25e20002", 25.0f}, // zeros after the point shift the exponent
        {"33e" + run ("0", 20000) + "1", 100.0f},      // 330, clamped
        {"3e-" + run ("9", 20000), 0.0f},              // a long exponent saturates
        {" +12.5e1xyz", 100.0f},                       // 125, clamped; trailing text is ignored
        {"-.5e2", 0.0f},                               // -50, clamped
        {"abc", 0.0f},                                 // no number: zero
        {"." + run ("9", 30) + "e2", 100.0f},          // rounds up to 100
        {"1.2345678901234567890123456789012345678901234567890e1", 12.35f},
    };

    for (const auto& [text, expected] : cases)
    {
        // Shortened because some of these texts are 20000 characters long and would swamp the
        // failure message.
        SCOPED_TRACE (text.substring (0, 40));
        setValues (processor, oddValues());
        restore (processor, stateBlock (document (entry (ids::mix, text))));
        EXPECT_FLOAT_EQ (value (ids::mix), expected);
    }
}

// The text goes in by both routes, and the accepted flag must hold for both of them.
struct HostileCase
{
    const char* what;
    juce::String text;
    bool accepted; // with mix at 42
};

// Each limit is tried from both sides: a document near or at it must load, and one beyond it must
// change nothing.
TEST_F (StateBlock, DocumentsBuiltToStallTheReaderAreReadOrRefused)
{
    const auto references = [] (int count) { return juce::String::repeatedString ("&amp;", count); };
    // Puts the junk around a working mix entry of 42, so acceptance is visible in the value and
    // refusal can only be due to the junk.
    const auto withMix = [] (const juce::String& rootAttributes = {}, const juce::String& more = {})
    { return document (entry (ids::mix, "42") + more, rootAttributes); };
    // our documents use about forty "=" signs of their own
    const int junkAllowed = ombrelo::maxAttributeCount - 40;

    // The limits apply to the text as written: equals signs count even inside a quoted value,
    // where they are not attributes. Being odd is not a reason for refusal, so 200000 characters
    // of junk pass, and so does 42 spelt as the references 52 and 50, the codes of "4" and "2".
    // The padded texts are plain ASCII, so a length in characters is also one in bytes.
    const HostileCase cases[] = {
        {"junk attributes up to the limit", withMix (junkAttributes (junkAllowed)), true},
        {"more attributes than any preset has", withMix (junkAttributes (ombrelo::maxAttributeCount)), false},
        {"equals signs past the limit inside one value",
         withMix (" note=\"" + juce::String::repeatedString ("=", ombrelo::maxAttributeCount) + "\""), false},
        {"character references up to the limit",
         withMix (" note=\"" + references (ombrelo::maxReferenceCount - 10) + "\""), true},
        {"a value spelt with references", document (entry (ids::mix, "&#52;&#50;")), true},
        {"more character references than any preset has",
         withMix (" note=\"" + references (ombrelo::maxReferenceCount + 1) + "\""), false},
        {"a long junk value", withMix (" note=\"" + juce::String::repeatedString ("x", 200000) + "\""), true},
        {"text at the size limit", withMix().paddedRight (' ', static_cast<int> (ombrelo::maxStateTextBytes)), true},
        {"text past the size limit", withMix().paddedRight (' ', static_cast<int> (ombrelo::maxStateTextBytes) + 1),
         false},
    };

    for (const auto& c : cases)
    {
        for (const bool asState : {true, false})
        {
            SCOPED_TRACE (juce::String (c.what) + (asState ? " as a host state" : " as a preset file"));
            setValues (processor, oddValues());
            processor.setSelectedPreset ("user", "Keep Me");
            const auto before = allValues (processor);

            // Both routes end in the same checks. When the preset parser refuses the text there is
            // no tree, so nothing is restored and the processor must still be as it was set up.
            if (asState)
            {
                restore (processor, stateBlock (c.text));
            }
            else if (const auto tree = ombrelo::parsePresetData (c.text.toRawUTF8(), c.text.getNumBytesAsUTF8()))
            {
                processor.restoreParameterState (*tree);
            }

            if (c.accepted)
            {
                EXPECT_FLOAT_EQ (value (ids::mix), 42.0f);
                expectOnlyParameterEntries (processor.parameters.state);
            }
            else
            {
                expectUnchanged (before, {"user", "Keep Me"});
            }
        }
    }
}

// The entries of an older document and the three octave levels, in percent, that they should turn
// into.
struct MigrationCase
{
    const char* what;
    juce::String entries;
    float low, normal, high;
};

// An older document has a mode and one blend instead of three levels. The blend moves along a
// quarter circle: normal gets the cosine, and the octave chosen by the mode gets the sine. Down
// with blend 25 is an angle of 22.5 degrees, giving normal 92.39 and low 38.27. At blend 50 both
// levels are 70.71, so their squares always add up to the same total.
TEST_F (StateRestore, OlderOctaveSettingsBecomeTheThreeLevels)
{
    auto legacy = [] (const char* mode, const char* blend)
    { return entry (ids::octaveMode, mode) + entry (ids::octaveBlend, blend); };

    // The levels in a document count only if all three are there. With just low 40 and normal 60
    // present, both are dropped and mode 1 with blend 50 decides. A blend of 250 is first clamped
    // to 100. Without any octave entries the current mode 2 and blend 30 are used, an angle of 27
    // degrees, which gives 89.10 and 45.40.
    const MigrationCase cases[] = {
        {"up, half blend", legacy ("1", "50"), 0.0f, 70.71f, 70.71f},
        {"up, no blend", legacy ("1", "0"), 0.0f, 100.0f, 0.0f},
        {"up, full blend", legacy ("1", "100"), 0.0f, 0.0f, 100.0f},
        {"down, full blend", legacy ("2", "100"), 100.0f, 0.0f, 0.0f},
        {"down, quarter blend", legacy ("2", "25"), 38.27f, 92.39f, 0.0f},
        {"down, blend above the range", legacy ("2", "250"), 100.0f, 0.0f, 0.0f},
        {"off, any blend", legacy ("0", "37"), 0.0f, 100.0f, 0.0f},
        {"off, no blend", legacy ("0", "0"), 0.0f, 100.0f, 0.0f},
        {"only two levels present", legacy ("1", "50") + entry (ids::octaveLow, "40") + entry (ids::octaveNormal, "60"),
         0.0f, 70.71f, 70.71f},
        {"all three levels present",
         legacy ("1", "50") + entry (ids::octaveLow, "10") + entry (ids::octaveNormal, "20") +
             entry (ids::octaveHigh, "30"),
         10.0f, 20.0f, 30.0f},
        // no legacy entries: the instance's own pair (mode 2, blend 30) decides
        {"no legacy entries", entry (ids::time, "600"), 45.40f, 89.10f, 0.0f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The starting levels differ from every expected result, so a migration that left any
        // level alone would be noticed.
        setValues (processor, oddValues()); // octave levels 11, 22, 33; mode 2 ("Oct Down"), blend 30

        restore (processor, stateBlock (document (c.entries)));

        EXPECT_NEAR (value (ids::octaveLow), c.low, 1e-3f);
        EXPECT_NEAR (value (ids::octaveNormal), c.normal, 1e-3f);
        EXPECT_NEAR (value (ids::octaveHigh), c.high, 1e-3f);
        EXPECT_FLOAT_EQ (value (ids::output), 0.0f); // none of these documents has an output entry
    }
}

// The host hears of each migrated value as a plain write. A gesture would look to it like the user
// moving a control, which hosts may record as automation.
TEST_F (StateRestore, MigrationWritesEachParameterOnceWithoutGestures)
{
    setValues (processor, oddValues());
    HostLog log;
    // Attached after the starting values are set, so the log holds only what the restore itself
    // writes.
    processor.addListener (&log);

    restore (processor, stateBlock (document (entry (ids::octaveMode, "1") + entry (ids::octaveBlend, "50"))));
    processor.removeListener (&log);

    // after the replace: output, then the three levels in order, one write each
    ASSERT_GE (log.writes.size(), 4u);
    // Only the last four writes are compared, because replacing the state may notify the host
    // about other parameters first. The size check above keeps end() - 4 inside the log.
    const std::vector<int> tail (log.writes.end() - 4, log.writes.end());
    EXPECT_EQ (tail, (std::vector<int>{indexOf (ids::output), indexOf (ids::octaveLow), indexOf (ids::octaveNormal),
                                       indexOf (ids::octaveHigh)}));
    EXPECT_EQ (log.gestures, 0);
}

using StatePresetFile = ProcessorFixture;

namespace
{
// The two ways a preset file is read: the file reader itself, and the user library's load that
// the preset bar uses. Both take and refuse the same files.
using PresetReader = std::optional<juce::ValueTree> (*) (const juce::File&);
// Plain function pointers let both readers run through the same loops, with the name kept for the
// failure trace. A test that goes through this table holds for the preset bar and the file reader
// alike.
const std::pair<const char*, PresetReader> presetReaders[] = {
    {"readPresetFile", [] (const juce::File& f) { return ombrelo::readPresetFile (f); }},
    {"UserPresetLibrary::load", &ombrelo::UserPresetLibrary::load},
};

// the text padded with trailing white space to exactly `size` bytes
juce::String padded (const juce::String& text, juce::int64 size)
{
    // Counts bytes rather than characters because the size cap is in bytes. The text must not
    // already be longer than the size asked for.
    return text + juce::String::repeatedString (
                      " ", static_cast<int> (size - static_cast<juce::int64> (text.getNumBytesAsUTF8())));
}
} // namespace

// A preset holds sound settings only. The processor has a selection when the text is made, and
// none of it may end up in the file.
TEST_F (StatePresetFile, WrittenPresetReadsBackWithoutSelection)
{
    setValues (processor, oddValues());
    processor.setSelectedPreset ("user", "Mine");
    const auto text = ombrelo::createPresetText (processor.parameters.copyState());

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS>"));
    EXPECT_FALSE (text.contains ("ombreloSelected"));

    ScratchFolder folder;
    const auto tree = ombrelo::readPresetFile (folder.write ("Mine.ombrelopreset", text));
    ASSERT_TRUE (tree.has_value());

    // Restored into a new instance, since the original already has these values and would match
    // even if the file were empty.
    ombrelo::OmbreloAudioProcessor fresh;
    fresh.restoreParameterState (*tree);
    EXPECT_EQ (allValues (fresh), allValues (processor));
}

// The names in the files belong to factory presets. If they were kept, loading a shared file could
// make the processor claim a factory preset that does not match its values.
TEST_F (StatePresetFile, SelectionAttributesInAFileAreDropped)
{
    ScratchFolder folder;
    const juce::File files[] = {
        folder.write ("x.ombrelopreset",
                      document (entry (ids::time, "650"),
                                " ombreloSelectedPresetKind=\"factory\" ombreloSelectedPresetName=\"Sick Tape\"")),
        folder.write ("Shared.ombrelopreset",
                      "<PARAMETERS ombreloSelectedPresetKind=\"factory\" ombreloSelectedPresetName=\"Vocal Flip\">"
                      "<PARAM id=\"time\" value=\"900.0\"/></PARAMETERS>"),
    };
    for (const auto& [reader, read] : presetReaders)
        for (const auto& file : files)
        {
            SCOPED_TRACE (juce::String (reader) + " " + file.getFileName());
            const auto tree = read (file);
            ASSERT_TRUE (tree.has_value());
            EXPECT_FALSE (tree->hasProperty (ombrelo::selectedPresetKindProperty));
            EXPECT_FALSE (tree->hasProperty (ombrelo::selectedPresetNameProperty));
            // Stronger than the two checks above: the root must carry no properties at all.
            EXPECT_EQ (tree->getNumProperties(), 0);
        }
}

// Pins the tolerated variations: no XML declaration, a lower-case root, a byte-order mark in
// front, and a size exactly at the cap. One byte more is refused in the test below.
TEST_F (StatePresetFile, AcceptedFiles)
{
    ScratchFolder folder;
    const auto valid = document (entry (ids::time, "650"));

    const std::pair<const char*, juce::String> cases[] = {
        {"plain document", "<PARAMETERS><PARAM id=\"time\" value=\"650.0\"/></PARAMETERS>"},
        {"lower-case root", "<parameters><PARAM id=\"time\" value=\"650\"/></parameters>"},
        {"byte-order mark", juce::String::fromUTF8 ("\xef\xbb\xbf") + valid},
        {"exactly at the size cap", padded (valid, ombrelo::maxPresetFileBytes)},
    };

    for (const auto& [reader, read] : presetReaders)
        for (const auto& [what, text] : cases)
        {
            SCOPED_TRACE (juce::String (reader) + ": " + what);
            const auto f = folder.write ("p.ombrelopreset", text);
            const auto tree = read (f);
            ASSERT_TRUE (tree.has_value());
            processor.restoreParameterState (*tree);
            EXPECT_FLOAT_EQ (value (ids::time), 650.0f);
            // Moves time away from 650 again, so the next case has to load its file to pass.
            processor.setParameterPlain (ids::time, 500.0f);
        }
}

// Each reader must return nothing for each of these files, and must do so without hanging or
// waiting.
TEST_F (StatePresetFile, UnusableFilesChangeNothing)
{
    ScratchFolder folder;
    const auto valid = document (entry (ids::time, "650"));
    const auto dir = folder.dir;

    // Entities and document types that point at /dev/zero would make a parser that resolves them
    // read without end. The documents cut short at different places each leave the parser inside
    // an open construct when the text runs out. The deep nesting has 200000 open tags, enough to
    // exhaust the stack of a parser that recurses into each one.
    std::vector<std::pair<const char*, juce::File>> cases = {
        {"missing file", dir.getChildFile ("nothing.ombrelopreset")},
        {"empty file", folder.write ("empty.ombrelopreset", {})},
        {"not XML", folder.write ("text.ombrelopreset", "time = 650")},
        {"another root", folder.write ("root.ombrelopreset", "<STATE>" + entry (ids::time, "650") + "</STATE>")},
        {"one byte over the size cap",
         folder.write ("big.ombrelopreset", padded (valid, ombrelo::maxPresetFileBytes + 1))},
        {"three megabytes", folder.write ("huge.ombrelopreset", padded (valid, 3 * 1024 * 1024))},
        {"external entity naming /dev/zero",
         folder.write ("entity.ombrelopreset", "<?xml version=\"1.0\"?><!DOCTYPE PARAMETERS [<!ENTITY z SYSTEM "
                                               "\"/dev/zero\">]><PARAMETERS>" +
                                                   entry (ids::time, "&z;") + "</PARAMETERS>")},
        {"external document type naming /dev/zero",
         folder.write ("dtd.ombrelopreset", "<!DOCTYPE PARAMETERS SYSTEM \"/dev/zero\"><PARAMETERS>" +
                                                entry (ids::time, "&z;") + "</PARAMETERS>")},
        {"parameter entity naming /dev/zero",
         folder.write ("pe.ombrelopreset",
                       "<!DOCTYPE PARAMETERS [<!ENTITY % z SYSTEM \"/dev/zero\"> %z;]><PARAMETERS>" +
                           entry (ids::time, "&z;") + "</PARAMETERS>")},
        {"instruction followed by text inside an element",
         folder.write ("pi.ombrelopreset", "<PARAMETERS>" + entry (ids::time, "650") + "<?x?>a</PARAMETERS>")},
        {"closing tag cut short", folder.write ("cut.ombrelopreset", "<PARAMETERS>" + entry (ids::time, "650") + "</")},
        {"attribute cut short", folder.write ("attribute.ombrelopreset", "<PARAMETERS><PARAM id=\"time\" val")},
        {"entity naming /dev/zero as the whole content",
         folder.write ("bare-entity.ombrelopreset",
                       "<!DOCTYPE x [<!ENTITY e SYSTEM \"/dev/zero\">]><PARAMETERS>&e;</PARAMETERS>")},
        {"comment left open",
         folder.write ("comment.ombrelopreset", "<PARAMETERS>" + entry (ids::time, "650") + "<!-- ")},
        {"deep nesting",
         folder.write ("deep.ombrelopreset", "<PARAMETERS>" + juce::String::repeatedString ("<a>", 200000))},
    };

    auto subdir = dir.getChildFile ("folder.ombrelopreset");
    subdir.createDirectory();
    // Has the right file ending but is a folder, so the name alone must not decide whether
    // something is read.
    cases.push_back ({"directory", subdir});

    auto broken = dir.getChildFile ("broken.ombrelopreset");
    // The file the method is called on is the target and the argument is the link to create.
    // Nothing named "gone" exists, so the link leads nowhere.
    dir.getChildFile ("gone").createSymbolicLink (broken, true);
    cases.push_back ({"broken link", broken});

    auto device = dir.getChildFile ("zero.ombrelopreset");
    // A device has no meaningful size and this one never reaches its end, so checking the file
    // size beforehand does not limit how much is read.
    juce::File ("/dev/zero").createSymbolicLink (device, true);
    cases.push_back ({"link to /dev/zero", device});

    auto pipe = dir.getChildFile ("pipe.ombrelopreset");
    // Opening a pipe that has no writer blocks the caller, which in the plug-in would freeze
    // whatever thread loads the preset. The case is left out where a pipe cannot be created.
    if (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600) == 0)
        cases.push_back ({"named pipe with no writer", pipe});

    // Set once for all cases, since none of them may change anything. After a wrongly accepted
    // file, the cases that follow would therefore fail as well.
    setValues (processor, oddValues());
    processor.setSelectedPreset ("user", "Keep Me");
    const auto before = allValues (processor);

    for (const auto& [reader, read] : presetReaders)
        for (const auto& [what, file] : cases)
        {
            SCOPED_TRACE (juce::String (reader) + ": " + what);
            const auto tree = read (file);
            EXPECT_FALSE (tree.has_value());
            // Reached only when a file was wrongly accepted. Applying its tree as a real load
            // would makes the failure also show which values it would have changed.
            if (tree)
                processor.restoreParameterState (*tree);
            expectUnchanged (before, {"user", "Keep Me"});
        }
}
