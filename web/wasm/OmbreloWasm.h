#pragma once

// The effect as a plain C interface, for the web build (exported from ombrelo.wasm) and for the
// native runner that checks it. A chain runs at one rate on two channel buffers of maximumBlock
// samples each, processed in place; the play head it sees is the one ombrelo-render gives by
// default (rolling from the first sample at 120 BPM), so a render through this interface equals
// ombrelo-render at the same settings and block length.

#ifdef __cplusplus
extern "C"
{
#endif

    typedef struct OmbreloChain OmbreloChain;

    // A chain prepared for the rate with every parameter at its default; null when the rate is not
    // a positive number up to 768 kHz or the block is not 1 to 65536 samples.
    OmbreloChain* ombrelo_create (double sampleRate, int maximumBlock);
    void ombrelo_destroy (OmbreloChain* chain);

    // The number of parameters, in the order of the plug-in's parameter table.
    int ombrelo_parameter_count (void);

    // As a host write of this plain value to the plug-in's parameter at `index` (clamped, snapped
    // to its step, a switch or choice rounded as the plug-in rounds it); takes effect at the next
    // block. An index out of range is ignored.
    void ombrelo_set_parameter (OmbreloChain* chain, int index, float plainValue);
    // The value the chain now runs with (NaN for an index out of range).
    float ombrelo_get_parameter (OmbreloChain* chain, int index);

    // As a host's prepareToPlay at the same rate, with the current values: the tails are cleared
    // and the play head starts again from the first sample.
    void ombrelo_reset (OmbreloChain* chain);

    // The channel buffer (0 left, 1 right) of maximumBlock samples; null for another channel.
    float* ombrelo_channel (OmbreloChain* chain, int channel);

    // Processes the first numSamples samples of both channel buffers in place as one host block;
    // returns numSamples, or 0 (and leaves the buffers alone) when it is not 1 to maximumBlock.
    int ombrelo_process (OmbreloChain* chain, int numSamples);

#ifdef __cplusplus
}
#endif
