#!/usr/bin/env python3
"""The economy's screens in the game scene: the upgrades panel, the outfit panel with its
cards and close-up camera, the shop, the daily rewards and the hidden test mode, their
managers, the menu character's outfit, and the main menu's and HUD's buttons wired to
them.

make_ui.ui_objects() calls add_to(objs) when this file is there; make_course.py writes
the scene (python3 scripts/make_course.py).
"""

import json
import os
import re

from make_ui import (CANVAS, CREAM, DARK, GOLD, UIC, WHITE, ad_badge, button, call, icon, image, modal, node,
                     rect, text)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "assets", "data")

UPG = "Upgrades"
CUST = "Customization"
SHOP = "ShopHandler"
DAILY = "DailyRewards"
TEST = "TestMode"

RED = [0.95, 0.22, 0.25, 1]
PIP_OFF = [0.1, 0.12, 0.28, 0.9]

# Outfits per category: (asset prefix, material prefix, scene list name, tab label, tab icon).
CATEGORIES = [("OutfitShirt", "ShirtJeans", "shirtJeans", "Shirt", "IconOutfit"),
              ("OutfitGlove", "Gloves", "gloves", "Gloves", "IconGlove"),
              ("OutfitShoe", "Shoes", "shoes", "Shoes", "IconShoe")]
OUTFITS_PER_CATEGORY = 5
# The daily row: coins per day, the last card grants an outfit.
DAILY_COINS = [100, 150, 200, 250, 300, 400, 0]


def load_asset(path):
    """An asset file: JSON after its leading // comment lines."""
    with open(path) as f:
        body = "".join(line for line in f if not line.lstrip().startswith("//"))
    return json.loads(body)


def outfit(prefix, i):
    return load_asset(os.path.join(DATA, "outfits", f"{prefix}{i}.asset.json"))


def swatch_colour(mat_prefix, i):
    """The colour a card shows for an outfit: its material's colour, or its texture's."""
    m = load_asset(os.path.join(DATA, "materials", f"{mat_prefix}{i}.asset.json"))
    for t in m.get("textures", []):
        tex = load_asset(os.path.join(DATA, "materials", t["value"].lstrip("@") + ".asset.json"))
        return tex.get("color", [1, 1, 1, 1]), tex.get("color2")
    return m["colors"][0]["value"], None


def boost_text(b):
    parts = [f"+{int(v)}% {n}" for n, v in (("SPD", b["SpeedValue"]), ("STA", b["StaminaValue"]),
                                             ("MAN", b["ManeuverabilityValue"])) if v]
    return "  ".join(parts) if parts else "No boost"


def panel_close(path, calls):
    """The round close button of a pop-up: its own calls, then the pop-out."""
    return button("Close", "ButtonRoundOrange", (-20, -20), (110, 110),
                  list(calls) + [call(path, "ShowDisableAnimation", "UIPanelAnimation"), call(UIC, "OnPanelClose")],
                  icon_sprite="IconClose", anchor=(1, 1))


# ---------------------------------------------------------------- upgrades

STATS = [("Speed", "speed", "IconSpeed", "SpeedUpgradeClick", "SpeedStat"),
         ("Stamina", "stamina", "IconStamina", "StaminaUpgradeClick", "StaminaStat"),
         ("Agility", "maneuverability", "IconJump", "ManeuverabilityUpgradeClick", "ManeuverabilityStat")]


