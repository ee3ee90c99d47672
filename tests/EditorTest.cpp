/*
 * Checks the plug-in editor through its child bounds, the pixels it paints into images in memory
 * and the areas it asks to have repainted. EditorTestAccess reaches the private controls, and the
 * EditorTest fixture supplies a processor and editors over flat grey artwork. For animation,
 * Screen plays the window: a test changes a parameter, fires a tick, paints only the requested
 * areas and compares the result with a new editor's full paint, so a missing repaint request shows
 * as a pixel difference. The last tests call the look-and-feel classes directly. JUCE must be
 * initialised before components are created.
 */
#include "editor/PluginEditor.h"
#include "presets/FactoryPresets.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using Editor = ombrelo::OmbreloAudioProcessorEditor;

// Reaches the editor's private controls by name, in the order the layout places them.
struct EditorTestAccess
{
    // Borrows the component from the editor, so an entry is good only while that editor lives.
    struct Named
    {
        const char* name;
        juce::Component* component;
    };

    // The order is part of the contract: the test at artwork size pairs this list with its
    // rectangles by index. The layout cases look entries up by name instead, so a control added
    // here needs a rectangle there too.
    static std::vector<Named> placedChildren (Editor& e)
    {
        return {{"time", &e.knobs[0]},
                {"feedback", &e.knobs[1]},
                {"fade", &e.knobs[2]},
                {"age", &e.knobs[3]},
                {"spread", &e.knobs[4]},
                {"mix", &e.knobs[5]},
                {"output", &e.outputKnob},
                {"old", &e.oldKnob},
                {"octaveLow", &e.octaveSliders[0]},
                {"octaveNormal", &e.octaveSliders[1]},
                {"octaveHigh", &e.octaveSliders[2]},
                {"freezeToggle", &e.freezeToggle},
                {"syncToggle", &e.syncToggle},
                {"previous", &e.presetBar.previousPresetButton},
                {"presetBox", &e.presetBar.presetBox},
                {"next", &e.presetBar.nextPresetButton},
                {"save", &e.presetBar.savePresetButton},
                {"delete", &e.presetBar.deletePresetButton}};
    }

    // Controls bottom to top, in the order they are added.
    static std::vector<juce::Component*> controlStackingOrder (Editor& e)
    {
        std::vector<juce::Component*> order;
        for (auto& k : e.knobs)
            order.push_back (&k);
        // The stacking order differs from placedChildren: the old knob comes before the output
        // knob here, and the preset box before its two arrows.
        order.push_back (&e.oldKnob);
        order.push_back (&e.outputKnob);
        for (auto& s : e.octaveSliders)
            order.push_back (&s);
        // The element type is spelled out because the braces mix pointers to toggles, a combo box
        // and text buttons, from which no common type can be deduced.
        for (juce::Component* c : std::initializer_list<juce::Component*>{
                 &e.freezeToggle, &e.syncToggle, &e.presetBar.presetBox, &e.presetBar.previousPresetButton,
                 &e.presetBar.nextPresetButton, &e.presetBar.savePresetButton, &e.presetBar.deletePresetButton})
            order.push_back (c);
        return order;
    }

    // Finds the slider that shows a parameter. Callers pass one of the eleven slider parameter
    // IDs; what no comparison picks out, octaveHigh among them, ends at the third octave slider.
    static juce::Slider& slider (Editor& e, const juce::String& parameterID)
    {
        // The place in this list is the index into knobs: "age" is fourth, so it yields knobs[3].
        // The list has to keep the order of that array.
        const char* ids[] = {"time", "feedback", "fade", "age", "spread", "mix"};
        for (int i = 0; i < 6; ++i)
            if (parameterID == ids[i])
                return e.knobs[(size_t)i];
        if (parameterID == "ageMotion")
            return e.oldKnob;
        if (parameterID == "output")
            return e.outputKnob;
        if (parameterID == "octaveLow")
            return e.octaveSliders[0];
        if (parameterID == "octaveNormal")
            return e.octaveSliders[1];
        return e.octaveSliders[2];
    }

    static juce::ToggleButton& freezeToggle (Editor& e) { return e.freezeToggle; }
    static juce::ComboBox& presetBox (Editor& e) { return e.presetBar.presetBox; }
    static juce::TextButton& deleteButton (Editor& e) { return e.presetBar.deletePresetButton; }

    // A timer tick of an editor whose window is on screen (these editors have none).
    static void tick (Editor& e)
    {
        // The probe answers in place of a real window, and the timer callback is called directly,
        // so a frame happens exactly where a test asks for one. Only the fourth field differs from
        // the state in tickUnmapped.
        e.reels.setVisibilityProbe ([] { return ombrelo::WindowState{true, true, false, true, false}; });
        e.reels.timerFired (juce::Time::getMillisecondCounterHiRes());
    }
    // A timer tick of an editor whose window has been unmapped.
    static void tickUnmapped (Editor& e)
    {
        e.reels.setVisibilityProbe ([] { return ombrelo::WindowState{true, true, false, false, false}; });
        e.reels.timerFired (juce::Time::getMillisecondCounterHiRes());
    }
    // Returns copies, so a pair taken before a tick can be compared with one taken after it.
    static std::pair<float, float> reelAngles (Editor& e) { return {e.reels.leftAngle(), e.reels.rightAngle()}; }
};

namespace
{
// At this size one editor pixel is one artwork pixel, so tests can use artwork coordinates as they
// stand. At 1200 x 800 the same coordinates are multiplied by 1200 / 1536 = 0.78125.
constexpr int fullWidth = 1536, fullHeight = 1024;
// 128 in each colour channel, the level that isGrey and the blue share in the doodle test measure
// from.
const juce::Colour grey (0xff808080);

juce::Image solidImage (int w, int h, juce::Colour colour)
{
    // The pixels are not zeroed on creation, since clear fills every one of them on the next line.
    juce::Image image (juce::Image::ARGB, w, h, false);
    image.clear (image.getBounds(), colour);
    return image;
}

// Flat artwork: every pixel the editor paints stands out against it.
Editor::ArtworkImages greyArtwork()
{
    // Sets the background only; the test that needs a doodle cleanup picture adds its own.
    Editor::ArtworkImages art;
    art.background = solidImage (fullWidth, fullHeight, grey);
    return art;
}

juce::Image snapshot (Editor& e)
{
    // A scale of 1 keeps one image pixel per editor pixel, so getPixelAt takes editor coordinates
    // directly.
    return e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
}

bool isDark (juce::Colour c)
{
    return c.getRed() < 50 && c.getGreen() < 50 && c.getBlue() < 50;
}
bool isGrey (juce::Colour c)
{
    // Accepts red and blue from 123 to 133. Green is left out: a lit orange lamp already drives
    // red above 220 and blue below 90, so these two channels tell lit from unlit.
    return std::abs (c.getRed() - 128) < 6 && std::abs (c.getBlue() - 128) < 6;
}
bool isLitOrange (juce::Colour c)
{
    return c.getRed() > 220 && c.getGreen() > 90 && c.getBlue() < 90;
}
bool isOrangeText (juce::Colour c)
{
    // The failure panel 0xff5b1010 has a red of only 91 and fails this, so a count of matching
    // pixels counts glyphs and not the panel behind them.
    return c.getRed() > 200 && c.getGreen() > 110 && c.getBlue() < 80;
}

// The largest difference of any channel between two pictures of the same size.
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    // A result of 0 means the pictures are identical pixel for pixel. The loops run over the size
    // of a, so b has to have that size too. The channel differences are computed as int, so 0
    // minus 255 is -255 and counts as 255 instead of wrapping round to 1.
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            for (auto d : {p.getRed() - q.getRed(), p.getGreen() - q.getGreen(), p.getBlue() - q.getBlue(),
                           p.getAlpha() - q.getAlpha()})
                largest = juce::jmax (largest, std::abs (d));
        }
    return largest;
}

// Stands in for the window around the editor: collects what the editor and its controls ask to
// have repainted, and paints just that into a picture kept from frame to frame, as a window's
// back buffer is.
class Screen
{
public:
    // Borrows the editor, which must outlive this object, and paints it once in full. From then on
    // the picture changes only where something asked to be repainted.
    explicit Screen (Editor& e) : editor (e), picture (juce::Image::ARGB, e.getWidth(), e.getHeight(), true)
    {
        window.setBounds (e.getLocalBounds());
        // JUCE drops repaint requests of a component that is not visible, so without this the log
        // would stay empty and tests that expect no repaint would pass for the wrong reason.
        window.setVisible (true);
        window.addAndMakeVisible (editor);
        window.setCachedComponentImage (log = new RepaintLog());
        paint (editor.getLocalBounds());
    }

