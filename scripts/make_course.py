#!/usr/bin/env python3
"""Writes assets/scenes/game.scene.json: the game scene with the climbing course.

The course is a chain of platforms winding upwards in three milestones:
  1. a staircase of hops from the start platform to the first milestone (about 13 m);
  2. a ladder up a wall block, a long runway and a gap only a running jump clears,
     then hops up to the second milestone (about 26 m);
  3. more hops of mixed sizes, a lookout ledge over a drop that kills by fall damage,
     and the top platform with the last milestone (about 40 m).

Hazards sit on long flat platforms of their own, each with room to wait on either side
of the danger: floor spikes and steam vents on the way to milestone 1, a hammer on the
way to milestone 2 and a block hanging over the gap, a fire grate on the way to the top.
A ball toss stands beside the start. Milestone 2 is a clue milestone. Stairs lead up to the
start platform from the grass, so a short fall costs a few seconds, not a long walk.

Every move of the route is checked against the level-0 character's reach (REACH below): a
hop or gap may need at most 80 % of what that character jumps with the run-up its platform
leaves, unless it is marked hard; the ladder must stand on the platform below the wall and
reach the top. The route (take-off block, landing block, kind and the run-up start) goes
into the scene as the children of "CourseRoute", for the jump trials of
tests/game/course/CourseJumpsTest.cpp, which write docs/course-report.md.

Each piece is placed from the previous one along a heading that turns a little per
piece, with the gap measured along that heading between the edges the line from centre to
centre crosses (the way a player runs and jumps).

Usage: python3 scripts/make_course.py [output]   (standard library only)
"""
import json
import math
import os
import sys

import course_description
import make_cutscene
import make_ui

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "assets", "scenes", "game.scene.json")

# Textured materials of scripts/make_tower_textures.py.
PLATFORM_MATERIALS = ["TowerStoneA", "TowerStoneB", "TowerStoneC"]
TOP_TRIM = "TowerTop"  # a light panel over every block's top face: tops read apart from sides
WALL_MATERIAL = "TowerBrick"
MILESTONE_MATERIAL = "TowerMarble"
HAZARD_MATERIAL = "TowerPanelBlue"  # the platforms of hazards and the gate: painted panels
TRIM_DEPTH = 0.08
MAX_SHARE = 0.8  # of the reach a move not marked hard may need
RUN_UP_MAX = 3.0  # the run-up a player takes before an ordinary hop
HAZARD_PLATFORM = (3.0, 1.0, 7.0)  # deep enough to hide retracted spikes
# After which step of its stretch each hazard platform comes.
KILL_DROP_MIN = 25.0  # fall damage kills beyond 21 m; keep a margin
GAP_WIDTH = 3.6  # between the runway and the landing: only a running jump clears it
GROUND_MARGIN = 45.0  # the ground reaches this far beyond the course's farthest piece
BLOCK_HANG = 5.6  # the falling block's centre over the runway (FallingBlock.prefab.json)
# The course's mechanics (scripts/course_mechanics.py places what moves on them). Moves that
# are rides ("ride" on a moving platform, "lift", "zipline", "lever" over its bridge) are
# not jumps: the jump trials leave them out and course_mechanics checks each its own way.
RIDE_GAP = 6.0  # edge to edge: the platform (2.4 m) shuttles over 3.6 m of it
RIDE_LANDING = (3.0, 0.6, 3.0)
GATE_PLATFORM = (4.0, 1.0, 8.0)
GATE_YAW = 0.0  # the wings open to world yaw 90, so the walk through runs along world z
ZIPLINE_GAP, ZIPLINE_DROP = 9.0, 1.5
LIFT_GAP = 2.6  # the cabin (2.4 m) stands between the last step and the milestone
PIPE_SIZE = (1.4, 1.2, 5.0)
LEVER_LEDGE = (3.0, 0.6, 3.4)
LEVER_YAW = 90.0  # the bridge comes down to world yaw 90: it spans along world +x
BRIDGE_GAP = 4.6  # wider than any jump: the bridge is the way over
RIDES = ("ride", "lift", "zipline", "lever")

# The level-0 character's reach: (run-up m, rise m, widest gap m) cleared by a jump pressed
# at the edge, measured with the game's physics by tests/game/course/ReachTest.cpp (which
# prints the figures and fails when this table is more generous than the character).
# A run-up of 0 is a standing jump.
REACH = [
    (0.0, -0.50, 2.70), (0.0, 0.00, 2.60), (0.0, 0.50, 2.40), (0.0, 0.70, 2.30),
    (0.0, 0.90, 2.20), (0.0, 1.00, 2.10), (0.0, 1.10, 2.10), (0.0, 1.20, 2.00),
    (1.5, -0.50, 3.70), (1.5, 0.00, 3.60), (1.5, 0.50, 3.40), (1.5, 0.70, 3.20),
    (1.5, 0.90, 3.20), (1.5, 1.00, 3.10), (1.5, 1.10, 3.00), (1.5, 1.20, 3.00),
    (3.0, -0.50, 4.10), (3.0, 0.00, 3.30), (3.0, 0.50, 3.10), (3.0, 0.70, 3.60),
    (3.0, 0.90, 3.50), (3.0, 1.00, 3.40), (3.0, 1.10, 3.30), (3.0, 1.20, 3.30),
    (6.0, -0.50, 4.80), (6.0, 0.00, 4.60), (6.0, 0.50, 4.30), (6.0, 0.70, 4.10),
    (6.0, 0.90, 4.10), (6.0, 1.00, 4.00), (6.0, 1.10, 3.90), (6.0, 1.20, 3.80),
]


def r3(v):
    return [round(float(x), 3) for x in v]


def r5(v):
    return [round(float(x), 5) for x in v]


