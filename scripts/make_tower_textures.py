#!/usr/bin/env python3
"""Paints the tower's textures and writes their materials (standard library only):

  stone   grey blocks in courses with mortar joints and speckle (platforms, walls)
  metal   brushed steel plates with seams and rivets (lifts)
  wood    planks with grain and nail heads (ladders, bridges)
  panel   a painted panel with a bevelled border and scuffs (milestone platforms)

The PNGs go to assets/data/materials/tower/ with their Texture2D assets; the materials
(Tower*.asset.json in assets/data/materials/) tint them. Deterministic: the same run writes
the same bytes.

Usage: python3 scripts/make_tower_textures.py
"""
import json
import math
import os
import random

from make_skies import write_png

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MATERIALS = os.path.join(ROOT, "assets", "data", "materials")
TEXTURES = os.path.join(MATERIALS, "tower")
SIZE = 128


def clamp(v):
    return max(0.0, min(1.0, v))


def noise_table(seed, n=SIZE):
    rnd = random.Random(seed)
    return [[rnd.random() for _ in range(n)] for _ in range(n)]


def smooth(table, x, y, cell):
    """Value noise: the table sampled every `cell` pixels, bilinear, wrapping."""
    n = len(table)
    fx, fy = x / cell, y / cell
    x0, y0 = int(fx), int(fy)
    tx, ty = fx - x0, fy - y0
    g = n // cell if n // cell > 0 else 1

    def at(i, j):
        return table[(j % g) * cell % n][(i % g) * cell % n]

    a = at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx
    b = at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx
    return a * (1 - ty) + b * ty