    // Detaches the editor while the window and its log still exist; the editor itself belongs to
    // the test.
    ~Screen() { window.removeChildComponent (&editor); }

    // Paints what was asked for since the last frame.
    void nextFrame()
    {
        // The list is copied and emptied before painting, so a request made during the paint is
        // kept for the following frame and not wiped with the old ones.
        auto areas = log->areas;
        log->areas.clear();
        paint (areas);
    }

    // This is the live list, which nextFrame empties. A test that needs the areas later has to
    // copy them.
    const juce::RectangleList<int>& pendingAreas() const { return log->areas; }
    const juce::Image& image() const { return picture; }

private:
    // JUCE hands a component's repaint requests, those of its children included, to its cached
    // image first. This one paints nothing and only records the areas; returning false says that
    // no request has to go on to a native window.
    struct RepaintLog : juce::CachedComponentImage
    {
        juce::RectangleList<int> areas;
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override
        {
            // 65536 pixels each way, far beyond the largest editor of 1536 x 1024, so the whole
            // picture is covered whatever its size.
            areas.add ({0, 0, 1 << 16, 1 << 16});
            return false;
        }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            areas.add (area);
            return false;
        }
        void releaseResources() override {}
    };

    void paint (const juce::RectangleList<int>& areas)
    {
        // Without requests the picture stays as it was, just as a window without damage is not
        // redrawn.
        if (areas.isEmpty())
            return;
        juce::Graphics g (picture);
        // The clip is what makes the check strict: pixels outside the requested areas keep their
        // old content, so a control that changed without asking for a repaint stays stale in the
        // picture.
        g.reduceClipRegion (areas);
        editor.paintEntireComponent (g, false);
    }

    Editor& editor;
    juce::Component window;
    RepaintLog* log = nullptr; // owned by the window
    juce::Image picture;
};

// Each test gets its own processor with fresh parameter values. Editors are made inside the tests
// and must be gone before the fixture's members are destroyed.
class EditorTest : public ::testing::Test
{
protected:
    // Declared first so that JUCE's GUI side is running before the processor is constructed and is
    // shut down only after the processor has been destroyed.
    juce::ScopedJuceInitialiser_GUI gui;
    ombrelo::OmbreloAudioProcessor processor;

    std::unique_ptr<Editor> openGrey (int w = fullWidth, int h = fullHeight)
    {
        // The editor opens at its own default size, so the wanted size is set afterwards, which
        // also runs its layout again.
        auto editor = std::make_unique<Editor> (processor, greyArtwork());
        editor->setSize (w, h);
        return editor;
    }
};
} // namespace

//==============================================================================
// Layout

struct LayoutCase
{
    // The editor size of the case. The expected rectangle is in editor pixels at that size, not in
    // artwork pixels.
    int width, height;
    const char* child;
    juce::Rectangle<int> expected;
};

class EditorLayout : public EditorTest, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P (EditorLayout, PlacesChildAtScaledArtworkRectangle)
{
    const auto& c = GetParam();
    auto editor = openGrey (c.width, c.height);
    const auto children = EditorTestAccess::placedChildren (*editor);
    // The names are wrapped in juce::String so that their text is compared; comparing two const
    // char pointers would only compare addresses.
    const auto found = std::find_if (children.begin(), children.end(),
                                     [&c] (const auto& child) { return juce::String (child.name) == c.child; });
    // Ends the test on a name that is not in the list, before the end iterator is dereferenced.
    ASSERT_NE (found, children.end()) << c.child;
    EXPECT_EQ (found->component->getBounds(), c.expected) << c.child << " at " << c.width << "x" << c.height;
}

// Each edge and size is scaled on its own and rounded. At 1200 wide the factor is 0.78125: the
// time knob's artwork rectangle (62, 735, 138, 148) becomes 48.4, 574.2, 107.8, 115.6 and so (48,
// 574, 108, 116). At 900 wide the save button's x of 576 gives 337.5, which rounds up to 338.
INSTANTIATE_TEST_SUITE_P (Sizes, EditorLayout,
                          ::testing::Values (LayoutCase{1200, 800, "time", {48, 574, 108, 116}},
                                             LayoutCase{1200, 800, "presetBox", {453, 61, 273, 28}},
                                             LayoutCase{1200, 800, "output", {1117, 43, 50, 50}},
                                             LayoutCase{900, 600, "save", {338, 71, 94, 17}},
                                             LayoutCase{900, 600, "delete", {454, 71, 95, 17}},
                                             // every main knob is 86 x 92 at 960 x 640:
                                             // 148 * 640 / 1024 = 92.5 rounds to the even 92
                                             LayoutCase{960, 640, "time", {39, 459, 86, 92}},
                                             LayoutCase{960, 640, "feedback", {182, 459, 86, 92}},
                                             LayoutCase{960, 640, "fade", {322, 460, 86, 92}},
                                             LayoutCase{960, 640, "age", {454, 462, 86, 92}},
                                             LayoutCase{960, 640, "spread", {592, 460, 86, 92}},
                                             LayoutCase{960, 640, "mix", {731, 459, 86, 92}}));

TEST_F (EditorTest, AtArtworkSizeEveryChildHasItsArtworkRectangle)
{
    // In the order of placedChildren, time first and delete last. The scale is 1 here, so no
    // rounding hides a wrong number.
    const std::vector<juce::Rectangle<int>> artwork{
        {62, 735, 138, 148},   {292, 735, 138, 148}, {516, 736, 138, 148},  {727, 739, 138, 148}, {947, 736, 138, 148},
        {1170, 735, 138, 148}, {1430, 55, 64, 64},   {726, 252, 76, 88},    {1374, 793, 34, 137}, {104, 114, 34, 148},
        {1444, 793, 34, 137},  {43, 470, 130, 125},  {1355, 386, 145, 118}, {541, 78, 34, 36},    {580, 78, 350, 36},
        {936, 78, 34, 36},     {576, 121, 160, 29},  {775, 121, 162, 29},
    };
    auto editor = openGrey();
    const auto children = EditorTestAccess::placedChildren (*editor);
    // Must hold before the loop, which uses the index of one list in the other.
    ASSERT_EQ (children.size(), artwork.size());
    for (size_t i = 0; i < children.size(); ++i)
        EXPECT_EQ (children[i].component->getBounds(), artwork[i]) << children[i].name;
}

TEST_F (EditorTest, OpensAt1200By800AndHostRequestsAreHeldToTheSizeRules)
{
    Editor editor (processor, greyArtwork());
    EXPECT_EQ (editor.getWidth(), 1200);
    EXPECT_EQ (editor.getHeight(), 800);
    EXPECT_TRUE (editor.isResizable());

    struct Request
    {
        int w, h;
    };
    // Three ways to break the rules: wider than the maximum, smaller than both minimums, and 1400
    // x 700, which is inside the limits but has a ratio of 2 instead of 1.5.
    for (auto request : {Request{2000, 1000}, Request{400, 300}, Request{1400, 700}})
    {
        // This call applies the editor's size constrainer; plain setSize would take the numbers as
        // given.
        editor.setBoundsConstrained ({0, 0, request.w, request.h});
        EXPECT_LE (editor.getWidth(), 1536);
        EXPECT_LE (editor.getHeight(), 1024);
        EXPECT_GE (editor.getWidth(), 900);
        EXPECT_GE (editor.getHeight(), 600);
        // The tolerance allows for whole-pixel sizes: 901 x 600, one pixel off, has a ratio of
        // 1.5017.
        EXPECT_NEAR ((double)editor.getWidth() / editor.getHeight(), 1.5, 0.01)
            << request.w << "x" << request.h << " became " << editor.getWidth() << "x" << editor.getHeight();
    }
}