class Piece:
    """A box platform: centre of its top face, yaw in degrees, size (x across, y, z along)."""

    def __init__(self, name, x, top, z, yaw, size, material):
        self.name, self.x, self.top, self.z, self.yaw = name, x, top, z, yaw
        self.size, self.material = size, material

    def axes(self):
        a = math.radians(self.yaw)
        forward = (math.sin(a), math.cos(a))
        right = (math.cos(a), -math.sin(a))
        return right, forward

    def support(self, d):
        """Half extent of the box along the flat unit direction d."""
        right, forward = self.axes()
        return (abs(d[0] * right[0] + d[1] * right[1]) * self.size[0] / 2 +
                abs(d[0] * forward[0] + d[1] * forward[1]) * self.size[2] / 2)

    def exit(self, d):
        """Distance from the centre to where the line along d leaves the box: the edge a
        player runs at (the support reaches a corner when d is not along an axis)."""
        right, forward = self.axes()
        a = abs(d[0] * right[0] + d[1] * right[1])
        b = abs(d[0] * forward[0] + d[1] * forward[1])
        return min(self.size[0] / 2 / a if a > 1e-6 else 1e9, self.size[2] / 2 / b if b > 1e-6 else 1e9)

    def contains(self, x, z, margin=0.0):
        right, forward = self.axes()
        dx, dz = x - self.x, z - self.z
        u = dx * right[0] + dz * right[1]
        w = dx * forward[0] + dz * forward[1]
        return abs(u) <= self.size[0] / 2 + margin and abs(w) <= self.size[2] / 2 + margin

    def bottom(self):
        return self.top - self.size[1]


class Course:
    def __init__(self):
        self.pieces = []
        self.heading = 0.0
        self.moves = {}  # landing piece name -> "hop", "hard" or "ladder"

    def first(self, name, x, top, z, size, material="StoneA"):
        p = Piece(name, x, top, z, self.heading, size, material)
        self.pieces.append(p)
        return p

    def next(self, name, gap, rise, size, turn=0.0, material=None, align=True, move="hop"):
        prev = self.pieces[-1]
        self.moves[name] = move
        self.heading += turn
        h = math.radians(self.heading)
        d = (math.sin(h), math.cos(h))
        yaw = self.heading if align else prev.yaw
        probe = Piece(name, 0, 0, 0, yaw, size, "")
        dist = prev.exit(d) + gap + probe.exit(d)
        mat = material or PLATFORM_MATERIALS[len(self.pieces) % len(PLATFORM_MATERIALS)]
        p = Piece(name, prev.x + d[0] * dist, prev.top + rise, prev.z + d[1] * dist, yaw, size, mat)
        self.pieces.append(p)
        return p


# ---------------------------------------------------------------- the course

class Tower:
    """What the description builds besides the chain of pieces: the named pieces the rest of
    the scene is placed from, and per milestone its platform and what stands on the way."""

    def __init__(self, course):
        self.course = course
        self.start = None
        self.milestones = []        # (number, platform, clue name or None, weather)
        self.hazards = {}           # hazard platform name -> piece
        self.walls = []             # ladder walls, each climbed from the piece before it
        self.falling = []           # ladder walls with a falling block over the gap beyond
        self.gates = []             # gate pieces
        self.checkpoints = []       # (id, piece)
        self.zones = []             # (piece, weather): a weather zone on that piece
        self.pickups = []           # (prefab, piece, (across, along) or None)
        self.jetpack_points = {}    # milestone index -> pieces
        self.ledges = []            # pieces with a lookout over a deadly drop
        self.tosses = []            # (x, z, yaw) of extra ball tosses on the ground
        self.start_weather = "Sunny"


