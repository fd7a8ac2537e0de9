// The bot's progress readout: rewritten in place on a terminal, plain lines elsewhere.
#include "game/automation/AutoplayReadout.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using game::automation::AutoplayProgress;
using game::automation::AutoplayReadout;

namespace {

// Feeds made-up progress snapshots to the readout and compares the exact text it hands to its
// write callback. The flag passed beside the callback picks the mode: true rewrites one line in
// place, false appends plain lines. Snapshots come from a helper that fixes the milestone total at
// 3, so each test states just the figures it varies.
AutoplayProgress At(double seconds, int milestone = 0, int deaths = 0, int height = 0) {
    AutoplayProgress p;
    p.milestone = milestone;
    p.milestones = 3;
    p.height = height;
    p.seconds = seconds;
    p.deaths = deaths;
    return p;
}

TEST(AutoplayReadoutTest, FormatsTheFourFigures) {
    EXPECT_EQ(AutoplayReadout::Format(At(83.9, 1, 2, 14)), "milestone 1/3  height 14 m  time 1:23  deaths 2");
    struct Case {
        double seconds;
        const char* text;
    };
    // Seconds are cut, not rounded, so 59.99 stays 0:59. Hours appear once needed: 3725 = 3600 + 2
    // * 60 + 5 gives 1:02:05. A negative time shows as zero.
    for (Case c : {Case{0, "0:00"}, Case{59.99, "0:59"}, Case{600, "10:00"}, Case{3725, "1:02:05"}, Case{-4, "0:00"}})
        EXPECT_EQ(AutoplayReadout::Clock(c.seconds), c.text) << c.seconds;
}

TEST(AutoplayReadoutTest, OnATerminalTheLineIsRewrittenInPlace) {
    std::vector<std::string> out;
    AutoplayReadout r([&](const std::string& t) { out.push_back(t); }, true);
    r.Update(At(1));
    r.Update(At(1.5));  // the same text: nothing is written
    r.Update(At(2, 0, 0, 3));
    r.Message("Milestone 1 of 3 reached at 0:02");
    r.Finish("Autoplay: done");
    // The erase-to-end-of-line code follows the text, so a shorter line leaves no tail of a longer
    // one behind.
    const std::string clear = "\x1b[K";
    const std::vector<std::string> expected = {
        "\rmilestone 0/3  height 0 m  time 0:01  deaths 0" + clear,
        "\rmilestone 0/3  height 3 m  time 0:02  deaths 0" + clear,
        // A message takes the readout's line and the readout is drawn again under it.
        "\rMilestone 1 of 3 reached at 0:02" + clear + "\n",
        "\rmilestone 0/3  height 3 m  time 0:02  deaths 0" + clear,
        // The last readout stays on screen; the summary goes under it.
        "\rmilestone 0/3  height 3 m  time 0:02  deaths 0" + clear,
        "\n",
        "Autoplay: done\n",
    };
    EXPECT_EQ(out, expected);
    r.Update(At(5));
    r.Message("late");
    EXPECT_EQ(out.size(), expected.size()) << "nothing after the summary";
}

TEST(AutoplayReadoutTest, ElsewhereItPrintsPlainLinesOnNewsAndEveryHalfMinute) {
    std::string out;
    AutoplayReadout r([&](const std::string& t) { out += t; }, false);
    // Height changes every 5 s yet brings no line by itself; a new milestone (0:40) or death
    // (0:50) does. The line at 1:00 comes just 10 s after the last, so news does not restart the
    // half-minute count. The last snapshot, at 74.5 s, is printed by Finish.
    for (double t = 0; t < 75; t += 0.5) r.Update(At(t, t >= 40 ? 1 : 0, t >= 50 ? 1 : 0, static_cast<int>(t / 5)));
    r.Message("a message");
    r.Finish("Autoplay: done");
    EXPECT_EQ(out,
              "milestone 0/3  height 0 m  time 0:00  deaths 0\n"
              "milestone 0/3  height 6 m  time 0:30  deaths 0\n"
              "milestone 1/3  height 8 m  time 0:40  deaths 0\n"
              "milestone 1/3  height 10 m  time 0:50  deaths 1\n"
              "milestone 1/3  height 12 m  time 1:00  deaths 1\n"
              "a message\n"
              "milestone 1/3  height 14 m  time 1:14  deaths 1\n"
              "Autoplay: done\n");
    EXPECT_EQ(out.find('\r'), std::string::npos);
}

}  // namespace
