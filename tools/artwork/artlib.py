"""Drawing helpers for the paper-collage artwork: noise, paper, torn scraps, ink, shadows.

Everything is float32 numpy. Layers are premultiplied RGBA tiles with an integer canvas offset.
All randomness comes from numpy Generators seeded by the caller, so output is reproducible.
"""

import math
import os

import numpy as np
from PIL import Image, ImageDraw, ImageFont, ImageOps

SS = 3  # supersampling factor of local drawings

FONT_DIRS = [
    "/usr/share/texmf/fonts/opentype/public/lm",
    "/usr/share/fonts/opentype/bebas-neue",
    "/usr/share/fonts/opentype/league-spartan",
    "/usr/share/fonts/opentype/ebgaramond",
    "/usr/share/fonts/opentype/courier-prime",
    "/usr/share/fonts/truetype/dejavu",
]

_font_cache = {}


def font(name, size):
    """A font by file name, at `size` pixels of the final image (drawn at SS times that)."""
    key = (name, size)
    if key not in _font_cache:
        for d in FONT_DIRS:
            p = os.path.join(d, name)
            if os.path.exists(p):
                _font_cache[key] = ImageFont.truetype(p, int(round(size * SS)))
                break
        else:
            raise SystemExit("font %s not found; see tools/artwork/README.md for the packages" % name)
    return _font_cache[key]


def hexcol(h):
    h = h.lstrip("#")
    return np.array([int(h[i:i + 2], 16) / 255.0 for i in (0, 2, 4)], np.float32)


# ----------------------------------------------------------------------------------------------
# noise

def box_blur(a, r):
    """Separable box blur of radius r (int) along both axes, edges clamped."""
    if r < 1:
        return a
    out = a.astype(np.float32)
    for axis in (0, 1):
        pad = [(0, 0)] * out.ndim
        pad[axis] = (r + 1, r)
        p = np.pad(out, pad, mode="edge")
        c = np.cumsum(p, axis=axis, dtype=np.float64)
        n = out.shape[axis]
        hi = np.take(c, np.arange(2 * r + 1, 2 * r + 1 + n), axis=axis)
        lo = np.take(c, np.arange(0, n), axis=axis)
        out = ((hi - lo) / (2 * r + 1)).astype(np.float32)
    return out


def gauss_blur(a, sigma):
    """Approximate Gaussian blur by three box blurs."""
    if sigma <= 0.3:
        return a
    r = max(1, int(round(math.sqrt(12 * sigma * sigma / 3 + 1) / 2)))
    for _ in range(3):
        a = box_blur(a, r)
    return a


def value_noise(h, w, cell, rng):
    gh, gw = int(h / cell) + 4, int(w / cell) + 4
    g = rng.random((gh, gw), dtype=np.float32)
    im = Image.fromarray(g, "F").resize((int(gw * cell), int(gh * cell)), Image.BICUBIC)
    a = np.asarray(im, np.float32)
    oy = int(rng.integers(0, max(1, a.shape[0] - h)))
    ox = int(rng.integers(0, max(1, a.shape[1] - w)))
    return a[oy:oy + h, ox:ox + w]


def fbm(h, w, rng, cell=128.0, octaves=5, gain=0.5):
    out = np.zeros((h, w), np.float32)
    amp, total = 1.0, 0.0
    for _ in range(octaves):
        out += amp * (value_noise(h, w, max(cell, 1.0), rng) - 0.5)
        total += amp * 0.5
        amp *= gain
        cell /= 2.0
    return out / total  # about -1..1


def noise1d(n, rng, cell, octaves=4):
    """Fractal 1-D noise, about -1..1."""
    out = np.zeros(n, np.float32)
    amp, total = 1.0, 0.0
    for _ in range(octaves):
        m = int(n / cell) + 4
        g = rng.random(m).astype(np.float32) * 2 - 1
        x = np.arange(n) / cell
        i = np.floor(x).astype(int)
        f = x - i
        f = f * f * (3 - 2 * f)
        out += amp * (g[i] * (1 - f) + g[i + 1] * f)
        total += amp
        amp *= 0.5
        cell = max(cell / 2.0, 1.0)
    return out / total


