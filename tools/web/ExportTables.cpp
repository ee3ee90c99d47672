// ombrelo-web-tables: writes the parameter table and the factory presets as the web page reads
// them (parameters.json, presets.json), from the plug-in's own table and parameter objects, so
// the page offers exactly the plug-in's ranges, steps, value texts and presets.
//
//   ombrelo-web-tables FOLDER
//
// A file whose content is unchanged is left as it is; a changed one is written beside its target
// and moved into place. The tool also checks, preset by preset, that the framework-free snapping
// the web build uses gives the values the plug-in holds after loading that preset.

#include "presets/FactoryPresets.h"
#include "processor/HostWrittenValue.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
using ombrelo::parameterTable;

std::string quoted (const char* text)
{
    std::string out = "\"";
    for (const char* c = text; *c != 0; ++c)
    {
        if (*c == '"' || *c == '\\')
            out += '\\';
        if (static_cast<unsigned char> (*c) < 0x20)
        {
            char escaped[8];
            std::snprintf (escaped, sizeof escaped, "\\u%04x", static_cast<unsigned> (*c));
            out += escaped;
            continue;
        }
        out += *c;
    }
    return out + "\"";
}

// The shortest text a reader turns back into the same float.
std::string number (float v)
{
    char text[32];
    for (int digits = 6; digits <= 9; ++digits)
    {
        std::snprintf (text, sizeof text, "%.*g", digits, static_cast<double> (v));
        if (std::strtof (text, nullptr) == v)
            break;
    }
    return text;
}

const char* kindName (ombrelo::ParameterKind kind)
{
    switch (kind)
    {
    case ombrelo::ParameterKind::continuous:
        return "continuous";
    case ombrelo::ParameterKind::toggle:
        return "toggle";
    case ombrelo::ParameterKind::choice:
        return "choice";
    }
    return "continuous";
}

// The number of decimals the parameter's value text shows.
int decimalsOf (juce::RangedAudioParameter& p)
{
    const auto text = p.getText (p.getDefaultValue(), 0);
    const int point = text.indexOfChar ('.');
    return point < 0 ? 0 : text.length() - point - 1;
}

std::string parametersJson (ombrelo::OmbreloAudioProcessor& processor)
{
    std::string out = "[\n";
    for (int i = 0; i < ombrelo::numParameters; ++i)
    {
        const auto& d = parameterTable[i];
        auto& p = *processor.parameters.getParameter (d.id);
        out += "  {\"index\": " + std::to_string (i) + ", \"id\": " + quoted (d.id) + ", \"name\": " + quoted (d.name) +
               ", \"kind\": \"" + kindName (d.kind) + "\", \"legacy\": " + (d.legacy ? "true" : "false") +
               ",\n   \"minimum\": " + number (d.minimum) + ", \"maximum\": " + number (d.maximum) +
               ", \"step\": " + number (d.step) + ", \"skew\": " + number (d.skew) +
               ", \"default\": " + number (d.defaultValue) + ", \"label\": " + quoted (d.label) +
               ", \"decimals\": " + std::to_string (decimalsOf (p)) + ",\n   \"choices\": [";

        // a switch's and a choice's value texts, in the order of their plain values
        if (d.kind != ombrelo::ParameterKind::continuous)
            for (int k = 0; k <= static_cast<int> (d.maximum); ++k)
                out += std::string (k > 0 ? ", " : "") +
                       quoted (p.getText (p.convertTo0to1 (static_cast<float> (k)), 0).toRawUTF8());
        out += std::string ("]}") + (i + 1 < ombrelo::numParameters ? "," : "") + "\n";
    }
    return out + "]\n";
}

// Every preset's values as the preset writes them; a host write of each gives the plug-in's value.
bool presetsJson (ombrelo::OmbreloAudioProcessor& processor, std::string& out)
{
    out = "[\n";
    for (int n = 0; n < ombrelo::numFactoryPresets; ++n)
    {
        const auto& row = ombrelo::factoryPresets[n];
        ombrelo::applyFactoryPreset (processor.parameters, n);
        out += "  {\"name\": " + quoted (row.name) + ", \"values\": {";

        bool first = true;
        for (const auto& d : parameterTable)
        {
            if (d.legacy)
                continue;
            const float written = ombrelo::factoryPresetValue (row, d.index);
            const float held = processor.parameters.getRawParameterValue (d.id)->load();
            const float web = ombrelo::hostvalue::afterHostWrite (d, written);
            if (std::memcmp (&held, &web, sizeof held) != 0)
            {
                std::fprintf (stderr,
                              "ombrelo-web-tables: preset \"%s\": %s holds %.9g, the web build would hold %.9g\n",
                              row.name, d.id, static_cast<double> (held), static_cast<double> (web));
                return false;
            }
            out += std::string (first ? "" : ", ") + quoted (d.id) + ": " + number (written);
            first = false;
        }
        out += std::string ("}}") + (n + 1 < ombrelo::numFactoryPresets ? "," : "") + "\n";
    }
    out += "]\n";
    return true;
}

bool writeIfChanged (const juce::File& target, const std::string& content)
{
    if (target.existsAsFile() && target.loadFileAsString().toStdString() == content)
        return true;
    juce::TemporaryFile temporary (target);
    return temporary.getFile().replaceWithData (content.data(), content.size()) &&
           temporary.overwriteTargetFileWithTemporary();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: ombrelo-web-tables FOLDER\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    if (!folder.isDirectory())
    {
        std::fprintf (stderr, "ombrelo-web-tables: %s is not a folder\n", argv[1]);
        return 1;
    }

    ombrelo::OmbreloAudioProcessor processor;
    const auto parameters = parametersJson (processor);
    std::string presets;
    if (!presetsJson (processor, presets))
        return 1;

    for (const auto& [name, content] : {std::pair{"parameters.json", parameters}, std::pair{"presets.json", presets}})
        if (!writeIfChanged (folder.getChildFile (name), content))
        {
            std::fprintf (stderr, "ombrelo-web-tables: cannot write %s in %s\n", name, argv[1]);
            return 1;
        }
    return 0;
}
