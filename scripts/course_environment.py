#!/usr/bin/env python3
"""The weather and look of the course, added to the scene make_course.py writes:

- the stretches' weathers on the milestone checkpoints, as the tower's description
  (assets/data/tower.txt) gives them on its milestone lines, and a weather zone where a
  "weather" line stands (the weather from that piece on);
- the weather effects (rain streaks with splashes, snow flakes, wind-blown leaves and dust,
  and the light forms of rain and snow) on a rig that follows the player;
- the volumes at the ladder that switch the rain to its light form while climbing and back;
- the game controller's weather objects, sun and skies; the environment manager with its
  presets; the camera's per-layer draw distances.

make_course.py calls place(layout, objs) when this file is there.
"""
from make_course import milestone_ids, r3

PRESETS = ["Day", "Mid", "Night", "Sunny", "Rain", "Snow", "Windy"]
# Maximum draw distance of each layer (m), round the camera.
LAYER_DISTANCES = [("Default", 140), ("Ground", 160), ("Ladder", 90), ("Player", 120),
                   ("IgnoreLayer", 70), ("TransparentFX", 35), ("Water", 400), ("Pipe", 90)]
# (the "Water" layer holds the distant scenery: drawn out to the far plane)


def walk(objs):
    for o in objs:
        yield o
        yield from walk(o.get("children", []))


def by_id(objs, oid):
    return next((o for o in walk(objs) if o.get("id") == oid), None)


def curve(lo, hi=None):
    if hi is None:
        return {"constant": lo}
    return {"mode": "TwoConstants", "constantMin": lo, "constantMax": hi}


def particles(name, *, box, at, rate, life, size, color, velocity, texture=None, blend="Alpha",
              max_particles=1000, fade=None, grow=None, color2=None, order=0):
    """A looping world-space particle system emitting from a box round the rig."""
    ps = {"type": "ParticleSystem",
          "main": {"duration": 5, "loop": True, "startLifetime": curve(*life), "startSpeed": curve(0),
                   "startSize": curve(*size),
                   "startColor": ({"mode": "TwoColors", "colorMin": color, "colorMax": color2} if color2
                                  else {"color": color}),
                   "simulationSpace": "World", "maxParticles": max_particles, "playOnAwake": True},
          "emission": {"rateOverTime": curve(rate)},
          "shape": {"shapeType": "Box", "boxSize": list(box)},
          "velocityOverLifetime": {"enabled": True, "velocity": list(velocity)},
          "renderer": {"blend": blend, "sortingOrder": order}}
    if texture:
        ps["renderer"]["texture"] = f"@{texture}"
    if fade:
        ps["colorOverLifetime"] = {"enabled": True, "color": {"keys": [
            {"time": t, "color": [1, 1, 1, a]} for t, a in fade]}}
    if grow:
        ps["sizeOverLifetime"] = {"enabled": True, "size": {"keys": [
            {"time": t, "value": v} for t, v in grow]}}
    return {"name": name, "transform": {"position": list(at)}, "components": [ps]}


def rain(name, oid, rate, splash_rate, span):
    return {"id": oid, "name": name, "active": False, "children": [
        particles("Streaks", box=(span, 1, span), at=(0, 9, 0), rate=rate, life=(0.85, 1.0), size=(0.45, 0.7),
                  color=[0.78, 0.84, 0.95, 0.55], velocity=(0.8, -17, 0.4), texture="RainStreak",
                  max_particles=int(rate * 1.1) + 20, order=1),
        particles("Splashes", box=(6, 0.1, 6), at=(0, 0.08, 0), rate=splash_rate,
                  life=(0.22, 0.32), size=(0.18, 0.3), color=[0.85, 0.9, 1.0, 0.7], velocity=(0, 0.4, 0),
                  texture="RainSplash", max_particles=int(splash_rate * 0.4) + 10,
                  fade=[(0, 0.9), (1, 0)], grow=[(0, 0.4), (1, 1.3)])]}


def snow(name, oid, rate, span):
    return {"id": oid, "name": name, "active": False, "children": [
        particles("Flakes", box=(span, 1, span), at=(0, 8, 0), rate=rate, life=(5.5, 6.5), size=(0.1, 0.2),
                  color=[1, 1, 1, 0.95], velocity=(0.7, -1.5, 0.35), texture="Snowflake",
                  max_particles=int(rate * 6.6) + 20, fade=[(0, 0), (0.08, 1), (0.85, 1), (1, 0)])]}