# ----------------------------------------------------------------------------------------------
# global paper fields, shared by every scrap with per-scrap offsets

class PaperFields:
    def __init__(self, h, w, seed):
        rng = np.random.default_rng(seed)
        self.h, self.w = h, w
        self.cloud = fbm(h, w, rng, cell=160, octaves=4)           # blotchy density
        self.grain = fbm(h, w, rng, cell=6, octaves=3)             # fine tooth
        self.speck = rng.random((h, w), dtype=np.float32)          # single-pixel specks
        self.fibres = self._fibres(h, w, rng)
        self.creases = self._creases(h, w, rng)

    @staticmethod
    def _fibres(h, w, rng):
        """Short curved hair-like fibres, light and dark, drawn at 2x and reduced."""
        s = 2
        img = Image.new("F", (w * s, h * s), 0.0)
        d = ImageDraw.Draw(img)
        for _ in range(int(w * h / 260)):
            x, y = rng.random() * w * s, rng.random() * h * s
            a = rng.random() * math.pi
            L = (3 + rng.random() ** 2 * 16) * s
            bend = (rng.random() - 0.5) * 0.8
            pts = []
            for k in range(5):
                t = k / 4.0
                aa = a + bend * t
                pts.append((x + math.cos(aa) * L * t, y + math.sin(aa) * L * t))
            v = 1.0 if rng.random() < 0.6 else -1.0
            d.line(pts, fill=v * (0.4 + 0.6 * rng.random()), width=1)
        a = np.asarray(img.resize((w, h), Image.BOX), np.float32)
        return a

    @staticmethod
    def _creases(h, w, rng):
        """Height field of handled paper: a few long soft folds and many short crumples."""
        yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
        hgt = np.zeros((h, w), np.float32)
        for _ in range(18):
            x0, y0 = rng.random() * w, rng.random() * h
            ang = rng.random() * math.pi
            dx, dy = math.cos(ang), math.sin(ang)
            length = 150 + rng.random() * 350
            width = 4 + rng.random() * 10
            amp = (0.3 + rng.random() * 0.7) * (1 if rng.random() < 0.5 else -1)
            u = (xx - x0) * dx + (yy - y0) * dy
            v = -(xx - x0) * dy + (yy - y0) * dx
            along = np.clip(1 - (u / length) ** 2, 0, 1)
            hgt -= amp * along * np.sqrt(v * v + width * width) * 0.05 * np.exp(-np.abs(v) / 120.0)
        hgt += crumple(h, w, rng, n=900, scale=1.2) * 0.8
        hgt += fbm(h, w, rng, cell=90, octaves=3) * 3
        return hgt


# ----------------------------------------------------------------------------------------------
# canvas and layers

class Layer:
    """Premultiplied RGBA float tile placed at integer (x0, y0) on the canvas."""

    def __init__(self, rgb, a, x0, y0):
        self.rgb, self.a, self.x0, self.y0 = rgb, a, x0, y0

    @property
    def h(self):
        return self.a.shape[0]

    @property
    def w(self):
        return self.a.shape[1]