def upgrades_panel():
    p = f"{CANVAS}/UpgradesPanel"
    w = f"{p}/Window"
    rows, fields = [], {}
    for k, (label, key, sprite, click, _) in enumerate(STATS):
        y = 150 - k * 165
        r = f"{w}/{label}"
        pips_bg = [node(f"Slot{i}", rect((0.5, 0.5), (-210 + i * 34, -28), (28, 28)), [image("Circle", PIP_OFF)])
                   for i in range(10)]
        pips = [node(f"Pip{i}", rect((0.5, 0.5), (-210 + i * 34, -28), (28, 28)), [image("Circle", GOLD)],
                     active=False) for i in range(10)]
        buy = f"{r}/Buy"
        coin = node("Coin", rect((0.5, 0.5), (0, 0), (250, 110)), [], [
            icon("Icon", "IconCoin", (-70, 4), 64),
            text("Cost", "0", (30, 4), (160, 100), 48, color=CREAM)], active=False)
        advert = node("Ad", rect((0.5, 0.5), (0, 0), (250, 110)), [], [
            ad_badge(f"Upgrade{label}AdIcon", (-70, 4)),
            text("Label", "Watch", (35, 4), (160, 100), 40)], active=False)
        skip = node("SkipIt", rect((0.5, 0.5), (0, 0), (250, 110)), [], [
            icon("Icon", "IconSkipIt", (-70, 4), 64),
            text("Label", "Use 1", (35, 4), (160, 100), 40)], active=False)
        rows.append(node(label, rect((0.5, 0.5), (0, y), (1000, 150)), [], [
            icon("Icon", sprite, (-445, 0), 100),
            text("Name", label, (-280, 28), (240, 60), 46, align="MiddleLeft"),
            text("Level", "Level 1", (-280, -28), (240, 50), 32, align="MiddleLeft", color=CREAM),
            node("Pips", rect((0.5, 0.5), (80, 30), (10, 10)), [], pips_bg + pips),
            button("Buy", "ButtonGreen", (330, 0), (260, 120), [call(UPG, click, "UpgradesHandler")],
                   children=[coin, advert, skip])]))
        fields[f"{key}Levels"] = [f"{r}/Pips/Pip{i}" for i in range(10)]
        fields[f"{key}LevelText"] = f"{r}/Level"
        fields[f"{key}Cost"] = f"{buy}/Coin/Cost"
        fields[f"{key}Btn"] = buy
        fields[f"{key}Ad"] = f"{buy}/Ad"
        fields[f"{key}Coin"] = f"{buy}/Coin"
        fields[f"{key}_SkipIt"] = f"{buy}/SkipIt"
    body = rows + [panel_close(p, [call(UPG, "UpgradesPanelClose", "UpgradesHandler"),
                                   call(UPG, "ShowBannerIfGamePlay", "UpgradesHandler")])]
    return modal("UpgradesPanel", p, body, "UPGRADES", header_icon=None), p, fields


def upgrades_handler(panel_path, fields):
    c = {"type": "UpgradesHandler", "UpgradesPanel": panel_path,
         "dotIndicator": f"{CANVAS}/UpgradeCostume/UpgradeBtn/Dot",
         "speedData": "@SpeedStat", "staminaData": "@StaminaStat", "maneuverabilityData": "@ManeuverabilityStat"}
    c.update(fields)
    return {"id": UPG, "name": UPG, "components": [c]}


# ---------------------------------------------------------------- outfits

