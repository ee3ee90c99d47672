// Real-time playback: the decoded file from an AudioBufferSourceNode through the "ombrelo" worklet.
// The context runs at the file's own rate, so the effect hears the samples the offline render hears.
// As in a host, the effect keeps running between plays (a stop lets the repeats ring out). Underruns
// are counted twice: by the worklet against the wall clock, and by the browser's own playback
// statistics where it keeps them.

const workletUrl = new URL ("./ombrelo-worklet.js", import.meta.url);
// The browser refreshes its playback statistics about once a second.
const statisticsRefreshMs = 1500;

async function startWorklet (context, wasmBytes, values, onMessage)
{
    await context.audioWorklet.addModule (workletUrl);
    const node = new AudioWorkletNode (context, "ombrelo", {
        numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2],
        channelCount: 2, channelCountMode: "explicit", channelInterpretation: "speakers",
        // The worklet gets its own copy of the bytes: the page keeps its for offline renders.
        processorOptions: { wasmBytes: wasmBytes.slice (0), values: Array.from (values) },
    });
    await new Promise ((resolve, reject) => {
        node.port.onmessage = (event) => {
            if (event.data.type === "ready")
                resolve();
            else if (event.data.type === "error")
                reject (new Error (`the effect did not start in the audio thread: ${event.data.message}`));
        };
        node.onprocessorerror = () => reject (new Error ("the effect stopped in the audio thread"));
    });
    node.port.onmessage = (event) => onMessage (event.data);
    return node;
}

// Waits until the browser's statistics have been refreshed once, so that what happened before
// (starting the context, preparing the effect) is in the figures taken as the baseline.
async function settledStatistics (context)
{
    const stats = context.playbackStats;
    if (stats === undefined)
        return;
    const before = stats.totalDuration;
    for (const started = performance.now(); performance.now() - started < statisticsRefreshMs;)
    {
        await new Promise ((resolve) => setTimeout (resolve, 50));
        if (context.playbackStats.totalDuration !== before)
            return;
    }
}

export class Playback
{
    // onStats ({ underruns, workletUnderruns, browserUnderruns, renderedSeconds, worstLagSeconds, playing }), onEnded (), onError (error)
    constructor (wasmBytes, { onStats = () => {}, onEnded = () => {}, onError = () => {} } = {})
    {
        this.wasmBytes = wasmBytes;
        this.onStats = onStats;
        this.onEnded = onEnded;
        this.onError = onError;
        this.context = null;
        this.node = null;
        this.source = null;
        this.ready = null;
        this.bypassed = false;
        this.loop = false;
        this.playing = false;
        this.workletStats = { underruns: 0, renderedSeconds: 0, worstLagSeconds: 0 };
        this.browserBaseline = 0;
    }

    // A context and a worklet for this rate, made once and kept while the rate stays.
    async prepare (sampleRate, values)
    {
        if (this.context !== null && this.context.sampleRate === sampleRate)
            return this.ready;
        await this.close();
        const context = new AudioContext ({ sampleRate, latencyHint: "playback" });
        this.context = context;
        this.ready = (async () => {
            const node = await startWorklet (context, this.wasmBytes, values, (m) => this.onMessage (m));
            node.onprocessorerror = () => this.onError (new Error ("the effect stopped in the audio thread"));
            node.connect (context.destination);
            node.port.postMessage ({ type: "bypass", on: this.bypassed });
            this.node = node;
            await context.resume();
            await settledStatistics (context);
        }) ();
        return this.ready;
    }

    onMessage (m)
    {
        if (m.type === "stats")
        {
            this.workletStats = m;
            this.reportStats();
        }
    }

    browserUnderruns()
    {
        const stats = this.context?.playbackStats;
        return stats !== undefined && typeof stats.underrunEvents === "number" ? stats.underrunEvents - this.browserBaseline : null;
    }

    stats()
    {
        const browser = this.browserUnderruns();
        return {
            underruns: this.workletStats.underruns + (browser ?? 0),
            workletUnderruns: this.workletStats.underruns,
            browserUnderruns: browser,
            renderedSeconds: this.workletStats.renderedSeconds,
            worstLagSeconds: this.workletStats.worstLagSeconds,
            playing: this.playing,
        };
    }

    reportStats() { this.onStats (this.stats()); }

    async play (input, values)
    {
        await this.prepare (input.sampleRate, values);
        this.stop();
        const context = this.context;
        const buffer = context.createBuffer (2, input.left.length, input.sampleRate);
        buffer.copyToChannel (input.left, 0);
        buffer.copyToChannel (input.right, 1);
        const source = context.createBufferSource();
        source.buffer = buffer;
        source.loop = this.loop;
        source.connect (this.node);
        source.onended = () => {
            if (this.source === source)
            {
                this.source = null;
                this.playing = false;
                this.onEnded();
                this.reportStats();
            }
        };
        this.node.port.postMessage ({ type: "setAll", values: Array.from (values) });
        await context.resume();
        // Underruns are counted from this play on.
        this.node.port.postMessage ({ type: "restartWatch" });
        this.workletStats = { underruns: 0, renderedSeconds: 0, worstLagSeconds: 0 };
        this.browserBaseline = context.playbackStats?.underrunEvents ?? 0;
        source.start();
        this.source = source;
        this.playing = true;
        this.reportStats();
    }

    stop()
    {
        if (this.source !== null)
        {
            const source = this.source;
            this.source = null;
            source.onended = null;
            source.stop();
            source.disconnect();
        }
        this.playing = false;
    }

    setParameter (index, plain) { this.node?.port.postMessage ({ type: "set", index, value: plain }); }

    setBypass (on)
    {
        this.bypassed = on;
        this.node?.port.postMessage ({ type: "bypass", on });
    }

    setLoop (on)
    {
        this.loop = on;
        if (this.source !== null)
            this.source.loop = on;
    }

    async close()
    {
        this.stop();
        if (this.context !== null)
        {
            const context = this.context;
            this.context = null;
            this.node = null;
            await context.close().catch (() => {});
        }
    }
}

// The chain's speed at the defaults, measured in an audio thread's own scope: in a context of its
// own, so that the playback's never stalls for it.
export async function measureWorkletSpeed (wasmBytes, sampleRate, values, seconds)
{
    const context = new AudioContext ({ sampleRate });
    try
    {
        let resolveSpeed;
        const speed = new Promise ((resolve) => { resolveSpeed = resolve; });
        const node = await startWorklet (context, wasmBytes, values, (m) => {
            if (m.type === "speed")
                resolveSpeed (m);
        });
        node.port.postMessage ({ type: "measureSpeed", seconds });
        const result = await speed;
        if (result.error !== undefined)
            throw new Error (result.error);
        return result;
    }
    finally
    {
        await context.close().catch (() => {});
    }
}
