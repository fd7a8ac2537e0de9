#!/usr/bin/env python3
"""Draws the game's icons and UI art into assets/ui/ as RGBA PNG files.

Standard library only. Shapes are signed-distance primitives evaluated over their
bounding boxes into a distance field per shape group; layers (shadow, outline, fill,
highlights) read coverage from those fields, which gives anti-aliased edges without
supersampling. Output is deterministic.

    python3 scripts/make_icons.py [--out assets/ui] [--sheet /tmp/sheet.png] [--only NAME ...]
"""
import argparse
import math
import os
import struct
import sys
import zlib

BIG = 1e9
TAU = math.tau


def rad(deg):
    return deg * math.pi / 180.0


def hexc(h, a=1.0):
    h = h.lstrip('#')
    return (int(h[0:2], 16) / 255.0, int(h[2:4], 16) / 255.0, int(h[4:6], 16) / 255.0, a)


def with_alpha(c, a):
    return (c[0], c[1], c[2], a)


def mix(c0, c1, t):
    return tuple(c0[k] + (c1[k] - c0[k]) * t for k in range(4))


# ---------------------------------------------------------------------------------------
# Palette and the shared look

OUTLINE = hexc('#1c2450')
SHADOW = hexc('#0a0f2e')
WHITE = hexc('#ffffff')
GLYPH_BOTTOM = hexc('#d7e6fa')

OUT = 6.0          # glyph outline width (128 px icons)
SHADOW_DY = 5      # drop shadow offset
SHADOW_SOFT = 4.0  # drop shadow softness
SHADOW_ALPHA = 0.45
LINE = 9.0         # stroke half-width of glyph lines
CORNER = 8.0       # corner radius of glyph boxes

GOLD_TOP, GOLD_BOTTOM, GOLD_DARK, GOLD_LINE = hexc('#ffe66b'), hexc('#ffae1a'), hexc('#d77a06'), hexc('#6e3600')


# ---------------------------------------------------------------------------------------
# Signed-distance primitives (pixel units, y down). Each has a bbox and d(x, y).

class Circle:
    def __init__(self, cx, cy, r):
        self.cx, self.cy, self.r = cx, cy, r
        self.bbox = (cx - r, cy - r, cx + r, cy + r)

    def d(self, x, y):
        return math.hypot(x - self.cx, y - self.cy) - self.r


class Box:
    """Rounded rectangle from corner (x0, y0) to (x1, y1), radius r, rotated by `angle`
    (radians) about its centre."""

    def __init__(self, x0, y0, x1, y1, r=0.0, angle=0.0):
        self.cx, self.cy = (x0 + x1) * 0.5, (y0 + y1) * 0.5
        self.hw, self.hh = abs(x1 - x0) * 0.5 - r, abs(y1 - y0) * 0.5 - r
        self.r = r
        self.c, self.s = math.cos(angle), math.sin(angle)
        ex, ey = abs(x1 - x0) * 0.5, abs(y1 - y0) * 0.5
        bx = abs(self.c) * ex + abs(self.s) * ey
        by = abs(self.s) * ex + abs(self.c) * ey
        self.bbox = (self.cx - bx, self.cy - by, self.cx + bx, self.cy + by)
        self.rot = angle != 0.0

    def d(self, x, y):
        px, py = x - self.cx, y - self.cy
        if self.rot:
            px, py = px * self.c + py * self.s, -px * self.s + py * self.c
        qx = abs(px) - self.hw
        qy = abs(py) - self.hh
        if qx > 0.0 and qy > 0.0:
            return math.sqrt(qx * qx + qy * qy) - self.r
        return (qx if qx > qy else qy) - self.r


def CBox(cx, cy, w, h, r=0.0, angle=0.0):
    return Box(cx - w * 0.5, cy - h * 0.5, cx + w * 0.5, cy + h * 0.5, r, angle)


class Seg:
    """Capsule: the segment a-b widened by r."""

    def __init__(self, ax, ay, bx, by, r):
        self.ax, self.ay, self.r = ax, ay, r
        self.ex, self.ey = bx - ax, by - ay
        l2 = self.ex * self.ex + self.ey * self.ey
        self.inv = 1.0 / l2 if l2 > 0 else 0.0
        self.bbox = (min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r, max(ay, by) + r)

    def d(self, x, y):
        wx, wy = x - self.ax, y - self.ay
        t = (wx * self.ex + wy * self.ey) * self.inv
        t = 0.0 if t < 0.0 else (1.0 if t > 1.0 else t)
        dx, dy = wx - self.ex * t, wy - self.ey * t
        return math.sqrt(dx * dx + dy * dy) - self.r


def polyline(points, r):
    return [Seg(points[i][0], points[i][1], points[i + 1][0], points[i + 1][1], r) for i in range(len(points) - 1)]


class Poly:
    """Simple polygon (any winding, may be concave), grown by r to round its corners."""

    def __init__(self, pts, r=0.0):
        self.r = r
        self.edges = []
        n = len(pts)
        for i in range(n):
            ax, ay = pts[i]
            bx, by = pts[i - 1]
            ex, ey = bx - ax, by - ay
            l2 = ex * ex + ey * ey
            self.edges.append((ax, ay, ex, ey, 1.0 / l2 if l2 > 0 else 0.0, by))
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        self.bbox = (min(xs) - r, min(ys) - r, max(xs) + r, max(ys) + r)

    def d(self, x, y):
        best = BIG
        inside = False
        for ax, ay, ex, ey, inv, by in self.edges:
            wx, wy = x - ax, y - ay
            t = (wx * ex + wy * ey) * inv
            t = 0.0 if t < 0.0 else (1.0 if t > 1.0 else t)
            dx, dy = wx - ex * t, wy - ey * t
            dd = dx * dx + dy * dy
            if dd < best:
                best = dd
            c1 = y >= ay
            c2 = y < by
            c3 = ex * wy > ey * wx
            if (c1 and c2 and c3) or not (c1 or c2 or c3):
                inside = not inside
        dist = math.sqrt(best)
        return (-dist if inside else dist) - self.r


class Arc:
    """Stroke of half-width r along a circle of radius R, from angle a0 clockwise on
    screen (increasing angle, y down) to a1, with round ends."""

    def __init__(self, cx, cy, R, a0, a1, r):
        self.cx, self.cy, self.R, self.r = cx, cy, R, r
        self.a0 = a0
        self.span = a1 - a0
        self.full = self.span >= TAU - 1e-9
        self.e0 = (cx + R * math.cos(a0), cy + R * math.sin(a0))
        self.e1 = (cx + R * math.cos(a1), cy + R * math.sin(a1))
        self.bbox = (cx - R - r, cy - R - r, cx + R + r, cy + R + r)

    def d(self, x, y):
        px, py = x - self.cx, y - self.cy
        if self.full or (math.atan2(py, px) - self.a0) % TAU <= self.span:
            return abs(math.sqrt(px * px + py * py) - self.R) - self.r
        d0 = math.hypot(x - self.e0[0], y - self.e0[1])
        d1 = math.hypot(x - self.e1[0], y - self.e1[1])
        return (d0 if d0 < d1 else d1) - self.r


def Ring(cx, cy, R, r):
    return Arc(cx, cy, R, 0.0, TAU, r)


class Ellipse:
    """Approximate distance to an ellipse (good near its edge), rotated by `angle`."""

    def __init__(self, cx, cy, rx, ry, angle=0.0):
        self.cx, self.cy, self.rx, self.ry = cx, cy, rx, ry
        self.c, self.s = math.cos(angle), math.sin(angle)
        m = max(rx, ry)
        self.bbox = (cx - m, cy - m, cx + m, cy + m)

    def d(self, x, y):
        px, py = x - self.cx, y - self.cy
        px, py = px * self.c + py * self.s, -px * self.s + py * self.c
        k0 = math.hypot(px / self.rx, py / self.ry)
        k1 = math.hypot(px / (self.rx * self.rx), py / (self.ry * self.ry))
        if k1 == 0.0:
            return -min(self.rx, self.ry)
        return k0 * (k0 - 1.0) / k1


def star_points(cx, cy, ro, ri, n=5, rot=-90.0):
    pts = []
    for k in range(n * 2):
        a = rad(rot) + k * math.pi / n
        r = ro if k % 2 == 0 else ri
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def bezier(p0, p1, p2, n):
    out = []
    for k in range(n + 1):
        t = k / n
        u = 1 - t
        out.append((u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0], u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1]))
    return out


def rotate_pts(pts, angle, cx, cy):
    c, s = math.cos(angle), math.sin(angle)
    return [(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c) for x, y in pts]


# ---------------------------------------------------------------------------------------
# Distance fields

# Design-to-pixel transform of the image being drawn: pixel = design * k + (tx, ty).
# Icons are drawn once as designed, then again scaled and centred into their safe area.
XF = [1.0, 0.0, 0.0]


