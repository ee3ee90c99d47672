// The whole file through the effect, offline: the same chain, in the worklet's 128-sample blocks,
// started as ombrelo-render starts it (every value set before the chain is prepared), and the input
// followed by the tail's silence.

export const renderBlock = 128;
// How much audio is rendered between two looks at the page, so that it stays responsive.
const framesPerSlice = 65536;

export function tailFrames (tailSeconds, sampleRate)
{
    return Math.round (Math.max (0, tailSeconds) * sampleRate);
}

// module: the loader's instantiated module; values: plain values in table order.
export async function renderOffline (module, input, values, tailSeconds, onProgress = () => {})
{
    const inputFrames = input.left.length;
    const total = inputFrames + tailFrames (tailSeconds, input.sampleRate);
    const left = new Float32Array (total), right = new Float32Array (total);
    left.set (input.left);
    right.set (input.right);

    const chain = module.createChain (input.sampleRate, renderBlock);
    try
    {
        values.forEach ((v, i) => chain.setParameter (i, v));
        chain.reset();
        const started = performance.now();
        for (let start = 0; start < total; start += framesPerSlice)
        {
            const end = Math.min (total, start + framesPerSlice);
            for (let block = start; block < end; block += renderBlock)
            {
                const blockEnd = Math.min (end, block + renderBlock);
                chain.process (left.subarray (block, blockEnd), right.subarray (block, blockEnd));
            }
            onProgress (end / total);
            await new Promise ((resolve) => setTimeout (resolve, 0));
        }
        const elapsedSeconds = (performance.now() - started) / 1000;
        return { left, right, sampleRate: input.sampleRate, inputFrames, elapsedSeconds };
    }
    finally
    {
        chain.destroy();
    }
}
