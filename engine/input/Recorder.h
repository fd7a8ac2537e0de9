#pragma once
// Recording and playback of the input queue.
//
// A tap (SetInputTap) sees every frame's queued events just before they are applied: a
// recorder keeps them, a player swaps them for the recorded ones. Frames are counted by
// BeginFrame, which the host calls with each frame's time step before the engine frame.
//
// The file (docs/replays.md): a header (magic, format, game version, seed, mode, screen,
// the store's starting values, the data folder's settings files), then records: frame
// runs, time-step changes, events, pause and screen-size marks, and an end record with the
// store's values at the end. Axis and button names are written at their first use and
// numbered after that. Integers are LEB128 varints (signed ones zig-zagged), floats
// 32-bit little-endian; a string is its length and its bytes.
#include "engine/input/InputQueue.h"
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine::input {

// Sees the events of each frame before they are applied, and the pauses and screen sizes.
class InputTap {
public:
    virtual ~InputTap() = default;
    virtual void FrameEvents(std::vector<detail::RawEvent>& events) = 0;
    virtual void ApplicationPaused(bool /*paused*/) {}
    virtual void ScreenSized(int /*width*/, int /*height*/, float /*pixelsPerPoint*/) {}
};
void SetInputTap(InputTap* tap);
InputTap* GetInputTap();

struct StoreValue {
    enum class Kind : uint8_t { Int = 0, Float = 1, String = 2 };
    std::string key;
    Kind kind = Kind::Int;
    int32_t i = 0;
    float f = 0;
    std::string s;
    bool operator==(const StoreValue&) const = default;
};

struct ReplayHeader {
    static constexpr char Magic[8] = {'S', 'K', 'Y', 'R', 'P', 'L', 'A', 'Y'};
    static constexpr uint16_t Format = 1;
    std::string gameVersion;
    uint64_t seed = 0;
    bool headless = true;
    int width = 1280, height = 720;
    float fixedDeltaTime = 1.0f / 60.0f;
    std::string consentRegion;
    std::vector<StoreValue> store;
    std::vector<std::pair<std::string, std::string>> files;  // name, contents
};

// What a frame of a recording holds.
struct ReplayFrame {
    float dt = 0;
    std::vector<detail::RawEvent> events;
    std::vector<int> pauses;  // 1 paused, 0 resumed, in order
    bool screen = false;
    int width = 0, height = 0;
    float pixelsPerPoint = 1;
};

// Writes a recording. The bytes go to the file at every flush (a second of frames, or
// 64 KB); FlushForCrash writes what is buffered with plain write(2) only.
class InputRecorder final : public InputTap {
public:
    InputRecorder() = default;
    ~InputRecorder() override;
    InputRecorder(const InputRecorder&) = delete;
    InputRecorder& operator=(const InputRecorder&) = delete;

    // Starts the file; maxBytes > 0 bounds it (recording then stops with a warning).
    bool Open(const std::string& path, const ReplayHeader& header, int64_t maxBytes, std::string& error);
    // Recording without a file (benchmarks, tests): the bytes stay in Buffer().
    void OpenInMemory(const ReplayHeader& header);
    // Ends the frame before and opens the next one, stepped by dt.
    void BeginFrame(float dt);
    void FrameEvents(std::vector<detail::RawEvent>& events) override;
    void ApplicationPaused(bool paused) override;
    void ScreenSized(int width, int height, float pixelsPerPoint) override;
    // Ends the last frame, writes the end record with the store's values and closes.
    void Finish(const std::vector<StoreValue>& endStore);
    void Flush();
    void FlushForCrash();

    bool IsOpen() const { return open_; }
    bool Full() const { return full_; }
    int64_t Frames() const { return frames_; }
    int64_t BytesWritten() const { return written_ + static_cast<int64_t>(buffer_.size()); }
    const std::string& Path() const { return path_; }
    const std::string& Buffer() const { return buffer_; }

private:
    void EndFrame();
    void Emit(const std::string& bytes);

    std::string path_;
    int fd_ = -1;
    bool open_ = false, full_ = false, inMemory_ = false;
    int64_t maxBytes_ = 0, written_ = 0, frames_ = 0;
    std::string buffer_;   // encoded, not yet written
    std::string content_;  // the open frame's records
    bool frameOpen_ = false;
    float frameDt_ = 0, lastDt_ = -1;
    int64_t emptyRun_ = 0;   // ended frames not yet written as a run
    int64_t sinceFlush_ = 0;
    std::string nextMarks_;  // pauses and screen sizes seen between frames
    std::unordered_map<std::string, uint64_t> names_;
};

// Reads a whole recording. Open checks the header; the game's version is the caller's check.
class InputPlayer final : public InputTap {
public:
    static constexpr int64_t MaxFileBytes = 256ll * 1024 * 1024;

    bool Open(const std::string& path, std::string& error);
    bool OpenBytes(std::string bytes, std::string& error);
    const ReplayHeader& Header() const { return header_; }
    // The next frame; false when the recording has no more frames.
    bool NextFrame(ReplayFrame& frame);
    // Puts the frame's events in place of the live ones.
    void FrameEvents(std::vector<detail::RawEvent>& events) override;
    void SetCurrent(std::vector<detail::RawEvent> events) { current_ = std::move(events); }

    bool HasEnd() const { return hasEnd_; }  // only after the last frame was read
    const std::vector<StoreValue>& EndStore() const { return endStore_; }
    int64_t FramesPlayed() const { return played_; }
    // Set when the records are damaged or cut short (a crashed run is cut short).
    const std::string& Problem() const { return problem_; }

private:
    bool ReadRecords();

    std::string bytes_;
    size_t pos_ = 0;
    ReplayHeader header_;
    std::vector<detail::RawEvent> current_;
    ReplayFrame pending_;
    bool havePending_ = false;
    int64_t runLeft_ = 0;  // empty frames still to come of a run
    float dt_ = 1.0f / 60.0f;
    bool hasEnd_ = false, done_ = false;
    std::vector<StoreValue> endStore_;
    int64_t played_ = 0;
    std::string problem_;
    std::vector<std::string> names_;
};

// The store values that differ between two snapshots, as "key: a != b" lines.
std::vector<std::string> StoreDifferences(const std::vector<StoreValue>& expected, const std::vector<StoreValue>& actual);

}  // namespace engine::input