class Canvas:
    def __init__(self, w, h, fields):
        self.w, self.h = w, h
        self.rgb = np.zeros((h, w, 3), np.float32)
        self.f = fields

    def _window(self, x0, y0, w, h):
        cx0, cy0 = max(0, x0), max(0, y0)
        cx1, cy1 = min(self.w, x0 + w), min(self.h, y0 + h)
        if cx1 <= cx0 or cy1 <= cy0:
            return None
        return cx0, cy0, cx1, cy1, cx0 - x0, cy0 - y0

    def shadow(self, layer, dx, dy, sigma, opacity, colour=(0.05, 0.03, 0.02)):
        pad = int(sigma * 3 + 2)
        a = np.pad(layer.a, pad)
        a = gauss_blur(a, sigma) * opacity
        x0 = layer.x0 - pad + int(round(dx))
        y0 = layer.y0 - pad + int(round(dy))
        win = self._window(x0, y0, a.shape[1], a.shape[0])
        if win is None:
            return
        cx0, cy0, cx1, cy1, lx, ly = win
        aa = a[ly:ly + cy1 - cy0, lx:lx + cx1 - cx0, None]
        tgt = self.rgb[cy0:cy1, cx0:cx1]
        tgt[:] = tgt * (1 - aa) + np.array(colour, np.float32) * aa

    def over(self, layer, opacity=1.0):
        win = self._window(layer.x0, layer.y0, layer.w, layer.h)
        if win is None:
            return
        cx0, cy0, cx1, cy1, lx, ly = win
        sl = (slice(ly, ly + cy1 - cy0), slice(lx, lx + cx1 - cx0))
        a = layer.a[sl][..., None] * opacity
        tgt = self.rgb[cy0:cy1, cx0:cx1]
        tgt[:] = tgt * (1 - a) + layer.rgb[sl] * opacity

    def place(self, layer, shadow=(4, 6, 5, 0.45), contact=True, opacity=1.0):
        if shadow:
            dx, dy, sig, op = shadow
            self.shadow(layer, dx, dy, sig, op)
        if contact:
            self.shadow(layer, 0.6, 1.0, 1.2, 0.35)
        self.over(layer, opacity)


# ----------------------------------------------------------------------------------------------
# local drawing surface at SS resolution

