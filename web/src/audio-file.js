// Reading the user's audio file: the browser decodes it, at the file's own sample rate so that the
// effect runs on the samples the file holds (a decoder working at another rate would resample them).

// The sample rate a file's header gives, for the types whose header is simple to read; 0 if unknown.
export function sniffSampleRate (bytes)
{
    const view = new DataView (bytes);
    const tag = (offset) => (offset + 4 <= view.byteLength ? String.fromCharCode (...new Uint8Array (bytes, offset, 4)) : "");
    if ((tag (0) === "RIFF" || tag (0) === "RF64") && tag (8) === "WAVE")
    {
        for (let offset = 12; offset + 8 <= view.byteLength;)
        {
            const size = view.getUint32 (offset + 4, true);
            if (tag (offset) === "fmt " && offset + 16 <= view.byteLength)
                return view.getUint32 (offset + 12, true);
            offset += 8 + size + (size & 1);
        }
        return 0;
    }
    if (tag (0) === "FORM" && (tag (8) === "AIFF" || tag (8) === "AIFC"))
    {
        for (let offset = 12; offset + 8 <= view.byteLength;)
        {
            const size = view.getUint32 (offset + 4, false);
            if (tag (offset) === "COMM" && offset + 26 <= view.byteLength)
                return extendedToNumber (view, offset + 16);
            offset += 8 + size + (size & 1);
        }
        return 0;
    }
    if (tag (0) === "fLaC" && view.byteLength >= 8 + 18)
        return (view.getUint32 (8 + 10, false) >>> 12) & 0xfffff; // STREAMINFO's 20-bit rate
    if (tag (0) === "OggS" && view.byteLength >= 28 + 16)
    {
        const packet = 28 + view.getUint8 (26); // after the first page's segment table
        const codec = String.fromCharCode (...new Uint8Array (bytes, packet, Math.min (8, view.byteLength - packet)));
        if (codec.startsWith ("\x01vorbis") && packet + 16 <= view.byteLength)
            return view.getUint32 (packet + 12, true);
        if (codec.startsWith ("OpusHead"))
            return 48000; // Opus always decodes at 48 kHz
    }
    return 0;
}

// AIFF's 80-bit extended float.
function extendedToNumber (view, offset)
{
    const exponent = view.getUint16 (offset, false) & 0x7fff;
    const high = view.getUint32 (offset + 2, false), low = view.getUint32 (offset + 6, false);
    if (exponent === 0 && high === 0 && low === 0)
        return 0;
    return (high * 2 ** 32 + low) * 2 ** (exponent - 16383 - 63);
}

export class DecodeError extends Error {}

// Decodes an encoded file to a stereo pair of Float32Arrays: a mono file plays in both channels, a
// file of more than two channels gives its first two (as ombrelo-render takes them).
export async function decodeAudioFile (bytes, fallbackRate, name = "the file")
{
    if (bytes.byteLength === 0)
        throw new DecodeError (`${name} is empty.`);
    const sniffed = sniffSampleRate (bytes);
    const rate = sniffed >= 8000 && sniffed <= 384000 ? sniffed : fallbackRate;
    let buffer;
    try
    {
        // The bytes are handed over to the decoder; keep the caller's copy whole.
        buffer = await new OfflineAudioContext (2, 1, rate).decodeAudioData (bytes.slice (0));
    }
    catch (error)
    {
        throw new DecodeError (`${name} could not be decoded as audio by this browser` +
                               ` (${error?.message || "unknown format"}). Try a WAV, FLAC, Ogg or MP3 file.`);
    }
    if (buffer.length === 0)
        throw new DecodeError (`${name} holds no audio samples.`);
    const left = buffer.getChannelData (0).slice();
    const right = buffer.numberOfChannels > 1 ? buffer.getChannelData (1).slice() : left.slice();
    return { left, right, sampleRate: buffer.sampleRate, channels: buffer.numberOfChannels, name };
}