namespace
{
// One line per child: its type and everything its setup decides (look-and-feel, style, drag
// sensitivity, colours, texts, tooltip), so a control set up differently or added in another
// place of the stacking order shows as a changed line.
juce::String describeChild (juce::Component& c)
{
    // Writes the colour with its alpha, as eight hex digits. findColour asks the component first
    // and then its look-and-feel, so a colour that was not set on the control shows up as well.
    const auto hex = [&c] (int colourId) { return c.findColour (colourId).toDisplayString (true); };
    auto* laf = &c.getLookAndFeel();
    // A component without a look-and-feel of its own reports the inherited one, so "default" means
    // that neither of the editor's two classes is in effect.
    const juce::String look = dynamic_cast<Editor::PaperKnobLookAndFeel*> (laf) != nullptr ? "knob"
                              : dynamic_cast<Editor::PresetLookAndFeel*> (laf) != nullptr  ? "preset"
                                                                                           : "default";
    const auto tip = [&c]
    {
        auto* client = dynamic_cast<juce::TooltipClient*> (&c);
        return client != nullptr ? client->getTooltip() : juce::String();
    };
    juce::String line;
    if (auto* s = dynamic_cast<juce::Slider*> (&c))
    {
        // Enumerations are written as their numbers: style 7 is RotaryHorizontalVerticalDrag,
        // style 1 is LinearVertical and box 0 is no text box. The angles are radians: 3.92699 is
        // 1.25 pi and 8.63938 is 2.75 pi.
        const auto rotary = s->getRotaryParameters();
        line << "Slider style " << (int)s->getSliderStyle() << " drag " << s->getMouseDragSensitivity() << " rotary "
             << rotary.startAngleRadians << ".." << rotary.endAngleRadians << (rotary.stopAtEnd ? " stops" : "")
             << " box " << (int)s->getTextBoxPosition() << " suffix '" << s->getTextValueSuffix() << "' fill "
             << hex (juce::Slider::rotarySliderFillColourId) << " thumb " << hex (juce::Slider::thumbColourId);
    }
    else if (auto* t = dynamic_cast<juce::ToggleButton*> (&c))
        line << "Toggle clicks " << (int)t->getClickingTogglesState();
    else if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
        line << "ComboBox editable " << (int)box->isTextEditable() << " empty '" << box->getTextWhenNothingSelected()
             << "' " << hex (juce::ComboBox::backgroundColourId) << " " << hex (juce::ComboBox::textColourId) << " "
             << hex (juce::ComboBox::outlineColourId) << " " << hex (juce::ComboBox::arrowColourId);
    else if (auto* b = dynamic_cast<juce::TextButton*> (&c))
        line << "TextButton '" << b->getButtonText() << "' " << hex (juce::TextButton::buttonColourId) << " "
             << hex (juce::TextButton::buttonOnColourId) << " " << hex (juce::TextButton::textColourOffId);
    else if (dynamic_cast<juce::ResizableCornerComponent*> (&c) != nullptr)
        line << "Corner";
    else
        line << "Other";
    // Hidden and disabled are written only when they apply, so an ordinary control has just its
    // look between the bars. A component that offers no tooltip leaves the last field empty.
    line << " | " << look << (c.isVisible() ? "" : " hidden") << (c.isEnabled() ? "" : " disabled") << " | " << tip();
    return line;
}
} // namespace

// The editor's children, bottom to top, as the editor has always built them.
TEST_F (EditorTest, ComponentTreeIsBuiltInItsFixedOrder)
{
    // Decodes the literal's bytes as UTF-8. The literals are split after an escape such as \x93
    // because a hex escape swallows all hex digits that follow it: joined to "4000" it would be
    // read as one oversized character.
    const auto utf8 = [] (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); };
    const juce::String expected[] = {
        utf8 ("Slider style 7 drag 220 rotary 3.92699..8.63938 stops box 0 suffix '' fill FF147672 thumb FF42A2C8 | "
              "knob | TIME \xe2\x80\xa2 50\xe2\x80\x93"
              "4000 ms"),
        utf8 ("Slider style 7 drag 220 rotary 3.92699..8.63938 stops box 0 suffix '' fill FFD78B13 thumb FF42A2C8 | "
              "knob | FEEDBACK \xe2\x80\xa2 0\xe2\x80\x93"
              "100%"),
        utf8 ("Slider style 7 drag 220 rotary 3.92699..8.63938 stops box 0 suffix '' fill FFD8AF35 thumb FF42A2C8 | "
              "knob | FADE - wet repeat attack, 2 to 250 ms"),
        utf8 ("Slider style 7 drag 220 rotary 3.92699..8.63938 stops box 0 suffix '' fill FF67496E thumb FF42A2C8 | "
              "knob | AGE \xe2\x80\xa2 0\xe2\x80\x93"
              "100%"),
        utf8 ("Slider style 7 drag 220 rotary 3.92699..8.63938 stops box 0 suffix '' fill FF147F7C thumb FF42A2C8 | "
              "knob | SPREAD \xe2\x80\xa2 0\xe2\x80\x93"
              "100%"),
        utf8 ("Slider style 7 drag 220 rotary 3.92699..8.63938 stops box 0 suffix '' fill FFBD4352 thumb FF42A2C8 | "
              "knob | MIX \xe2\x80\xa2 Dry/Wet"),
        utf8 ("Slider style 7 drag 180 rotary 3.92699..8.63938 stops box 0 suffix '' fill FF9B6334 thumb FF42A2C8 | "
              "knob | OLD \xe2\x80\xa2 random \xc2\xb1"
              "31-cent wow/flutter and short tape dropouts up to \xe2\x88\x92"
              "6 dB"),
        utf8 ("Slider style 7 drag 200 rotary 3.92699..8.63938 stops box 0 suffix ' dB' fill FF9B6334 thumb FF42A2C8 | "
              "knob | OUTPUT - total output gain; double-click for 0 dB"),
        utf8 ("Slider style 1 drag 150 rotary 3.76991..8.79646 stops box 0 suffix '' fill FF181F22 thumb FF715377 | "
              "knob | LOW \xe2\x80\xa2 octave-down level (85 Hz high-pass)"),
        utf8 ("Slider style 1 drag 150 rotary 3.76991..8.79646 stops box 0 suffix '' fill FF181F22 thumb FFC69650 | "
              "knob | NORMAL \xe2\x80\xa2 unshifted reverse-delay level"),
        utf8 ("Slider style 1 drag 150 rotary 3.76991..8.79646 stops box 0 suffix '' fill FF181F22 thumb FF318C87 | "
              "knob | HIGH \xe2\x80\xa2 octave-up level (4.8 kHz low-pass)"),
        utf8 ("Toggle clicks 1 | knob | FREEZE"),
        utf8 ("Toggle clicks 1 | knob | SYNC on/off \xe2\x80\xa2 click an active division again for dotted time"),
        utf8 ("ComboBox editable 1 empty 'TYPE NAME OR CHOOSE PRESET' FFD3B67E FF241A15 FF3A291D FF6F1F25 | preset | "
              "Choose a factory or user preset, or type a name and press SAVE"),
        utf8 ("TextButton '<' FF6F1F25 FF8B2D35 FFFFD792 | preset | Previous preset"),
        utf8 ("TextButton '>' FF6F1F25 FF8B2D35 FFFFD792 | preset | Next preset"),
        utf8 ("TextButton 'SAVE' FF6F1F25 FF8B2D35 FFFFD792 | preset | Save every current Ombrelo parameter"),
        utf8 ("TextButton 'DELETE' FF6F1F25 FF8B2D35 FFFFD792 | preset disabled | Delete the selected user preset"),
        utf8 ("Other | default hidden | "),
        utf8 ("Corner | default | "),
    };
    auto editor = openGrey();
    juce::StringArray actual;
    for (auto* child : editor->getChildren())
        actual.add (describeChild (*child));
    // Ends the test on a different number of children, so that the loop cannot index past the
    // expected lines.
    ASSERT_EQ (actual.size(), (int)std::size (expected));
    for (int i = 0; i < actual.size(); ++i)
        EXPECT_EQ (actual[i], expected[i]) << "child " << i;
}

TEST_F (EditorTest, ControlsAreStackedInCreationOrderBelowTooltipAndResizer)
{
    auto editor = openGrey();
    const auto controls = EditorTestAccess::controlStackingOrder (*editor);
    // 18 controls plus the tooltip and the resizer make 20 children.
    ASSERT_EQ (editor->getNumChildComponents(), (int)controls.size() + 2);
    for (size_t i = 0; i < controls.size(); ++i)
        EXPECT_EQ (editor->getChildComponent ((int)i), controls[i]) << "child " << i;

    // The tooltip (added first) and the corner resizer keep themselves always on top.
    const std::array<juce::Component*, 2> top{editor->getChildComponent ((int)controls.size()),
                                              editor->getChildComponent ((int)controls.size() + 1)};
    // JUCE keeps children that are always on top above the others, whenever those were added. That
    // is why the tooltip, although added first, is found at the end of the list.
    for (auto* c : top)
        EXPECT_TRUE (c->isAlwaysOnTop());
    // Exactly one of the two is the resizer; which of them lies higher is left open.
    EXPECT_EQ (std::count_if (top.begin(), top.end(),
                              [] (juce::Component* c)
                              { return dynamic_cast<juce::ResizableCornerComponent*> (c) != nullptr; }),
               1);
}