class Field:
    """A signed-distance grid in pixels. Primitives (in design units, see XF) are combined
    only over their bounding boxes widened by `margin`; farther values stay BIG (or are
    irrelevant: every layer reads at most `margin` pixels beyond an edge)."""

    def __init__(self, w, h, margin=18.0):
        self.w, self.h, self.m = w, h, margin
        self.d = [BIG] * (w * h)
        self.bb = None
        self.k, self.tx, self.ty = XF

    def _region(self, bbox):
        m, k = self.m, self.k
        x0 = max(0, int(math.floor(bbox[0] * k + self.tx - m)))
        y0 = max(0, int(math.floor(bbox[1] * k + self.ty - m)))
        x1 = min(self.w, int(math.ceil(bbox[2] * k + self.tx + m)) + 1)
        y1 = min(self.h, int(math.ceil(bbox[3] * k + self.ty + m)) + 1)
        return x0, y0, x1, y1

    def _sampler(self, p):
        """p.d over pixel centres: (f, xs) where f(xs[x], py(y)) is the pixel distance."""
        if self.k == 1.0 and self.tx == 0.0 and self.ty == 0.0:
            return p.d, (lambda y: y + 0.5), (lambda x: x + 0.5)
        k, ik, tx, ty, f = self.k, 1.0 / self.k, self.tx, self.ty, p.d
        return (lambda x, y: f(x, y) * k), (lambda y: (y + 0.5 - ty) * ik), (lambda x: (x + 0.5 - tx) * ik)

    def add(self, *prims):
        for p in prims:
            if isinstance(p, (list, tuple)):
                self.add(*p)
                continue
            x0, y0, x1, y1 = self._region(p.bbox)
            if x0 >= x1 or y0 >= y1:
                continue
            d, w = self.d, self.w
            f, ym, xm = self._sampler(p)
            xs = [xm(x) for x in range(x0, x1)]
            for y in range(y0, y1):
                py = ym(y)
                i = y * w + x0
                for qx in xs:
                    v = f(qx, py)
                    if v < d[i]:
                        d[i] = v
                    i += 1
            if self.bb is None:
                self.bb = [x0, y0, x1, y1]
            else:
                b = self.bb
                b[0], b[1], b[2], b[3] = min(b[0], x0), min(b[1], y0), max(b[2], x1), max(b[3], y1)
        return self

    def smooth_add(self, k, *prims):
        """Union with a rounded blend of width k (puffy clouds)."""
        for p in prims:
            x0, y0, x1, y1 = self._region(p.bbox)
            d, w = self.d, self.w
            f, ym, xm = self._sampler(p)
            for y in range(y0, y1):
                py = ym(y)
                row = y * w
                for x in range(x0, x1):
                    b = f(xm(x), py)
                    a = d[row + x]
                    h = 0.5 + 0.5 * (b - a) / k
                    if h <= 0.0:
                        d[row + x] = b
                    elif h < 1.0:
                        d[row + x] = b + (a - b) * h - k * h * (1.0 - h)
            if self.bb is None:
                self.bb = [x0, y0, x1, y1]
            else:
                bb = self.bb
                bb[0], bb[1], bb[2], bb[3] = min(bb[0], x0), min(bb[1], y0), max(bb[2], x1), max(bb[3], y1)
        return self

    def cut(self, *prims):
        """Subtracts the primitives."""
        for p in prims:
            if isinstance(p, (list, tuple)):
                self.cut(*p)
                continue
            x0, y0, x1, y1 = self._region(p.bbox)
            d, w = self.d, self.w
            f, ym, xm = self._sampler(p)
            for y in range(y0, y1):
                py = ym(y)
                row = y * w
                for x in range(x0, x1):
                    v = -f(xm(x), py)
                    if v > d[row + x]:
                        d[row + x] = v
        return self

    def merge(self, other, dx=0, dy=0):
        """Union with another field moved by whole pixels."""
        if other.bb is None:
            return self
        ox0, oy0, ox1, oy1 = other.bb
        x0, y0 = max(0, ox0 + dx), max(0, oy0 + dy)
        x1, y1 = min(self.w, ox1 + dx), min(self.h, oy1 + dy)
        d, od, w = self.d, other.d, self.w
        for y in range(y0, y1):
            row = y * w
            orow = (y - dy) * w - dx
            for x in range(x0, x1):
                v = od[orow + x]
                if v < d[row + x]:
                    d[row + x] = v
        if self.bb is None:
            self.bb = [x0, y0, x1, y1]
        else:
            b = self.bb
            b[0], b[1], b[2], b[3] = min(b[0], x0), min(b[1], y0), max(b[2], x1), max(b[3], y1)
        return self


def field(w, h, *prims, margin=18.0):
    return Field(w, h, margin).add(*prims)


# ---------------------------------------------------------------------------------------
# Paints

class VGrad:
    """Vertical gradient through colour stops between rows y0 and y1."""
    vertical = True

    def __init__(self, y0, y1, *stops):
        self.y0, self.y1 = y0, y1
        if len(stops[0]) == 4:
            stops = ((0.0, stops[0]), (1.0, stops[1]))
        self.stops = stops

    def t(self, x, y):
        return (y - self.y0) / (self.y1 - self.y0) if self.y1 != self.y0 else 0.0

    def at(self, x, y):
        return stops_at(self.stops, self.t(x, y))


class LGrad(VGrad):
    """Linear gradient from point 0 to point 1."""
    vertical = False

    def __init__(self, x0, y0, x1, y1, *stops):
        super().__init__(0, 1, *stops)
        self.x0, self.yy0 = x0, y0
        self.dx, self.dy = x1 - x0, y1 - y0
        self.inv = 1.0 / (self.dx * self.dx + self.dy * self.dy)

    def t(self, x, y):
        return ((x - self.x0) * self.dx + (y - self.yy0) * self.dy) * self.inv


class RGrad(VGrad):
    """Radial gradient around (cx, cy) out to radius r."""
    vertical = False

    def __init__(self, cx, cy, r, *stops):
        super().__init__(0, 1, *stops)
        self.cx, self.cy, self.r = cx, cy, r

    def t(self, x, y):
        return math.hypot(x - self.cx, y - self.cy) / self.r


def stops_at(stops, t):
    if t <= stops[0][0]:
        return stops[0][1]
    for k in range(1, len(stops)):
        if t <= stops[k][0]:
            t0, c0 = stops[k - 1]
            t1, c1 = stops[k]
            return mix(c0, c1, (t - t0) / (t1 - t0) if t1 > t0 else 1.0)
    return stops[-1][1]


# ---------------------------------------------------------------------------------------
# Images

