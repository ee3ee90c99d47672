// The WebAssembly chain (ombrelo.wasm through web/src/ombrelo-dsp.js) against the same C interface
// built natively (ombrelo-chain-runner), and that native runner against ombrelo-render itself.
//
//   node web/tests/wasm-vs-native.mjs --site build-web/site --runner build/bin/ombrelo-chain-runner
//                                     --render build/bin/ombrelo-render
//
// Both builds use the same code; they differ where their maths libraries round differently (the
// web build's sin, exp and the like are not the native build's). Same sound means: identical, or
// at least 150 dB at the defaults, and with every stage on no further from the native render than
// the native build itself moves when its input moves by one float ulp (less 6 dB).

import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { promises as fs } from "node:fs";
import os from "node:os";
import path from "node:path";

import { instantiateOmbrelo } from "../src/ombrelo-dsp.js";
import { decodeWav, encodeWavFloat, readInterleaved, writeInterleaved } from "./audio-files.mjs";

const run = promisify (execFile);

function option (name)
{
    const at = process.argv.indexOf (name);
    if (at < 0 || at + 1 >= process.argv.length)
        throw new Error ("usage: node wasm-vs-native.mjs --site DIR --runner PATH --render PATH (missing " + name + ")");
    return process.argv[at + 1];
}

const site = option ("--site"), runner = option ("--runner"), renderTool = option ("--render");
const block = 128;

const wasmBytes = await fs.readFile (path.join (site, "ombrelo.wasm")).catch (() =>
{
    throw new Error ("no ombrelo.wasm in " + site + ": run scripts/build-web.sh first");
});
const parameters = JSON.parse (await fs.readFile (path.join (site, "parameters.json"), "utf8"));
const presets = JSON.parse (await fs.readFile (path.join (site, "presets.json"), "utf8"));
const demo = decodeWav (await fs.readFile (path.join (site, "demo.wav")));
const indexOf = Object.fromEntries (parameters.map ((p) => [ p.id, p.index ]));
const scratch = await fs.mkdtemp (path.join (os.tmpdir (), "ombrelo-web-test-"));
process.on ("exit", () => fs.rm (scratch, { recursive: true, force: true }));

// the settings of the golden renders' "every stage" cases
const everyStage = { age: 100, ageMotion: 100, octaveLow: 100, octaveNormal: 100, octaveHigh: 100, feedback: 95,
                     sync: 1, spread: 100 };

async function renderWasm (signal, rate, settings, ombrelo = null)
{
    ombrelo ??= await instantiateOmbrelo (wasmBytes);
    const chain = ombrelo.createChain (rate, block);
    for (const [ id, value ] of Object.entries (settings))
        chain.setParameter (indexOf[id], value);
    chain.reset ();
    const left = signal.left.slice (), right = signal.right.slice ();
    chain.process (left, right);
    chain.destroy ();
    return { left, right };
}

let runs = 0;
async function renderNative (signal, rate, settings)
{
    const name = path.join (scratch, "native-" + runs++);
    await writeInterleaved (name + ".in", signal);
    const values = Object.entries (settings).map (([ id, value ]) => indexOf[id] + "=" + value);
    await run (runner, [ "render", String (rate), String (block), name + ".in", name + ".out", ...values ]);
    return readInterleaved (name + ".out");
}

// as ombrelo-golden compares: the whole render, and its worst stretch of 2048 frames
function snr (reference, x)
{
    const range = (from, to) =>
    {
        let signal = 0, error = 0;
        for (const channel of [ "left", "right" ])
            for (let i = from; i < to; ++i)
            {
                const r = reference[channel][i], e = r - x[channel][i];
                signal += r * r;
                error += e * e;
            }
        return error === 0 ? Infinity : 10 * Math.log10 (Math.max (signal, 1e-6 * (to - from)) / error);
    };
    const frames = reference.left.length;
    let worst = Infinity;
    for (let from = 0; from < frames; from += 2048)
        worst = Math.min (worst, range (from, Math.min (frames, from + 2048)));
    return { overall: range (0, frames), worst };
}

function identical (a, b)
{
    return a.left.length === b.left.length && a.left.every ((v, i) => Object.is (v, b.left[i]))
           && a.right.every ((v, i) => Object.is (v, b.right[i]));
}