def stone():
    speck, soft = noise_table(11), noise_table(12)
    rows = 4
    rh = SIZE // rows

    def px(x, y):
        row = y // rh
        bw = SIZE // 2
        off = (bw // 2) * (row % 2)
        bx = ((x + off) % SIZE) % bw
        by = y % rh
        joint = bx < 2 or by < 2
        block = ((x + off) % SIZE) // bw + row * 3
        tone = 0.78 + 0.1 * ((block * 37 % 7) / 7.0) + 0.12 * (smooth(soft, x, y, 16) - 0.5)
        tone += 0.08 * (speck[y][x] - 0.5)
        if joint:
            tone = 0.52 + 0.05 * speck[y][x]
        elif bx < 4 or by < 4:
            tone *= 1.06  # the block's lit edge
        return (clamp(tone), clamp(tone * 0.99), clamp(tone * 0.96), 1.0)
    return px


def metal():
    streak = noise_table(21)
    plate = SIZE // 2

    def px(x, y):
        tone = 0.74 + 0.08 * (streak[y][(x // 8) % SIZE] - 0.5) + 0.05 * (streak[y][x] - 0.5)
        px_, py_ = x % plate, y % plate
        if px_ < 2 or py_ < 2:
            tone = 0.45
        elif px_ < 3 or py_ < 3:
            tone = 0.9
        for rx, ry in ((8, 8), (plate - 8, 8), (8, plate - 8), (plate - 8, plate - 8)):
            d = math.hypot(px_ - rx, py_ - ry)
            if d < 3.2:
                tone = 0.95 - 0.12 * d
        return (clamp(tone * 0.98), clamp(tone), clamp(tone * 1.03), 1.0)
    return px


def wood():
    grain = noise_table(31)
    planks = 4
    pw = SIZE // planks

    def px(x, y):
        k = x // pw
        u = x % pw
        ring = math.sin((y * 0.11 + k * 1.7) + 3.0 * smooth(grain, x, y, 16)) * 0.5 + 0.5
        tone = 0.72 + 0.16 * ring + 0.06 * (grain[y][x] - 0.5) + 0.05 * ((k * 5 % 3) - 1)
        if u < 2:
            tone = 0.35
        for ny in (10, SIZE - 10):
            if math.hypot(u - pw / 2, y - ny) < 2.0:
                tone = 0.3
        return (clamp(tone), clamp(tone * 0.78), clamp(tone * 0.55), 1.0)
    return px


def panel():
    scuff = noise_table(41)

    def px(x, y):
        edge = min(x, y, SIZE - 1 - x, SIZE - 1 - y)
        tone = 0.92 + 0.04 * (smooth(scuff, x, y, 8) - 0.5)
        if edge < 3:
            tone = 0.6
        elif edge < 7:
            tone = 1.0 if (x < y) == (x < SIZE - 1 - y) else 0.8  # the bevel: lit top and left
        elif scuff[y][x] > 0.985:
            tone = 0.75
        inner = min(x, y, SIZE - 1 - x, SIZE - 1 - y)
        if 20 <= inner < 22:
            tone *= 0.88  # an inset line
        return (clamp(tone), clamp(tone), clamp(tone), 1.0)
    return px


TEXTURES_MADE = {"TowerStoneTex": stone, "TowerMetalTex": metal, "TowerWoodTex": wood, "TowerPanelTex": panel}

# Material -> (texture, tint, tiling of the texture on a face).
MATERIALS_MADE = {
    "TowerStoneA": ("TowerStoneTex", [0.70, 0.68, 0.64, 1], [1, 1]),
    "TowerStoneB": ("TowerStoneTex", [0.62, 0.64, 0.68, 1], [1, 1]),
    "TowerStoneC": ("TowerStoneTex", [0.74, 0.70, 0.60, 1], [1, 1]),
    "TowerBrick": ("TowerStoneTex", [0.72, 0.42, 0.34, 1], [2, 3]),
    "TowerMarble": ("TowerPanelTex", [0.98, 0.95, 0.86, 1], [1, 1]),
    "TowerPanelBlue": ("TowerPanelTex", [0.46, 0.62, 0.86, 1], [1, 1]),
    "TowerMetal": ("TowerMetalTex", [0.82, 0.86, 0.90, 1], [1, 1]),
    "TowerWood": ("TowerWoodTex", [0.95, 0.88, 0.78, 1], [1, 1]),
    "TowerTop": ("TowerPanelTex", [0.97, 0.95, 0.84, 1], [1, 1]),
    "TowerFar": (None, [0.56, 0.62, 0.72, 1], [1, 1]),  # far scenery: shading and fog only
}


def write_json(path, comment, doc):
    with open(path, "w", encoding="utf-8") as f:
        f.write(f"// {comment} Made by scripts/make_tower_textures.py.\n")
        json.dump(doc, f, indent=1)
        f.write("\n")


def main():
    os.makedirs(TEXTURES, exist_ok=True)
    for name, painter in TEXTURES_MADE.items():
        write_png(os.path.join(TEXTURES, name + ".png"), SIZE, SIZE, lambda x, y, p=painter(): p(x, SIZE - 1 - y))
        write_json(os.path.join(TEXTURES, name + ".asset.json"), f"The tower's {name[5:-3].lower()} texture.",
                   {"type": "Texture2D", "file": f"data/materials/tower/{name}.png", "wrapMode": "Repeat",
                    "filterMode": "Bilinear"})
    for name, (tex, tint, tiling) in MATERIALS_MADE.items():
        doc = {"type": "Material", "shader": "Standard", "colors": [{"name": "_Color", "value": tint}]}
        if tex:
            doc["vectors"] = [{"name": "_MainTex_ST", "value": [tiling[0], tiling[1], 0, 0]}]
            doc["textures"] = [{"name": "_MainTex", "value": f"@{tex}"}]
        write_json(os.path.join(MATERIALS, name + ".asset.json"), f"{name}: {tex or 'a plain colour'}" +
                   (" tinted." if tex else "."), doc)
    print(f"wrote {len(TEXTURES_MADE)} textures and {len(MATERIALS_MADE)} materials")


if __name__ == "__main__":
    main()