class Sheet:
    """A local drawing in its own unrotated frame, at SS times the final resolution.

    Coordinates passed to the methods are in final-image pixels relative to the sheet centre.
    """

    def __init__(self, w, h, margin=14):
        self.w, self.h = w, h
        self.m = margin
        self.W = int(math.ceil((w + 2 * margin) * SS))
        self.H = int(math.ceil((h + 2 * margin) * SS))
        self.rgb = np.zeros((self.H, self.W, 3), np.float32)
        self.a = np.zeros((self.H, self.W), np.float32)
        self.bare = False  # a bare sheet is ink only: nothing to clip against

    def to_px(self, x, y):
        return (x * SS + self.W / 2.0, y * SS + self.H / 2.0)

    def new_mask(self):
        return Image.new("L", (self.W, self.H), 0)

    def paint(self, mask, colour, opacity=1.0, clip_to_paper=False):
        """Paint `colour` through an L mask (0..255) or float array, normal blending."""
        if isinstance(mask, np.ndarray):
            m = mask
            ys, xs = np.nonzero(m > 0)
            if len(ys) == 0:
                return
            y0, y1, x0, x1 = ys.min(), ys.max() + 1, xs.min(), xs.max() + 1
        else:
            bb = mask.getbbox()
            if bb is None:
                return
            x0, y0, x1, y1 = bb
            m = np.asarray(mask.crop(bb), np.float32) / 255.0
            mask = None
        if m.shape[0] != y1 - y0 or m.shape[1] != x1 - x0:
            m = m[y0:y1, x0:x1]
        m = m * opacity
        if clip_to_paper:
            m = m * self.a[y0:y1, x0:x1]
        c = np.asarray(colour, np.float32)
        rgb = self.rgb[y0:y1, x0:x1]
        rgb[:] = rgb * (1 - m[..., None]) + c * m[..., None]
        if not clip_to_paper:
            a = self.a[y0:y1, x0:x1]
            a[:] = a * (1 - m) + m

    def ink(self, mask, colour, opacity=0.92, rng=None, patchy=0.25, clip=True):
        """Printed ink, slightly uneven; clipped to the paper unless the sheet is bare ink."""
        if rng is not None and patchy > 0:
            if getattr(self, "_inknoise", None) is None:
                self._inknoise = value_noise(self.H, self.W, 9 * SS, rng)
            if not isinstance(mask, np.ndarray):
                bb = mask.getbbox()
                if bb is None:
                    return
                x0, y0, x1, y1 = bb
                m = np.zeros((self.H, self.W), np.float32)
                m[y0:y1, x0:x1] = np.asarray(mask.crop(bb), np.float32) / 255.0
                m[y0:y1, x0:x1] *= (1 - patchy + patchy * self._inknoise[y0:y1, x0:x1] * 1.3).clip(0, 1)
                mask = m
            else:
                mask = mask * (1 - patchy + patchy * self._inknoise * 1.3).clip(0, 1)
        self.paint(mask, colour, opacity, clip_to_paper=clip and not self.bare)

    def polygon_mask(self, pts):
        img = self.new_mask()
        ImageDraw.Draw(img).polygon([self.to_px(x, y) for x, y in pts], fill=255)
        return img

    def rounded_mask(self, x0, y0, x1, y1, r):
        img = self.new_mask()
        p0, p1 = self.to_px(x0, y0), self.to_px(x1, y1)
        ImageDraw.Draw(img).rounded_rectangle([p0, p1], radius=r * SS, fill=255)
        return img

    def ellipse_mask(self, cx, cy, rx, ry=None, width=None):
        ry = rx if ry is None else ry
        img = self.new_mask()
        x0, y0 = self.to_px(cx - rx, cy - ry)
        x1, y1 = self.to_px(cx + rx, cy + ry)
        d = ImageDraw.Draw(img)
        if width is None:
            d.ellipse([x0, y0, x1, y1], fill=255)
        else:
            d.ellipse([x0, y0, x1, y1], outline=255, width=max(1, int(round(width * SS))))
        return img

    def line_mask(self, pts, width, joint="curve"):
        img = self.new_mask()
        d = ImageDraw.Draw(img)
        pp = [self.to_px(x, y) for x, y in pts]
        wpx = max(1, int(round(width * SS)))
        d.line(pp, fill=255, width=wpx, joint=joint)
        r = wpx / 2.0
        for x, y in (pp[0], pp[-1]):
            d.ellipse([x - r, y - r, x + r, y + r], fill=255)
        return img

    def text_mask(self, text, fnt, cx, cy, mirror=True, spacing=0.0, angle=0.0):
        """Text centred at (cx, cy); mirrored left to right unless told otherwise."""
        tm = text_image(text, fnt, spacing)
        if mirror:
            tm = ImageOps.mirror(tm)
        if angle:
            tm = tm.rotate(angle, resample=Image.BICUBIC, expand=True)
        img = self.new_mask()
        px, py = self.to_px(cx, cy)
        img.paste(tm, (int(round(px - tm.width / 2)), int(round(py - tm.height / 2))), tm)
        return img

    def to_layer(self, cx, cy, angle_deg=0.0):
        """Rotate (anticlockwise on screen for positive angles, like PIL) and reduce to a canvas layer
        whose sheet centre lands exactly on (cx, cy)."""
        chans = [self.rgb[..., i] for i in range(3)] + [self.a]
        ims = [Image.fromarray(np.ascontiguousarray(c), "F") for c in chans]
        if angle_deg:
            ims = [im.rotate(angle_deg, resample=Image.BICUBIC, expand=True) for im in ims]
        RW, RH = ims[0].size
        tlx = cx - RW / (2.0 * SS)
        tly = cy - RH / (2.0 * SS)
        ix, iy = math.floor(tlx), math.floor(tly)
        padl = int(round((tlx - ix) * SS))
        padt = int(round((tly - iy) * SS))
        TW = int(math.ceil((RW + padl) / SS)) * SS
        TH = int(math.ceil((RH + padt) / SS)) * SS
        out = []
        for im in ims:
            a = np.asarray(im, np.float32)
            big = np.zeros((TH, TW), np.float32)
            big[padt:padt + RH, padl:padl + RW] = a
            small = big.reshape(TH // SS, SS, TW // SS, SS).mean(axis=(1, 3))
            out.append(small)
        a = np.clip(out[3], 0, 1)
        rgb = np.stack(out[:3], -1)
        return Layer(rgb.astype(np.float32), a.astype(np.float32), ix, iy)


def text_image(text, fnt, spacing=0.0):
    """Tight L image of a text at SS resolution; `spacing` is extra space between letters (final px)."""
    if spacing == 0.0:
        l, t, r, b = fnt.getbbox(text)
        img = Image.new("L", (r - l + 4, b - t + 4), 0)
        ImageDraw.Draw(img).text((2 - l, 2 - t), text, font=fnt, fill=255)
        return img
    widths = [fnt.getlength(ch) for ch in text]
    total = sum(widths) + spacing * SS * (len(text) - 1)
    asc, desc = fnt.getmetrics()
    img = Image.new("L", (int(total) + 8, asc + desc + 8), 0)
    d = ImageDraw.Draw(img)
    x = 4.0
    for ch, wd in zip(text, widths):
        d.text((x, 4), ch, font=fnt, fill=255)
        x += wd + spacing * SS
    bb = img.getbbox() or (0, 0, 1, 1)
    return img.crop((bb[0] - 2, bb[1] - 2, bb[2] + 2, bb[3] + 2))


# ----------------------------------------------------------------------------------------------
# torn paper

def torn_outline(verts, torn, rng, amp=3.2, step=1.0, rim=3.0):
    """Outer and inner (rim) outlines of a polygon whose sides are torn or cut.

    verts: list of (x, y); torn: list of bools per side (side i runs verts[i] -> verts[i+1]).
    Returns (outer points, inner points); the band between them is the pale torn fibre rim.
    """
    cx = sum(v[0] for v in verts) / len(verts)
    cy = sum(v[1] for v in verts) / len(verts)
    outer, inner = [], []
    for i, (x0, y0) in enumerate(verts):
        x1, y1 = verts[(i + 1) % len(verts)]
        L = math.hypot(x1 - x0, y1 - y0)
        n = max(2, int(L / step))
        tx, ty = (x1 - x0) / L, (y1 - y0) / L
        nx, ny = ty, -tx
        if (x0 + x1) / 2 * 0 + ((x0 + x1) / 2 - cx) * nx + ((y0 + y1) / 2 - cy) * ny < 0:
            nx, ny = -nx, -ny
        if torn[i]:
            d = noise1d(n + 1, rng, cell=40, octaves=5) * amp
            d += (rng.random(n + 1).astype(np.float32) - 0.5) * amp * 0.35
            rw = np.clip(rim * (0.55 + 0.9 * noise1d(n + 1, rng, cell=25, octaves=3)), 0.0, rim * 1.6)
        else:
            d = noise1d(n + 1, rng, cell=120, octaves=2) * 0.5
            rw = np.zeros(n + 1, np.float32)
        # taper the displacement to zero at the corners so adjacent sides meet
        t = np.linspace(0, 1, n + 1)
        taper = np.clip(np.minimum(t, 1 - t) * L / 6.0, 0, 1)
        d = d * taper
        for k in range(n):
            px = x0 + tx * L * t[k]
            py = y0 + ty * L * t[k]
            outer.append((px + nx * d[k], py + ny * d[k]))
            inner.append((px + nx * (d[k] - rw[k]), py + ny * (d[k] - rw[k])))
    return outer, inner


def paper_sheet(w, h, colour, rng, verts=None, torn=(True, True, True, True), amp=3.2, rim=2.6,
                rim_colour=(0.95, 0.93, 0.88), margin=14, fibres=True):
    """A Sheet holding one paper scrap; verts default to the w x h rectangle about the centre."""
    s = Sheet(w, h, margin)
    if verts is None:
        verts = [(-w / 2, -h / 2), (w / 2, -h / 2), (w / 2, h / 2), (-w / 2, h / 2)]
    torn = list(torn)
    outer, inner = torn_outline(verts, torn, rng, amp=amp, rim=rim)
    om = np.asarray(s.polygon_mask(outer), np.float32) / 255.0
    im = np.asarray(s.polygon_mask(inner), np.float32) / 255.0
    rc = np.asarray(rim_colour, np.float32)
    c = np.asarray(colour, np.float32)
    edge = c * 0.35 + rc * 0.65
    s.rgb[:] = edge * om[..., None]
    s.a[:] = om
    s.rgb = s.rgb * (1 - im[..., None]) + c * im[..., None]
    if fibres and any(torn):
        img = Image.new("L", (s.W, s.H), 0)
        d = ImageDraw.Draw(img)
        for k in range(0, len(outer), 3):
            if rng.random() > 0.33:
                continue
            ox, oy = outer[k]
            ix, iy = inner[k]
            if abs(ox - ix) + abs(oy - iy) < 0.3:
                continue
            nx, ny = ox - ix, oy - iy
            nl = math.hypot(nx, ny)
            nx, ny = nx / nl, ny / nl
            L = 1.0 + rng.random() ** 2 * 4.5
            a = math.atan2(ny, nx) + (rng.random() - 0.5) * 1.6
            p0 = s.to_px(ox - nx * 0.8, oy - ny * 0.8)
            p1 = s.to_px(ox + math.cos(a) * L, oy + math.sin(a) * L)
            d.line([p0, p1], fill=int(120 + rng.random() * 110), width=1)
        fm = np.asarray(img, np.float32) / 255.0
        fm = fm * (1 - s.a)
        s.rgb = s.rgb + edge * fm[..., None]
        s.a = s.a + fm
    return s


def texture_layer(layer, fields, rng, grain=1.0, cloud=1.0, fibre=1.0, crease=0.6, speck=1.0):
    """Multiply a reduced layer by paper texture sampled from the shared fields at its canvas spot."""
    h, w = layer.h, layer.w
    # shared fields are sampled with a per-scrap offset so neighbouring scraps differ
    oy = int(rng.integers(0, 300))
    ox = int(rng.integers(0, 300))

    def sample(field):
        H, W = field.shape
        ys = (np.arange(h) + layer.y0 + oy) % H
        xs = (np.arange(w) + layer.x0 + ox) % W
        return field[np.ix_(ys, xs)]

    f = 1.0 + 0.05 * cloud * sample(fields.cloud) + 0.045 * grain * sample(fields.grain)
    f = f + 0.09 * fibre * sample(fields.fibres)
    sp = sample(fields.speck)
    f = f - speck * 0.25 * (sp > 0.9985)
    if crease > 0:
        hh = fields.creases
        ys = np.clip(np.arange(h) + layer.y0, 0, hh.shape[0] - 1)
        xs = np.clip(np.arange(w) + layer.x0, 0, hh.shape[1] - 1)
        sub = hh[np.ix_(ys, xs)] * crease
        gy, gx = np.gradient(sub)
        f = f * (1.0 + np.clip(gx * -0.55 + gy * -0.8, -0.6, 0.6) * 0.24)
    layer.rgb = layer.rgb * f[..., None]
    return layer


def crumple(h, w, rng, n=260, scale=1.0):
    """Height field of crumpled paper: many short, sharp folds at random angles."""
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    hgt = np.zeros((h, w), np.float32)
    for _ in range(n):
        x0, y0 = rng.random() * w, rng.random() * h
        ang = rng.random() * math.pi
        dx, dy = math.cos(ang), math.sin(ang)
        length = (30 + rng.random() * 150) * scale
        reach = (10 + rng.random() * 30) * scale
        amp = (0.4 + rng.random()) * (1 if rng.random() < 0.5 else -1)
        bx0 = int(max(0, min(x0, x0 + dx * length) - length - reach))
        bx1 = int(min(w, max(x0, x0 + dx * length) + length + reach))
        by0 = int(max(0, min(y0, y0 + dy * length) - length - reach))
        by1 = int(min(h, max(y0, y0 + dy * length) + length + reach))
        if bx1 <= bx0 or by1 <= by0:
            continue
        X, Y = xx[by0:by1, bx0:bx1] - x0, yy[by0:by1, bx0:bx1] - y0
        u = X * dx + Y * dy
        v = -X * dy + Y * dx
        along = np.clip(1 - (u / length) ** 2, 0, 1)
        across = np.clip(1 - np.abs(v) / reach, 0, 1)
        hgt[by0:by1, bx0:bx1] += amp * along * across * reach * 0.12
    return hgt


def shade_height(hgt, strength=0.3, light=(-0.55, -0.8)):
    gy, gx = np.gradient(hgt)
    return 1.0 + np.clip(gx * light[0] + gy * light[1], -1.0, 1.0) * strength
