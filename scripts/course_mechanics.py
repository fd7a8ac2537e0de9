#!/usr/bin/env python3
"""The course's mechanics, placed on the pieces make_course.py builds for them:
  - two moving platforms (Ride1Landing, Ride2Landing): a plate that shuttles across the
    gap before each landing, docked flush with the piece it leaves and the landing;
  - a gate on each GateWalk piece (GateWalk, GateWalk2, ...): the pressure stone, the gate
    pair with its blocker, the "Gate is Locked!" volumes and the gate camera; each gate
    keeps its opened state under its own stored key ("IsGateOpened", "IsGateOpened2", ...);
  - the zipline down to ZiplineLanding: towers, the cable, the ride volume and the handles;
  - the lift under Milestone2Platform: a cabin that rides up the tall wall beneath it;
  - the pipes (Pipe1, Pipe2): the pieces drawn as shaking pipes on the "Pipe" layer;
  - the lever on LeverLedge that lowers the drawbridge to BridgeLanding.

make_course.py calls place(layout, objs); every object is named after the piece it serves
(Mover_<landing>, Lift_<landing>, Zipline_<landing>, Lever_<landing>, Gate), which is how
scripts/course_route.py finds them for the bot's hints. Each mechanic checks its own room
and refuses a layout where something of the course is in its way.

Usage: python3 scripts/make_course.py   (standard library only)
"""
import math

from make_ui import find

MOVER_SIZE = (2.4, 0.4, 2.4)
CABIN = 2.4           # the lift cabin's floor, square
CABIN_HEAD = 2.7      # height of its roof above the floor
HANDLE_UP = 2.0       # capsule height 1.8 + the zipline action's 0.2
ZIP_START_IN = 0.6    # the ride starts this far inside the near edge ...
ZIP_END_IN = 1.6      # ... and ends this far past the far piece's edge ...
ZIP_END_UP = 0.35     # ... this high above it, where the rider drops off
BRIDGE_WIDTH = 1.6


def r3(v):
    return [round(float(x), 3) for x in v]


def axes(p):
    a = math.radians(p.yaw)
    return (math.cos(a), -math.sin(a)), (math.sin(a), math.cos(a))


def unit(dx, dz):
    n = math.hypot(dx, dz)
    return (dx / n, dz / n)


def yaw_of(d):
    return math.degrees(math.atan2(d[0], d[1]))


def exit_along(p, d):
    """Distance from p's centre along the flat unit direction d to its edge."""
    right, forward = axes(p)
    a = abs(d[0] * right[0] + d[1] * right[1])
    b = abs(d[0] * forward[0] + d[1] * forward[1])
    return min(p.size[0] / 2 / a if a > 1e-6 else 1e9, p.size[2] / 2 / b if b > 1e-6 else 1e9)


def box(name, pos, size, material, rot=(0, 0, 0), collider=True, layer=None, extra_comps=()):
    comps = [{"type": "MeshFilter", "mesh": "@Cube"}, {"type": "MeshRenderer", "materials": [f"@{material}"]}]
    if collider:
        comps.append({"type": "BoxCollider"})
    comps += list(extra_comps)
    o = {"name": name, "transform": {"position": r3(pos), "rotation": r3(rot), "scale": r3(size)}, "components": comps}
    if layer:
        o["layer"] = layer
    return o


def cylinder(name, pos, diameter, length, material, rot=(0, 0, 0), extra_comps=()):
    comps = [{"type": "MeshFilter", "mesh": "@Cylinder"}, {"type": "MeshRenderer", "materials": [f"@{material}"]}]
    comps += list(extra_comps)
    return {"name": name, "transform": {"position": r3(pos), "rotation": r3(rot),
                                        "scale": r3((diameter, length / 2, diameter))}, "components": comps}


def blocked(layout, x, z, y0, y1, margin=0.0, skip=()):
    """The first piece whose block takes up any of the column at (x, z) between y0 and y1."""
    for q in layout.pieces + layout.stairs:
        if q.name in skip:
            continue
        if q.bottom() < y1 and q.top > y0 and q.contains(x, z, margin):
            return q
    return None


