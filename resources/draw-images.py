#!/usr/bin/env python3
"""Draws the editor's pictures (tree images, button pictures, application icon).

Every picture is computed from shapes given as signed distance functions and
supersampled for smooth edges, so the PNG files here can be rebuilt exactly:

    python3 draw-images.py            # rewrite the PNG files beside this script
    python3 draw-images.py --check    # fail if a committed PNG differs
    python3 draw-images.py --preview DIR [--zoom N]
                                      # enlarged copies on light and dark
                                      # backgrounds, for looking at them

Only the Python 3 standard library is used.
"""

import argparse
import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# --------------------------------------------------------------------------
# PNG output


def png_bytes(width, height, rgba):
    """rgba: bytes of width*height*4, rows top to bottom."""
    raw = bytearray()
    stride = width * 4
    for y in range(height):
        raw.append(0)  # no filter: keeps the bytes independent of zlib tuning
        raw += rgba[y * stride:(y + 1) * stride]

    def chunk(kind, data):
        body = kind + data
        return (struct.pack(">I", len(data)) + body +
                struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF))

    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


# --------------------------------------------------------------------------
# Colour helpers (components 0..1)


def rgb(hex_text):
    v = int(hex_text.lstrip("#"), 16)
    return ((v >> 16) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0)


def mix(a, b, t):
    t = 0.0 if t < 0.0 else 1.0 if t > 1.0 else t
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def shade(c, f):
    return tuple(max(0.0, min(1.0, x * f)) for x in c)


def lighten(c, t):
    return mix(c, (1.0, 1.0, 1.0), t)


def ramp(stops, t):
    """Piecewise linear colour ramp; stops = [(pos, colour), ...] ascending."""
    if t <= stops[0][0]:
        return stops[0][1]
    for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
        if t <= p1:
            return mix(c0, c1, (t - p0) / (p1 - p0))
    return stops[-1][1]


def smooth(e0, e1, x):
    t = (x - e0) / (e1 - e0)
    t = 0.0 if t < 0.0 else 1.0 if t > 1.0 else t
    return t * t * (3.0 - 2.0 * t)


# --------------------------------------------------------------------------
# Shapes: signed distance, negative inside


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ellipse(cx, cy, rx, ry):
    # Not an exact distance, but good enough near the edge for small radii.
    def d(x, y):
        k = math.hypot((x - cx) / rx, (y - cy) / ry)
        return (k - 1.0) * min(rx, ry)
    return d


def rounded_box(x0, y0, x1, y1, r=0.0):
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hx, hy = (x1 - x0) / 2.0 - r, (y1 - y0) / 2.0 - r

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        out = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return out + min(max(qx, qy), 0.0) - r
    return d


def _segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy
    t = 0.0 if ll == 0.0 else ((px - ax) * dx + (py - ay) * dy) / ll
    t = 0.0 if t < 0.0 else 1.0 if t > 1.0 else t
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def polygon(points):
    pts = list(points)
    edges = list(zip(pts, pts[1:] + pts[:1]))

    def d(x, y):
        best = min(_segment_distance(x, y, a[0], a[1], b[0], b[1])
                   for a, b in edges)
        inside = False
        for (ax, ay), (bx, by) in edges:
            if (ay > y) != (by > y):
                if x < ax + (y - ay) * (bx - ax) / (by - ay):
                    inside = not inside
        return -best if inside else best
    return d


def stroke(points, half_width):
    segs = list(zip(points, points[1:]))

    def d(x, y):
        return min(_segment_distance(x, y, a[0], a[1], b[0], b[1])
                   for a, b in segs) - half_width
    return d


def bezier(p0, p1, p2, steps=24):
    out = []
    for i in range(steps + 1):
        t = i / steps
        u = 1.0 - t
        out.append((u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0],
                    u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1]))
    return out


def grow(sdf, amount):
    return lambda x, y: sdf(x, y) - amount


def intersect(a, b):
    return lambda x, y: max(a(x, y), b(x, y))


def in_frame(origin, angle, sdf):
    """sdf given in a frame whose u axis points along angle (radians)."""
    ox, oy = origin
    ca, sa = math.cos(angle), math.sin(angle)

    def d(x, y):
        dx, dy = x - ox, y - oy
        return sdf(dx * ca + dy * sa, -dx * sa + dy * ca)
    return d


# --------------------------------------------------------------------------
# Rendering


