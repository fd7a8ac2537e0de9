/*
 * Records a run's input together with the starting state that steers it, or plays a recording back
 * in place of live input and compares the store at the end. StartRecording, or Load followed by
 * PrepareData, chooses the mode by filling recorder_ or player_. Attach must come after that,
 * since it picks its frame time source by which of the two is set, and Finish closes the run. The
 * globals below are shared with the crash callback and describe the one recording now open.
 */
#include "app/Replay.h"
#include "engine/application/Application.h"
#include "engine/application/Paths.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/input/Input.h"
#include "engine/platform/Host.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Screen.h"
#include "sdk/analytics/CrashReporter.h"
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdio>

namespace fs = std::filesystem;
using engine::input::StoreValue;

namespace app {

namespace {

constexpr const char* kExtension = ".skyreplay";
// 262144 bytes; a larger settings file is left out of the header, so a replay runs without it.
constexpr int64_t kSettingsFileBytes = 256 * 1024;

// Borrowed from the recording session, which must clear it before the recorder is destroyed; null
// makes the crash callback do nothing.
engine::input::InputRecorder* g_active = nullptr;
// A crash keeps its automatic recording out of the rotation under another name; both
// names are ready before the handler can need them.
char g_recording[4096];
char g_keptAs[4096];
// Called by the crash reporter. The flush comes before the rename, so buffered input reaches the
// file first; with either name empty, as for a recording the player asked for, the file keeps its
// name.
void FlushActive() {
    if (!g_active) return;
    g_active->FlushForCrash();
    if (g_keptAs[0] && g_recording[0]) ::rename(g_recording, g_keptAs);
}
// With a cap of 4096, a path of 4095 characters still fits with its terminator. A longer one
// becomes empty instead of being cut, because a cut path would name a different file; the rename
// is then skipped.
void CopyPath(char* dst, size_t cap, const std::string& src) {
    const size_t n = src.size() < cap ? src.size() : 0;  // too long: none
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

// The run number of "run-<n>.skyreplay", or -1.
long RunNumber(const std::string& name) {
    // The length test guarantees at least one character between prefix and extension, so the
    // substr calls below stay in range.
    if (name.rfind("run-", 0) != 0 || name.size() <= 4 + std::strlen(kExtension)) return -1;
    if (name.substr(name.size() - std::strlen(kExtension)) != kExtension) return -1;
    const std::string digits = name.substr(4, name.size() - 4 - std::strlen(kExtension));
    // Nine digits at most keep the value under 1000000000, which fits even a 32-bit long, so stol
    // cannot throw. "run-12.skyreplay" gives 12, while "run-1a.skyreplay" gives -1.
    if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), ::isdigit)) return -1;
    return std::stol(digits);
}

// Oldest first. Sorting by the parsed number puts run-9 before run-10, which sorting by name would
// not. A folder that cannot be listed yields an empty list.
std::vector<std::pair<long, fs::path>> Runs(const std::string& folder) {
    std::vector<std::pair<long, fs::path>> runs;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const long n = RunNumber(it->path().filename().string());
        if (n >= 0) runs.emplace_back(n, it->path());
    }
    std::sort(runs.begin(), runs.end());
    return runs;
}

}  // namespace

std::vector<StoreValue> SnapshotStore() {
    std::vector<StoreValue> out;
    for (const std::string& key : engine::Prefs::Keys()) {
        engine::Prefs::Kind kind;
        // A key whose kind cannot be told is left out; otherwise the kind decides which getter
        // reads the value.
        if (!engine::Prefs::KindOf(key, kind)) continue;
        StoreValue v;
        v.key = key;
        switch (kind) {
            case engine::Prefs::Kind::Int:
                v.kind = StoreValue::Kind::Int;
                v.i = engine::Prefs::GetInt(key);
                break;
            case engine::Prefs::Kind::Float:
                v.kind = StoreValue::Kind::Float;
                v.f = engine::Prefs::GetFloat(key);
                break;
            case engine::Prefs::Kind::String:
                v.kind = StoreValue::Kind::String;
                v.s = engine::Prefs::GetString(key);
                break;
        }
        out.push_back(std::move(v));
    }
    return out;
}

void RestoreStore(const std::vector<StoreValue>& values) {
    // Cleared first, so that keys missing from the snapshot do not survive from the earlier store.
    engine::Prefs::DeleteAll();
    for (const StoreValue& v : values) {
        switch (v.kind) {
            case StoreValue::Kind::Int: engine::Prefs::SetInt(v.key, v.i); break;
            case StoreValue::Kind::Float: engine::Prefs::SetFloat(v.key, v.f); break;
            case StoreValue::Kind::String: engine::Prefs::SetString(v.key, v.s); break;
        }
    }
}

const std::vector<std::string>& SettingsFiles() {
    static const std::vector<std::string> files = {"ads.json", "consent-settings.json", "consent.json",
                                                   "remote-config.json", "device_clock.json"};
    return files;
}