def check_column(layout, what, x, z, y0, y1, margin=0.0, skip=()):
    q = blocked(layout, x, z, y0, y1, margin, skip)
    if q:
        raise SystemExit(f"course_mechanics: {q.name} is in the way of {what}")


def pair(layout, name):
    """The landing piece and the piece before it."""
    b = layout.by_name(name)
    return layout.pieces[layout.pieces.index(b) - 1], b


# ---------------------------------------------------------------- moving platforms

def mover(layout, landing):
    """A plate docked flush with the piece before `landing`, shuttling to dock flush with it."""
    a, b = pair(layout, landing)
    if abs(a.top - b.top) > 1e-6:
        raise SystemExit(f"course_mechanics: {landing} is not level with {a.name}")
    d = unit(b.x - a.x, b.z - a.z)
    half = MOVER_SIZE[2] / 2
    near = (a.x + d[0] * (exit_along(a, d) + half), a.z + d[1] * (exit_along(a, d) + half))
    far = (b.x - d[0] * (exit_along(b, d) + half), b.z - d[1] * (exit_along(b, d) + half))
    travel = math.hypot(far[0] - near[0], far[1] - near[1])
    if travel < 1.0:
        raise SystemExit(f"course_mechanics: the gap before {landing} is too short for a moving platform")
    # Head room over the whole way, 2.4 m above the plate.
    for i in range(9):
        t = i / 8
        x, z = near[0] + (far[0] - near[0]) * t, near[1] + (far[1] - near[1]) * t
        check_column(layout, f"the moving platform to {landing}", x, z, a.top + 0.05, a.top + 2.4, 0.3, skip=(a.name, b.name))
    yaw = yaw_of(d)
    oid = f"Mover_{landing}"
    y = a.top - MOVER_SIZE[1] / 2
    plate = {
        "id": oid, "name": oid,
        "transform": {"position": r3((near[0], y, near[1])), "rotation": r3([0, yaw, 0])},
        "components": [
            {"type": "Rigidbody", "isKinematic": True, "useGravity": False},
            {"type": "BoxCollider", "size": r3(MOVER_SIZE)},
            # Over the standing area: who stands here is carried.
            {"type": "BoxCollider", "isTrigger": True, "center": [0, 0.85, 0],
             "size": r3((MOVER_SIZE[0] - 0.1, 1.3, MOVER_SIZE[2] - 0.1))},
            {"type": "MovingPlatform", "targetPos": f"{oid}_Target", "moveDuration": 3.0,
             "waitAtInitial": 3.0, "waitAtTarget": 3.0}],
        "children": [
            box("Plate", (0, 0, 0), MOVER_SIZE, "MoverPlate", collider=False),
            box("Stripe", (0, MOVER_SIZE[1] / 2 + 0.005, 0), (MOVER_SIZE[0] - 0.5, 0.01, 0.25), "HazardStripe",
                collider=False),
            box("Stripe2", (0, MOVER_SIZE[1] / 2 + 0.005, 0), (0.25, 0.01, MOVER_SIZE[2] - 0.5), "HazardStripe",
                collider=False)]}
    target = {"id": f"{oid}_Target", "name": f"{oid}_Target",
              "transform": {"position": r3((far[0], y, far[1])), "rotation": r3([0, yaw, 0])}}
    return [plate, target]


# ---------------------------------------------------------------- the gate

GATE_KEY = "IsGateOpened"  # the stored flag of the first gate; the n-th adds n


