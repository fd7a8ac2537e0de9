#!/usr/bin/env python3
"""Paints the lens-flare element images and the lens dirt, packs them into the two flare
atlases and writes the data the game reads: the element and atlas textures, the atlas
layouts (AtlasCreator_DocData) and one configurator per atlas
(LensFlareElementGroupConfigurator).

    python3 scripts/make_flare_textures.py

Images go to assets/textures/flares/, data assets to assets/data/flares/. Colours are
premultiplied on black: the flare shader adds them over the image."""
import json
import math
import os
import random
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TEX_DIR = os.path.join(ROOT, "assets", "textures", "flares")
DATA_DIR = os.path.join(ROOT, "assets", "data", "flares")
CELL = 128


class Image:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[0.0, 0.0, 0.0] for _ in range(w * h)]

    def add(self, x, y, c, k):
        p = self.px[y * self.w + x]
        p[0] += c[0] * k
        p[1] += c[1] * k
        p[2] += c[2] * k

    def paint(self, fn, colour):
        """fn(u, v) -> strength, u and v in -1..1 across the image (v up)."""
        for y in range(self.h):
            v = 1.0 - 2.0 * (y + 0.5) / self.h
            for x in range(self.w):
                u = 2.0 * (x + 0.5) / self.w - 1.0
                k = fn(u, v)
                if k > 0.0:
                    self.add(x, y, colour, k)

    def blit(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                self.px[(oy + y) * self.w + ox + x] = list(other.px[y * other.w + x])

    def png(self, path):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for x in range(self.w):
                r, g, b = (min(255, int(max(0.0, c) * 255.0 + 0.5)) for c in self.px[y * self.w + x])
                raw += bytes((r, g, b, max(r, g, b)))

        def chunk(tag, data):
            return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
            f.write(chunk(b"IEND", b""))


def smooth(t):
    t = max(0.0, min(1.0, t))
    return t * t * (3.0 - 2.0 * t)


# ---------------------------------------------------------------- elements

def glow(u, v):
    r = math.hypot(u, v)
    return max(0.0, 1.0 - r) ** 2.2 + 0.6 * math.exp(-r * r * 60.0)


def ring(u, v):
    r = math.hypot(u, v)
    return 0.9 * math.exp(-((r - 0.78) / 0.06) ** 2) + 0.08 * smooth(1.0 - r / 0.8)


def hexagon(u, v):
    a = math.atan2(v, u)
    r = math.hypot(u, v)
    sector = math.pi / 3.0
    edge = math.cos(sector / 2.0) / math.cos((a % sector) - sector / 2.0)  # hexagon radius at angle a
    d = r / (0.85 * edge)
    return 0.35 * smooth((1.0 - d) / 0.08) * (0.6 + 0.4 * d)


def streak(u, v):
    return math.exp(-(v / 0.035) ** 2) * max(0.0, 1.0 - abs(u)) ** 1.5 + 0.3 * math.exp(-(u * u + v * v) * 30.0)


def disc(u, v):
    r = math.hypot(u, v)
    return 0.45 * smooth((0.9 - r) / 0.25)


def star(u, v):
    r = math.hypot(u, v)
    a = math.atan2(v, u)
    spikes = abs(math.cos(a * 3.0)) ** 40 + 0.5 * abs(math.cos(a * 3.0 + math.pi / 2.0)) ** 60
    return spikes * max(0.0, 1.0 - r) ** 2 + 0.8 * math.exp(-r * r * 40.0)


def dirt_image(w, h, seed=17):
    """Smudges and rings of dust, strongest towards the corners, faint in the middle."""
    rnd = random.Random(seed)
    img = Image(w, h)
    blobs = []
    for _ in range(70):
        blobs.append((rnd.uniform(-1, 1), rnd.uniform(-1, 1), rnd.uniform(0.03, 0.16),
                      rnd.uniform(0.15, 0.55), rnd.random() < 0.25))
    tint = (1.0, 0.92, 0.8)
    for y in range(h):
        v = 1.0 - 2.0 * (y + 0.5) / h
        for x in range(w):
            u = 2.0 * (x + 0.5) / w - 1.0
            k = 0.0
            for bx, by, br, bs, hollow in blobs:
                d = math.hypot((u - bx) * w / h, v - by) / br
                if d >= 1.3:
                    continue
                k += bs * (math.exp(-((d - 0.85) / 0.12) ** 2) if hollow else smooth(1.0 - d))
            vignette = 0.35 + 0.65 * min(1.0, math.hypot(u, v))
            img.add(x, y, tint, min(1.0, k) * vignette * 0.5)
    return img


def element(fn, colour, w=CELL, h=CELL):
    img = Image(w, h)
    img.paint(fn, colour)
    return img


# name, painter, rectangle in cells (x, y from the top, w, h)
SUN_ELEMENTS = [
    ("FlareGlow", lambda: element(glow, (1.0, 0.93, 0.78)), (0, 0, 1, 1)),
    ("FlareRing", lambda: element(ring, (0.55, 0.8, 1.0)), (1, 0, 1, 1)),
    ("FlareHex", lambda: element(hexagon, (0.6, 1.0, 0.7)), (2, 0, 1, 1)),
    ("FlareStreak", lambda: element(streak, (0.75, 0.85, 1.0)), (3, 0, 1, 1)),
    ("FlareDisc", lambda: element(disc, (1.0, 0.6, 0.35)), (0, 1, 1, 1)),
    ("FlareStar", lambda: element(star, (1.0, 0.97, 0.9)), (1, 1, 1, 1)),
    ("LensDirt", lambda: dirt_image(2 * CELL, CELL), (2, 1, 2, 1)),
]
LAMP_ELEMENTS = [
    ("LampGlow", lambda: element(glow, (1.0, 0.75, 0.45)), (0, 0, 1, 1)),
    ("LampRing", lambda: element(ring, (1.0, 0.55, 0.3)), (1, 0, 1, 1)),
]

# How each element is drawn: intensity, offset weight (1 at the source, -1 mirrored through
# the centre), offsetScale (x, y shift; width, height at the quad plane in front of the
# camera, whose visible height is about 0.46 for the course camera).
SUN_ATTACH = {
    "FlareGlow": (1.0, 1.0, [0, 0, 0.16, 0.16]),
    "FlareStar": (0.7, 1.0, [0, 0, 0.14, 0.14]),
    "FlareStreak": (0.5, 1.0, [0, 0, 0.40, 0.05]),
    "FlareRing": (0.35, -0.4, [0, 0, 0.10, 0.10]),
    "FlareHex": (0.5, -0.8, [0, 0, 0.05, 0.05]),
    "FlareDisc": (0.45, 0.35, [0, 0, 0.035, 0.035]),
    "LensDirt": (1.0, 1.0, [0, 0, 1, 1]),
}
LAMP_ATTACH = {
    "LampGlow": (1.0, 1.0, [0, 0, 0.08, 0.08]),
    "LampRing": (0.35, -0.6, [0, 0, 0.05, 0.05]),
}


def write_json(path, obj, comment):
    with open(path, "w", encoding="utf-8") as f:
        f.write("// " + comment + " Written by scripts/make_flare_textures.py.\n")
        json.dump(obj, f, indent=1)
        f.write("\n")


def build_atlas(name, cells_x, cells_y, elements, attach, cfg):
    atlas = Image(cells_x * CELL, cells_y * CELL)
    infos = []
    for ename, paint, (cx, cy, cw, ch) in elements:
        img = paint()
        img.png(os.path.join(TEX_DIR, ename + ".png"))
        write_json(os.path.join(DATA_DIR, ename + ".asset.json"),
                   {"type": "Texture2D", "file": f"textures/flares/{ename}.png", "wrapMode": "Clamp"},
                   f"Flare element {ename}.")
        atlas.blit(img, cx * CELL, cy * CELL)
        infos.append({"rectInfo": {"x": cx / cells_x, "y": cy / cells_y, "width": cw / cells_x, "height": ch / cells_y},
                      "linkedTexture": "@" + ename})
    atlas.png(os.path.join(TEX_DIR, name + "Atlas.png"))
    write_json(os.path.join(DATA_DIR, name + "Atlas.asset.json"),
               {"type": "Texture2D", "file": f"textures/flares/{name}Atlas.png", "wrapMode": "Clamp"},
               f"The {name} flare atlas.")
    write_json(os.path.join(DATA_DIR, name + "AtlasLayout.asset.json"),
               {"type": "AtlasCreator_DocData", "resolution": {"x": atlas.w, "y": atlas.h},
                "imageElementInfoList": infos},
               f"Where each element of the {name} atlas sits (fractions, y from the top).")
    entries = []
    for ename, _, _ in elements:
        inten, weight, scale = attach[ename]
        entries.append({"elementName": ename, "intensity": inten, "offsetWeight": weight, "offsetScale": scale})
    cfg = dict(cfg)
    cfg.update({"type": "LensFlareElementGroupConfigurator", "atlasMainTexture": f"@{name}Atlas",
                "atlasDocData": f"@{name}AtlasLayout", "elementAttachInfoArray": entries})
    write_json(os.path.join(DATA_DIR, name + "Flares.asset.json"), cfg, f"How the {name} atlas's flares are drawn.")


def main():
    os.makedirs(TEX_DIR, exist_ok=True)
    os.makedirs(DATA_DIR, exist_ok=True)
    build_atlas("Sun", 4, 2, SUN_ELEMENTS, SUN_ATTACH,
                {"id": 0, "lensDirtyImageName": "LensDirt", "lensDirtyGlobalIntensityMultiple": 0.9,
                 "lensFlareGlobalIntensityMultiple": 1.0})
    build_atlas("Lamp", 2, 1, LAMP_ELEMENTS, LAMP_ATTACH,
                {"id": 1, "lensDirtyImageName": "", "lensFlareGlobalIntensityMultiple": 1.0})
    print("wrote", os.path.relpath(TEX_DIR, ROOT), "and", os.path.relpath(DATA_DIR, ROOT))


if __name__ == "__main__":
    main()
