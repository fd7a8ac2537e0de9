#pragma once
// AutoplayReadout: the bot's one-line progress readout — milestone, height, game time,
// deaths. On a terminal the line is rewritten in place; otherwise (a log, a pipe, CI) it
// is printed as plain lines when the milestone or the deaths change and every half
// minute of game time. Messages and the closing summary go on lines of their own.
#include <functional>
#include <string>

namespace game::automation {

struct AutoplayProgress {
    int milestone = 0;   // the highest milestone reached
    int milestones = 0;  // the number of the last milestone (0 while not known)
    int height = 0;      // metres above the ground
    double seconds = 0;  // game time since the bot started
    int deaths = 0;

    bool operator==(const AutoplayProgress&) const = default;
};

class AutoplayReadout {
public:
    // Receives text as it is to be written (with its own line ends and carriage returns).
    using Write = std::function<void(const std::string& text)>;

    AutoplayReadout(Write write, bool terminal);

    // Shows the progress: call as often as it changes.
    void Update(const AutoplayProgress& p);
    // A line of its own (the readout, on a terminal, is drawn again below it).
    void Message(const std::string& line);
    // Ends the readout with the closing summary line.
    void Finish(const std::string& summary);

    bool Terminal() const { return terminal_; }
    static std::string Format(const AutoplayProgress& p);
    // "m:ss" (and "h:mm:ss" from an hour).
    static std::string Clock(double seconds);
    // How much game time passes between the plain lines.
    static constexpr double PlainInterval = 30.0;

private:
    void Draw();
    Write write_;
    bool terminal_ = false;
    bool shown_ = false;     // a terminal line is on screen
    bool finished_ = false;
    bool any_ = false;       // an update has been seen
    AutoplayProgress last_, printed_;
    std::string drawn_;
    double nextPlain_ = 0;
};

}  // namespace game::automation