def gate(layout, name="GateWalk"):
    """The gate on the piece `name`; the first gate's objects are "Gate", "GateStone", ...,
    the n-th's carry n after the name ("Gate2", "GateStone2", ...), and so does its stored
    flag (the first keeps the component's default, "IsGateOpened")."""
    p = layout.by_name(name)
    n = name[len("GateWalk"):]
    right, forward = axes(p)
    w, length = p.size[0], p.size[2]
    hinge = w / 2 - 0.2
    wing = hinge
    gate_z = 1.0            # the gate line, forward of the centre
    stone = (1.1, -1.8)     # across, along
    # The way the wings swing (towards the entry) must be clear, and the gate stands free.
    for u, v in ((0, gate_z), (-hinge, gate_z - wing), (hinge, gate_z - wing), (0, gate_z + 2.0)):
        x, z = p.x + right[0] * u + forward[0] * v, p.z + right[1] * u + forward[1] * v
        check_column(layout, "the gate", x, z, p.top + 0.05, p.top + 3.4, 0.2, skip=(p.name,))

    def wing_obj(name, side):
        # Hinged at the side, reaching to the middle: local +x of the wing points inwards.
        yaw = p.yaw if side < 0 else p.yaw + 180
        return {"name": name, "transform": {"position": r3((side * hinge, 0, gate_z)), "rotation": [0, 180 if side > 0 else 0, 0]},
                "children": [box("Board", (wing / 2, 1.2, 0), (wing - 0.04, 2.4, 0.14), "GateWood", collider=False),
                             box("Band", (wing / 2, 1.9, -0.08), (wing - 0.1, 0.12, 0.03), "ChainIron", collider=False),
                             box("Band2", (wing / 2, 0.5, -0.08), (wing - 0.1, 0.12, 0.03), "ChainIron", collider=False)]}, yaw

    left, _ = wing_obj("LeftGate", -1)
    right_w, _ = wing_obj("RightGate", 1)
    pillars = [box(f"Pillar{i}", (s * (hinge + 0.12), 1.6, gate_z), (0.24, 3.2, 0.4), "Brick") for i, s in ((0, -1), (1, 1))]
    arch = box("Arch", (0, 3.3, gate_z), (w, 0.3, 0.45), "Brick", collider=False)
    blocker = {"id": "GateBlocker" + n, "name": "GateBlocker",
               "transform": {"position": r3((0, 1.6, gate_z)), "scale": r3((w + 0.6, 3.2, 0.4))},
               "components": [{"type": "BoxCollider"}]}
    chains = [box(f"Chain{i}", (0, y, gate_z - 0.15), (2 * hinge - 0.2, 0.06, 0.06), "ChainIron", collider=False,
                  rot=(0, 0, tilt)) for i, (y, tilt) in enumerate(((1.0, 12), (1.4, -12)))]
    lock = box("Padlock", (0, 1.2, gate_z - 0.2), (0.28, 0.32, 0.12), "HazardMetal", collider=False)
    sign = {"name": "Sign", "transform": {"position": r3((-1.3, 0, -3.0))},
            "components": [{"type": "BoxCollider", "isTrigger": True, "center": [0, 1, 0], "size": [1.4, 2, 1.4]},
                           {"type": "GateIndicator"}, {"type": "MessageTrigger"}],
            "children": [box("Post", (0, 0.6, 0), (0.12, 1.2, 0.12), "Wood", collider=False),
                         box("Board", (0, 1.25, 0), (0.8, 0.45, 0.06), "StonePlate", collider=False)]}
    message = {"id": "GateMessage" + n, "name": "GateMessage",
               "transform": {"position": [0, 0, 0]},
               "components": [{"type": "BoxCollider", "isTrigger": True, "center": r3((0, 1.0, gate_z - 0.55)),
                               "size": r3((w, 2.0, 0.8))},
                              {"type": "LockedChain"}],
               "children": chains + [lock, sign]}
    stone_obj = box("GateStone", (stone[0], 0.06, stone[1]), (1.0, 0.12, 1.0), "StonePlate", collider=False)
    stone_obj["id"] = "GateStone" + n
    effect = {"id": "GateStoneGlow" + n, "name": "StoneGlow",
              "transform": {"position": r3((stone[0], 0.14, stone[1])), "scale": [1.3, 0.02, 1.3]},
              "components": [{"type": "MeshFilter", "mesh": "@Cylinder"},
                             {"type": "MeshRenderer", "materials": ["@StoneGlow"]}]}
    cam_pos = (0.0, 3.4, gate_z + 7.5)
    # The cut-scene camera looks back at the wings from beyond the gate: nothing of the course
    # may stand between (sampled along the sight line, the gate's own piece aside).
    for i in range(1, 10):
        t = i / 10
        v = gate_z + (cam_pos[2] - gate_z) * t
        y = p.top + 1.2 + (cam_pos[1] - 1.2) * t
        for u in (-hinge, 0.0, hinge):
            x, z = p.x + right[0] * u + forward[0] * v, p.z + right[1] * u + forward[1] * v
            check_column(layout, f"the gate camera of {name}", x, z, y - 0.3, y + 0.3, 0.0, skip=(p.name,))
    cam = {"id": "GateCamera" + n, "name": "GateCamera", "active": False,
           "transform": {"position": r3(cam_pos), "rotation": [14, 180, 0]},
           "components": [{"type": "Camera", "fieldOfView": 55, "nearClipPlane": 0.1, "farClipPlane": 300,
                           "clearFlags": "Skybox"}]}
    root = {"id": "Gate" + n, "name": "Gate" + n,
            "transform": {"position": r3((p.x, p.top, p.z)), "rotation": r3([0, p.yaw, 0])},
            "components": [
                {"type": "BoxCollider", "isTrigger": True, "center": r3((stone[0], 0.6, stone[1])), "size": [1.1, 1.2, 1.1]},
                {"type": "PressureStoneHandler", "y_value": -0.03, "pressureStone": "GateStone" + n,
                 "GateCamera": "GateCamera" + n, "leftGate": f"Gate{n}/LeftGate", "rightGate": f"Gate{n}/RightGate",
                 "itemToDisableAfterAnimation": ["GateBlocker" + n], "Effect": "GateStoneGlow" + n,
                 "gateMessageObject": "GateMessage" + n, **({"openedKey": GATE_KEY + n} if n else {})}],
            "children": [stone_obj, effect, left, right_w, arch, blocker, message, cam] + pillars}
    # The wings' closed poses are world yaws: the gate's own yaw, and half a turn more for the
    # right wing (which points the other way); open is world yaw 90 for both.
    if abs((p.yaw % 360.0) - 0.0) > 1e-6 and abs((p.yaw % 360.0) - 180.0) > 1e-6:
        raise SystemExit("course_mechanics: the gate must face along world z (its wings open to yaw 90)")
    return [root]


