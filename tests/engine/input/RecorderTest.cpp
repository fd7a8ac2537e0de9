// The replay file: what the recorder writes the player reads back, frame by frame.
#include "engine/input/Input.h"
#include "engine/input/Recorder.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <unistd.h>

using namespace engine;
using namespace engine::input;
using detail::EventType;
using detail::RawEvent;

namespace {

// A header whose values differ from one another, so that a lost or swapped field shows up. The
// seed needs more than 32 bits, which catches a cut to a smaller integer.
ReplayHeader SampleHeader() {
    ReplayHeader h;
    h.gameVersion = "1.2.3";
    h.seed = 0xfeedbeefcafeull;
    h.headless = false;
    h.width = 1600;
    h.height = 900;
    h.consentRegion = "EEA";
    // The fields go by position: key, kind, integer, float, string. The slots before the one in
    // use are filled with 0, and the negative integer checks that the sign survives.
    h.store = {{"Coins", StoreValue::Kind::Int, -70}, {"MusicVal", StoreValue::Kind::Float, 0, 0.15f},
               {"Name", StoreValue::Kind::String, 0, 0, "sky\0climb"}};
    h.files = {{"ads.json", "{\"fill\": 0.5}"}};
    return h;
}

// Events of several types, each with just the fields its type uses. The codes and devices of -1,
// the negative coordinate and the large one are there to test how numbers are stored; ReleaseAll
// carries nothing but its type.
std::vector<RawEvent> OneOfEach() {
    std::vector<RawEvent> v;
    RawEvent key(EventType::Key);
    key.code = static_cast<int>(KeyCode::Space);
    key.down = true;
    v.push_back(key);
    RawEvent move(EventType::MouseMove);
    move.position = Vector2(-3.5f, 1e6f);
    v.push_back(move);
    RawEvent touch(EventType::Touch);
    touch.code = -1;
    touch.phase = TouchPhase::Canceled;
    touch.position = Vector2(10, 20);
    v.push_back(touch);
    RawEvent pad(EventType::PadAxis);
    pad.device = -1;
    pad.code = 3;
    pad.value = -0.25f;
    v.push_back(pad);
    RawEvent named(EventType::NamedButton);
    named.name = "Jump";
    named.down = true;
    v.push_back(named);
    v.push_back(RawEvent(EventType::ReleaseAll));
    return v;
}

// Floats are compared exactly on purpose, because a replay repeats a session only if its values
// come back unchanged.
void ExpectSame(const RawEvent& a, const RawEvent& b) {
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.code, b.code);
    EXPECT_EQ(a.down, b.down);
    EXPECT_EQ(a.device, b.device);
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(a.position, b.position);
    EXPECT_EQ(a.phase, b.phase);
    EXPECT_EQ(a.name, b.name);
}

}  // namespace

