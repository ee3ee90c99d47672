// The page's offline render is the plug-in's sound: a file chosen in the page, a factory preset set
// through the preset list, rendered with its tail and downloaded, equals ombrelo-render on the same
// file at the same settings and the worklet's 128-sample block. Bit for bit where both use the same
// libm; otherwise at least 150 dB at the defaults, and where the octave-down voice sounds no worse
// than 6 dB under the native render's own floor (its output against its output for an input
// nudged by one ulp). The 24-bit download is the float one quantised.

import { execFile } from "node:child_process";
import { promises as fs } from "node:fs";
import path from "node:path";
import { promisify } from "node:util";

import { check, chooseFile, decodeWav, encodeWavFloat, musicLikeSignal, runPageTest, snrDb } from "./page-harness.mjs";

const run = promisify (execFile);
const rate = 48000, seconds = 4, tailSeconds = 2.5;

const cases = [
    { preset: null, tool: [], minimumDb: 150 },
    { preset: "Dark Octave Down", tool: ["--preset", "Dark Octave Down"], floorLessDb: 6 },
];

function nudgedByOneUlp ({ left, right })
{
    const nudge = (channel) => channel.map ((v, i) => {
        const f = new Float32Array ([v]);
        const bits = new Int32Array (f.buffer);
        bits[0] += i % 2 === 0 ? 1 : -1;
        return f[0];
    });
    return { left: nudge (left), right: nudge (right) };
}

async function renderWithTool (tool, input, output, settings)
{
    await run (tool, ["--quiet", ...settings, "--block", "128", "--tail", String (tailSeconds), "--bits", "32f", input, output]);
    return decodeWav (new Uint8Array (await fs.readFile (output)));
}

async function download (page, button, folder)
{
    const [file] = await Promise.all ([page.waitForEvent ("download"), page.click (button)]);
    const target = path.join (folder, file.suggestedFilename());
    await file.saveAs (target);
    return decodeWav (new Uint8Array (await fs.readFile (target)));
}

await runPageTest ("web.page.RenderMatchesTool", async ({ newPage, out, options }) => {
    check (options.render !== null, "pass --render with the path of ombrelo-render");
    const folder = path.join (out, "render");
    await fs.mkdir (folder, { recursive: true });
    const signal = musicLikeSignal (rate, seconds);
    const inputFile = path.join (folder, "input.wav"), nudgedFile = path.join (folder, "input-nudged.wav");
    await fs.writeFile (inputFile, encodeWavFloat ({ rate, ...signal }));
    await fs.writeFile (nudgedFile, encodeWavFloat ({ rate, ...nudgedByOneUlp (signal) }));

    const page = await newPage();
    await chooseFile (page, inputFile);
    await page.fill ("#tail", String (tailSeconds));

    for (const c of cases)
    {
        const label = c.preset ?? "the defaults";
        if (c.preset !== null)
            await page.selectOption ("#preset", { label: c.preset });
        await page.click ("#render");
        await page.waitForFunction (() => window.ombreloPage.output !== null || window.ombreloPage.error !== null, null,
                                    { timeout: 60000 });
        check ((await page.evaluate (() => window.ombreloPage.error)) === null, await page.evaluate (() => window.ombreloPage.error));

        const web = await download (page, "#download-float", folder);
        const tool = await renderWithTool (options.render, inputFile, path.join (folder, "tool.wav"), c.tool);
        check (web.rate === rate, `${label}: the download is at ${web.rate} Hz, not ${rate}`);
        check (web.left.length === tool.left.length,
               `${label}: the page rendered ${web.left.length} frames, ombrelo-render ${tool.left.length}`);
        let differing = 0;
        for (const ch of ["left", "right"])
            for (let i = 0; i < tool[ch].length; ++i)
                differing += Object.is (tool[ch][i], web[ch][i]) ? 0 : 1;
        const snr = snrDb (tool, web);
        let needed = c.minimumDb;
        if (c.floorLessDb !== undefined)
        {
            const nudged = await renderWithTool (options.render, nudgedFile, path.join (folder, "tool-nudged.wav"), c.tool);
            const floor = snrDb (tool, nudged);
            needed = floor - c.floorLessDb;
            console.log (`${label}: one-ulp floor of the native render ${floor.toFixed (1)} dB`);
        }
        console.log (`${label}: ${differing} of ${2 * tool.left.length} samples differ, SNR ${snr.toFixed (1)} dB (needed ${needed.toFixed (1)} dB or bit-identical)`);
        check (differing === 0 || snr >= needed, `${label}: the page's render is ${snr.toFixed (1)} dB from ombrelo-render's, under ${needed.toFixed (1)} dB`);

        // The 24-bit file holds the same render, to within the dither and one step of 24 bits.
        const wide = await download (page, "#download-24", folder);
        let worst = 0;
        for (const ch of ["left", "right"])
            for (let i = 0; i < web[ch].length; ++i)
                worst = Math.max (worst, Math.abs (wide[ch][i] - Math.max (-1, Math.min (1 - 2 ** -23, web[ch][i]))));
        check (wide.left.length === web.left.length && worst <= 1.5 * 2 ** -23,
               `${label}: the 24-bit download is ${(worst * 2 ** 23).toFixed (2)} steps from the float render`);
    }
});