# ---------------------------------------------------------------- the zipline

def zipline(layout, landing, first=True):
    a, b = pair(layout, landing)
    d = unit(b.x - a.x, b.z - a.z)
    s = (a.x + d[0] * (exit_along(a, d) - ZIP_START_IN), a.top + 0.05, a.z + d[1] * (exit_along(a, d) - ZIP_START_IN))
    e = (b.x - d[0] * (exit_along(b, d) - ZIP_END_IN), b.top + ZIP_END_UP, b.z - d[1] * (exit_along(b, d) - ZIP_END_IN))
    if e[1] >= s[1]:
        raise SystemExit("course_mechanics: the zipline must run downhill")
    flat = math.hypot(e[0] - s[0], e[2] - s[2])
    pitch = math.degrees(math.atan2(s[1] - e[1], flat))  # positive looks down
    yaw = yaw_of(d)
    back = 1.0  # the volume reaches this far behind the start, over the near piece
    length = math.hypot(flat, s[1] - e[1]) + back
    fwd3 = ((e[0] - s[0]) / (length - back), (e[1] - s[1]) / (length - back), (e[2] - s[2]) / (length - back))
    sb = (s[0] - fwd3[0] * back, s[1] - fwd3[1] * back, s[2] - fwd3[2] * back)
    mid = ((sb[0] + e[0]) / 2, (sb[1] + e[1]) / 2 + 0.9, (sb[2] + e[2]) / 2)
    # A rider's way (feet to head, 0.5 m wide) is clear of the course between the pieces.
    for i in range(1, 12):
        t = i / 12
        x, y, z = s[0] + (e[0] - s[0]) * t, s[1] + (e[1] - s[1]) * t, s[2] + (e[2] - s[2]) * t
        check_column(layout, f"the zipline to {landing}", x, z, y - 0.3, y + 2.3, 0.3, skip=(a.name, b.name))
    oid = f"Zipline_{landing}"
    volume = {"id": oid, "name": oid, "tag": "Zipline", "layer": "IgnoreLayer",
              "transform": {"position": r3(mid), "rotation": r3([pitch, yaw, 0])},
              "components": [{"type": "BoxCollider", "isTrigger": True, "size": r3((1.6, 2.4, length))},
                             {"type": "ZiplineAnchorPoints", "ziplineDirectionRef": f"{oid}_Start"}]}
    start = {"id": f"{oid}_Start", "name": f"{oid}_Start",
             "transform": {"position": r3(s), "rotation": r3([0, yaw, 0])}}
    end = {"id": f"{oid}_End", "name": f"{oid}_End",
           "transform": {"position": r3((e[0], b.top, e[2])), "rotation": r3([0, yaw, 0])}}
    # Towers at both ends (a post each side of the way and a beam), the cable between.
    right = (math.cos(math.radians(yaw)), -math.sin(math.radians(yaw)))
    parts = []
    for tag, (x, y0, z), top in (("Near", (s[0] - d[0] * 0.4, a.top, s[2] - d[1] * 0.4), s[1] + HANDLE_UP + 0.35),
                                 ("Far", (e[0] + d[0] * 0.3, b.top, e[2] + d[1] * 0.3), e[1] + HANDLE_UP + 0.35)):
        h = top - y0
        for side in (-1, 1):
            parts.append(box(f"{tag}Post{side + 1}", (x + right[0] * side * 0.95, y0 + h / 2, z + right[1] * side * 0.95),
                             (0.16, h, 0.16), "HazardMetal", rot=(0, yaw, 0)))
        parts.append(box(f"{tag}Beam", (x, top, z), (2.1, 0.16, 0.2), "HazardMetal", rot=(0, yaw, 0), collider=False))
    c0 = (s[0] - d[0] * 0.4, s[1] + HANDLE_UP + 0.3, s[2] - d[1] * 0.4)
    c1 = (e[0] + d[0] * 0.3, e[1] + HANDLE_UP + 0.3, e[2] + d[1] * 0.3)
    cl = math.dist(c0, c1)
    cable = box("Cable", ((c0[0] + c1[0]) / 2, (c0[1] + c1[1]) / 2, (c0[2] + c1[2]) / 2), (0.05, 0.05, cl),
                "ZiplineCable", rot=(pitch, yaw, 0), collider=False)
    frame = {"id": f"{oid}_Frame", "name": f"{oid}_Frame", "children": parts + [cable]}

    def handle(name, pos, active):
        o = {"name": name, "transform": {"position": r3(pos), "rotation": r3([0, yaw, 0])},
             "children": [box("Bar", (0, 0, 0), (0.6, 0.07, 0.07), "ZiplineCable", collider=False),
                          box("Strap", (0, 0.15, 0), (0.06, 0.3, 0.06), "HazardMetal", collider=False),
                          box("Wheel", (0, 0.3, 0), (0.08, 0.16, 0.22), "MoverPlate", collider=False)]}
        if not active:
            o["active"] = False
        return o

    if not first:
        # One handle rides with whoever is on a line (the first line's); the others keep a
        # resting handle of their own to show where to grab.
        frame["children"].append(handle("Resting", (s[0], s[1] + HANDLE_UP, s[2]), True))
        return [volume, start, end, frame]
    handles = {"id": "ZiplineHandles", "name": "ZiplineHandles",
               "components": [{"type": "ZiplineHandler", "ziplineHandler": "ZiplineHandles/Handle",
                               "dummyZiplineHandler": "ZiplineHandles/Dummy"}],
               "children": [handle("Handle", (s[0], s[1] + HANDLE_UP, s[2]), False),
                            handle("Dummy", (s[0], s[1] + HANDLE_UP, s[2]), True)]}
    return [volume, start, end, frame, handles]


