#include "processor/PluginProcessor.h"
#include <gtest/gtest.h>
TEST (Processor, Constructs) { juce::ScopedJuceInitialiser_GUI gui; CorvaneAudioProcessor p; EXPECT_EQ (p.getName(), "Ombrelo"); }