def build_course(moves=None):
    """The course from the tower's description (assets/data/tower.txt)."""
    moves = moves if moves is not None else course_description.load()
    c = Course()
    t = Tower(c)
    style = {"gaps": [1.0], "rises": [0.8], "sizes": [(2.6, 0.6, 2.4)], "turn": 28.0}
    counts = {}
    stretch = 1  # the milestone being climbed to
    step = 0     # hops made in this stretch

    def nth(base):
        counts[base] = counts.get(base, 0) + 1
        return counts[base]

    def numbered(base):
        n = nth(base)
        return base if n == 1 else f"{base}{n}"

    def facing(yaw):
        """The turn that points the next piece at the world yaw (the gate's wings and the
        lever's bridge open to fixed world poses)."""
        return (yaw - c.heading + 180.0) % 360.0 - 180.0

    def fail(m, reason):
        raise SystemExit(f"tower.txt:{m.line}: {reason}")

    for m in moves:
        w, o = m.word, m.opts
        if w == "start":
            t.start = c.first("StartPlatform", 0.0, 1.0, 0.0, (6.0, 1.0, 6.0))
            t.start_weather = o.get("weather", "Sunny")
        elif w == "style":
            style.update({k: v for k, v in o.items()})
        elif w in ("hop", "hops"):
            for _ in range(m.args.get("count", 1)):
                k = step
                c.next(f"Step{stretch}_{k:02d}", o.get("gap", style["gaps"][k % len(style["gaps"])]),
                       o.get("rise", style["rises"][k % len(style["rises"])]),
                       o.get("size", style["sizes"][k % len(style["sizes"])]),
                       turn=o.get("turn", style["turn"]), material=o.get("material"))
                step += 1
        elif w in HAZARD_WALKS:
            name = numbered(HAZARD_WALKS[w])
            t.hazards[name] = c.next(name, 1.0, 0.0, HAZARD_PLATFORM, turn=o.get("turn", 28), material=HAZARD_MATERIAL)
        elif w == "moving-platform":
            c.next(f"Ride{nth('Ride')}Landing", o.get("gap", RIDE_GAP), 0.0, RIDE_LANDING,
                   turn=o.get("turn", 28), move="ride")
        elif w == "gate":
            t.gates.append(c.next(numbered("GateWalk"), 1.0, 0.0, GATE_PLATFORM, turn=facing(GATE_YAW),
                                  material=HAZARD_MATERIAL))
        elif w == "ladder":
            h = m.args["height"]
            if h < 2.0:
                fail(m, "a ladder climbs at least 2 m")
            t.walls.append(c.next(numbered("LadderWall"), o.get("gap", -0.8), h, (3.0, h, o.get("length", 9.0)),
                                  turn=o.get("turn", 20), material=WALL_MATERIAL, move="ladder"))
        elif w == "falling-block":
            t.falling.append(t.walls[-1])
        elif w == "running-gap":
            c.next(numbered("GapLanding"), o.get("gap", GAP_WIDTH), o.get("rise", -0.5), o.get("size", (3.0, 0.6, 3.2)),
                   turn=o.get("turn", 0), move="hard")
        elif w == "zipline":
            c.next(numbered("ZiplineLanding"), o.get("gap", ZIPLINE_GAP), -o.get("drop", ZIPLINE_DROP),
                   (3.2, 0.6, 3.6), turn=o.get("turn", 20), move="zipline")
        elif w == "pipes":
            n = nth("Pipes")
            c.next(f"Pipe{2 * n - 1}", 0.9, 0.3, PIPE_SIZE, turn=30, material="PipeGreen")
            c.next(f"Pipe{2 * n}", 0.8, 0.3, PIPE_SIZE, turn=0, material="PipeGreen")
        elif w == "lever-bridge":
            n = nth("Lever")
            sfx = "" if n == 1 else str(n)
            c.next(f"LeverLedge{sfx}", 1.0, 0.0, LEVER_LEDGE, turn=facing(LEVER_YAW))
            c.next(f"BridgeLanding{sfx}", BRIDGE_GAP, 0.0, (3.0, 0.6, 3.0), turn=0, move="lever")
        elif w == "lift":
            if m.args["rise"] < 2.0:
                fail(m, "a lift rises at least 2 m")
            c.next(f"LiftLanding{nth('LiftLanding')}", LIFT_GAP, m.args["rise"], (4.0, 0.8, 4.0),
                   turn=o.get("turn", 28), move="lift")
        elif w == "milestone":
            n = m.args["number"]
            prev = c.pieces[-1]
            rise = o["to"] - prev.top if "to" in o else o.get("rise", 0.8)
            lift = o.get("lift", False)
            if lift and rise < 2.0:
                fail(m, "a lift rises at least 2 m")
            name = o.get("name", f"Milestone{n}Platform")
            p = c.next(name, o.get("gap", LIFT_GAP if lift else 1.0), rise, o.get("size", (4.5, 0.8, 4.5)),
                       turn=o.get("turn", 28), material=MILESTONE_MATERIAL, move="lift" if lift else "hop")
            t.milestones.append((n, p, o.get("clue"), o.get("weather", "Sunny")))
            stretch, step = n + 1, 0
        elif w == "checkpoint":
            p = c.pieces[-1]
            t.checkpoints.append((o.get("name", f"CheckPoint_{p.name}"), p))
        elif w == "weather":
            t.zones.append((c.pieces[-1], m.args["weather"]))
        elif w == "pickup":
            spot = (o["across"], o.get("along", 0.0)) if "across" in o else None
            t.pickups.append((m.args["kind"], c.pieces[-1], spot))
        elif w == "jetpack-point":
            t.jetpack_points.setdefault(stretch - 1, []).append(c.pieces[-1])
        elif w == "ledge":
            t.ledges.append(c.pieces[-1])
        elif w == "ball-toss":
            t.tosses.append((o.get("x", 0.0), o.get("z", 0.0), o.get("yaw", 0.0)))
    names = [p.name for p in c.pieces]
    dup = {n for n in names if names.count(n) > 1}
    if dup:
        raise SystemExit(f"tower.txt: the piece names {sorted(dup)} are made twice")
    return t


HAZARD_WALKS = {"spikes": "SpikeWalk", "steam": "SteamWalk", "hammer": "HammerWalk", "fire": "FireWalk"}
HAZARD_PREFABS = {"SpikeWalk": "SpikeTrap", "SteamWalk": "SteamHurdle", "HammerWalk": "HammerTrap",
                  "FireWalk": "FireTrap"}
HAZARD_HEADROOM = {"SpikeWalk": 1.5, "SteamWalk": 4.0, "HammerWalk": 3.5, "FireWalk": 3.0}


# ---------------------------------------------------------------- reach

def reach(run_up, rise):
    """Widest gap the level-0 character clears with this run-up onto this rise: the table's
    longest run-up not beyond it, and the lesser of the two rows at or above the rise (the
    measured figures wobble a little from row to row). 0 where no row is that high."""
    ups = sorted({r[0] for r in REACH if r[0] <= run_up + 1e-9})
    if not ups:
        return 0.0
    rows = sorted((r[1], r[2]) for r in REACH if r[0] == ups[-1])
    above = [g for h, g in rows if h >= rise - 1e-9][:2]
    return min(above) if above else 0.0


def hop_geometry(a, b):
    """Gap between a and b along the heading from a to b, the rise, the heading."""
    dx, dz = b.x - a.x, b.z - a.z
    dist = math.hypot(dx, dz)
    d = (dx / dist, dz / dist)
    return dist - a.exit(d) - b.exit(d), b.top - a.top, d


def run_up(a, d, hard):
    """The run-up a player takes on a towards d: the platform's depth less a margin, at most
    RUN_UP_MAX for an ordinary hop; on a hazard platform only the part past the hazard."""
    depth = 2 * a.exit(d) - 0.6
    if a.name.endswith("Walk"):
        depth = a.exit(d) - 1.2
    return max(0.0, depth if hard else min(depth, RUN_UP_MAX))