# ---------------------------------------------------------------- the lift

def lift(layout, landing):
    a, b = pair(layout, landing)
    d = unit(b.x - a.x, b.z - a.z)
    yaw = yaw_of(d)
    edge = exit_along(a, d)
    gap = math.hypot(b.x - a.x, b.z - a.z) - edge - exit_along(b, d)
    if gap < CABIN + 0.1:
        raise SystemExit(f"course_mechanics: no room for the lift cabin before {landing}")
    cx, cz = a.x + d[0] * (edge + gap / 2), a.z + d[1] * (edge + gap / 2)
    rise = b.top - a.top
    if rise < 2.0:
        raise SystemExit(f"course_mechanics: the lift to {landing} rises only {rise:.1f} m")
    check_column(layout, f"the lift to {landing}", cx, cz, a.top - 0.3, b.top + CABIN_HEAD + 0.2, 0.3, skip=(a.name, b.name))
    oid = f"Lift_{landing}"
    h = CABIN / 2
    post = [box(f"Post{i}", (sx * (h - 0.08), CABIN_HEAD / 2, sz * (h - 0.08)), (0.14, CABIN_HEAD, 0.14), "LiftSteel")
            for i, (sx, sz) in enumerate(((-1, -1), (1, -1), (-1, 1), (1, 1)))]
    rails = [box(f"Rail{i}", (sx * (h - 0.06), 0.55, 0), (0.08, 1.1, CABIN - 0.2), "LiftSteel") for i, sx in ((0, -1), (1, 1))]
    glass = [box(f"Side{i}", (sx * (h - 0.06), 0.3, 0), (0.04, 0.6, CABIN - 0.3), "HazardStripe", collider=False)
             for i, sx in ((0, -1), (1, 1))]
    cabin = {
        "id": oid, "name": oid,
        "transform": {"position": r3((cx, a.top, cz)), "rotation": r3([0, yaw, 0])},
        "components": [
            {"type": "Rigidbody", "isKinematic": True, "useGravity": False},
            # The volume the player stands in: from a little below the floor to the roof.
            {"type": "BoxCollider", "isTrigger": True, "center": r3((0, CABIN_HEAD / 2 - 0.1, 0)),
             "size": r3((CABIN - 0.2, CABIN_HEAD + 0.2, CABIN - 0.2))},
            {"type": "Lift", "target": f"{oid}_Target", "rb": oid, "col": oid, "particleObject": f"{oid}/Marker",
             "btnsToEnable": ["LiftButton"], "btnsToDisable": ["JumpBtn", "HUD/GameplayPanel/Joystick"]}],
        "children": [box("Floor", (0, -0.15, 0), (CABIN, 0.3, CABIN), "TowerMetal"),
                     # A collider, so the follow camera fades the roof when it comes between
                     # the camera and the rider.
                     box("Roof", (0, CABIN_HEAD + 0.06, 0), (CABIN, 0.12, CABIN), "LiftSteel"),
                     {"name": "Marker", "transform": {"position": [0, 0.03, 0], "scale": [1.5, 0.03, 1.5]},
                      "components": [{"type": "MeshFilter", "mesh": "@Cylinder"},
                                     {"type": "MeshRenderer", "materials": ["@CheckpointGlow"]}]}]
                    + post + rails + glass}
    target = {"id": f"{oid}_Target", "name": f"{oid}_Target", "transform": {"position": r3((cx, b.top, cz))}}
    # The tall wall the cabin rides up: under the landing, down to the level it leaves from,
    # with a guide beam each side of the shaft.
    wall_h = b.bottom() - (a.top - 0.6)
    wall = box(f"{oid}_Wall", (b.x, a.top - 0.6 + wall_h / 2, b.z), (b.size[0] - 0.1, wall_h, b.size[2] - 0.1), "TowerBrick",
               rot=(0, b.yaw, 0), layer="Ground")
    wall["id"] = f"{oid}_Wall"
    for u in (-1, 1):
        for w in (-1, 1):
            x, z = b.x + axes(b)[0][0] * u * b.size[0] * 0.4 + axes(b)[1][0] * w * b.size[2] * 0.4, \
                b.z + axes(b)[0][1] * u * b.size[0] * 0.4 + axes(b)[1][1] * w * b.size[2] * 0.4
            check_column(layout, "the lift's wall", x, z, a.top - 0.6, b.bottom() - 0.05, 0.0, skip=(b.name,))
    right = (math.cos(math.radians(yaw)), -math.sin(math.radians(yaw)))
    top = b.top + CABIN_HEAD + 0.3
    guides = [box(f"{oid}_Guide{i}", (cx + right[0] * s * (h + 0.12), (a.top + top) / 2, cz + right[1] * s * (h + 0.12)),
                  (0.12, top - a.top, 0.12), "HazardMetal", rot=(0, yaw, 0)) for i, s in ((0, -1), (1, 1))]
    for g in guides:
        g["id"] = g["name"]
    # A sill at each open end, from the cabin into its landing: a piece turned from the way
    # the cabin faces leaves a wedge of nothing beside its corner, and a player who walks in
    # or out at an angle would step into it.
    dist = math.hypot(b.x - a.x, b.z - a.z)
    near, far = edge + gap / 2 - h - 0.03, edge + gap / 2 + h + 0.03
    sills = []
    # Each runs 1.2 m into its landing (past the deepest wedge): the landing's own top stays
    # what a player stands on in the middle.
    into_b = dist - exit_along(b, d)
    for name, piece, start, end in (("SillIn", a, max(0.0, edge - 1.2), near), ("SillOut", b, far, min(dist, into_b + 1.2))):
        mid = (start + end) / 2
        sill = box(f"{oid}_{name}", (a.x + d[0] * mid, piece.top - 0.15, a.z + d[1] * mid), (CABIN, 0.3, end - start),
                   "TowerMetal", rot=(0, yaw, 0), layer="Ground")
        sill["id"] = sill["name"]
        sills.append(sill)
    return [cabin, target, wall] + guides + sills


