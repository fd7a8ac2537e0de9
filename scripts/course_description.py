#!/usr/bin/env python3
"""Reads the tower's description (assets/data/tower.txt): one move or stretch a line.

A line is a word (the move) and its arguments: plain values first, then `name value`
options, e.g.  hops 4 gap 0.9 rise 0.8  or  milestone 4 clue 'The Old Map' weather rain.
'#' starts a comment; blank lines are skipped. parse() checks every line against MOVES
and refuses a bad one with its line number and the reason (SystemExit, so make_course.py
stops before it writes anything); make_course.py builds the pieces from the result.

Usage: python3 scripts/course_description.py [file]   (prints the moves it read)
"""
import os
import shlex
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DESCRIPTION = os.path.join(ROOT, "assets", "data", "tower.txt")

WEATHERS = {"sunny": "Sunny", "rain": "Rain", "snow": "Snow", "windy": "Windy", "wind": "Windy"}
PICKUP_KINDS = {"jetpack": "PickupJetpack", "speed": "PickupSpeed", "pogo": "PickupPogo"}


def num(v):
    return float(v)


def count(v):
    n = int(v)
    if n < 1 or n > 60:
        raise ValueError(f"{v} is not a count from 1 to 60")
    return n


def size(v):
    parts = v.lower().split("x")
    if len(parts) != 3:
        raise ValueError(f"'{v}' is not a size WxHxD")
    out = tuple(float(p) for p in parts)
    if min(out) <= 0:
        raise ValueError(f"'{v}' has a side that is not positive")
    return out


def nums(v):
    return [float(x) for x in v.split(",")]


def sizes(v):
    return [size(x) for x in v.split(",")]


def weather(v):
    if v.lower() not in WEATHERS:
        raise ValueError(f"'{v}' is not a weather ({', '.join(sorted(WEATHERS))})")
    return WEATHERS[v.lower()]


def pickup(v):
    if v.lower() not in PICKUP_KINDS:
        raise ValueError(f"'{v}' is not a pick-up ({', '.join(sorted(PICKUP_KINDS))})")
    return PICKUP_KINDS[v.lower()]


def text(v):
    if not v.strip():
        raise ValueError("the name is empty")
    return v


def flag(v):
    return True


PIECE = {"gap": num, "rise": num, "size": size, "turn": num, "material": text}
# move -> (positional arguments [(name, type)], options {name: type}); a flag option takes no value.
MOVES = {
    "start": ([], {"weather": weather}),
    "style": ([], {"gaps": nums, "rises": nums, "sizes": sizes, "turn": num}),
    "hop": ([], PIECE),
    "hops": ([("count", count)], PIECE),
    "spikes": ([], {"turn": num}),
    "steam": ([], {"turn": num}),
    "hammer": ([], {"turn": num}),
    "fire": ([], {"turn": num}),
    "moving-platform": ([], {"gap": num, "turn": num}),
    "gate": ([], {}),
    "ladder": ([("height", num)], {"gap": num, "turn": num, "length": num}),
    "falling-block": ([], {}),
    "running-gap": ([], {"gap": num, "rise": num, "size": size, "turn": num}),
    "zipline": ([], {"gap": num, "drop": num, "turn": num}),
    "pipes": ([], {}),
    "lever-bridge": ([], {}),
    "lift": ([("rise", num)], {"turn": num}),
    "milestone": ([("number", count)], {"clue": text, "lift": flag, "rise": num, "to": num, "gap": num,
                                        "size": size, "turn": num, "weather": weather, "name": text}),
    "checkpoint": ([], {"name": text}),
    "weather": ([("weather", weather)], {}),
    "pickup": ([("kind", pickup)], {"across": num, "along": num}),
    "jetpack-point": ([], {}),
    "ledge": ([], {}),
    "ball-toss": ([], {"x": num, "z": num, "yaw": num}),
}
FLAGS = {"lift"}


class Move:
    def __init__(self, line, word, args, opts):
        self.line, self.word, self.args, self.opts = line, word, args, opts

    def get(self, name, default=None):
        return self.opts.get(name, default)

    def __repr__(self):
        return f"{self.line}: {self.word} {self.args} {self.opts}"


def fail(where, line, reason):
    raise SystemExit(f"{where}:{line}: {reason}")


def parse_line(where, n, raw):
    try:
        tokens = shlex.split(raw, comments=True)
    except ValueError as e:
        fail(where, n, f"cannot read the line: {e}")
    if not tokens:
        return None
    word, rest = tokens[0].lower(), tokens[1:]
    if word not in MOVES:
        fail(where, n, f"unknown move '{tokens[0]}'")
    positional, options = MOVES[word]
    args, opts = {}, {}
    for name, kind in positional:
        if not rest or rest[0] in options:
            fail(where, n, f"{word} needs its {name}")
        try:
            args[name] = kind(rest.pop(0))
        except ValueError as e:
            fail(where, n, f"{word}: bad {name}: {e}")
    while rest:
        key = rest.pop(0).lower()
        if key not in options:
            fail(where, n, f"{word} has no option '{key}'")
        if key in opts:
            fail(where, n, f"{word}: '{key}' is given twice")
        if key in FLAGS:
            opts[key] = True
            continue
        if not rest:
            fail(where, n, f"{word}: '{key}' needs a value")
        try:
            opts[key] = options[key](rest.pop(0))
        except ValueError as e:
            fail(where, n, f"{word}: bad {key}: {e}")
    return Move(n, word, args, opts)


def parse(source, where="tower.txt"):
    """The moves of the description text `source`, checked line by line and as a whole."""
    moves = []
    for n, raw in enumerate(source.splitlines(), 1):
        m = parse_line(where, n, raw)
        if m:
            moves.append(m)
    if not moves or moves[0].word != "start":
        fail(where, moves[0].line if moves else 1, "the description must begin with 'start'")
    expect = 1
    last = None
    for m in moves:
        if m.word == "start" and m is not moves[0]:
            fail(where, m.line, "'start' comes once, on the first line")
        if m.word == "milestone":
            if m.args["number"] != expect:
                fail(where, m.line, f"milestone {m.args['number']} out of order (milestone {expect} is next)")
            if "rise" in m.opts and "to" in m.opts:
                fail(where, m.line, "milestone: give 'rise' or 'to', not both")
            expect += 1
        if m.word == "falling-block" and (last is None or last.word != "ladder"):
            fail(where, m.line, "falling-block hangs over the gap beyond a ladder's wall: it follows 'ladder'")
        if last is not None and last.word == "falling-block" and m.word != "running-gap":
            fail(where, m.line, "after falling-block comes the running-gap it hangs over")
        last = m
    if moves[-1].word != "milestone":
        fail(where, moves[-1].line, "the description must end with a milestone (the top)")
    return moves


def load(path=DESCRIPTION):
    with open(path, encoding="utf-8") as f:
        return parse(f.read(), os.path.relpath(path, ROOT))


if __name__ == "__main__":
    for move in load(sys.argv[1] if len(sys.argv) > 1 else DESCRIPTION):
        print(move)
