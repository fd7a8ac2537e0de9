#!/usr/bin/env python3
"""The course mechanics' pieces of the game scene's screens, added to the objects make_ui.py
writes: the lift button (shown by a lift while the player stands in its cabin; it calls
UIController.LiftBtnClick), placed with the lever and zipline buttons and worked, on a
keyboard, by the same "Interact" key with its own prompt.

make_ui.ui_objects() calls add_to(objs) when this file is there; make_course.py writes
the scene (python3 scripts/make_course.py).
"""

from make_ui import CANVAS, UIC, button, call, find


def lift_button():
    return button("LiftButton", "ButtonRoundOrange", (-460, 620), (170, 170), [call(UIC, "LiftBtnClick")],
                  icon_sprite="IconLift", anchor=(1, 0), active=False, oid="LiftButton")


def add_to(objs):
    panel = find(objs, "GameplayPanel")
    if not panel:
        return
    panel.setdefault("children", []).append(lift_button())
    for comp in panel.get("components", []):
        if comp.get("type") == "TouchControls":
            comp["actionButtons"] = comp.get("actionButtons", []) + ["LiftButton"]
            comp["actionPrompts"] = comp.get("actionPrompts", []) + ["E  Ride the lift"]
