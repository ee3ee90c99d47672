// Real-time playback: the decoded file from an AudioBufferSourceNode through the "ombrelo" worklet.
// The context runs at the file's own rate, so the effect hears the samples the offline render hears.
// Underruns are counted twice: by the worklet against the wall clock, and by the browser's own
// playback statistics where it keeps them.

const workletUrl = new URL ("./ombrelo-worklet.js", import.meta.url);
// After the chain is prepared afresh in the audio thread, the output is given this long to settle.
const settleMs = 100;

export class Playback
{
    // onStats ({ underruns, workletUnderruns, browserUnderruns, renderedSeconds, load, playing }), onEnded ()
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
        this.workletStats = { underruns: 0, renderedSeconds: 0, load: 0, worstLagSeconds: 0 };
        this.browserBaseline = 0;
        this.speed = null;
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
            await context.audioWorklet.addModule (workletUrl);
            const node = new AudioWorkletNode (context, "ombrelo", {
                numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2],
                channelCount: 2, channelCountMode: "explicit", channelInterpretation: "speakers",
                // The worklet gets its own copy of the bytes: the page keeps its for offline renders.
                processorOptions: { wasmBytes: this.wasmBytes.slice (0), values: Array.from (values) },
            });
            await new Promise ((resolve, reject) => {
                node.port.onmessage = (event) => {
                    const m = event.data;
                    if (m.type === "ready")
                        resolve();
                    else if (m.type === "error")
                        reject (new Error (`the effect did not start in the audio thread: ${m.message}`));
                    else
                        this.onMessage (m);
                };
                node.onprocessorerror = () => reject (new Error ("the effect stopped in the audio thread"));
            });
            node.port.onmessage = (event) => this.onMessage (event.data);
            node.onprocessorerror = () => this.onError (new Error ("the effect stopped in the audio thread"));
            node.connect (context.destination);
            this.node = node;
            node.port.postMessage ({ type: "bypass", on: this.bypassed });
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
        else if (m.type === "resetDone")
        {
            this.resetWaiter?.();
            this.resetWaiter = null;
        }
        else if (m.type === "speed")
        {
            this.speedWaiter?.(m);
            this.speedWaiter = null;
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
            load: this.workletStats.load,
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
        // Counting starts with this play: what came before (a suspended context, the loading, preparing
        // the chain afresh) is not a glitch of the playback.
        const resetDone = new Promise ((resolve) => { this.resetWaiter = resolve; });
        this.node.port.postMessage ({ type: "reset" });
        await resetDone;
        await new Promise ((resolve) => setTimeout (resolve, settleMs));
        this.workletStats = { underruns: 0, renderedSeconds: 0, load: 0, worstLagSeconds: 0 };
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

    // The chain's speed in the audio thread's own scope, at the defaults.
    async measureSpeed (sampleRate, values, seconds = 10)
    {
        await this.prepare (sampleRate, values);
        const result = new Promise ((resolve) => { this.speedWaiter = resolve; });
        this.node.port.postMessage ({ type: "measureSpeed", seconds });
        await this.context.resume();
        return result;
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
