"""Lens flares on the course: the draw controller with the sun's and the lamps' atlases,
the sun's flare (depth-tested, kept where the sun light comes from, dimmed with it when
the weather dulls or switches off the sun) and four lamps along the climb whose flares are
hidden by a line cast and fade with distance. make_course.py calls place(layout, objs).

The atlases and configurators are written by make_flare_textures.py."""
import math

from make_course import r3

# Lamps: (piece name, side along the piece's right axis, height above its top).
LAMPS = [("m1", 1, 3.0), ("landing", -1, 3.2), ("m2", 1, 3.0), ("top", -1, 3.5)]


def lamp(name, pos):
    return {"id": name, "name": name,
            "transform": {"position": r3(pos)},
            "children": [
                {"name": "Bulb", "transform": {"scale": [0.35, 0.35, 0.35]},
                 "components": [{"type": "MeshFilter", "mesh": "@Sphere"},
                                {"type": "MeshRenderer", "materials": ["@FlareLamp"]}]},
                # Lamps carry no collider: the line cast from the bulb's centre meets only
                # what stands between it and the camera.
                {"name": "Flare", "components": [{
                    "type": "LensFlareRaycastItem", "elementConfiguratorID": 1,
                    "intensityMultiple": 1.0, "showSpeedMultiple": 5, "fadeSpeedMultiple": 10,
                    "boundsSize": [0.5, 0.5, 0.5],
                    "enableDistanceAttenuation": True, "distanceAttenuationRange": 45,
                    "enableDistanceScale": True, "distanceScaleValue": [0.5, 1.3]}]}]}


# The sun's height above the horizon, degrees: low enough that the follow camera, which
# looks at most a little above the horizon, can have the sun and its flare in view.
SUN_ELEVATION = 32


def place(layout, objs):
    for o in objs:
        if o.get("id") == "LightGameplay":
            rot = o.setdefault("transform", {}).get("rotation", [50, -30, 0])
            o["transform"]["rotation"] = [SUN_ELEVATION, rot[1], rot[2]]
    objs.append({"id": "LensFlares", "name": "LensFlares", "components": [{
        "type": "LensFlareDrawController",
        "lensFlareElementGroupConfiguratorArray": ["@SunFlares", "@LampFlares"]}]})
    objs.append({"id": "SunFlare", "name": "SunFlare", "components": [
        {"type": "LensFlareDepthItem", "elementConfiguratorID": 0, "intensityMultiple": 1.0,
         "showSpeedMultiple": 5, "fadeSpeedMultiple": 10, "boundsSize": [6, 6, 6],
         "depthTextureFadeEps": 0.003},
        {"type": "LensFlareSunAnchor", "sun": "LightGameplay", "distance": 300, "fullIntensity": 1.1}]})
    lamps = []
    for piece_name, side, height in LAMPS:
        p = getattr(layout, piece_name)
        a = math.radians(p.yaw)
        right = (math.cos(a), -math.sin(a))
        half = p.size[0] / 2.0 - 0.3
        pos = (p.x + right[0] * half * side, p.top + height, p.z + right[1] * half * side)
        lamps.append(lamp(f"FlareLamp_{piece_name}", pos))
    objs.append({"id": "FlareLamps", "name": "FlareLamps", "children": lamps})
