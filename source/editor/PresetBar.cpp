/*
 * Runs the preset controls as a thin layer over `presets`, which holds the list and the chosen id.
 * Choosing, stepping, saving and deleting go to that controller first, and the box then shows its
 * answer. Rebuilding the box must not look like a user's choice, so its updates are silent and a
 * flag guards them as well. The constructor fills the list, but the controls appear in the window
 * only after addControls() and get their places from layOut().
 */
#include "PresetBar.h"

#include "editor/PaperColours.h"
#include "processor/PluginProcessor.h"

namespace ombrelo
{
// The bar is a member of the editor, so this runs before the editor's own constructor body; it
// only keeps the reference and leaves adding children to addControls(). `presets` is built from
// `presetTarget`, which therefore has to stay declared before it.
PresetBar::PresetBar (juce::Component& editorToFill, OmbreloAudioProcessor& processor, juce::File presetFolder)
    : editor (editorToFill), presetTarget (processor), presets (presetTarget, std::move (presetFolder))
{
    presetBox.setLookAndFeel (&presetLookAndFeel);
    presetBox.setEditableText (true); // edits on single and double click; leaving keeps the text
    presetBox.setTextWhenNothingSelected ("TYPE NAME OR CHOOSE PRESET");
    presetBox.setTooltip ("Choose a factory or user preset, or type a name and press SAVE"); // box and its label
    presetBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (paperColours::presetBoxBackground));
    presetBox.setColour (juce::ComboBox::textColourId, juce::Colour (paperColours::presetBoxText));
    presetBox.setColour (juce::ComboBox::outlineColourId, juce::Colour (paperColours::presetBoxOutline));
    presetBox.setColour (juce::ComboBox::arrowColourId, juce::Colour (paperColours::presetBoxArrow));
    // Also runs when typed text is committed, not just when a list item is picked.
    presetBox.onChange = [this] { onPresetSelected(); };

    for (auto* button : {&previousPresetButton, &nextPresetButton, &savePresetButton, &deletePresetButton})
    {
        button->setLookAndFeel (&presetLookAndFeel);
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (paperColours::presetButton));
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colour (paperColours::presetButtonOn));
        button->setColour (juce::TextButton::textColourOffId, juce::Colour (paperColours::presetButtonText));
    }
    savePresetButton.setTooltip ("Save every current Ombrelo parameter");
    deletePresetButton.setTooltip ("Delete the selected user preset");
    previousPresetButton.setTooltip ("Previous preset");
    nextPresetButton.setTooltip ("Next preset");
    savePresetButton.onClick = [this] { saveUserPreset(); };
    deletePresetButton.onClick = [this] { deleteSelectedPreset(); };
    previousPresetButton.onClick = [this] { stepPreset (-1); };
    nextPresetButton.onClick = [this] { stepPreset (+1); };

    confirmationBox = [] (const juce::MessageBoxOptions& options, std::function<void (int)> onAnswer)
    { juce::AlertWindow::showAsync (options, std::move (onAnswer)); };

    deletePresetButton.setEnabled (false);
    // Comes last because it sets the box text and the delete button from the preset that ends up
    // chosen.
    refreshPresetList ({});
}

PresetBar::~PresetBar()
{
    // The controls point to the look-and-feel without owning it, so they let go of it before the
    // members are destroyed.
    presetBox.setLookAndFeel (nullptr);
    for (auto* button : {&previousPresetButton, &nextPresetButton, &savePresetButton, &deletePresetButton})
        button->setLookAndFeel (nullptr);
}

void PresetBar::addControls()
{
    editor.addAndMakeVisible (presetBox);
    for (auto* button : {&previousPresetButton, &nextPresetButton, &savePresetButton, &deletePresetButton})
        editor.addAndMakeVisible (*button);
}

// The rectangles are in artwork pixels, so a new window size needs another call with a layout of
// that size.
void PresetBar::layOut (const ArtworkLayout& layout)
{
    previousPresetButton.setBounds (layout.place (previousPresetRect));
    presetBox.setBounds (layout.place (presetBoxRect));
    nextPresetButton.setBounds (layout.place (nextPresetRect));
    savePresetButton.setBounds (layout.place (savePresetRect));
    deletePresetButton.setBounds (layout.place (deletePresetRect));
}

void PresetBar::refreshPresetList (const juce::String& nameToSelect)
{
    presets.refresh (nameToSelect);
    showPresetList();
}

