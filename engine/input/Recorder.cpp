/*
 * Records a run's input into a compact byte stream and plays it back frame by frame. The recorder
 * gathers one frame in content_, moves it to buffer_ when the next frame begins, and writes
 * buffer_ out in batches. The player decodes records up to the next run count, hands out that
 * frame, then the empty frames counted with it. Encoder and decoder must agree on field order, and
 * both number names by first use, so a recording can only be read from its start. In playback,
 * NextFrame must come before FrameEvents.
 */
#include "engine/input/Recorder.h"
#include "engine/core/Log.h"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <unordered_map>
#include <unistd.h>

namespace engine::input {

namespace {

// Not owned: the tap must be cleared before its object dies, as ~InputRecorder does.
InputTap*& Tap() {
    static InputTap* tap = nullptr;
    return tap;
}

// The tag byte in front of a record. These numbers are in the files, so a changed one alters the
// meaning of existing recordings.
enum Record : uint8_t { kFrames = 1, kDt = 2, kEvent = 3, kPause = 4, kScreen = 5, kEnd = 6 };
// Which fields of an event follow its type byte.
enum Field : uint8_t { kCode = 1, kDown = 2, kDevice = 4, kValue = 8, kPosition = 16, kName = 32 };
constexpr int kFlushFrames = 60;
constexpr size_t kFlushBytes = 64 * 1024;

// Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes AC 02,
// and values below 128 take one byte.
void PutU(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}
// Moves the sign to bit 0 so that small negative numbers stay short: 0, -1, 1, -2 become 0, 1, 2,
// 3. A plain cast of -1 would take ten bytes.
void PutS(std::string& out, int64_t v) { PutU(out, (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
// Stores the exact bits, low byte first on any machine, so a replayed value equals the recorded
// one.
void PutF(std::string& out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((u >> (8 * i)) & 0xff));
}
void PutStr(std::string& out, const std::string& s) {
    PutU(out, s.size());
    out += s;
}
void PutStore(std::string& out, const std::vector<StoreValue>& values) {
    PutU(out, values.size());
    for (const StoreValue& v : values) {
        PutStr(out, v.key);
        out.push_back(static_cast<char>(v.kind));
        switch (v.kind) {
            case StoreValue::Kind::Int: PutS(out, v.i); break;
            case StoreValue::Kind::Float: PutF(out, v.f); break;
            case StoreValue::Kind::String: PutStr(out, v.s); break;
        }
    }
}

// Names (axes, buttons) are written once; after that by their number in order of first use.
void PutName(std::string& out, std::unordered_map<std::string, uint64_t>& names, const std::string& name) {
    // names.size() is taken before the insertion, so a new name gets the next free number. Jump,
    // Roll, Jump is written as 0 with its text, 1 with its text, then 0 alone.
    auto [it, added] = names.emplace(name, names.size());
    PutU(out, it->second);
    if (added) PutStr(out, name);
}

void PutEvent(std::string& out, std::unordered_map<std::string, uint64_t>& names, const detail::RawEvent& e) {
    out.push_back(static_cast<char>(kEvent));
    out.push_back(static_cast<char>(static_cast<uint8_t>(e.type) | (static_cast<uint8_t>(e.phase) << 4)));
    // A field equal to RawEvent's default is left out, and the player's fresh RawEvent supplies
    // it. `down` lives in the mask alone. Pressing key 5 gives tag 3, the type byte, mask 3 and
    // the code as 10.
    uint8_t mask = 0;
    if (e.code != 0) mask |= kCode;
    if (e.down) mask |= kDown;
    if (e.device != 0) mask |= kDevice;
    if (e.value != 0.0f) mask |= kValue;
    if (e.position != Vector2(0.0f)) mask |= kPosition;
    if (!e.name.empty()) mask |= kName;
    out.push_back(static_cast<char>(mask));
    if (mask & kCode) PutS(out, e.code);
    if (mask & kDevice) PutS(out, e.device);
    if (mask & kValue) PutF(out, e.value);
    if (mask & kPosition) {
        PutF(out, e.position.x);
        PutF(out, e.position.y);
    }
    if (mask & kName) PutName(out, names, e.name);
}

// Reads from a byte string; any read past the end sets `bad`.
struct Reader {
    // Both are references, so reading moves the caller's position along. `bad` stays set once
    // raised, so several fields can be read and checked once at the end.
    const std::string& b;
    size_t& pos;
    bool bad = false;
    bool More() const { return pos < b.size(); }
    uint8_t Byte() {
        if (pos >= b.size()) {
            bad = true;
            return 0;
        }
        return static_cast<uint8_t>(b[pos++]);
    }
    uint64_t U() {
        uint64_t v = 0;
        // Ten bytes are enough for 64 bits; if the tenth still says more follow, the number is
        // damaged.
        for (int shift = 0; shift < 64; shift += 7) {
            uint8_t c = Byte();
            if (bad) return 0;
            v |= static_cast<uint64_t>(c & 0x7f) << shift;
            if (!(c & 0x80)) return v;
        }
        bad = true;
        return 0;
    }
    int64_t S() {
        uint64_t u = U();
        // Undoes PutS: the second term is 0 for even u and all ones for odd u, so 3 gives 1 ^ -1 =
        // -2.
        return static_cast<int64_t>((u >> 1) ^ (~(u & 1) + 1));
    }
    float F() {
        uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(Byte()) << (8 * i);
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    std::string Str() {
        uint64_t n = U();
        // Comparing with the bytes left, rather than adding n to pos, cannot overflow on a huge
        // length.
        if (bad || n > b.size() - pos) {
            bad = true;
            return {};
        }
        std::string s = b.substr(pos, n);
        pos += n;
        return s;
    }
    bool Store(std::vector<StoreValue>& out) {
        uint64_t n = U();
        // A value takes more than one byte, so a count above the whole size must be damage. `!(bad
        // = true)` sets the flag and returns false.
        if (bad || n > b.size()) return !(bad = true);
        out.clear();
        for (uint64_t i = 0; i < n && !bad; ++i) {
            StoreValue v;
            v.key = Str();
            uint8_t kind = Byte();
            if (kind > 2) return !(bad = true);
            v.kind = static_cast<StoreValue::Kind>(kind);
            switch (v.kind) {
                case StoreValue::Kind::Int: v.i = static_cast<int32_t>(S()); break;
                case StoreValue::Kind::Float: v.f = F(); break;
                case StoreValue::Kind::String: v.s = Str(); break;
            }
            out.push_back(std::move(v));
        }
        return !bad;
    }
};

std::string Describe(const StoreValue& v) {
    switch (v.kind) {
        case StoreValue::Kind::Int: return std::to_string(v.i);
        case StoreValue::Kind::Float: return std::to_string(v.f);
        case StoreValue::Kind::String: return "\"" + v.s + "\"";
    }
    return {};
}

}  // namespace

void SetInputTap(InputTap* tap) { Tap() = tap; }
InputTap* GetInputTap() { return Tap(); }

// ---- recorder ----

InputRecorder::~InputRecorder() {
    if (GetInputTap() == this) SetInputTap(nullptr);
    if (fd_ >= 0) {
        // Saves what is still buffered. If Finish was not called there is no end record, which the
        // player reports as a stopped run.
        Flush();
        ::close(fd_);
    }
}

// The field order must match InputPlayer::OpenBytes. Negative sizes become 0, because cast to
// unsigned they would turn into huge numbers.
static std::string EncodeHeader(const ReplayHeader& h) {
    std::string out(ReplayHeader::Magic, sizeof ReplayHeader::Magic);
    PutU(out, ReplayHeader::Format);
    PutStr(out, h.gameVersion);
    PutU(out, h.seed);
    out.push_back(h.headless ? 1 : 0);
    PutU(out, static_cast<uint64_t>(std::max(0, h.width)));
    PutU(out, static_cast<uint64_t>(std::max(0, h.height)));
    PutF(out, h.fixedDeltaTime);
    PutStr(out, h.consentRegion);
    PutStore(out, h.store);
    PutU(out, h.files.size());
    for (auto& [name, text] : h.files) {
        PutStr(out, name);
        PutStr(out, text);
    }
    return out;
}

bool InputRecorder::Open(const std::string& path, const ReplayHeader& header, int64_t maxBytes, std::string& error) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    maxBytes_ = maxBytes;
    buffer_ = EncodeHeader(header);
    open_ = true;
    // Sent at once so that even a run that dies early leaves a file with its header.
    Flush();
    return true;
}

void InputRecorder::OpenInMemory(const ReplayHeader& header) {
    buffer_ = EncodeHeader(header);
    // With no file, buffer_ keeps the whole recording: Flush returns early for inMemory_.
    open_ = inMemory_ = true;
}

// Takes a block whole or not at all. Once one is refused, later ones are too, even if they would
// fit: they could rely on a name number or time step whose definition was dropped. A limit of 0 or
// less means none.
void InputRecorder::Emit(const std::string& bytes) {
    if (full_) return;
    if (maxBytes_ > 0 && BytesWritten() + static_cast<int64_t>(bytes.size()) > maxBytes_) {
        full_ = true;
        Log::Warning("Replay: {} reached its size limit ({} bytes); the rest of the run is not recorded", path_, maxBytes_);
        return;
    }
    buffer_ += bytes;
}

// A run count is written after the content of its first frame and covers that frame plus the empty
// ones behind it. Input in frame 1, none in 2 and 3, input in 4 gives content 1, run 3, content 4,
// and Finish adds run 1. Idle stretches thus cost a few bytes.
void InputRecorder::EndFrame() {
    if (!frameOpen_) return;
    frameOpen_ = false;
    ++frames_;
    if (content_.empty()) {
        ++emptyRun_;
        return;
    }
    std::string out;
    if (emptyRun_ > 0) {
        out.push_back(static_cast<char>(kFrames));
        PutU(out, static_cast<uint64_t>(emptyRun_));
    }
    out += content_;
    Emit(out);
    content_.clear();
    emptyRun_ = 1;  // this frame ends with the next run
}

// Closes the previous frame before opening the next. Pause and screen marks noted since the last
// call go first, and the time step is stored only when it changes, so the player carries it
// forward.
void InputRecorder::BeginFrame(float dt) {
    if (!open_) return;
    EndFrame();
    frameOpen_ = true;
    frameDt_ = dt;
    content_ = std::move(nextMarks_);
    nextMarks_.clear();
    if (dt != lastDt_) {
        content_.push_back(static_cast<char>(kDt));
        PutF(content_, dt);
        lastDt_ = dt;
    }
    if (++sinceFlush_ >= kFlushFrames || buffer_.size() >= kFlushBytes) Flush();
}

void InputRecorder::FrameEvents(std::vector<detail::RawEvent>& events) {
    if (!open_ || events.empty()) return;
    if (!frameOpen_) BeginFrame(lastDt_ < 0 ? 0.0f : lastDt_);
    for (const detail::RawEvent& e : events) PutEvent(content_, names_, e);
}

void InputRecorder::ApplicationPaused(bool paused) {
    if (!open_) return;
    nextMarks_.push_back(static_cast<char>(kPause));
    nextMarks_.push_back(paused ? 1 : 0);
}

void InputRecorder::ScreenSized(int width, int height, float pixelsPerPoint) {
    if (!open_) return;
    nextMarks_.push_back(static_cast<char>(kScreen));
    PutU(nextMarks_, static_cast<uint64_t>(std::max(0, width)));
    PutU(nextMarks_, static_cast<uint64_t>(std::max(0, height)));
    PutF(nextMarks_, pixelsPerPoint);
}

// Closes the last frame and its run, then adds the frame total and the end store. Later calls do
// nothing because open_ is false; the file itself is closed by the destructor.
void InputRecorder::Finish(const std::vector<StoreValue>& endStore) {
    if (!open_) return;
    EndFrame();
    std::string out;
    if (emptyRun_ > 0) {
        out.push_back(static_cast<char>(kFrames));
        PutU(out, static_cast<uint64_t>(emptyRun_));
        emptyRun_ = 0;
    }
    full_ = false;  // the end record always goes in, so the end state can be checked
    maxBytes_ = 0;
    buffer_ += out;
    buffer_.push_back(static_cast<char>(kEnd));
    PutU(buffer_, static_cast<uint64_t>(frames_));
    PutStore(buffer_, endStore);
    Flush();
    open_ = false;
    if (GetInputTap() == this) SetInputTap(nullptr);
}

void InputRecorder::Flush() {
    sinceFlush_ = 0;
    if (inMemory_ || fd_ < 0 || buffer_.empty()) return;
    FlushForCrash();
    buffer_.clear();
}

// Writes without allocating or changing buffer_. write may accept only part of the bytes, so the
// loop goes on from there, retries after an interrupting signal and gives up on other errors.
void InputRecorder::FlushForCrash() {
    if (fd_ < 0) return;
    const char* p = buffer_.data();
    size_t n = buffer_.size();
    while (n > 0) {
        ssize_t w = ::write(fd_, p, n);
        if (w <= 0) {
            if (w < 0 && errno == EINTR) continue;
            break;
        }
        p += w;
        n -= static_cast<size_t>(w);
        written_ += w;
    }
}

// ---- player ----

bool InputPlayer::Open(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::string bytes;
    char chunk[65536];
    // The last read usually comes up short and fails, yet gcount still reports its bytes, so they
    // are appended. Checking the size per chunk keeps an oversized file from being loaded whole.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.append(chunk, static_cast<size_t>(in.gcount()));
        if (static_cast<int64_t>(bytes.size()) > MaxFileBytes) {
            error = path + ": larger than a replay can be";
            return false;
        }
    }
    if (!OpenBytes(std::move(bytes), error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool InputPlayer::OpenBytes(std::string bytes, std::string& error) {
    bytes_ = std::move(bytes);
    pos_ = 0;
    if (bytes_.size() < sizeof ReplayHeader::Magic ||
        std::memcmp(bytes_.data(), ReplayHeader::Magic, sizeof ReplayHeader::Magic) != 0) {
        error = "not a Skyclimb replay";
        return false;
    }
    pos_ = sizeof ReplayHeader::Magic;
    Reader r{bytes_, pos_};
    const uint64_t format = r.U();
    if (!r.bad && format != ReplayHeader::Format) {
        error = "a replay of format " + std::to_string(format) + ", this game reads format " + std::to_string(ReplayHeader::Format);
        return false;
    }
    ReplayHeader& h = header_;
    h.gameVersion = r.Str();
    h.seed = r.U();
    h.headless = r.Byte() != 0;
    h.width = static_cast<int>(std::min<uint64_t>(r.U(), 16384));
    h.height = static_cast<int>(std::min<uint64_t>(r.U(), 16384));
    h.fixedDeltaTime = r.F();
    h.consentRegion = r.Str();
    r.Store(h.store);
    const uint64_t files = r.U();
    for (uint64_t i = 0; i < files && !r.bad; ++i) {
        std::string name = r.Str();
        std::string text = r.Str();
        h.files.emplace_back(std::move(name), std::move(text));
    }
    if (r.bad) {
        error = "the replay's header is damaged";
        return false;
    }
    return true;
}

// Reads records up to the end of the next frame run into pending_; false at the end.
bool InputPlayer::ReadRecords() {
    ReplayFrame f;
    f.dt = dt_;
    Reader r{bytes_, pos_};
    while (true) {
        if (!r.More()) {
            if (!hasEnd_ && problem_.empty()) problem_ = "the recording stops without its end (a crashed or killed run)";
            done_ = true;
            return false;
        }
        const size_t at = pos_;
        const uint8_t tag = r.Byte();
        switch (tag) {
            case kFrames: {
                const uint64_t n = r.U();
                // A run of 0 closes nothing: reading goes on and later records join the same
                // frame.
                if (r.bad || n == 0) break;
                pending_ = std::move(f);
                havePending_ = true;
                // The pending frame is the first of the run, and NextFrame makes the others as
                // empty frames: a run of 3 leaves 2.
                runLeft_ = static_cast<int64_t>(n) - 1;
                return true;
            }
            case kDt: f.dt = dt_ = r.F(); break;
            case kEvent: {
                const uint8_t tp = r.Byte();
                const uint8_t mask = r.Byte();
                const uint8_t type = tp & 0x0f, phase = tp >> 4;
                if (type > static_cast<uint8_t>(detail::EventType::ReleaseAll) || phase > 4) {
                    r.bad = true;
                    break;
                }
                detail::RawEvent e(static_cast<detail::EventType>(type));
                e.phase = static_cast<TouchPhase>(phase);
                e.down = (mask & kDown) != 0;
                if (mask & kCode) e.code = static_cast<int>(r.S());
                if (mask & kDevice) e.device = static_cast<int>(r.S());
                if (mask & kValue) e.value = r.F();
                if (mask & kPosition) {
                    e.position.x = r.F();
                    e.position.y = r.F();
                }
                if (mask & kName) {
                    const uint64_t index = r.U();
                    // A number equal to the table size announces a new name with its text,
                    // mirroring PutName; a larger one is damage.
                    if (index == names_.size()) names_.push_back(r.Str());
                    if (index >= names_.size()) r.bad = true;
                    else e.name = names_[index];
                }
                f.events.push_back(std::move(e));
                break;
            }
            case kPause: f.pauses.push_back(r.Byte() != 0 ? 1 : 0); break;
            case kScreen:
                f.screen = true;
                f.width = static_cast<int>(std::min<uint64_t>(r.U(), 16384));
                f.height = static_cast<int>(std::min<uint64_t>(r.U(), 16384));
                f.pixelsPerPoint = r.F();
                break;
            case kEnd:
                r.U();
                if (r.Store(endStore_)) hasEnd_ = true;
                done_ = true;
                if (!f.events.empty() || !f.pauses.empty()) {
                    pending_ = std::move(f);
                    havePending_ = true;
                    runLeft_ = 0;
                    return true;
                }
                return false;
            default: r.bad = true; break;
        }
        if (r.bad) {
            problem_ = "the recording is damaged at byte " + std::to_string(at);
            done_ = true;
            return false;
        }
    }
}

// Serves the rest of the current run before reading on. dt_ is still that run's step, since
// ReadRecords stops at the run record.
bool InputPlayer::NextFrame(ReplayFrame& frame) {
    if (runLeft_ > 0) {
        --runLeft_;
        frame = ReplayFrame{};
        frame.dt = dt_;
        current_.clear();
        ++played_;
        return true;
    }
    if (done_ || !ReadRecords()) {
        current_.clear();
        return false;
    }
    frame = std::move(pending_);
    havePending_ = false;
    current_ = frame.events;
    ++played_;
    return true;
}

void InputPlayer::FrameEvents(std::vector<detail::RawEvent>& events) {
    // Replaces the live events even when the recorded frame has none, so real input does not mix
    // into a replay. A second call in the same frame gives an empty list.
    events = std::move(current_);
    current_.clear();
}

std::vector<std::string> StoreDifferences(const std::vector<StoreValue>& expected, const std::vector<StoreValue>& actual) {
    // Sorted maps order the report by key within each loop, and on a repeated key the last value
    // wins. An expected 5 against an actual 7 for coins gives "coins: 5 != 7".
    std::map<std::string, const StoreValue*> a, b;
    for (const StoreValue& v : expected) a[v.key] = &v;
    for (const StoreValue& v : actual) b[v.key] = &v;
    std::vector<std::string> out;
    for (auto& [key, v] : a) {
        auto it = b.find(key);
        if (it == b.end()) out.push_back(key + ": " + Describe(*v) + " != (absent)");
        else if (!(*it->second == *v)) out.push_back(key + ": " + Describe(*v) + " != " + Describe(*it->second));
    }
    for (auto& [key, v] : b)
        if (!a.count(key)) out.push_back(key + ": (absent) != " + Describe(*v));
    return out;
}

}  // namespace engine::input