class Layer:
    """A shape and its paint. paint(x, y, d) -> (r, g, b, a) or a colour."""

    def __init__(self, sdf, paint, bbox=None, alpha=1.0):
        self.sdf = sdf
        self.paint = paint if callable(paint) else (lambda x, y, d, c=paint: c)
        self.bbox = bbox
        self.alpha = alpha


def render(width, height, layers, samples, unit=1.0):
    """Returns RGBA bytes. unit: size of one pixel in drawing coordinates."""
    out = bytearray(width * height * 4)
    offs = [(i + 0.5) / samples for i in range(samples)]
    n = float(samples * samples)
    for py in range(height):
        for px in range(width):
            y0, y1 = py * unit, (py + 1) * unit
            x0, x1 = px * unit, (px + 1) * unit
            active = [l for l in layers if l.bbox is None or
                      (l.bbox[0] < x1 and l.bbox[2] > x0 and
                       l.bbox[1] < y1 and l.bbox[3] > y0)]
            ar = ag = ab = aa = 0.0
            if active:
                for oy in offs:
                    y = (py + oy) * unit
                    for ox in offs:
                        x = (px + ox) * unit
                        r = g = b = a = 0.0  # premultiplied
                        for l in active:
                            d = l.sdf(x, y)
                            if d >= 0.0:
                                continue
                            c = l.paint(x, y, d)
                            ca = (c[3] if len(c) > 3 else 1.0) * l.alpha
                            if ca <= 0.0:
                                continue
                            k = 1.0 - ca
                            r = c[0] * ca + r * k
                            g = c[1] * ca + g * k
                            b = c[2] * ca + b * k
                            a = ca + a * k
                        ar += r
                        ag += g
                        ab += b
                        aa += a
            i = (py * width + px) * 4
            if aa > 0.0:
                alpha = aa / n
                out[i] = min(255, int(ar / aa * 255.0 + 0.5))
                out[i + 1] = min(255, int(ag / aa * 255.0 + 0.5))
                out[i + 2] = min(255, int(ab / aa * 255.0 + 0.5))
                out[i + 3] = min(255, int(alpha * 255.0 + 0.5))
    return bytes(out)


# --------------------------------------------------------------------------
# Tree images: glossy balls, 16 x 16


def glossy_ball(base, cx=8.0, cy=8.0, radius=7.25):
    hx, hy = cx - radius * 0.38, cy - radius * 0.42
    reach = radius + math.hypot(cx - hx, cy - hy)
    body_stops = [(0.0, lighten(base, 0.55)), (0.30, lighten(base, 0.18)),
                  (0.62, base), (0.90, shade(base, 0.62)),
                  (1.0, shade(base, 0.48))]
    rim = shade(base, 0.42)
    rim_width = 0.9

    def body(x, y, d):
        c = ramp(body_stops, math.hypot(x - hx, y - hy) / reach)
        # Light thrown back from below makes the lower right glow a little.
        bounce = math.hypot(x - (cx + radius * 0.35), y - (cy + radius * 0.45))
        c = mix(c, lighten(base, 0.25), 0.35 * (1.0 - smooth(0.0, radius * 0.6, bounce)))
        if d > -rim_width:
            # The rim is darkest away from the light.
            away = ((x - cx) + (y - cy)) / (2.0 * radius) * 0.7071
            c = mix(c, rim, 0.7 + 0.25 * away)
        return c

    spot_x, spot_y = cx - radius * 0.28, cy - radius * 0.44
    spot_rx, spot_ry = radius * 0.46, radius * 0.30

    def spot(x, y, d):
        k = math.hypot((x - spot_x) / spot_rx, (y - spot_y) / spot_ry)
        return (1.0, 1.0, 1.0, 0.85 * (1.0 - smooth(0.15, 1.0, k)))

    return [
        Layer(circle(cx, cy, radius), body),
        Layer(ellipse(spot_x, spot_y, spot_rx, spot_ry), spot),
    ]


BALLS = {
    "tree-table.png": rgb("#b04a26"),   # red-brown
    "tree-valued.png": rgb("#8a3fc4"),  # purple
    "tree-plain.png": rgb("#8c8e94"),   # grey
}


# --------------------------------------------------------------------------
# Button pictures, 24 x 28


