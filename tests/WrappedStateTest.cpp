/*
 * Holds the decoder of the framework's base64 state text to two sides of one contract: text the
 * framework wrote comes back as the same bytes, and text whose count or body is off gives an empty
 * result. The last test goes a level higher, sending one parameter document through both a state
 * restore and a preset read, since binary attributes can arrive by either route.
 */
#include "support/ScratchFolder.h"
#include "support/StateFixture.h"

#include "presets/PresetFile.h"
#include "processor/WrappedState.h"

using namespace ombrelo::test;
namespace ids = ombrelo::ids;

namespace
{
// The inner text goes in unescaped, so it has to be well-formed markup already.
juce::String entries (const juce::String& inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMETERS>" + inner + "</PARAMETERS>";
}
} // namespace

using StateText = ProcessorFixture;

TEST_F (StateText, DecodesWhatTheFrameworkEncodes)
{
    setValues (processor, oddValues());
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    // every length of tail: the last character carries two, four or six bits
    for (size_t cut : {size_t{0}, size_t{1}, size_t{2}})
    {
        // Three sizes in a row cover the three remainders of division by 3, whatever the block's
        // length. The subtraction is unsigned, so the block must hold at least two bytes.
        const juce::MemoryBlock b (block.getData(), block.getSize() - cut);
        SCOPED_TRACE (b.getSize());
        const auto decoded = ombrelo::decodeStateText (b.toBase64Encoding());
        ASSERT_TRUE (decoded.has_value());
        EXPECT_EQ (*decoded, b);
    }
}

TEST_F (StateText, DamagedCountsAndBodiesAreRefused)
{
    const juce::MemoryBlock five ("abcde", 5);
    const auto good = five.toBase64Encoding(); // "5." and seven characters
    // The undamaged text has to decode first, so that a refusal below can be put down to the
    // damage.
    ASSERT_TRUE (ombrelo::decodeStateText (good).has_value());
    // The body is taken without its dot. Five bytes are 40 bits, and at six bits a character that
    // takes seven characters, while a count of 4 needs six.
    const auto body = good.fromFirstOccurrenceOf (".", false, false);

    const std::pair<const char*, juce::String> cases[] = {
        {"negative count", "-1.AAAAAAAA"},
        {"negative count with a matching body", "-5." + body},
        {"count with a plus sign", "+5." + body},
        {"count after white space", " 5." + body},
        {"count in other digits", juce::String (juce::CharPointer_UTF8 ("\xd9\xa5.")) + body},
        {"zero count", "0."},
        {"count past the largest block", juce::String (ombrelo::maxWrappedStateBytes + 1) + "." + body},
        {"count past 64 bits", "99999999999999999999999." + body},
        {"no dot", "5" + body},
        {"no count", "." + body},
        {"empty text", ""},
        {"a character short", "5." + body.dropLastCharacters (1)},
        {"a character over", "5." + body + "A"},
        {"a character outside the table", "5." + body.replaceSection (3, 1, "=")},
        {"the body of another count", "4." + body},
    };

    for (const auto& [what, text] : cases)
    {
        SCOPED_TRACE (what);
        EXPECT_FALSE (ombrelo::decodeStateText (text).has_value()) << text;
    }
}

// The framework reads an attribute named "base64:NAME" as binary data of the size its text begins
// with; such an attribute in a state or a preset once aborted the plug-in.
TEST_F (StateText, BinaryAttributesInStatesAndPresetsAreDropped)
{
    const auto text = entries ("<PARAM id=\"time\" value=\"900.0\"/>"
                               "<PARAM id=\"mix\" base64:value=\"-1.AAAAAAAA\" base64:x=\"4000000000.A\"/>"
                               "<PARAM id=\"feedback\" value=\"10.0\" base64:value=\"5.AAAAAAA\"/>");
    setValues (processor, oddValues());
    restore (processor, stateBlock (text));

    EXPECT_FLOAT_EQ (value (ids::time), 900.0f);
    EXPECT_FLOAT_EQ (value (ids::mix), 50.0f); // an entry without a value stands for the default
    EXPECT_FLOAT_EQ (value (ids::feedback), 10.0f);

    ScratchFolder folder;
    const auto tree = ombrelo::readPresetFile (folder.write ("b.ombrelopreset", text));
    ASSERT_TRUE (tree.has_value());
    // Children keep the order of the document, so 1 is the mix entry and 2 the feedback entry.
    EXPECT_FALSE (tree->getChild (1).hasProperty ("value"));
    EXPECT_EQ (tree->getChild (2).getProperty ("value").toString(), "10.0");
}
