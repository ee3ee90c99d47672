// Real time in the browser. Always: a stereo 48 kHz file plays through the worklet with the bypass
// switched on and off along the way, and an audio thread held up is reported as an underrun. The
// worklet's speed at the defaults (timed inside the audio thread's own scope) and the underruns of
// the playback are printed. With --figures they are also held to what the page promises: at least
// 100 times real time, and not one underrun (the worklet's count against the wall clock and the
// browser's own playback statistics); that is a measurement of the machine as much as of the page,
// so it runs by hand on a quiet machine, not in the test suite.
// --seconds N sets how long it plays (default 60 with --figures, else 10).

import { promises as fs } from "node:fs";
import path from "node:path";

import { check, chooseFile, encodeWavFloat, musicLikeSignal, parseArguments, runPageTest } from "./page-harness.mjs";

const rate = 48000;
const minimumSpeed = 100;
const speedRuns = 3;
const options = parseArguments();
const playSeconds = Number (options.seconds ?? (options.figures ? 60 : 10));

await runPageTest ("web.page.RealTimePlayback", async ({ newPage, out }) => {
    const page = await newPage();

    // The best of a few runs: the chain's own speed, not the moments another process took the core.
    const runs = [];
    for (let i = 0; i < speedRuns; ++i)
        runs.push (await page.evaluate (() => window.ombreloPage.measureWorkletSpeed (10, 48000)));
    const speed = runs.reduce ((best, r) => (r.realtimeFactor > best.realtimeFactor ? r : best));
    console.log (`worklet: ${runs.map ((r) => `${r.realtimeFactor.toFixed (0)}x`).join (", ")} real time` +
                 ` (${speed.audioSeconds.toFixed (1)} s of audio at 48 kHz, the defaults, in ${speed.elapsedMs} ms at best)`);
    check (runs.every ((r) => r.finite), "the worklet's chain gave a sample that is not a number");
    if (options.figures)
        check (speed.realtimeFactor >= minimumSpeed, `the worklet's chain runs at ${speed.realtimeFactor.toFixed (1)}x real time, under ${minimumSpeed}x`);

    const folder = path.join (out, "playback");
    await fs.mkdir (folder, { recursive: true });
    const file = path.join (folder, `stereo-48k-${playSeconds}s.wav`);
    await fs.writeFile (file, encodeWavFloat ({ rate, ...musicLikeSignal (rate, playSeconds + 1) }));
    await chooseFile (page, file);
    await page.click ("#play");
    await page.waitForFunction (() => window.ombreloPage.stats?.playing === true, null, { timeout: 30000 });

    const started = Date.now();
    let bypassFlips = 0;
    while (Date.now() - started < playSeconds * 1000)
    {
        await page.waitForTimeout (2500);
        await page.click ("#bypass");
        ++bypassFlips;
        const stats = await page.evaluate (() => window.ombreloPage.stats);
        if (options.figures)
            check (stats.underruns === 0, `underrun after ${((Date.now() - started) / 1000).toFixed (1)} s: ${JSON.stringify (stats)}`);
    }
    const stats = await page.evaluate (() => window.ombreloPage.stats);
    console.log (`played ${stats.renderedSeconds.toFixed (1)} s, bypass switched ${bypassFlips} times, underruns ${stats.underruns}` +
                 ` (worklet ${stats.workletUnderruns}, browser ${stats.browserUnderruns ?? "not reported"}),` +
                 ` worst lag behind the clock ${(stats.worstLagSeconds * 1000).toFixed (1)} ms`);
    if (options.figures)
    {
        check (stats.renderedSeconds >= playSeconds - 1, `only ${stats.renderedSeconds.toFixed (1)} s were rendered in ${playSeconds} s`);
        check (stats.underruns === 0, `${stats.underruns} underruns`);
        check ((await page.$eval ("#underruns", (e) => e.textContent)) === "0", "the page shows underruns it does not count");
    }

    // The count is no blind eye: holding the playing audio thread up for a few hundred milliseconds
    // (a long speed run on the playback's own worklet) is reported, on the page too.
    await page.evaluate (() => window.ombreloPage.playback.node.port.postMessage ({ type: "measureSpeed", seconds: 60 }));
    const before = stats.underruns;
    await page.waitForFunction ((n) => window.ombreloPage.stats.underruns > n, before, { timeout: 10000 })
        .catch (() => { throw new Error ("a stalled audio thread was not reported as an underrun"); });
    const stalled = await page.evaluate (() => window.ombreloPage.stats);
    console.log (`stalled audio thread: underruns ${stalled.underruns} (worklet ${stalled.workletUnderruns}, browser ${stalled.browserUnderruns ?? "not reported"})`);
    await page.waitForFunction ((n) => Number (document.getElementById ("underruns").textContent) > n, before, { timeout: 5000 });
});