def open_picture():
    back = rgb("#e0a82a")
    front_hi, front_lo = rgb("#ffe588"), rgb("#f2bd3a")
    edge = rgb("#8a5a08")
    paper = rgb("#fbfbf6")
    green, green_dark, green_hi = rgb("#3cae3a"), rgb("#17621a"), rgb("#8ee07a")

    layers = []
    # Back of the folder with its tab.
    back_shape = polygon([(1.5, 11.5), (8.0, 11.5), (9.5, 13.5), (20.5, 13.5),
                          (20.5, 25.5), (1.5, 25.5)])
    layers.append(Layer(grow(back_shape, 0.5), edge))
    layers.append(Layer(back_shape, lambda x, y, d: mix(lighten(back, 0.15), shade(back, 0.85), (y - 11) / 14)))
    # A sheet inside, so the folder reads as open.
    sheet = polygon([(4.0, 15.0), (18.5, 15.0), (18.5, 22.0), (4.0, 22.0)])
    layers.append(Layer(grow(sheet, 0.5), rgb("#b8b2a0")))
    layers.append(Layer(sheet, paper))

    # Arrow sweeping in from the upper right and down into the opening.
    path = bezier((21.5, 3.5), (12.0, 1.5), (12.0, 11.0), 20)
    tip_dir = math.atan2(path[-1][1] - path[-3][1], path[-1][0] - path[-3][0])
    head = in_frame(path[-1], tip_dir,
                    polygon([(-0.5, -4.0), (4.5, 0.0), (-0.5, 4.0)]))
    shaft = stroke(path, 1.45)
    layers.append(Layer(grow(shaft, 1.0), green_dark, bbox=(7, 0, 24, 14)))
    layers.append(Layer(grow(head, 1.0), green_dark, bbox=(3, 0, 18, 16)))

    layers.append(Layer(shaft, green, bbox=(7, 0, 24, 14)))
    # A lighter streak along the shaft gives it some roundness.
    layers.append(Layer(stroke(path[2:-2], 0.45), green_hi, bbox=(7, 0, 24, 14), alpha=0.6))
    layers.append(Layer(head, green, bbox=(3, 0, 18, 16)))

    # Front flap, opened towards the viewer.
    front = polygon([(5.0, 16.5), (23.0, 16.5), (19.5, 25.5), (1.5, 25.5)])
    layers.append(Layer(grow(front, 0.5), edge))
    layers.append(Layer(front, lambda x, y, d: mix(front_hi, front_lo, (y - 16.5) / 9)))
    return layers


def save_picture():
    body_hi, body_lo = rgb("#8c86f0"), rgb("#4a3fb8")
    edge = rgb("#231c6e")
    metal_hi, metal_lo = rgb("#f2f3f6"), rgb("#9ea2ae")
    label = rgb("#ffffff")
    ink = rgb("#9aa8e6")

    layers = []
    top, bottom, left, right = 3.5, 25.5, 1.5, 22.5
    body = intersect(rounded_box(left, top, right, bottom, 1.5),
                     polygon([(left - 1, top - 1), (right - 2.5, top - 1),
                              (right + 1, top + 2.5), (right + 1, bottom + 1),
                              (left - 1, bottom + 1)]))
    layers.append(Layer(grow(body, 0.5), edge))
    layers.append(Layer(body, lambda x, y, d: mix(body_hi, body_lo, ((x - left) + (y - top)) / 38.0)))

    # Metal shutter with its window at the top.
    shutter = rounded_box(6.5, top, 17.5, 11.0, 0.6)
    layers.append(Layer(grow(shutter, 0.5), rgb("#3d3f4a")))
    layers.append(Layer(shutter, lambda x, y, d: mix(metal_hi, metal_lo, (x - 6.5) / 11.0)))
    slot = rounded_box(13.0, top + 1.5, 15.5, 9.5, 0.3)
    layers.append(Layer(slot, rgb("#3a3bb0")))

    # White label at the bottom with a few ruled lines.
    lab = rounded_box(4.5, 14.0, 19.5, bottom, 0.8)
    layers.append(Layer(grow(lab, 0.5), rgb("#2e2a80")))
    layers.append(Layer(lab, label))
    for ly in (17.0, 20.0):
        layers.append(Layer(rounded_box(6.5, ly - 0.5, 17.5, ly + 0.5), ink))
    return layers


# --------------------------------------------------------------------------
# Application icon: a parchment scroll with a pencil resting on it.
# Drawn in unit coordinates (0..1); fine detail only where it stays legible.