def route(c):
    """Every jump of the course in order: (from, to, kind, run-up start, heading, share)."""
    moves = []
    for a, b in zip(c.pieces, c.pieces[1:]):
        move = c.moves.get(b.name, "hop")
        if move == "ladder" or move in RIDES:
            continue
        gap, rise, d = hop_geometry(a, b)
        hard = move == "hard"
        up = run_up(a, d, hard)
        r = reach(up, rise)
        share = gap / r if r > 0 else float("inf")
        edge = (a.x + d[0] * a.exit(d), a.z + d[1] * a.exit(d))
        start = (edge[0] - d[0] * up, a.top, edge[1] - d[1] * up) if up > 0 else \
            (edge[0] - d[0] * 0.3, a.top, edge[1] - d[1] * 0.3)
        moves.append((a, b, "hard" if hard else "easy", start, math.degrees(math.atan2(d[0], d[1])), share))
    return moves


def check_route(c, moves, walls):
    for a, b, kind, _, _, share in moves:
        limit = 1.0 if kind == "hard" else MAX_SHARE
        if share > limit:
            gap, rise, _ = hop_geometry(a, b)
            raise SystemExit(f"make_course: {a.name} -> {b.name} ({gap:.2f} m gap, {rise:+.2f} m) needs "
                             f"{share * 100:.0f} % of the reach (at most {limit * 100:.0f} %)")
    # Each ladder stands on the top of the piece below its wall and climbs the whole wall.
    for wall in walls:
        below = c.pieces[c.pieces.index(wall) - 1]
        d = flat_dir(wall.yaw)
        face = wall.support(d)
        foot = (wall.x - d[0] * (face + 0.35), wall.z - d[1] * (face + 0.35))
        if not below.contains(foot[0], foot[1]) or wall.top - below.top < 2.0:
            raise SystemExit(f"make_course: the ladder of {wall.name} does not stand on {below.name}")


def gap_sill(start, first):
    """A sill filling the gap between the start platform and the first step, a step-up below
    the start's top: a hop that falls short drops a hand's width and walks back, instead of
    landing in a slot between the two blocks."""
    d = flat_dir(first.yaw)
    near = start.exit(d)
    far = math.hypot(first.x - start.x, first.z - start.z) - first.exit(d)
    depth = far - near
    top = start.top - 0.25
    mid = (near + far) / 2
    return Piece("StartSill", start.x + d[0] * mid, top, start.z + d[1] * mid, first.yaw,
                 (first.size[0], top, depth), "StoneB")


def foot_stairs(start):
    """Stairs from the grass up to the start platform on its back and right sides: three
    steps a walk climbs (the step-up takes 0.3 m)."""
    steps = []
    n = 3
    rise = start.top / (n + 1)
    for side, (ax, az) in (("Back", (0, -1)), ("Right", (1, 0))):
        for i in range(n):
            top = rise * (i + 1)
            out = start.size[0] / 2 + (n - i) * 0.7 - 0.35  # outer steps are lower
            size = (6.0, top, 0.7) if side == "Back" else (0.7, top, 6.0)
            x, z = start.x + ax * out, start.z + az * out
            steps.append(Piece(f"StartStairs{side}{i}", x, top, z, 0.0, size, "TowerWood"))
    return steps


# ---------------------------------------------------------------- scene objects

def mesh_box(name, pos, yaw, size, material, layer="Ground", collider=True, extra=None):
    comps = [{"type": "MeshFilter", "mesh": "@Cube"},
             {"type": "MeshRenderer", "materials": [f"@{material}"]}]
    if collider:
        comps.append({"type": "BoxCollider"})
    obj = {"name": name, "layer": layer,
           "transform": {"position": r3(pos), "rotation": r3([0, yaw, 0]), "scale": r3(size)},
           "components": comps}
    if extra:
        obj.update(extra)
    return obj


def platform_object(p):
    """The block, with a light band over its top face (drawn only: the block's collider is
    the walking surface)."""
    obj = mesh_box(p.name, (p.x, p.top - p.size[1] / 2, p.z), p.yaw, p.size, p.material)
    sx, sy, sz = p.size
    obj["children"] = [{
        "name": "Top", "layer": "Ground",
        # Local units of a tall block are metres over its height: three decimals would
        # round the band's 4 mm lift away and leave it level with the block's top.
        "transform": {"position": r5([0, 0.5 - TRIM_DEPTH / 2 / sy + 0.004 / sy, 0]),
                      "scale": r5([1 + 0.04 / sx, TRIM_DEPTH / sy, 1 + 0.04 / sz])},
        "components": [{"type": "MeshFilter", "mesh": "@Cube"},
                       {"type": "MeshRenderer", "materials": [f"@{TOP_TRIM}"]}]}]
    return obj


# A block whose underside is lower than a character is tall would leave a gap a fallen
# player walks into and sticks under; such blocks stand on a base down to the ground.
BASE_BELOW = 2.4


def base_object(p):
    h = p.bottom()
    if h <= 0.05 or h >= BASE_BELOW:
        return None
    return mesh_box(p.name + "Base", (p.x, h / 2, p.z), p.yaw, (p.size[0] - 0.12, h, p.size[2] - 0.12), "StoneBase")


def flat_dir(yaw):
    a = math.radians(yaw)
    return (math.sin(a), math.cos(a))


def checkpoint(cid, pos, yaw, milestone=0, is_static=False, is_clue=False):
    """A checkpoint trigger with its effect object (a glowing ring) as a child."""
    comp = {"type": "CheckPoint", "checkPointParticle": f"{cid}/Effect"}
    if milestone:
        comp.update({"IsMilestone": True, "MilestoneCount": milestone, "IsStatic": is_static})
    if is_clue:
        comp["IsClue"] = True
    return {"id": cid, "name": cid, "layer": "IgnoreLayer",
            "transform": {"position": r3(pos), "rotation": r3([0, yaw, 0])},
            "components": [{"type": "BoxCollider", "isTrigger": True, "center": [0, 1, 0], "size": [2.2, 2, 2.2]}, comp],
            "children": [{"name": "Effect",
                          "transform": {"position": [0, 0.05, 0], "scale": [1.6, 0.05, 1.6]},
                          "components": [{"type": "MeshFilter", "mesh": "@Cylinder"},
                                         {"type": "MeshRenderer", "materials": ["@CheckpointGlow"]}]}]}


