#!/usr/bin/env python3
"""Icons of the course mechanics, drawn with make_icons.py's helpers into assets/ui/:
IconLift (the lift button). Run it again after changing it; the output is deterministic.
Its lines are in assets/ui/README.md.

Usage: python3 scripts/make_mechanics_icons.py [--out DIR]
"""
import argparse
import os
import sys

from make_icons import Box, OUTLINE, Poly, Seg, fitted, glyph


def g_lift():
    """A cabin between two guide rails, an arrow up inside it."""
    def rails(f):
        f.add(Seg(22, 14, 22, 114, 6), Seg(106, 14, 106, 114, 6))

    def cabin(f):
        f.add(Box(34, 40, 94, 112, 8))

    arrow = (lambda d: d.add(Poly([(48, 74), (64, 52), (80, 74)], r=3), Seg(64, 70, 64, 98, 7)), OUTLINE)
    return glyph((rails, []), (cabin, [arrow]))


ICONS = [('IconLift', g_lift, 'cabin with an arrow up between rails: lift button')]


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument('--out', default=os.path.join(root, 'assets', 'ui'))
    args = ap.parse_args(argv)
    for name, build, _ in ICONS:
        im = fitted(build)
        with open(os.path.join(args.out, name + '.png'), 'wb') as fh:
            fh.write(im.png())
        print(f'wrote {name}.png ({im.w}x{im.h})')


if __name__ == '__main__':
    main(sys.argv[1:])