//==============================================================================
// Controls

TEST_F (EditorTest, EachControlFollowsItsOwnParameter)
{
    auto editor = openGrey();
    for (const char* id : {"time", "feedback", "fade", "age", "spread", "mix", "ageMotion", "output", "octaveLow",
                           "octaveNormal", "octaveHigh"})
    {
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        // Two values far apart, so a slider that happens to rest at one of them cannot pass.
        for (float normalised : {0.2f, 0.9f})
        {
            // No message loop runs between this call and the check, so the slider has to have
            // followed by the time the call returns. The check is in plain units, such as
            // milliseconds for the time, and not in 0..1.
            parameter->setValueNotifyingHost (normalised);
            EXPECT_NEAR (EditorTestAccess::slider (*editor, id).getValue(), parameter->convertFrom0to1 (normalised),
                         1.0e-3)
                << id;
        }
    }

    processor.setParameterPlain ("freeze", 1.0f);
    EXPECT_TRUE (EditorTestAccess::freezeToggle (*editor).getToggleState());
}

TEST_F (EditorTest, TooltipsKeepTheirTypographicCharacters)
{
    auto editor = openGrey();
    const auto timeTip = EditorTestAccess::slider (*editor, "time").getTooltip();
    EXPECT_EQ (timeTip, juce::String (juce::CharPointer_UTF8 ("TIME \xe2\x80\xa2 50\xe2\x80\x93"
                                                              "4000 ms")));
    const auto oldTip = EditorTestAccess::slider (*editor, "ageMotion").getTooltip();
    // Looks for decoded characters: had the UTF-8 bytes been taken one at a time, the minus sign
    // U+2212 would have become three separate characters and not be found.
    EXPECT_TRUE (oldTip.containsChar (0x00b1)) << "plus-minus";
    EXPECT_TRUE (oldTip.containsChar (0x2212)) << "minus sign";
    EXPECT_TRUE (oldTip.endsWith (juce::String (juce::CharPointer_UTF8 ("up to \xe2\x88\x92"
                                                                        "6 dB"))));
}

TEST_F (EditorTest, DoubleClickReturnsKnobsToTheirParameterDefaults)
{
    auto editor = openGrey();
    auto& output = EditorTestAccess::slider (*editor, "output");
    EXPECT_TRUE (output.isDoubleClickReturnEnabled());
    // The return value is in the slider's plain units, so 0.0 is 0 dB and not the bottom of the
    // range.
    EXPECT_DOUBLE_EQ (output.getDoubleClickReturnValue(), 0.0);

    auto& time = EditorTestAccess::slider (*editor, "time");
    auto* timeParameter = processor.parameters.getParameter ("time");
    EXPECT_TRUE (time.isDoubleClickReturnEnabled());
    // getDefaultValue is normalised and has to be converted before it can be compared with the
    // slider's value.
    EXPECT_NEAR (time.getDoubleClickReturnValue(), timeParameter->convertFrom0to1 (timeParameter->getDefaultValue()),
                 1.0e-3);
}

TEST_F (EditorTest, PresetBoxShowsTheRememberedFactoryPresetAndDeleteStaysOff)
{
    const juce::String name (ombrelo::factoryPresets[7].name);
    // Set before the editor opens, so the editor has to pick the selection up from the processor
    // while it is being built.
    processor.setSelectedPreset ("factory", name);
    auto editor = openGrey();
    // Item IDs are the preset index plus one, since a ComboBox uses 0 for nothing selected; preset
    // 7 is therefore item 8.
    EXPECT_EQ (EditorTestAccess::presetBox (*editor).getSelectedId(), 8);
    EXPECT_EQ (EditorTestAccess::presetBox (*editor).getText(), name);
    EXPECT_FALSE (EditorTestAccess::deleteButton (*editor).isEnabled());
}

TEST_F (EditorTest, OpensAndClosesManyTimesOnOneProcessor)
{
    // Taken before any editor exists and compared at the end, so a component that an editor left
    // on the desktop shows as a higher count.
    const int desktopComponents = juce::Desktop::getInstance().getNumComponents();
    auto* time = processor.parameters.getParameter ("time");

    for (int i = 0; i < 40; ++i)
    {
        // Runs through 0.0 to 0.9 again and again, 0.3 in round 13 for example, so each new editor
        // must show a value other than the one before it.
        const float normalised = (float)(i % 10) / 10.0f;
        time->setValueNotifyingHost (normalised);

        // The processor would hand out its active editor again if one were still open. The
        // unique_ptr owns the editor, and the reset at the end of the round makes sure that the
        // next round builds a new one.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (processor.getActiveEditor(), editor.get());
        auto& knob = EditorTestAccess::slider (*static_cast<Editor*> (editor.get()), "time");
        EXPECT_NEAR (knob.getValue(), time->convertFrom0to1 (normalised), 1.0e-3);
        // Paints each editor once, so what painting creates is built and torn down in every round
        // too.
        snapshot (*static_cast<Editor*> (editor.get()));
        editor.reset();

        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }

    // Closed editors leave nothing listening: these writes would reach freed controls otherwise.
    for (const char* id : {"time", "freeze", "sync", "output", "octaveHigh"})
        processor.parameters.getParameter (id)->setValueNotifyingHost (0.7f);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents);
}

//==============================================================================
// Painting

TEST_F (EditorTest, FreezeLampAndSwitchFollowFreeze)
{
    auto editor = openGrey();
    const juce::Point<int> lampBody (158, 543); // below the highlight, inside the lamp body
    // Two places along the switch, 34 px apart. The bright knob covers one of them and leaves the
    // dark track showing at the other, so testing both tells a moved knob from one that was merely
    // recoloured.
    const juce::Point<int> knobOff (90, 541), knobOn (124, 541);

    auto off = snapshot (*editor);
    EXPECT_TRUE (isDark (off.getPixelAt (lampBody.x, lampBody.y)));
    EXPECT_GT (off.getPixelAt (knobOff.x, knobOff.y).getRed(), 150);
    EXPECT_TRUE (isDark (off.getPixelAt (knobOn.x, knobOn.y)));

    // The same editor is kept open, so this checks that it follows the change and not just that it
    // opens correctly.
    processor.setParameterPlain ("freeze", 1.0f);
    auto on = snapshot (*editor);
    const auto cyan = on.getPixelAt (lampBody.x, lampBody.y);
    EXPECT_GT (cyan.getBlue(), 200);
    EXPECT_GT (cyan.getGreen(), 170);
    EXPECT_LT (cyan.getRed(), 130);
    EXPECT_TRUE (isDark (on.getPixelAt (knobOff.x, knobOff.y)));
    EXPECT_GT (on.getPixelAt (knobOn.x, knobOn.y).getRed(), 150);
}

TEST_F (EditorTest, SyncSwitchKnobSlidesRightWhenSyncIsOn)
{
    auto editor = openGrey();
    // Area (1396, 425, 64, 46): track (1398, 432, 60, 32), knob 23.04 across.
    const juce::Point<int> knobOff (1412, 448), knobOn (1444, 448);
    // Both points lie on the middle line of the track, at 432 + 16 = 448, and 14 px in from its
    // ends at 1398 and 1458.
    auto off = snapshot (*editor);
    EXPECT_GT (off.getPixelAt (knobOff.x, knobOff.y).getRed(), 150);
    EXPECT_TRUE (isDark (off.getPixelAt (knobOn.x, knobOn.y)));

    processor.setParameterPlain ("sync", 1.0f);
    auto on = snapshot (*editor);
    EXPECT_TRUE (isDark (on.getPixelAt (knobOff.x, knobOff.y)));
    EXPECT_GT (on.getPixelAt (knobOn.x, knobOn.y).getRed(), 150);
}

struct LampCase
{
    // Sync and dotted act as switches at 0.5. The division is a plain number whose whole part
    // picks one of the lamps 0 to 5.
    float sync, dotted, division;
    int litLamp; // -1: none
};

class DivisionLamps : public EditorTest, public ::testing::WithParamInterface<LampCase>
{
};