def milestone_point(mid, p, cp_id, milestone, yaw, is_clue=False):
    """A milestone spawn point on platform p, holding its checkpoint as a child."""
    cp = checkpoint(cp_id, (0, 0, 0), 0, milestone, is_clue=is_clue)
    cp.pop("transform")
    return {"id": mid, "name": mid,
            "transform": {"position": r3((p.x, p.top, p.z)), "rotation": r3([0, yaw, 0])},
            "components": [{"type": "SaveCheckPointData", "checkPointData": f"{mid}/{cp_id}"}],
            "children": [cp]}


def ladder_objects(m1, wall, lid="Ladder", body_id="LadderBody"):
    """Ladder on the wall face towards m1 (the piece below): a trigger for the climber, the
    rails and rungs."""
    d = flat_dir(wall.yaw)  # from m1 towards the wall
    face = wall.support(d)
    fx, fz = wall.x - d[0] * face, wall.z - d[1] * face
    height = wall.top - m1.top
    base_y = m1.top
    trig_off = 0.35
    lx, lz = fx - d[0] * trig_off, fz - d[1] * trig_off
    ladder = {
        "id": lid, "name": lid, "layer": "Ladder",
        "transform": {"position": r3((lx, base_y, lz)), "rotation": r3([0, wall.yaw, 0])},
        "components": [
            {"type": "BoxCollider", "isTrigger": True, "center": r3([0, height / 2, 0.1]),
             "size": r3([1.2, height, 0.9])},
            {"type": "Ladder", "topExit": f"{lid}/TopExit", "climbSpeed": 1.6}],
        "children": [{"name": "TopExit", "transform": {"position": r3([0, height, trig_off + 0.9])}}]}
    rungs = []
    n = int(height / 0.4)
    for i in range(1, n):
        rungs.append({"name": f"Rung{i:02d}", "tag": "LadderStep", "layer": "Ladder",
                      "transform": {"position": r3([0, (i * 0.4 - height / 2) / height, -0.6]),
                                    "scale": r3([0.8 / 0.9, 0.05 / height, 0.6])},
                      "components": [{"type": "MeshFilter", "mesh": "@Cube"},
                                     {"type": "MeshRenderer", "materials": ["@TowerWood"]},
                                     {"type": "BoxCollider", "isTrigger": True}]})
    body = {"id": body_id, "name": body_id, "layer": "Ladder",
            "transform": {"position": r3((fx - d[0] * 0.05, base_y + height / 2, fz - d[1] * 0.05)),
                          "rotation": r3([0, wall.yaw, 0]), "scale": r3([0.9, height, 0.1])},
            "components": [{"type": "MeshFilter", "mesh": "@Cube"},
                           {"type": "MeshRenderer", "materials": ["@TowerWood"]},
                           {"type": "BoxCollider"}],
            "children": rungs}
    return ladder, body


def ladder_ids(k):
    """Ids of the k-th ladder (from 0) and its body."""
    return ("Ladder", "LadderBody") if k == 0 else (f"Ladder{k + 1}", f"LadderBody{k + 1}")


def ledge_object(p, lid="DropLedge"):
    """A lookout sticking out of platform p on the outer side of the climb."""
    right, forward = p.axes()
    outward = (-right[0], -right[1])  # the climb turns right, so outward is left
    length = 3.0
    off = p.size[0] / 2 + length / 2 - 0.1
    cx, cz = p.x + outward[0] * off, p.z + outward[1] * off
    obj = mesh_box(lid, (cx, p.top - 0.2, cz), p.yaw, (length, 0.4, 1.4), WALL_MATERIAL)
    obj["id"] = lid
    end = (p.x + outward[0] * (off + length / 2), p.z + outward[1] * (off + length / 2))
    return obj, end, outward


# ---------------------------------------------------------------- hazards

def on_top(p, along=0.0):
    """Point on the middle line of p's top face, `along` metres forward of its centre."""
    _, forward = p.axes()
    return (p.x + forward[0] * along, p.top, p.z + forward[1] * along)


def hazard_instance(prefab, hid, p, along=0.0, extra=None):
    """A hazard prefab standing on p's top face, facing along p."""
    obj = {"prefab": prefab, "id": hid, "name": hid,
           "transform": {"position": r3(on_top(p, along)), "rotation": r3([0, p.yaw, 0])}}
    if extra:
        obj.update(extra)
    return obj


def hazard_number(name):
    """1 for SpikeWalk, 2 for SpikeWalk2, ..."""
    tail = name[len(name.rstrip("0123456789")):]
    return int(tail) if tail else 1


def hazard_base(name):
    return name.rstrip("0123456789")


def hazard_objects(hazards, falling):
    out = []
    for name, p in hazards.items():
        prefab, n = HAZARD_PREFABS[hazard_base(name)], hazard_number(name)
        extra = None
        if prefab == "HammerTrap":
            # The hammer's impact pose is a world rotation: across the path, whatever the heading.
            extra = {"overrides": [{"path": "Pivot", "components": [
                {"type": "HammerDamageController", "targetRotation": r3([0, p.yaw, -90])}]}]}
        out.append(hazard_instance(prefab, f"{prefab}{n}", p, extra=extra))
    # Over the gap beyond each such wall: the prefab stands on the runway's far edge.
    for k, wall in enumerate(falling, 1):
        out.append(hazard_instance("FallingBlock", f"FallingBlock{k}", wall, along=wall.size[2] / 2))
    return out


def falling_block_point(wall):
    """Where the hanging block is, in the world: over the middle of the gap."""
    x, y, z = on_top(wall, wall.size[2] / 2 + GAP_WIDTH / 2)
    return x, y + BLOCK_HANG, z


