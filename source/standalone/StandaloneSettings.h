#pragma once

#include <juce_core/juce_core.h>

namespace ombrelo
{
// The Standalone app's settings file is read by the framework, which opens whatever the path names
// and trusts what it finds: a pipe there blocks it for ever, a damaged saved state makes it
// allocate without bound. The app therefore looks at the file first, with reads that cannot block,
// and moves an unusable one aside (next to it, under a new name, so nothing in it is lost); the
// framework then finds no file and the app starts with its defaults.

// Our settings hold the audio setup, a few numbers and the saved state (at most about 1.4 MB as
// text); anything much larger is not ours.
constexpr juce::int64 maxStandaloneSettingsBytes = 4 * 1024 * 1024;

struct SettingsFileCheck
{
    enum class Outcome
    {
        usable,   // absent, or a file the framework may read
        setAside, // unusable, now at `movedTo`
        unmovable // unusable and still in place: the app must not let the framework read it
    };

    Outcome outcome = Outcome::usable;
    juce::String problem; // why the file is unusable, in words
    juce::File movedTo;

    // one line for the terminal, empty when the file is usable
    juce::String message (const juce::File& settingsFile) const;
};

// Why the file is unusable, or an empty string when the framework may read it (or it is absent).
juce::String settingsFileProblem (const juce::File& settingsFile);

// Checks the file and moves it aside when it is unusable.
SettingsFileCheck prepareSettingsFile (const juce::File& settingsFile);
} // namespace ombrelo
