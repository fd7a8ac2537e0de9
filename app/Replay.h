#pragma once
// Replays of whole runs: a recording of the input queue with the seed, the version and the
// store's starting values (engine/input/Recorder.h has the file), and its playback.
//
// Every run that is not itself a replay is recorded: to --record FILE, else into the data
// folder's replays/ (run-<n>.skyreplay, the last KeepRuns kept, each at most AutoMaxBytes).
// The crash reporter names the file in its report; a crash renames an automatic recording
// to crashed-run-<n>.skyreplay, out of the rotation (the last KeepRuns of those are kept).
#include "engine/input/Recorder.h"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Host;
}

namespace app {

std::vector<engine::input::StoreValue> SnapshotStore();
void RestoreStore(const std::vector<engine::input::StoreValue>& values);

// Data-folder files that steer a run (advert fill, consent, remote configuration, clock):
// kept in the header and put back for the replay.
const std::vector<std::string>& SettingsFiles();

class ReplaySession {
public:
    static constexpr int KeepRuns = 3;
    static constexpr int64_t AutoMaxBytes = 8ll * 1024 * 1024;
    static constexpr int64_t RecordMaxBytes = 64ll * 1024 * 1024;

    ReplaySession();
    ~ReplaySession();

    // ---- recording ----
    // The next automatic replay's path in `dataDir`/replays, after removing the oldest so
    // that KeepRuns stay with the new one. Empty when the folder cannot be made.
    static std::string NextAutoPath(const std::string& dataDir);
    // Starts recording (the store, seed and settings files are read now).
    bool StartRecording(const std::string& path, bool automatic, bool headless, int width, int height,
                        float fixedDeltaTime, const std::string& consentRegion, std::string& error);

    // ---- playback ----
    // Reads the file and checks its version; `error` is the one line to show.
    bool Load(const std::string& path, std::string& error);
    const engine::input::ReplayHeader& Header() const { return player_->Header(); }
    // Writes the recorded settings files into `dataDir` and replaces the store's values.
    void PrepareData(const std::string& dataDir);

    // Steps the host by the recording (or records its steps).
    void Attach(engine::Host& host);
    // At the end of the run: finishes the recording, or compares the store with the
    // recording's end. Returns the exit code for a replay (0 as recorded, 1 not).
    int Finish(std::string& summary);

    bool Recording() const { return recorder_ != nullptr; }
    bool Playing() const { return player_ != nullptr; }
    std::string Path() const { return path_; }
    engine::input::InputRecorder* Recorder() { return recorder_.get(); }

private:
    std::unique_ptr<engine::input::InputRecorder> recorder_;
    std::unique_ptr<engine::input::InputPlayer> player_;
    std::string path_;
    bool ended_ = false;
};

// Recordings older than `keep` in `folder` go, oldest first (by their run number).
void PruneReplays(const std::string& folder, int keep);
// The same for recordings kept by a crash (crashed-run-<n>.skyreplay).
void PruneCrashed(const std::string& folder, int keep);

}  // namespace app
