#!/usr/bin/env python3
"""Writes assets/data/CourseRoute.asset.json: the route the autoplay bot follows.

Called by scripts/make_course.py with the course's pieces (in climbing order) and the scene
objects it wrote, so the route is regenerated with the scene and always matches it.

The route holds every platform of the course (the centre of its top face, its size and
yaw) and a list of waypoints. Each waypoint is a move that ends on a platform, with a hint
that says how the bot makes it:
  Jump         run from `from` towards `position` and press jump at `takeoff`
  RunningJump  the same with a long run-up at full speed (a gap only a run clears)
  Climb        walk from `from` into the ladder, climb it, step off at `position`
  WaitFor      stand at `from` until the hazard `target` is at rest, then run to `position`
  Run          run to `position` on the same surface
  PressButton  stand at `from`, press `target` (an input button, or a HUD button's path) and
               wait to be carried to `position` (a lift, a lever)
  Zipline      stand at `from`, press `target`, ride the line and land at `position`
  TakePickup   from `from`, stand in the pick-up `target` at `position` until it is taken
               (passed by when the game does not show it), then go on from where it left
  Ride         stand at `from`, wait for the moving platform `target` to rest at this end,
               step onto it at `takeoff`, ride to its far end, step off to `position`
The mechanics (scripts/course_mechanics.py) are found by their objects: a moving platform
"Mover_<landing>", a lift "Lift_<landing>", a zipline "Zipline_<landing>", a lever
"Lever_<landing>" with its bridge, the pressure-stone "Gate" on the piece GateWalk ("Gate2"
on GateWalk2, ...) and the ladders "Ladder", "Ladder2", ...

Usage: python3 scripts/make_course.py   (writes the scene and this route)
"""
import json
import math
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "assets", "data", "CourseRoute.asset.json")

# Hazards the bot waits out: the prefab of each moving danger that rests between strikes.
RESTING_HAZARDS = {"SpikeTrap", "SteamHurdle", "HammerTrap", "FireTrap"}
# Pick-ups the bot takes on its way (when the game shows them): a jetpack carries it up the
# course; the others would change the reach its jumps are measured for.
TAKEN_PICKUPS = {"PickupJetpack"}
RUNNING_GAP = 2.0  # a gap wider than this needs the long run-up
TAKEOFF_MARGIN = 0.4  # the jump is pressed this far before the edge ...
RUNNING_TAKEOFF_MARGIN = 0.5  # ... and this far at full speed
LADDER_STANDOFF = 1.2  # where the bot stands before walking into a ladder
WAIT_SPOT = 1.0  # from the near end of a hazard platform
FAR_SPOT = 1.5  # from its far end
MIN_WAY_GAP = 0.08  # a step up closer than this to the edge the way leaves is a wall


def r3(v):
    return [round(float(x), 3) for x in v]


# ---------------------------------------------------------------- geometry

def axes(p):
    """Right and forward flat unit vectors of a piece (x across, z along)."""
    a = math.radians(p.yaw)
    return (math.cos(a), -math.sin(a)), (math.sin(a), math.cos(a))


def local(p, x, z):
    right, forward = axes(p)
    dx, dz = x - p.x, z - p.z
    return dx * right[0] + dz * right[1], dx * forward[0] + dz * forward[1]


def contains(p, x, z, margin=0.0):
    u, w = local(p, x, z)
    return abs(u) <= p.size[0] / 2 + margin and abs(w) <= p.size[2] / 2 + margin


def way_gap(p, here, d, leave):
    """How far past `leave` along d from `here` the line first stands over p's top."""
    s = leave
    while s < leave + 20.0:
        if contains(p, here[0] + d[0] * s, here[2] + d[1] * s):
            return s - leave
        s += 0.01
    return 1e9


def exit_distance(p, x, z, d):
    """How far from (x, z) along the flat unit direction d the line leaves p's top."""
    right, forward = axes(p)
    u, w = local(p, x, z)
    du = d[0] * right[0] + d[1] * right[1]
    dw = d[0] * forward[0] + d[1] * forward[1]
    best = 1e9
    for pos, vel, half in ((u, du, p.size[0] / 2), (w, dw, p.size[2] / 2)):
        if abs(vel) > 1e-9:
            best = min(best, ((half if vel > 0 else -half) - pos) / vel)
    return max(best, 0.0)


def unit(dx, dz):
    n = math.hypot(dx, dz)
    return (dx / n, dz / n) if n > 1e-9 else (0.0, 1.0)


def top_point(p):
    return (p.x, p.top, p.z)


def along(p, w):
    """The point of p's middle line `w` metres forward of its centre, on its top."""
    _, forward = axes(p)
    return (p.x + forward[0] * w, p.top, p.z + forward[1] * w)


def gap_between(a, b):
    d = unit(b.x - a.x, b.z - a.z)
    dist = math.hypot(b.x - a.x, b.z - a.z)
    back = (-d[0], -d[1])
    return dist - exit_distance(a, a.x, a.z, d) - exit_distance(b, b.x, b.z, back)


