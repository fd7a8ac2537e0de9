#!/usr/bin/env python3
"""Paints the six-sided skies, the weather particle textures, and writes the texture,
material and environment-preset assets that use them.

Standard library only; deterministic. Writes:
  assets/data/skies/<Sky><Face>.png and .asset.json   (Sky: Day, Mid, Night, Storm;
                                                        Face: Front, Side, Up, Down)
  assets/data/weather/<Name>.png and .asset.json      (RainStreak, RainSplash, Snowflake, Leaf)
  assets/data/materials/ClearSky, StormSky, *Particle  (materials)
  assets/data/environment/<Preset>.asset.json          (Day, Mid, Night, Sunny, Rain, Snow, Windy)

    python3 scripts/make_skies.py
"""
import json
import math
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "assets", "data")
FACE = 256


def write_png(path, w, h, pixel):
    """pixel(x, y) -> (r, g, b, a) floats 0..1; y = 0 is the top row."""
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            r, g, b, a = pixel(x, y)
            raw += bytes(max(0, min(255, int(round(c * 255)))) for c in (r, g, b, a))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(len(a)))


def smooth(t):
    t = max(0.0, min(1.0, t))
    return t * t * (3 - 2 * t)


def hash2(ix, iy, seed):
    n = (ix * 374761393 + iy * 668265263 + seed * 2147483647) & 0xffffffff
    n = ((n ^ (n >> 13)) * 1274126177) & 0xffffffff
    return (n ^ (n >> 16)) / 0xffffffff


def noise(x, y, seed):
    """Value noise, tiling every 8 cells across a face."""
    ix, iy = int(math.floor(x)), int(math.floor(y))
    fx, fy = smooth(x - ix), smooth(y - iy)
    def h(a, b):
        return hash2(a % 8, b % 8, seed)
    top = h(ix, iy) + (h(ix + 1, iy) - h(ix, iy)) * fx
    bot = h(ix, iy + 1) + (h(ix + 1, iy + 1) - h(ix, iy + 1)) * fx
    return top + (bot - top) * fy


def clouds(u, v, seed, cover):
    n = noise(u * 4, v * 4, seed) * 0.55 + noise(u * 8, v * 8, seed + 1) * 0.3 + noise(u * 16, v * 16, seed + 2) * 0.15
    return smooth((n - (1 - cover)) / 0.25)


# Sky looks: zenith and horizon colours, cloud colour and cover, the sun's glow on the
# front face, stars.
SKIES = {
    "Day": dict(zenith=(0.22, 0.46, 0.88), horizon=(0.74, 0.85, 0.96), ground=(0.62, 0.70, 0.66),
                cloud=(1.0, 1.0, 1.0), cover=0.35, sun=(1.0, 0.96, 0.82), sun_at=(0.62, 0.30), sun_r=0.07, stars=0),
    "Mid": dict(zenith=(0.28, 0.27, 0.58), horizon=(0.98, 0.60, 0.36), ground=(0.45, 0.34, 0.32),
                cloud=(0.98, 0.70, 0.58), cover=0.4, sun=(1.0, 0.74, 0.40), sun_at=(0.45, 0.62), sun_r=0.09, stars=0),
    "Night": dict(zenith=(0.02, 0.03, 0.10), horizon=(0.10, 0.14, 0.28), ground=(0.05, 0.06, 0.10),
                  cloud=(0.16, 0.18, 0.28), cover=0.25, sun=(0.86, 0.90, 1.0), sun_at=(0.30, 0.25), sun_r=0.04,
                  stars=700),
    "Storm": dict(zenith=(0.28, 0.31, 0.36), horizon=(0.56, 0.59, 0.63), ground=(0.40, 0.43, 0.44),
                  cloud=(0.42, 0.44, 0.48), cover=0.75, sun=None, sun_at=(0.5, 0.3), sun_r=0.0, stars=0),
}


