// The input and output waveforms, drawn as ombrelo-render --plot draws its waveform lanes: for each
// pixel column the smallest and largest sample (the peak envelope) with the RMS inside it, a red mark
// where a column went past full scale, one strip per channel, the peak level beside each strip, a
// time axis in easy steps, and a dashed line where the input ends and the tail begins. The colours
// are the render tool's own palette (the --plot-* properties of theme.css).

const design = { width: 1600, left: 78, right: 150, header: 94, axis: 40, gap: 12, stripGap: 4 };

function cssColour (name, fallback)
{
    const value = getComputedStyle (document.documentElement).getPropertyValue (`--plot-${name}`).trim();
    return value !== "" ? value : fallback;
}

function parseHex (hex)
{
    const h = hex.replace ("#", "");
    return [0, 2, 4].map ((i) => parseInt (h.substr (i, 2), 16));
}

const toHex = (rgb) => "#" + rgb.map ((v) => Math.max (0, Math.min (255, Math.trunc (v))).toString (16).padStart (2, "0")).join ("");

// The plot's own shading of a wave colour: the peak envelope a little paler and darker, the RMS brighter.
function brighter (rgb, amount)
{
    const k = 1 / (1 + amount);
    return rgb.map ((v) => 255 - k * (255 - v));
}

function darker (rgb, amount)
{
    const k = 1 / (1 + amount);
    return rgb.map ((v) => k * v);
}

function withMultipliedSaturation (rgb, factor)
{
    const [r, g, b] = rgb.map ((v) => v / 255);
    const max = Math.max (r, g, b), min = Math.min (r, g, b);
    const value = max, saturation = max > 0 ? (max - min) / max : 0;
    let hue = 0;
    if (max > min)
    {
        hue = max === r ? (g - b) / (max - min) : max === g ? 2 + (b - r) / (max - min) : 4 + (r - g) / (max - min);
        hue = ((hue / 6) % 1 + 1) % 1;
    }
    const s = Math.min (1, saturation * factor);
    const sector = hue * 6, i = Math.floor (sector) % 6, f = sector - Math.floor (sector);
    const p = value * (1 - s), q = value * (1 - s * f), t = value * (1 - s * (1 - f));
    const rgbOut = [[value, t, p], [q, value, p], [p, value, t], [p, q, value], [t, p, value], [value, p, q]][i];
    return rgbOut.map ((v) => v * 255);
}

// Steps a reader counts in easily: 1, 2 or 5 times a power of ten, then clock-like ones.
export function tickStep (seconds, wanted)
{
    const rough = seconds / wanted;
    if (rough >= 10)
    {
        for (const step of [10, 15, 20, 30, 60, 120, 300, 600, 900, 1800, 3600])
            if (step >= rough)
                return step;
        return 3600 * Math.ceil (rough / 3600);
    }
    const decade = Math.pow (10, Math.floor (Math.log10 (rough)));
    for (const m of [1, 2, 5])
        if (m * decade >= rough)
            return m * decade;
    return 10 * decade;
}

function tickText (seconds, step, asClock)
{
    if (asClock)
    {
        const total = Math.round (seconds);
        return `${Math.floor (total / 60)}:${String (total % 60).padStart (2, "0")}`;
    }
    const decimals = step >= 1 ? 0 : Math.min (4, Math.max (1, Math.ceil (-Math.log10 (step) - 1e-9)));
    return seconds.toFixed (decimals);
}

const secondsText = (s) => `${s.toFixed (s < 10 ? 2 : 1)} s`;

// Per pixel column: smallest, largest and RMS of the samples in [c * total / columns, (c + 1) * total / columns).
export function summarise (samples, totalFrames, columns)
{
    const low = new Float32Array (columns), high = new Float32Array (columns), rms = new Float32Array (columns);
    let peak = 0, nonFinite = false;
    const covered = Math.min (columns, Math.max (1, Math.ceil (samples.length * columns / totalFrames)));
    for (let c = 0; c < covered; ++c)
    {
        const from = Math.floor (c * totalFrames / columns), to = Math.min (samples.length, Math.floor ((c + 1) * totalFrames / columns));
        let lo = 0, hi = 0, sum = 0, count = 0;
        for (let i = from; i < to; ++i)
        {
            const v = samples[i];
            if (!Number.isFinite (v))
            {
                nonFinite = true;
                continue;
            }
            if (count++ === 0)
                lo = hi = v;
            else if (v < lo)
                lo = v;
            else if (v > hi)
                hi = v;
            sum += v * v;
        }
        low[c] = lo;
        high[c] = hi;
        rms[c] = count > 0 ? Math.sqrt (sum / count) : 0;
        peak = Math.max (peak, Math.abs (lo), Math.abs (hi));
    }
    return { low, high, rms, peak, nonFinite, covered };
}

function peakText (summary)
{
    if (summary.peak <= 0)
        return "silent";
    return `${(20 * Math.log10 (summary.peak)).toFixed (1)} dBFS`;
}