def outfit_card(page, prefix, mat_prefix, i):
    o = outfit(prefix, i)
    path = f"{page}/Card{i}"
    colour, colour2 = swatch_colour(mat_prefix, i)
    name = o["OutfitName"]
    swatch = [node("Swatch", rect((0.5, 0.5), (0, 62), (120, 120)), [image("Circle", colour)])]
    if colour2:
        swatch.append(node("Swatch2", rect((0.5, 0.5), (0, 62), (60, 60)), [image("Circle", colour2)]))
    kids = [
        node("Face", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), [image("ButtonSquare", raycast=True),
                                                                   {"type": "Button", "onClick": [
                                                                       call(path, "SelectClick", "CostumeUI")]}]),
        node("Hover", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), [image("Glow", [1.0, 0.9, 0.4, 0.5])],
             active=False),
    ] + swatch + [
        text("Name", name, (0, -30), (196, 44), 22),
        text("Boost", boost_text(o["BoostProvided"]), (0, -62), (196, 36), 15, color=CREAM, bold=False),
        icon("Lock", "IconLock", (58, 112), 52, active=False),
        node("Selected", rect((0.5, 0.5), (0, -118), (190, 70)), [], [
            icon("Check", "IconCheck", (-50, 0), 54),
            text("Label", "Worn", (20, 0), (120, 60), 32, color=GOLD)], active=False),
        button("Use", "ButtonBlue", (0, -118), (180, 70), [call(path, "UseBtnClick", "CostumeUI")],
               label="Use", font=34, active=False),
        button("Buy", "ButtonGreen", (0, -118), (180, 70), [call(path, "BuyBtnClick", "CostumeUI")],
               children=[icon("Icon", "IconCoin", (-52, 2), 44),
                         text("Cost", str(o["Cost"]), (22, 2), (120, 60), 32, color=CREAM)], active=False),
        button("Ad", "ButtonOrange", (0, -118), (180, 70), [call(path, "AdBtnClick", "CostumeUI")],
               children=[ad_badge(f"Outfit{prefix}{i}AdIcon", (-48, 2)),
                         text("Count", "0/2", (26, 2), (110, 60), 32, color=CREAM)], active=False),
    ]
    card = {"type": "CostumeUI", "OutfitIndex": i, "canChangeInMaterial": True, "outfitDetails": f"@{prefix}{i}",
            "Selected": f"{path}/Selected", "Hover": f"{path}/Hover", "Use": f"{path}/Use", "AdBtn": f"{path}/Ad",
            "BuyBtn": f"{path}/Buy", "LockedIcon": f"{path}/Lock", "outfitCost": f"{path}/Buy/Cost",
            "adCount": f"{path}/Ad/Count"}
    x = (i - (OUTFITS_PER_CATEGORY - 1) / 2) * 206
    return node(f"Card{i}", rect((0.5, 0.5), (x, -40), (196, 330)), [card], kids), f"{path}", f"Outfit{prefix}{i}AdIcon"


def customization_panel():
    p = f"{CANVAS}/CustomizationPanel"
    w = f"{p}/Window"
    pages, tabs, lists, badges = [], [], {}, []
    for k, (prefix, mat_prefix, list_name, label, sprite) in enumerate(CATEGORIES):
        page = f"{w}/{label}Page"
        cards = []
        for i in range(OUTFITS_PER_CATEGORY):
            c, cpath, badge = outfit_card(page, prefix, mat_prefix, i)
            cards.append(c)
            lists.setdefault(list_name, []).append(cpath)
            badges.append(badge)
        pages.append(node(f"{label}Page", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), [], cards, active=(k == 0)))
        shows = [call(f"{w}/{other}Page", "SetActive", "GameObject", other == label)
                 for _, _, _, other, _ in CATEGORIES]
        tabs.append(button(f"{label}Tab", "ButtonPurple", (-260 + k * 260, 220), (240, 96),
                           shows + [call(UIC, "OnPanelClose")], label=label, icon_sprite=sprite, font=34,
                           icon_size=60))
    close = button("Close", "ButtonRoundOrange", (-20, -20), (110, 110),
                   [call(CUST, "DisableCustomization", "CustomizationHandler")], icon_sprite="IconClose",
                   anchor=(1, 1))
    head = node("Header", rect((0.5, 1), (0, 6), (760, 130)), [image("PanelHeader")],
                [text("Title", "OUTFITS", (0, 8), (700, 110), 56, color=CREAM)])
    hint = text("Hint", "Tap a card to try it on", (0, -300), (900, 44), 30, color=CREAM, bold=False)
    window = node("Window", rect((1, 0.5), (-40, -40), (1100, 720), pivot=(1, 0.5)), [image("PanelBG", raycast=True)],
                  [head] + tabs + pages + [hint, close])
    panel = node("CustomizationPanel", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), [], [window], active=False)
    return panel, p, lists, badges


def outfit_camera(podium=(5.6, 0.0, -7.2)):
    """The close-up of the menu character while the outfit panel is open: the character
    stands in the free left part of the screen."""
    return {"id": "OutfitCamera", "name": "OutfitCamera", "active": False,
            "transform": {"position": [podium[0] + 1.5, 1.15, podium[2] - 5.8], "rotation": [3, 1.5, 0]},
            "components": [{"type": "Camera", "fieldOfView": 40, "nearClipPlane": 0.1, "farClipPlane": 400,
                            "clearFlags": "Skybox", "depth": 6}]}