def sky_face(look, face, seed):
    z, hz, gr = look["zenith"], look["horizon"], look["ground"]
    stars = set()
    for i in range(look["stars"] if face in ("Up", "Front", "Side") else 0):
        stars.add((int(hash2(i, 1, seed) * FACE), int(hash2(i, 2, seed) * FACE * (1.0 if face == "Up" else 0.6))))

    def px(x, y):
        u, v = (x + 0.5) / FACE, (y + 0.5) / FACE
        if face == "Up":
            c = z
        elif face == "Down":
            c = mix(gr, hz, 0.35)
        else:
            # Top row: half way up the sky; bottom row: the horizon.
            c = mix(z, hz, smooth(v ** 1.6))
        if face != "Down":
            k = clouds(u, v, seed, look["cover"]) * (0.85 if face == "Up" else smooth(1.2 - v) * 0.9)
            c = mix(c, look["cloud"], k)
        if face == "Front" and look["sun"]:
            sx, sy = look["sun_at"]
            d = math.hypot(u - sx, v - sy)
            glow = math.exp(-d * d / (2 * (look["sun_r"] * 2.5) ** 2)) * 0.6
            disc = 1.0 if d < look["sun_r"] else 0.0
            c = mix(c, look["sun"], min(1.0, glow + disc))
        if (x, y) in stars:
            c = mix(c, (1, 1, 1), 0.55 + 0.4 * hash2(x, y, seed))
        return (c[0], c[1], c[2], 1.0)
    return px


def texture_asset(path, rel_png, comment, wrap="Clamp"):
    doc = {"type": "Texture2D", "file": rel_png, "wrapMode": wrap, "filterMode": "Bilinear"}
    with open(path, "w", encoding="utf-8") as f:
        f.write(f"// {comment} Made by scripts/make_skies.py.\n")
        json.dump(doc, f, indent=1)
        f.write("\n")


def write_json(path, doc, comment):
    with open(path, "w", encoding="utf-8") as f:
        f.write(f"// {comment} Made by scripts/make_skies.py.\n")
        json.dump(doc, f, indent=1)
        f.write("\n")


def faces_of(sky):
    side = f"@{sky}Side"
    return {"Front": f"@{sky}Front", "Back": side, "Left": side, "Right": side,
            "Up": f"@{sky}Up", "Down": f"@{sky}Down"}


def sky_material(sky):
    f = faces_of(sky)
    tex = [{"name": f"_{k}Tex", "value": v} for k, v in f.items()]
    tex += [{"name": f"_{k}Tex2", "value": v} for k, v in f.items()]
    return {"type": "Material", "shader": "Skybox/6 Sided Blend",
            "floats": [{"name": "_Blend", "value": 0.0}, {"name": "_Exposure", "value": 1.0}],
            "textures": tex}


# Presets: sky, fog (start, end, colour), sun (intensity, colour), ambient, reflection.
PRESETS = {
    "Day": ("Day", (40, 220, (0.72, 0.83, 0.94, 1)), (1.1, (1.0, 0.96, 0.88, 1)), 1.0, 0.5),
    "Mid": ("Mid", (30, 180, (0.88, 0.62, 0.50, 1)), (0.8, (1.0, 0.66, 0.42, 1)), 0.8, 0.4),
    "Night": ("Night", (20, 150, (0.09, 0.11, 0.20, 1)), (0.4, (0.62, 0.70, 1.0, 1)), 0.6, 0.2),
    "Sunny": ("Day", (40, 220, (0.72, 0.83, 0.94, 1)), (1.1, (1.0, 0.96, 0.88, 1)), 1.0, 0.5),
    "Rain": ("Storm", (12, 110, (0.50, 0.54, 0.58, 1)), (0.5, (0.80, 0.85, 0.90, 1)), 0.75, 0.3),
    "Snow": ("Storm", (8, 90, (0.86, 0.89, 0.93, 1)), (0.6, (0.90, 0.94, 1.0, 1)), 1.1, 0.4),
    "Windy": ("Storm", (25, 160, (0.74, 0.68, 0.54, 1)), (0.7, (1.0, 0.92, 0.78, 1)), 0.9, 0.35),
}


