// Load and save times of host states built to stall a reader: numbers written with a million
// digits, roots with thousands of attributes, values made of character references, texts of many
// megabytes. Each is loaded through setStateInformation as a host would hand it over (and the
// same document as a preset), then the state that became live is saved again.

#include "presets/PresetFile.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
struct HostileCase
{
    const char* name;
    std::string text; // the XML document
};

std::string document (const std::string& mixValue, const std::string& rootAttributes = {}, const std::string& more = {})
{
    const char* entries[][2] = {
        {"age", "25.0"},       {"ageMotion", "0.0"}, {"division", "2.0"},   {"dotted", "0.0"},
        {"fade", "40.0"},      {"feedback", "35.0"}, {"freeze", "0.0"},     {"octaveBlend", "100.0"},
        {"octaveHigh", "0.0"}, {"octaveLow", "0.0"}, {"octaveMode", "0.0"}, {"octaveNormal", "100.0"},
        {"output", "0.0"},     {"spread", "35.0"},   {"sync", "0.0"},       {"time", "500.0"}};

    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS" + rootAttributes + ">\r\n";
    for (const auto& e : entries)
        text += std::string ("  <PARAM id=\"") + e[0] + "\" value=\"" + e[1] + "\"/>\r\n";
    text += "  <PARAM id=\"mix\" value=\"" + mixValue + "\"/>\r\n" + more + "</PARAMETERS>\r\n";
    return text;
}

std::string repeated (const std::string& s, size_t times)
{
    std::string out;
    out.reserve (s.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += s;
    return out;
}

// short distinct names, so that 110 000 of them still fit under the preset size limit
std::string junkAttributes (size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i)
    {
        std::string name;
        for (size_t n = i;; n /= 36)
        {
            name.insert (name.begin(), "abcdefghijklmnopqrstuvwxyz0123456789"[n % 36]);
            if (n < 36)
                break;
        }
        out += " j" + name + "=\"\"";
    }
    return out;
}

const std::vector<HostileCase>& cases()
{
    static const std::vector<HostileCase> all = {
        {"fresh", document ("50.0")},
        {"number_800k_digits", document ("0." + repeated ("1", 800000))},
        {"number_1.3M_digits", document ("0." + repeated ("1", 1300000))},
        {"exponent_900k_digits", document ("1e" + repeated ("0", 900000) + "1")},
        {"root_attributes_4000", document ("50.0", junkAttributes (4000))},
        {"root_attributes_110k", document ("50.0", junkAttributes (110000))},
        {"references_200k", document (repeated ("&#49;", 200000))},
        {"references_1000_after_1MB",
         document ("50.0", " note=\"" + repeated ("x", 1000000) + repeated ("&amp;", 1000) + "\"")},
        {"junk_value_900KB", document ("50.0", " note=\"" + repeated ("x", 900000) + "\"")},
        {"unknown_entries_1000", document ("50.0", {}, repeated ("  <PARAM id=\"colour\" value=\"1.0\"/>\r\n", 1000))},
        {"whitespace_10MB", document ("50.0") + std::string (10u << 20, ' ')},
    };
    return all;
}

juce::MemoryBlock stateBlock (const std::string& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.write ("VC2!", 4);
    out.writeInt (static_cast<int> (text.size()));
    out.write (text.data(), text.size());
    out.writeByte (0);
    out.flush();
    return block;
}

void loadHostState (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto& c = cases()[static_cast<size_t> (state.range (0))];
    const auto block = stateBlock (c.text);
    ombrelo::OmbreloAudioProcessor p;

    for (auto _ : state)
        p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    state.SetLabel (std::string (c.name) + " (" + std::to_string (block.getSize() >> 10) + " KiB)");
}
BENCHMARK (loadHostState)->DenseRange (0, 10)->Unit (benchmark::kMillisecond)->MinTime (0.05);

void loadPreset (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto& c = cases()[static_cast<size_t> (state.range (0))];
    ombrelo::OmbreloAudioProcessor p;

    for (auto _ : state)
        if (auto tree = ombrelo::parsePresetData (c.text.data(), c.text.size()))
            p.restoreParameterState (*tree);

    state.SetLabel (c.name);
}
BENCHMARK (loadPreset)->DenseRange (0, 10)->Unit (benchmark::kMillisecond)->MinTime (0.05);

// a save after the case was loaded: whatever it left in the live state goes out again
void saveAfterLoading (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto& c = cases()[static_cast<size_t> (state.range (0))];
    const auto block = stateBlock (c.text);
    ombrelo::OmbreloAudioProcessor p;
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    size_t bytes = 0;
    for (auto _ : state)
    {
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        bytes = saved.getSize();
    }

    state.SetLabel (c.name);
    state.counters["saved_bytes"] = static_cast<double> (bytes);
}
BENCHMARK (saveAfterLoading)->DenseRange (0, 10)->Unit (benchmark::kMillisecond)->MinTime (0.05);
} // namespace