def customization_handler(panel_path, lists):
    c = {"type": "CustomizationHandler", "CustomizationPanel": panel_path, "CustomizationPanelInside": "OutfitCamera",
         "playerObject": "MenuCharacter"}
    c.update(lists)
    return {"id": CUST, "name": CUST, "components": [c]}


def menu_character_outfits(objs):
    """The menu character wears the saved outfit and shows the panel's previews."""
    ch = next((o for o in objs if o.get("id") == "MenuCharacter"), None)
    if not ch:
        return
    n = OUTFITS_PER_CATEGORY
    ch["components"].append({
        "type": "PlayerMainMenu",
        "shirtJeans": [f"@ShirtJeans{i}" for i in range(n)], "gloves": [f"@Gloves{i}" for i in range(n)],
        "shoes": [f"@Shoes{i}" for i in range(n)],
        "shirtJeansItems": ["MenuCharacter/Body/ShirtJeans"], "gloveItems": "MenuCharacter/Body/Gloves",
        "shoesItems": "MenuCharacter/Body/Shoes"})


# ---------------------------------------------------------------- shop

def shop_panel():
    p = f"{CANVAS}/ShopPanel"
    w = f"{p}/Window"
    offers = [("Coins", "IconCoin", "+100 Coins", "PurchaseCoinsOnAd"),
              ("SkipIts", "IconSkipIt", "+2 Skip-Its", "PurchaseSkipITOnAd")]
    kids, tabs = [], []
    for k, (name, sprite, label, method) in enumerate(offers):
        page = node(f"{name}Page", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), [], [
            icon("Big", sprite, (0, 40), 200),
            text("Offer", label, (0, -100), (700, 80), 60, color=GOLD),
            text("Info", "Watch one video to earn it", (0, -160), (800, 50), 32, color=CREAM, bold=False),
            button("Watch", "ButtonGreen", (0, -255), (420, 120), [call(SHOP, method, "ShopHandler")],
                   children=[ad_badge(f"Shop{name}AdIcon", (-120, 4)), text("Label", "Watch", (40, 4), (240, 110), 48)])],
            active=(k == 0))
        kids.append(page)
        tab = node(f"{name}Tab", rect((0.5, 0.5), (-140 + k * 280, 200), (260, 96)), [], [
            button("Off", "ButtonBlue", (0, 0), (260, 96), [call(SHOP, "EnablePanel", "ShopHandler", k)],
                   label=name.replace("SkipIts", "Skip-Its"), icon_sprite=sprite, font=34, icon_size=60),
            node("On", rect((0.5, 0), (0, -14), (200, 12)), [image("BarFill")], active=(k == 0))])
        tabs.append(tab)
    body = tabs + kids + [panel_close(p, [])]
    tab_data = [{"shopPaneName": name, "activated": f"{w}/{name}Tab/On", "deActivated": f"{w}/{name}Tab/Off",
                 "shopSubPanel": f"{w}/{name}Page"} for name, _, _, _ in offers]
    return modal("ShopPanel", p, body, "SHOP"), p, tab_data


# ---------------------------------------------------------------- daily rewards

