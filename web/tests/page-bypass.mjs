// The bypass switch of the page's worklet: a 997 Hz tone through the effect, fully wet, switched to
// bypass and back while it plays (the worklet in an OfflineAudioContext, so that every sample is
// seen). Bypassed, the output is the input itself; each switch crossfades, so no sample steps
// further than the tone and the effect step on their own.

import { check, runPageTest } from "./page-harness.mjs";

await runPageTest ("web.page.BypassWithoutClick", async ({ newPage }) => {
    const page = await newPage();
    const result = await page.evaluate (async () => {
        const rate = 48000, seconds = 2, bypassOn = 0.8, bypassOff = 1.4;
        const frames = rate * seconds;
        const context = new OfflineAudioContext (2, frames, rate);
        await context.audioWorklet.addModule ("src/ombrelo-worklet.js");
        const { parameters, controls } = window.ombreloPage;
        const values = controls.values.slice();
        values[parameters.byId.get ("mix").index] = 100;
        const node = new AudioWorkletNode (context, "ombrelo", {
            numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2],
            channelCount: 2, channelCountMode: "explicit", channelInterpretation: "speakers",
            processorOptions: { wasmBytes: await (await fetch ("ombrelo.wasm")).arrayBuffer(), values },
        });
        await new Promise ((resolve) => { node.port.onmessage = (e) => e.data.type === "ready" && resolve(); });

        const tone = context.createBuffer (2, frames, rate);
        const input = new Float32Array (frames).map ((_, i) => 0.5 * Math.sin (2 * Math.PI * 997 * i / rate));
        tone.copyToChannel (input, 0);
        tone.copyToChannel (input, 1);
        const source = new AudioBufferSourceNode (context, { buffer: tone });
        source.connect (node).connect (context.destination);
        source.start();
        for (const [at, on] of [[bypassOn, true], [bypassOff, false]])
            context.suspend (at).then (() => {
                node.port.postMessage ({ type: "bypass", on });
                setTimeout (() => context.resume(), 20);
            });
        const output = (await context.startRendering()).getChannelData (0);

        // Where the output is the input itself: the bypassed stretch.
        const equal = output.map ((v, i) => (v === input[i] ? 1 : 0));
        const firstEqual = equal.indexOf (1, Math.round (0.5 * rate));
        const lastEqual = equal.lastIndexOf (1);
        const largestStep = (from, to) => {
            let largest = 0;
            for (let i = Math.max (1, from); i < to; ++i)
                largest = Math.max (largest, Math.abs (output[i] - output[i - 1]));
            return largest;
        };
        const quantum = 128, around = 4 * quantum;
        return {
            rate, firstEqual, lastEqual, bypassOn, bypassOff,
            stillEqual: equal.slice (firstEqual + quantum, lastEqual - quantum).every ((e) => e === 1),
            toneStep: 0.5 * 2 * Math.sin (Math.PI * 997 / rate),
            effectStep: largestStep (Math.round (0.5 * rate), Math.round (0.75 * rate)),
            stepAtOn: largestStep (firstEqual - around, firstEqual + around),
            stepAtOff: largestStep (lastEqual - around, lastEqual + around),
        };
    });

    console.log (`bypassed from ${(result.firstEqual / result.rate).toFixed (3)} s to ${(result.lastEqual / result.rate).toFixed (3)} s;` +
                 ` largest step: tone ${result.toneStep.toFixed (4)}, effect ${result.effectStep.toFixed (4)},` +
                 ` at bypass on ${result.stepAtOn.toFixed (4)}, off ${result.stepAtOff.toFixed (4)}`);
    check (result.firstEqual > 0 && Math.abs (result.firstEqual / result.rate - result.bypassOn) < 0.05,
           `the output does not become the input when the bypass is switched on at ${result.bypassOn} s`);
    check (Math.abs (result.lastEqual / result.rate - result.bypassOff) < 0.05 && result.stillEqual,
           `the bypassed output is not the input from ${result.bypassOn} s to ${result.bypassOff} s`);
    const allowed = 1.25 * Math.max (result.toneStep, result.effectStep);
    check (result.stepAtOn <= allowed && result.stepAtOff <= allowed,
           `switching the bypass steps by ${Math.max (result.stepAtOn, result.stepAtOff).toFixed (4)}, more than ${allowed.toFixed (4)}`);
});