TEST_P (DivisionLamps, LightsExactlyTheChosenLamp)
{
    const auto& c = GetParam();
    auto editor = openGrey();
    // The lamps are drawn straight onto a flat picture from a hand-made state, so values outside
    // the parameter's range can be tried and the processor plays no part.
    auto image = solidImage (fullWidth, fullHeight, grey);
    {
        juce::Graphics g (image);
        Editor::LampState lamps;
        lamps.sync = c.sync;
        lamps.dotted = c.dotted;
        lamps.division = c.division;
        // The pulse runs 1.8 times a second, so this is a quarter of a period, about 0.139 s,
        // where the sine is 1 and a dotted lamp is as bright as a steady one.
        lamps.timeSeconds = 0.25 / 1.8; // the dotted pulse at its peak
        editor->drawSyncLights (g, lamps);
    }

    // The lamp centres in artwork pixels from top to bottom. The spacing is uneven, so each has
    // its own entry. The loop samples 4 px below the centre.
    const int lampY[] = {511, 548, 584, 625, 658, 695};
    const int lampX[] = {1477, 1477, 1477, 1477, 1476, 1477};
    for (int i = 0; i < 6; ++i)
    {
        const auto body = image.getPixelAt (lampX[i], lampY[i] + 4);
        if (i == c.litLamp)
            EXPECT_TRUE (isLitOrange (body)) << "lamp " << i << " should be lit: " << body.toDisplayString (true);
        else
            EXPECT_TRUE (isGrey (body)) << "lamp " << i << " should be dark: " << body.toDisplayString (true);
    }

    const auto syncLamp = image.getPixelAt (1480, 456);
    // The sync lamp has the same threshold as the switch: 0.49 counts as off and leaves it and the
    // whole column dark.
    EXPECT_EQ (isLitOrange (syncLamp), c.sync >= 0.5f) << syncLamp.toDisplayString (true);
}

// 2.7 is cut to lamp 2, where rounding would light lamp 3. -1 and 9 are held to the ends, lamps 0
// and 5. With sync off no lamp is lit, even when dotted is on.
INSTANTIATE_TEST_SUITE_P (Values, DivisionLamps,
                          ::testing::Values (LampCase{1.0f, 0.0f, 2.7f, 2}, LampCase{1.0f, 0.0f, -1.0f, 0},
                                             LampCase{1.0f, 0.0f, 9.0f, 5}, LampCase{1.0f, 1.0f, 3.0f, 3},
                                             LampCase{0.0f, 1.0f, 2.0f, -1}, LampCase{0.49f, 0.0f, 4.0f, -1}));

TEST_F (EditorTest, DottedTimePulsesTheDivisionLampBetweenDimAndFull)
{
    auto editor = openGrey();
    const auto lampPixels = [&editor] (float dotted, double seconds)
    {
        auto image = solidImage (fullWidth, fullHeight, grey);
        juce::Graphics g (image);
        // Sync on and division 2, so the lamp centred at (1477, 584) is lit; only the dotted
        // switch and the time vary.
        editor->drawSyncLights (g, {1.0f, dotted, 2.0f, seconds});
        // A 26 x 26 cut-out centred on that lamp. A clipped image shares its pixels with the full
        // picture; the copy gives each result its own small image.
        return image.getClippedImage ({1464, 571, 26, 26}).createCopy();
    };
    const auto samePixels = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    // With dotted off the lamp does not pulse, so any time would do here.
    const auto steady = lampPixels (0.0f, 0.0);
    EXPECT_TRUE (samePixels (lampPixels (1.0f, 0.25 / 1.8), steady)) << "peak of the pulse is full strength";

    const auto dim = lampPixels (1.0f, 0.75 / 1.8); // sine at -1: intensity 0.35
    // (13, 17) in the cut-out is (1477, 588) in the artwork: the same spot in the lamp body, 4 px
    // below the centre, that the division lamp test samples.
    const auto dimBody = dim.getPixelAt (13, 17), fullBody = steady.getPixelAt (13, 17);
    EXPECT_LT (dimBody.getRed(), fullBody.getRed());
    EXPECT_GT (dimBody.getBlue(), fullBody.getBlue()); // more of the grey hole shows through
}

TEST_F (EditorTest, ReelPatchTurnsClockwiseAboutItsCentre)
{
    auto art = greyArtwork();
    // A dark mark at the top middle of the left reel square (198, 86, 300, 300).
    art.background.clear ({343, 95, 10, 10}, juce::Colours::black);
    Editor editor (processor, art);
    editor.setSize (fullWidth, fullHeight);
    // A quarter turn for the left reel and none for the right.
    editor.setReelAngles (juce::MathConstants<float>::halfPi, 0.0f);

    // The reel's centre is (198 + 150, 86 + 150) = (348, 236) and the middle of the mark is at
    // (348, 100), 136 px above it. A clockwise quarter turn puts it 136 px to the right, at (484,
    // 236). An anticlockwise one would put it at (212, 236) instead.
    const auto image = snapshot (editor);
    EXPECT_TRUE (isGrey (image.getPixelAt (348, 100))) << "the turned patch covers the printed mark";
    EXPECT_TRUE (isDark (image.getPixelAt (484, 236))) << "a quarter turn clockwise moves it to the right";
}

TEST_F (EditorTest, CleanedArtworkCoversTheDoodleAndFadesOverItsRim)
{
    auto art = greyArtwork();
    // Pure blue over grey makes the mix measurable: blue runs from 128, the untouched background,
    // to 255, the cleaned picture alone.
    art.doodleCleanup = solidImage (fullWidth, fullHeight, juce::Colour (0xff0000ff));
    Editor editor (processor, art);
    editor.setSize (fullWidth, fullHeight);
    const auto image = snapshot (editor);

    // Spiral rectangle (39, 320, 88, 88): fully replaced inside, eight 12 % layers over 10 px outside.
    const auto blueShare = [&image] (int x, int y) { return (image.getPixelAt (x, y).getBlue() - 128) / 127.0f; };
    // (83, 364) is the middle of the spiral rectangle. At x = 34, 5 px left of its edge at 39,
    // five layers of 12 % leave 0.88 to the fifth, 0.528, of the grey, so the blue share is 0.472.
    // x = 27 is 12 px out, beyond the 10 px rim.
    EXPECT_NEAR (blueShare (83, 364), 1.0f, 0.02f);
    EXPECT_NEAR (blueShare (34, 364), 1.0f - std::pow (0.88f, 5.0f), 0.06f); // 5 px out: five layers
    EXPECT_NEAR (blueShare (27, 364), 0.0f, 0.02f);
    // Asterisk rectangle (1389, 105, 100, 98).
    EXPECT_NEAR (blueShare (1439, 154), 1.0f, 0.02f);
}

//==============================================================================
// Animation frames

namespace
{
// Grey artwork with a dark mark on each reel, so a turn shows.
Editor::ArtworkImages markedArtwork()
{
    // The flat artwork would look the same at any angle, so a reel that was not repainted would go
    // unnoticed without these marks.
    auto art = greyArtwork();
    art.background.clear ({343, 95, 10, 10}, juce::Colours::black);
    art.background.clear ({1199, 96, 10, 10}, juce::Colours::black);
    return art;
}

// What a plug-in wrapper does with the host's automation: the value, then the listeners.
void hostSets (ombrelo::OmbreloAudioProcessor& processor, const char* parameterID, float normalised)
{
    auto* parameter = processor.parameters.getParameter (parameterID);
    // A failed ASSERT returns from this helper only, and the calling test goes on. The check still
    // keeps the null pointer from being used below.
    ASSERT_NE (parameter, nullptr) << parameterID;
    // setValue stores the value without telling anyone, so the listeners have to be called
    // separately for the editor to hear of it.
    parameter->setValue (normalised);
    parameter->sendValueChangedMessageToListeners (normalised);
}

juce::Image fullPaint (Editor& e)
{
    // Paints through paintEntireComponent, as Screen does, so that a comparison of the two differs
    // by what was repainted and not by the way of painting.
    juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    juce::Graphics g (image);
    e.paintEntireComponent (g, false);
    return image;
}

// How far what the screen shows is from what a freshly opened editor of the same size, with the
// reels at the same angles, would paint.
int differenceFromFreshEditor (const Screen& screen, Editor& editor, ombrelo::OmbreloAudioProcessor& processor)
{
    // Built on the same processor, so it reads the current parameter values when it opens. The
    // tested editor must have been given markedArtwork as well, or the backgrounds would differ.
    Editor fresh (processor, markedArtwork());
    fresh.setSize (editor.getWidth(), editor.getHeight());
    const auto [left, right] = EditorTestAccess::reelAngles (editor);
    // The angles are copied over because the tested editor's reels have been turned by its ticks,
    // while those of the new one have not.
    fresh.setReelAngles (left, right);
    return largestDifference (screen.image(), fullPaint (fresh));
}
} // namespace

struct HostChange
{
    // Describes the case in failure messages and, reduced to letters, digits and underscores,
    // becomes the name of the test.
    const char* what;
    std::vector<std::pair<const char*, float>> normalisedValues;
};