# ---------------------------------------------------------------- scene objects

def find_object(objects, oid):
    for o in objects:
        if o.get("id") == oid:
            return o
        found = find_object(o.get("children", []), oid)
        if found:
            return found
    return None


def ladders_of(objects):
    """(foot, facing, top exit) of each ladder in the scene ("Ladder", "Ladder2", ...)."""
    out, k = [], 1
    while True:
        found = ladder_of(objects, "Ladder" if k == 1 else f"Ladder{k}")
        if not found:
            return out
        out.append(found)
        k += 1


def ladder_of(objects, oid="Ladder"):
    """(foot, facing, top exit) of the ladder `oid` in the scene, or None."""
    ladder = find_object(objects, oid)
    if not ladder:
        return None
    t = ladder["transform"]
    yaw = t.get("rotation", [0, 0, 0])[1]
    a = math.radians(yaw)
    facing = (math.sin(a), math.cos(a))
    right = (math.cos(a), -math.sin(a))
    base = t["position"]
    exit_local = [0.0, 0.0, 0.0]
    for child in ladder.get("children", []):
        if child.get("name") == "TopExit":
            exit_local = child["transform"]["position"]
    top_exit = (base[0] + right[0] * exit_local[0] + facing[0] * exit_local[2],
                base[1] + exit_local[1],
                base[2] + right[1] * exit_local[0] + facing[1] * exit_local[2])
    return tuple(base), facing, top_exit


def hazards_on(objects, pieces):
    """Piece name -> id of the resting hazard standing on it."""
    out = {}
    holder = find_object(objects, "Hazards")
    for h in (holder or {}).get("children", []):
        if h.get("prefab") not in RESTING_HAZARDS:
            continue
        x, y, z = h["transform"]["position"]
        for p in pieces:
            if abs(p.top - y) < 0.05 and contains(p, x, z):
                out[p.name] = h["id"]
    return out


def pickups_on(objects, pieces):
    """Piece name -> (id, position) of the pick-up the bot takes there."""
    out = {}
    holder = find_object(objects, "PowerUps")
    for o in (holder or {}).get("children", []):
        if o.get("prefab") not in TAKEN_PICKUPS:
            continue
        x, y, z = o["transform"]["position"]
        for p in pieces:
            if abs(p.top - y) < 0.05 and contains(p, x, z):
                out[p.name] = (o["id"], (x, y, z))
    return out


# ---------------------------------------------------------------- the route

def waypoint(hint, platform, position, start=None, takeoff=None, target=""):
    w = {"hint": hint, "platform": platform.name, "position": r3(position)}
    if start is not None:
        w["from"] = r3(start)
    if takeoff is not None:
        w["takeoff"] = r3(takeoff)
    if target:
        w["target"] = target
    return w


def position_of(objects, oid):
    o = find_object(objects, oid)
    return tuple(o["transform"]["position"]) if o else None


def mechanic_waypoints(a, b, objects, here):
    """The waypoints of a move made by a mechanic from a to b, and where the bot stands
    after them; None when no mechanic makes this move."""
    interact = "Interact"  # the key that presses the HUD's action button that is up
    d = unit(b.x - a.x, b.z - a.z)
    edge = exit_distance(a, a.x, a.z, d)
    mover = find_object(objects, f"Mover_{b.name}")
    if mover:
        dock = mover["transform"]["position"]
        stand = (a.x + d[0] * (edge - 0.7), a.top, a.z + d[1] * (edge - 0.7))
        board = (dock[0], a.top, dock[2])
        return [waypoint("Ride", b, top_point(b), start=stand, takeoff=board, target=mover["id"])], top_point(b)
    cabin = position_of(objects, f"Lift_{b.name}")
    if cabin:
        inside = (cabin[0], a.top, cabin[2])
        up = (cabin[0], b.top, cabin[2])
        return [waypoint("PressButton", b, up, start=inside, target=interact),
                waypoint("Run", b, top_point(b), start=up)], top_point(b)
    start = position_of(objects, f"Zipline_{b.name}_Start")
    if start:
        end = position_of(objects, f"Zipline_{b.name}_End")
        return [waypoint("Zipline", b, end, start=(start[0], a.top, start[2]), target=interact)], end
    lever = position_of(objects, f"Lever_{b.name}")
    if lever:
        spot = (lever[0], a.top, lever[2])
        line = (a.x + d[0] * (edge - 0.6), a.top, a.z + d[1] * (edge - 0.6))
        return [waypoint("PressButton", a, spot, start=spot, target=interact),
                waypoint("Run", a, line, start=spot),
                waypoint("WaitFor", b, top_point(b), start=line, target=f"Lever_{b.name}")], top_point(b)
    return None


