// What every browser test of the page shares: the page served as scripts/web-demo.sh serves it,
// Debian's headless Chromium driven by playwright-core (never a downloaded browser), and small
// helpers for audio files and their comparison.
//   node web/tests/page-<name>.mjs --site SITE_DIR [--render OMBRELO_RENDER] [--out FOLDER] [--seconds N]

import { promises as fs, constants as fsConstants } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { startServer } from "../../scripts/web-serve.mjs";

export { decodeWav, encodeWavFloat } from "./audio-files.mjs";

const here = path.dirname (fileURLToPath (import.meta.url));
export const webRoot = path.resolve (here, "..");
// CTest's code for a test that could not run here (no browser, no playwright-core).
export const skipCode = 77;

export function parseArguments (argv = process.argv.slice (2))
{
    const options = { site: null, render: null, out: null, seconds: null, figures: false };
    for (let i = 0; i < argv.length; ++i)
    {
        const name = argv[i].replace (/^--/, "");
        if (name === "figures")
        {
            options.figures = true;
            continue;
        }
        if (!(name in options) || i + 1 >= argv.length)
            throw new Error (`unknown or incomplete argument "${argv[i]}"`);
        options[name] = argv[++i];
    }
    if (options.site === null)
        throw new Error ("pass --site SITE_DIR (the folder scripts/build-web.sh writes)");
    return options;
}

async function isExecutable (file)
{
    try
    {
        await fs.access (file, fsConstants.X_OK);
        return true;
    }
    catch
    {
        return false;
    }
}

// The first Chromium on PATH, or null.
export async function findChromium()
{
    for (const folder of (process.env.PATH ?? "").split (path.delimiter).filter (Boolean))
        for (const name of ["chromium", "chromium-browser"])
            if (await isExecutable (path.join (folder, name)))
                return path.join (folder, name);
    return null;
}

function skip (reason)
{
    console.log (`SKIPPED: ${reason}`);
    process.exit (skipCode);
}

// Serves web/ and the site folder, starts Chromium with a fresh profile, and runs body ({ url,
// newPage, out }); everything is closed afterwards, also when body throws. Exits with the outcome.
export async function runPageTest (name, body)
{
    let failed = false;
    const options = parseArguments();
    const chromiumPath = await findChromium();
    if (chromiumPath === null)
        skip ("no chromium on PATH (scripts/install-web-deps.sh installs Debian's)");
    let chromium;
    try
    {
        ({ chromium } = await import ("playwright-core"));
    }
    catch
    {
        skip ("playwright-core is not installed: run npm ci in web/");
    }
    for (const required of ["ombrelo.wasm", "parameters.json", "presets.json", "theme.css"])
        if (!(await fs.stat (path.join (options.site, required)).catch (() => null)))
            throw new Error (`${path.join (options.site, required)} is missing: run scripts/build-web.sh first`);

    const server = await startServer ({ roots: [webRoot, options.site] });
    const profile = await fs.mkdtemp (path.join (os.tmpdir (), "ombrelo-page-"));
    const flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync", "--autoplay-policy=no-user-gesture-required"];
    if (typeof process.getuid === "function" && process.getuid() === 0)
        flags.push ("--no-sandbox");
    const context = await chromium.launchPersistentContext (profile, {
        executablePath: chromiumPath, headless: true, args: flags, acceptDownloads: true,
        viewport: { width: 1280, height: 800 },
    });
    const problems = [];
    const newPage = async (viewport = { width: 1280, height: 800 }) => {
        const page = await context.newPage();
        await page.setViewportSize (viewport);
        page.on ("pageerror", (error) => problems.push (`page error: ${error.message}`));
        page.on ("console", (message) => {
            if (message.type() === "error")
                problems.push (`console error: ${message.text()}`);
        });
        await page.goto (server.url);
        await page.waitForFunction (() => window.ombreloPage?.ready === true || window.ombreloPage?.error !== null,
                                    null, { timeout: 30000 });
        const error = await page.evaluate (() => window.ombreloPage.error);
        if (error !== null)
            throw new Error (`the page did not start: ${error}`);
        return page;
    };
    try
    {
        const out = options.out ?? path.join (os.tmpdir (), "ombrelo-page-tests");
        await fs.mkdir (out, { recursive: true });
        await body ({ url: server.url, newPage, out, options, problems });
        if (problems.length > 0)
            throw new Error (problems.join ("\n"));
        console.log (`${name}: passed`);
    }
    catch (error)
    {
        failed = true;
        console.error (`${name}: FAILED\n${error.stack ?? error}`);
    }
    finally
    {
        await context.close().catch (() => {});
        await server.close().catch (() => {});
        await fs.rm (profile, { recursive: true, force: true });
    }
    process.exit (failed ? 1 : 0);
}

export function check (condition, message)
{
    if (!condition)
        throw new Error (message);
}

// Loads a file into the page through its file chooser, as a user does.
export async function chooseFile (page, file)
{
    await page.setInputFiles ("#file", file);
    await page.waitForFunction ((name) => window.ombreloPage.input?.name === name || window.ombreloPage.error !== null,
                                path.basename (file), { timeout: 60000 });
}

// A music-like stereo test signal: plucked notes with their overtones, panned, and a little noise.
export function musicLikeSignal (rate, seconds)
{
    const frames = Math.round (rate * seconds);
    const left = new Float32Array (frames), right = new Float32Array (frames);
    let noise = 0x2545f491;
    const notes = [220, 261.63, 329.63, 392, 997, 293.66];
    for (let i = 0; i < frames; ++i)
    {
        const t = i / rate;
        const n = Math.floor (t / 0.375);
        const since = t - n * 0.375;
        const f = notes[n % notes.length];
        const env = Math.exp (-5 * since) * Math.min (1, since * 400);
        const tone = Math.sin (2 * Math.PI * f * t) + 0.3 * Math.sin (4 * Math.PI * f * t);
        noise = (noise * 1664525 + 1013904223) >>> 0;
        const hiss = (noise / 4294967296 - 0.5) * 0.01;
        const pan = n % 2 === 0 ? 0.35 : 0.65;
        left[i] = 0.4 * env * tone * (1 - pan) + hiss;
        right[i] = 0.4 * env * tone * pan - hiss;
    }
    return { left, right };
}

// Signal-to-noise ratio of `test` against `reference`, both channels, in dB (Infinity when equal).
export function snrDb (reference, test)
{
    let signal = 0, noise = 0;
    for (const ch of ["left", "right"])
        for (let i = 0; i < reference[ch].length; ++i)
        {
            signal += reference[ch][i] * reference[ch][i];
            const d = reference[ch][i] - test[ch][i];
            noise += d * d;
        }
    return noise === 0 ? Infinity : 10 * Math.log10 (signal / noise);
}