def icon_layers(size):
    px = 1.0 / size

    def edge(v):
        # Shape edges on pixel boundaries keep the small sizes crisp.
        return round(v * size) / size

    line = max(px, round(0.028 * size) / size)  # outline width, whole pixels
    parch_hi, parch_lo = rgb("#fff6d8"), rgb("#e8c98a")
    brown = rgb("#5e3a12")
    roll_hi, roll_mid, roll_lo = rgb("#f7dca0"), rgb("#d3a55a"), rgb("#8c6226")
    ink = rgb("#7a5a34") if size > 24 else rgb("#6a4a26")

    layers = []
    sx0, sx1 = edge(0.19), edge(0.79)
    sy0, sy1 = edge(0.14), edge(0.86)
    sheet = rounded_box(sx0, sy0, sx1, sy1)
    layers.append(Layer(grow(sheet, line), brown))
    layers.append(Layer(sheet, lambda x, y, d: mix(parch_hi, parch_lo,
                                                   0.6 * (x - sx0) / (sx1 - sx0) + 0.4 * (y - sy0) / (sy1 - sy0))))

    # Written lines; fewer and bolder when small, always whole pixels thick.
    if size <= 24:
        rows = (0.36, 0.50, 0.64)
    elif size <= 48:
        rows = (0.32, 0.43, 0.54, 0.65)
    else:
        rows = (0.29, 0.375, 0.46, 0.545, 0.63, 0.715)
    thick = max(px, round(0.03 * size) / size)
    lengths = (0.44, 0.36, 0.40, 0.30, 0.38, 0.24)
    lx0 = edge(0.28)
    for row, length in zip(rows, lengths):
        top = edge(row - thick / 2)
        layers.append(Layer(rounded_box(lx0, top, edge(lx0 + length), top + thick,
                                        thick / 2 if size > 24 else 0.0), ink))

    def roll(top, bottom):
        r = (bottom - top) / 2
        cy = top + r
        x0, x1 = edge(0.09), edge(0.89)
        shape = rounded_box(x0, top, x1, bottom, r)

        def paint(x, y, d):
            t = (y - top) / (bottom - top)
            return ramp([(0.0, roll_mid), (0.3, roll_hi), (0.65, roll_mid), (1.0, roll_lo)], t)
        layers.append(Layer(grow(shape, line), brown))
        layers.append(Layer(shape, paint))
        if size >= 32:
            # Curled ends of the roll.
            for ex in (x0 + r, x1 - r):
                layers.append(Layer(grow(circle(ex, cy, r * 0.55), line * 0.6), brown))
                layers.append(Layer(circle(ex, cy, r * 0.55), roll_lo))
    roll_h = max(2 * px, edge(0.15))
    roll(edge(0.06) if size > 16 else px, edge(0.06) + roll_h if size > 16 else px + roll_h)
    roll(1.0 - edge(0.06) - roll_h if size > 16 else 1.0 - px - roll_h,
         1.0 - edge(0.06) if size > 16 else 1.0 - px)

    # Pencil lying diagonally over the right of the sheet, point to the lower left.
    angle = math.radians(135.0)  # u runs from the eraser towards the point
    origin = (0.90, 0.30)
    half = 0.075 if size > 24 else max(1.3 * px, 0.07)
    length = 0.62
    cone = 0.15
    body_len = length - cone
    yellow_hi, yellow, yellow_lo = rgb("#ffe066"), rgb("#f5b800"), rgb("#c47a00")
    wood = rgb("#f0c890")
    lead = rgb("#303030")
    eraser = rgb("#f08aa0")
    ferrule_hi, ferrule_lo = rgb("#eeeef2"), rgb("#8a8c96")
    outline = rgb("#33240c")

    outline_shape = polygon([(0.0, -half), (body_len, -half), (length, 0.0),
                             (body_len, half), (0.0, half)])
    pencil = in_frame(origin, angle, outline_shape)
    layers.append(Layer(grow(pencil, line), outline))

    ca, sa = math.cos(angle), math.sin(angle)

    def pencil_paint(x, y, d):
        dx, dy = x - origin[0], y - origin[1]
        u, v = dx * ca + dy * sa, -dx * sa + dy * ca
        band = v / half  # -1 .. 1 across the pencil
        if u < 0.08:
            return mix(lighten(eraser, 0.3), shade(eraser, 0.8), (band + 1) / 2)
        if u < 0.13:
            return mix(ferrule_hi, ferrule_lo, (band + 1) / 2)
        if u < body_len:
            return ramp([(-1.0, yellow_hi), (-0.3, yellow), (0.3, yellow), (0.4, yellow_lo), (1.0, yellow_lo)], band)
        if u < length - cone * 0.38:
            return mix(lighten(wood, 0.2), shade(wood, 0.85), (band + 1) / 2)
        return lead
    layers.append(Layer(pencil, pencil_paint))
    return layers


