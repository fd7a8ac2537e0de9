#!/usr/bin/env python3
"""The game scene's screens: the UI controller, the HUD canvas with the main menu, the
gameplay HUD, the pause, settings, rate-us and stamina panels and the four progress
panels, plus the main-menu camera, character and props. make_course.py adds these
objects to the game scene.

Layout is on the 1920x1080 reference canvas (the canvas scales it to the window with
width and height weighed equally). Backgrounds are drawn at the sizes used here by
scripts/make_icons.py, so their rounded corners stay round.
"""

CANVAS = "HUD"
UIC = "UIController"

# Text colours.
WHITE = [1, 1, 1, 1]
CREAM = [1.0, 0.95, 0.82, 1]
GOLD = [1.0, 0.83, 0.25, 1]
DARK = [0.08, 0.09, 0.2, 1]
SHADOW = [0.02, 0.03, 0.1, 0.55]


def find(objs, oid):
    """The object with this id among objs and their children, or None."""
    for o in objs:
        if o.get("id") == oid:
            return o
        hit = find(o.get("children", []), oid)
        if hit:
            return hit
    return None


def rect(anchor=(0.5, 0.5), pos=(0, 0), size=(100, 100), pivot=None, stretch=None):
    """A RectTransform: anchored at one point, or stretched between two anchors."""
    if stretch:
        amin, amax = stretch
        return {"type": "RectTransform", "anchorMin": list(amin), "anchorMax": list(amax),
                "pivot": list(pivot or (0.5, 0.5)), "anchoredPosition": list(pos), "sizeDelta": list(size)}
    return {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor),
            "pivot": list(pivot or (0.5, 0.5)), "anchoredPosition": list(pos), "sizeDelta": list(size)}


def node(name, rt, comps=(), children=(), active=True, oid=None):
    o = {"name": name, "layer": "UI", "components": [rt] + list(comps)}
    if oid:
        o["id"] = oid
    if not active:
        o["active"] = False
    if children:
        o["children"] = list(children)
    return o


def image(sprite=None, color=None, raycast=False, **extra):
    c = {"type": "Image", "raycastTarget": raycast}
    if sprite:
        c["sprite"] = sprite
    if color:
        c["color"] = color
    c.update(extra)
    return c


def icon(name, sprite, pos=(0, 0), size=96, anchor=(0.5, 0.5), active=True, color=None):
    return node(name, rect(anchor, pos, (size, size)), [image(sprite, color)], active=active)


