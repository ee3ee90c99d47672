// The effect in the audio thread: the wasm chain on each 128-sample render quantum, a bypass that
// crossfades over one quantum, and a watch on whether the audio thread keeps up with the clock.
import { instantiateOmbrelo } from "./ombrelo-dsp.js";

const quantum = 128;
// Rendering this far behind the wall clock means the output ran dry at least once.
const lateThresholdSeconds = 0.04;
const statsIntervalSeconds = 0.25;

// Keeps rendered time against wall-clock time. The audio thread is woken in bursts, so only a growing
// gap counts: each time rendering falls a threshold further behind than its best so far, one underrun.
class UnderrunWatch
{
    constructor (sampleRate) { this.sampleRate = sampleRate; this.restart(); }

    restart()
    {
        this.startMs = -1;
        this.renderedFrames = 0;
        this.bestLag = Infinity;
        this.underruns = 0;
        this.worstLagSeconds = 0;
    }

    quantumRendered (nowMs)
    {
        if (this.startMs < 0)
            this.startMs = nowMs;
        const lag = (nowMs - this.startMs) / 1000 - this.renderedFrames / this.sampleRate;
        this.renderedFrames += quantum;
        this.bestLag = Math.min (this.bestLag, lag);
        const behind = lag - this.bestLag;
        this.worstLagSeconds = Math.max (this.worstLagSeconds, behind);
        if (behind > lateThresholdSeconds)
        {
            ++this.underruns;
            this.bestLag = lag;
        }
    }
}

// A deterministic, music-like stereo test signal for the speed measurement: decaying plucks.
function fillTestSignal (left, right, start, rate)
{
    for (let i = 0; i < left.length; ++i)
    {
        const t = (start + i) / rate;
        const beat = t % 0.5;
        const env = Math.exp (-6 * beat);
        const note = 220 * Math.pow (2, (Math.floor (t / 0.5) % 5) / 12);
        left[i] = 0.3 * env * Math.sin (2 * Math.PI * note * t);
        right[i] = 0.3 * env * Math.sin (2 * Math.PI * note * 1.5 * t);
    }
}

class OmbreloProcessor extends AudioWorkletProcessor
{
    constructor (options)
    {
        super();
        const { wasmBytes, values } = options.processorOptions;
        this.values = Float32Array.from (values);
        this.wasmBytes = wasmBytes;
        this.chain = null;
        this.module = null;
        this.bypassed = false;
        this.wetGain = 1; // 1 while the effect is heard, 0 while bypassed; crossfaded over a quantum
        this.left = new Float32Array (quantum);
        this.right = new Float32Array (quantum);
        this.dryLeft = new Float32Array (quantum);
        this.dryRight = new Float32Array (quantum);
        this.watch = new UnderrunWatch (sampleRate);
        this.framesSinceStats = 0;
        this.port.onmessage = (event) => this.onMessage (event.data);

        instantiateOmbrelo (wasmBytes)
            .then ((module) => {
                this.module = module;
                this.chain = this.makeChain (module);
                this.port.postMessage ({ type: "ready" });
            })
            .catch ((error) => this.port.postMessage ({ type: "error", message: String (error?.message ?? error) }));
    }

    makeChain (module)
    {
        const chain = module.createChain (sampleRate, quantum);
        this.values.forEach ((v, i) => chain.setParameter (i, v));
        chain.reset();
        return chain;
    }

    onMessage (message)
    {
        switch (message.type)
        {
        case "set":
            this.values[message.index] = message.value;
            this.chain?.setParameter (message.index, message.value);
            break;
        case "setAll":
            message.values.forEach ((v, i) => {
                this.values[i] = v;
                this.chain?.setParameter (i, v);
            });
            break;
        case "bypass":
            this.bypassed = message.on;
            break;
        case "restartWatch":
            this.watch.restart();
            break;
        case "measureSpeed":
            this.port.postMessage ({ type: "speed", ...this.measureSpeed (message.seconds) });
            break;
        }
    }

    // Runs the chain at the defaults over a test signal, here in the audio thread's own scope. The
    // signal is made before the clock starts, so that only the effect is timed.
    measureSpeed (seconds)
    {
        if (this.module === null)
            return { error: "the effect is not loaded yet" };
        const chain = this.module.createChain (sampleRate, quantum);
        chain.reset();
        const period = Math.ceil (2 * sampleRate / quantum) * quantum;
        const signalLeft = new Float32Array (period), signalRight = new Float32Array (period);
        fillTestSignal (signalLeft, signalRight, 0, sampleRate);
        const left = new Float32Array (quantum), right = new Float32Array (quantum);
        const blocks = Math.ceil (seconds * sampleRate / quantum);
        let peak = 0;
        const started = Date.now();
        for (let b = 0; b < blocks; ++b)
        {
            const at = (b * quantum) % period;
            left.set (signalLeft.subarray (at, at + quantum));
            right.set (signalRight.subarray (at, at + quantum));
            chain.process (left, right);
            peak = Math.max (peak, Math.abs (left[0]), Math.abs (right[quantum - 1]));
        }
        const elapsedMs = Math.max (1, Date.now() - started);
        chain.destroy();
        const audioSeconds = blocks * quantum / sampleRate;
        return { audioSeconds, elapsedMs, realtimeFactor: audioSeconds / (elapsedMs / 1000), finite: Number.isFinite (peak) };
    }

    process (inputs, outputs)
    {
        const input = inputs[0];
        const output = outputs[0];
        const inLeft = input.length > 0 ? input[0] : null;
        const inRight = input.length > 1 ? input[1] : inLeft;
        const n = output[0].length;
        for (let i = 0; i < n; ++i)
        {
            this.dryLeft[i] = this.left[i] = inLeft !== null ? inLeft[i] : 0;
            this.dryRight[i] = this.right[i] = inRight !== null ? inRight[i] : 0;
        }

        if (this.chain !== null)
        {
            this.chain.process (this.left, this.right);
        }
        else
        {
            this.left.fill (0); // silence until the effect has loaded
            this.right.fill (0);
        }

        // The chain keeps running while bypassed, so that switching back is seamless.
        const target = this.bypassed ? 0 : 1;
        const from = this.wetGain;
        const outLeft = output[0], outRight = output.length > 1 ? output[1] : output[0];
        for (let i = 0; i < n; ++i)
        {
            const g = from + (target - from) * ((i + 1) / n);
            outLeft[i] = g * this.left[i] + (1 - g) * this.dryLeft[i];
            outRight[i] = g * this.right[i] + (1 - g) * this.dryRight[i];
        }
        this.wetGain = target;

        this.watch.quantumRendered (Date.now());
        this.framesSinceStats += n;
        if (this.framesSinceStats >= statsIntervalSeconds * sampleRate)
        {
            this.port.postMessage ({
                type: "stats",
                underruns: this.watch.underruns,
                renderedSeconds: this.watch.renderedFrames / sampleRate,
                worstLagSeconds: this.watch.worstLagSeconds,
            });
            this.framesSinceStats = 0;
        }
        return true;
    }
}

registerProcessor ("ombrelo", OmbreloProcessor);
