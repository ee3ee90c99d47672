// Reading and writing the audio the node tests pass between the WebAssembly chain, the native
// runner and ombrelo-render: WAV (PCM 16/24/32 bit or float32, plain or extensible) and raw
// interleaved stereo float32.

import { promises as fs } from "node:fs";

// { rate, left, right } from a WAV file's bytes; a mono file gives the same channel twice.
export function decodeWav (bytes)
{
    const data = new DataView (bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const tag = (at) => String.fromCharCode (bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]);
    if (bytes.length < 12 || tag (0) !== "RIFF" || tag (8) !== "WAVE")
        throw new Error ("not a WAV file");

    let format = null;
    for (let at = 12; at + 8 <= bytes.length;)
    {
        const id = tag (at), size = data.getUint32 (at + 4, true), body = at + 8;
        if (id === "fmt ")
        {
            let code = data.getUint16 (body, true);
            if (code === 0xfffe) // extensible: the code is the first two bytes of the sub-format
                code = data.getUint16 (body + 24, true);
            format = { code, channels: data.getUint16 (body + 2, true), rate: data.getUint32 (body + 4, true),
                       bits: data.getUint16 (body + 14, true) };
        }
        else if (id === "data")
        {
            if (format === null)
                throw new Error ("WAV data before its format");
            const { code, channels, bits } = format;
            const width = bits / 8, frames = Math.floor (Math.min (size, bytes.length - body) / (width * channels));
            const left = new Float32Array (frames), right = new Float32Array (frames);
            const sample = (offset) =>
            {
                if (code === 3 && bits === 32)
                    return data.getFloat32 (offset, true);
                if (code !== 1)
                    throw new Error ("WAV sample format " + code + "/" + bits + " bits is not read here");
                if (bits === 16)
                    return data.getInt16 (offset, true) / 32768;
                if (bits === 24)
                    return ((data.getUint8 (offset + 2) << 24 | data.getUint16 (offset, true) << 8) >> 8) / 8388608;
                if (bits === 32)
                    return data.getInt32 (offset, true) / 2147483648;
                throw new Error ("WAV with " + bits + " bit samples is not read here");
            };
            for (let i = 0; i < frames; ++i)
            {
                const offset = body + i * width * channels;
                left[i] = sample (offset);
                right[i] = channels > 1 ? sample (offset + width) : left[i];
            }
            return { rate: format.rate, left, right };
        }
        at = body + size + (size & 1);
    }
    throw new Error ("WAV file without data");
}

// A stereo float32 WAV file's bytes.
export function encodeWavFloat ({ rate, left, right })
{
    const frames = left.length, dataBytes = frames * 8;
    const bytes = new Uint8Array (44 + dataBytes);
    const data = new DataView (bytes.buffer);
    const text = (at, s) => { for (let i = 0; i < 4; ++i) bytes[at + i] = s.charCodeAt (i); };
    text (0, "RIFF");
    data.setUint32 (4, 36 + dataBytes, true);
    text (8, "WAVE");
    text (12, "fmt ");
    data.setUint32 (16, 16, true);
    data.setUint16 (20, 3, true);
    data.setUint16 (22, 2, true);
    data.setUint32 (24, rate, true);
    data.setUint32 (28, rate * 8, true);
    data.setUint16 (32, 8, true);
    data.setUint16 (34, 32, true);
    text (36, "data");
    data.setUint32 (40, dataBytes, true);
    for (let i = 0; i < frames; ++i)
    {
        data.setFloat32 (44 + 8 * i, left[i], true);
        data.setFloat32 (48 + 8 * i, right[i], true);
    }
    return bytes;
}

export async function writeInterleaved (path, { left, right })
{
    const interleaved = new Float32Array (left.length * 2);
    for (let i = 0; i < left.length; ++i)
    {
        interleaved[2 * i] = left[i];
        interleaved[2 * i + 1] = right[i];
    }
    await fs.writeFile (path, new Uint8Array (interleaved.buffer));
}

export async function readInterleaved (path)
{
    const bytes = await fs.readFile (path);
    const interleaved = new Float32Array (bytes.buffer.slice (bytes.byteOffset, bytes.byteOffset + bytes.byteLength));
    const frames = interleaved.length / 2;
    const left = new Float32Array (frames), right = new Float32Array (frames);
    for (let i = 0; i < frames; ++i)
    {
        left[i] = interleaved[2 * i];
        right[i] = interleaved[2 * i + 1];
    }
    return { left, right };
}