// A recording is written to memory and read back. BeginFrame starts a frame and carries its time
// step, FrameEvents adds the input, and Finish writes the closing store values.
TEST(Recorder, RoundTripKeepsHeaderFramesEventsMarksAndEnd) {
    InputRecorder rec;
    rec.OpenInMemory(SampleHeader());
    const std::vector<RawEvent> events = OneOfEach();
    // 1: events; 2-100: nothing (one run); 101: a new step; 102: pause and resize; 103-104: nothing.
    rec.BeginFrame(1 / 60.0f);
    // FrameEvents takes a vector it may change, so it gets a copy and the original stays for the
    // comparison.
    std::vector<RawEvent> copy = events;
    rec.FrameEvents(copy);
    for (int i = 2; i <= 100; ++i) rec.BeginFrame(1 / 60.0f);
    rec.BeginFrame(0.031f);
    // These calls come after frame 101 has begun, and the recorder keeps them for the next
    // BeginFrame, which is frame 102.
    rec.ApplicationPaused(true);
    rec.ApplicationPaused(false);
    rec.ScreenSized(800, 600, 2.0f);
    rec.BeginFrame(0.031f);
    rec.BeginFrame(0.031f);
    rec.BeginFrame(0.031f);
    rec.Finish({{"Coins", StoreValue::Kind::Int, 140}});
    // 1 + 99 + 1 + 3 frames.
    EXPECT_EQ(rec.Frames(), 104);
    EXPECT_LT(rec.Buffer().size(), 200u) << "empty frames are runs, not records";

    InputPlayer p;
    std::string error;
    ASSERT_TRUE(p.OpenBytes(rec.Buffer(), error)) << error;
    const ReplayHeader want = SampleHeader();
    EXPECT_EQ(p.Header().gameVersion, want.gameVersion);
    EXPECT_EQ(p.Header().seed, want.seed);
    EXPECT_FALSE(p.Header().headless);
    EXPECT_EQ(p.Header().width, 1600);
    EXPECT_EQ(p.Header().consentRegion, "EEA");
    EXPECT_EQ(p.Header().store, want.store);
    EXPECT_EQ(p.Header().files, want.files);

    std::vector<ReplayFrame> frames;
    ReplayFrame f;
    while (p.NextFrame(f)) frames.push_back(f);
    ASSERT_EQ(frames.size(), 104u);
    ASSERT_EQ(frames[0].events.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i) ExpectSame(frames[0].events[i], events[i]);
    EXPECT_FLOAT_EQ(frames[0].dt, 1 / 60.0f);
    // The vector counts from 0: frames[50] is frame 51, inside the empty run, frames[99] is the
    // last with the old step and frames[100] is frame 101 with the new one.
    EXPECT_TRUE(frames[50].events.empty());
    EXPECT_FLOAT_EQ(frames[99].dt, 1 / 60.0f);
    EXPECT_FLOAT_EQ(frames[100].dt, 0.031f);
    EXPECT_TRUE(frames[100].pauses.empty()) << "a pause between frames belongs to the frame after it";
    // Pause and resume are kept in order, as 1 and then 0.
    EXPECT_EQ(frames[101].pauses, (std::vector<int>{1, 0}));
    EXPECT_TRUE(frames[101].screen);
    EXPECT_EQ(frames[101].width, 800);
    EXPECT_FLOAT_EQ(frames[101].pixelsPerPoint, 2.0f);
    EXPECT_FLOAT_EQ(frames[103].dt, 0.031f);
    EXPECT_TRUE(p.HasEnd());
    EXPECT_EQ(p.EndStore(), (std::vector<StoreValue>{{"Coins", StoreValue::Kind::Int, 140}}));
    EXPECT_TRUE(p.Problem().empty());
}

// The same hook in the input queue serves both sides. With a recorder attached, Update passes the
// live events to it; with a player attached, Update gets the recorded events instead.
TEST(Recorder, PlayerPutsTheRecordedEventsInPlaceOfLiveOnes) {
    InputRecorder rec;
    rec.OpenInMemory(SampleHeader());
    SetInputTap(&rec);
    Input::ResetAll();
    // BeginFrame comes before Update, so the events that Update passes on are stored under this
    // frame.
    rec.BeginFrame(0.02f);
    Input::InjectKey(KeyCode::W, true);
    Input::Update(0.02f);
    rec.BeginFrame(0.02f);
    Input::InjectKey(KeyCode::W, false);
    Input::Update(0.02f);
    rec.Finish({});
    EXPECT_EQ(GetInputTap(), nullptr) << "a finished recorder lets go of the queue";

    InputPlayer p;
    std::string error;
    ASSERT_TRUE(p.OpenBytes(rec.Buffer(), error)) << error;
    SetInputTap(&p);
    // The state left by the recording is cleared, so the edges below come from the replay.
    Input::ResetAll();
    ReplayFrame f;
    // NextFrame loads the frame that the following Update will use, so the two have to be called
    // in turn.
    ASSERT_TRUE(p.NextFrame(f));
    Input::InjectKey(KeyCode::A, true);  // live input is not part of a replay
    Input::Update(f.dt);
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::W));
    EXPECT_FALSE(Input::GetKey(KeyCode::A));
    ASSERT_TRUE(p.NextFrame(f));
    Input::Update(f.dt);
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::W));
    EXPECT_FALSE(p.NextFrame(f));
    // The player is a local variable, so it has to be detached before it goes out of scope and
    // leaves the queue with a dangling pointer.
    SetInputTap(nullptr);
}

