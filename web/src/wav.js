// Writing the rendered stereo audio as a WAV file: 32-bit float, or 24-bit integer with TPDF dither
// (the two formats ombrelo-render writes to WAV by default and on request).

export const wavFormats = {
    float32: { label: "32-bit float", bytesPerSample: 4 },
    int24: { label: "24-bit (dithered)", bytesPerSample: 3 },
};

// Uniform numbers in [0, 1) from a 32-bit xorshift: the dither needs no more than that.
function makeUniform (seed)
{
    let state = seed >>> 0 || 0x9e3779b9;
    return () => {
        state ^= state << 13;
        state >>>= 0;
        state ^= state >>> 17;
        state ^= state << 5;
        state >>>= 0;
        return state / 4294967296;
    };
}

export function encodeWav (left, right, sampleRate, format = "float32", seed = 1)
{
    const layout = wavFormats[format];
    if (layout === undefined)
        throw new Error (`unknown WAV format "${format}"`);
    if (left.length !== right.length)
        throw new Error ("the two channels differ in length");
    const isFloat = format === "float32";
    const frames = left.length, channels = 2, blockAlign = channels * layout.bytesPerSample;
    const dataBytes = frames * blockAlign;
    const fmtBytes = isFloat ? 18 : 16;
    const factBytes = isFloat ? 12 : 0; // a float file names its frame count in a fact chunk
    const total = 12 + 8 + fmtBytes + factBytes + 8 + dataBytes;
    if (total > 0xffffffff)
        throw new Error ("the render is too long for a WAV file (over 4 GB)");

    const bytes = new ArrayBuffer (total);
    const view = new DataView (bytes);
    const text = (offset, s) => [...s].forEach ((c, i) => view.setUint8 (offset + i, c.charCodeAt (0)));
    text (0, "RIFF");
    view.setUint32 (4, total - 8, true);
    text (8, "WAVE");
    text (12, "fmt ");
    view.setUint32 (16, fmtBytes, true);
    view.setUint16 (20, isFloat ? 3 : 1, true);
    view.setUint16 (22, channels, true);
    view.setUint32 (24, sampleRate, true);
    view.setUint32 (28, sampleRate * blockAlign, true);
    view.setUint16 (32, blockAlign, true);
    view.setUint16 (34, layout.bytesPerSample * 8, true);
    let offset = 36;
    if (isFloat)
    {
        view.setUint16 (offset, 0, true);
        offset += 2;
        text (offset, "fact");
        view.setUint32 (offset + 4, 4, true);
        view.setUint32 (offset + 8, frames, true);
        offset += 12;
    }
    text (offset, "data");
    view.setUint32 (offset + 4, dataBytes, true);
    offset += 8;

    if (isFloat)
    {
        for (let i = 0; i < frames; ++i, offset += 8)
        {
            view.setFloat32 (offset, left[i], true);
            view.setFloat32 (offset + 4, right[i], true);
        }
        return bytes;
    }

    const uniform = makeUniform (seed);
    const scale = 8388608, lowest = -8388608, highest = 8388607;
    const quantise = (sample) => {
        const dither = uniform() - uniform();
        const x = Number.isFinite (sample) ? sample * scale : 0;
        return Math.min (highest, Math.max (lowest, Math.floor (x + dither + 0.5)));
    };
    const put24 = (at, value) => {
        view.setUint8 (at, value & 0xff);
        view.setUint8 (at + 1, (value >> 8) & 0xff);
        view.setUint8 (at + 2, (value >> 16) & 0xff);
    };
    for (let i = 0; i < frames; ++i, offset += 6)
    {
        put24 (offset, quantise (left[i]));
        put24 (offset + 3, quantise (right[i]));
    }
    return bytes;
}