def gate_waypoints(b, objects, land):
    """On the gate's piece: to the stone, then through the gate once it stands open."""
    n = b.name[len("GateWalk"):]
    gate = find_object(objects, "Gate" + n)
    stone = find_object(objects, "GateStone" + n)
    if not gate or not stone:
        return None
    right, forward = axes(b)
    u, _, w = stone["transform"]["position"]
    on = (b.x + right[0] * u + forward[0] * w, b.top, b.z + right[1] * u + forward[1] * w)
    far = along(b, b.size[2] / 2 - FAR_SPOT)
    return [waypoint("Run", b, on, start=land), waypoint("WaitFor", b, far, start=on, target="Gate" + n)], far


def build_route(pieces, objects):
    ladders = ladders_of(objects)
    hazards = hazards_on(objects, pieces)
    pickups = pickups_on(objects, pieces)
    waypoints = []
    here = top_point(pieces[0])  # where the bot stands on the piece it leaves
    for a, b in zip(pieces, pieces[1:]):
        if a.name in pickups:
            pid, spot = pickups[a.name]
            waypoints.append(waypoint("TakePickup", a, spot, start=here, target=pid))
        made = mechanic_waypoints(a, b, objects, here)
        if made:
            waypoints += made[0]
            here = made[1]
            continue
        ladder = next((l for l in ladders if contains(a, l[0][0], l[0][2], 0.5) and contains(b, l[2][0], l[2][2])),
                      None)
        if ladder:
            foot, facing, top_exit = ladder
            # Back from the foot, but on the piece: a narrow piece takes a shorter stand-off.
            off = LADDER_STANDOFF
            while off > 0.45 and not contains(a, foot[0] - facing[0] * off, foot[2] - facing[1] * off, -0.3):
                off -= 0.05
            stand = (foot[0] - facing[0] * off, a.top, foot[2] - facing[1] * off)
            waypoints.append(waypoint("Climb", b, top_exit, start=stand))
            here = (top_exit[0], b.top, top_exit[2])
            continue
        running = gap_between(a, b) > RUNNING_GAP
        hazard = hazards.get(b.name)
        gated = b.name.startswith("GateWalk") and find_object(objects, "Gate" + b.name[len("GateWalk"):])
        if hazard or gated:
            # Land at the near end, wait there, cross to the far end.
            _, forward = axes(b)
            sign = 1.0 if (b.x - a.x) * forward[0] + (b.z - a.z) * forward[1] >= 0 else -1.0
            half = b.size[2] / 2
            land = along(b, -sign * (half - WAIT_SPOT))
            far = along(b, sign * (half - FAR_SPOT))
        else:
            land = far = top_point(b)
        d = unit(land[0] - here[0], land[2] - here[2])
        margin = RUNNING_TAKEOFF_MARGIN if running else TAKEOFF_MARGIN
        leave = exit_distance(a, here[0], here[2], d)
        reach = max(leave - margin, 0.0)
        takeoff = (here[0] + d[0] * reach, a.top, here[2] + d[1] * reach)
        if b.top - a.top > 0.3 and way_gap(b, here, d, leave) < MIN_WAY_GAP:
            # The way leaves the piece right at the next one's face (a turned hop laid
            # beside a long walk's corner): that is a wall to run into, not a hop.
            raise SystemExit(f"course_route: the way from {a.name} meets the face of {b.name} with no gap "
                             f"to jump; turn the hop after {a.name} less")
        waypoints.append(waypoint("RunningJump" if running else "Jump", b, land, start=here, takeoff=takeoff))
        if gated:
            more, far = gate_waypoints(b, objects, land)
            waypoints += more
        if hazard:
            waypoints.append(waypoint("WaitFor", b, far, start=land, target=hazard))
        here = far
    platforms = [{"name": p.name, "top": r3(top_point(p)), "size": r3(p.size), "yaw": round(p.yaw % 360.0, 3)}
                 for p in pieces]
    return {"type": "CourseRoute", "scene": "game", "entry": pieces[0].name, "ground": 0.0,
            "platforms": platforms, "waypoints": waypoints}


def write_route(pieces, objects, out=OUT):
    route = build_route(pieces, objects)
    # One platform or waypoint a line, so a change of the course reads well in a diff.
    head = {k: v for k, v in route.items() if k not in ("platforms", "waypoints")}
    lines = [json.dumps(head)[:-1] + ","]
    for key in ("platforms", "waypoints"):
        items = [" " + json.dumps(item) for item in route[key]]
        lines.append(f' "{key}": [\n' + ",\n".join(items) + "\n ]" + ("," if key == "platforms" else ""))
    with open(out, "w", encoding="utf-8") as f:
        f.write("// Generated by scripts/course_route.py (run by make_course.py); the autoplay bot's route.\n")
        f.write("\n".join(lines) + "\n}\n")
    print(f"wrote {os.path.relpath(out, ROOT)} ({len(route['waypoints'])} waypoints)")
    return route