def daily_panel():
    p = f"{CANVAS}/DailyRewardPanel"
    w = f"{p}/Window"
    cards, paths = [], []
    for i, coins in enumerate(DAILY_COINS):
        path = f"{w}/Days/Day{i}"
        outfit_day = coins == 0
        reward = ([icon("Icon", "IconOutfit", (0, 10), 86), text("Amount", "Outfit", (0, -56), (140, 44), 28, color=GOLD)]
                  if outfit_day else
                  [icon("Icon", "IconCoin", (0, 10), 80), text("Amount", str(coins), (0, -56), (140, 44), 32, color=GOLD)])
        kids = [node("Face", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), [image("ButtonSquare")]),
                node("Today", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), [image("Glow", [1.0, 0.9, 0.35, 0.6])],
                     active=False),
                text("Day", f"Day {i + 1}", (0, 72), (140, 40), 28)] + reward + [
                node("Claimed", rect(stretch=((0, 0), (1, 1)), size=(0, 0)), [image("ButtonSquare", [0.3, 0.3, 0.4, 0.85])],
                     [icon("Check", "IconCheck", (0, 0), 90)], active=False),
                icon("Locked", "IconLock", (46, 24), 44, active=False)]
        comp = {"type": "DailyReward", "RewardClaimed": f"{path}/Claimed", "RewardAmountUnclaimed": f"{path}/Today",
                "Locked": f"{path}/Locked", "RewardAmount": coins, "DayIndex": i, "IsCostumeReward": outfit_day}
        x = (i - 3) * 148
        cards.append(node(f"Day{i}", rect((0.5, 0.5), (x, 0), (138, 190)), [comp], kids))
        paths.append(path)
    claim = button("Claim", "ButtonGreen", (0, -220), (420, 120), [call(DAILY, "ClaimRewardOnClick", "DailyRewardManager")],
                   label="Claim", icon_sprite="IconDaily", font=52, active=False)
    early = button("ClaimNow", "ButtonOrange", (200, -220), (420, 120),
                   [call(DAILY, "ClaimRewardAdClick", "DailyRewardManager")],
                   children=[ad_badge("DailyAdIcon", (-130, 4)), text("Label", "Claim now", (40, 4), (280, 110), 42)],
                   active=False)
    timer = text("Timer", "00:00:00", (-200, -220), (300, 100), 56, color=GOLD, active=False, oid="DailyTimerText")
    timer["children"] = [icon("Icon", "IconClock", (-190, 0), 76)]
    next_label = text("Next", "Come back every day for a new reward", (0, 150), (960, 50), 32, color=CREAM, bold=False)
    body = [next_label, node("Days", rect((0.5, 0.5), (0, 0), (1040, 200)), [], cards), claim, early, timer,
            panel_close(p, [])]
    comp = {"type": "DailyRewardManager", "dailyRewards": paths, "DailyRewardPanel": p,
            "DailyRewardTimer": "DailyTimerText", "rewardButton": f"{w}/ClaimNow", "ClaimBtn": f"{w}/Claim",
            "ResetAfter7Days": True}
    m = modal("DailyRewardPanel", p, body, "DAILY REWARDS")
    # It pops up by itself at the menu: above the play button, whose strip stays in reach.
    backdrop, window = m["children"]
    backdrop["components"][0] = rect(stretch=((0, 0.27), (1, 1)), size=(0, 0))
    window["components"][0] = rect((0.5, 0.5), (0, 110), (1100, 720))
    return m, p, comp


# ---------------------------------------------------------------- test mode

def test_mode(objs):
    """Three invisible zones over the logo pass 9, 2 and 7; typing the code reveals a
    small panel of test helpers."""
    menu = find(objs, id="MainMenuPanel")
    logo = next(c for c in menu["children"] if c["name"] == "Logo")
    zones = [node(f"Zone{d}", rect((0.5, 0.5), (x, 0), (320, 240)),
                  [image(None, [1, 1, 1, 0], raycast=True),
                   {"type": "Button", "onClick": [call(TEST, "OnClickTestModeButton", "ItemsUnlocker", d)]}])
             for d, x in ((9, -330), (2, 0), (7, 330))]
    logo.setdefault("children", []).extend(zones)
    panel = node("TestModePanel", rect((1, 0), (-40, 40), (460, 300), pivot=(1, 0)), [image("Pill", raycast=True)], [
        text("Title", "TEST MODE", (0, 108), (420, 60), 40, color=GOLD),
        button("Coins", "ButtonGreen", (0, 20), (400, 96), [call("ResourceManager", "AddCoins", "ResourceManager", 1000)],
               label="+1000", icon_sprite="IconCoin", font=38, icon_size=60),
        button("SkipIts", "ButtonBlue", (0, -92), (400, 96), [call("ResourceManager", "AddSkipITs", "ResourceManager", 5)],
               label="+5", icon_sprite="IconSkipIt", font=38, icon_size=60)], active=False)
    menu["children"].append(panel)
    return {"id": TEST, "name": TEST, "components": [
        {"type": "ItemsUnlocker", "levelPanel": f"{CANVAS}/MainMenuPanel/TestModePanel", "settings": "@TestModeSettings"}]}