def text(name, value, pos=(0, 0), size=(600, 80), font=48, anchor=(0.5, 0.5), align="MiddleCenter",
         color=WHITE, bold=True, shadow=True, pivot=None, active=True, oid=None):
    """A label; with `shadow`, a dark copy of the glyphs sits under it for contrast."""
    t = {"type": "Text", "text": value, "fontSize": font, "alignment": align, "color": color,
         "raycastTarget": False, "fontStyle": "Bold" if bold else "Normal"}
    if shadow:
        t["shadowColor"] = SHADOW
        t["shadowOffset"] = [max(2, font // 16), -max(2, font // 12)]
    return node(name, rect(anchor, pos, size, pivot), [t], active=active, oid=oid)


def call(target, method, component=UIC, arg=None):
    c = {"target": target, "component": component, "method": method}
    if arg is not None:
        c["arg"] = arg
    return c


def button(name, sprite, pos, size, calls, label=None, icon_sprite=None, font=46, anchor=(0.5, 0.5),
           icon_size=None, label_color=WHITE, children=(), active=True, oid=None, pivot=None):
    """A pressable background with an optional icon (left of the label, or centred alone)."""
    kids = []
    w, h = size
    if icon_sprite and label:
        # Icon and label as one group, centred on the button.
        isz = icon_size or int(h * 0.62)
        tw = len(label) * font * 0.62
        group = isz + 18 + tw
        ix = -group / 2 + isz / 2
        kids.append(icon("Icon", icon_sprite, (ix, 4), isz))
        kids.append(text("Label", label, (ix + isz / 2 + 18 + tw / 2, 4), (tw + 40, h), font, color=label_color))
    elif icon_sprite:
        isz = icon_size or int(min(w, h) * 0.56)
        kids.append(icon("Icon", icon_sprite, (0, 4), isz))
    elif label:
        kids.append(text("Label", label, (0, 4), (w - 30, h), font, color=label_color))
    kids += list(children)
    comps = [image(sprite, raycast=True), {"type": "Button", "onClick": calls}]
    return node(name, rect(anchor, pos, size, pivot), comps, kids, active=active, oid=oid)


def ad_badge(oid, pos):
    """The advert / skip-it icon of an advert button. The controller sizes it to its sprite's
    native 128 px, so the badge is scaled down as a whole."""
    o = node("AdIcon", rect((0.5, 0.5), pos, (128, 128)), [image("IconAd")], oid=oid)
    o["transform"] = {"scale": [0.62, 0.62, 1]}
    return o


def panel_animation(path, backdrop=True):
    c = {"type": "UIPanelAnimation", "animEase": "OutBack", "animatableObject": f"{path}/Window",
         "endVal": 1, "duration": 0.6}
    if backdrop:
        c["BG"] = f"{path}/Backdrop"
    return c


def modal(name, path, window_children, header, size=(1100, 720), active=False, extra_comps=(), header_icon=None):
    """A pop-up: a dimmed full-screen backdrop and the window that pops in."""
    backdrop = node("Backdrop", rect(stretch=((0, 0), (1, 1)), size=(0, 0)),
                    [image("Vignette", [1, 1, 1, 1], raycast=True)])
    head = [node("Header", rect((0.5, 1), (0, 6), (760, 130)), [image("PanelHeader")],
                 [text("Title", header, (0, 8), (700, 110), 56, color=CREAM)])]
    if header_icon:
        head.append(icon("HeaderIcon", header_icon, (0, 118), 150, anchor=(0.5, 1)))
    window = node("Window", rect((0.5, 0.5), (0, -20), size), [image("PanelBG", raycast=True)],
                  head + list(window_children))
    comps = [panel_animation(path)] + list(extra_comps)
    return node(name, rect(stretch=((0, 0), (1, 1)), size=(0, 0)), comps, [backdrop, window], active=active)


def close_button(path):
    return button("Close", "ButtonRoundOrange", (-20, -20), (110, 110),
                  [call(path, "ShowDisableAnimation", "UIPanelAnimation"), call(UIC, "OnPanelClose")],
                  icon_sprite="IconClose", anchor=(1, 1))


def stars(path, n=3, y=150, size=110, gap=130):
    kids = []
    for i in range(n):
        x = (i - (n - 1) / 2) * gap
        kids.append(node(f"Slot{i}", rect((0.5, 0.5), (x, 0), (size, size)), [image("IconStarEmpty")]))
    lit = [node(f"Star{i}", rect((0.5, 0.5), ((i - (n - 1) / 2) * gap, 0), (size, size)),
                [image("IconStar")], active=False) for i in range(n)]
    return node("Stars", rect((0.5, 0.5), (0, y), (gap * n, size)),
                [{"type": "StarsAnimate", "stars": [f"{path}/Stars/Star{i}" for i in range(n)]}], kids + lit)


# ---------------------------------------------------------------- HUD pieces

def counter(name, sprite, pos, text_id):
    return node(name, rect((0, 1), pos, (340, 96), pivot=(0, 1)), [image("Pill")], [
        icon("Icon", sprite, (54, 0), 84, anchor=(0, 0.5)),
        text("Value", "0", (40, 2), (220, 90), 52, align="MiddleLeft", oid=text_id)])


def top_bar():
    """Coins and skip-its: shown over the menu and in play."""
    return node("TopBar", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), [], oid="TopBar", children=[
        counter("Coins", "IconCoin", (36, -30), "CoinsText"),
        counter("SkipIts", "IconSkipIt", (36, -140), "SkipItText")])


def upgrade_column():
    """The upgrade and outfit buttons (their panels come with the shop), shown on the menu
    and in play; the attention effect flies a copy of the upgrade button to its place."""
    p = f"{CANVAS}/UpgradeCostume"
    up = button("UpgradeBtn", "ButtonSquare", (0, 110), (170, 170), [call(UIC, "OnPanelClose")],
                icon_sprite="IconUpgrade", icon_size=96,
                children=[text("Caption", "Upgrade", (0, -62), (200, 50), 32)], oid="UpgradeBtn")
    outfit = button("OutfitBtn", "ButtonSquare", (0, -90), (170, 170), [call(UIC, "OnPanelClose")],
                    icon_sprite="IconOutfit", icon_size=96,
                    children=[text("Caption", "Outfit", (0, -62), (200, 50), 32)])
    target = node("UpgradeTarget", rect((0.5, 0.5), (0, 110), (170, 170)), [], oid="UpgradeTarget")
    dummy = node("UpgradeDummy", rect((0.5, 0.5), (-760, 80), (170, 170)), [image("ButtonSquare")],
                 [icon("Icon", "IconUpgrade", (0, 4), 96)], active=False, oid="UpgradeDummy")
    return node("UpgradeCostume", rect((1, 0.5), (-130, -20), (200, 420)), [],
                [target, up, outfit, dummy], oid="UpgradeCostume"), p


def gameplay_panel():
    p = f"{CANVAS}/GameplayPanel"
    heights = node("Heights", rect((0.5, 1), (0, -30), (620, 200), pivot=(0.5, 1)), [], [
        node("Pill", rect((0.5, 1), (0, 0), (560, 96), pivot=(0.5, 1)), [image("Pill")], [
            icon("Icon", "IconHeight", (52, 0), 76, anchor=(0, 0.5)),
            text("Current", "0 Meters", (30, 2), (440, 90), 56, oid="CurrentHeightText")]),
        text("Maximum", "Maximun Height: 0", (0, -126), (600, 50), 32, anchor=(0.5, 1), oid="MaximumHeightText"),
        text("Previous", "Previous Height: 0", (0, -168), (600, 50), 32, anchor=(0.5, 1), color=CREAM,
             oid="PreviousHeightText")])
    pause = button("PauseButton", "ButtonRound", (-36, -30), (130, 130),
                   [call(UIC, "PauseBtnClick"), call(f"{CANVAS}/PausePanel", "SetActive", "GameObject", True)],
                   icon_sprite="IconPause", anchor=(1, 1), pivot=(1, 1), oid="PauseButton")
    bar = node("PowerupBar", rect((0.5, 0), (0, 200), (700, 44)), [image("BarBG")], [
        node("Fill", rect(stretch=((0, 0), (1, 1)), size=(0, 0)),
             [image("BarFill", imageType="Filled", fillMethod="Horizontal", fillOrigin=0, fillAmount=1)],
             oid="PowerupFill"),
        icon("Icon", "IconClock", (-30, 0), 70, anchor=(0, 0.5))], active=False, oid="PowerupBar")
    offer = node("PowerUpOffer", rect((0, 0.5), (170, 80), (190, 190)), [image("ButtonRoundOrange", raycast=True),
                                                                          {"type": "Button"}], [
        node("Fill", rect(stretch=((0, 0), (1, 1)), size=(0, 0)),
             [image("Glow", [1, 1, 1, 0.55], imageType="Filled", fillMethod="Radial360", fillAmount=0)],
             oid="PowerUpFill"),
        node("Jetpack", rect((0.5, 0.5), (0, 12), (100, 100)), [image("IconJetpack")], oid="JetpackIcon"),
        node("Pogo", rect((0.5, 0.5), (0, 12), (100, 100)), [image("IconPogo")], active=False, oid="PogoIcon"),
        text("Label", "Jetpack", (0, -72), (260, 50), 32, oid="PowerUpLabel")], active=False, oid="PowerUpOffer")
    # Touch controls.
    joystick = node("Joystick", rect((0, 0), (260, 260), (300, 300)),
                    [image("Circle", [1, 1, 1, 0.22], raycast=True), {"type": "Joystick", "handle": f"{p}/Joystick/Handle"}],
                    [node("Handle", rect((0.5, 0.5), (0, 0), (130, 130)), [image("SliderKnob", [1, 1, 1, 0.85])])])
    jump = node("JumpButton", rect((1, 0), (-220, 220), (200, 200)),
                [image("ButtonRound", [1, 1, 1, 0.9], raycast=True), {"type": "TouchButton", "buttonName": "Jump"}],
                [icon("Icon", "IconJump", (0, 6), 110)], oid="JumpBtn")
    lever = button("LeverButton", "ButtonRoundOrange", (-460, 220), (170, 170), [], icon_sprite="IconLever",
                   anchor=(1, 0), active=False, oid="LeverButton")
    zipline = button("ZiplineButton", "ButtonRound", (-460, 420), (170, 170), [], icon_sprite="IconZipline",
                     anchor=(1, 0), active=False, oid="ZiplineButton")
    # Stamina under the heights: when it runs out, running stops until it is full again.
    stamina = node("Stamina", rect((0.5, 1), (0, -250), (520, 60), pivot=(0.5, 1)), [], [
        node("Track", rect((0.5, 0.5), (30, 0), (440, 30)), [image("BarBG")], [
            node("Fill", rect(stretch=((0, 0), (1, 1)), size=(0, 0)),
                 [image("BarFill", imageType="Filled", fillMethod="Horizontal", fillOrigin=0, fillAmount=1)],
                 oid="StaminaFill")]),
        icon("Icon", "IconStamina", (-230, 0), 60),
        text("Label", "Out of breath: walking until it refills", (30, -44), (700, 40), 28, color=CREAM,
             active=False, oid="StaminaLabel")], oid="StaminaBar")
    # With keyboard and mouse the action buttons are not drawn; this says which key works them.
    prompt = text("KeyPrompt", "", (0, 150), (900, 60), 40, anchor=(0.5, 0), color=GOLD, active=False,
                  oid="KeyPrompt")
    comps = [{"type": "TouchControls", "touchOnly": [f"{p}/Joystick", "JumpBtn"],
              "actionButtons": ["LeverButton", "ZiplineButton"],
              "actionPrompts": ["E  Pull the lever", "E  Ride the zipline"], "keyPrompt": "KeyPrompt"},
             {"type": "StaminaBar", "bar": "StaminaBar", "fill": "StaminaFill", "label": "StaminaLabel"}]
    return node("GameplayPanel", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), comps,
                [heights, stamina, pause, bar, offer, joystick, jump, lever, zipline, prompt],
                active=False, oid="GameplayPanel"), p


