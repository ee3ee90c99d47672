// Loads ombrelo.wasm (the effect's chain, built by scripts/build-web.sh) and wraps its C interface.
// Plain ES module without imports and without top-level await, so that node, a page and an
// AudioWorkletGlobalScope can all use it; it never fetches: the caller passes the module's bytes
// (or an already compiled WebAssembly.Module, which can be posted to a worklet).
//
//   const ombrelo = await instantiateOmbrelo (bytes);
//   const chain = ombrelo.createChain (48000, 128);
//   chain.setParameter (index, plainValue);   // index: position in parameters.json
//   chain.process (left, right);              // Float32Arrays, any length, in place
//   chain.destroy ();

export async function instantiateOmbrelo (wasmBytes)
{
    const compiled = wasmBytes instanceof WebAssembly.Module ? wasmBytes : await WebAssembly.compile (wasmBytes);

    const imports = {
        env: { emscripten_notify_memory_growth: () => {} }, // views are checked against the buffer instead
        wasi_snapshot_preview1: {
            proc_exit: (code) => { throw new Error ("ombrelo.wasm stopped (exit code " + code + ")"); }
        }
    };

    const instance = await WebAssembly.instantiate (compiled, imports);
    const api = instance.exports;
    if (typeof api._initialize === "function")
        api._initialize ();

    const parameterCount = api.ombrelo_parameter_count ();

    function createChain (sampleRate, maximumBlock = 128)
    {
        if (!Number.isInteger (maximumBlock))
            throw new RangeError ("maximumBlock must be a whole number, not " + maximumBlock);

        let handle;
        try
        {
            handle = api.ombrelo_create (sampleRate, maximumBlock);
        }
        catch (error)
        {
            // the memory could not grow far enough for this rate (the module stops itself then)
            throw new Error ("not enough memory for another Ombrelo chain at " + sampleRate
                             + " Hz (destroy the chains no longer needed): " + error.message);
        }
        if (handle === 0)
            throw new RangeError ("no Ombrelo chain for a rate of " + sampleRate + " Hz and blocks of " + maximumBlock
                                  + " (rates up to 768 kHz, blocks of 1 to 65536)");

        // the two channel buffers; a grown memory is a new buffer, so the views are taken again then
        const channelAddresses = [ api.ombrelo_channel (handle, 0), api.ombrelo_channel (handle, 1) ];
        let views = null;
        const channelViews = () =>
        {
            if (views === null || views[0].buffer !== api.memory.buffer)
                views = channelAddresses.map ((address) => new Float32Array (api.memory.buffer, address, maximumBlock));
            return views;
        };

        const checkIndex = (index) =>
        {
            if (!Number.isInteger (index) || index < 0 || index >= parameterCount)
                throw new RangeError ("no parameter at index " + index + " (0 to " + (parameterCount - 1) + ")");
        };
        const alive = () =>
        {
            if (handle === 0)
                throw new Error ("this Ombrelo chain has been destroyed");
        };

        return {
            sampleRate,
            maximumBlock,
            setParameter (index, plainValue)
            {
                alive ();
                checkIndex (index);
                api.ombrelo_set_parameter (handle, index, plainValue);
            },
            // the value the chain runs with, after the plug-in's snapping of what was set
            getParameter (index)
            {
                alive ();
                checkIndex (index);
                return api.ombrelo_get_parameter (handle, index);
            },
            reset ()
            {
                alive ();
                api.ombrelo_reset (handle);
            },
            process (left, right)
            {
                alive ();
                if (!(left instanceof Float32Array) || !(right instanceof Float32Array) || left.length !== right.length)
                    throw new TypeError ("process takes two Float32Arrays of the same length");

                const [ l, r ] = channelViews ();
                if (left.length === maximumBlock) // a worklet's block: no views to make
                {
                    l.set (left);
                    r.set (right);
                    api.ombrelo_process (handle, maximumBlock);
                    left.set (l);
                    right.set (r);
                    return;
                }

                for (let start = 0; start < left.length; start += maximumBlock)
                {
                    const count = Math.min (maximumBlock, left.length - start);
                    l.set (left.subarray (start, start + count));
                    r.set (right.subarray (start, start + count));
                    api.ombrelo_process (handle, count);
                    left.set (count === maximumBlock ? l : l.subarray (0, count), start);
                    right.set (count === maximumBlock ? r : r.subarray (0, count), start);
                }
            },
            destroy ()
            {
                if (handle !== 0)
                    api.ombrelo_destroy (handle);
                handle = 0;
            }
        };
    }

    return { parameterCount, createChain, memory: api.memory };
}