# ---------------------------------------------------------------- pipes

def pipe(layout, objs, name):
    """Draws the piece as a pipe: the block stays as the walking box (on the "Pipe" layer,
    drawn no more), and a tube with flanges, shaking a little, takes its place."""
    p = layout.by_name(name)
    course = find(objs, "Course")
    old = next(o for o in course["children"] if o.get("name") == name)
    old["layer"] = "Pipe"
    old["components"] = [c for c in old["components"] if c["type"] not in ("MeshFilter", "MeshRenderer")]
    old.pop("children", None)
    d, length = p.size[0], p.size[2]
    return [{"id": f"{name}_Tube", "name": f"{name}_Tube",
             "transform": {"position": r3((p.x, p.top - p.size[1] / 2, p.z)), "rotation": r3([0, p.yaw, 0])},
             "components": [{"type": "PipeShaker", "shakeMagnitude": 0.03}],
             "children": [cylinder("Body", (0, 0, 0), d, length, "PipeGreen", rot=(90, 0, 0))] +
                         [cylinder(f"Flange{k}", (0, 0, z), d + 0.16, 0.16, "HazardMetal", rot=(90, 0, 0))
                          for k, z in enumerate((-length / 2 + 0.1, 0.0, length / 2 - 0.1))]}]


# ---------------------------------------------------------------- the lever and its bridge