def main_menu_panel():
    p = f"{CANVAS}/MainMenuPanel"
    logo = node("Logo", rect((0.5, 1), (0, -60), (1000, 260), pivot=(0.5, 1)), [image("Logo")])
    tagline = text("Tagline", "Climb the tower, one milestone at a time", (0, -330), (1200, 60), 38,
                   anchor=(0.5, 1), color=CREAM)
    play = button("PlayButton", "ButtonGreen", (0, 190), (520, 150), [call(UIC, "PlayBtnClick")],
                  label="PLAY", icon_sprite="IconPlay", font=72, anchor=(0.5, 0), icon_size=100)
    settings = button("SettingsButton", "ButtonRound", (-36, -30), (130, 130),
                      [call(f"{CANVAS}/SettingsPanel", "SetActive", "GameObject", True), call(UIC, "OnPanelClose")],
                      icon_sprite="IconSettings", anchor=(1, 1), pivot=(1, 1))
    shop = button("ShopButton", "ButtonSquare", (120, 40), (170, 170), [call(UIC, "OnPanelClose")],
                  icon_sprite="IconShop", icon_size=96, anchor=(0, 0.5),
                  children=[text("Caption", "Shop", (0, -62), (200, 50), 32)])
    daily = button("DailyButton", "ButtonSquare", (120, -160), (170, 170), [call(UIC, "OnPanelClose")],
                   icon_sprite="IconDaily", icon_size=96, anchor=(0, 0.5),
                   children=[text("Caption", "Daily", (0, -62), (200, 50), 32)])
    version = text("Version", "", (-30, 24), (400, 44), 28, anchor=(1, 0), pivot=(1, 0), align="LowerRight",
                   color=CREAM, bold=False, oid="VersionText")
    return node("MainMenuPanel", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), [],
                [logo, tagline, play, settings, shop, daily, version], oid="MainMenuPanel"), p


