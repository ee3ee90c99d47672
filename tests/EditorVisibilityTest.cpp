#include "editor/EditorVisibility.h"

#include <gtest/gtest.h>

namespace
{
// What is read before asking any window system: the components' own flags and whether there is a
// window at all.
TEST (EditorVisibility, ReadsTheComponentsAndTheirWindow)
{
    juce::ScopedJuceInitialiser_GUI gui;
    struct Case
    {
        const char* what;
        bool parentVisible, editorVisible;
        bool componentsVisible;
    };
    const Case cases[] = {
        {"all set visible, no window", true, true, true},
        {"the editor hidden", true, false, false},
        {"its parent hidden", false, true, false},
    };

    for (const auto& c : cases)
    {
        juce::Component parent, editor;
        parent.addChildComponent (editor);
        parent.setVisible (c.parentVisible);
        editor.setVisible (c.editorVisible);

        const auto state = ombrelo::EditorVisibility (editor).query();
        EXPECT_EQ (state.componentsVisible, c.componentsVisible) << c.what;
        EXPECT_FALSE (state.hasWindow) << c.what;
        EXPECT_FALSE (state.canBeSeen()) << c.what;
    }
}
} // namespace