def lever(layout, landing):
    a, b = pair(layout, landing)
    d = unit(b.x - a.x, b.z - a.z)
    if abs(yaw_of(d) % 360.0 - 90.0) > 1e-3:
        raise SystemExit("course_mechanics: the drawbridge must span along world +x (it comes down to yaw 90)")
    edge = exit_along(a, d)
    gap = math.hypot(b.x - a.x, b.z - a.z) - edge - exit_along(b, d)
    length = gap + 0.3
    hinge = (a.x + d[0] * edge, a.top - 0.075, a.z + d[1] * edge)
    # Standing up it must clear what hangs above the edge; down, the span above it.
    check_column(layout, "the drawbridge", hinge[0], hinge[2], a.top + 0.1, a.top + length + 0.2, 0.3, skip=(a.name,))
    for i in range(1, 6):
        x, z = hinge[0] + d[0] * length * i / 6, hinge[2] + d[1] * length * i / 6
        check_column(layout, "the drawbridge", x, z, a.top - 0.3, a.top + 2.4, 0.3, skip=(a.name, b.name))
    oid = f"Lever_{landing}"
    right = (d[1], -d[0])
    spot = (a.x + d[0] * (edge - 0.9) + right[0] * 1.0, a.top, a.z + d[1] * (edge - 0.9) + right[1] * 1.0)
    lever_obj = {
        "id": oid, "name": oid, "layer": "IgnoreLayer",
        "transform": {"position": r3(spot), "rotation": r3([0, yaw_of(d), 0])},
        "components": [
            {"type": "BoxCollider", "isTrigger": True, "center": [0, 1, 0], "size": [1.8, 2, 1.8]},
            {"type": "TriggerGenericAction", "actionInputType": "ButtonClick", "playAnimation": "PullLever",
             "disableCollision": True,
             "OnDoAction": [{"target": oid, "component": "LeverPull", "method": "MoveObject"}]},
            {"type": "LeverPull", "objectToMove": f"Bridge_{landing}"}],
        "children": [box("Base", (0.55, 0.15, 0), (0.4, 0.3, 0.4), "HazardMetal", collider=False),
                     box("Stick", (0.55, 0.6, 0.1), (0.08, 0.8, 0.08), "Wood", rot=(-25, 0, 0), collider=False),
                     box("Knob", (0.55, 0.98, 0.28), (0.16, 0.16, 0.16), "HammerRed", collider=False)]}
    bridge = {"id": f"Bridge_{landing}", "name": f"Bridge_{landing}",
              "transform": {"position": r3(hinge), "rotation": [-90, 90, 0]},
              "children": [box("Deck", (0, 0, length / 2), (BRIDGE_WIDTH, 0.15, length), "TowerWood"),
                           box("Edge0", (-BRIDGE_WIDTH / 2 + 0.05, 0.1, length / 2), (0.1, 0.08, length), "GateWood",
                               collider=False),
                           box("Edge1", (BRIDGE_WIDTH / 2 - 0.05, 0.1, length / 2), (0.1, 0.08, length), "GateWood",
                               collider=False)]}
    return [lever_obj, bridge]