def pause_panel():
    p = f"{CANVAS}/PausePanel"
    body = [
        button("Resume", "ButtonGreen", (0, 120), (400, 130),
               [call(UIC, "ResumeBtnClick"), call(p, "ShowDisableAnimation", "UIPanelAnimation")],
               label="Resume", icon_sprite="IconPlay", oid="ResumeButton"),
        button("Restart", "ButtonBlue", (0, -30), (400, 130), [call(UIC, "RestartBtn")],
               label="Restart", icon_sprite="IconRestart"),
        button("Home", "ButtonOrange", (0, -180), (400, 130), [call(UIC, "HomeBtnPause")],
               label="Home", icon_sprite="IconHome"),
    ]
    return modal("PausePanel", p, body, "PAUSED", size=(800, 640))


def settings_panel():
    p = f"{CANVAS}/SettingsPanel"
    w = f"{p}/Window"

    def slider_row(name, label, sprite, y, value_id):
        return node(name, rect((0.5, 0.5), (0, y), (900, 100)), [], [
            icon("Icon", sprite, (-390, 0), 80),
            text("Label", label, (-250, 0), (200, 70), 40, align="MiddleLeft"),
            node("Slider", rect((0.5, 0.5), (60, 0), (420, 28)),
                 [image("SliderBG", raycast=True),
                  {"type": "Slider", "minValue": 0, "maxValue": 1, "value": 1,
                   "fillRect": f"{w}/{name}/Slider/FillArea/Fill", "handleRect": f"{w}/{name}/Slider/HandleArea/Knob"}],
                 [node("FillArea", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), [], [
                     node("Fill", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), [image("SliderFill")])]),
                  node("HandleArea", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), [], [
                      node("Knob", rect((0.5, 0.5), (0, 0), (64, 64)), [image("SliderKnob")])])]),
            text("Value", "100%", (385, 0), (140, 70), 38, color=GOLD, oid=value_id)])

    def toggle_row(name, label, sprite, y, on=True):
        return node(name, rect((0.5, 0.5), (0, y), (900, 100)), [], [
            icon("Icon", sprite, (-390, 0), 80),
            text("Label", label, (-250, 0), (200, 70), 40, align="MiddleLeft"),
            node("Toggle", rect((0.5, 0.5), (90, 0), (150, 76)),
                 [image("ToggleOff", raycast=True), {"type": "Toggle", "isOn": on, "graphic": f"{w}/{name}/Toggle/On"}],
                 [node("On", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), [image("ToggleOn")])])])

    look = slider_row("Look", "Look", "IconSettings", 70, "LookValue")
    # Look sensitivity is a factor: 20 % to 200 %, 100 % in the middle of the way.
    look["children"][2]["components"][2].update({"minValue": 0.2, "maxValue": 2.0, "value": 1.0})
    body = [
        slider_row("Music", "Music", "IconMusic", 290, "MusicValue"),
        slider_row("Effects", "Effects", "IconSound", 180, "SfxValue"),
        look,
        toggle_row("InvertLook", "Invert Y", "IconRestart", -40, on=False),
        toggle_row("Haptics", "Haptics", "IconHaptic", -150),
        button("Privacy", "ButtonBlue", (-330, -275), (300, 120), [call(w, "PrivacyPolicyBtnClick", "SettingsPanelHandler")],
               label="Privacy", icon_sprite="IconPrivacy", font=36),
        button("Options", "ButtonGreen", (0, -275), (300, 120), [call(w, "PrivacyOptionsBtnClick", "SettingsPanelHandler")],
               label="Options", icon_sprite="IconCheck", font=36),
        button("Consent", "ButtonPurple", (330, -275), (300, 120), [call(w, "WithdrawnBtnClick", "SettingsPanelHandler")],
               label="Withdraw", icon_sprite="IconConsent", font=36),
        text("Version", "", (0, -370), (600, 44), 28, color=CREAM, bold=False, oid="SettingsVersion"),
        close_button(p),
    ]
    handler = {"type": "SettingsPanelHandler",
               "MusicSlider": f"{w}/Music/Slider", "SFXSlider": f"{w}/Effects/Slider",
               "MusicText": "MusicValue", "SFXText": "SfxValue", "VersionText": "SettingsVersion",
               "hapticToggle": f"{w}/Haptics/Toggle",
               "LookSlider": f"{w}/Look/Slider", "LookText": "LookValue", "invertLookToggle": f"{w}/InvertLook/Toggle"}
    m = modal("SettingsPanel", p, body, "SETTINGS", size=(1100, 900))
    # The handler sits on the window, which is enabled each time the panel opens.
    m["children"][1]["components"].append(handler)
    return m