function nudged (signal, direction)
{
    const next = (x) =>
    {
        const bits = new Float32Array ([ x ]), asInt = new Int32Array (bits.buffer);
        if (x === 0)
            return direction > 0 ? 1.4e-45 : -1.4e-45;
        asInt[0] += (x > 0) === (direction > 0) ? 1 : -1;
        return bits[0];
    };
    return { left: signal.left.map (next), right: signal.right.map (next) };
}

const figure = (db) => (db === Infinity ? "identical" : db.toFixed (2) + " dB");

test ("at the defaults the WebAssembly chain sounds as the native one", async () =>
{
    const wasm = await renderWasm (demo, demo.rate, {});
    const native = await renderNative (demo, demo.rate, {});
    const s = snr (native, wasm);
    console.log ("# defaults, demo phrase at " + demo.rate + " Hz: overall " + figure (s.overall) + ", worst segment "
                 + figure (s.worst));
    assert.ok (identical (native, wasm) || (s.overall >= 150 && s.worst >= 150),
               "wasm against native at the defaults: " + figure (s.overall) + " overall, " + figure (s.worst) + " worst");
});

test ("with every stage on the WebAssembly chain stays within the native build's own one-ulp floor", async () =>
{
    const wasm = await renderWasm (demo, demo.rate, everyStage);
    const native = await renderNative (demo, demo.rate, everyStage);
    const floor = { overall: Infinity, worst: Infinity };
    for (const direction of [ 1, -1 ])
    {
        const s = snr (native, await renderNative (nudged (demo, direction), demo.rate, everyStage));
        floor.overall = Math.min (floor.overall, s.overall);
        floor.worst = Math.min (floor.worst, s.worst);
    }
    const s = snr (native, wasm);
    console.log ("# every stage: overall " + figure (s.overall) + " (floor " + figure (floor.overall) + "), worst segment "
                 + figure (s.worst) + " (floor " + figure (floor.worst) + ")");
    assert.ok (Number.isFinite (floor.overall), "the one-ulp nudge must move the native render at all");
    assert.ok (identical (native, wasm) || (s.overall >= floor.overall - 6 && s.worst >= floor.worst - 6),
               "wasm against native with every stage: " + figure (s.overall) + " / " + figure (s.worst));
});

test ("a host write gives the same value in both builds, for edges, steps, out-of-range values and NaN", async () =>
{
    const cases = [];
    for (const p of parameters)
    {
        const step = p.step, lo = p.minimum, hi = p.maximum;
        const values = [ lo, hi, p.default, lo - step, hi + step, lo + 0.5 * step, lo + 1.5 * step, lo + 0.49 * step,
                         (lo + hi) / 2 + 0.37 * step, lo + (hi - lo) * 0.123456, -0, 1e30, -1e30, Infinity, -Infinity,
                         NaN, 1e-40 ];
        for (let k = 1; k < 50; ++k) // a sweep over the range, off the steps
            values.push (lo + (hi - lo) * Math.pow (k / 50, 1 / p.skew) + 0.013 * step);
        for (const v of values)
            cases.push ({ index: p.index, value: Math.fround (v) });
    }

    const ombrelo = await instantiateOmbrelo (wasmBytes);
    const chain = ombrelo.createChain (48000, block);
    const bits = (v) => new Uint32Array (new Float32Array ([ v ]).buffer)[0].toString (16).padStart (8, "0");
    const wasm = cases.map (({ index, value }) =>
    {
        chain.setParameter (index, value);
        return bits (chain.getParameter (index));
    });
    chain.destroy ();

    const list = path.join (scratch, "values.txt");
    await fs.writeFile (list, cases.map (({ index, value }) => index + " " + bits (value)).join ("\n") + "\n");
    const native = (await run (runner, [ "values", list ])).stdout.trim ().split ("\n");
    assert.equal (native.length, cases.length);
    const differing = cases.filter ((c, i) => native[i] !== wasm[i])
                          .map ((c, i) => parameters[c.index].id + " " + c.value);
    assert.deepEqual (differing, [], "values the two builds hold differently");
});