# ---------------------------------------------------------------- the scene

def place(layout, objs):
    moves = layout.course.moves
    holder = {"id": "Mechanics", "name": "Mechanics", "children": []}
    kids = holder["children"]
    for name, move in moves.items():
        if move == "ride":
            kids += mover(layout, name)
        elif move == "lift":
            kids += lift(layout, name)
        elif move == "zipline":
            kids += zipline(layout, name, first=not find(kids, "ZiplineHandles"))
        elif move == "lever":
            kids += lever(layout, name)
    for p in layout.pieces:
        if p.name.startswith("GateWalk"):
            kids += gate(layout, p.name)
    for p in layout.pieces:
        if p.name.startswith("Pipe"):
            kids += pipe(layout, objs, p.name)
    objs.append(holder)

    # The game controller's zipline handles and lift marker; the follow camera's "Lift" state.
    gc = next(c for o in objs if o.get("id") == "GameController" for c in o["components"] if c["type"] == "GameController")
    if find(objs, "ZiplineHandles"):
        gc["ziplineHander"] = "ZiplineHandles"
    lifts = [k for k in kids if k.get("id", "").startswith("Lift_") and "components" in k]
    if lifts:
        gc["liftParticle"] = f"{lifts[0]['id']}/Marker"
    cam = next(c for o in objs if o.get("id") == "MainCamera" for c in o["components"] if c["type"] == "ThirdPersonCamera")
    if not any(s["Name"] == "Lift" for s in cam["cameraStates"]):
        cam["cameraStates"].append({"Name": "Lift", "defaultDistance": 5.0, "height": 1.8, "right": 0.0, "fov": 62,
                                    "maxDistance": 8.0})