def wind():
    return {"id": "WindEffect", "name": "WindEffect", "active": False, "children": [
        particles("Leaves", box=(2, 7, 22), at=(-13, 3, 0), rate=28, life=(2.6, 3.2), size=(0.16, 0.26),
                  color=[0.55, 0.62, 0.22, 1], color2=[0.78, 0.48, 0.16, 1], velocity=(9.5, 0.6, 1.2),
                  texture="Leaf", max_particles=120, fade=[(0, 0), (0.1, 1), (0.9, 1), (1, 0)]),
        particles("Dust", box=(2, 6, 22), at=(-13, 2, 0), rate=60, life=(2.2, 2.8), size=(0.35, 0.7),
                  color=[0.80, 0.72, 0.55, 0.22], velocity=(11, 0.3, 0.8), max_particles=200,
                  fade=[(0, 0), (0.2, 1), (0.8, 1), (1, 0)]),
        particles("Streaks", box=(2, 6, 18), at=(-12, 3, 0), rate=18, life=(1.4, 1.8), size=(0.5, 0.9),
                  color=[1, 1, 1, 0.18], velocity=(16, 0, 0.5), texture="RainStreak", max_particles=60)]}


def trigger(name, pos, size, comps, yaw=0):
    return {"name": name, "layer": "IgnoreLayer",
            "transform": {"position": r3(pos), "rotation": r3([0, yaw, 0])},
            "components": [{"type": "BoxCollider", "isTrigger": True, "center": [0, size[1] / 2, 0],
                            "size": list(size)}] + comps}


def place(layout, objs):
    # The stretches' weathers.
    weather_of = {m[1]: m[5] for m in milestone_ids(layout.tower)}
    for o in walk(objs):
        if o.get("id") in weather_of:
            for c in o.get("components", []):
                if c.get("type") == "CheckPoint":
                    c["weather"] = weather_of[o["id"]]
    # The checkpoints' glow rings are effects: drawn up to the effects' distance, so the
    # rings further up appear as the player nears them.
    for o in walk(objs):
        if any(c.get("type") == "CheckPoint" for c in o.get("components", [])):
            for child in o.get("children", []):
                if child.get("name") == "Effect":
                    child["layer"] = "TransparentFX"

    # The effects, on a rig at the player's feet (a follower: the particles stay in the world).
    objs.append({"id": "WeatherRig", "name": "WeatherRig",
                 "transform": {"position": r3((layout.start.x, layout.start.top, layout.start.z))},
                 "components": [{"type": "FollowCam", "offset": [0, 0, 0]}],
                 "children": [rain("RainEffect", "RainEffect", 650, 160, 22),
                              rain("DummyRain", "DummyRain", 160, 30, 16),
                              snow("SnowEffect", "SnowEffect", 110, 24),
                              snow("DummySnow", "DummySnow", 30, 16),
                              wind()]})

    gc = by_id(objs, "GameController")["components"][0]
    gc.update({"rainEffect": "RainEffect", "dummyRain": "DummyRain", "snowEffect": "SnowEffect",
               "dummySnow": "DummySnow", "windEffect": "WindEffect", "Sun": "LightGameplay",
               "defaultSkybox": "@ClearSky", "weatherSkybox": "@StormSky"})
    look = by_id(objs, "Look")
    for c in look["components"]:
        if c.get("type") == "SceneRenderSettings":
            c["skybox"] = "@ClearSky"
    objs.append({"id": "EnviromentManager", "name": "EnviromentManager", "components": [
        {"type": "EnviromentManager", "mDirectionalLight": "LightGameplay",
         "mEnviromentPresets": [f"@{p}" for p in PRESETS]}]})

    # The weather zones of the description ("WindZone" for the first windy one).
    named = set()
    for k, (p, weather) in enumerate(layout.tower.zones):
        zid = f"{'Wind' if weather == 'Windy' else weather}Zone"
        zid = zid if zid not in named else f"{zid}{k + 1}"
        named.add(zid)
        objs.append(trigger(zid, (p.x, p.top, p.z), (3.2, 2.4, 3.2),
                            [{"type": "WeatherZone", "weather": weather}], p.yaw))

    # Climbing a ladder, the rain thins to its light form; on top of the wall it is full again.
    for k, wall in enumerate(layout.walls):
        sfx = "" if k == 0 else str(k + 1)
        ladder = by_id(objs, f"Ladder{sfx}")["transform"]["position"]
        objs.append(trigger(f"LadderShelter{sfx}", (ladder[0], ladder[1] + 2.5, ladder[2]), (1.8, 3.0, 1.6),
                            [{"type": "WeatherHandler", "WeatherCheck": False}], wall.yaw))
        objs.append(trigger(f"WallTopWeather{sfx}", (wall.x, wall.top, wall.z),
                            (wall.size[0] - 0.4, 2.0, wall.size[2] - 0.4),
                            [{"type": "WeatherHandler", "WeatherCheck": True}], wall.yaw))

    # Per-layer draw distances on the player camera.
    cam = by_id(objs, "MainCamera")
    cam["components"].append({"type": "SimpleLayerCulling", "targetCamera": "MainCamera",
                              "layerCullingSettings": [{"layerName": n, "cullingDistance": dist}
                                                       for n, dist in LAYER_DISTANCES]})