def rate_us_panel():
    p = f"{CANVAS}/RateusPanel"
    w = f"{p}/Window"
    body = [
        stars(w, 5, 110, 100, 120),
        text("Ask", "Enjoying the climb? Tell us with a rating!", (0, -20), (960, 70), 40, color=CREAM),
        button("Rate", "ButtonGreen", (-215, -190), (400, 130), [call(UIC, "RateUseLink"), call(UIC, "CloseRateUs")],
               label="Rate", icon_sprite="IconRateStar"),
        button("Later", "ButtonBlue", (215, -190), (400, 130), [call(UIC, "CloseRateUs")], label="Later"),
    ]
    return modal("RateusPanel", p, body, "RATE SKYCLIMB")


def stamina_panel():
    p = f"{CANVAS}/StaminaPanel"
    body = [
        icon("Bolt", "IconStamina", (0, 110), 160),
        text("Info", "Out of breath! Running stops until", (0, -20), (960, 60), 40, color=CREAM),
        text("Info2", "your stamina is full again.", (0, -75), (960, 60), 40, color=CREAM),
        button("Ok", "ButtonGreen", (0, -200), (400, 130),
               [call("GameController", "MoveAgain", "GameController"), call(p, "ShowDisableAnimation", "UIPanelAnimation")],
               label="OK", icon_sprite="IconCheck"),
    ]
    return modal("StaminaPanel", p, body, "STAMINA")


