// The page: loads the effect and its tables, builds the controls and presets, and ties the file,
// the playback, the offline render, the waveforms and the downloads together.
import { instantiateOmbrelo } from "./ombrelo-dsp.js";
import { ParameterSet } from "./parameters.js";
import { Controls } from "./controls.js";
import { decodeAudioFile, DecodeError } from "./audio-file.js";
import { measureWorkletSpeed, Playback } from "./playback.js";
import { renderOffline } from "./render.js";
import { drawWaveforms } from "./waveform.js";
import { encodeWav } from "./wav.js";

const $ = (id) => document.getElementById (id);

// What the page is doing, for its own display and for anyone driving it (the browser tests read it).
const page = {
    ready: false,
    error: null,
    input: null,
    output: null,
    renderSettings: null,
    lastRender: null,
    stats: null,
    presetName: null,
};
window.ombreloPage = page;

function showStatus (text, kind = "info")
{
    const status = $("status");
    status.textContent = text;
    status.dataset.kind = kind;
}

function showError (text)
{
    const error = $("error");
    error.textContent = text;
    error.hidden = text === "";
    page.error = text === "" ? null : text;
}

async function fetchBytes (url, what)
{
    const response = await fetch (url);
    if (!response.ok)
        throw new Error (`${what} (${url}) could not be loaded: ${response.status} ${response.statusText}`);
    return response.arrayBuffer();
}

async function fetchJson (url, what)
{
    const bytes = await fetchBytes (url, what);
    try
    {
        return JSON.parse (new TextDecoder().decode (bytes));
    }
    catch (error)
    {
        throw new Error (`${what} (${url}) is not valid JSON: ${error.message}`);
    }
}

function safeName (name)
{
    return name.replace (/\.[^.]*$/, "").replace (/[^\w.-]+/g, "_") || "audio";
}