def check_hazards(pieces, hazards, falling):
    """Hazard platforms are flat hops, and nothing of the course is under a falling block
    or in the way of the structures standing over the path."""
    for name, p in hazards.items():
        prev = pieces[pieces.index(p) - 1]
        if abs(p.top - prev.top) > 1e-6:
            raise SystemExit(f"make_course: {name} is not level with {prev.name}")
    for wall in falling:
        bx, by, bz = falling_block_point(wall)
        for q in pieces:
            if q.top < by and q.contains(bx, bz, 1.0):
                raise SystemExit(f"make_course: the falling block would land on {q.name}")
    # Head room over each hazard: points of its footprint (across, along) and the height of
    # what stands there; the crane of the block stands 7.3 m over the runway's far edge.
    crane = [(-1.25, -0.35), (-1.25, 2.2), (0.0, GAP_WIDTH / 2), (0.0, 0.0)]
    middle = [(u, w) for u in (-1.4, 0.0, 1.4) for w in (-1.0, 0.0, 1.0)]
    spots = [(p, 0.0, middle, HAZARD_HEADROOM[hazard_base(name)]) for name, p in hazards.items()]
    spots += [(wall, wall.size[2] / 2, crane, 7.6) for wall in falling]
    for host, along, points, height in spots:
        right, forward = host.axes()
        for u, w in points:
            x, _, z = on_top(host, along + w)
            x, z = x + right[0] * u, z + right[1] * u
            for q in pieces:
                if q is host or q.bottom() <= host.top or q.bottom() > host.top + height:
                    continue
                if q.contains(x, z, 0.3):
                    raise SystemExit(f"make_course: {q.name} is in the way over {host.name}")


def check_walls(pieces, walls):
    """Nothing of the course stands inside a tall block (a ladder's wall): the pieces are
    checked against each other by check_clearances, the walls here."""
    for wall in walls:
        for q in pieces:
            if q is wall or q.bottom() >= wall.top - 1e-6 or q.top <= wall.bottom() + 1e-6:
                continue
            overlap = any(wall.contains(q.x + dx * q.size[0] / 2, q.z + dz * q.size[2] / 2)
                          for dx in (-1, 0, 1) for dz in (-1, 0, 1)) or \
                any(q.contains(wall.x + dx * wall.size[0] / 2, wall.z + dz * wall.size[2] / 2)
                    for dx in (-1, 0, 1) for dz in (-1, 0, 1))
            if overlap:
                raise SystemExit(f"make_course: {q.name} runs into the wall {wall.name}")


SKYLINE_LAYER = "Water"  # a layer of its own, drawn out to the far plane (course_environment.py)


def ground(pieces):
    """The grass under the whole course, GROUND_MARGIN beyond its farthest piece on every side:
    a fall from anywhere, steered all the way down, lands on it (and ends in death) instead of
    going on through the void below."""
    lo_x = min(p.x - p.support((1, 0)) for p in pieces) - GROUND_MARGIN
    hi_x = max(p.x + p.support((1, 0)) for p in pieces) + GROUND_MARGIN
    lo_z = min(p.z - p.support((0, 1)) for p in pieces) - GROUND_MARGIN
    hi_z = max(p.z + p.support((0, 1)) for p in pieces) + GROUND_MARGIN
    # Whole metres, so a small change of the course leaves the ground alone.
    lo_x, lo_z, hi_x, hi_z = math.floor(lo_x), math.floor(lo_z), math.ceil(hi_x), math.ceil(hi_z)
    return mesh_box("Ground", ((lo_x + hi_x) / 2, -0.5, (lo_z + hi_z) / 2), 0, (hi_x - lo_x, 1, hi_z - lo_z), "Grass",
                    extra={"id": "Ground"})


def skyline(pieces):
    """Distant scenery round the tower, drawn only (no colliders): a plain out to the
    horizon, a ring of ridges and hills, and a few far-off spires. The fog turns it into
    hazy shapes against the sky."""
    cx = sum(p.x for p in pieces) / len(pieces)
    cz = sum(p.z for p in pieces) / len(pieces)
    rnd = __import__("random").Random(7)
    kids = [mesh_box("FarPlain", (cx, -0.9, cz), 0, (900, 1.0, 900), "Grass", layer=SKYLINE_LAYER, collider=False)]
    n = 16
    for i in range(n):
        a = 2 * math.pi * (i + rnd.uniform(-0.25, 0.25)) / n
        r = rnd.uniform(175, 230)
        x, z = cx + math.cos(a) * r, cz + math.sin(a) * r
        h = rnd.uniform(45, 95)
        w = rnd.uniform(60, 110)
        # A cube stood on its edge across the view: a ridge whose peak rises h above the plain.
        kids.append(mesh_box(f"Ridge{i:02d}", (x, 0.0, z), 0, (h * 1.414, h * 1.414, w), "TowerFar",
                             layer=SKYLINE_LAYER, collider=False))
        kids[-1]["transform"]["rotation"] = r3([0, math.degrees(-a) + 90, 45])
        if i % 2 == 0:
            hx, hz = cx + math.cos(a + 0.2) * (r - 40), cz + math.sin(a + 0.2) * (r - 40)
            hill = mesh_box(f"Hill{i:02d}", (hx, -4.0, hz), 0, (70, 24, 70), "Grass", layer=SKYLINE_LAYER,
                            collider=False)
            hill["components"][0]["mesh"] = "@Sphere"
            kids.append(hill)
    for i in range(5):
        a = 2 * math.pi * (i + 0.5) / 5 + 0.3
        r = rnd.uniform(140, 170)
        x, z = cx + math.cos(a) * r, cz + math.sin(a) * r
        h = rnd.uniform(70, 140)
        spire = mesh_box(f"Spire{i}", (x, h / 2, z), 0, (rnd.uniform(8, 14), h / 2, rnd.uniform(8, 14)), "TowerFar",
                         layer=SKYLINE_LAYER, collider=False)
        spire["components"][0]["mesh"] = "@Cylinder"
        kids.append(spire)
    return {"id": "Skyline", "name": "Skyline", "children": kids}


