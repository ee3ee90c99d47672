// ombrelo-chain-runner: the web build's C interface (web/wasm/OmbreloWasm.h) compiled natively, so
// that the node tests can hold the WebAssembly chain against the same code built for this machine.
//
//   ombrelo-chain-runner render RATE BLOCK IN.f32 OUT.f32 [INDEX=VALUE ...]
//       interleaved stereo float32 in, the same length out; the values are set, then the chain is
//       reset, as a host sets a state before it prepares the plug-in
//   ombrelo-chain-runner values IN.txt
//       lines "INDEX BITS" (BITS: a float's bits in hex) in, the bits the chain holds after setting
//       that value out, one line each

#include "OmbreloWasm.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using ChainPointer = std::unique_ptr<OmbreloChain, void (*) (OmbreloChain*)>;

int usage()
{
    std::fprintf (stderr, "usage: ombrelo-chain-runner render RATE BLOCK IN.f32 OUT.f32 [INDEX=VALUE ...]\n"
                          "       ombrelo-chain-runner values IN.txt\n");
    return 2;
}

float floatFromBits (std::uint32_t bits)
{
    float f;
    std::memcpy (&f, &bits, sizeof f);
    return f;
}

std::uint32_t bitsOf (float f)
{
    std::uint32_t bits;
    std::memcpy (&bits, &f, sizeof bits);
    return bits;
}

bool readFile (const char* path, std::vector<float>& samples)
{
    std::unique_ptr<std::FILE, int (*) (std::FILE*)> file (std::fopen (path, "rb"), std::fclose);
    if (file == nullptr)
        return false;
    float buffer[4096];
    size_t n;
    while ((n = std::fread (buffer, sizeof (float), 4096, file.get())) > 0)
        samples.insert (samples.end(), buffer, buffer + n);
    return std::ferror (file.get()) == 0;
}

bool writeFile (const char* path, const std::vector<float>& samples)
{
    // written beside the target and moved into place, so no half-written file is left under its name
    const std::string temporary = std::string (path) + ".partial";
    std::FILE* file = std::fopen (temporary.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite (samples.data(), sizeof (float), samples.size(), file) == samples.size();
    if (std::fclose (file) != 0 || !written || std::rename (temporary.c_str(), path) != 0)
    {
        std::remove (temporary.c_str());
        return false;
    }
    return true;
}

int render (int argc, char** argv)
{
    const double rate = std::atof (argv[2]);
    const int block = std::atoi (argv[3]);
    ChainPointer chain (ombrelo_create (rate, block), ombrelo_destroy);
    if (chain == nullptr)
    {
        std::fprintf (stderr, "ombrelo-chain-runner: no chain for %s Hz, blocks of %s\n", argv[2], argv[3]);
        return 1;
    }

    for (int a = 6; a < argc; ++a)
    {
        int index = -1;
        float value = 0.0f;
        if (std::sscanf (argv[a], "%d=%f", &index, &value) != 2 || index < 0 || index >= ombrelo_parameter_count())
        {
            std::fprintf (stderr, "ombrelo-chain-runner: \"%s\" is not INDEX=VALUE\n", argv[a]);
            return 2;
        }
        ombrelo_set_parameter (chain.get(), index, value);
    }
    ombrelo_reset (chain.get());

    std::vector<float> samples;
    if (!readFile (argv[4], samples) || samples.size() % 2 != 0)
    {
        std::fprintf (stderr, "ombrelo-chain-runner: cannot read %s as stereo float32\n", argv[4]);
        return 1;
    }

    float* left = ombrelo_channel (chain.get(), 0);
    float* right = ombrelo_channel (chain.get(), 1);
    const size_t frames = samples.size() / 2;
    for (size_t start = 0; start < frames; start += static_cast<size_t> (block))
    {
        const int count = static_cast<int> (std::min (frames - start, static_cast<size_t> (block)));
        for (int i = 0; i < count; ++i)
        {
            left[i] = samples[2 * (start + i)];
            right[i] = samples[2 * (start + i) + 1];
        }
        ombrelo_process (chain.get(), count);
        for (int i = 0; i < count; ++i)
        {
            samples[2 * (start + i)] = left[i];
            samples[2 * (start + i) + 1] = right[i];
        }
    }

    if (!writeFile (argv[5], samples))
    {
        std::fprintf (stderr, "ombrelo-chain-runner: cannot write %s\n", argv[5]);
        return 1;
    }
    return 0;
}

int values (const char* path)
{
    ChainPointer chain (ombrelo_create (48000.0, 128), ombrelo_destroy);
    std::unique_ptr<std::FILE, int (*) (std::FILE*)> file (std::fopen (path, "r"), std::fclose);
    if (chain == nullptr || file == nullptr)
    {
        std::fprintf (stderr, "ombrelo-chain-runner: cannot read %s\n", path);
        return 1;
    }

    int index;
    unsigned int bits;
    while (std::fscanf (file.get(), "%d %x", &index, &bits) == 2)
    {
        ombrelo_set_parameter (chain.get(), index, floatFromBits (bits));
        std::printf ("%08" PRIx32 "\n", bitsOf (ombrelo_get_parameter (chain.get(), index)));
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc >= 6 && std::strcmp (argv[1], "render") == 0)
        return render (argc, argv);
    if (argc == 3 && std::strcmp (argv[1], "values") == 0)
        return values (argv[2]);
    return usage();
}
