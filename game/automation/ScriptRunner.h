#pragma once
// ScriptRunner: runs a parsed script against the running game, one step before each
// engine frame. Commands run until one has to wait (a wait, a tap or drag being played, a
// screenshot being taken); checks count as passed or failed. A failed expect is reported
// and the script goes on; a wait-until that times out, a step that cannot be done (a tap
// on a hidden button, a teleport with no character) or a screenshot that fails ends the
// script. Each failure is one line "<file>:<line>: ..."; the run ends with "N passed,
// N failed".
#include "game/automation/Checks.h"
#include "game/automation/InputDriver.h"
#include "game/automation/Script.h"
#include <cstdint>
#include <functional>
#include <string>

namespace game::automation {

class ScriptRunner {
public:
    using Output = std::function<void(const std::string& line)>;
    // Takes a PNG of the next drawn frame and reports (ok, error) when it is written.
    using Screenshotter = std::function<void(const std::string& path, std::function<void(bool, const std::string&)> done)>;

    ScriptRunner(Script script, Output output);

    void SetScreenshotter(Screenshotter s) { screenshotter_ = std::move(s); }

    // Runs what is due: call before every engine frame. The first call, made before the
    // first scene loads, runs the commands ahead of the script's first wait.
    void Tick();
    bool Finished() const { return finished_; }
    // Ends an unfinished script as failed (the run stopped first); `why` is reported.
    void Abort(const std::string& why);

    int Passed() const { return passed_; }
    int Failed() const { return failed_; }
    // 0 when every check passed, 1 otherwise.
    int ExitCode() const { return failed_ > 0 || !finished_ ? 1 : 0; }
    std::string Summary() const;

    InputDriver& Input() { return input_; }
    const automation::Script& GetScript() const { return script_; }
    // How long a scaled wait may see the game clock stand still (time scale 0) before it
    // fails, in engine seconds.
    static constexpr double StallLimit = 60.0;

private:
    enum class Step { Next, Wait, Stop };
    struct Waiting {
        enum class Kind { None, Scaled, Real, Frames, Until, Gesture, Screenshot } kind = Kind::None;
        double until = 0;        // scaled or unscaled time, or the frame count
        double deadline = 0;     // wait-until: unscaled time of the timeout
        double lastScaled = 0, stalledSince = 0;
        uint64_t shot = 0;
        bool shotDone = false, shotOk = false;
        std::string shotError;
    };

    Step Execute(const Command& c);
    bool WaitOver(const Command& c);
    Step Fail(const Command& c, const std::string& what);
    void Finish();

    bool ScreenTarget(const Command& c, engine::Vector2& at, float& scale, std::string& why);
    Step Teleport(const Command& c);

    Script script_;
    Output output_;
    Screenshotter screenshotter_;
    InputDriver input_;
    Trails trails_;
    size_t pc_ = 0;
    Waiting wait_;
    uint64_t shots_ = 0;
    int passed_ = 0, failed_ = 0;
    bool finished_ = false;
    bool ticked_ = false;
};

}  // namespace game::automation