// input: {left, right, sampleRate, channels, name}; output: {left, right} or null before a render.
export function drawWaveforms (canvas, input, output, title)
{
    const dpr = window.devicePixelRatio || 1;
    const width = canvas.clientWidth, height = canvas.clientHeight;
    canvas.width = Math.round (width * dpr);
    canvas.height = Math.round (height * dpr);
    const g = canvas.getContext ("2d");
    g.setTransform (dpr, 0, 0, dpr, 0, 0);

    const colours = {
        background: cssColour ("background", "#14161b"),
        laneGround: cssColour ("laneGround", "#1d2027"),
        afterInput: cssColour ("afterInput", "#17191e"),
        grid: cssColour ("grid", "#2e333d"),
        zeroLine: cssColour ("zeroLine", "#454b57"),
        text: cssColour ("text", "#e6e8ec"),
        dimText: cssColour ("dimText", "#9aa1ad"),
        inputWave: cssColour ("inputWave", "#58c4dd"),
        outputWave: cssColour ("outputWave", "#f0a04b"),
        clipped: cssColour ("clipped", "#ff4d4d"),
        inputEnd: cssColour ("inputEnd", "#c9ced8"),
    };
    const scale = Math.min (1, Math.max (0.45, width / design.width));
    const px = (d) => Math.round (d * scale);
    const font = (d) => `${Math.max (9, d * scale)}px "Ombrelo Typewriter", monospace`;

    g.fillStyle = colours.background;
    g.fillRect (0, 0, width, height);
    if (input === null)
    {
        g.fillStyle = colours.dimText;
        g.font = font (20);
        g.textAlign = "center";
        g.textBaseline = "middle";
        g.fillText ("choose a file or the demo phrase", width / 2, height / 2);
        return;
    }

    const plotLeft = px (design.left), plotWidth = Math.max (1, width - plotLeft - px (design.right));
    const header = { y: 0, height: px (design.header) };
    const axisTop = height - px (design.axis);
    const gap = px (design.gap);
    const laneHeight = Math.floor ((axisTop - header.height - 2 * gap) / 2);
    const lanes = [
        { y: header.height, colour: colours.inputWave, title: "input", signal: input },
        { y: header.height + laneHeight + gap, colour: colours.outputWave, title: "output", signal: output },
    ];
    const inputFrames = input.left.length;
    const outputFrames = output !== null ? output.left.length : 0;
    const totalFrames = Math.max (inputFrames, outputFrames, 1);
    const rate = input.sampleRate;
    const totalSeconds = totalFrames / rate;
    const xOfSeconds = (s) => plotLeft + (s * rate / totalFrames) * plotWidth;
    const step = tickStep (totalSeconds, 12);
    const clock = totalSeconds >= 120;

    // Header: the title on the left, the facts on the right, as the plot has them.
    const rateText = `${(rate / 1000).toFixed (rate % 1000 === 0 ? 0 : 1)} kHz`;
    const channelsText = input.channels === 1 ? "mono" : input.channels === 2 ? "stereo" : `${input.channels} channels`;
    const facts = `${rateText}   input ${secondsText (inputFrames / rate)} ${channelsText}` +
                  (output !== null ? `   output ${secondsText (outputFrames / rate)} stereo` : "");
    g.textBaseline = "middle";
    g.font = font (17);
    g.fillStyle = colours.dimText;
    g.textAlign = "right";
    const factsWidth = g.measureText (facts).width;
    const narrow = factsWidth > width * 0.6;
    g.fillText (facts, width - px (18), narrow ? px (66) : px (10) + px (30) / 2);
    g.textAlign = "left";
    g.font = font (26);
    g.fillStyle = colours.text;
    g.fillText (title, px (18), px (10) + px (30) / 2, narrow ? width - 2 * px (18) : width - factsWidth - px (60));

    for (const lane of lanes)
    {
        const area = { x: plotLeft, y: lane.y, w: plotWidth, h: laneHeight };
        const length = lane.signal !== null ? lane.signal.left.length : 0;
        const covered = Math.min (plotWidth, Math.max (lane.signal !== null ? 1 : 0, Math.ceil (length * plotWidth / totalFrames)));
        g.fillStyle = colours.laneGround;
        g.fillRect (area.x, area.y, covered, area.h);
        g.fillStyle = colours.afterInput;
        g.fillRect (area.x + covered, area.y, area.w - covered, area.h);
        g.fillStyle = colours.grid;
        for (let t = step; t < totalSeconds; t += step)
            g.fillRect (Math.round (xOfSeconds (t)), area.y, 1, area.h);

        if (lane.signal !== null)
        {
            const channels = lane.signal === input && input.channels === 1 ? [lane.signal.left] : [lane.signal.left, lane.signal.right];
            const stripGap = px (design.stripGap);
            const stripHeight = Math.floor ((area.h - stripGap * (channels.length - 1)) / channels.length);
            const rgb = parseHex (lane.colour);
            const rmsColour = toHex (brighter (rgb, 0.6));
            const peakColour = toHex (darker (withMultipliedSaturation (rgb, 0.85), 0.25));
            channels.forEach ((samples, ch) => {
                const strip = { y: area.y + ch * (stripHeight + stripGap), h: stripHeight };
                if (ch > 0)
                {
                    g.fillStyle = colours.background;
                    g.fillRect (area.x, strip.y - stripGap, area.w, stripGap);
                }
                const summary = summarise (samples, totalFrames, plotWidth);
                const centre = strip.y + Math.floor (strip.h / 2);
                const half = 0.5 * strip.h - 1;
                const yOf = (v) => centre - Math.max (-1, Math.min (1, v)) * half;
                g.fillStyle = colours.zeroLine;
                g.fillRect (area.x, centre, area.w, 1);
                for (let c = 0; c < summary.covered; ++c)
                {
                    const x = area.x + c, top = yOf (summary.high[c]), bottom = yOf (summary.low[c]);
                    g.fillStyle = peakColour;
                    g.fillRect (x, top, 1, Math.max (1, bottom - top));
                    const rmsTop = Math.max (top, yOf (summary.rms[c])), rmsBottom = Math.min (bottom, yOf (-summary.rms[c]));
                    if (rmsBottom > rmsTop)
                    {
                        g.fillStyle = rmsColour;
                        g.fillRect (x, rmsTop, 1, rmsBottom - rmsTop);
                    }
                    g.fillStyle = colours.clipped;
                    if (summary.high[c] > 1)
                        g.fillRect (x, strip.y, 1, 3);
                    if (summary.low[c] < -1)
                        g.fillRect (x, strip.y + strip.h - 3, 1, 3);
                }

                g.font = font (18);
                g.fillStyle = colours.dimText;
                g.textAlign = "right";
                g.fillText (channels.length === 1 ? "mono" : ch === 0 ? "L" : "R", plotLeft - px (10), strip.y + strip.h / 2);
                const over = summary.peak > 1 || summary.nonFinite;
                g.textAlign = "left";
                const sideX = area.x + area.w + px (10);
                g.font = font (13);
                g.fillText (summary.nonFinite ? "peak (NaN/inf!)" : over ? "peak, clipped" : "peak", sideX, strip.y + strip.h / 2 - px (10));
                g.font = font (17);
                g.fillStyle = over ? colours.clipped : colours.text;
                g.fillText (peakText (summary), sideX, strip.y + strip.h / 2 + px (12));
            });
        }
        else
        {
            g.font = font (16);
            g.fillStyle = colours.dimText;
            g.textAlign = "center";
            g.fillText ("render to see the output", area.x + area.w / 2, area.y + area.h / 2);
        }

        // The lane's title on a half-dark box in its top left corner.
        g.font = font (15);
        const titleWidth = g.measureText (lane.title).width + px (12);
        g.fillStyle = colours.background + "bf";
        g.fillRect (area.x + px (4), area.y + px (3), titleWidth, Math.max (14, px (20)));
        g.fillStyle = colours.text;
        g.textAlign = "center";
        g.fillText (lane.title, area.x + px (4) + titleWidth / 2, area.y + px (3) + Math.max (14, px (20)) / 2);
    }

    // Time axis with its unit on the left, where no tick label reaches.
    g.fillStyle = colours.dimText;
    g.fillRect (plotLeft, axisTop + px (2), plotWidth, 1);
    g.font = font (15);
    g.textAlign = "center";
    const ticks = Math.floor (totalSeconds / step + 1e-9);
    const labelEvery = Math.max (1, Math.ceil ((g.measureText ("00.00").width + 8) / (plotWidth * step / totalSeconds)));
    for (let i = 0; i <= ticks; ++i)
    {
        const x = Math.round (xOfSeconds (i * step));
        g.fillRect (x, axisTop + px (2), 1, px (7));
        if (i % labelEvery === 0)
            g.fillText (tickText (i * step, step, clock), x, axisTop + px (10) + Math.max (9, px (10)));
    }
    g.textAlign = "right";
    g.fillText (clock ? "m:s" : "s", plotLeft - px (24), axisTop + px (10) + Math.max (9, px (10)));

    // Where the input ends and the tail begins, across both lanes.
    if (inputFrames < outputFrames)
    {
        const x = xOfSeconds (inputFrames / rate);
        g.strokeStyle = colours.inputEnd + "cc";
        g.lineWidth = Math.max (1, scale);
        g.setLineDash ([6 * scale, 5 * scale]);
        g.beginPath();
        g.moveTo (x, lanes[0].y);
        g.lineTo (x, lanes[1].y + laneHeight);
        g.stroke();
        g.setLineDash ([]);
        g.font = font (14);
        const boxWidth = g.measureText ("tail").width + px (10);
        if (x + px (4) + boxWidth <= plotLeft + plotWidth)
        {
            g.fillStyle = colours.background + "bf";
            g.fillRect (x + px (4), axisTop - px (22), boxWidth, px (18));
            g.fillStyle = colours.inputEnd;
            g.textAlign = "center";
            g.fillText ("tail", x + px (4) + boxWidth / 2, axisTop - px (22) + px (18) / 2);
        }
    }
}
