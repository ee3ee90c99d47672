// How much faster than real time the WebAssembly chain runs in node, at 48 kHz in blocks of 128
// (an AudioWorklet's), at the defaults and with every stage on. Prints one line per setting.
//
//   node web/tests/bench-wasm.mjs [SITE_DIR]     (default build-web/site)

import { promises as fs } from "node:fs";
import path from "node:path";

import { instantiateOmbrelo } from "../src/ombrelo-dsp.js";
import { decodeWav } from "./audio-files.mjs";

const site = process.argv[2] ?? "build-web/site";
const rate = 48000, block = 128, rounds = 5;

const ombrelo = await instantiateOmbrelo (await fs.readFile (path.join (site, "ombrelo.wasm")));
const parameters = JSON.parse (await fs.readFile (path.join (site, "parameters.json"), "utf8"));
const demo = decodeWav (await fs.readFile (path.join (site, "demo.wav")));
const indexOf = Object.fromEntries (parameters.map ((p) => [ p.id, p.index ]));

const settings = {
    "defaults": {},
    "every stage": { age: 100, ageMotion: 100, octaveLow: 100, octaveNormal: 100, octaveHigh: 100, feedback: 95,
                     sync: 1, spread: 100 }
};

for (const [ name, values ] of Object.entries (settings))
{
    const chain = ombrelo.createChain (rate, block);
    for (const [ id, v ] of Object.entries (values))
        chain.setParameter (indexOf[id], v);
    chain.reset ();

    const left = new Float32Array (block), right = new Float32Array (block);
    const frames = demo.left.length - (demo.left.length % block);
    let best = Infinity;
    for (let round = 0; round < rounds; ++round)
    {
        const start = process.hrtime.bigint ();
        for (let at = 0; at < frames; at += block)
        {
            left.set (demo.left.subarray (at, at + block));
            right.set (demo.right.subarray (at, at + block));
            chain.process (left, right);
        }
        best = Math.min (best, Number (process.hrtime.bigint () - start) / 1e9);
    }
    chain.destroy ();
    const seconds = frames / rate;
    console.log (name.padEnd (12) + " " + (seconds / best).toFixed (1) + "x real time (" + seconds.toFixed (1)
                 + " s of audio in " + (best * 1000).toFixed (1) + " ms, best of " + rounds + ")");
}