def start_beacon(start):
    """A tall pole with an orange banner on the start platform's back corner: from anywhere on
    the grass a fallen player sees where the climb starts (the stairs are on the back and the
    right sides)."""
    x, z = start.x - start.size[0] / 2 + 0.4, start.z - start.size[2] / 2 + 0.4
    pole_h = 7.0
    pole = mesh_box("StartBeaconPole", (x, start.top + pole_h / 2, z), 0, (0.14, pole_h, 0.14), "Wood",
                    layer="Default")
    banner = mesh_box("StartBeaconBanner", (x + 0.85, start.top + pole_h - 0.6, z), 0, (1.6, 1.0, 0.05),
                      "StartBanner", layer="Default", collider=False)
    return {"id": "StartBeacon", "name": "StartBeacon", "children": [pole, banner]}


def ball_toss(start):
    """The ball toss on the ground beside the start platform, throwing along its left side."""
    return {"prefab": "Projectile", "id": "BallToss", "name": "BallToss",
            "transform": {"position": r3((start.x - 5.0, 0.0, start.z - 3.5)), "rotation": [0, 0, 0]}}


def drop_below(pieces, x, z, from_y):
    """Height fallen from from_y at (x, z) to the highest surface below (the ground at 0)."""
    best = 0.0
    for q in pieces:
        if q.top < from_y - 0.01 and q.contains(x, z, 0.3):
            best = max(best, q.top)
    return from_y - best


def check_clearances(pieces, over=None):
    """Every piece keeps head room above lower pieces it overlaps (with `over`, the pieces of
    that list above those of the first)."""
    for a in (over if over is not None else pieces):
        for b in pieces:
            if a is b or b.top >= a.top:
                continue
            overlap = any(a.contains(b.x + dx, b.z + dz) for dx in (-1, 0, 1) for dz in (-1, 0, 1))
            if overlap and a.bottom() - b.top < 2.2 and a.top - b.top > 0.05:
                raise SystemExit(f"make_course: {a.name} leaves {a.bottom() - b.top:.2f} m above {b.name}")


COURSE_PARTS = ["course_mechanics", "course_powerups", "course_environment", "course_flares", "course_art"]


class CourseLayout:
    """What the course's parts are placed from: the chain of pieces (c.pieces, c.moves), the
    named pieces and the hazard platforms; by_name finds any piece."""

    def __init__(self, tower, stairs):
        c = tower.course
        self.tower, self.course, self.pieces, self.stairs = tower, c, c.pieces, stairs
        self.start, self.hazards = tower.start, tower.hazards
        self.milestones = [p for _, p, _, _ in tower.milestones]
        self.m1, self.m2, self.top = self.milestones[0], self.milestones[1], self.milestones[-1]
        self.wall, self.walls = tower.walls[0], tower.walls
        self.landing = self.by_name("GapLanding")
        self.steps3 = [p for p in c.pieces if p.name.startswith("Step3_")]

    def by_name(self, name):
        return next(p for p in self.pieces + self.stairs if p.name == name)


def milestone_ids(tower):
    """(spawn point id, checkpoint id, number, platform, clue, weather after it) of each
    milestone, the start's first."""
    out = [("Milestone0", "StartCheckPoint", 0, tower.start, None, tower.start_weather)]
    for n, p, clue, weather in tower.milestones:
        out.append((f"Milestone{n}", f"CheckPoint{n}", n, p, clue, weather))
    return out