// Damage after the header does not stop a replay from opening. The player gives the frames it can
// read and then explains through Problem why it stopped, while a bad header is refused at once.
TEST(Recorder, CutShortOrDamagedFilesPlayWhatTheyHoldAndSaySo) {
    InputRecorder rec;
    rec.OpenInMemory(SampleHeader());
    std::vector<RawEvent> events = OneOfEach();
    for (int i = 0; i < 10; ++i) {
        rec.BeginFrame(1 / 60.0f);
        std::vector<RawEvent> copy = events;
        rec.FrameEvents(copy);
    }
    rec.BeginFrame(1 / 60.0f);  // frame 10 ends with this one: the bytes so far hold 10 frames
    const std::string cut = rec.Buffer();  // as a crash leaves it: no end record

    InputPlayer p;
    std::string error;
    ASSERT_TRUE(p.OpenBytes(cut, error)) << error;
    ReplayFrame f;
    int n = 0;
    while (p.NextFrame(f)) ++n;
    EXPECT_EQ(n, 9) << "the frame whose run is not written yet is not played";
    EXPECT_FALSE(p.HasEnd());
    EXPECT_NE(p.Problem().find("without its end"), std::string::npos) << p.Problem();

    const std::string damaged = cut + '\x7f';  // no such record
    InputPlayer q;
    ASSERT_TRUE(q.OpenBytes(damaged, error));
    // The bad byte comes last, so the problem is known only after the frames before it have been
    // read.
    while (q.NextFrame(f)) {
    }
    EXPECT_NE(q.Problem().find("damaged"), std::string::npos) << q.Problem();

    InputPlayer r;
    // The first bytes do not identify a replay, which is a different error from a replay whose
    // header breaks off, as with the 12 bytes below.
    EXPECT_FALSE(r.OpenBytes("GIF89a...", error));
    EXPECT_EQ(error, "not a Skyclimb replay");
    EXPECT_FALSE(r.OpenBytes(cut.substr(0, 12), error));
    EXPECT_EQ(error, "the replay's header is damaged");
}

TEST(Recorder, FileIsBoundedAndFlushedAsItGoes) {
    char path[] = "/tmp/recorder-test-XXXXXX";
    // mkstemp creates the file to reserve a unique name. Only the path is needed, since the
    // recorder opens the file itself.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    InputRecorder rec;
    std::string error;
    ASSERT_TRUE(rec.Open(path, SampleHeader(), 4096, error)) << error;
    std::vector<RawEvent> events = OneOfEach();
    // The loop has an upper limit, so a recorder that does not fill up fails the check below
    // instead of running on.
    for (int i = 0; i < 400 && !rec.Full(); ++i) {
        rec.BeginFrame(1 / 60.0f);
        std::vector<RawEvent> copy = events;
        rec.FrameEvents(copy);
    }
    EXPECT_TRUE(rec.Full());
    rec.Flush();
    // Opening at the end makes tellg return the file's size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    EXPECT_LE(static_cast<int64_t>(in.tellg()), 4096);
    // The size is read before Finish, so these bytes were written while the recording was still
    // going on.
    EXPECT_GT(static_cast<int64_t>(in.tellg()), 2048) << "in the file before the end";
    rec.Finish({});
    InputPlayer p;
    ASSERT_TRUE(p.Open(path, error)) << error;
    ReplayFrame f;
    int n = 0;
    while (p.NextFrame(f)) ++n;
    EXPECT_GT(n, 10);
    EXPECT_TRUE(p.HasEnd()) << "the end record goes in past the bound";
    std::remove(path);
}

// Keys on one side only are reported as "(absent)" on the other, and strings are quoted. B is
// equal in both stores and gives no line.
TEST(Recorder, StoreDifferencesNameEachKey) {
    std::vector<StoreValue> a = {{"A", StoreValue::Kind::Int, 1}, {"B", StoreValue::Kind::Float, 0, 0.5f}};
    std::vector<StoreValue> b = {{"B", StoreValue::Kind::Float, 0, 0.5f}, {"C", StoreValue::Kind::String, 0, 0, "x"}};
    EXPECT_TRUE(StoreDifferences(a, a).empty());
    EXPECT_EQ(StoreDifferences(a, b), (std::vector<std::string>{"A: 1 != (absent)", "C: (absent) != \"x\""}));
}