# ---------------------------------------------------------------- wallet bursts

def bursts():
    """The coin and skip-it bursts over the HUD's counters, each under a holder that stays
    hidden until the first burst."""
    def burst(name, sprite, pos):
        particle = {"type": "UIParticle", "sprite": sprite, "count": 18, "lifetime": 0.9, "speedMin": 250,
                    "speedMax": 600, "gravity": [0, -900], "startSize": 64, "endSize": 28, "raycastTarget": False}
        return node(f"{name}Holder", rect((0, 1), pos, (10, 10)), [], [
            node(name, rect((0.5, 0.5), (0, 0), (10, 10)), [particle])], active=False)
    path = f"{CANVAS}/WalletBursts"
    holder = node("WalletBursts", rect(stretch=((0, 0), (1, 1)), size=(0, 0)),
                  [{"type": "WalletBursts", "coinParticle": f"{path}/CoinBurstHolder/CoinBurst",
                    "skipItParticle": f"{path}/SkipItBurstHolder/SkipItBurst"}],
                  [burst("CoinBurst", "IconCoin", (90, -78)), burst("SkipItBurst", "IconSkipIt", (90, -188))])
    return holder


# ---------------------------------------------------------------- wiring

def find(objs, **match):
    """The first object (searching children too) whose fields match."""
    stack = list(objs)
    while stack:
        o = stack.pop(0)
        if all(o.get(k) == v for k, v in match.items()):
            return o
        stack[0:0] = o.get("children", [])
    return None


def on_click(o, calls):
    for c in o["components"]:
        if c.get("type") == "Button":
            c["onClick"] = calls


def add_to(objs):
    hud = next(o for o in objs if o.get("id") == CANVAS)
    ctrl = next(o for o in objs if o.get("id") == UIC)["components"][0]

    up, up_path, up_fields = upgrades_panel()
    cust, cust_path, lists, outfit_badges = customization_panel()
    shop, shop_path, tab_data = shop_panel()
    daily, daily_path, daily_comp = daily_panel()
    hud["children"] += [up, cust, shop, daily, bursts()]

    objs.append(upgrades_handler(up_path, up_fields))
    objs.append(customization_handler(cust_path, lists))
    objs.append(outfit_camera())
    objs.append({"id": SHOP, "name": SHOP, "components": [{"type": "ShopHandler", "shopSubPanels": tab_data}]})
    # Advert buttons that take a skip-it show its icon.
    icons = {"type": "AdvertIcons", "images": ["DailyAdIcon"] + outfit_badges}
    objs.append({"id": DAILY, "name": DAILY, "components": [daily_comp, icons]})
    objs.append(test_mode(objs))
    menu_character_outfits(objs)

    # The shop is the UI controller's.
    ctrl["Shop"] = shop_path

    # The menu's and the HUD's buttons open the panels.
    menu = find(objs, id="MainMenuPanel")
    for child in menu["children"]:
        if child["name"] == "ShopButton":
            on_click(child, [call(UIC, "OpenShop")])
        elif child["name"] == "DailyButton":
            on_click(child, [call(DAILY, "OpenDailyRewardPanel", "DailyRewardManager")])
    column = next(o for o in hud["children"] if o.get("id") == "UpgradeCostume")
    for child in column["children"]:
        if child["name"] == "UpgradeBtn":
            on_click(child, [call(UPG, "UpgradesPanelOpen", "UpgradesHandler"), call(UIC, "OnPanelClose")])
            child["children"].append(icon("Dot", "Circle", (62, 62), 40, active=False, color=RED))
        elif child["name"] == "OutfitBtn":
            on_click(child, [call(CUST, "EnableCustomizationPanel", "CustomizationHandler")])

    # Pop-ups free the cursor in play and close with Esc like the others.
    for c in hud["components"]:
        if c.get("type") == "CursorCapture":
            c["panels"] = c.get("panels", []) + [up_path, cust_path, shop_path, daily_path]
        if c.get("type") == "PauseShortcut":
            c["otherPanels"] = c.get("otherPanels", []) + [up_path, cust_path, shop_path, daily_path]
