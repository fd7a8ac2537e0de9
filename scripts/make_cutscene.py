"""The opening cutscene's flight, fitted to the course: make_course.py calls
write_timeline() after laying the course, so the camera keeps clear of the platforms and
keeps them in the picture however the course changes.

The flight starts low in front of the start platform, spirals one and a quarter turns up
around the course's axis a few metres outside its widest platform, passes close over the
top platform and dives back down to end behind the start platform, looking at it (where
the player's camera takes over).
"""
import json
import math
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PREFAB = os.path.join(ROOT, "assets", "prefabs", "TimeLine.prefab.json")
CLEARANCE = 7.0  # metres outside the widest platform


def r3(v):
    return [round(float(x), 2) for x in v]


def waypoints(pieces, start, top):
    cx = sum(p.x for p in pieces) / len(pieces)
    cz = sum(p.z for p in pieces) / len(pieces)
    radius = max(math.hypot(p.x - cx, p.z - cz) + max(p.size[0], p.size[2]) / 2 for p in pieces) + CLEARANCE

    def around(angle, height, r=radius):
        return (cx + math.cos(angle) * r, height, cz + math.sin(angle) * r)

    away = math.atan2(start.z - cz, start.x - cx)  # from the axis towards the start
    ax, az = math.cos(away), math.sin(away)
    pts = [
        ((start.x + ax * 9 - az * 3, start.top + 1.2, start.z + az * 9 + ax * 3), (start.x, start.top + 0.5, start.z)),
        ((start.x + ax * 13 + az * 4, start.top + 4, start.z + az * 13 - ax * 4),
         (start.x * 0.6 + cx * 0.4, start.top + 3, start.z * 0.6 + cz * 0.4)),
    ]
    # Up the tower: one and a quarter turns from the start's side.
    turns, n = 1.25, 9
    h0, h1 = start.top + 8, top.top + 5
    for i in range(n):
        f = i / (n - 1)
        a = away - 0.6 - f * turns * 2 * math.pi
        h = h0 + (h1 - h0) * f
        pts.append((around(a, h), (cx, h - 4, cz)))
    # Close over the top platform, from the axis side.
    ta = math.atan2(top.z - cz, top.x - cx)
    tx, tz = math.cos(ta), math.sin(ta)
    # (looking a little below it: the last steps up to it stay in the picture)
    pts.append(((top.x - tx * 7, top.top + 9, top.z - tz * 7), (top.x, top.top - 6, top.z)))
    pts.append(((top.x + tx * 9, top.top + 7, top.z + tz * 9), (top.x * 0.5 + cx * 0.5, top.top - 6, top.z * 0.5 + cz * 0.5)))
    # Down the outside, back to the start.
    for f, h in ((0.33, top.top * 0.7), (0.66, top.top * 0.4)):
        a = ta + (away - ta) * f
        pts.append((around(a, h), (cx, h - 8, cz)))
    pts.append(((start.x + ax * 11, start.top + 6, start.z + az * 11), (start.x, start.top, start.z)))
    pts.append(((start.x + ax * 7, start.top + 3, start.z + az * 7), (start.x, start.top + 0.5, start.z)))
    return [{"position": r3(p), "lookAt": r3(l)} for p, l in pts]


def write_timeline(pieces, start, top, path=PREFAB):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    # The file opens with a comment block, then one JSON document.
    body_at = text.index("{")
    body = "\n".join(l for l in text[body_at:].splitlines() if not l.strip().startswith("//"))
    header, doc = text[:body_at], json.loads(body)
    wps = waypoints(pieces, start, top)
    camera = doc["objects"][0]["children"][0]
    camera["transform"]["position"] = wps[0]["position"]
    for c in camera["components"]:
        if c["type"] == "CutscenePath":
            c["waypoints"] = wps
    with open(path, "w", encoding="utf-8") as f:
        f.write(header)
        json.dump(doc, f, indent=1)
        f.write("\n")
