#!/usr/bin/env python3
"""Places the power-ups on the course (make_course.py calls place(layout, objs)):

- jetpack points: on platforms further up each milestone's stretch, each with the
  small trigger that moves the jetpack's destination on when the player gets there (and a
  faint ring that goes with it); the power-up controller lists them per milestone;
- pick-ups (jetpacks, speed boosters, pogo sticks where the description puts them, on
  milestone platforms beside the way on), each with its countdown
  ring on the HUD; the game controller lists them (shown when "CanActivatePowerups" is 1);
- the shield's list: every contact-damage component of the course's hazards, found in
  the hazard prefabs the scene places.
"""
import json
import math
import os
import re

from make_ui import find

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PREFABS = os.path.join(ROOT, "assets", "prefabs")

# The jetpack points (per milestone, the platforms they stand on) and the pick-ups (prefab,
# the piece, where on it as (across, along) or beside the way) come from the tower's
# description: its "jetpack-point" and "pickup" lines.
SIDE = 1.55  # across a milestone platform from its centre (clear of its checkpoint)
RING_HEIGHT = 2.0  # the countdown ring's height over the pick-up


def r3(v):
    return [round(float(x), 3) for x in v]


def on_piece(p, across, along):
    right, forward = p.axes()
    return (p.x + right[0] * across + forward[0] * along, p.top, p.z + right[1] * across + forward[1] * along)


def beside_the_way(layout, p):
    """A spot on p's side away from the next piece of the course."""
    i = layout.pieces.index(p)
    nxt = layout.pieces[i + 1] if i + 1 < len(layout.pieces) else p
    right, _ = p.axes()
    toward = (nxt.x - p.x) * right[0] + (nxt.z - p.z) * right[1]
    return on_piece(p, -SIDE if toward > 0 else SIDE, 0.0)


def jetpack_point(pid, pos):
    return {"id": pid, "name": pid, "layer": "IgnoreLayer",
            "transform": {"position": r3((pos[0], pos[1] + 0.02, pos[2]))},
            "components": [{"type": "BoxCollider", "isTrigger": True, "center": [0, 1, 0], "size": [1.8, 2, 1.8]},
                           {"type": "HeldToCheckPoint"}],
            "children": [{"name": "Marker", "transform": {"position": [0, 0.03, 0], "scale": [0.9, 0.02, 0.9]},
                          "components": [{"type": "MeshFilter", "mesh": "@Cylinder"},
                                         {"type": "MeshRenderer", "materials": ["@BoosterGlow"]}]}]}


def ring(pid):
    """The countdown ring over pick-up `pid`, drawn on the HUD (hidden until it counts)."""
    rid = "Ring" + pid
    rt = {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0.5, 0.5],
          "anchoredPosition": [-10000, -10000], "sizeDelta": [130, 130]}
    track = {"name": "Track", "layer": "UI",
             "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
                             "sizeDelta": [0, 0]},
                            {"type": "Image", "sprite": "PickupRing", "color": [0.1, 0.12, 0.3, 0.55],
                             "raycastTarget": False}]}
    fill = {"id": rid + "Fill", "name": "Fill", "layer": "UI",
            "components": [{"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
                            "sizeDelta": [0, 0]},
                           {"type": "Image", "sprite": "PickupRing", "color": [1.0, 0.85, 0.25, 1],
                            "imageType": "Filled", "fillMethod": "Radial360", "fillOrigin": 2,
                            "fillAmount": 0, "raycastTarget": False}]}
    return {"id": rid, "name": rid, "layer": "UI", "active": False,
            "components": [rt, {"type": "PowerUpRing", "target": pid, "offset": [0, RING_HEIGHT, 0]}],
            "children": [track, fill]}


# ---------------------------------------------------------------- the shield's list

def load_prefab(name):
    with open(os.path.join(PREFABS, name + ".prefab.json"), encoding="utf-8") as f:
        text = re.sub(r"^\s*//.*$", "", f.read(), flags=re.M)
    return json.loads(text)["objects"][0]


def damage_paths(obj, path, out):
    """Reference paths of every object with an ObjectDamage below obj (obj at `path`)."""
    if obj.get("prefab"):
        base = path
        root = load_prefab(obj["prefab"])
        if any(c.get("type") == "ObjectDamage" for c in root.get("components", [])):
            out.append(base)
        for ch in root.get("children", []):
            damage_paths(ch, f"{base}/{ch.get('name', 'GameObject')}", out)
        for ch in obj.get("children", []):
            damage_paths(ch, f"{base}/{ch.get('name', 'GameObject')}", out)
        return
    if any(c.get("type") == "ObjectDamage" for c in obj.get("components", [])):
        out.append(path)
    for ch in obj.get("children", []):
        damage_paths(ch, ch["id"] if ch.get("id") else f"{path}/{ch.get('name', ch.get('id', 'GameObject'))}", out)


def all_damage(objs):
    out = []
    for o in objs:
        if o.get("id") == "Player":
            continue
        damage_paths(o, o.get("id") or o.get("name", "GameObject"), out)
    return out


# ---------------------------------------------------------------- placement


def place(layout, objs):
    damage = all_damage(objs)
    holder = {"id": "PowerUps", "name": "PowerUps", "children": []}
    entries = []
    for m, pieces in sorted(layout.tower.jetpack_points.items()):
        ids = []
        for k, p in enumerate(pieces):
            pid = f"JetpackPoint{m}_{k}"
            holder["children"].append(jetpack_point(pid, (p.x, p.top, p.z)))
            ids.append(pid)
        entries.append({"milestoneIndex": m, "checkPoints": ids})

    panel = find(objs, "GameplayPanel")
    pickup_ids = []
    numbers = {}
    for prefab, p, spot in layout.tower.pickups:
        numbers[prefab] = numbers.get(prefab, 0) + 1
        pid = f"{prefab}{numbers[prefab]}"
        pos = on_piece(p, *spot) if spot else beside_the_way(layout, p)
        holder["children"].append({
            "prefab": prefab, "id": pid, "name": pid, "layer": "IgnoreLayer",
            "transform": {"position": r3(pos), "rotation": r3([0, p.yaw, 0])},
            "components": [{"type": "Powerup", "fillParent": "Ring" + pid, "fillerImage": "Ring" + pid + "Fill"}]})
        panel.setdefault("children", []).insert(0, ring(pid))
        pickup_ids.append(pid)
    objs.append(holder)

    gc = find(objs, "GameController")["components"][0]
    gc.setdefault("powerups", []).extend(pickup_ids)
    pc = find(objs, "PowerUpController")["components"][0]
    pc["jetPackPowerUps"] = entries
    pc["allDamageAmongEnviornments"] = damage