void PruneCrashed(const std::string& folder, int keep) {
    std::vector<std::pair<long, fs::path>> crashed;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("crashed-", 0) != 0) continue;
        // Skips the 8 characters of "crashed-", leaving an ordinary run name to parse.
        const long n = RunNumber(name.substr(8));
        if (n >= 0) crashed.emplace_back(n, it->path());
    }
    std::sort(crashed.begin(), crashed.end());
    // The front of the sorted list is the oldest: with 4 files and a keep of 2, indices 0 and 1
    // go. A negative keep counts as 0.
    for (int i = 0; i + std::max(0, keep) < static_cast<int>(crashed.size()); ++i) fs::remove(crashed[static_cast<size_t>(i)].second, ec);
}

void PruneReplays(const std::string& folder, int keep) {
    auto runs = Runs(folder);
    // Zero or negative when there are no more than `keep` runs, and then the loop removes nothing.
    const int excess = static_cast<int>(runs.size()) - std::max(0, keep);
    for (int i = 0; i < excess; ++i) {
        std::error_code ec;
        fs::remove(runs[static_cast<size_t>(i)].second, ec);
    }
}

ReplaySession::ReplaySession() = default;
// Members are destroyed after this body, so the crash reporter is unhooked while the recorder
// still exists. The comparison leaves the hook alone if another session's recording has taken it
// over.
ReplaySession::~ReplaySession() {
    if (g_active == recorder_.get()) {
        sdk::analytics::CrashReporter::SetReplay("", nullptr);
        g_active = nullptr;
    }
}

std::string ReplaySession::NextAutoPath(const std::string& dataDir) {
    if (dataDir.empty()) return {};
    const fs::path folder = fs::path(dataDir) / "replays";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) return {};
    // Numbers go on past the crashed runs too, so that no name comes round again.
    long last = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.rfind("crashed-", 0) == 0) name = name.substr(8);
        // Foreign names give -1 and never lower the maximum. With run-7 and crashed-run-9 present
        // the next number is 10; in an empty folder it is 1.
        last = std::max(last, RunNumber(name));
    }
    const long next = last + 1;
    // The new file does not exist yet, so one place fewer is kept: 2 old runs plus this one make
    // 3.
    PruneReplays(folder.string(), KeepRuns - 1);
    return (folder / ("run-" + std::to_string(next) + kExtension)).string();
}