class HostChangeOnScreen : public EditorTest, public ::testing::WithParamInterface<HostChange>
{
};

// A value the host sets (not through the editor's controls) is on screen after the next timer
// tick, as a fresh editor would paint it, with the reels turned on.
TEST_P (HostChangeOnScreen, ShowsInTheNextFrame)
{
    const auto& change = GetParam();
    Editor editor (processor, markedArtwork());
    editor.setSize (1200, 800);
    Screen screen (editor);
    // One settled frame first, which uses up the requests left from building the editor. What is
    // painted later then comes from the host's change and the tick after it.
    EditorTestAccess::tick (editor);
    screen.nextFrame();

    for (const auto& [id, value] : change.normalisedValues)
        hostSets (processor, id, value);
    EditorTestAccess::tick (editor);
    screen.nextFrame();

    EXPECT_EQ (differenceFromFreshEditor (screen, editor, processor), 0) << change.what;
}

// The first case changes no value and checks the turning reels alone. The values are normalised:
// with six divisions, 0.8 stands for index 4, since 0.8 x 5 = 4.
INSTANTIATE_TEST_SUITE_P (
    Parameters, HostChangeOnScreen,
    ::testing::Values (HostChange{"nothing, the reels turn", {}}, HostChange{"freeze on", {{"freeze", 1.0f}}},
                       HostChange{"sync on", {{"sync", 1.0f}}},
                       HostChange{"sync on at 1/2", {{"division", 0.8f}, {"sync", 1.0f}}},
                       HostChange{"time", {{"time", 0.9f}}}, HostChange{"mix", {{"mix", 0.1f}}},
                       HostChange{"old", {{"ageMotion", 0.7f}}}, HostChange{"output", {{"output", 0.2f}}},
                       HostChange{"octave high", {{"octaveHigh", 0.9f}}}),
    [] (const auto& testCase)
    {
        // Test names may hold only letters, digits and underscores. "sync on at 1/2" loses its
        // slash and becomes sync_on_at_12, so two descriptions must not differ in punctuation
        // alone.
        auto name = juce::String (testCase.param.what).retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789 ");
        return name.replaceCharacter (' ', '_').toStdString();
    });

TEST_F (EditorTest, LampChangesBetweenTicksShowInTheNextFrame)
{
    Editor editor (processor, markedArtwork());
    editor.setSize (1200, 800);
    // Sync is on before the editor is built, so a division lamp is already lit in the first frame.
    processor.setParameterPlain ("sync", 1.0f);
    Screen screen (editor);
    EditorTestAccess::tick (editor);
    screen.nextFrame();

    // The lit lamp moves down the column; no switch changes on the way.
    for (float division : {1.0f, 2.0f, 5.0f})
    {
        // The six divisions span 0 to 5, so 1, 2 and 5 are sent as 0.2, 0.4 and 1.0. Both the lamp
        // going out and the one coming on have to be repainted: if the old one were missed, it
        // would stay lit in the kept picture.
        hostSets (processor, "division", division / 5.0f);
        EditorTestAccess::tick (editor);
        screen.nextFrame();
        EXPECT_EQ (differenceFromFreshEditor (screen, editor, processor), 0) << "division " << division;
    }
}

// Nothing is repainted while the window is unmapped; the first tick once it is mapped again shows
// what changed meanwhile.
TEST_F (EditorTest, UnmappedEditorRepaintsNothingAndCatchesUpWhenShown)
{
    Editor editor (processor, markedArtwork());
    editor.setSize (1200, 800);
    Screen screen (editor);
    EditorTestAccess::tick (editor);
    screen.nextFrame();

    // Moves the editor into its unmapped state and clears the requests, so the angles taken below
    // are those at which the reels stand still.
    EditorTestAccess::tickUnmapped (editor);
    screen.nextFrame();
    const auto angles = EditorTestAccess::reelAngles (editor);
    hostSets (processor, "division", 0.8f);
    hostSets (processor, "sync", 1.0f);
    hostSets (processor, "freeze", 1.0f);
    screen.nextFrame(); // what the controls ask for themselves
    EditorTestAccess::tickUnmapped (editor);
    // The list was emptied just before the tick, so anything in it now was asked for by the
    // unmapped tick itself.
    EXPECT_TRUE (screen.pendingAreas().isEmpty());
    EXPECT_EQ (EditorTestAccess::reelAngles (editor), angles);

    EditorTestAccess::tick (editor);
    screen.nextFrame();
    // The reels turn again from the first mapped tick, which also has to bring the lamps up to
    // date, although the changes came while nothing was shown.
    EXPECT_NE (EditorTestAccess::reelAngles (editor), angles);
    EXPECT_EQ (differenceFromFreshEditor (screen, editor, processor), 0);
}

TEST_F (EditorTest, QuietTickRepaintsTheReelsAndNoControl)
{
    Editor editor (processor, markedArtwork());
    editor.setSize (1200, 800);
    Screen screen (editor);
    EditorTestAccess::tick (editor);
    screen.nextFrame();

    EditorTestAccess::tick (editor);
    // A copy, since the screen's own list goes on changing.
    const auto areas = screen.pendingAreas();
    // An empty list would meet the checks on the controls without showing anything, so the tick
    // must have asked for something.
    ASSERT_FALSE (areas.isEmpty());
    for (const auto& child : EditorTestAccess::placedChildren (editor))
    {
        // Only the sliders are looked at; the toggles and the preset controls are passed over.
        if (dynamic_cast<juce::Slider*> (child.component) != nullptr)
        {
            EXPECT_FALSE (areas.intersects (child.component->getBounds())) << child.name;
        }
    }

    // Both reels are inside what is repainted; the lamp band is not.
    EXPECT_TRUE (areas.containsRectangle ({172, 84, 200, 200}));
    // The left square before this one is centred on the reel's centre scaled to 1200 wide: 348 and
    // 236 times 0.78125 give 271.9 and 184.4. The 200 px squares stay inside the reels, which are
    // 300 x 0.78125 = 234 px across.
    EXPECT_TRUE (areas.containsRectangle ({841, 85, 200, 200}));
    // At this size the lamp centres lie at x = 1154 and from y = 399 to 543, all within this band.
    EXPECT_FALSE (areas.intersectsRectangle ({1130, 390, 40, 160})) << "division lamps";
}

TEST_F (EditorTest, ResizedEditorPaintsAsAFreshOneDoes)
{
    Editor editor (processor, markedArtwork());
    editor.setSize (1536, 1024);
    // Painted at the large size first, so that anything the editor keeps from that paint would
    // show up in the picture at the new size.
    fullPaint (editor);
    editor.setSize (900, 600);

    Editor fresh (processor, markedArtwork());
    fresh.setSize (900, 600);
    EXPECT_EQ (largestDifference (fullPaint (editor), fullPaint (fresh)), 0);
}

TEST_F (EditorTest, OnADoubleDensityScreenTheArtworkKeepsItsDetail)
{
    // Artwork with detail down to single pixels, painted at 900 x 600 on a screen with two
    // pixels per editor pixel: the background must come from the artwork, not from a smaller copy.
    Editor::ArtworkImages art;
    // Neighbouring pixels differ strongly in this pattern, so a detour through a smaller copy of
    // the artwork would alter the result almost everywhere.
    art.background = juce::Image (juce::Image::ARGB, fullWidth, fullHeight, false);
    for (int y = 0; y < fullHeight; ++y)
        for (int x = 0; x < fullWidth; ++x)
            art.background.setPixelAt (x, y,
                                       juce::Colour ((juce::uint8) ((x * 37) ^ (y * 11)), (juce::uint8) (x * 5 + y * 3),
                                                     (juce::uint8) (y * 7)));
    Editor editor (processor, art);
    editor.setSize (900, 600);

    juce::Image screen (juce::Image::ARGB, 1800, 1200, true);
    {
        juce::Graphics g (screen);
        // Scales the drawing as a display with two pixels per editor pixel does; the editor still
        // believes it is 900 x 600.
        g.addTransform (juce::AffineTransform::scale (2.0f));
        editor.paintEntireComponent (g, false);
    }
    juce::Image expected (juce::Image::ARGB, 1800, 1200, true);
    {
        juce::Graphics g (expected);
        g.fillAll (juce::Colours::black);
        // The reference goes from the artwork to the screen in one step, at 1800 / 1536 =
        // 1.171875.
        g.drawImageTransformed (art.background, juce::AffineTransform::scale (1800.0f / 1536.0f, 1200.0f / 1024.0f));
    }
    // The corners are rounded inwards: 600 and 420 become 703.1 and 492.2, hence 704 and 493, so
    // the region does not reach past the named artwork area. None of the controls lies there.
    const juce::Rectangle<int> plainArtwork (704, 493, 115, 92); // artwork (600, 420) to (700, 500)
    EXPECT_EQ (largestDifference (screen.getClippedImage (plainArtwork), expected.getClippedImage (plainArtwork)), 0);
}

