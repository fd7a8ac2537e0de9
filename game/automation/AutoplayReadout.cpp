/*
 * Turns progress snapshots into console text through a caller-supplied write function. On a
 * terminal, one status line is redrawn in place; otherwise whole lines are written sparingly.
 * Update stores the latest snapshot, which Message and Finish reuse. After Finish, or with an
 * empty write function, calls write nothing.
 */
#include "game/automation/AutoplayReadout.h"
#include <cmath>
#include <fmt/format.h>

namespace game::automation {

namespace {
constexpr const char* kClearToEnd = "\x1b[K";
}

AutoplayReadout::AutoplayReadout(Write write, bool terminal) : write_(std::move(write)), terminal_(terminal) {}

std::string AutoplayReadout::Clock(double seconds) {
    // NaN, infinite and negative times show as 0:00; casting a non-finite value to an integer
    // would be undefined.
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    const long long t = static_cast<long long>(std::floor(seconds));
    // For example, 3725 s gives 1:02:05, while 125 s gives 2:05.
    if (t >= 3600) return fmt::format("{}:{:02}:{:02}", t / 3600, (t % 3600) / 60, t % 60);
    return fmt::format("{}:{:02}", t / 60, t % 60);
}

std::string AutoplayReadout::Format(const AutoplayProgress& p) {
    const std::string of = p.milestones > 0 ? fmt::format("{}/{}", p.milestone, p.milestones) : std::to_string(p.milestone);
    return fmt::format("milestone {}  height {} m  time {}  deaths {}", of, p.height, Clock(p.seconds), p.deaths);
}

void AutoplayReadout::Draw() {
    drawn_ = Format(last_);
    write_("\r" + drawn_ + kClearToEnd);
    shown_ = true;
}

void AutoplayReadout::Update(const AutoplayProgress& p) {
    if (finished_ || !write_) return;
    const bool first = !any_;
    any_ = true;
    last_ = p;
    if (terminal_) {
        // Comparing the formatted text skips redraws for changes too small to show, such as
        // fractions of a second.
        if (first || Format(p) != drawn_) Draw();
        return;
    }
    // Plain lines: the first, each change of milestone or deaths, and every half minute.
    const bool news = first || p.milestone != printed_.milestone || p.deaths != printed_.deaths ||
                      p.milestones != printed_.milestones;
    if (!news && p.seconds < nextPlain_) return;
    printed_ = p;
    // Rounds up to the next multiple, so with half-minute steps 47 s gives 60, and a long gap
    // yields one line.
    nextPlain_ = (std::floor(p.seconds / PlainInterval) + 1) * PlainInterval;
    write_(Format(p) + "\n");
}

void AutoplayReadout::Message(const std::string& line) {
    if (finished_ || !write_) return;
    if (terminal_ && shown_) {
        // Overwrites the status line with the message, then Draw repeats the status below it.
        write_("\r" + line + kClearToEnd + "\n");
        Draw();
        return;
    }
    write_(line + "\n");
}

void AutoplayReadout::Finish(const std::string& summary) {
    if (finished_ || !write_) return;
    if (terminal_ && any_) {
        // Leave the last readout on screen, then the summary under it.
        Draw();
        write_("\n");
    } else if (!terminal_ && any_ && Format(last_) != Format(printed_)) {
        write_(Format(last_) + "\n");
    }
    write_(summary + "\n");
    finished_ = true;
}

}  // namespace game::automation