test ("a chain is created and gives finite output at 44.1, 48, 96 and 192 kHz", async () =>
{
    const ombrelo = await instantiateOmbrelo (wasmBytes);
    for (const rate of [ 44100, 48000, 96000, 192000 ])
    {
        const chain = ombrelo.createChain (rate, block);
        for (const [ id, value ] of Object.entries (everyStage))
            chain.setParameter (indexOf[id], value);
        chain.reset ();
        const left = demo.left.slice (0, rate), right = demo.right.slice (0, rate);
        chain.process (left, right);
        chain.destroy ();
        assert.ok (left.every (Number.isFinite) && right.every (Number.isFinite), "output at " + rate + " Hz is finite");
        console.log ("# " + rate + " Hz: memory " + (ombrelo.memory.buffer.byteLength / 1048576).toFixed (1) + " MB");
    }
});

test ("a chain is refused, with a reason, for a rate or a block length it cannot run at", async () =>
{
    const ombrelo = await instantiateOmbrelo (wasmBytes);
    for (const [ rate, length ] of [ [ NaN, block ], [ 0, block ], [ -48000, block ], [ 1e9, block ], [ 48000, 0 ],
                                     [ 48000, -1 ], [ 48000, 65537 ], [ 48000, 1.5 ] ])
        assert.throws (() => ombrelo.createChain (rate, length), RangeError, rate + " Hz, blocks of " + length);

    // the largest block it takes is processed whole
    const chain = ombrelo.createChain (48000, 65536);
    const left = new Float32Array (65536).fill (0.25), right = left.slice ();
    chain.process (left, right);
    assert.ok (left.every (Number.isFinite) && right.every (Number.isFinite));
    chain.destroy ();
});

test ("a chain goes on unchanged while the memory grows for another one", async () =>
{
    const settings = { mix: 100, ageMotion: 40 };
    const reference = await renderWasm (demo, demo.rate, settings);

    const ombrelo = await instantiateOmbrelo (wasmBytes);
    const chain = ombrelo.createChain (demo.rate, block);
    for (const [ id, value ] of Object.entries (settings))
        chain.setParameter (indexOf[id], value);
    chain.reset ();
    const left = demo.left.slice (), right = demo.right.slice ();
    const half = block * 100;
    chain.process (left.subarray (0, half), right.subarray (0, half));
    const before = ombrelo.memory.buffer.byteLength;
    const big = ombrelo.createChain (192000, block);
    assert.ok (ombrelo.memory.buffer.byteLength > before, "the second chain should have grown the memory");
    chain.process (left.subarray (half), right.subarray (half));
    big.destroy ();
    chain.destroy ();
    assert.ok (identical (reference, { left, right }), "the first chain's output changed when the memory grew");
});

test ("the native runner renders as ombrelo-render does at the same settings and block length", async () =>
{
    const preset = presets.find ((p) => p.name === "Dark Octave Down");
    const tailSeconds = 6;
    const withTail = (channel) =>
    {
        const out = new Float32Array (channel.length + tailSeconds * demo.rate);
        out.set (channel);
        return out;
    };
    const demoAndTail = { rate: demo.rate, left: withTail (demo.left), right: withTail (demo.right) };
    const setArgs = (settings) => Object.entries (settings).flatMap (([ id, v ]) => [ "--set", id + "=" + v ]);
    for (const [ label, renderArgs, settings ] of [
             [ "preset Dark Octave Down", [ "--preset", preset.name ], preset.values ],
             [ "every stage, synced", setArgs (everyStage), everyStage ],
             // a tail without feedback dies away into denormals, which the plug-in flushes to zero
             [ "no feedback, dying tail", setArgs ({ feedback: 0 }), { feedback: 0 } ] ])
    {
        const input = path.join (scratch, "render-in.wav"), output = path.join (scratch, "render-out.wav");
        await fs.writeFile (input, encodeWavFloat (demo));
        await run (renderTool, [ input, output, "--block", String (block), "--bits", "32f", "--tail",
                                 String (tailSeconds), ...renderArgs ]);
        const rendered = decodeWav (await fs.readFile (output));
        const native = await renderNative (demoAndTail, demo.rate, settings);
        const s = snr (rendered, native);
        assert.ok (identical (rendered, native), label + ": native runner against ombrelo-render " + figure (s.overall));
    }
});
