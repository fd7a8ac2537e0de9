#!/usr/bin/env python3
"""The environment's pieces of the game scene's screens, added to the objects make_ui.py
writes: the main-menu camera circling the menu character (dragged round by a finger or
the mouse), the swipe that spins the character, the menu's cycle of looks (day, sunset,
night), and the subtitles of the weather voice-overs at the bottom of the HUD.

make_ui.ui_objects() calls add_to(objs) when this file is there; make_course.py writes
the scene (python3 scripts/make_course.py).
"""

from make_ui import CANVAS, CREAM, image, node, rect, text

# What the weather voice-overs say, by quote index.
QUOTE_LINES = [
    "The weather's turning. Keep climbing!",
    "Careful, every ledge is slippery up here.",
    "Don't look down. Just one more stretch!",
]


def subtitles():
    panel = node("SubtitlePanel", rect((0.5, 0), (0, 110), (1000, 96)),
                 [image("Pill", color=[0.05, 0.06, 0.12, 0.6])],
                 [text("Line", "", (0, 2), (960, 90), 38, color=CREAM, oid="SubtitleText")],
                 active=False, oid="SubtitlePanel")
    holder = {"type": "Subtitles", "panel": "SubtitlePanel", "subtitleText": "SubtitleText",
              "quoteLines": QUOTE_LINES, "minSeconds": 3.0}
    return node("Subtitles", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), [holder], [panel], oid="Subtitles")


def add_to(objs):
    cam = next(o for o in objs if o.get("id") == "MenuCamera")
    cam["components"] += [
        {"type": "CameraTouchRotate", "target": "MenuCharacter", "distance": 7.0, "height": 2.2,
         "rotationSpeed": 80, "autoRotateSpeed": 12, "smoothReturn": 2, "currentAngle": -8,
         "canHandleInput": True},
        {"type": "SampleScript"}]
    character = next(o for o in objs if o.get("id") == "MenuCharacter")
    character["components"].append({"type": "CharacterSwipeRotate", "rotationSpeed": 5, "inertiaDamp": 3})
    hud = next(o for o in objs if o.get("id") == CANVAS)
    hud.setdefault("children", []).append(subtitles())