def milestone_panel():
    p = f"{CANVAS}/MilestonePanel"
    w = f"{p}/Window"
    body = [
        stars(w, 3, 170),
        node("Time", rect((0.5, 0.5), (0, 40), (520, 90)), [image("Pill")], [
            icon("Icon", "IconClock", (50, 0), 70, anchor=(0, 0.5)),
            text("Value", "00:00:00", (30, 2), (380, 80), 48, oid="MilestoneTime")]),
        node("Coins", rect((0.5, 0.5), (0, -70), (520, 90)), [image("Pill")], [
            icon("Icon", "IconCoin", (50, 0), 76, anchor=(0, 0.5)),
            text("Value", "0 Coins", (30, 2), (380, 80), 48, color=GOLD, oid="MilestoneCoins")]),
        button("Next", "ButtonGreen", (-215, -215), (400, 130), [call(UIC, "NextBtnClick")],
               label="Next", icon_sprite="IconNext"),
        button("Double", "ButtonOrange", (215, -215), (400, 130), [call(UIC, "MilestoneReachDoubleCoin")],
               children=[ad_badge("MilestoneAdIcon", (-110, 4)),
                         icon("Coin", "IconCoin", (-10, 4), 64),
                         text("Value", "0", (85, 4), (160, 100), 50, color=CREAM, oid="MilestoneDouble")]),
        button("Home", "ButtonRound", (40, -40), (110, 110), [call(UIC, "HomeBtnMilestoneComplete")],
               icon_sprite="IconHome", anchor=(0, 1)),
    ]
    return modal("MilestonePanel", p, body, "MILESTONE!", header_icon=None)


def clue_panel():
    p = f"{CANVAS}/CluePanel"
    icons = [node(f"Clue{i}", rect((0.5, 0.5), (0, 140), (190, 190)), [image(f"Clue{i}")],
                  active=(i == 0), oid=f"ClueIcon{i}") for i in range(5)]
    body = icons + [
        text("Name", "Compass", (0, 10), (800, 70), 54, color=GOLD, oid="ClueName"),
        node("Progress", rect((0.5, 0.5), (0, -70), (700, 44)), [image("BarBG")], [
            node("Fill", rect(stretch=((0, 0), (1, 1)), size=(0, 0)),
                 [image("BarFill", imageType="Filled", fillMethod="Horizontal", fillOrigin=0, fillAmount=0)],
                 oid="ClueProgress"),
            text("Percent", "20 %", (0, 2), (300, 44), 32, oid="CluePercent")]),
        text("Hint", "Find all five clues on the way to the top", (0, -130), (960, 50), 32, color=CREAM, bold=False),
        button("Next", "ButtonGreen", (0, -230), (400, 130), [call(UIC, "NextClueBtnClick")],
               label="Next", icon_sprite="IconNext"),
        button("Home", "ButtonRound", (40, -40), (110, 110), [call(UIC, "HomeBtnClue")],
               icon_sprite="IconHome", anchor=(0, 1)),
    ]
    return modal("CluePanel", p, body, "CLUE FOUND!")


def complete_panel():
    p = f"{CANVAS}/GameCompletePanel"
    body = [
        icon("Trophy", "IconTrophy", (0, 140), 200),
        text("Info", "You climbed the whole tower!", (0, 10), (960, 70), 44, color=CREAM),
        node("Coins", rect((0.5, 0.5), (0, -80), (520, 90)), [image("Pill")], [
            icon("Icon", "IconCoin", (50, 0), 76, anchor=(0, 0.5)),
            text("Value", "0 Coins", (30, 2), (380, 80), 48, color=GOLD, oid="CompleteCoins")]),
        button("KeepPlaying", "ButtonGreen", (-215, -220), (400, 130), [call(UIC, "FreeRoamClick")],
               label="Explore", icon_sprite="IconPlay"),
        button("Home", "ButtonOrange", (215, -220), (400, 130), [call(UIC, "HomeBtnGameComplete")],
               label="Home", icon_sprite="IconHome"),
    ]
    return modal("GameCompletePanel", p, body, "TOP REACHED!")


