#!/usr/bin/env python3
"""The tower's description (assets/data/tower.txt) and its reader, scripts/course_description.py:
the shipped description builds a course whose every move passes the reach checks, and a bad
line is refused with its line number and the reason; each gate the course tool places keeps
its own stored flag and a clear view for its camera.

Run by ctest (tower_description); by hand: python3 tests/game/course/tower_description_test.py
"""
import os
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))

import course_description  # noqa: E402
import course_mechanics  # noqa: E402
import make_course  # noqa: E402

GOOD_START = "start\n"
GOOD_END = "hop\nmilestone 1\n"


class ShippedTower(unittest.TestCase):
    def test_builds_and_every_move_passes_the_reach_checks(self):
        tower = make_course.build_course()
        c = tower.course
        moves = make_course.route(c)
        make_course.check_route(c, moves, tower.walls)  # exits on a move beyond the reach
        self.assertEqual([n for n, _, _, _ in tower.milestones], list(range(1, 11)))
        self.assertGreaterEqual(tower.milestones[-1][1].top - tower.start.top, 300.0)
        self.assertEqual(sum(1 for m in tower.milestones if m[2]), 5)

    def test_keeps_the_first_stretch(self):
        names = [p.name for p in make_course.build_course().course.pieces]
        first = names[:names.index("Milestone1Platform") + 1]
        self.assertEqual(first[:4], ["StartPlatform", "Step1_00", "Step1_01", "Step1_02"])
        for name in ("Ride1Landing", "SpikeWalk", "Ride2Landing", "SteamWalk", "GateWalk", "Step1_12"):
            self.assertIn(name, first)


class Gates(unittest.TestCase):
    """course_mechanics.gate on a small course of its own (the pieces are all it looks at)."""

    class Layout:
        def __init__(self, tower):
            self.pieces, self.stairs = tower.course.pieces, []

        def by_name(self, name):
            return next(p for p in self.pieces if p.name == name)

    def layout(self, text):
        return self.Layout(make_course.build_course(course_description.parse(text, "t.txt")))

    @staticmethod
    def handler(objs):
        return next(c for c in objs[0]["components"] if c["type"] == "PressureStoneHandler")

    def test_each_gate_has_its_own_flag_and_camera(self):
        layout = self.layout("start\nhop\ngate\nhops 2\ngate\nhop\nmilestone 1\n")
        first = self.handler(course_mechanics.gate(layout, "GateWalk"))
        second = self.handler(course_mechanics.gate(layout, "GateWalk2"))
        self.assertNotIn("openedKey", first)  # the component's default, as every older save has it
        self.assertEqual(second["openedKey"], "IsGateOpened2")
        self.assertEqual((first["GateCamera"], second["GateCamera"]), ("GateCamera", "GateCamera2"))
        self.assertEqual(second["pressureStone"], "GateStone2")

    def test_a_piece_between_the_gate_camera_and_the_wings_is_refused(self):
        layout = self.layout("start\nhop\ngate\nhop gap 0.2 rise 2.6 size 3x0.6x3 turn 0\nmilestone 1\n")
        with self.assertRaises(SystemExit) as e:
            course_mechanics.gate(layout, "GateWalk")
        self.assertIn("in the way of the gate camera of GateWalk", str(e.exception))


class BadLines(unittest.TestCase):
    CASES = [
        # (description, line, reason)
        ("start\nhopz\n" + GOOD_END, 2, "unknown move 'hopz'"),
        ("start\nhops\n" + GOOD_END, 2, "hops needs its count"),
        ("start\nhops many\n" + GOOD_END, 2, "hops: bad count"),
        ("start\nhops 0\n" + GOOD_END, 2, "not a count from 1 to 60"),
        ("start\nhop gap\n" + GOOD_END, 2, "'gap' needs a value"),
        ("start\nhop gap wide\n" + GOOD_END, 2, "hop: bad gap"),
        ("start\nhop size 2x0.6\n" + GOOD_END, 2, "not a size WxHxD"),
        ("start\nhop colour red\n" + GOOD_END, 2, "hop has no option 'colour'"),
        ("start\nhop gap 1 gap 1\n" + GOOD_END, 2, "'gap' is given twice"),
        ("start\nweather fog\n" + GOOD_END, 2, "'fog' is not a weather"),
        ("start\npickup shield\n" + GOOD_END, 2, "'shield' is not a pick-up"),
        ("start\nmilestone 1 clue 'The Map\n", 2, "cannot read the line"),
        ("start\nhop\nmilestone 2\n", 3, "milestone 2 out of order"),
        ("start\nmilestone 1 rise 2 to 9\n", 2, "give 'rise' or 'to', not both"),
        ("start\nhop\nfalling-block\n" + GOOD_END, 3, "it follows 'ladder'"),
        ("start\nladder 8\nfalling-block\nhop\n" + GOOD_END, 4, "after falling-block comes the running-gap"),
        ("hop\n" + GOOD_END, 1, "must begin with 'start'"),
        ("start\nhop\nstart\n" + GOOD_END, 3, "'start' comes once"),
        ("start\nhop\n# the end\n", 2, "must end with a milestone"),
    ]

    def test_each_bad_line_is_refused_with_its_number_and_reason(self):
        for text, line, reason in self.CASES:
            with self.subTest(reason=reason):
                with self.assertRaises(SystemExit) as e:
                    course_description.parse(text, "t.txt")
                self.assertIn(f"t.txt:{line}: ", str(e.exception))
                self.assertIn(reason, str(e.exception))

    def test_builder_refuses_what_only_the_course_knows(self):
        cases = [
            ("start\nladder 1\n" + GOOD_END, "tower.txt:2: a ladder climbs at least 2 m"),
            ("start\nhop\nlift 1\n" + GOOD_END, "tower.txt:3: a lift rises at least 2 m"),
            ("start\nhop\nmilestone 1 lift rise 1\n", "tower.txt:3: a lift rises at least 2 m"),
        ]
        for text, message in cases:
            with self.subTest(message=message):
                with self.assertRaises(SystemExit) as e:
                    make_course.build_course(course_description.parse(text, "tower.txt"))
                self.assertEqual(str(e.exception), message)

    def test_a_good_description_reads_comments_quotes_and_options(self):
        moves = course_description.parse(
            "start weather sunny  # the ground\n\nhops 3 gap 0.9 size 2x0.5x2\n"
            "milestone 1 clue 'The Old Map' weather snow lift rise 6\n", "t.txt")
        self.assertEqual([m.word for m in moves], ["start", "hops", "milestone"])
        self.assertEqual(moves[1].args["count"], 3)
        self.assertEqual(moves[1].opts, {"gap": 0.9, "size": (2.0, 0.5, 2.0)})
        self.assertEqual(moves[2].opts, {"clue": "The Old Map", "weather": "Snow", "lift": True, "rise": 6.0})
        self.assertEqual(moves[2].line, 4)


if __name__ == "__main__":
    unittest.main()
