#!/usr/bin/env python3
"""The advert pieces of the game scene's screens, added to the objects make_ui.py writes:
the monetization controller (the reward router) and the automatic-advert countdown badge
"AD in: mm:ss" at the top right of the HUD, under the pause and settings buttons.

make_ui.ui_objects() calls add_to(objs) when this file is there; make_course.py writes
the scene (python3 scripts/make_course.py).
"""

from make_ui import CANVAS, CREAM, icon, image, node, rect, text


def countdown_badge():
    """The badge and the always-active holder of its countdown component (a routine on the
    badge itself would stop whenever the badge is hidden)."""
    badge = node("AdCounter", rect((1, 1), (-36, -190), (400, 96), pivot=(1, 1)), [image("Pill")], [
        icon("Icon", "IconAd", (52, 0), 76, anchor=(0, 0.5)),
        text("Value", "", (42, 2), (300, 90), 42, color=CREAM, oid="AdCounterText")],
        active=False, oid="AdCounter")
    handler = {"type": "AutoAdHandler", "AdCounter": "AdCounter", "AdCounterText": "AdCounterText"}
    return node("AutoAd", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), [handler], [badge], oid="AutoAd")


def monetization_controller():
    return {"id": "MonetizationController", "name": "MonetizationController",
            "components": [{"type": "MonetizationController"}]}


def add_to(objs):
    hud = next(o for o in objs if o.get("id") == CANVAS)
    hud.setdefault("children", []).append(countdown_badge())
    objs.append(monetization_controller())
