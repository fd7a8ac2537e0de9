#!/usr/bin/env python3
"""Draws the economy panels' extra icons into assets/ui/ with make_icons' helpers: the
speed stat, and the gloves and shoes tabs of the outfit panel. Appends their lines to
assets/ui/README.md when they are missing. Output is deterministic.

    python3 scripts/make_economy_icons.py [--out assets/ui]
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_icons import Box, OUTLINE, Poly, Seg, fitted, glyph  # noqa: E402


def g_speed():
    """Three speed lines trailing an arrow head."""
    def shape(f):
        f.add(Poly([(70, 26), (112, 64), (70, 102)], r=6))
        f.add(Seg(18, 40, 70, 40, 7), Seg(10, 64, 78, 64, 7), Seg(18, 88, 70, 88, 7))
    return glyph(shape)


def g_glove():
    """A mitt with its thumb out and a cuff."""
    def shape(f):
        f.add(Box(38, 24, 90, 92, 24))
        f.add(Seg(40, 72, 18, 50, 12))
        f.add(Box(34, 88, 94, 112, 6))
    return glyph((shape, [(lambda d: d.add(Seg(56, 34, 56, 60, 2.5), Seg(72, 34, 72, 60, 2.5)), OUTLINE)]))


def g_shoe():
    """A trainer seen from the side."""
    def shape(f):
        f.add(Poly([(22, 36), (52, 36), (60, 58), (104, 70), (112, 90), (112, 98), (16, 98), (16, 44)], r=6))
    laces = (lambda d: d.add(Seg(58, 62, 70, 52, 2.5), Seg(68, 66, 80, 56, 2.5), Seg(16, 88, 112, 88, 2.5)), OUTLINE)
    return glyph((shape, [laces]))


ICONS = [
    ('IconSpeed', g_speed, 'arrow with speed lines: speed upgrade'),
    ('IconGlove', g_glove, 'mitt: gloves tab of the outfit panel'),
    ('IconShoe', g_shoe, 'trainer: shoes tab of the outfit panel'),
]


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument('--out', default=os.path.join(root, 'assets', 'ui'))
    args = ap.parse_args(argv)
    rows = []
    for name, build, purpose in ICONS:
        im = fitted(build)
        with open(os.path.join(args.out, name + '.png'), 'wb') as fh:
            fh.write(im.png())
        rows.append('| `%s.png` | %dx%d | glyph | %s |' % (name, im.w, im.h, purpose))
    readme = os.path.join(args.out, 'README.md')
    text = open(readme).read() if os.path.exists(readme) else ''
    missing = [r for r in rows if r.split('|')[1] not in text]
    if missing:
        with open(readme, 'a') as fh:
            fh.write('\n'.join(missing) + '\n')


if __name__ == '__main__':
    main(sys.argv[1:])