void PresetBar::showPresetList()
{
    // Restoring the earlier value instead of writing false keeps the guard up if this was called
    // while it was already set.
    const bool wasRefreshing = refreshingPresetList;
    refreshingPresetList = true;

    presetBox.clear (juce::dontSendNotification);
    // Goes through the whole list once per kind, so each group keeps the controller's order under
    // its own heading.
    const auto addEntries = [this] (PresetKind kind)
    {
        for (const auto& entry : presets.entries())
            if (entry.kind == kind)
                presetBox.addItem (entry.name, entry.id);
    };
    presetBox.addSectionHeading ("FACTORY PRESETS");
    addEntries (PresetKind::factory);
    if (!presets.userPresetFiles().isEmpty())
    {
        presetBox.addSeparator();
        presetBox.addSectionHeading ("USER PRESETS");
        addEntries (PresetKind::user);
    }

    // Null when the chosen id is not in the list; the text is then emptied and the box shows its
    // prompt.
    const auto* chosen = presets.entryWithId (presets.chosenId());
    presetBox.setSelectedId (presets.chosenId(), juce::dontSendNotification);
    presetBox.setText (chosen != nullptr ? chosen->name : juce::String(), juce::dontSendNotification);
    deletePresetButton.setEnabled (PresetController::isUserId (presets.chosenId()));

    refreshingPresetList = wasRefreshing;
}

void PresetBar::onPresetSelected()
{
    if (refreshingPresetList)
        return;

    // The box reports id 0 when its text is not that of the selected item, as with a newly typed
    // name.
    const auto kind = presets.select (presetBox.getSelectedId());
    deletePresetButton.setEnabled (kind == PresetKind::user);
    if (kind == PresetKind::factory)
        editor.repaint();
}

void PresetBar::saveUserPreset()
{
    // The box is both the name field and the message line: the three outcomes that save nothing
    // put their message where the name was, without a notification.
    switch (presets.save (presetBox.getText()))
    {
    case PresetController::SaveOutcome::needsAName:
        presetBox.setText (UserPresetLibrary::typeANameMessage(), juce::dontSendNotification);
        break;
    case PresetController::SaveOutcome::needsADifferentName:
        presetBox.setSelectedId (0, juce::dontSendNotification);
        presetBox.setText (UserPresetLibrary::useADifferentNameMessage(), juce::dontSendNotification);
        deletePresetButton.setEnabled (false);
        break;
    case PresetController::SaveOutcome::saved:
        // Rebuilds from the controller without calling presets.refresh(), so save() must leave its
        // list and choice up to date.
        showPresetList();
        break;
    case PresetController::SaveOutcome::failed:
        // the typed name would read as saved; the list still holds what the folder holds
        presetBox.setSelectedId (0, juce::dontSendNotification);
        presetBox.setText (UserPresetLibrary::notSavedMessage(), juce::dontSendNotification);
        deletePresetButton.setEnabled (false);
        break;
    }
}

void PresetBar::deleteSelectedPreset()
{
    const auto chosenFile = presets.userFileWithId (presetBox.getSelectedId());
    if (!chosenFile)
        return;

    // The file named in the question is the one deleted, whatever the list shows by then.
    const auto file = *chosenFile;
    // The order of the buttons matters: the first one answers 1 and the last one 0. The quotation
    // marks are given as UTF-8 bytes, which need CharPointer_UTF8 because a plain char string is
    // taken as ASCII.
    const auto options =
        juce::MessageBoxOptions()
            .withIconType (juce::MessageBoxIconType::QuestionIcon)
            .withTitle ("Delete preset?")
            .withMessage (juce::String (juce::CharPointer_UTF8 ("Delete preset \xe2\x80\x98")) +
                          UserPresetLibrary::nameOf (file) + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x99?")))
            .withButton ("Delete")
            .withButton ("Cancel")
            .withAssociatedComponent (&editor);

    // The box goes with the bar: a window closed while the question was shown takes the answer with it.
    juce::Component::SafePointer<juce::ComboBox> box (&presetBox);
    // The answer can arrive after this function has returned, so the file is captured by value.
    confirmationBox (options,
                     [this, box, file] (int result)
                     {
                         // `box` is tested before `this` is used: the combo box is a member of the
                         // bar, so once it is gone `this` is invalid too. Cancel gives 0 and ends
                         // here.
                         if (box == nullptr || result != 1)
                             return;
                         if (presets.remove (file))
                             showPresetList();
                     });
}

void PresetBar::stepPreset (int direction)
{
    // A target of 0 means there is nothing to step to, and the box stays as it is. Otherwise the
    // notification reaches onPresetSelected() later through onChange, the same path as a choice
    // from the list.
    if (const int target = presets.step (presetBox.getSelectedId(), direction); target != 0)
        presetBox.setSelectedId (target, juce::sendNotificationAsync);
}
} // namespace ombrelo
