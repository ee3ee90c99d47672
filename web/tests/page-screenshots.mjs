// The page at a desktop size and at a phone's: the demo phrase loaded and rendered, a screenshot of
// each written to the output folder, everything reachable without sideways scrolling, and the
// product's typeface and artwork really loaded (a missing file falls back silently otherwise).

import path from "node:path";

import { check, runPageTest } from "./page-harness.mjs";

const sizes = [
    { name: "desktop", width: 1280, height: 800 },
    { name: "phone", width: 390, height: 844 },
];

await runPageTest ("web.page.Screenshots", async ({ newPage, out }) => {
    for (const size of sizes)
    {
        const page = await newPage ({ width: size.width, height: size.height });
        await page.click ("#demo");
        await page.waitForFunction (() => window.ombreloPage.input !== null || window.ombreloPage.error !== null, null, { timeout: 30000 });
        await page.selectOption ("#preset", { label: "Dark Octave Down" });
        await page.click ("#render");
        await page.waitForFunction (() => window.ombreloPage.output !== null || window.ombreloPage.error !== null, null, { timeout: 60000 });
        check ((await page.evaluate (() => window.ombreloPage.error)) === null, `${size.name}: ${await page.evaluate (() => window.ombreloPage.error)}`);

        const layout = await page.evaluate (async () => {
            await document.fonts.ready;
            const images = [...document.styleSheets].flatMap ((s) => [...s.cssRules]).map ((r) => r.cssText)
                .flatMap ((text) => [...text.matchAll (/url\("?(artwork\/[^")]+)"?\)/g)].map ((m) => m[1]));
            const loaded = await Promise.all ([...new Set (images)].map ((src) => new Promise ((resolve) => {
                const image = new Image();
                image.onload = () => resolve ({ src, ok: image.naturalWidth > 0 });
                image.onerror = () => resolve ({ src, ok: false });
                image.src = src;
            })));
            const controls = [...document.querySelectorAll ("input, select, button, label.button")];
            return {
                scrollWidth: document.documentElement.scrollWidth,
                typeface: document.fonts.check ('16px "Ombrelo Typewriter"') &&
                          [...document.fonts].some ((f) => f.family.includes ("Ombrelo Typewriter") && f.status === "loaded"),
                images: loaded,
                outside: controls.filter ((e) => !e.classList.contains ("visually-hidden"))
                    .filter ((e) => { const r = e.getBoundingClientRect(); return r.width > 0 && (r.left < -1 || r.right > window.innerWidth + 1); })
                    .map ((e) => e.id || e.textContent.trim()),
            };
        });
        check (layout.scrollWidth <= size.width, `${size.name}: the page is ${layout.scrollWidth} px wide in a ${size.width} px window`);
        check (layout.outside.length === 0, `${size.name}: controls outside the window: ${layout.outside.join (", ")}`);
        check (layout.typeface, `${size.name}: the typewriter face did not load`);
        check (layout.images.length === 3 && layout.images.every ((i) => i.ok), `${size.name}: artwork not loaded: ${JSON.stringify (layout.images)}`);

        await page.evaluate (() => window.scrollTo (0, 0));
        const file = path.join (out, `web-page-${size.width}x${size.height}.png`);
        await page.screenshot ({ path: file });
        await page.screenshot ({ path: path.join (out, `web-page-${size.width}x${size.height}-full.png`), fullPage: true });
        console.log (`${size.name}: ${file}`);
        await page.close();
    }
});
