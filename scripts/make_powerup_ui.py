#!/usr/bin/env python3
"""The power-up pieces of the game scene's screens, added to the objects make_ui.py writes:
the power-up controller and, on the gameplay HUD, its main button (left, under the
counters) with the slide-out strip of the jetpack, shield and speed-booster buttons. Each
strip button carries its price badge (skip-it or advert), kept up to date by the controller.

The jetpack destinations and the hazards' damage list of the controller are course
content: scripts/course_powerups.py fills them in. make_ui.ui_objects() calls add_to(objs);
make_course.py writes the scene (python3 scripts/make_course.py).
"""

from make_ui import CANVAS, UIC, ad_badge, button, call, find, icon, image, node, rect, text

PC = "PowerUpController"
STRIP_CLOSED = -700  # left padding of the shut strip: the buttons sit off the screen's edge
BUTTONS = [("JetpackBtn", "IconJetpack", "Jetpack", "JetPackBoosterOnButton"),
           ("ShieldBtn", "IconShield", "Shield", "ShieldBoosterOnButton"),
           ("SpeedBtn", "IconBooster", "Speed", "SpeedBoosterOnButton")]
Y = 200  # height of the row above the screen's middle, on the left, under the counters


def key_hint(oid, key, pos):
    """The key that presses a button, shown when the keyboard is in use."""
    return node("Key", rect((0.5, 0.5), pos, (52, 52)), [image("Circle", [0.08, 0.09, 0.2, 0.8])],
                [text("Label", key, (0, 2), (52, 52), 32, shadow=False)], oid=oid)


def strip():
    kids = []
    for k, (oid, sprite, label, method) in enumerate(BUTTONS):
        b = button(oid, "ButtonRound", (0, 0), (150, 150), [call(PC, method, component=PC)],
                   icon_sprite=sprite, icon_size=84, oid="PowerUp" + oid,
                   children=[text("Caption", label, (0, -92), (200, 44), 30),
                             ad_badge(f"PowerUp{oid}Badge", (52, -50)),
                             key_hint(f"PowerUp{oid}Key", str(k + 1), (-52, 52))])
        kids.append(b)
    line = {"type": "HorizontalLayoutGroup", "padding": {"left": STRIP_CLOSED}, "spacing": 24,
            "childAlignment": "MiddleLeft", "childForceExpandWidth": False, "childForceExpandHeight": False}
    return node("PowerUpStrip", rect((0, 0.5), (205, Y), (560, 150), pivot=(0, 0.5)), [line], kids,
                active=False, oid="PowerUpStrip")


def main_button():
    """Opens and shuts the strip; its icon shows the power-up granted last."""
    b = button("PowerUpButton", "ButtonRoundOrange", (110, Y), (150, 150),
               [call(PC, "OpenClosePowerUpPanel", component=PC)], anchor=(0, 0.5), oid="PowerUpButton",
               children=[node("Icon", rect((0.5, 0.5), (0, 4), (96, 96)), [image("IconPowerUp")],
                              oid="PowerUpButtonIcon"),
                         text("Caption", "Power-ups", (0, -96), (240, 44), 30),
                         key_hint("PowerUpButtonKey", "Q", (55, 55))])
    return b


def controller():
    return {"id": PC, "name": PC, "components": [{
        "type": PC, "dragLine": "PowerUpStrip", "closeDragLineThreshold": STRIP_CLOSED,
        "duration": 0.35, "easeDraging": "OutCubic",
        "jetPackIcon": "IconJetpack", "speedIcon": "IconBooster", "shieldIcon": "IconShield",
        "powerUpBtns": ["PowerUp" + b[0] for b in BUTTONS], "jetpackBtn": "PowerUpJetpackBtn",
        "powerUpBtnImage": "PowerUpButtonIcon",
        "priceBadges": [f"PowerUp{b[0]}Badge" for b in BUTTONS]},
        {"type": "PowerUpKeys",
         "keyHints": ["PowerUpButtonKey"] + [f"PowerUp{b[0]}Key" for b in BUTTONS]}]}


def add_to(objs):
    panel = find(objs, "GameplayPanel")
    # The strip first, so the main button is drawn over the buttons sliding out from behind it.
    panel.setdefault("children", []).extend([strip(), main_button()])
    # The offered power-up button goes a little lower, clear of the row.
    offer = find(objs, "PowerUpOffer")
    if offer:
        offer["components"][0]["anchoredPosition"] = [170, 20]
    objs.append(controller())
