"""Set dressing around the main menu's podium, so the character stands in a place and not
on an empty lawn: a barrel, a signpost, rocks and bushes to the right of the flag and
behind the crates on the left. Run by make_course.py (COURSE_PARTS) after the scene's own
objects exist; the menu props are found by id and added to."""


def _prop(name, pos, scale, mesh, mat, rot=(0, 0, 0)):
    return {"name": name, "transform": {"position": list(pos), "rotation": list(rot), "scale": list(scale)},
            "components": [{"type": "MeshFilter", "mesh": f"@{mesh}"},
                           {"type": "MeshRenderer", "materials": [f"@{mat}"]}]}


def _podium(objs):
    for o in objs:
        if o.get("id") == "MenuProps":
            for c in o.get("children", []):
                if c.get("name") == "Podium":
                    p = c["transform"]["position"]
                    return o, (p[0], 0.0, p[2])
    return None, None


def place(layout, objs):
    props, at = _podium(objs)
    if props is None:
        return
    x, _, z = at
    props["children"] += [
        # Right of the flag: a barrel, a signpost pointing up the tower, a rock and a bush.
        _prop("Barrel", (x + 2.45, 0.4, z + 0.2), (0.55, 0.8, 0.55), "Cylinder", "TowerWood"),
        _prop("BarrelLid", (x + 2.45, 0.81, z + 0.2), (0.5, 0.03, 0.5), "Cylinder", "TowerMetal"),
        _prop("SignPost", (x + 3.05, 0.8, z - 0.5), (0.09, 1.6, 0.09), "Cylinder", "Wood"),
        _prop("Sign", (x + 3.2, 1.35, z - 0.52), (0.75, 0.3, 0.05), "Cube", "TowerWood", (0, 0, 8)),
        _prop("RockRight", (x + 3.4, 0.22, z + 1.7), (1.2, 0.6, 0.95), "Sphere", "StoneB", (0, 30, 0)),
        _prop("BushRight", (x + 3.9, 0.45, z + 2.7), (1.3, 1.0, 1.2), "Sphere", "Grass"),
        _prop("BushRight2", (x + 2.6, 0.3, z + 3.2), (0.9, 0.7, 0.9), "Sphere", "Grass"),
        # Left, behind the crates: a rock and a bush against the start's steps.
        _prop("RockLeft", (x - 2.7, 0.18, z + 1.9), (0.9, 0.5, 0.75), "Sphere", "StoneA", (0, -20, 0)),
        _prop("BushLeft", (x - 3.2, 0.4, z + 2.9), (1.1, 0.85, 1.0), "Sphere", "Grass"),
    ]
