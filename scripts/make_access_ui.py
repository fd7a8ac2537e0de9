#!/usr/bin/env python3
"""The accessibility and haptics pieces of the game scene's screens, added to the objects
make_ui.py writes: the gamepad rumble feedback on the UI controller's object, the
accessibility settings on the HUD, and two pages opened from the settings panel — the
accessibility page (interface scale, subtitles and their size, the colour-blind look) and
the controls page (every action remapped on the keyboard and a gamepad).

make_ui.ui_objects() calls add_to(objs) when this file is there; make_course.py writes
the scene (python3 scripts/make_course.py).
"""

from make_ui import CANVAS, CREAM, GOLD, UIC, button, call, close_button, icon, image, modal, node, rect, text

ACCESS = "AccessibilityPanel"
CONTROLS = "ControlsPanel"

# The rows of the controls page: the label and the action ("Vertical+" is one direction of
# a move axis, anything else a named button).
CONTROL_ROWS = [
    ("Move forward", "Vertical+"), ("Move back", "Vertical-"), ("Move left", "Horizontal-"),
    ("Move right", "Horizontal+"), ("Jump", "Jump"), ("Sprint", "Sprint"), ("Interact", "Interact"),
    ("Crouch", "Crouch"), ("Roll", "Roll"), ("Pause", "Pause"),
]


def find(objs, path):
    """The object at a slash path of names, from the top-level object with the first name."""
    names = path.split("/")
    o = next(x for x in objs if x.get("id") == names[0] or x.get("name") == names[0])
    for n in names[1:]:
        o = next(c for c in o.get("children", []) if c.get("name") == n)
    return o


def back_button(path):
    """Closes the page only: the settings panel under it stays open."""
    return button("Close", "ButtonRoundOrange", (-20, -20), (110, 110),
                  [call(path, "ShowDisableAnimation", "UIPanelAnimation")], icon_sprite="IconClose", anchor=(1, 1))


def slider(w, name, lo, hi, value):
    return node("Slider", rect((0.5, 0.5), (100, 0), (420, 28)),
                [image("SliderBG", raycast=True),
                 {"type": "Slider", "minValue": lo, "maxValue": hi, "value": value,
                  "fillRect": f"{w}/{name}/Slider/FillArea/Fill", "handleRect": f"{w}/{name}/Slider/HandleArea/Knob"}],
                [node("FillArea", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), [], [
                    node("Fill", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), [image("SliderFill")])]),
                 node("HandleArea", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), [], [
                     node("Knob", rect((0.5, 0.5), (0, 0), (64, 64)), [image("SliderKnob")])])])


def toggle(w, name, on):
    return node("Toggle", rect((0.5, 0.5), (160, 0), (150, 76)),
                [image("ToggleOff", raycast=True), {"type": "Toggle", "isOn": on, "graphic": f"{w}/{name}/Toggle/On"}],
                [node("On", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), [image("ToggleOn")])])


def access_panel():
    p = f"{CANVAS}/{ACCESS}"
    w = f"{p}/Window"

    def row(name, label, sprite, y, widget, value_id=None, wide=False):
        # Labels start clear of the icon; a toggle row leaves room for a longer one.
        width = 370 if wide else 270
        kids = [icon("Icon", sprite, (-390, 0), 80),
                text("Label", label, (-335 + width / 2, 0), (width, 70), 38, align="MiddleLeft"), widget]
        if value_id:
            kids.append(text("Value", "100%", (410, 0), (140, 70), 38, color=GOLD, oid=value_id))
        return node(name, rect((0.5, 0.5), (0, y), (900, 100)), [], kids)

    body = [
        row("UIScale", "UI size", "IconSettings", 200, slider(w, "UIScale", 0.75, 1.5, 1.0), "UIScaleValue"),
        row("Subtitles", "Subtitles", "IconSound", 90, toggle(w, "Subtitles", True), wide=True),
        row("SubtitleSize", "Text size", "IconSound", -20, slider(w, "SubtitleSize", 0.75, 2.0, 1.0), "SubtitleSizeValue"),
        row("ColourBlind", "Hazard stripes", "IconCheck", -130, toggle(w, "ColourBlind", False), wide=True),
        button("Controls", "ButtonBlue", (0, -250), (420, 120),
               [call(f"{CANVAS}/{CONTROLS}", "SetActive", "GameObject", True)],
               label="Controls", icon_sprite="IconSettings", font=40),
        back_button(p),
    ]
    handler = {"type": "AccessibilityPanel",
               "uiScaleSlider": f"{w}/UIScale/Slider", "subtitleSizeSlider": f"{w}/SubtitleSize/Slider",
               "uiScaleText": "UIScaleValue", "subtitleSizeText": "SubtitleSizeValue",
               "subtitlesToggle": f"{w}/Subtitles/Toggle", "colourBlindToggle": f"{w}/ColourBlind/Toggle"}
    # Small enough to fit the screen at the largest interface scale (720 canvas units high).
    m = modal(ACCESS, p, body, "ACCESSIBILITY", size=(1100, 640))
    m["children"][1]["components"].append(handler)
    return m