def level_fail_panel():
    p = f"{CANVAS}/LevelFailPanel"
    body = [
        icon("Skull", "IconSkull", (0, 160), 150),
        node("Steps", rect((0.5, 0.5), (0, 40), (520, 90)), [image("Pill")], [
            text("Label", "Steps", (-110, 2), (240, 80), 44, color=CREAM),
            text("Value", "0", (120, 2), (200, 80), 52, color=GOLD, oid="FailSteps")]),
        button("Revive", "ButtonGreen", (-215, -90), (400, 130), [call(UIC, "ReviveBtnClick")],
               children=[ad_badge("ReviveAdIcon", (-105, 4)),
                         text("Label", "Revive", (45, 4), (240, 130), 46)]),
        button("Respawn", "ButtonBlue", (215, -90), (400, 130), [call(UIC, "ReviveReward")],
               label="Respawn", icon_sprite="IconHeight", font=42),
        button("Retry", "ButtonOrange", (-215, -240), (400, 130), [call(UIC, "RetryBtnClick")],
               label="Retry", icon_sprite="IconRestart"),
        button("Home", "ButtonPurple", (215, -240), (400, 130), [call(UIC, "HomeBtnFailed")],
               label="Home", icon_sprite="IconHome"),
    ]
    return modal("LevelFailPanel", p, body, "OUCH!")  # a fall, the spikes or the fire


MODALS = ["PausePanel", "SettingsPanel", "RateusPanel", "StaminaPanel", "MilestonePanel", "CluePanel",
          "GameCompletePanel", "LevelFailPanel"]


def hud_canvas():
    gameplay, gp = gameplay_panel()
    menu, mp = main_menu_panel()
    column, cp = upgrade_column()
    canvas = {"id": CANVAS, "name": CANVAS, "layer": "UI", "components": [
        {"type": "RectTransform"},
        {"type": "Canvas", "sortingOrder": 0, "scaleMode": "ScaleWithScreenSize",
         "referenceResolution": [1920, 1080], "matchWidthOrHeight": 0.5},
        # Esc pauses and resumes through the HUD's buttons; the cursor is captured in play.
        {"type": "PauseShortcut", "pauseButton": "PauseButton",
         "resumeButton": "ResumeButton", "pausePanel": f"{CANVAS}/PausePanel",
         "otherPanels": [f"{CANVAS}/{n}" for n in MODALS if n != "PausePanel"]},
        {"type": "CursorCapture", "gameplayPanel": "GameplayPanel",
         "panels": [f"{CANVAS}/{n}" for n in MODALS]}],
        "children": [gameplay, menu, top_bar(), column,
                     pause_panel(), settings_panel(), rate_us_panel(), stamina_panel(),
                     milestone_panel(), clue_panel(), complete_panel(), level_fail_panel()]}
    return canvas


def controller():
    c = CANVAS
    return {"id": UIC, "components": [{
        "type": "UIController",
        "CoinsText": "CoinsText", "SkipItText": "SkipItText",
        "MilestonePanel": f"{c}/MilestonePanel", "LevelFailPanel": f"{c}/LevelFailPanel",
        "StaminaPanel": f"{c}/StaminaPanel", "GameCompletePanel": f"{c}/GameCompletePanel",
        "CluePanel": f"{c}/CluePanel", "RateusPanel": f"{c}/RateusPanel",
        "CurrentHeight": "CurrentHeightText", "MaximumHeight": "MaximumHeightText",
        "PreviousHeight": "PreviousHeightText",
        "powerUpBtn": "PowerUpOffer", "powerUpBtnFill": "PowerUpFill", "btnText": "PowerUpLabel",
        "jetpackIcon": "JetpackIcon", "pogostickIcon": "PogoIcon",
        "powerupBar": "PowerupBar", "powerupFill": "PowerupFill",
        "MainMenuPanel": "MainMenuPanel", "GameplayPanel": "GameplayPanel", "VersionText": "VersionText",
        "milestoneCoinsText": "MilestoneCoins", "milestoneTimetakenText": "MilestoneTime",
        "milestoneRewardText": "MilestoneDouble", "completeCoinsText": "CompleteCoins",
        "levelfailStepsText": "FailSteps",
        "JumpBtn": "JumpBtn", "CamMainMenu": "MenuCamera", "UpgradeBtn": "UpgradeBtn",
        "upgradeCostumeParent": "UpgradeCostume", "upgradeDummyBtn": "UpgradeDummy",
        "upgradesDummyPos": "UpgradeTarget",
        "MainMenuProps": ["MenuProps", "MenuCharacter"], "MainMenuItems": ["MenuCharacter", "MenuProps", "TopBar"],
        "clueText": "ClueName", "clueIcons": [f"ClueIcon{i}" for i in range(5)],
        "clueNames": ["The Compass", "The Old Map", "The Iron Key", "The Lantern", "The Crown"],
        "clueProgress": "ClueProgress", "cluePercentText": "CluePercent",
        "leverBtn": "LeverButton", "ziplineBtn": "ZiplineButton",
        "allAdDependentImages": ["MilestoneAdIcon", "ReviveAdIcon"],
        "Ad_Image": "IconAd", "SkipIt_Image": "IconSkipIt"}]}