def build_scene():
    tower = build_course()
    c, start, hazards, walls = tower.course, tower.start, tower.hazards, tower.walls
    top = tower.milestones[-1][1]
    pieces = c.pieces
    moves = route(c)
    check_route(c, moves, walls)
    stairs = foot_stairs(start)
    check_clearances([p for p in pieces if p not in walls])
    check_clearances(stairs, over=[p for p in pieces if p not in walls and p is not start])
    check_walls(pieces, walls)
    stairs.append(gap_sill(start, pieces[1]))  # in the gap beside the first step, under nothing
    check_hazards(pieces, hazards, tower.falling)
    make_cutscene.write_timeline(pieces, start, top)
    marks = milestone_ids(tower)

    objs = []
    # Managers.
    objs.append({"id": "GameController", "components": [{
        "type": "GameController",
        "MainCamera": "MainCamera",
        "PlayerCamera": "MainCamera",
        "playerTemplate": {"prefab": "Player"},
        "spawnPointFirstTime": "FirstTimeSpawn",
        "milestones": [m[0] for m in marks],
        "respawnTimer": 4,
        "destroyBodyAfterDead": True,  # no lifeless body left standing in a hazard
        "LightGameplay": "LightGameplay",
        "CollidersToDisable": [ladder_ids(k)[1] for k in range(len(walls))],
        "MaximumHeight": "MaximumHeight",
        "GroundHeight": "GroundHeight",
        "MainMenuCamera": "MenuCamera",
        "MainMenuPlayer": "MenuCharacter"}]})
    objs.append({"id": "SoundManager", "components": [
        {"type": "SoundManager", "Sounds": "@Sounds",
         "_BGAudioSource": {"ref": "SoundManager", "index": 1},
         "_FGAudioSource": {"ref": "SoundManager", "index": 2},
         "_VOAudioSource": {"ref": "SoundManager", "index": 3}},
        {"type": "AudioSource", "loop": True, "volume": 0.3},
        {"type": "AudioSource"},
        {"type": "AudioSource"}]})
    objs.append({"id": "ResourceManager", "components": [{"type": "ResourceManager"}]})

    # Camera, light, look.
    objs.append({"id": "MainCamera", "tag": "MainCamera",
                 "transform": {"position": r3((start.x, start.top + 2.5, start.z - 5)), "rotation": [12, 0, 0]},
                 "components": [
                     {"type": "Camera", "fieldOfView": 60, "nearClipPlane": 0.1, "farClipPlane": 400,
                      "clearFlags": "Skybox"},
                     {"type": "ThirdPersonCamera", "startState": "Default", "cameraStates": [
                         {"Name": "Default", "defaultDistance": 4.0, "height": 1.5, "right": 0.3, "fov": 60},
                         {"Name": "FirstTime", "defaultDistance": 7.0, "height": 2.5, "right": 0.0, "fov": 55,
                          "maxDistance": 9.0},
                         {"Name": "PowerUp", "defaultDistance": 5.0, "height": 1.8, "right": 0.0, "fov": 70,
                          "maxDistance": 8.0}]},
                     # G draws the game in grey.
                     {"type": "GrayscaleEffect", "grayscaleMaterial": "@Grayscale"},
                     {"type": "GrayscaleToggle", "grayscaleEffect": "MainCamera"}]})
    # The environment presets take their sun from the object of this name.
    objs.append({"id": "LightGameplay", "name": "Directional Light",
                 "transform": {"position": [0, 120, 0], "rotation": [50, -30, 0]},
                 "components": [{"type": "Light", "color": [1.0, 0.96, 0.88], "intensity": 1.1}]})
    objs.append({"id": "Look", "components": [{
        "type": "SceneRenderSettings", "skybox": "@DaySky", "fog": True, "fogMode": "Linear",
        "fogColor": [0.70, 0.80, 0.90, 1], "fogStartDistance": 40, "fogEndDistance": 220,
        "ambientLight": [0.45, 0.48, 0.56, 1], "ambientIntensity": 1.0, "reflectionIntensity": 0.5,
        "sun": "LightGameplay"}]})

    # Ground and markers.
    objs.append(ground(pieces + stairs))
    objs.append(skyline(pieces))
    objs.append({"id": "GroundHeight", "transform": {"position": [0, 0, 0]}})
    objs.append({"id": "MaximumHeight", "transform": {"position": r3((top.x, top.top, top.z))}})

    # The course.
    course = {"id": "Course", "children": [platform_object(p) for p in pieces + stairs]}
    course["children"] += [b for b in (base_object(p) for p in pieces + stairs) if b]
    for k, wall in enumerate(walls):
        course["children"] += list(ladder_objects(pieces[pieces.index(wall) - 1], wall, *ladder_ids(k)))
    drops = []
    for k, host in enumerate(tower.ledges):
        ledge, ledge_end, outward = ledge_object(host, "DropLedge" if k == 0 else f"DropLedge{k + 1}")
        course["children"].append(ledge)
        drop = drop_below(pieces, ledge_end[0] + outward[0] * 0.5, ledge_end[1] + outward[1] * 0.5, host.top)
        if drop < KILL_DROP_MIN:
            raise SystemExit(f"make_course: the drop beside the ledge on {host.name} is only {drop:.1f} m")
        drops.append(drop)
    drop = min(drops) if drops else 0.0
    objs.append(course)
    objs.append({"id": "CourseRoute", "name": "CourseRoute", "children": [
        {"name": f"{a.name}>{b.name}", "tag": kind,
         "transform": {"position": r3(startp), "rotation": r3([0, heading, 0])}}
        for a, b, kind, startp, heading, _ in moves]})

    # Spawn points and checkpoints.
    objs.append({"id": "FirstTimeSpawn",
                 "transform": {"position": r3((start.x, start.top, start.z - 1.5)), "rotation": [0, 0, 0]}})
    # Each milestone's spawn point faces the way on (the start's faces along world z).
    for mid, cp, n, p, clue, weather in marks:
        i = pieces.index(p)
        yaw = 0 if n == 0 else (pieces[i + 1].yaw if i + 1 < len(pieces) else p.yaw)
        objs.append(milestone_point(mid, p, cp, n, yaw, is_clue=bool(clue)))
    # Plain checkpoints along the way.
    for cid, p in tower.checkpoints:
        objs.append(checkpoint(cid, (p.x, p.top, p.z), p.yaw))

    # Hazards on the route, and the ball tosses on the ground.
    objs.append({"id": "Hazards", "children": hazard_objects(hazards, tower.falling)})
    objs.append(ball_toss(start))
    for k, (x, z, yaw) in enumerate(tower.tosses, 2):
        toss = ball_toss(start)
        toss.update({"id": f"BallToss{k}", "name": f"BallToss{k}"})
        toss["transform"] = {"position": r3((x, 0.0, z)), "rotation": r3([0, yaw, 0])}
        objs.append(toss)
    objs.append(start_beacon(start))

    objs += make_ui.ui_objects()
    # The clue panel names the clues in the order the tower's clue milestones come.
    clues = [m[4] for m in marks if m[4]]
    stack = list(objs)
    while stack:
        o = stack.pop()
        stack += o.get("children", [])
        for comp in o.get("components", []):
            if comp.get("type") == "UIController" and clues:
                comp["clueNames"] = clues
    # The pieces that parts of the game place on the course (pick-ups, lifts, weather...):
    # each script has place(course, objs) and may add objects or change those made here.
    import importlib.util
    layout = CourseLayout(tower, stairs)
    for part in COURSE_PARTS:
        if importlib.util.find_spec(part) is not None:
            importlib.import_module(part).place(layout, objs)
    import course_route; course_route.write_route(pieces, objs)
    return {"objects": objs}, drop


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else OUT
    scene, drop = build_scene()
    header = ("// Generated by scripts/make_course.py; edit the script, not this file.\n")
    with open(out, "w", encoding="utf-8") as f:
        f.write(header)
        json.dump(scene, f, indent=1)
        f.write("\n")
    print(f"wrote {os.path.relpath(out, ROOT)} (drop beside the ledge {drop:.1f} m)")
    _, moves = scene_moves()
    worst = max(m[5] for m in moves if m[2] == "easy")
    print(f"{len(moves)} jumps; the hardest ordinary hop needs {worst * 100:.0f} % of the reach")


def scene_moves():
    c = build_course().course
    return c, route(c)


if __name__ == "__main__":
    main()