struct ReelPose
{
    // The height follows as two thirds of the width, 672 for 1008. The angle is in radians,
    // clockwise when positive.
    int editorWidth;
    float angle;
};

class ReelRotation : public EditorTest, public ::testing::WithParamInterface<ReelPose>
{
};

// The cached reel frame holds exactly the pixels a rotated drawing through the framework's
// graphics context would give, on a patch with detail and partly transparent pixels.
TEST_P (ReelRotation, FrameMatchesTheFrameworksRotatedDrawing)
{
    const auto& pose = GetParam();
    juce::Image patch (juce::Image::ARGB, 300, 300, true);
    for (int y = 0; y < patch.getHeight(); ++y)
        for (int x = 0; x < patch.getWidth(); ++x)
        {
            // The 40 left columns have alphas from 90 to 129 and the rest is opaque, so blending
            // with the background is tested along with the rotation.
            const auto alpha = (juce::uint8) (x < 40 ? 90 + x : 255);
            patch.setPixelAt (x, y,
                              juce::Colour ((juce::uint8) ((x * 7 + y * 3) & 255), (juce::uint8) ((x ^ y) & 255),
                                            (juce::uint8) ((y * 5) & 255), alpha));
        }
    const int w = pose.editorWidth, h = w * 2 / 3;
    auto background = solidImage (w, h, juce::Colour (0xff336699));
    const float scale = (float)w / 1536.0f;
    // The left reel's square at this size. It mostly falls between pixels, at x = 154.6875 for
    // 1200 wide, so placement below one pixel has to match as well.
    const juce::Rectangle<float> destination (198.0f * scale, 86.0f * scale, 300.0f * scale, 300.0f * scale);

    ombrelo::ReelRotator rotator;
    rotator.prepare (patch, destination, background);
    ASSERT_TRUE (rotator.isPrepared());
    // The part of the editor that a frame covers; the reference picture is cut to it, so both
    // images have the same size and origin.
    const auto area = rotator.area();

    auto editor = openGrey (w, h);
    auto expected = background.createCopy();
    {
        juce::Graphics g (expected);
        // The reference drawing, made on a copy so that the background handed to the rotator stays
        // as it was.
        editor->drawRotatedPatch (g, patch, destination, pose.angle);
    }
    EXPECT_EQ (largestDifference (rotator.frameAt (pose.angle), expected.getClippedImage (area)), 0)
        << w << " wide, angle " << pose.angle;
    // A second pose from the same rotator is drawn afresh.
    expected = background.createCopy();
    {
        // Starts again from the plain background. If the rotator drew over its previous frame,
        // traces of the first pose would show in the partly transparent columns.
        juce::Graphics g (expected);
        editor->drawRotatedPatch (g, patch, destination, pose.angle + 0.5f);
    }
    EXPECT_EQ (largestDifference (rotator.frameAt (pose.angle + 0.5f), expected.getClippedImage (area)), 0);
}

// Covers no turn, a very small one, a negative angle, a half turn and nearly a whole one, at sizes
// with whole and with fractional reel positions.
INSTANTIATE_TEST_SUITE_P (Poses, ReelRotation,
                          ::testing::Values (ReelPose{1536, 0.0f}, ReelPose{1536, 0.04f}, ReelPose{1200, 1.0f},
                                             ReelPose{1200, -2.5f}, ReelPose{900, 3.1415927f}, ReelPose{1008, 5.9f}));

TEST_F (EditorTest, MissingArtworkShowsTheFailureScreenOnly)
{
    Editor editor (processor, Editor::ArtworkImages{});
    // The pixel positions below are those of the default size, so another size ends the test here.
    ASSERT_EQ (editor.getWidth(), 1200);
    const auto image = snapshot (editor);

    // The black border is probed 10 px from the corner and at 1189, near the right edge. The panel
    // is probed just inside two opposite corners, at 25 and at 1200 - 26 = 1174.
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colour (0xff000000));
    EXPECT_EQ (image.getPixelAt (1189, 400), juce::Colour (0xff000000));
    EXPECT_EQ (image.getPixelAt (25, 25), juce::Colour (0xff5b1010));
    EXPECT_EQ (image.getPixelAt (1174, 774), juce::Colour (0xff5b1010));
    // Where the switches and lamps would be, only the panel shows.
    EXPECT_EQ (image.getPixelAt (70, 423), juce::Colour (0xff5b1010));
    EXPECT_EQ (image.getPixelAt (1154, 440), juce::Colour (0xff5b1010));

    // The limits start reversed so that the first matching pixel sets both. Without any text they
    // would keep 800 and 0 and pass the position checks, which is why the pixel count is checked
    // as well.
    int textTop = image.getHeight(), textBottom = 0, textPixels = 0;
    for (int y = 150; y < 560; ++y) // above the knobs, whose faces are orange too
        for (int x = 150; x < 1050; ++x)
            if (isOrangeText (image.getPixelAt (x, y)))
            {
                ++textPixels;
                textTop = juce::jmin (textTop, y);
                textBottom = juce::jmax (textBottom, y);
            }
    EXPECT_GT (textPixels, 1000);
    EXPECT_GT (textTop, 330);
    EXPECT_LT (textBottom, 470);
    EXPECT_LE (textBottom - textTop, 2 * 34) << "at most two lines of 26 px text";

    EXPECT_TRUE (Editor::failureMessage().startsWith ("Ombrelo v"));
    EXPECT_TRUE (Editor::failureMessage().endsWith (" - ARTWORK RESOURCE FAILED TO LOAD"));
}

TEST_F (EditorTest, EmbeddedArtworkDecodes)
{
    const auto art = Editor::ArtworkImages::embedded();
    // Without the picture there is nothing to decode, so the test is reported as skipped and not
    // as failed.
    if (!art.background.isValid())
        GTEST_SKIP() << "this build embeds no background artwork";
    // The layout and the painting use coordinates on a 1536 x 1024 picture, so artwork of another
    // size would not line up with its controls.
    EXPECT_EQ (art.background.getWidth(), fullWidth);
    EXPECT_EQ (art.background.getHeight(), fullHeight);
}

//==============================================================================
// Look-and-feel

namespace
{
struct KnobDrawing
{
    // Starts fully transparent, so an alpha of 0 later means that the knob drew nothing there.
    juce::Image image{juce::Image::ARGB, 140, 120, true};

    KnobDrawing (float position, juce::Rectangle<int> area, juce::Colour face)
    {
        Editor::PaperKnobLookAndFeel laf;
        juce::Slider slider;
        slider.setColour (juce::Slider::rotarySliderFillColourId, face);
        juce::Graphics g (image);
        // The angles are those of the editor's rotary knobs, measured clockwise from the top.
        // Position 0.5 gives 2 pi, straight up.
        laf.drawRotarySlider (g, area.getX(), area.getY(), area.getWidth(), area.getHeight(), position,
                              juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, slider);
    }

    // Fractions are cut off, so (60, 34.88) reads the pixel (60, 34).
    juce::Colour at (float x, float y) const { return image.getPixelAt ((int)x, (int)y); }
};

// A strong green face keeps the face and the dark pointer far apart in one channel: 192 against
// 17.
const juce::Colour green (0xff00c000);
bool isFace (juce::Colour c)
{
    return c.getGreen() > 150 && c.getRed() < 90 && c.getBlue() < 90;
}
bool isInk (juce::Colour c)
{
    // The dark rim would pass this as well, so the tests sample for ink well inside the face.
    return c.getAlpha() == 255 && c.getGreen() < 60;
}

// Pointer-ink coverage summed across a row (for a vertical pointer), from the face's green level.
float inkWidthAcross (const KnobDrawing& k, int row, int fromX, int toX)
{
    // The left end of the range must lie on the plain face, since its green is taken as the level
    // without ink. Each pixel then adds its share of ink: with a face of 192 and ink of 17, a
    // green of 104 adds 88 / 175, about 0.5. The sum is the pointer's width in pixels, however its
    // soft edges fall on the grid.
    const float faceGreen = (float)k.at ((float)fromX, (float)row).getGreen();
    const float inkGreen = 0x11;
    float sum = 0.0f;
    for (int x = fromX; x <= toX; ++x)
        sum += juce::jlimit (0.0f, 1.0f,
                             (faceGreen - (float)k.image.getPixelAt (x, row).getGreen()) / (faceGreen - inkGreen));
    return sum;
}
} // namespace

