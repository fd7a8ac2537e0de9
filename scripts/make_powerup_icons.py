#!/usr/bin/env python3
"""Draws the power-up art into assets/ui/ with the helpers of make_icons.py: the shield
and speed-booster icons of the power-up strip, the main power-up button's icon and the
countdown ring shown over a pick-up. Appends their lines to assets/ui/README.md (once).

    python3 scripts/make_powerup_icons.py [--out assets/ui]
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_icons as mi  # noqa: E402
from make_icons import Circle, Poly, Ring, Seg, glyph, polyline, shield_points  # noqa: E402


def g_shield():
    def shape(f):
        f.add(Poly(shield_points(64, 14, 42, 116), r=4))

    def emblem(d):
        d.add(Poly(mi.star_points(64, 62, 24, 10), r=2))
    return glyph((shape, [(emblem, mi.hexc('#3aa0ff'))]))


def g_speed():
    def chevrons(f):
        for x in (40, 72):
            f.add(polyline([(x, 30), (x + 28, 64), (x, 98)], 10))

    def lines(f):
        for y, x0 in ((40, 8), (64, 2), (88, 8)):
            f.add(Seg(x0, y, x0 + 18, y, 5))
    return glyph((lines, []), (chevrons, []))


def g_powerup():
    def burst(f):
        f.add(Poly(mi.star_points(64, 64, 54, 22, n=4, rot=-90), r=3))

    def sparkle(f):
        f.add(Poly(mi.star_points(98, 28, 18, 7, n=4, rot=-90), r=1.5))
    return glyph((burst, [(lambda d: d.add(Circle(64, 64, 9)), mi.hexc('#ffb21a'))]), (sparkle, []))


def g_ring():
    return glyph(lambda f: f.add(Ring(64, 64, 46, 9)))


ITEMS = [
    ('IconShield', g_shield, 'shield with a star: shield power-up'),
    ('IconBooster', g_speed, 'double chevron with speed lines: speed-booster power-up'),
    ('IconPowerUp', g_powerup, 'four-point burst: the power-up panel button'),
    ('PickupRing', g_ring, 'ring: countdown over a pick-up (tinted; filled radially)'),
]


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap.add_argument('--out', default=os.path.join(root, 'assets', 'ui'))
    args = ap.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    readme = os.path.join(args.out, 'README.md')
    text = open(readme).read() if os.path.exists(readme) else ''
    add = []
    for name, build, purpose in ITEMS:
        im = mi.fitted(build)
        with open(os.path.join(args.out, name + '.png'), 'wb') as fh:
            fh.write(im.png())
        row = '| `%s.png` | %dx%d | glyph | %s |' % (name, im.w, im.h, purpose)
        if '`%s.png`' % name not in text:
            add.append(row)
    if add:
        with open(readme, 'a') as fh:
            fh.write('\n'.join(add) + '\n')


if __name__ == '__main__':
    main(sys.argv[1:])