async function start()
{
    let parameters, presets, wasmBytes, module;
    try
    {
        [parameters, presets, wasmBytes] = await Promise.all ([
            fetchJson ("parameters.json", "The parameter table").then ((e) => new ParameterSet (e)),
            fetchJson ("presets.json", "The factory presets"),
            fetchBytes ("ombrelo.wasm", "The effect"),
        ]);
        module = await instantiateOmbrelo (wasmBytes.slice (0));
    }
    catch (error)
    {
        showError (`The page could not start: ${error.message}`);
        showStatus ("not loaded", "error");
        return;
    }

    const canvas = $("waveforms");
    const redraw = () => {
        drawWaveforms (canvas, page.input, page.output, page.input?.name ?? "Ombrelo");
        canvas.setAttribute ("aria-label", page.input === null ? "Waveforms: no sound loaded"
                             : `Waveforms of ${page.input.name}` + (page.output !== null ? " and of its render" : ", not rendered yet"));
    };
    new ResizeObserver (redraw).observe (canvas);

    const playback = new Playback (wasmBytes, {
        onStats: (stats) => {
            page.stats = stats;
            $("underruns").textContent = String (stats.underruns);
            $("underrun-box").dataset.bad = stats.underruns > 0 ? "yes" : "no";
        },
        onEnded: () => setPlaying (false),
        onError: (error) => showError (error.message),
    });
    page.playback = playback;

    const outputStale = () => {
        if (page.output !== null)
        {
            page.output = null;
            page.lastRender = null;
            $("downloads").hidden = true;
            $("render-note").textContent = "The settings changed: render again to hear and see them.";
            redraw();
        }
    };

    // The values the controls show are the ones the effect itself holds after each write.
    const mirror = module.createChain (48000, 128);
    const hostValue = (index, plain) => {
        mirror.setParameter (index, plain);
        return mirror.getParameter (index);
    };
    const controls = new Controls ($("controls"), parameters, (index, plain) => {
        playback.setParameter (index, plain);
        outputStale();
    }, hostValue);
    page.controls = controls;
    page.parameters = parameters;

    // Presets: selecting one sets every control; "<" and ">" step through the list.
    const presetList = $("preset");
    presetList.append (new Option ("Default settings", "-1"));
    presets.forEach ((preset, i) => presetList.append (new Option (preset.name, String (i))));
    const applyPreset = (i) => {
        presetList.value = String (i);
        page.presetName = i >= 0 ? presets[i].name : null;
        $("preset-position").textContent = i >= 0 ? `${i + 1} / ${presets.length}` : `${presets.length} factory presets`;
        controls.setAll (i >= 0 ? parameters.valuesOfPreset (presets[i]) : parameters.defaults());
    };
    const stepPreset = (by) => {
        const current = Number (presetList.value);
        applyPreset (current < 0 ? (by > 0 ? 0 : presets.length - 1) : (current + by + presets.length) % presets.length);
    };
    presetList.addEventListener ("change", () => applyPreset (Number (presetList.value)));
    $("preset-previous").addEventListener ("click", () => stepPreset (-1));
    $("preset-next").addEventListener ("click", () => stepPreset (1));
    $("preset-reload").addEventListener ("click", () => applyPreset (Number (presetList.value)));
    $("preset-position").textContent = `${presets.length} factory presets`;
    page.applyPreset = (name) => {
        const i = presets.findIndex ((p) => p.name === name);
        if (i < 0)
            throw new Error (`no factory preset "${name}"`);
        applyPreset (i);
    };

    // The sound: a file chosen or dropped, or the demo phrase.
    const useInput = (input) => {
        playback.stop();
        setPlaying (false);
        page.input = input;
        page.output = null;
        page.lastRender = null;
        $("downloads").hidden = true;
        $("render-note").textContent = "";
        $("play").disabled = false;
        $("render").disabled = false;
        showError ("");
        showStatus (`${input.name}: ${(input.left.length / input.sampleRate).toFixed (2)} s, ` +
                    `${input.channels === 1 ? "mono" : input.channels === 2 ? "stereo" : `${input.channels} channels (the first two used)`}, ` +
                    `${(input.sampleRate / 1000).toFixed (input.sampleRate % 1000 === 0 ? 0 : 1)} kHz`);
        redraw();
    };
    const loadBytes = async (bytes, name) => {
        showStatus (`decoding ${name} ...`);
        try
        {
            useInput (await decodeAudioFile (bytes, 48000, name));
        }
        catch (error)
        {
            showError (error instanceof DecodeError ? error.message : `${name} could not be read: ${error.message}`);
            showStatus (page.input !== null ? `still using ${page.input.name}` : "no sound loaded", "error");
        }
    };
    const loadFile = async (file) => {
        let bytes;
        try
        {
            bytes = await file.arrayBuffer();
        }
        catch (error)
        {
            showError (`${file.name} could not be read: ${error.message}`);
            return;
        }
        await loadBytes (bytes, file.name);
    };
    $("file").addEventListener ("change", () => {
        const file = $("file").files[0];
        if (file !== undefined)
            loadFile (file);
        $("file").value = "";
    });
    $("demo").addEventListener ("click", async () => {
        try
        {
            await loadBytes (await fetchBytes ("demo.wav", "The demo phrase"), "demo phrase");
        }
        catch (error)
        {
            showError (error.message);
        }
    });
    // A file dropped anywhere on the page is taken (and the browser does not navigate to it).
    const drop = $("drop");
    document.addEventListener ("dragover", (event) => {
        event.preventDefault();
        drop.classList.add ("dragging");
    });
    document.addEventListener ("dragleave", (event) => {
        if (event.relatedTarget === null)
            drop.classList.remove ("dragging");
    });
    document.addEventListener ("drop", (event) => {
        event.preventDefault();
        drop.classList.remove ("dragging");
        const file = event.dataTransfer?.files[0];
        if (file !== undefined)
            loadFile (file);
    });

    // Playback.
    const setPlaying = (on) => {
        $("play").textContent = on ? "Stop" : "Play";
        $("play").setAttribute ("aria-pressed", on ? "true" : "false");
    };
    $("play").addEventListener ("click", async () => {
        if (playback.playing)
        {
            playback.stop();
            setPlaying (false);
            return;
        }
        try
        {
            setPlaying (true);
            await playback.play (page.input, controls.values);
        }
        catch (error)
        {
            setPlaying (false);
            showError (`Playback could not start: ${error.message}`);
        }
    });
    $("bypass").addEventListener ("change", () => playback.setBypass ($("bypass").checked));
    $("loop").addEventListener ("change", () => playback.setLoop ($("loop").checked));
    page.measureWorkletSpeed = (seconds, sampleRate = 48000) => measureWorkletSpeed (wasmBytes, sampleRate, parameters.defaults(), seconds);
    $("speed-test").addEventListener ("click", async () => {
        $("speed-test").disabled = true;
        $("speed").textContent = "measuring ...";
        try
        {
            const speed = await page.measureWorkletSpeed (10, page.input?.sampleRate ?? 48000);
            $("speed").textContent = `${Math.round (speed.realtimeFactor)}x real time`;
        }
        catch (error)
        {
            $("speed").textContent = "-";
            showError (`The speed test failed: ${error.message}`);
        }
        finally
        {
            $("speed-test").disabled = false;
        }
    });

    // Offline render and the downloads.
    $("render").addEventListener ("click", async () => {
        if (page.input === null)
            return;
        const tail = Number ($("tail").value);
        if (!Number.isFinite (tail) || tail < 0 || tail > 30)
        {
            showError ("The tail must be a number of seconds from 0 to 30.");
            return;
        }
        showError ("");
        $("render").disabled = true;
        const progress = $("render-progress");
        progress.hidden = false;
        try
        {
            const values = controls.values.slice();
            const result = await renderOffline (module, page.input, values, tail, (done) => { progress.value = done; });
            page.output = result;
            page.lastRender = { values, tail, frames: result.left.length, elapsedSeconds: result.elapsedSeconds,
                                realtimeFactor: result.left.length / result.sampleRate / Math.max (1e-6, result.elapsedSeconds) };
            $("render-note").textContent = `Rendered ${(result.left.length / result.sampleRate).toFixed (2)} s ` +
                                           `(the input and ${tail} s of tail) in ${result.elapsedSeconds.toFixed (2)} s.`;
            $("downloads").hidden = false;
            redraw();
        }
        catch (error)
        {
            showError (`The render failed: ${error.message}`);
        }
        finally
        {
            $("render").disabled = false;
            progress.hidden = true;
        }
    });
    for (const [button, format] of [["download-float", "float32"], ["download-24", "int24"]])
        $(button).addEventListener ("click", () => {
            if (page.output === null)
                return;
            const bytes = encodeWav (page.output.left, page.output.right, page.output.sampleRate, format);
            const url = URL.createObjectURL (new Blob ([bytes], { type: "audio/wav" }));
            const link = document.createElement ("a");
            link.href = url;
            link.download = `${safeName (page.input.name)}-ombrelo${format === "int24" ? "-24bit" : ""}.wav`;
            document.body.append (link);
            link.click();
            link.remove();
            setTimeout (() => URL.revokeObjectURL (url), 60000);
        });

    page.ready = true;
    document.body.dataset.ready = "yes";
    showStatus ("Choose a file, drop one here, or use the demo phrase.");
    redraw();
}

start();