TEST (PaperKnob, GeometryInA100By80Area)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Area (10, 10, 100, 80): d = 67.2, r = 33.6, knob square from (26.4, 16.4), centre (60, 50).
    const KnobDrawing up (0.5f, {10, 10, 100, 80}, green);

    // The knob square starts at y = 16.4 and x = 26.4, so y = 14 and x = 24 are just outside it.
    EXPECT_EQ (up.at (60, 14).getAlpha(), 0) << "nothing above the knob";
    EXPECT_EQ (up.at (24, 50).getAlpha(), 0) << "nothing left of the knob";
    const auto shadow = up.at (63, 86); // shadow square starts at (28.9, 20.4): it shows below the rim
    // The knob ends at 16.4 + 67.2 = 83.6 and the shadow, 4 px lower, at 87.6. At y = 86 only the
    // shadow is there.
    EXPECT_NEAR (shadow.getAlpha(), 0x66, 8);
    EXPECT_EQ (up.at (60, 17), juce::Colour (0xff17130f)) << "rim";
    EXPECT_TRUE (isFace (up.at (60, 70))) << "face below the centre";
    EXPECT_TRUE (isInk (up.at (60, 50 - 0.45f * 33.6f))) << "pointer straight up at the middle";
    EXPECT_TRUE (isInk (up.at (60, 50))) << "hub";
    // The hub's radius is 2.52, so a point 4 px to the side has left it.
    EXPECT_FALSE (isInk (up.at (60 + 4, 50))) << "hub is 5.04 across";
    // Row 38 is 12 px above the centre, clear of the hub, and the range spans 8 px on both sides
    // of the pointer. 0.075 x 33.6 = 2.52.
    EXPECT_NEAR (inkWidthAcross (up, 38, 52, 68), 2.52f, 0.35f) << "pointer 0.075 r thick";
}

TEST (PaperKnob, PointerSweepsClockwiseFromLowerLeftToLowerRight)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // The end positions point at 45 degrees below the horizontal. 0.45 r is 15.12 along the
    // pointer, which makes 10.69 px in x and in y.
    const float r = 33.6f, reach = 0.45f * r * 0.70710678f;
    const KnobDrawing minimum (0.0f, {10, 10, 100, 80}, green);
    EXPECT_TRUE (isInk (minimum.at (60 - reach, 50 + reach)));
    // The face must show straight above the centre, so the pointer has really moved and was not
    // just drawn a second time.
    EXPECT_TRUE (isFace (minimum.at (60, 50 - 0.45f * r)));

    const KnobDrawing maximum (1.0f, {10, 10, 100, 80}, green);
    EXPECT_TRUE (isInk (maximum.at (60 + reach, 50 + reach)));
    EXPECT_TRUE (isFace (maximum.at (60 - reach, 50 + reach)));
}

TEST (PaperKnob, SmallKnobKeepsTheMinimumPointerThickness)
{
    juce::ScopedJuceInitialiser_GUI gui;
    // Area (20, 20, 40, 40): r = 16.8, so 0.075 r = 1.26 but the pointer stays 2.2 thick.
    const KnobDrawing small (0.5f, {20, 20, 40, 40}, green);
    // The centre is (40, 40), so row 33 crosses the pointer 7 px above it. The tolerance of 0.35
    // accepts 1.85 to 2.55 and keeps the unlimited 1.26 out.
    EXPECT_NEAR (inkWidthAcross (small, 33, 34, 46), 2.2f, 0.35f);
}

TEST (PaperSlider, OnlyTheVerticalStyleDraws)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Editor::PaperKnobLookAndFeel laf;
    juce::Slider slider;
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xff318c87));

    juce::Image horizontal (juce::Image::ARGB, 60, 160, true);
    {
        juce::Graphics g (horizontal);
        // The same area, position and slider as in the vertical call below, so the style alone
        // decides whether anything is drawn. 34 x 137 is the size of an octave slider in the
        // artwork.
        laf.drawLinearSlider (g, 0, 0, 34, 137, 60.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
    }
    for (int y = 0; y < horizontal.getHeight(); ++y)
        for (int x = 0; x < horizontal.getWidth(); ++x)
            ASSERT_EQ (horizontal.getPixelAt (x, y).getAlpha(), 0);

    juce::Image vertical (juce::Image::ARGB, 60, 160, true);
    {
        juce::Graphics g (vertical);
        laf.drawLinearSlider (g, 0, 0, 34, 137, 60.0f, 0.0f, 0.0f, juce::Slider::LinearVertical, slider);
    }
    // The thumb tab is centred on (17, 60) in the thumb colour.
    EXPECT_EQ (vertical.getPixelAt (22, 62), juce::Colour (0xff318c87));
    EXPECT_EQ (vertical.getPixelAt (17, 120).getAlpha(), 255) << "track below the thumb";
}

TEST (PresetLook, ArrowButtonsShowNoTextAndDisabledWordsAreFaded)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Editor::PresetLookAndFeel laf;

    // Gives the highest alpha that the text leaves on a transparent picture. Only the text is
    // drawn, without the button's background, so 0 means that no glyph was painted.
    const auto maxAlpha = [&laf] (const juce::String& text, bool enabled)
    {
        juce::TextButton button (text);
        button.setBounds (0, 0, 160, 29);
        button.setEnabled (enabled);
        juce::Image image (juce::Image::ARGB, 160, 29, true);
        juce::Graphics g (image);
        laf.drawButtonText (g, button, false, false);
        int alpha = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                alpha = juce::jmax (alpha, (int)image.getPixelAt (x, y).getAlpha());
        return alpha;
    };

    EXPECT_EQ (maxAlpha ("<", true), 0);
    EXPECT_EQ (maxAlpha (">", true), 0);
    const int enabled = maxAlpha ("DELETE", true), disabled = maxAlpha ("DELETE", false);
    EXPECT_GT (enabled, 0xc0);
    // The expected value is scaled from the enabled text and not from 255, because thin strokes
    // may not cover any pixel fully. An enabled maximum of 255 would give 255 x 173 / 255 = 173.
    EXPECT_NEAR (disabled, enabled * 0xad / 0xff, 2) << "the same glyphs at alpha 0xAD";
}

TEST (PresetLook, FontHeightsFollowTheControl)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Editor::PresetLookAndFeel laf;
    juce::ComboBox box;
    box.setSize (200, 20);
    // Twice the height, 40 instead of 20, takes the font only from 13 to 17, so the size is not
    // simply proportional to the box. The popup font does not depend on a control at all.
    EXPECT_FLOAT_EQ (laf.getComboBoxFont (box).getHeight(), 13.0f);
    box.setSize (200, 40);
    EXPECT_FLOAT_EQ (laf.getComboBoxFont (box).getHeight(), 17.0f);
    EXPECT_FLOAT_EQ (laf.getPopupMenuFont().getHeight(), 16.0f);
}

TEST (PresetLook, PaperFontUsesTheTypewriterFaceAndFallsBackWithoutIt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    Editor::PresetLookAndFeel embedded;
    // Without the embedded typeface the comparison of names below would say nothing, so the test
    // ends here in that case.
    ASSERT_TRUE (embedded.hasTypeface());
    const auto typewriter = embedded.paperFont (20.0f);
    EXPECT_NE (typewriter.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FLOAT_EQ (typewriter.getHeight(), 20.0f);

    // Bytes that cannot be parsed as a font force the fallback. sizeof counts the closing zero
    // too, which makes no difference here.
    const char notAFont[] = "these bytes are no font at all";
    Editor::PresetLookAndFeel broken (notAFont, sizeof (notAFont));
    EXPECT_FALSE (broken.hasTypeface());
    const auto fallback = broken.paperFont (20.0f);
    // The requested height must survive the fallback, or labels would change size along with their
    // face.
    EXPECT_EQ (fallback.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FLOAT_EQ (fallback.getHeight(), 20.0f);
    EXPECT_FALSE (fallback.isBold());

    // Labels still draw in the fallback face.
    juce::Image image (juce::Image::ARGB, 120, 30, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::black);
        g.setFont (fallback);
        g.drawText ("OUTPUT", image.getBounds(), juce::Justification::centred, false);
    }
    // Counts the pixels that are more than half covered. A font that carries a name but no glyphs
    // would leave the picture empty and fail.
    int inked = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            inked += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
    EXPECT_GT (inked, 40);
}
