/*
 * Keeps the host rate as internal rate; renders nothing itself.
 */
#include "ProcessingChain.h"

namespace ombrelo::dsp
{
void ProcessingChain::prepare (double hostSampleRate, int, const ChainSettings&, const HostPosition&)
{
    internalRate = hostSampleRate;
}

// Buffers are in place, so an empty body outputs the input.
void ProcessingChain::process (const ChainSettings&, const HostPosition&, float*, float*, int) noexcept {}
} // namespace ombrelo::dsp