def controls_panel():
    p = f"{CANVAS}/{CONTROLS}"
    w = f"{p}/Window"
    rows = [text("KeysHead", "Keyboard", (60, 300), (300, 50), 32, color=CREAM),
            text("PadHead", "Gamepad", (370, 300), (300, 50), 32, color=CREAM)]
    key_ids, pad_ids = [], []
    for i, (label, action) in enumerate(CONTROL_ROWS):
        y = 245 - i * 56
        kid, pid = f"ControlKey{i}", f"ControlPad{i}"
        key_ids.append(kid)
        pad_ids.append(pid)
        handler = f"{w}"
        rows.append(node(f"Row{i}", rect((0.5, 0.5), (0, y), (1000, 54)), [], [
            text("Label", label, (-330, 0), (300, 50), 32, align="MiddleLeft"),
            button("Key", "ButtonBlue", (60, 0), (280, 50), [call(handler, "ListenKey", "ControlsScreen", i)],
                   children=[text("Value", "", (0, 2), (260, 46), 28, oid=kid)]),
            button("Pad", "ButtonPurple", (370, 0), (280, 50), [call(handler, "ListenPad", "ControlsScreen", i)],
                   children=[text("Value", "", (0, 2), (260, 46), 28, oid=pid)]),
        ]))
    rows += [
        text("Hint", "", (0, -330), (1000, 50), 30, color=GOLD, oid="ControlsHint"),
        button("Reset", "ButtonGreen", (0, -405), (360, 90), [call(w, "ResetDefaults", "ControlsScreen")],
               label="Defaults", icon_sprite="IconRestart", font=34),
        back_button(p),
    ]
    screen = {"type": "ControlsScreen", "actions": [a for _, a in CONTROL_ROWS],
              "keyTexts": key_ids, "padTexts": pad_ids, "hint": "ControlsHint"}
    m = modal(CONTROLS, p, rows, "CONTROLS", size=(1200, 960))
    m["children"][1]["components"].append(screen)
    return m


def settings_entry(objs):
    """The settings panel gets a row with the accessibility page's button; the window grows
    to hold it and the version line goes below."""
    window = find(objs, f"{CANVAS}/SettingsPanel/Window")
    window["components"][0]["sizeDelta"] = [1100, 1000]
    window["components"][0]["anchoredPosition"] = [0, -30]
    kids = window["children"]
    version = next(c for c in kids if c.get("name") == "Version")
    version["components"][0]["anchoredPosition"] = [0, -455]
    kids.append(button("Accessibility", "ButtonBlue", (0, -385), (520, 100),
                       [call(f"{CANVAS}/{ACCESS}", "SetActive", "GameObject", True)],
                       label="Accessibility", icon_sprite="IconSettings", font=36))


def walk(o):
    yield o
    for c in o.get("children", []):
        yield from walk(c)


def pin_to_top(objs, names, ref_height=1080):
    """Objects placed from the left middle of the screen under the top counters are pinned
    to the top-left instead, at the same place on the reference canvas: a larger interface
    scale (a shorter canvas) then keeps them under the counters instead of over them."""
    for top in objs:
        for o in walk(top):
            if o.get("name") not in names:
                continue
            rt = o["components"][0]
            if rt.get("type") != "RectTransform" or rt.get("anchorMin") != [0, 0.5] or rt.get("anchorMax") != [0, 0.5]:
                continue
            rt["anchorMin"] = rt["anchorMax"] = [0, 1]
            rt["anchoredPosition"] = [rt["anchoredPosition"][0], rt["anchoredPosition"][1] - ref_height / 2]


def add_to(objs):
    controller = next(o for o in objs if o.get("id") == UIC)
    controller["components"].append({"type": "HapticFeedback", "heavyLandingHeight": 4.0})
    hud = next(o for o in objs if o.get("id") == CANVAS)
    hud["components"].append({"type": "AccessibilitySettings"})
    # After the settings panel in the HUD's children, so the pages draw over it.
    hud["children"] += [access_panel(), controls_panel()]
    for c in hud["components"]:
        if c["type"] == "PauseShortcut":
            c["otherPanels"] += [f"{CANVAS}/{ACCESS}", f"{CANVAS}/{CONTROLS}"]
        if c["type"] == "CursorCapture":
            c["panels"] += [f"{CANVAS}/{ACCESS}", f"{CANVAS}/{CONTROLS}"]
    settings_entry(objs)
    pin_to_top(objs, {"PowerUpStrip", "PowerUpButton"})