bool ReplaySession::StartRecording(const std::string& path, bool automatic, bool headless, int width, int height,
                                   float fixedDeltaTime, const std::string& consentRegion, std::string& error) {
    engine::input::ReplayHeader h;
    h.gameVersion = engine::Application::Version();
    h.seed = engine::Random::Seed();
    h.headless = headless;
    h.width = width;
    h.height = height;
    h.fixedDeltaTime = fixedDeltaTime;
    h.consentRegion = consentRegion;
    h.store = SnapshotStore();
    const std::string dataDir = engine::Paths::DataDir();
    for (const std::string& name : SettingsFiles()) {
        if (dataDir.empty()) break;
        const fs::path p = fs::path(dataDir) / name;
        std::error_code ec;
        // When file_size fails it returns the largest uintmax_t, so the size test skips that file
        // as well.
        if (!fs::is_regular_file(p, ec) || fs::file_size(p, ec) > static_cast<uintmax_t>(kSettingsFileBytes)) continue;
        std::ifstream in(p, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        h.files.emplace_back(name, text.str());
    }
    // Taken from the live bindings and not from the data folder, so bindings loaded from another
    // file are recorded too.
    h.files.emplace_back("bindings.json", engine::Input::Bindings().ToText());  // remapped controls
    auto rec = std::make_unique<engine::input::InputRecorder>();
    // Opened through a local pointer: on failure the session, the input tap and the crash hook all
    // stay as they were.
    if (!rec->Open(path, h, automatic ? AutoMaxBytes : RecordMaxBytes, error)) return false;
    recorder_ = std::move(rec);
    path_ = path;
    engine::input::SetInputTap(recorder_.get());
    g_active = recorder_.get();
    // The name the file will have after a crash, which is what the crash report must give: the
    // "crashed-" name for an automatic recording, otherwise the path itself.
    std::string kept = path;
    if (automatic) {
        const fs::path p(path);
        kept = (p.parent_path() / ("crashed-" + p.filename().string())).string();
        // Makes room ahead of time, since the crash callback only renames: 2 kept crashes plus
        // this run, should it crash, make 3.
        PruneCrashed(p.parent_path().string(), KeepRuns - 1);
    }
    // Both names must be filled before SetReplay installs the callback that reads them.
    CopyPath(g_recording, sizeof g_recording, kept != path ? path : std::string());
    CopyPath(g_keptAs, sizeof g_keptAs, kept != path ? kept : std::string());
    sdk::analytics::CrashReporter::SetReplay(kept, &FlushActive);
    engine::Log::Info("Replay: recording this run to {}", path);
    return true;
}

bool ReplaySession::Load(const std::string& path, std::string& error) {
    auto player = std::make_unique<engine::input::InputPlayer>();
    if (!player->Open(path, error)) return false;
    const std::string mine = engine::Application::Version();
    // The versions must be equal, not merely compatible. player_ is set only after this test, so a
    // refused file leaves Playing() false.
    if (player->Header().gameVersion != mine) {
        error = path + " was recorded by Skyclimb " + player->Header().gameVersion + "; this is Skyclimb " + mine +
                ", which plays only its own replays";
        return false;
    }
    player_ = std::move(player);
    path_ = path;
    return true;
}

// Needs the save store open, and must run before the bindings and settings files are read. Without
// a data folder the files are skipped, but the store and seed are still set.
void ReplaySession::PrepareData(const std::string& dataDir) {
    if (!player_) return;
    // Removed even when the recording carries no such file, so that its absence is reproduced too.
    for (const std::string& name : SettingsFiles()) {
        std::error_code ec;
        if (!dataDir.empty()) fs::remove(fs::path(dataDir) / name, ec);
    }
    std::error_code ec;
    if (!dataDir.empty()) fs::remove(fs::path(dataDir) / "bindings.json", ec);
    for (auto& [name, text] : player_->Header().files) {
        // The name becomes part of a path, so it must match a known one exactly; "../ads.json",
        // for example, is passed over.
        if (dataDir.empty() || (name != "bindings.json" &&
                                std::find(SettingsFiles().begin(), SettingsFiles().end(), name) == SettingsFiles().end()))
            continue;  // only the files a recording may carry
        std::ofstream out(fs::path(dataDir) / name, std::ios::binary | std::ios::trunc);
        out << text;
    }
    RestoreStore(player_->Header().store);
    engine::Random::SetSeed(player_->Header().seed);
    engine::Log::Info("Replay: playing {} (recorded {}, seed {}, {} store values)", path_,
                      player_->Header().headless ? "headless" : "in a window", player_->Header().seed,
                      player_->Header().store.size());
}

// The frame callbacks keep raw pointers to the recorder or player, and in playback to this session
// as well, so the session must outlive the host's use of them.
void ReplaySession::Attach(engine::Host& host) {
    if (recorder_) {
        engine::input::InputRecorder* rec = recorder_.get();
        // Recording only observes: the frame's step is noted and handed back unchanged.
        host.SetFrameTimeSource([rec](float dt) {
            rec->BeginFrame(dt);
            return dt;
        });
        return;
    }
    if (!player_) return;
    engine::input::SetInputTap(player_.get());
    engine::input::InputPlayer* player = player_.get();
    // The recorded step replaces the measured one, so game time advances as it did in the
    // recording whatever the real frame rate.
    host.SetFrameTimeSource([player, &host, this](float measured) {
        engine::input::ReplayFrame f;
        if (!player->NextFrame(f)) {
            // Tells Finish that the recording was played to its end and the run was not cut short.
            // The measured step serves for this last frame.
            ended_ = true;
            host.RequestQuit();
            return measured;
        }
        // Screen and input get the same size, so that recorded pointer positions fall where they
        // did.
        if (f.screen) {
            engine::Screen::SetSize(f.width, f.height);
            engine::Input::SetScreenSize(f.width, f.height, f.pixelsPerPoint);
        }
        for (int paused : f.pauses) host.GetEngine().ApplicationPause(paused != 0);
        return f.dt;
    });
}

int ReplaySession::Finish(std::string& summary) {
    if (recorder_) {
        recorder_->Finish(SnapshotStore());
        // Unhooked only after the recorder has finished, so a crash during finishing is still
        // flushed, while a later one cannot rename the completed file.
        if (g_active == recorder_.get()) {
            sdk::analytics::CrashReporter::SetReplay("", nullptr);
            g_active = nullptr;
        }
        summary = "Replay: recorded " + std::to_string(recorder_->Frames()) + " frames to " + path_;
        return 0;
    }
    if (!player_) return 0;
    engine::input::SetInputTap(nullptr);
    const std::string frames = std::to_string(player_->FramesPlayed());
    // Stopping early counts as a failure without comparing the stores, since the recorded end
    // state belongs to a later frame.
    if (!ended_) {
        summary = "Replay: stopped after " + frames + " frames, before the recording's end";
        return 1;
    }
    // With no end state there is nothing to compare, so playing all the frames counts as success.
    if (!player_->HasEnd()) {
        summary = "Replay: played " + frames + " frames; " +
                  (player_->Problem().empty() ? std::string("the recording has no end state") : player_->Problem());
        return 0;
    }
    const auto diffs = engine::input::StoreDifferences(player_->EndStore(), SnapshotStore());
    if (diffs.empty()) {
        summary = "Replay: played " + frames + " frames; the store at the end is the recorded one";
        return 0;
    }
    summary = "Replay: played " + frames + " frames; the store at the end differs from the recording in " +
              std::to_string(diffs.size()) + " values:";
    for (const std::string& d : diffs) summary += "\n  " + d;
    return 1;
}

}  // namespace app
