// The page's controls behave as the plug-in's parameters do in a host: a factory preset sets every
// control to the preset's value; a slider's travel follows the parameter's skew from end to end;
// a typed value is snapped to the step and held in the range, with the plug-in's value text; the
// keyboard moves a slider; a file the browser cannot decode shows an error and keeps the sound
// that was loaded.

import { promises as fs } from "node:fs";
import path from "node:path";

import { check, chooseFile, encodeWavFloat, musicLikeSignal, runPageTest } from "./page-harness.mjs";

// Typed text, and the value text the control then shows.
const typedValues = [
    { id: "time", typed: "1234.56", shows: "1234.6 ms" },
    { id: "time", typed: "20 ms", shows: "50.0 ms" },         // under the range: its minimum
    { id: "feedback", typed: "33.333", shows: "33.33 %" },
    { id: "output", typed: "-70", shows: "-60.00 dB" },
    { id: "output", typed: "+3.004 dB", shows: "3.00 dB" },
    { id: "fade", typed: "loud", invalid: true },
];

await runPageTest ("web.page.Controls", async ({ newPage, out, options }) => {
    const page = await newPage();

    // Every factory preset sets every control, as presets.json holds it.
    const presets = JSON.parse (await fs.readFile (path.join (options.site, "presets.json"), "utf8"));
    for (const preset of presets)
    {
        await page.selectOption ("#preset", { label: preset.name });
        const shown = await page.evaluate (() => Object.fromEntries (
            window.ombreloPage.parameters.all.map ((p, i) => [p.id, window.ombreloPage.controls.values[i]])));
        for (const [id, value] of Object.entries (preset.values))
            check (Math.abs (shown[id] - value) <= 1e-4 * Math.max (1, Math.abs (value)),
                   `"${preset.name}" sets ${id} to ${shown[id]}, not ${value}`);
    }

    // Each slider's ends are the range's ends, and its travel comes back to the value it shows.
    const travel = await page.evaluate (() => window.ombreloPage.parameters.all.filter ((p) => p.kind === "continuous" && !p.legacy).map ((p) => ({
        id: p.id, minimum: p.minimum, maximum: p.maximum, step: p.step,
        low: p.plainFromTravel (0), high: p.plainFromTravel (1),
        roundTrip: [0.1, 0.37, 0.5, 0.9].map ((t) => {
            const v = p.plainFromTravel (t);
            return [v, p.plainFromTravel (p.travelFromPlain (v))];
        }),
    })));
    for (const p of travel)
    {
        check (p.low === p.minimum && p.high === p.maximum, `${p.id}: the slider's ends give ${p.low} and ${p.high}`);
        for (const [v, back] of p.roundTrip)
            check (Math.abs (v - back) <= p.step * 0.51, `${p.id}: ${v} comes back from its slider position as ${back}`);
    }

    // The Time slider travels as the host's skewed slider: half way is far below the middle of the range.
    await page.selectOption ("#preset", { label: "Default settings" });
    const halfway = await page.evaluate (() => window.ombreloPage.parameters.byId.get ("time").plainFromTravel (0.5));
    check (halfway > 500 && halfway < 700, `Time at half travel is ${halfway} ms`);

    for (const c of typedValues)
    {
        const field = `.control-${c.id} .value-text`;
        const before = await page.evaluate ((id) => window.ombreloPage.controls.values[window.ombreloPage.parameters.byId.get (id).index], c.id);
        await page.fill (field, c.typed);
        await page.press (field, "Enter");
        if (c.invalid)
        {
            check (await page.$eval (field, (e) => e.classList.contains ("invalid")), `"${c.typed}" for ${c.id} is not marked as invalid`);
            const after = await page.evaluate ((id) => window.ombreloPage.controls.values[window.ombreloPage.parameters.byId.get (id).index], c.id);
            check (after === before, `"${c.typed}" changed ${c.id} from ${before} to ${after}`);
            continue;
        }
        const shows = await page.$eval (field, (e) => e.value);
        check (shows === c.shows, `typing "${c.typed}" for ${c.id} shows "${shows}", not "${c.shows}"`);
    }

    // The keyboard reaches and moves a slider; its spoken value follows.
    await page.focus ("#control-mix");
    const mixBefore = await page.$eval ("#control-mix", (e) => e.getAttribute ("aria-valuetext"));
    await page.keyboard.press ("ArrowUp");
    const mixAfter = await page.$eval ("#control-mix", (e) => e.getAttribute ("aria-valuetext"));
    check (mixBefore !== mixAfter && mixAfter === (await page.$eval (".control-mix .value-text", (e) => e.value)),
           `ArrowUp on Mix: "${mixBefore}" became "${mixAfter}"`);
    await page.keyboard.press ("Tab");
    check ((await page.evaluate (() => document.activeElement.classList.contains ("value-text"))), "Tab from the Mix slider does not reach its value text");

    // A file that is not audio: a clear error, and the sound loaded before stays.
    const folder = path.join (out, "controls");
    await fs.mkdir (folder, { recursive: true });
    const good = path.join (folder, "good.wav"), bad = path.join (folder, "not-audio.wav");
    await fs.writeFile (good, encodeWavFloat ({ rate: 44100, ...musicLikeSignal (44100, 0.5) }));
    await fs.writeFile (bad, "this is not a sound file\n".repeat (40));
    await chooseFile (page, good);
    await page.setInputFiles ("#file", bad);
    await page.waitForFunction (() => window.ombreloPage.error !== null, null, { timeout: 30000 });
    const error = await page.$eval ("#error", (e) => (e.hidden ? "" : e.textContent));
    check (/not-audio\.wav could not be decoded/.test (error), `the error for an undecodable file reads "${error}"`);
    check ((await page.evaluate (() => window.ombreloPage.input?.name)) === "good.wav", "an undecodable file replaced the loaded sound");
    check (await page.$eval ("#render", (e) => !e.disabled), "an undecodable file left nothing to render");
});