def menu_scene(start_top=1.0):
    """The main-menu camera looking at the character on a podium beside the start, and props
    that are only there behind the menu."""
    podium = (5.6, 0.0, -7.2)  # clear of the start platform's stairs
    cam = {"id": "MenuCamera", "name": "MenuCamera", "tag": "Untagged",
           "transform": {"position": [podium[0] + 1.0, 1.5, podium[2] - 7.5], "rotation": [0, -7, 0]},
           "components": [{"type": "Camera", "fieldOfView": 38, "nearClipPlane": 0.1, "farClipPlane": 400,
                           "clearFlags": "Skybox", "depth": 5}]}
    character = {"id": "MenuCharacter", "name": "MenuCharacter", "layer": "Player",
                 "transform": {"position": [podium[0], 0.35, podium[2]], "rotation": [0, 172, 0]},
                 "components": [{"type": "Animator"}],
                 "children": [
                     {"name": "Body", "layer": "Player",
                      "components": [{"type": "CharacterFigure", "skinMaterial": "@Skin",
                                      "shirtJeansRenderer": "MenuCharacter/Body/ShirtJeans",
                                      "glovesRenderer": "MenuCharacter/Body/Gloves",
                                      "shoesRenderer": "MenuCharacter/Body/Shoes"}],
                      "children": [
                          {"name": "ShirtJeans", "layer": "Player",
                           "components": [{"type": "SkinnedMeshRenderer", "materials": ["@ShirtJeans0"]}]},
                          {"name": "Gloves", "layer": "Player",
                           "components": [{"type": "SkinnedMeshRenderer", "materials": ["@Gloves0"]}]},
                          {"name": "Shoes", "layer": "Player",
                           "components": [{"type": "SkinnedMeshRenderer", "materials": ["@Shoes0"]}]}]},
                     {"name": "Shadow", "components": [{"type": "BlobShadow", "size": 0.9, "opacity": 0.5,
                                                        "maxDistance": 4}]}]}

    def prop(name, pos, scale, mesh, mat, rot=(0, 0, 0)):
        return {"name": name, "transform": {"position": list(pos), "rotation": list(rot), "scale": list(scale)},
                "components": [{"type": "MeshFilter", "mesh": f"@{mesh}"},
                               {"type": "MeshRenderer", "materials": [f"@{mat}"]}]}

    props = {"id": "MenuProps", "name": "MenuProps", "children": [
        prop("Podium", (podium[0], 0.17, podium[2]), (1.8, 0.34, 1.8), "Cylinder", "Marble"),
        prop("PodiumRing", (podium[0], 0.02, podium[2]), (2.4, 0.04, 2.4), "Cylinder", "CheckpointGlow"),
        prop("FlagPole", (podium[0] + 1.6, 1.2, podium[2] + 0.8), (0.06, 2.4, 0.06), "Cylinder", "Wood"),
        prop("Flag", (podium[0] + 1.95, 2.15, podium[2] + 0.8), (0.7, 0.42, 0.03), "Cube", "ShirtJeans1"),
        prop("Crate", (podium[0] - 1.7, 0.3, podium[2] + 0.6), (0.6, 0.6, 0.6), "Cube", "Wood", (0, 25, 0)),
        prop("Crate2", (podium[0] - 1.55, 0.8, podium[2] + 0.65), (0.4, 0.4, 0.4), "Cube", "Wood", (0, 60, 0)),
    ]}
    return [cam, character, props]


# Scripts that add the screens of one part of the game to the objects written here, in this
# order; each has add_to(objs) and may append objects or change those already made.
UI_PARTS = ["make_ads_ui", "make_powerup_ui", "make_economy_ui", "make_mechanics_ui",
            "make_environment_ui", "make_flare_ui", "make_access_ui"]


def ui_objects():
    import importlib.util
    objs = [controller(), hud_canvas()] + menu_scene()
    for part in UI_PARTS:
        if importlib.util.find_spec(part) is not None:
            importlib.import_module(part).add_to(objs)
    return objs