def particle_textures(out):
    """White shapes tinted by the particles' colours."""
    def streak(x, y):
        u, v = (x + 0.5) / 32 - 0.5, (y + 0.5) / 64
        a = max(0.0, 1 - abs(u) / 0.06) * smooth(v / 0.3) * smooth((1 - v) / 0.15)
        return (1, 1, 1, a)

    def splash(x, y):
        u, v = (x + 0.5) / 32 - 0.5, (y + 0.5) / 32 - 0.5
        r = math.hypot(u, v)
        a = max(0.0, 1 - abs(r - 0.32) / 0.08) * (0.6 + 0.4 * (v > 0))
        return (1, 1, 1, a)

    def flake(x, y):
        u, v = (x + 0.5) / 32 - 0.5, (y + 0.5) / 32 - 0.5
        r, ang = math.hypot(u, v), math.atan2(v, u)
        arms = max(0.0, 1 - abs(math.sin(3 * ang)) * r * 14) * (r < 0.45)
        core = max(0.0, 1 - r / 0.16)
        return (1, 1, 1, min(1.0, arms * 0.9 + core))

    def leaf(x, y):
        u, v = (x + 0.5) / 32 - 0.5, (y + 0.5) / 32 - 0.5
        # An ellipse along the diagonal with a darker vein.
        a_, b_ = (u + v) * 0.707, (u - v) * 0.707
        e = (a_ / 0.42) ** 2 + (b_ / 0.2) ** 2
        a = smooth((1 - e) / 0.15)
        shade = 0.75 if abs(b_) < 0.02 else 1.0
        return (shade, shade, shade, a)

    made = {"RainStreak": (32, 64, streak), "RainSplash": (32, 32, splash),
            "Snowflake": (32, 32, flake), "Leaf": (32, 32, leaf)}
    for name, (w, h, fn) in made.items():
        write_png(os.path.join(out, f"{name}.png"), w, h, fn)
        texture_asset(os.path.join(out, f"{name}.asset.json"), f"data/weather/{name}.png",
                      f"{name}: a white particle shape.")


def main():
    skies = os.path.join(DATA, "skies")
    weather = os.path.join(DATA, "weather")
    env = os.path.join(DATA, "environment")
    mats = os.path.join(DATA, "materials")
    for d in (skies, weather, env):
        os.makedirs(d, exist_ok=True)
    for i, (sky, look) in enumerate(SKIES.items()):
        for face in ("Front", "Side", "Up", "Down"):
            name = f"{sky}{face}"
            write_png(os.path.join(skies, f"{name}.png"), FACE, FACE, sky_face(look, face, 11 + i * 7))
            texture_asset(os.path.join(skies, f"{name}.asset.json"), f"data/skies/{name}.png",
                          f"The {sky.lower()} sky, {face.lower()} face.")
    write_json(os.path.join(mats, "ClearSky.asset.json"), sky_material("Day"), "The clear day sky.")
    write_json(os.path.join(mats, "StormSky.asset.json"), sky_material("Storm"), "The overcast sky of rain, snow and wind.")
    for name, (sky, fog, sun, ambient, refl) in PRESETS.items():
        f = faces_of(sky)
        doc = {"type": "EnviromentPreset",
               "SidedSkyboxPreset": {f"{k}Tex": v for k, v in f.items()},
               "FogPreset": {"FogStart": fog[0], "FogEnd": fog[1], "FogColor": list(fog[2])},
               "SunPreset": {"SunIntensity": sun[0], "SunColor": list(sun[1])},
               "LightningIntensityMultiplier": ambient, "ReflectionsIntensityMultiplier": refl}
        write_json(os.path.join(env, f"{name}.asset.json"), doc, f"The look \"{name}\".")
    particle_textures(weather)

    print(f"wrote {len(SKIES) * 4} sky faces, 4 particle textures, 2 sky materials, {len(PRESETS)} presets")


if __name__ == "__main__":
    main()
