// The Standalone app: the framework's own app and window, with its settings file checked before the
// framework reads it (see StandaloneSettings.h). Everything else (the window, the JACK client, the
// "Unmute Input" bar, the options menu) is the framework's.
#include "StandaloneSettings.h"

#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>
#include <juce_audio_plugin_client/utility/juce_IncludeSystemHeaders.h>
#include <juce_core/system/juce_TargetPlatform.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <iostream>

namespace ombrelo
{
class StandaloneApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        settings = openSettings();
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings.get(), false);
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        if (auto* file = dynamic_cast<juce::PropertiesFile*> (settings.get()))
            file->saveIfNeeded();
        settings = nullptr;
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
        }
        else
        {
            quit();
        }
    }

private:
    // The settings file the framework's own app would use, once it is known to be safe to read;
    // settings kept in memory only when an unusable file could not be moved out of the way.
    std::unique_ptr<juce::PropertySet> openSettings()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif

        const auto file = options.getDefaultFile();
        const auto check = prepareSettingsFile (file);
        if (check.outcome != SettingsFileCheck::Outcome::usable)
            std::cerr << check.message (file) << std::endl;

        if (check.outcome == SettingsFileCheck::Outcome::unmovable)
            return std::make_unique<juce::PropertySet>();

        return std::make_unique<juce::PropertiesFile> (file, options);
    }

    std::unique_ptr<juce::PropertySet> settings;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
} // namespace ombrelo

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new ombrelo::StandaloneApp();
}
