#!/usr/bin/env python3
"""Builds the fuzzers' seed corpora from the project's real files.

    python3 fuzz/make_corpus.py OUT    writes OUT/<target>/<name> for every target

Scenes are split into one small document per top-level object (a whole scene is too big
to mutate quickly); prefabs and data assets go in whole. The settings files come from the
JSON examples in docs/ and the test data; the scripts from tests/scenarios.
The first byte of a scene or consent input picks what the rest is read as (see the targets).
"""
import json
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
MAX_SEED = 16 * 1024


def doc_blocks(md, must):
    """The ```json blocks of a doc page that contain `must`."""
    text = (ROOT / "docs" / md).read_text()
    return [b for b in re.findall(r"```json\n(.*?)```", text, re.S) if must in b]


def main():
    out = pathlib.Path(sys.argv[1])
    seeds = {}

    def add(target, name, data):
        if isinstance(data, str):
            data = data.encode()
        if len(data) > MAX_SEED:
            return
        d = out / target
        d.mkdir(parents=True, exist_ok=True)
        (d / name).write_bytes(data)
        seeds[target] = seeds.get(target, 0) + 1

    json_files = sorted(p for p in ROOT.glob("assets/**/*.json")) + sorted(ROOT.glob("tests/data/**/*.json"))
    for p in json_files:
        add("fuzz_json", p.name, p.read_bytes())

    # Scenes: each top-level object of each scene as its own document.
    for p in sorted(ROOT.glob("assets/scenes/*.scene.json")) + sorted(ROOT.glob("tests/data/**/*.scene.json")):
        try:
            doc = json.loads(p.read_text())
        except ValueError:
            add("fuzz_scene", p.name, b"\0" + p.read_bytes())
            continue
        # Objects small enough to mutate quickly, at any depth (a child's references to the
        # rest of the scene dangle: such documents exercise the error paths).
        found = []

        def walk(obj):
            text = json.dumps({"objects": [obj]}, indent=1)
            if len(text) <= MAX_SEED:
                found.append(text)
            else:
                for child in obj.get("children", []):
                    walk(child)

        for obj in doc.get("objects", []):
            walk(obj)
        step = max(1, len(found) // 120)
        for i, text in enumerate(found[::step]):
            add("fuzz_scene", f"{p.stem}.{i}", b"\0" + text.encode())
    for p in sorted(ROOT.glob("assets/prefabs/*.prefab.json")) + sorted(ROOT.glob("tests/data/**/*.prefab.json")):
        add("fuzz_scene", p.name, b"\1" + p.read_bytes())
    for p in sorted(ROOT.glob("assets/**/*.asset.json")) + sorted(ROOT.glob("tests/data/**/*.asset.json")):
        add("fuzz_scene", p.parent.name + "." + p.name, b"\2" + p.read_bytes())

    for p in sorted(ROOT.glob("tests/data/input/*.json")) + sorted(ROOT.glob("tests/scenarios/bad/bindings*.json")):
        add("fuzz_bindings", p.name, p.read_bytes())
    add("fuzz_bindings", "empty.json", "{}")

    for p in sorted(ROOT.glob("tests/**/*.skys")):
        add("fuzz_script", p.parent.name + "." + p.name, p.read_bytes())
    for i, b in enumerate(re.findall(r"```\n(.*?)```", (ROOT / "docs/automation.md").read_text(), re.S)):
        add("fuzz_script", f"automation_md.{i}", b)

    for i, b in enumerate(doc_blocks("ads.md", "fillRate")):
        add("fuzz_ads_settings", f"ads_md.{i}.json", b)
    add("fuzz_ads_settings", "faults.json", json.dumps({
        "seed": 7, "initLatency": 2,
        "interstitial": {"latency": 3, "fillRate": 0.3, "failures": ["No fill.", "Timeout"], "showFailureRate": 0.5},
        "rewarded": {"latency": 2, "fillRate": 0.5, "duration": 15, "closableAfter": 5, "precision": "Precise"},
        "appOpen": {"fillRate": 0.2, "currency": "EUR"}, "banner": {"fillRate": 0.5, "valueMicros": 1000}}, indent=2))

    for i, b in enumerate(doc_blocks("services.md", "autoAdTime")):
        add("fuzz_remote_config", f"services_md.{i}.json", b)
    add("fuzz_remote_config", "kinds.json", '{"autoAdTime": 30, "showAOA": true, "bAdActive": null, "x": [1]}')

    for i, b in enumerate(doc_blocks("services.md", "formAvailable")):
        add("fuzz_consent", f"settings.{i}", b"\0" + b.encode())
    for i, b in enumerate(doc_blocks("services.md", "deviceId")):
        add("fuzz_consent", f"kept.{i}", b"\1" + b.encode())

    for t, n in sorted(seeds.items()):
        print(f"{t}: {n} seeds")


if __name__ == "__main__":
    main()