class Img:
    """Premultiplied RGBA floats, top row first."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [0.0] * (w * h * 4)

    def paint(self, f, paint, grow=0.0, inner=None, dx=0, dy=0, soft=0.0, alpha=1.0, clip=None):
        """Composites `paint` over the pixels inside field f grown by `grow` (a band down
        to `inner` when given), with the field moved by (dx, dy) pixels; `soft` widens
        the edge into a smooth falloff (shadows)."""
        if f.bb is None:
            return
        reach = int(math.ceil(max(0.0, grow) + soft + 1))
        x0 = max(0, f.bb[0] + dx - reach)
        y0 = max(0, f.bb[1] + dy - reach)
        x1 = min(self.w, f.bb[2] + dx + reach)
        y1 = min(self.h, f.bb[3] + dy + reach)
        if clip:
            x0, y0 = max(x0, clip[0]), max(y0, clip[1])
            x1, y1 = min(x1, clip[2]), min(y1, clip[3])
        fd, fw, fh = f.d, f.w, f.h
        px, w = self.px, self.w
        solid = isinstance(paint, tuple)
        vertical = solid or paint.vertical
        g_hi = grow + 0.5
        g_in = (inner + 0.5) if inner is not None else None
        s2 = 2.0 * soft if soft > 0 else 1.0
        k, tx, ty = XF
        ik = 1.0 / k
        for y in range(y0, y1):
            sy = y - dy
            if sy < 0 or sy >= fh:
                continue
            if vertical:
                cr, cg, cb, ca = paint if solid else paint.at(0.0, (y + 0.5 - ty) * ik)
                ca *= alpha
            frow = sy * fw - dx
            row = y * w
            for x in range(x0, x1):
                sx = x - dx
                if sx < 0 or sx >= fw:
                    continue
                v = fd[frow + x]
                if soft > 0.0:
                    t = (grow + soft - v) / s2
                    if t <= 0.0:
                        continue
                    cov = 1.0 if t >= 1.0 else t * t * (3.0 - 2.0 * t)
                else:
                    cov = g_hi - v
                    if cov <= 0.0:
                        continue
                    if cov > 1.0:
                        cov = 1.0
                if g_in is not None:
                    ci = g_in - v
                    if ci > 0.0:
                        cov -= 1.0 if ci > 1.0 else ci
                        if cov <= 0.0:
                            continue
                if not vertical:
                    cr, cg, cb, ca = paint.at((x + 0.5 - tx) * ik, (y + 0.5 - ty) * ik)
                    ca *= alpha
                a = cov * ca
                if a <= 0.0:
                    continue
                j = (row + x) * 4
                ia = 1.0 - a
                px[j] = cr * a + px[j] * ia
                px[j + 1] = cg * a + px[j + 1] * ia
                px[j + 2] = cb * a + px[j + 2] * ia
                px[j + 3] = a + px[j + 3] * ia

    def fill_fn(self, fn, x0=0, y0=0, x1=None, y1=None):
        """Composites fn(x, y) -> (r, g, b, a) over a pixel rectangle (for effects that are no
        shape); fn takes design coordinates."""
        x1 = self.w if x1 is None else x1
        y1 = self.h if y1 is None else y1
        px, w = self.px, self.w
        k, tx, ty = XF
        for y in range(y0, y1):
            dy = (y + 0.5 - ty) / k
            for x in range(x0, x1):
                cr, cg, cb, a = fn((x + 0.5 - tx) / k, dy)
                if a <= 0.0:
                    continue
                j = (y * w + x) * 4
                ia = 1.0 - a
                px[j] = cr * a + px[j] * ia
                px[j + 1] = cg * a + px[j + 1] * ia
                px[j + 2] = cb * a + px[j + 2] * ia
                px[j + 3] = a + px[j + 3] * ia

    def fill_rows(self, grad, y0, y1):
        """Sets whole rows to a vertical gradient (opaque backdrops)."""
        for y in range(y0, y1):
            r, g, b, a = grad.at(0.0, y + 0.5)
            self.px[y * self.w * 4:(y + 1) * self.w * 4] = [r * a, g * a, b * a, a] * self.w

    def blit(self, src, ox, oy):
        """Draws another image over this one at (ox, oy)."""
        sp, dp = src.px, self.px
        for y in range(max(0, -oy), min(src.h, self.h - oy)):
            for x in range(max(0, -ox), min(src.w, self.w - ox)):
                j = (y * src.w + x) * 4
                a = sp[j + 3]
                if a <= 0.0:
                    continue
                k = ((y + oy) * self.w + x + ox) * 4
                ia = 1.0 - a
                dp[k] = sp[j] + dp[k] * ia
                dp[k + 1] = sp[j + 1] + dp[k + 1] * ia
                dp[k + 2] = sp[j + 2] + dp[k + 2] * ia
                dp[k + 3] = a + dp[k + 3] * ia

    def scaled(self, w, h):
        """Area-averaged resize (premultiplied, so edges stay clean)."""
        if w * 2 == self.w and h * 2 == self.h:
            return self.halved()
        out = Img(w, h)
        sx, sy = self.w / w, self.h / h
        sp, op = self.px, out.px
        for y in range(h):
            fy0, fy1 = y * sy, (y + 1) * sy
            for x in range(w):
                fx0, fx1 = x * sx, (x + 1) * sx
                acc = [0.0, 0.0, 0.0, 0.0]
                tot = 0.0
                for yy in range(int(fy0), min(self.h, int(math.ceil(fy1)))):
                    wy = min(fy1, yy + 1) - max(fy0, yy)
                    for xx in range(int(fx0), min(self.w, int(math.ceil(fx1)))):
                        wgt = wy * (min(fx1, xx + 1) - max(fx0, xx))
                        j = (yy * self.w + xx) * 4
                        acc[0] += sp[j] * wgt
                        acc[1] += sp[j + 1] * wgt
                        acc[2] += sp[j + 2] * wgt
                        acc[3] += sp[j + 3] * wgt
                        tot += wgt
                k = (y * w + x) * 4
                for c in range(4):
                    op[k + c] = acc[c] / tot
        return out

    def halved(self):
        out = Img(self.w // 2, self.h // 2)
        sp, op, sw = self.px, out.px, self.w * 4
        k = 0
        for y in range(out.h):
            j = 2 * y * sw
            for x in range(out.w):
                for c in range(4):
                    op[k] = (sp[j + c] + sp[j + 4 + c] + sp[j + sw + c] + sp[j + sw + 4 + c]) * 0.25
                    k += 1
                j += 8
        return out

    def png(self):
        w, h, px = self.w, self.h, self.px
        raw = bytearray()
        for y in range(h):
            raw.append(0)
            row = bytearray(w * 4)
            base = y * w * 4
            for x in range(w):
                j = base + x * 4
                a = px[j + 3]
                k = x * 4
                if a <= 0.0005:
                    continue
                inv = 255.0 / a
                r, g, b = px[j] * inv, px[j + 1] * inv, px[j + 2] * inv
                row[k] = 255 if r >= 255 else int(r + 0.5)
                row[k + 1] = 255 if g >= 255 else int(g + 0.5)
                row[k + 2] = 255 if b >= 255 else int(b + 0.5)
                row[k + 3] = 255 if a >= 1.0 else int(a * 255.0 + 0.5)
            raw += row

        def chunk(tag, data):
            c = struct.pack('>I', len(data)) + tag + data
            return c + struct.pack('>I', zlib.crc32(tag + data) & 0xffffffff)

        return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
                + chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))


# ---------------------------------------------------------------------------------------
# Glyph icons: white shapes with a dark outline and a soft drop shadow

def glyph(*layers, size=128):
    """Each layer is (shape, details): shape is a Field builder, details a list of
    (builder, colour) drawn on the white. Later layers sit on top of earlier ones,
    outline and all; the shadow is cast by all of them."""
    img = Img(size, size)
    fields = []
    for layer in layers:
        shape, details = layer if isinstance(layer, tuple) else (layer, [])
        f = Field(size, size)
        shape(f)
        fields.append((f, details))
    for f, _ in fields:
        img.paint(f, SHADOW, grow=OUT, dy=SHADOW_DY, soft=SHADOW_SOFT, alpha=SHADOW_ALPHA / len(fields) ** 0.5)
    for f, details in fields:
        img.paint(f, OUTLINE, grow=OUT)
        top, bottom = f.bb[1] + f.m, f.bb[3] - f.m
        img.paint(f, VGrad(top, bottom, WHITE, GLYPH_BOTTOM))
        for build, colour in details:
            df = Field(size, size)
            build(df)
            img.paint(df, colour)
    return img


def g_play():
    return glyph(lambda f: f.add(Poly([(46, 34), (46, 94), (96, 64)], r=8)))


def g_pause():
    return glyph(lambda f: f.add(Box(30, 24, 56, 104, CORNER), Box(72, 24, 98, 104, CORNER)))


def g_home():
    def shape(f):
        f.add(Poly([(64, 20), (108, 58), (20, 58)], r=6), Box(30, 52, 98, 106, 6), Box(80, 24, 94, 50, 3))
    door = (lambda d: d.add(Box(53, 72, 75, 112, 6)), OUTLINE)
    return glyph((shape, [door]))


def g_restart():
    a0, a1, R, cx, cy = rad(-35), rad(232), 34, 64, 68

    def shape(f):
        f.add(Arc(cx, cy, R, a0, a1, LINE))
        ex, ey = cx + R * math.cos(a1), cy + R * math.sin(a1)
        tx, ty = -math.sin(a1), math.cos(a1)
        nx, ny = math.cos(a1), math.sin(a1)
        f.add(Poly([(ex + tx * 26, ey + ty * 26), (ex + nx * 22 - tx * 4, ey + ny * 22 - ty * 4),
                    (ex - nx * 22 - tx * 4, ey - ny * 22 - ty * 4)], r=3))
    return glyph(shape)


def gear(f, cx, cy, body, tooth_r, teeth, hole, tooth_w=17.0):
    f.add(Circle(cx, cy, body))
    for k in range(teeth):
        a = k * TAU / teeth
        r = (body + tooth_r) * 0.5
        f.add(CBox(cx + r * math.cos(a), cy + r * math.sin(a), tooth_r - body + 8, tooth_w, 3.5, a))
    f.cut(Circle(cx, cy, hole))


def g_settings():
    return glyph(lambda f: gear(f, 64, 64, 33, 50, 8, 13))


def g_close():
    return glyph(lambda f: f.add(Seg(34, 34, 94, 94, 11), Seg(94, 34, 34, 94, 11)))


def g_next():
    return glyph(lambda f: f.add(Seg(24, 64, 72, 64, 10), Poly([(64, 32), (100, 64), (64, 96)], r=6)))


def g_shop():
    def shape(f):
        f.add(Poly([(32, 50), (96, 50), (102, 106), (26, 106)], r=6))
        f.add(Arc(64, 50, 17, rad(180), rad(360), 6))
    return glyph((shape, [(lambda d: d.add(Circle(47, 64, 4.5), Circle(81, 64, 4.5)), OUTLINE)]))


def g_upgrade():
    return glyph(lambda f: f.add(polyline([(32, 62), (64, 32), (96, 62)], LINE),
                                 polyline([(32, 98), (64, 68), (96, 98)], LINE)))


def g_outfit():
    def shape(f):
        f.add(Poly([(50, 24), (28, 32), (12, 56), (30, 68), (38, 62), (38, 104), (90, 104), (90, 62),
                    (98, 68), (116, 56), (100, 32), (78, 24)], r=4))
        f.cut(Seg(64, -10, 64, 20, 14))
    return glyph((shape, [(lambda d: d.add(Arc(64, 20, 19, rad(30), rad(150), 2.5)), OUTLINE)]))


def g_daily():
    def shape(f):
        f.add(Box(22, 46, 106, 64, 5), Box(28, 62, 100, 108, 5))
        f.add(Ring(49, 34, 10, 5.5), Ring(79, 34, 10, 5.5))

    def lines(d):
        d.add(Seg(28, 64, 100, 64, 2.5), Seg(57, 48, 57, 105, 2.5), Seg(71, 48, 71, 105, 2.5))
    return glyph((shape, [(lines, OUTLINE)]))


def g_music():
    def shape(f):
        f.add(Ellipse(42, 92, 15, 11, rad(-25)), Ellipse(88, 82, 15, 11, rad(-25)))
        f.add(Seg(54, 88, 54, 32, 5), Seg(100, 78, 100, 22, 5))
        f.add(Poly([(50, 24), (104, 12), (104, 30), (50, 42)], r=2))
    return glyph(shape)


def g_sound():
    def shape(f):
        f.add(Poly([(16, 50), (34, 50), (56, 30), (56, 98), (34, 78), (16, 78)], r=5))
        f.add(Arc(58, 64, 26, rad(-48), rad(48), 6), Arc(58, 64, 44, rad(-45), rad(45), 6))
    return glyph(shape)


def g_haptic():
    def shape(f):
        f.add(Box(46, 20, 82, 108, 10))
        for sx in (1, -1):
            x0 = 64 + sx * 30
            x1 = 64 + sx * 40
            f.add(polyline([(x0, 38), (x1, 51), (x0, 64), (x1, 77), (x0, 90)], 4.5))

    def screen(d):
        d.add(Box(52.5, 30, 75.5, 88, 3))
    return glyph((shape, [(screen, OUTLINE), (lambda d: d.add(Circle(64, 98, 4)), OUTLINE)]))


def shield_points(cx, top, half_w, bottom, shoulder=12):
    left = bezier((cx - half_w, top + shoulder), (cx - half_w, bottom - 30), (cx, bottom), 8)
    right = [(2 * cx - x, y) for x, y in left]
    return [(cx, top)] + right[:-1] + [(cx, bottom)] + list(reversed(left[:-1]))


def g_privacy():
    def shape(f):
        f.add(Poly(shield_points(64, 16, 40, 114), r=4))

    def lock(d):
        d.add(Box(47, 58, 81, 88, 5), Arc(64, 58, 10, rad(180), rad(360), 4.5), Seg(54, 58, 54, 62, 4.5),
              Seg(74, 58, 74, 62, 4.5))

    def hole(d):
        d.add(Circle(64, 70, 4), Seg(64, 70, 64, 79, 2.2))
    return glyph((shape, [(lock, OUTLINE), (hole, WHITE)]))


def g_consent():
    def hand(f):
        f.add(Box(32, 56, 88, 108, 16))
        for x, top in ((38, 34), (54, 20), (70, 22), (86, 36)):
            f.add(Seg(x, 70, x, top, 7))
        f.add(Seg(40, 88, 16, 64, 7.5))

    def badge(f):
        f.add(Circle(92, 94, 22))
    tick = (lambda d: d.add(polyline([(81, 95), (89, 103), (103, 87)], 4)), OUTLINE)
    return glyph((hand, []), (badge, [tick]))


def g_jump():
    return glyph(lambda f: f.add(Poly([(34, 54), (64, 20), (94, 54)], r=5), Seg(64, 50, 64, 78, 10),
                                 Box(24, 92, 104, 108, 8)))


def g_lever():
    def shape(f):
        f.add(Box(26, 88, 102, 108, 8), Circle(64, 88, 15), Seg(64, 88, 88, 38, 7), Circle(90, 32, 14))
    return glyph((shape, [(lambda d: d.add(Circle(64, 88, 5)), OUTLINE)]))


def g_zipline():
    slope = 34.0 / 112.0

    def cy(x):
        return 30 + (x - 8) * slope

    wx, wy = 66, cy(66) - 9  # the pulley rides on the cable
    swing = rad(9)           # and the handle trails behind it
    bx, by = wx - 56 * math.sin(swing), wy + 56 * math.cos(swing)
    ux, uy = math.cos(swing) * 24, math.sin(swing) * 24

    def cable(f):
        f.add(Seg(8, cy(8), 120, cy(120), 5))

    def trolley(f):
        f.add(Circle(wx, wy, 13), Seg(wx, wy, bx, by, 6), Seg(bx - ux, by - uy, bx + ux, by + uy, 8))

    hub = (lambda d: d.add(Circle(wx, wy, 4)), OUTLINE)
    return glyph((cable, []), (trolley, [hub]))


def g_jetpack():
    def plate(f):
        f.add(Box(44, 22, 84, 78, 8))

    def tanks(f):
        for x0 in (22, 74):
            f.add(Box(x0, 12, x0 + 32, 82, 16))
            f.add(Poly([(x0 + 8, 80), (x0 + 24, 80), (x0 + 28, 94), (x0 + 4, 94)], r=2))

    def flames(f):
        for cx in (38, 90):
            f.add(Ellipse(cx, 104, 11, 6))
            f.smooth_add(5, Poly([(cx - 9, 103), (cx + 9, 103), (cx + 1, 126)], r=1.5),
                         Poly([(cx - 11, 102), (cx - 3, 104), (cx - 15, 118)], r=1),
                         Poly([(cx + 11, 102), (cx + 3, 104), (cx + 14, 116)], r=1))

    caps = (lambda d: d.add(Seg(27, 34, 49, 34, 2.5), Seg(79, 34, 101, 34, 2.5)), OUTLINE)
    return glyph((plate, []), (tanks, [caps]), (flames, []))


def g_pogo():
    tilt = rad(12)

    def seg(a, b, r):
        (p, q) = rotate_pts([a, b], tilt, 64, 64)
        return Seg(p[0], p[1], q[0], q[1], r)

    def box(x0, y0, x1, y1, r):
        (c,) = rotate_pts([((x0 + x1) * 0.5, (y0 + y1) * 0.5)], tilt, 64, 64)
        return CBox(c[0], c[1], x1 - x0, y1 - y0, r, tilt)

    def frame(f):
        f.add(seg((34, 14), (94, 14), 7.5), box(57, 14, 71, 58, 5), box(34, 52, 94, 64, 6))

    def spring(f):
        f.add(seg((64, 62), (64, 104), 3.5))
        for y in (72, 83, 94):
            f.add(seg((49, y - 3), (79, y + 3), 4.5))
        f.add(box(56, 102, 72, 118, 7))
    return glyph((spring, []), (frame, []))


def g_height():
    def mountain(f):
        f.add(Poly([(10, 108), (46, 54), (60, 70), (80, 38), (118, 108)], r=4))

    def flag(f):
        f.add(Seg(80, 40, 80, 12, 4), Poly([(82, 10), (108, 19), (82, 30)], r=2))
    snow = (lambda d: d.add(polyline([(67, 60), (73, 66), (80, 59), (86, 66), (92, 60)], 2.5),
                            polyline([(38, 67), (43, 71), (49, 65), (55, 71)], 2.5)), OUTLINE)
    return glyph((mountain, [snow]), (flag, []))


def g_clock():
    def hands(d):
        d.add(Seg(64, 66, 64, 38, 4.5), Seg(64, 66, 84, 76, 4.5), Circle(64, 66, 6.5))
        for k in range(12):
            a = k * TAU / 12
            r = 3.5 if k % 3 == 0 else 2.2
            d.add(Circle(64 + 35 * math.cos(a), 66 + 35 * math.sin(a), r))
    return glyph((lambda f: f.add(Circle(64, 66, 44)), [(hands, OUTLINE)]))


def g_stamina():
    return glyph(lambda f: f.add(Poly([(70, 12), (30, 72), (58, 72), (48, 116), (98, 52), (68, 52), (86, 12)], r=3)))


def g_check():
    return glyph(lambda f: f.add(polyline([(28, 66), (52, 90), (100, 40)], 11)))


def g_lock():
    def shape(f):
        f.add(Arc(64, 56, 20, rad(180), rad(360), 8), Seg(44, 56, 44, 64, 8), Seg(84, 56, 84, 64, 8))
        f.add(Box(30, 56, 98, 108, 10))
    hole = (lambda d: d.add(Circle(64, 78, 7.5), Box(60, 78, 68, 96, 2)), OUTLINE)
    return glyph((shape, [hole]))


# ---------------------------------------------------------------------------------------
# Coloured icons

def outlined(img, f, paint, line=OUTLINE, width=OUT, shadow=True):
    if shadow:
        img.paint(f, SHADOW, grow=width, dy=SHADOW_DY, soft=SHADOW_SOFT, alpha=SHADOW_ALPHA)
    img.paint(f, line, grow=width)
    img.paint(f, paint)


def gloss(img, f, top, bottom, inset=5.0, alpha=0.55):
    """A white sheen over the upper part of a shape, fading downwards."""
    img.paint(f, VGrad(top, bottom, with_alpha(WHITE, alpha), with_alpha(WHITE, 0.0)), grow=-inset)


def c_coin(size=128, cx=64, cy=61, R=47):
    img = Img(size, size)
    s = size / 128.0
    face = field(size, size, Circle(cx, cy, R))
    body = field(size, size, Circle(cx, cy, R), Circle(cx, cy + 7 * s, R))
    outlined(img, body, GOLD_DARK, line=GOLD_LINE)
    img.paint(face, VGrad(cy - R, cy + R, GOLD_TOP, GOLD_BOTTOM))
    inner = field(size, size, Circle(cx, cy, R * 0.78))
    img.paint(inner, hexc('#e08e0b'), grow=2.5 * s)
    img.paint(inner, VGrad(cy - R, cy + R, hexc('#ffb72a'), hexc('#ffd95a')))
    star = star_points(cx, cy + 1 * s, R * 0.52, R * 0.23)
    img.paint(field(size, size, Poly(star, r=2.5 * s)), hexc('#c06a00'), dx=int(round(2 * s)), dy=int(round(3 * s)))
    img.paint(field(size, size, Poly(star, r=2.5 * s)), VGrad(cy - R * 0.5, cy + R * 0.5, hexc('#fff6c2'), hexc('#ffd23a')))
    img.paint(field(size, size, Arc(cx, cy, R - 6 * s, rad(195), rad(250), 3 * s)), with_alpha(WHITE, 0.85))
    img.paint(field(size, size, Circle(cx + R * 0.62, cy - R * 0.62, 0)), with_alpha(WHITE, 0.9), grow=4 * s)
    return img


def ff_mark(f, cx, cy, h):
    w = h * 0.55
    f.add(Poly([(cx - w, cy - h * 0.5), (cx, cy), (cx - w, cy + h * 0.5)], r=3))
    f.add(Poly([(cx, cy - h * 0.5), (cx + w, cy), (cx, cy + h * 0.5)], r=3))


def c_skipit():
    img = Img(128, 128)
    tilt = rad(-10)
    ticket = Field(128, 128)
    ticket.add(Box(12, 32, 116, 96, 12, tilt))
    for sx in (-1, 1):
        c, s = math.cos(tilt), math.sin(tilt)
        ticket.cut(Circle(64 + sx * 52 * c, 64 + sx * 52 * s, 11))
    outlined(img, ticket, LGrad(16, 30, 112, 98, hexc('#25d9c8'), hexc('#8b4dff')), line=hexc('#231448'))
    gloss(img, ticket, 26, 70, inset=5, alpha=0.45)
    c, s = math.cos(tilt), math.sin(tilt)
    dots = Field(128, 128)
    for k in range(6):
        t = -24 + k * 9.6
        dots.add(Circle(64 - 30 * c - t * s, 64 - 30 * s + t * c, 2.6))
    img.paint(dots, with_alpha(WHITE, 0.7))
    mark = Field(128, 128)
    ff_mark(mark, 74, 62, 34)
    img.paint(mark, hexc('#231448'), grow=4.5)
    img.paint(mark, VGrad(44, 80, WHITE, hexc('#e6ddff')))
    return img


def letters_AD(f, x, y, h, r):
    """The letters A and D as strokes in a box of height h from (x, y); returns the right edge."""
    w = h * 0.62
    f.add(polyline([(x, y + h), (x + w * 0.5, y), (x + w, y + h)], r), Seg(x + w * 0.22, y + h * 0.64, x + w * 0.78, y + h * 0.64, r))
    dx = x + w + r * 2.8
    bowl = h * 0.5
    f.add(Seg(dx, y, dx, y + h, r), Seg(dx, y, dx + w * 0.3, y, r), Seg(dx, y + h, dx + w * 0.3, y + h, r),
          Arc(dx + w * 0.3, y + bowl, bowl, rad(-90), rad(90), r))
    return dx + w * 0.3 + bowl + r


def c_ad():
    img = Img(128, 128)
    screen = field(128, 128, Box(12, 22, 116, 98, 16))
    stand = field(128, 128, Box(54, 94, 74, 108, 2), Box(38, 104, 90, 114, 5))
    outlined(img, stand, VGrad(96, 114, hexc('#ffa44a'), hexc('#e25c12')), line=hexc('#5a1d00'))
    outlined(img, screen, VGrad(22, 98, hexc('#ffc05a'), hexc('#ff6f1f')), line=hexc('#5a1d00'))
    inner = field(128, 128, Box(21, 31, 107, 89, 9))
    img.paint(inner, VGrad(31, 89, hexc('#ff9a3a'), hexc('#ffb45c')))
    gloss(img, screen, 22, 60, inset=3, alpha=0.35)
    play = field(128, 128, Poly([(28, 47), (28, 73), (48, 60)], r=3.5))
    img.paint(play, hexc('#5a1d00'), grow=4)
    img.paint(play, WHITE)
    ad = Field(128, 128)
    letters_AD(ad, 60, 48, 24, 3.6)
    img.paint(ad, hexc('#5a1d00'), grow=4)
    img.paint(ad, WHITE)
    return img


def c_star(size=128, cx=64, cy=67, R=54, base=None, sparkle=False):
    img = base or Img(size, size)
    pts = star_points(cx, cy, R, R * 0.5)
    f = field(size, size, Poly(pts, r=6))
    outlined(img, f, VGrad(cy - R, cy + R * 0.8, hexc('#fff07a'), hexc('#ffa412')), line=GOLD_LINE)
    inner = field(size, size, Poly(star_points(cx, cy + 2, R * 0.62, R * 0.31), r=4))
    img.paint(inner, VGrad(cy - R * 0.6, cy + R * 0.6, hexc('#ffc21f'), hexc('#ffe866')), alpha=0.9)
    img.paint(field(size, size, Ellipse(cx - R * 0.35, cy - R * 0.28, R * 0.16, R * 0.09, rad(-40))),
              with_alpha(WHITE, 0.85), grow=1)
    return img


def c_star_empty():
    img = Img(128, 128)
    cx, cy, R = 64, 67, 54
    f = field(128, 128, Poly(star_points(cx, cy, R, R * 0.5), r=6))
    outlined(img, f, VGrad(cy - R, cy + R, hexc('#d5dde8'), hexc('#a7b2c2')), line=hexc('#2f3850'))
    inner = field(128, 128, Poly(star_points(cx, cy + 2, R * 0.6, R * 0.3), r=4))
    img.paint(inner, VGrad(cy - R * 0.6, cy + R * 0.6, hexc('#7d889b'), hexc('#98a3b5')))
    return img


def sparkle(f, cx, cy, R):
    f.add(Poly(star_points(cx, cy, R, R * 0.28, n=4), r=1.5))


def c_rate_star():
    img = c_star(R=46, cx=58, cy=72)
    sp = Field(128, 128)
    sparkle(sp, 102, 26, 17)
    sparkle(sp, 20, 28, 10)
    sparkle(sp, 108, 98, 9)
    img.paint(sp, GOLD_LINE, grow=4)
    img.paint(sp, VGrad(10, 110, WHITE, hexc('#fff2a8')))
    return img


def c_trophy():
    img = Img(128, 128)
    sil = Field(128, 128)
    bowl = Poly([(28, 18), (100, 18), (98, 40)] + bezier((98, 40), (94, 76), (64, 80), 6)[1:]
                + bezier((64, 80), (34, 76), (30, 40), 6)[1:], r=3)
    handles = [Arc(28, 40, 14, rad(90), rad(270), 5.5), Arc(100, 40, 14, rad(-90), rad(90), 5.5)]
    stem = [Poly([(58, 76), (70, 76), (72, 94), (56, 94)], r=2)]
    base = [Box(40, 92, 88, 102, 3), Box(32, 100, 96, 112, 4)]
    sil.add(bowl, handles, stem, base)
    img.paint(sil, SHADOW, grow=OUT, dy=SHADOW_DY, soft=SHADOW_SOFT, alpha=SHADOW_ALPHA)
    img.paint(sil, GOLD_LINE, grow=OUT)
    gold = VGrad(18, 84, GOLD_TOP, GOLD_BOTTOM)
    img.paint(field(128, 128, handles), GOLD_BOTTOM)
    img.paint(field(128, 128, stem), hexc('#e48d0c'))
    img.paint(field(128, 128, base[0]), VGrad(92, 102, hexc('#ffcf3a'), hexc('#e98e0c')))
    img.paint(field(128, 128, base[1]), VGrad(100, 112, hexc('#8a4a1a'), hexc('#5c2e0e')))
    bf = field(128, 128, bowl)
    img.paint(bf, gold)
    img.paint(field(128, 128, Box(22, 14, 106, 24, 4)), VGrad(14, 24, hexc('#fff29a'), hexc('#ffc633')))
    img.paint(field(128, 128, Box(22, 14, 106, 24, 4)), GOLD_LINE, grow=1.5, inner=0.0)
    img.paint(field(128, 128, Poly(star_points(64, 48, 15, 7), r=2)), hexc('#e08600'))
    img.paint(field(128, 128, Seg(42, 32, 46, 58, 4)), with_alpha(WHITE, 0.7))
    img.paint(field(128, 128, Box(44, 104, 84, 108, 2)), hexc('#ffd43e'))
    return img


def heart_prims(cx, cy, s):
    h = s / math.sqrt(2)
    return [CBox(cx, cy, s, s, s * 0.12, rad(45)),
            Circle(cx - h * 0.5, cy - h * 0.5, s * 0.5), Circle(cx + h * 0.5, cy - h * 0.5, s * 0.5)]


def c_heart():
    img = Img(128, 128)
    f = field(128, 128, heart_prims(64, 70, 60))
    outlined(img, f, VGrad(22, 112, hexc('#ff7088'), hexc('#e3213d')), line=hexc('#5e0a1c'))
    img.paint(field(128, 128, heart_prims(64, 74, 40)), VGrad(40, 104, hexc('#ff4258'), hexc('#ff6a80')), alpha=0.35)
    img.paint(field(128, 128, Ellipse(42, 44, 10, 6.5, rad(-40))), with_alpha(WHITE, 0.85))
    img.paint(field(128, 128, Circle(55, 36, 3)), with_alpha(WHITE, 0.8))
    return img


def c_skull():
    img = Img(128, 128)
    dark = hexc('#241d33')
    bones = Field(128, 128)
    for a, b in (((20, 90), (108, 118)), ((108, 90), (20, 118))):
        bones.add(Seg(a[0], a[1], b[0], b[1], 6))
        for px, py in (a, b):
            ux = 1 if px < 64 else -1
            bones.add(Circle(px - 2 * ux, py - 5, 7), Circle(px + 3 * ux, py + 5 if py < 100 else py - 2, 7))
    bone = VGrad(80, 124, hexc('#fbf8ef'), hexc('#cfc8b8'))
    outlined(img, bones, bone)
    skull = field(128, 128, Circle(64, 52, 40), Box(42, 64, 86, 104, 12))
    outlined(img, skull, VGrad(12, 104, hexc('#fffdf6'), hexc('#d6cfbf')))
    det = Field(128, 128)
    det.add(Ellipse(47, 58, 11, 12.5, rad(15)), Ellipse(81, 58, 11, 12.5, rad(-15)))
    det.add(Poly([(64, 72), (58, 84), (70, 84)], r=2))
    det.add(Seg(55, 94, 55, 104, 2.5), Seg(64, 94, 64, 104, 2.5), Seg(73, 94, 73, 104, 2.5))
    img.paint(det, dark)
    img.paint(field(128, 128, Ellipse(46, 30, 9, 5, rad(-25))), with_alpha(WHITE, 0.9))
    return img


# ---------------------------------------------------------------------------------------
# Clue icons (160 px)

BROWN_LINE = hexc('#3e2106')


def clue_compass():
    S = 160
    img = Img(S, S)
    cx, cy = 80, 86
    loop = field(S, S, Ring(cx, 20, 10, 5))
    body = field(S, S, Circle(cx, cy, 60), Box(cx - 10, 24, cx + 10, 36, 3))
    sil = Field(S, S).merge(loop).merge(body)
    img.paint(sil, SHADOW, grow=OUT, dy=SHADOW_DY, soft=SHADOW_SOFT, alpha=SHADOW_ALPHA)
    img.paint(sil, BROWN_LINE, grow=OUT)
    img.paint(loop, VGrad(8, 32, hexc('#ffe27a'), hexc('#d08a1c')))
    img.paint(body, VGrad(24, 146, hexc('#ffd86a'), hexc('#c27a17')))
    face = field(S, S, Circle(cx, cy, 48))
    img.paint(face, hexc('#8a5412'), grow=3)
    img.paint(face, RGrad(cx - 12, cy - 16, 64, hexc('#fffaf0'), hexc('#ecdcb6')))
    ticks = Field(S, S)
    for k in range(16):
        a = k * TAU / 16
        if k % 4 == 0:
            ticks.add(Seg(cx + 40 * math.cos(a), cy + 40 * math.sin(a), cx + 30 * math.cos(a), cy + 30 * math.sin(a), 2.6))
        else:
            ticks.add(Circle(cx + 38 * math.cos(a), cy + 38 * math.sin(a), 1.8))
    img.paint(ticks, hexc('#7a5320'))
    ang = rad(28)
    c, s = math.cos(ang), math.sin(ang)

    def rp(x, y):
        return (cx + x * c - y * s, cy + x * s + y * c)
    north = field(S, S, Poly([rp(0, -38), rp(9, 0), rp(-9, 0)], r=1.5))
    south = field(S, S, Poly([rp(0, 38), rp(-9, 0), rp(9, 0)], r=1.5))
    needle = Field(S, S).merge(north).merge(south)
    img.paint(needle, SHADOW, grow=1, dx=2, dy=3, soft=2, alpha=0.35)
    img.paint(needle, hexc('#40220a'), grow=2.5)
    img.paint(north, VGrad(cy - 38, cy, hexc('#ff6b5a'), hexc('#d9202e')))
    img.paint(south, VGrad(cy, cy + 38, hexc('#f2f5fa'), hexc('#aab4c4')))
    pin = field(S, S, Circle(cx, cy, 6))
    img.paint(pin, hexc('#40220a'), grow=2)
    img.paint(pin, VGrad(cy - 6, cy + 6, hexc('#ffe38a'), hexc('#d08a1c')))
    img.paint(field(S, S, Arc(cx, cy, 54, rad(200), rad(250), 3)), with_alpha(WHITE, 0.8))
    return img


def clue_map():
    S = 160
    img = Img(S, S)
    paper = field(S, S, Poly([(30, 34), (130, 28), (130, 126), (30, 132)], r=2))
    rolls = [Box(16, 26, 40, 140, 12, rad(-3.4)), Box(120, 20, 144, 134, 12, rad(-3.4))]
    sil = Field(S, S).merge(paper).add(rolls)
    img.paint(sil, SHADOW, grow=OUT, dy=SHADOW_DY, soft=SHADOW_SOFT, alpha=SHADOW_ALPHA)
    img.paint(sil, BROWN_LINE, grow=OUT)
    img.paint(paper, VGrad(30, 132, hexc('#fff1c8'), hexc('#e8c78a')))
    # folds
    img.paint(field(S, S, Poly([(63, 32), (97, 30), (97, 128), (63, 130)])), with_alpha(hexc('#c99a55'), 0.22))
    hills = field(S, S, Poly([(44, 80), (58, 58), (72, 80)], r=2), Poly([(62, 80), (74, 64), (86, 80)], r=2))
    img.paint(hills, hexc('#5d8a3a'))
    img.paint(field(S, S, Poly([(52, 67), (58, 58), (64, 67)], r=1)), hexc('#f6fbff'))
    path = Field(S, S)
    pts = bezier((46, 114), (92, 120), (98, 58), 9)
    for k in range(0, 9, 2):
        path.add(Seg(pts[k][0], pts[k][1], pts[k + 1][0], pts[k + 1][1], 2.8))
    img.paint(path, hexc('#b8422e'))
    x = field(S, S, Seg(96, 42, 112, 58, 4.5), Seg(112, 42, 96, 58, 4.5))
    img.paint(x, hexc('#6e1508'), grow=2)
    img.paint(x, hexc('#ff4a3a'))
    for rl in rolls:
        rf = field(S, S, rl)
        x0, x1 = rl.bbox[0], rl.bbox[2]
        img.paint(rf, LGrad(x0, 0, x1, 0, (0.0, hexc('#c98a43')), (0.45, hexc('#fff0c8')), (1.0, hexc('#b8772f'))))
        img.paint(rf, BROWN_LINE, grow=0.0, inner=-3.0)
    return img


def clue_key():
    S = 160
    img = Img(S, S)
    k = Field(S, S)
    k.add(Ring(48, 48, 26, 11), Seg(64, 64, 130, 130, 8.5))
    d, u = (-0.7071, 0.7071), 0.7071
    for t, ln in ((104, 24), (122, 20)):
        px, py = t * u + 6, t * u + 6
        k.add(Seg(px, py, px + d[0] * ln, py + d[1] * ln, 7.5))
    k.add(CBox(72, 72, 22, 22, 4, rad(45)))
    img.paint(k, SHADOW, grow=OUT, dy=SHADOW_DY, soft=SHADOW_SOFT, alpha=SHADOW_ALPHA)
    img.paint(k, BROWN_LINE, grow=OUT)
    img.paint(k, LGrad(20, 20, 140, 140, (0.0, hexc('#ffe48a')), (0.5, hexc('#e6a23a')), (1.0, hexc('#b76e1e'))))
    img.paint(field(S, S, Ring(48, 48, 26, 3.5)), with_alpha(hexc('#9b5a14'), 0.8))
    img.paint(field(S, S, Circle(48, 48, 6)), hexc('#9b5a14'), grow=OUT - 2)
    img.paint(field(S, S, Arc(48, 48, 32, rad(190), rad(260), 2.6), Seg(76, 71, 118, 113, 2)), with_alpha(WHITE, 0.75))
    return img


def clue_lantern():
    S = 160
    img = Img(S, S)
    glow = RGrad(80, 88, 62, (0.0, hexc('#ffe27a', 0.55)), (1.0, hexc('#ffb03a', 0.0)))
    img.fill_fn(lambda x, y: glow.at(x, y))
    metal = hexc('#3b2a3e')
    handle = [Arc(80, 30, 17, rad(180), rad(360), 4.5)]
    cap = [Poly([(58, 36), (102, 36), (114, 54), (46, 54)], r=4), Box(70, 24, 90, 38, 4)]
    glass = [Box(54, 54, 106, 118, 6)]
    base = [Box(44, 116, 116, 134, 6)]
    sil = Field(S, S).add(handle, cap, glass, base)
    img.paint(sil, SHADOW, grow=OUT, dy=SHADOW_DY, soft=SHADOW_SOFT, alpha=SHADOW_ALPHA)
    img.paint(sil, BROWN_LINE, grow=OUT)
    img.paint(field(S, S, handle), hexc('#6b4a3a'))
    gf = field(S, S, glass)
    img.paint(gf, RGrad(80, 92, 40, (0.0, hexc('#fffbe0')), (0.5, hexc('#ffe066')), (1.0, hexc('#ffa928'))))
    flame = field(S, S, Circle(80, 98, 8), Poly([(72.5, 97), (87.5, 97), (80, 74)], r=0.5))
    img.paint(flame, hexc('#ff7a1a'), grow=2)
    img.paint(flame, VGrad(76, 106, hexc('#fffce8'), hexc('#ffc21a')))
    img.paint(gf, BROWN_LINE, grow=0.0, inner=-4.5)
    img.paint(field(S, S, Box(72, 106, 88, 118, 2)), metal)
    img.paint(field(S, S, Seg(62, 62, 62, 84, 3)), with_alpha(WHITE, 0.7))
    img.paint(field(S, S, cap), VGrad(24, 54, hexc('#c0503a'), hexc('#7a2a22')))
    img.paint(field(S, S, base), VGrad(116, 134, hexc('#c0503a'), hexc('#7a2a22')))
    img.paint(field(S, S, Seg(52, 122, 108, 122, 2)), with_alpha(WHITE, 0.35))
    img.paint(field(S, S, Seg(60, 42, 100, 42, 2)), with_alpha(WHITE, 0.35))
    return img


def clue_crown():
    S = 160
    img = Img(S, S)
    body = [Poly([(28, 116), (20, 56), (52, 82), (80, 40), (108, 82), (140, 56), (132, 116)], r=5)]
    band = [Box(22, 104, 138, 132, 8)]
    balls = [Circle(20, 52, 9), Circle(80, 36, 10), Circle(140, 52, 9)]
    sil = Field(S, S).add(body, band, balls)
    img.paint(sil, SHADOW, grow=OUT, dy=SHADOW_DY, soft=SHADOW_SOFT, alpha=SHADOW_ALPHA)
    img.paint(sil, GOLD_LINE, grow=OUT)
    img.paint(field(S, S, body), VGrad(40, 116, GOLD_TOP, GOLD_BOTTOM))
    img.paint(field(S, S, Poly([(40, 112), (36, 80), (54, 96), (80, 62), (106, 96), (124, 80), (120, 112)], r=3)),
              hexc('#ffcc33'), alpha=0.55)
    img.paint(field(S, S, balls), VGrad(26, 62, hexc('#fff6c0'), hexc('#ffb21a')))
    bf = field(S, S, band)
    img.paint(bf, GOLD_LINE, grow=2)
    img.paint(bf, VGrad(104, 132, hexc('#ffd54a'), hexc('#e0860c')))
    for x, col, r in ((46, '#3ea6ff', 7), (80, '#ff3b5c', 9), (114, '#38d66b', 7)):
        j = field(S, S, Circle(x, 118, r))
        img.paint(j, GOLD_LINE, grow=2)
        img.paint(j, VGrad(118 - r, 118 + r, mix(hexc(col), WHITE, 0.35), hexc(col)))
        img.paint(field(S, S, Circle(x - r * 0.35, 118 - r * 0.35, r * 0.28)), with_alpha(WHITE, 0.9))
    img.paint(field(S, S, Seg(30, 62, 36, 100, 2.5)), with_alpha(WHITE, 0.6))
    return img


# ---------------------------------------------------------------------------------------
# Backgrounds

def button(w, h, top, bottom, lip, lip_px=10, radius=None, shape='pill'):
    img = Img(w, h)
    r = h * 0.5 if radius is None else radius
    if shape == 'circle':
        outer = field(w, h, Circle(w * 0.5, h * 0.5, w * 0.5), margin=4)
        face = field(w, h, Circle(w * 0.5, (h - lip_px) * 0.5, (h - lip_px) * 0.5), margin=4)
    else:
        outer = field(w, h, Box(0, 0, w, h, r), margin=4)
        face = field(w, h, Box(0, 0, w, h - lip_px, r), margin=4)
    img.paint(outer, lip)
    img.paint(face, VGrad(0, h - lip_px, top, bottom))
    # a gloss over the top half and a thin white highlight just inside the top edge
    img.paint(face, VGrad(0, (h - lip_px) * 0.55, with_alpha(WHITE, 0.28), with_alpha(WHITE, 0.0)), grow=-5)
    img.paint(face, VGrad(0, (h - lip_px) * 0.45, with_alpha(WHITE, 0.85), with_alpha(WHITE, 0.0)), grow=-3, inner=-6)
    img.paint(outer, with_alpha(mix(lip, hexc('#000000'), 0.35), 0.9), grow=0, inner=-2.5)
    return img


BUTTONS = {
    'Green': ('#7ced5b', '#27b546', '#187a32'),
    'Blue': ('#6fd2ff', '#2b86f0', '#1a56b3'),
    'Orange': ('#ffc55a', '#ff7a1f', '#c04a0a'),
    'Red': ('#ff7a7a', '#e8303e', '#9a1526'),
    'Purple': ('#c48bff', '#7a42f0', '#4c22a6'),
}


def b_button(colour):
    t, b, l = BUTTONS[colour]
    return button(400, 130, hexc(t), hexc(b), hexc(l))


def b_panel():
    w, h, r = 1100, 720, 56.0
    img = Img(w, h)
    f = field(w, h, Box(0, 0, w, h, r), margin=8)
    img.paint(f, hexc('#c8ecff'))
    img.paint(f, VGrad(0, h, hexc('#23316e'), hexc('#3b2a7e')), grow=-6)
    img.paint(f, VGrad(6, 170, with_alpha(hexc('#bfe6ff'), 0.22), with_alpha(hexc('#bfe6ff'), 0.0)), grow=-12)
    img.paint(f, VGrad(6, 60, with_alpha(WHITE, 0.5), with_alpha(WHITE, 0.0)), grow=-8, inner=-11)
    img.paint(f, with_alpha(hexc('#0d1236'), 0.6), grow=-6, inner=-8)
    return img


def b_header():
    w, h = 760, 130
    img = Img(w, h)
    line = hexc('#7a3200')
    tails = []
    for sx in (1, -1):
        def X(x):
            return x if sx == 1 else w - x
        tails.append(Poly([(X(6), 36), (X(128), 36), (X(128), 122), (X(6), 122), (X(34), 79)], r=2))
    folds = [Poly([(74, 102), (128, 102), (128, 122)]), Poly([(w - 74, 102), (w - 128, 102), (w - 128, 122)])]
    band = Box(74, 8, w - 74, 104, 14)
    sil = Field(w, h, margin=10).add(tails, band)
    img.paint(sil, line, grow=5)
    img.paint(field(w, h, tails, margin=8), VGrad(36, 122, hexc('#ff9a2a'), hexc('#e0600c')))
    img.paint(field(w, h, folds, margin=8), hexc('#9c3d05'))
    bf = field(w, h, band, margin=8)
    img.paint(bf, line, grow=5)
    img.paint(bf, VGrad(8, 104, hexc('#ffe25a'), hexc('#ffa11c')))
    img.paint(bf, VGrad(8, 56, with_alpha(WHITE, 0.45), with_alpha(WHITE, 0.0)), grow=-6)
    img.paint(bf, with_alpha(hexc('#c45c00'), 0.5), grow=-8, inner=-11)
    return img


def b_round(top, bottom, lip):
    return button(150, 150, hexc(top), hexc(bottom), hexc(lip), shape='circle')


def b_square():
    t, b, l = BUTTONS['Blue']
    return button(180, 180, hexc(t), hexc(b), hexc(l), radius=40)


def b_pill():
    w, h = 340, 96
    img = Img(w, h)
    f = field(w, h, Box(0, 0, w, h, h * 0.5), margin=4)
    img.paint(f, hexc('#0b1233', 0.55))
    img.paint(f, with_alpha(WHITE, 0.16), grow=0, inner=-2.5)
    return img


def b_bar_bg(w, h, border):
    img = Img(w, h)
    f = field(w, h, Box(0, 0, w, h, h * 0.5), margin=4)
    img.paint(f, hexc('#0b1233', 0.55))
    img.paint(f, hexc('#d8f1ff', 0.85), grow=0, inner=-border)
    return img


def b_bar_fill(w, h, top, bottom, inset):
    img = Img(w, h)
    f = field(w, h, Box(inset, inset, w - inset, h - inset, h * 0.5 - inset), margin=4)
    img.paint(f, VGrad(inset, h - inset, hexc(top), hexc(bottom)))
    img.paint(f, VGrad(inset, h * 0.5, with_alpha(WHITE, 0.55), with_alpha(WHITE, 0.1)), grow=-h * 0.12)
    img.paint(f, with_alpha(mix(hexc(bottom), hexc('#000000'), 0.3), 0.6), grow=0, inner=-1.5)
    return img


def b_knob():
    img = Img(72, 72)
    f = field(72, 72, Circle(36, 34, 29), margin=8)
    img.paint(f, SHADOW, grow=0, dy=3, soft=3.5, alpha=0.5)
    img.paint(f, hexc('#8aa0bd'), grow=1.5)
    img.paint(f, VGrad(5, 63, WHITE, hexc('#d9e6f5')))
    img.paint(field(72, 72, Circle(36, 34, 11)), VGrad(23, 45, hexc('#cfdced'), hexc('#f4f8fd')))
    return img


def b_toggle(on):
    w, h = 150, 76
    img = Img(w, h)
    track = field(w, h, Box(0, 0, w, h, h * 0.5), margin=6)
    if on:
        img.paint(track, hexc('#17803a'))
        img.paint(track, VGrad(0, h, hexc('#3ec95a'), hexc('#6fe57a')), grow=-3)
    else:
        img.paint(track, hexc('#4a5468'))
        img.paint(track, VGrad(0, h, hexc('#7d889c'), hexc('#a8b2c3')), grow=-3)
    img.paint(track, VGrad(3, 26, with_alpha(hexc('#000000'), 0.22), with_alpha(hexc('#000000'), 0.0)), grow=-3)
    kx = w - h * 0.5 if on else h * 0.5
    knob = field(w, h, Circle(kx, h * 0.5 - 1, h * 0.5 - 7), margin=8)
    img.paint(knob, SHADOW, grow=0, dy=3, soft=3, alpha=0.45)
    img.paint(knob, VGrad(7, h - 7, WHITE, hexc('#dbe6f3')))
    img.paint(knob, with_alpha(hexc('#8796ad'), 0.8), grow=0, inner=-1.5)
    return img


def b_glow():
    S = 256
    img = Img(S, S)

    def fn(x, y):
        t = math.hypot(x - 128, y - 128) / 127.0
        if t >= 1.0:
            return (1.0, 1.0, 1.0, 0.0)
        a = (1.0 - t) ** 2.2
        return (1.0, 1.0, 1.0, a)
    img.fill_fn(fn)
    return img


def b_vignette():
    w, h = 512, 288
    img = Img(w, h)
    col = hexc('#060a22')

    def fn(x, y):
        u, v = (x - w * 0.5) / (w * 0.5), (y - h * 0.5) / (h * 0.5)
        t = math.sqrt(u * u + v * v) / math.sqrt(2.0)
        t = (t - 0.32) / 0.68
        if t <= 0.0:
            return (0.0, 0.0, 0.0, 0.0)
        t = min(1.0, t)
        return (col[0], col[1], col[2], 0.82 * t * t * (3 - 2 * t))
    img.fill_fn(fn)
    return img


# ---------------------------------------------------------------------------------------
# Logo: SKYCLIMB in chunky rounded strokes

LOGO_H = 150.0
LOGO_R = 20.0


def letter(ch, x, y):
    """Primitives of one letter whose stroke centre-lines fill the box from (x, y), height
    LOGO_H; returns (prims, advance)."""
    R, H = LOGO_R, LOGO_H
    t, b = y + R, y + H - R          # top and bottom centre lines
    m = (t + b) * 0.5
    if ch == 'S':
        rr = (b - t) * 0.25
        e = 7.0
        cx = x + R + rr + e
        w = 2 * (rr + e) + 2 * R
        return [Arc(cx - e, t + rr, rr, rad(90), rad(270), R), Seg(cx - e, t, cx + e, t, R),
                Arc(cx + e, t + rr, rr, rad(270), rad(310), R), Seg(cx - e, m, cx + e, m, R),
                Arc(cx + e, b - rr, rr, rad(-90), rad(90), R), Seg(cx + e, b, cx - e, b, R),
                Arc(cx - e, b - rr, rr, rad(90), rad(130), R)], w
    if ch == 'K':
        w = 92
        return [Seg(x + R, t, x + R, b, R), Seg(x + R + 6, m + 6, x + w - R, t, R), Seg(x + R + 14, m - 6, x + w - R, b, R)], w
    if ch == 'Y':
        w = 98
        cx = x + w * 0.5
        return [Seg(x + R, t, cx, m + 4, R), Seg(x + w - R, t, cx, m + 4, R), Seg(cx, m + 4, cx, b, R)], w
    if ch == 'C':
        rr = (b - t) * 0.5
        w = 2 * rr + 2 * R - 12
        return [Arc(x + R + rr, m, rr, rad(40), rad(320), R)], w
    if ch == 'L':
        w = 80
        return [Seg(x + R, t, x + R, b, R), Seg(x + R, b, x + w - R, b, R)], w
    if ch == 'I':
        return [Seg(x + R, t, x + R, b, R)], 2 * R
    if ch == 'M':
        w = 124
        return [Seg(x + R, b, x + R, t, R), Seg(x + R, t, x + w * 0.5, m + 10, R), Seg(x + w * 0.5, m + 10, x + w - R, t, R),
                Seg(x + w - R, t, x + w - R, b, R)], w
    if ch == 'B':
        rr1 = (m - t) * 0.5
        rr2 = (b - m) * 0.5
        w = 96
        xs = x + R
        bx1 = x + w - R - rr1 - 6
        bx2 = x + w - R - rr2
        return [Seg(xs, t, xs, b, R), Seg(xs, t, bx1, t, R), Seg(xs, m, bx2, m, R), Seg(xs, b, bx2, b, R),
                Arc(bx1, t + rr1, rr1, rad(-90), rad(90), R), Arc(bx2, m + rr2, rr2, rad(-90), rad(90), R)], w
    raise ValueError(ch)


def b_logo():
    w, h = 1000, 260
    img = Img(w, h)
    gap = 14
    words = [('SKY', hexc('#eaffff'), hexc('#44b4ff'), hexc('#1c5fd0')),
             ('CLIMB', hexc('#fff487'), hexc('#ffa51f'), hexc('#d0520a'))]
    total = sum(letter(ch, 0, 0)[1] for word, *_ in words for ch in word) + gap * 6 + 40
    x = (w - total) * 0.5
    y = 62.0
    groups = []
    for word, top, bottom, deep in words:
        prims = []
        for ch in word:
            p, adv = letter(ch, x, y)
            prims += p
            x += adv + gap
        x += 40 - gap
        groups.append((prims, top, bottom, deep))

    # a snowy peak behind the letters and clouds at the edges
    mountain = field(w, h, Poly([(300, 200), (470, 22), (530, 70), (580, 34), (720, 200)], r=10), margin=14)
    img.paint(mountain, OUTLINE, grow=8)
    img.paint(mountain, VGrad(22, 200, hexc('#7fb8ff'), hexc('#3c6fd6')))
    snow = field(w, h, Poly([(470, 22), (516, 70), (498, 64), (484, 78), (468, 62), (448, 74), (430, 64)], r=6),
                 Poly([(580, 34), (612, 62), (596, 58), (584, 68), (570, 56), (556, 64)], r=5), margin=10)
    img.paint(snow, VGrad(20, 80, WHITE, hexc('#dcecff')))

    # clouds peek out from behind the letters
    cloud = Field(w, h, margin=16)
    cloud.smooth_add(10, Circle(58, 48, 16), Circle(86, 36, 22), Circle(116, 48, 16), Box(42, 46, 132, 64, 9))
    cloud.smooth_add(10, Circle(880, 48, 16), Circle(906, 36, 22), Circle(934, 48, 16), Box(864, 46, 952, 64, 9))
    img.paint(cloud, OUTLINE, grow=7)
    img.paint(cloud, VGrad(10, 230, WHITE, hexc('#cfe6ff')))

    letters = Field(w, h, margin=26)
    for prims, *_ in groups:
        letters.add(prims)
    depth = 12
    sil = Field(w, h, margin=26).merge(letters).merge(letters, 0, depth)
    img.paint(sil, SHADOW, grow=12, dy=8, soft=8, alpha=0.45)
    img.paint(sil, OUTLINE, grow=11)
    for prims, top, bottom, deep in groups:
        g = field(w, h, prims, margin=20)
        ext = Field(w, h, margin=20).merge(g, 0, depth)
        img.paint(ext, deep)
        img.paint(Field(w, h, margin=20).merge(g, 0, depth // 2), deep)
        img.paint(g, VGrad(y, y + LOGO_H, top, bottom))
        img.paint(g, VGrad(y - 4, y + LOGO_H * 0.5, with_alpha(WHITE, 0.6), with_alpha(WHITE, 0.0)), grow=-7)
    return img


# ---------------------------------------------------------------------------------------
# The set

GLYPHS = [
    ('IconPlay', g_play, 'triangle: play, resume'),
    ('IconPause', g_pause, 'two bars: pause (HUD)'),
    ('IconHome', g_home, 'house: back to the main menu'),
    ('IconRestart', g_restart, 'circular arrow: restart, retry'),
    ('IconSettings', g_settings, 'gear: settings'),
    ('IconClose', g_close, 'X: close a panel'),
    ('IconNext', g_next, 'arrow right: next, continue'),
    ('IconShop', g_shop, 'shopping bag: shop'),
    ('IconUpgrade', g_upgrade, 'double chevron up: stat upgrades'),
    ('IconOutfit', g_outfit, 'T-shirt: outfits'),
    ('IconDaily', g_daily, 'gift box: daily reward'),
    ('IconMusic', g_music, 'beamed notes: music switch'),
    ('IconSound', g_sound, 'speaker with waves: sound switch'),
    ('IconHaptic', g_haptic, 'phone with vibration marks: vibration switch'),
    ('IconPrivacy', g_privacy, 'shield with a lock: privacy policy'),
    ('IconConsent', g_consent, 'open hand with a tick badge: consent / privacy options'),
    ('IconJump', g_jump, 'up arrow over a bar: jump button'),
    ('IconLever', g_lever, 'lever on a base: lever action button'),
    ('IconZipline', g_zipline, 'pulley and handle on a cable: zipline button'),
    ('IconJetpack', g_jetpack, 'twin tanks with flames: jetpack power-up'),
    ('IconPogo', g_pogo, 'pogo stick: pogo-stick power-up'),
    ('IconHeight', g_height, 'flag on a peak: height readout'),
    ('IconClock', g_clock, 'clock face: timers'),
    ('IconStamina', g_stamina, 'lightning bolt: stamina'),
    ('IconCheck', g_check, 'tick: done, owned, selected'),
    ('IconLock', g_lock, 'padlock: locked item'),
]

COLOURED = [
    ('IconCoin', c_coin, 'gold coin with an embossed star: coins'),
    ('IconSkipIt', c_skipit, 'teal-to-purple ticket with a fast-forward mark: skip-its'),
    ('IconAd', c_ad, 'orange video screen with play and AD: watch an advert'),
    ('IconStar', c_star, 'gold star: star earned'),
    ('IconStarEmpty', c_star_empty, 'grey star: star not earned'),
    ('IconTrophy', c_trophy, 'gold cup: game complete'),
    ('IconHeart', c_heart, 'red heart: revive'),
    ('IconSkull', c_skull, 'skull and crossbones: level-failed title'),
    ('IconRateStar', c_rate_star, 'star with sparkles: rate the game'),
]

CLUES = [
    ('Clue0', clue_compass, 'compass: clue panel'), ('Clue1', clue_map, 'map scroll: clue panel'),
    ('Clue2', clue_key, 'old key: clue panel'), ('Clue3', clue_lantern, 'lantern: clue panel'),
    ('Clue4', clue_crown, 'crown: clue panel'),
]

BACKGROUNDS = [
    ('PanelBG', b_panel, 'panel background: navy to indigo, light border, radius 56', 'opaque'),
    ('PanelHeader', b_header, 'gold ribbon banner behind a panel title', 'opaque'),
] + [('Button' + c, (lambda c=c: b_button(c)), c.lower() + ' pill button with a pressable lip', 'opaque')
     for c in BUTTONS] + [
    ('ButtonRound', lambda: b_round(*BUTTONS['Blue']), 'round blue icon button', 'opaque'),
    ('ButtonRoundOrange', lambda: b_round(*BUTTONS['Orange']), 'round orange icon button', 'opaque'),
    ('ButtonSquare', b_square, 'rounded square blue tile button', 'opaque'),
    ('Pill', b_pill, 'dark translucent counter background (coins, skip-its, height)', 'translucent'),
    ('BarBG', lambda: b_bar_bg(700, 44, 3.0), 'progress / stamina bar track with a light border', 'translucent'),
    ('BarFill', lambda: b_bar_fill(700, 44, '#fff27a', '#ffa61a', 4),
     'progress / stamina bar fill, drawn as a horizontally filled image over BarBG', 'opaque'),
    ('SliderBG', lambda: b_bar_bg(600, 28, 2.0), 'settings slider track', 'translucent'),
    ('SliderFill', lambda: b_bar_fill(600, 28, '#8fe8ff', '#2b9cf0', 3), 'settings slider fill', 'opaque'),
    ('SliderKnob', b_knob, 'slider knob: white disc with a shadow', 'opaque'),
    ('ToggleOn', lambda: b_toggle(True), 'switch on: green track, knob right', 'opaque'),
    ('ToggleOff', lambda: b_toggle(False), 'switch off: grey track, knob left', 'opaque'),
    ('Glow', b_glow, 'soft radial white glow for effects (tint it)', 'glow'),
    ('Vignette', b_vignette, 'dark edges, clear centre: stretched over the screen behind panels', 'vignette'),
    ('Logo', b_logo, 'SKYCLIMB title with a peak and clouds: main menu', 'icon'),
]


def alpha_extent(img, level=0.5):
    """Bounding box (x0, y0, x1, y1) of the pixels at least `level` opaque."""
    px, w = img.px, img.w
    xs, ys = [], []
    for y in range(img.h):
        row = [x for x in range(w) if px[(y * w + x) * 4 + 3] >= level]
        if row:
            xs += (row[0], row[-1] + 1)
            ys.append(y)
    if not ys:
        return 0, 0, img.w, img.h
    return min(xs), ys[0], max(xs), ys[-1] + 1


def fitted(build):
    """Draws an icon, then again scaled down (never up) and centred so that its outline
    keeps clear of the edges and its shadow fits below it. A first drawing that runs
    off the edges measures short, so the fit repeats until it holds."""
    XF[:] = [1.0, 0.0, 0.0]
    try:
        for _ in range(4):
            img = build()
            x0, y0, x1, y1 = alpha_extent(img)
            sx0, sy0, sx1, sy1 = 7, 5, img.w - 7, img.h - 12
            k = min(1.0, (sx1 - sx0) / (x1 - x0), (sy1 - sy0) / (y1 - y0))
            tx = (sx0 + sx1) * 0.5 - (x0 + x1) * 0.5 * k
            ty = (sy0 + sy1) * 0.5 - (y0 + y1) * 0.5 * k
            if k > 0.995 and abs(tx) < 0.5 and abs(ty) < 0.5:
                break
            XF[:] = [XF[0] * k, XF[1] * k + tx, XF[2] * k + ty]
        return img
    finally:
        XF[:] = [1.0, 0.0, 0.0]


def all_items():
    """(name, builder, purpose, alpha kind) for every image."""
    items = [(n, (lambda f=f: fitted(f)), p, 'glyph') for n, f, p in GLYPHS]
    items += [(n, (lambda f=f: fitted(f)), p, 'icon') for n, f, p in COLOURED + CLUES]
    items += BACKGROUNDS
    return items


ALPHA_KINDS = {
    'glyph': 'white glyph with a dark outline; clear edges (nothing clipped)',
    'icon': 'coloured shape; clear edges (nothing clipped)',
    'opaque': 'clear corners, opaque centre',
    'translucent': 'clear corners, centre alpha about 0.55',
    'glow': 'clear corners, opaque centre fading out',
    'vignette': 'clear centre, dark translucent corners',
}


def readme(rows):
    lines = ['# UI art', '',
             'Drawn by `scripts/make_icons.py` (run it again after changing it; the output is',
             'deterministic). The engine finds a sprite by name as `assets/ui/<Name>.png`; one texture',
             'pixel is one canvas unit on the 1920x1080 reference canvas, and an image is stretched to',
             'its rectangle, so each background is drawn at the size it is used at.', '',
             'The alpha column says what `tests/engine/ui/IconSetTest.cpp` checks of each file:', '']
    for k, v in ALPHA_KINDS.items():
        lines.append('- `%s`: %s' % (k, v))
    lines += ['', '| File | Size | Alpha | Purpose |', '| --- | --- | --- | --- |']
    for name, w, h, kind, purpose in rows:
        lines.append('| `%s.png` | %dx%d | %s | %s |' % (name, w, h, kind, purpose))
    return '\n'.join(lines) + '\n'


# ---------------------------------------------------------------------------------------
# Contact sheet

def sheet(images, path):
    icons = [(n, im) for n, im, kind in images if kind in ('glyph', 'icon') and n != 'Logo']
    backs = [(n, im) for n, im, kind in images if kind not in ('glyph', 'icon') or n == 'Logo']
    cols, cell, small = 10, 168, 64
    band_h = ((len(icons) + cols - 1) // cols) * cell + 2 * small + 40
    W = cols * cell + 40
    # backgrounds at half size, packed into rows
    placed, x, y, row_h = [], 20, 0, 0
    halves = []
    for n, im in backs:
        s = im.scaled(max(1, im.w // 2), max(1, im.h // 2))
        if x + s.w > W - 20:
            x, y, row_h = 20, y + row_h + 20, 0
        placed.append((s, x, y))
        x += s.w + 20
        row_h = max(row_h, s.h)
        halves.append(s)
    backs_h = y + row_h + 40
    H = band_h * 2 + backs_h
    out = Img(W, H)
    bands = [(hexc('#e8f6ff'), hexc('#bfe3ff')), (hexc('#2a2f5e'), hexc('#12163a'))]
    smalls = [(n, im.scaled(48, 48)) for n, im in icons]
    for b, (c0, c1) in enumerate(bands):
        y0 = b * band_h
        out.fill_rows(VGrad(y0, y0 + band_h, c0, c1), y0, y0 + band_h)
        for i, (n, im) in enumerate(icons):
            cx = 20 + (i % cols) * cell + (cell - im.w) // 2
            cy = y0 + 20 + (i // cols) * cell + (cell - im.h) // 2
            out.blit(im, cx, cy)
        sy = y0 + 20 + ((len(icons) + cols - 1) // cols) * cell
        per = (W - 40) // small
        for i, (n, im) in enumerate(smalls):
            out.blit(im, 20 + (i % per) * small + 8, sy + (i // per) * small + 8)
    y0 = band_h * 2
    out.fill_rows(VGrad(y0, H, hexc('#7fd0ff'), hexc('#ffb77a')), y0, H)
    for s, x, y in placed:
        out.blit(s, x, y0 + 20 + y)
    with open(path, 'wb') as fh:
        fh.write(out.png())


# ---------------------------------------------------------------------------------------

def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument('--out', default=os.path.join(root, 'assets', 'ui'))
    ap.add_argument('--sheet', help='also write a contact sheet of every image to this PNG')
    ap.add_argument('--only', nargs='*', help='draw only these names (no README)')
    args = ap.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    rows, images = [], []
    for name, build, purpose, kind in all_items():
        if args.only and name not in args.only:
            continue
        im = build()
        with open(os.path.join(args.out, name + '.png'), 'wb') as fh:
            fh.write(im.png())
        rows.append((name, im.w, im.h, kind, purpose))
        images.append((name, im, kind))
    if not args.only:
        with open(os.path.join(args.out, 'README.md'), 'w') as fh:
            fh.write(readme(rows))
    if args.sheet:
        sheet(images, args.sheet)


if __name__ == '__main__':
    main(sys.argv[1:])
