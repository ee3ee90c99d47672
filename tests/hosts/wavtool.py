#!/usr/bin/python3
"""WAV helpers for the host suite: write the probe signal, compare a host's output with a reference.

  wavtool.py probe OUT.wav [--seconds S] [--rate R] [--pad S]
  wavtool.py compare REFERENCE.wav HOST.wav [--lag N | --onset-lag | --max-lag N] [--min-corr C]
                     [--max-level-diff DB]
  wavtool.py align --render BIN --period N PROBE.wav HOST.wav [-- RENDER_OPTIONS]
                     (samples between the host's engine reset and the signal's arrival)
  wavtool.py equal A.wav B.wav
  wavtool.py spacing FILE.wav --expect-ms MS [--tolerance PCT]
  wavtool.py onset FILE.wav          (index of the first sample above -60 dBFS)
  wavtool.py pad IN.wav OUT.wav N     (N samples of silence in front)
  wavtool.py clicks OUT.wav [--seconds S]   (the signal of ardour/ombrelo_probe.lua)
  wavtool.py info FILE.wav

Every command prints its figures as `key=value` lines and exits 1 when a check fails.
"""
import argparse
import struct
import sys

import numpy as np


def read_wav(path):
    """Reads PCM 16/24/32 or float 32/64 WAV (plain or extensible, any extra chunks)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit(f"{path}: not a WAV file")
    pos, fmt, frames = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, channels, rate = struct.unpack("<HHI", body[:8])
            bits = struct.unpack("<H", body[14:16])[0]
            if tag == 0xFFFE:
                tag = struct.unpack("<H", body[24:26])[0]
            fmt = (tag, channels, rate, bits)
        elif cid == b"data":
            frames = body
        pos += 8 + size + (size & 1)
    if fmt is None or frames is None:
        raise SystemExit(f"{path}: no fmt or data chunk")
    tag, channels, rate, bits = fmt
    if tag == 3:
        x = np.frombuffer(frames, dtype="<f4" if bits == 32 else "<f8").astype(np.float64)
    elif tag == 1 and bits == 16:
        x = np.frombuffer(frames, dtype="<i2") / 32768.0
    elif tag == 1 and bits == 24:
        b = np.frombuffer(frames[:len(frames) // 3 * 3], dtype=np.uint8).reshape(-1, 3).astype(np.int32)
        v = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
        x = np.where(v >= 1 << 23, v - (1 << 24), v) / 8388608.0
    elif tag == 1 and bits == 32:
        x = np.frombuffer(frames, dtype="<i4") / 2147483648.0
    else:
        raise SystemExit(f"{path}: unsupported WAV format tag {tag}, {bits} bits")
    x = x[:len(x) // channels * channels].reshape(-1, channels)
    return x, rate


def write_wav(path, x, rate):
    x = np.asarray(x, dtype="<f4")
    channels = x.shape[1]
    body = x.tobytes()
    fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * channels * 4, channels * 4, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(body)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(body)) + body)


def db(v):
    return 20.0 * np.log10(max(v, 1e-12))


def rms(x):
    return float(np.sqrt(np.mean(np.square(x)))) if len(x) else 0.0


def cmd_probe(a):
    """Short tone bursts with sharp onsets, different on each side, then silence for the repeats."""
    rate, n = a.rate, int(a.seconds * a.rate)
    t = np.arange(n) / rate
    rng = np.random.default_rng(7)
    out = np.zeros((n, 2))
    onsets = np.arange(0.05, a.seconds - a.pad, 0.61)
    for i, t0 in enumerate(onsets):
        i0 = int(t0 * rate)
        length = int(0.12 * rate)
        seg = np.arange(length) / rate
        env = np.exp(-seg / 0.035)
        f = 220.0 * 2 ** ((i * 5 % 12) / 12.0)
        left = np.sin(2 * np.pi * f * seg) * env
        right = (0.6 * np.sin(2 * np.pi * 1.5 * f * seg) + 0.4 * rng.standard_normal(length)) * env
        end = min(n, i0 + length)
        out[i0:end, 0] += 0.5 * left[:end - i0]
        out[i0:end, 1] += 0.5 * right[:end - i0]
    write_wav(a.out, out, rate)
    print(f"probe={a.out} seconds={a.seconds} rate={rate} bursts={len(onsets)}")
    return 0


def cmd_clicks(a):
    """The signal of ardour/ombrelo_probe.lua: 12 ms decaying bursts (1 kHz left, 1.5 kHz right)."""
    rate, n = a.rate, int(round(a.seconds * a.rate))
    out = np.zeros((n, 2))
    length = int(np.floor(0.012 * rate + 0.5))
    t = np.arange(length) / rate
    for t0 in a.onsets:
        i0 = int(np.floor(t0 * rate + 0.5))
        for ch, f in ((0, 1000.0), (1, 1500.0)):
            burst = 0.5 * np.exp(-t / 0.003) * np.sin(2 * np.pi * f * t)
            end = min(n, i0 + length)
            out[i0:end, ch] = burst[:end - i0]
    write_wav(a.out, out, rate)
    return 0


def best_lag(ref, host, max_lag):
    """Lag (samples) by which `host` trails `ref`, from the cross-correlation of the channel sum."""
    r, h = ref.sum(axis=1), host.sum(axis=1)
    n = 1 << int(np.ceil(np.log2(len(r) + len(h))))
    c = np.fft.irfft(np.fft.rfft(h, n) * np.conj(np.fft.rfft(r, n)), n)
    lags = np.concatenate([np.arange(0, max_lag + 1), np.arange(-max_lag, 0)])
    idx = np.concatenate([np.arange(0, max_lag + 1), n + np.arange(-max_lag, 0)])
    return int(lags[np.argmax(c[idx])])


def first_onset(x, threshold=1e-3):
    hits = np.flatnonzero(np.abs(x).max(axis=1) > threshold)
    return int(hits[0]) if len(hits) else 0


def cmd_onset(a):
    x, _ = read_wav(a.file)
    print(first_onset(x, a.threshold))
    return 0


def cmd_pad(a):
    x, rate = read_wav(a.input)
    write_wav(a.output, np.concatenate([np.zeros((a.samples, x.shape[1])), x]), rate)
    return 0


def cmd_compare(a):
    ref, rr = read_wav(a.reference)
    host, hr = read_wav(a.host)
    if rr != hr:
        raise SystemExit(f"rates differ: {rr} vs {hr}")
    if ref.shape[1] < 2 or host.shape[1] < 2:
        raise SystemExit("both files must be stereo")
    ref, host = ref[:, :2], host[:, :2]
    if a.lag is not None:
        lag = a.lag
    elif a.onset_lag:
        lag = first_onset(host) - first_onset(ref)
    else:
        lag = best_lag(ref, host, a.max_lag)
    if lag >= 0:
        h = host[lag:]
        r = ref
    else:
        h = host
        r = ref[-lag:]
    m = min(len(r), len(h))
    r, h = r[:m], h[:m]
    ok = True
    for ch, name in enumerate(("left", "right")):
        lr, lh = db(rms(r[:, ch])), db(rms(h[:, ch]))
        corr = float(np.corrcoef(r[:, ch], h[:, ch])[0, 1]) if rms(h[:, ch]) > 0 else 0.0
        resid = db(rms(h[:, ch] - r[:, ch])) - lr
        peak_diff = float(np.max(np.abs(h[:, ch] - r[:, ch])))
        print(f"{name}_reference_rms_db={lr:.2f} {name}_host_rms_db={lh:.2f} level_diff_db={lh - lr:+.3f} "
              f"correlation={corr:.6f} residual_db={resid:.1f} max_abs_diff={peak_diff:.2e}")
        if abs(lh - lr) > a.max_level_diff or corr < a.min_corr:
            ok = False
    print(f"lag_samples={lag} compared_samples={m} result={'PASS' if ok else 'FAIL'}")
    return 0 if ok else 1


def cmd_align(a):
    """Finds how long after the plug-in's engine reset the signal reached it in a host recording.

    The host reset the engine at the start of a cycle and the signal came `delay` samples later;
    ombrelo-render of the probe with `delay` samples of silence in front then matches the
    recording. The sub-cycle part comes from the onsets; the whole cycles are tried from the
    largest possible delay down on a short render, and the first exact match wins."""
    import subprocess
    import tempfile
    probe, rate = read_wav(a.probe)
    host, _ = read_wav(a.host)
    p_on, h_on = first_onset(probe), first_onset(host)
    offset = (h_on - p_on) % a.period
    window = int(a.window * rate)
    short = probe[:p_on + window]
    best = (-1, None)
    options = [o for o in a.options if o != "--"]
    with tempfile.TemporaryDirectory() as tmp:
        for k in range((h_on - p_on - offset) // a.period, -1, -1):
            delay = k * a.period + offset
            write_wav(f"{tmp}/in.wav", np.concatenate([np.zeros((delay, 2)), short]), rate)
            subprocess.run([a.render, "--block", str(a.period), *options, f"{tmp}/in.wav", f"{tmp}/out.wav"],
                           check=True, capture_output=True)
            ref, _ = read_wav(f"{tmp}/out.wav")
            lag = h_on - p_on - delay
            m = min(len(ref), len(host) - lag)
            err = np.abs(host[lag:lag + m] - ref[:m]).max(axis=1)
            bad = np.flatnonzero(err > 1e-6)
            good = int(bad[0]) if len(bad) else m
            if good > best[0]:
                best = (good, delay)
            if good == m:
                break
    print(best[1])
    return 0


def cmd_equal(a):
    x, rx = read_wav(a.a)
    y, ry = read_wav(a.b)
    same_shape = rx == ry and x.shape == y.shape
    diff = float(np.max(np.abs(x - y))) if same_shape else float("inf")
    print(f"frames_a={len(x)} frames_b={len(y)} rms_a_db={db(rms(x)):.2f} rms_b_db={db(rms(y)):.2f} "
          f"max_abs_diff={diff:.3e} result={'PASS' if diff == 0.0 else 'FAIL'}")
    return 0 if diff == 0.0 else 1


def cmd_spacing(a):
    """Spacing of the wet repeats: onsets of the envelope, and the gaps between neighbouring onsets
    that lie within half and one and a half times the expected spacing (gaps between the repeats
    of different input bursts fall outside)."""
    x, rate = read_wav(a.file)
    e = np.abs(x).sum(axis=1)
    win = max(1, int(0.002 * rate))
    env = np.convolve(e, np.ones(win) / win, mode="same")
    above = env > a.threshold * env.max()
    onsets = np.flatnonzero(above[1:] & ~above[:-1]) + 1
    # one onset per repeat: crossings closer than a quarter of the expected spacing are merged
    gap = int(a.expect_ms * 0.25e-3 * rate)
    merged = []
    for o in onsets:
        if not merged or o - merged[-1] > gap:
            merged.append(int(o))
    d = np.diff(merged) / rate * 1000.0
    d = d[(d > 0.5 * a.expect_ms) & (d < 1.5 * a.expect_ms)]
    med = float(np.median(d)) if len(d) else 0.0
    err = abs(med - a.expect_ms) / a.expect_ms * 100.0
    ok = len(d) >= 1 and err <= a.tolerance
    print(f"onsets_ms={','.join(f'{o / rate * 1000:.1f}' for o in merged[:12])}")
    print(f"median_spacing_ms={med:.2f} expected_ms={a.expect_ms:.2f} gaps={len(d)} error_pct={err:.2f} "
          f"result={'PASS' if ok else 'FAIL'}")
    return 0 if ok else 1


def cmd_info(a):
    x, rate = read_wav(a.file)
    print(f"frames={len(x)} channels={x.shape[1]} rate={rate} rms_db={db(rms(x)):.2f} "
          f"peak={float(np.max(np.abs(x))) if len(x) else 0:.4f}")
    return 0


def main():
    p = argparse.ArgumentParser()
    sub = p.add_subparsers(dest="cmd", required=True)
    s = sub.add_parser("probe")
    s.add_argument("out")
    s.add_argument("--seconds", type=float, default=4.0)
    s.add_argument("--rate", type=int, default=48000)
    s.add_argument("--pad", type=float, default=1.5)
    s = sub.add_parser("clicks")
    s.add_argument("out")
    s.add_argument("--seconds", type=float, default=6.0)
    s.add_argument("--rate", type=int, default=48000)
    s.add_argument("--onsets", type=float, nargs="+", default=[0.25, 1.9])
    s = sub.add_parser("compare")
    s.add_argument("reference")
    s.add_argument("host")
    s.add_argument("--max-lag", type=int, default=48000)
    s.add_argument("--lag", type=int, help="host trails the reference by this many samples")
    s.add_argument("--onset-lag", action="store_true", help="align the first samples above -60 dBFS")
    s.add_argument("--min-corr", type=float, default=0.999)
    s.add_argument("--max-level-diff", type=float, default=0.1)
    s = sub.add_parser("align")
    s.add_argument("probe")
    s.add_argument("host")
    s.add_argument("--render", required=True)
    s.add_argument("--period", type=int, required=True)
    s.add_argument("--window", type=float, default=1.5, help="seconds after the onset that must match")
    s.add_argument("options", nargs=argparse.REMAINDER, help="ombrelo-render options (after --)")
    s = sub.add_parser("equal")
    s.add_argument("a")
    s.add_argument("b")
    s = sub.add_parser("spacing")
    s.add_argument("file")
    s.add_argument("--expect-ms", type=float, required=True)
    s.add_argument("--tolerance", type=float, default=2.0)
    s.add_argument("--threshold", type=float, default=0.02)
    s = sub.add_parser("onset")
    s.add_argument("file")
    s.add_argument("--threshold", type=float, default=1e-3)
    s = sub.add_parser("pad")
    s.add_argument("input")
    s.add_argument("output")
    s.add_argument("samples", type=int)
    s = sub.add_parser("info")
    s.add_argument("file")
    a = p.parse_args()
    return {"probe": cmd_probe, "compare": cmd_compare, "equal": cmd_equal,
            "spacing": cmd_spacing, "info": cmd_info, "onset": cmd_onset, "pad": cmd_pad, "clicks": cmd_clicks, "align": cmd_align}[a.cmd](a)


if __name__ == "__main__":
    sys.exit(main())
