#!/usr/bin/env python3
"""The accessibility and haptics pieces of the game scene's screens, added to the objects
make_ui.py writes: the gamepad rumble feedback on the UI controller's object.

make_ui.ui_objects() calls add_to(objs) when this file is there; make_course.py writes
the scene (python3 scripts/make_course.py).
"""

from make_ui import UIC


def add_to(objs):
    controller = next(o for o in objs if o.get("id") == UIC)
    controller["components"].append({"type": "HapticFeedback", "heavyLandingHeight": 4.0})