ICON_SIZES = (16, 20, 24, 32, 40, 48, 64, 128, 256)


# --------------------------------------------------------------------------


def pictures():
    """(file name, width, height, layers, samples, unit) for every picture."""
    # Each picture also at twice the size ("@2x"), for screens that scale by 2;
    # the icon's larger sizes serve as its doubled ones.
    for scale, suffix in ((1, ""), (2, "@2x")):
        for name, base in BALLS.items():
            yield (name.replace(".png", suffix + ".png"), 16 * scale, 16 * scale,
                   glossy_ball(base), 8, 1.0 / scale)
        yield "open%s.png" % suffix, 24 * scale, 28 * scale, open_picture(), 6, 1.0 / scale
        yield "save%s.png" % suffix, 24 * scale, 28 * scale, save_picture(), 6, 1.0 / scale
    for s in ICON_SIZES:
        yield "icon-%d.png" % s, s, s, icon_layers(s), (3 if s > 64 else 6), 1.0 / s


def preview(width, height, rgba, zoom):
    """Enlarged copy over light, button-face and dark backgrounds side by side."""
    backs = ((255, 255, 255), (240, 240, 240), (40, 40, 48))
    gap = 4
    ow = (width * zoom + gap) * len(backs) - gap
    oh = height * zoom
    out = bytearray(ow * oh * 4)
    for bi, bg in enumerate(backs):
        x0 = bi * (width * zoom + gap)
        for y in range(oh):
            for x in range(width * zoom):
                s = ((y // zoom) * width + x // zoom) * 4
                a = rgba[s + 3] / 255.0
                o = (y * ow + x0 + x) * 4
                for c in range(3):
                    out[o + c] = int(rgba[s + c] * a + bg[c] * (1 - a) + 0.5)
                out[o + 3] = 255
    return ow, oh, bytes(out)


def contact_sheet(items):
    """All pictures at their real size in a row, over light and dark strips."""
    gap = 6
    width = sum(w for w, _, _ in items) + gap * (len(items) + 1)
    row = max(h for _, h, _ in items) + 2 * gap
    height = row * 2
    out = bytearray(width * height * 4)
    for y in range(height):
        bg = (240, 240, 240) if y < row else (40, 40, 48)
        for x in range(width):
            out[(y * width + x) * 4:(y * width + x) * 4 + 4] = bytes(bg + (255,))
    for strip in range(2):
        x0 = gap
        for w, h, rgba in items:
            y0 = strip * row + gap
            for y in range(h):
                for x in range(w):
                    s = (y * w + x) * 4
                    o = ((y0 + y) * width + x0 + x) * 4
                    a = rgba[s + 3] / 255.0
                    for c in range(3):
                        out[o + c] = int(rgba[s + c] * a + out[o + c] * (1 - a) + 0.5)
            x0 += w + gap
    return width, height, bytes(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--preview", metavar="DIR")
    ap.add_argument("--zoom", type=int, default=16)
    ap.add_argument("--only", metavar="NAME", action="append")
    args = ap.parse_args()

    differ = []
    sheet = []
    for name, w, h, layers, samples, unit in pictures():
        if args.only and name not in args.only:
            continue
        rgba = render(w, h, layers, samples, unit)
        sheet.append((w, h, rgba))
        data = png_bytes(w, h, rgba)
        target = os.path.join(HERE, name)
        if args.check:
            try:
                with open(target, "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                differ.append(name)
        elif args.preview:
            os.makedirs(args.preview, exist_ok=True)
            zoom = max(1, args.zoom if w <= 64 else args.zoom // 8)
            pw, ph, prgba = preview(w, h, rgba, zoom)
            with open(os.path.join(args.preview, name), "wb") as f:
                f.write(png_bytes(pw, ph, prgba))
        else:
            with open(target, "wb") as f:
                f.write(data)
    if args.preview and sheet:
        with open(os.path.join(args.preview, "sheet.png"), "wb") as f:
            f.write(png_bytes(*contact_sheet(sheet)))
    if differ:
        print("out of date: " + ", ".join(differ), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
