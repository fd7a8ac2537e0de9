#!/usr/bin/env python3
"""The game scene's screens: the UI controller, the HUD canvas with the main menu,
the gameplay HUD and the panels. make_course.py adds these objects to the game scene.
"""


def ui_objects():
    return [{"id": "UIController", "components": [{
        "type": "UIController", "leverBtn": "HUD/LeverButton", "ziplineBtn": "HUD/ZiplineButton"}]}, hud_canvas()]


def ui(name, anchor, pos, size, comps, children=None, active=True, pivot=(0.5, 0.5)):
    o = {"name": name, "layer": "UI", "components": [
        {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor), "pivot": list(pivot),
         "anchoredPosition": list(pos), "sizeDelta": list(size)}] + comps}
    if not active:
        o["active"] = False
    if children:
        o["children"] = children
    return o


def hud_canvas():
    joystick = ui("Joystick", (0, 0), (260, 260), (300, 300), [
        {"type": "Image", "color": [1, 1, 1, 0.25]},
        {"type": "Joystick", "handle": "HUD/Joystick/Handle"}],
        [ui("Handle", (0.5, 0.5), (0, 0), (130, 130), [{"type": "Image", "color": [1, 1, 1, 0.6], "raycastTarget": False}])])
    jump = ui("JumpButton", (1, 0), (-220, 220), (200, 200), [
        {"type": "Image", "color": [1, 1, 1, 0.35]},
        {"type": "TouchButton", "buttonName": "Jump"}],
        [ui("Label", (0.5, 0.5), (0, 0), (200, 80), [
            {"type": "Text", "text": "JUMP", "fontSize": 40, "alignment": "MiddleCenter", "raycastTarget": False}])])
    lever = ui("LeverButton", (1, 0), (-460, 220), (170, 170), [
        {"type": "Image", "color": [1, 0.85, 0.3, 0.6]}, {"type": "Button"}], active=False)
    zipline = ui("ZiplineButton", (1, 0), (-460, 420), (170, 170), [
        {"type": "Image", "color": [0.4, 0.8, 1, 0.6]}, {"type": "Button"}], active=False)
    canvas = {"id": "HUD", "name": "HUD", "layer": "UI", "components": [
        {"type": "RectTransform"},
        {"type": "Canvas", "sortingOrder": 0, "scaleMode": "ScaleWithScreenSize",
         "referenceResolution": [1920, 1080], "matchWidthOrHeight": 0.5}],
        "children": [joystick, jump, lever, zipline]}
    return canvas
