// The host's frame loop, events and screenshots, on SDL's offscreen driver; the UI drawn
// over the 3D image; the demo scene.
#include "engine/application/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/platform/Demo.h"
#include "engine/platform/Host.h"
#include "engine/render/Camera.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screen.h"
#include "engine/render/Screenshot.h"
#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "support/EngineFixture.h"
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <chrono>
#include <fstream>
#include <set>

using namespace engine;

namespace {

// Records what the engine tells behaviours: pause notifications in the order they came, and the
// number of engine frames. A host call that pumps events while paused leaves the frame count
// alone, which is how the focus test tells the two apart.
class PauseProbe final : public Behaviour {
public:
    std::vector<bool> pauses;
    int frames = 0;
    void OnApplicationPause(bool p) override { pauses.push_back(p); }
    void OnFrame() override { ++frames; }
    const char* TypeName() const override { return "PauseProbe"; }
};

// Adds a host to the engine that EngineTest provides. Each test builds its own host, either
// headless through HostOptions or through StartWindow, and may replace it halfway.
class HostTest : public EngineTest {
protected:
    void SetUp() override {
        Application::ResetSettings();
        EngineTest::SetUp();
    }
    // The host was built on *engine, so it is released before the base fixture takes the engine
    // down. Application's settings are static and outlive a fixture, so they are reset on both
    // sides of each test.
    void TearDown() override {
        host.reset();
        EngineTest::TearDown();
        Application::ResetSettings();
    }
    // Opens an offscreen window with vsync and audio off, so frames wait for neither a display nor
    // a sound device. The check is an EXPECT because gtest's ASSERT macros only work in functions
    // that return void.
    Host& StartWindow(int w = 320, int h = 180) {
        HostOptions o;
        o.offscreenWindow = true;
        o.width = w;
        o.height = h;
        o.vsync = false;
        o.audio = false;
        host = std::make_unique<Host>(*engine, o);
        std::string err;
        EXPECT_TRUE(host->Start(&err)) << "the offscreen window must open: " << err;
        return *host;
    }
    // Only queues the event. It has no effect until the next RunFrame pumps SDL's queue, so a test
    // pushes first and then runs a frame.
    void PushWindowEvent(Uint8 event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        SDL_PushEvent(&e);
    }
    std::vector<uint8_t> Frame(int& w, int& h) {
        std::vector<uint8_t> rgba;
        EXPECT_TRUE(Screenshot::CaptureToMemory(rgba, w, h));
        return rgba;
    }
    std::unique_ptr<Host> host;
};

// The buffer holds the top row first while callers count y from the bottom, hence the flip. For a
// 320x180 image, (10, 10) is row 180 - 1 - 10 = 169, so the byte offset is (169 * 320 + 10) * 4 =
// 216360. Alpha is returned as 1 whatever the frame holds, so comparisons concern colour alone. x
// and y must lie inside the image.
Color At(const std::vector<uint8_t>& rgba, int w, int h, int x, int yFromBottom) {
    const uint8_t* p = &rgba[(static_cast<size_t>(h - 1 - yFromBottom) * w + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1};
}

}  // namespace

TEST(HostDisplayTest, NoDisplayIsOneLineSayingHowToRunHeadless) {
    // `asked` says whether the run wanted an offscreen window, and `ok` whether no problem is
    // expected. The offscreen driver appears twice: it is a problem when SDL ended up on it
    // unasked, and none when it was requested.
    struct Case {
        const char* driver;
        bool asked;
        bool ok;
    } cases[] = {{"x11", false, true}, {"wayland", false, true}, {"offscreen", false, false},
                 {"dummy", false, false}, {"offscreen", true, true}, {"", true, false}};
    for (const auto& c : cases) EXPECT_EQ(Host::DisplayProblem(c.driver, c.asked).empty(), c.ok) << c.driver << " " << c.asked;
    std::string msg = Host::NoDisplayMessage(Host::DisplayProblem("offscreen", false));
    EXPECT_NE(msg.find("skyclimb --headless"), std::string::npos);
    EXPECT_NE(msg.find("No display"), std::string::npos);
    EXPECT_EQ(msg.find('\n'), std::string::npos);
}

TEST_F(HostTest, HeadlessRunsFixedStepsWithoutAWindow) {
    HostOptions o;
    o.headless = true;
    o.fixedDeltaTime = 0.05f;
    host = std::make_unique<Host>(*engine, o);
    ASSERT_TRUE(host->Start());
    auto* probe = Make("Probe")->AddComponent<PauseProbe>();
    // Fixed steps make the count exact: 1.0 s / 0.05 s = 20 frames, with no dependence on how fast
    // the machine is.
    EXPECT_EQ(host->Run(1.0f), 0);
    EXPECT_EQ(host->FramesRun(), 20);
    EXPECT_NEAR(engine->clock.unscaledTime, 1.0, 1e-6);
    EXPECT_EQ(probe->frames, 20);
    RenderSystem* rs = RenderSystem::Current();
    EXPECT_EQ(rs->Device(), nullptr);
    EXPECT_FALSE(rs->HasFrame()) << "headless draws nothing unless asked";
    // Quitting ends the run.
    Application::Quit();
    EXPECT_FALSE(host->RunFrame());
}

// --seconds is game time actually simulated: a frame longer than the engine's cap counts as
// the cap. --speed paces a headless run to that many times real time.
TEST_F(HostTest, HeadlessRunsCountSimulatedSecondsAndPaceToTheirSpeed) {
    HostOptions o;
    o.headless = true;
    o.fixedDeltaTime = 0.5f;  // above the 0.1 s a frame may step
    host = std::make_unique<Host>(*engine, o);
    ASSERT_TRUE(host->Start());
    EXPECT_EQ(host->Run(1.0f), 0);
    // Each frame counts for 0.1 s, so one second takes 10 frames. Counting the requested 0.5 s
    // steps would have stopped the run after 2.
    EXPECT_EQ(host->FramesRun(), 10);
    EXPECT_NEAR(engine->clock.time, 1.0, 1e-5);

    // The host goes before the engine it refers to. A new engine starts its clock and frame count
    // afresh for the second half.
    host.reset();
    Application::ResetSettings();
    engine.reset();
    engine = std::make_unique<Engine>();
    o.fixedDeltaTime = 1.0f / 60.0f;
    o.speed = 4.0f;
    host = std::make_unique<Host>(*engine, o);
    ASSERT_TRUE(host->Start());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(host->Run(0.5f), 0);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(host->FramesRun(), 30);
    // Half a simulated second at four times real time should take 0.125 s, and 0.01 s is allowed
    // for timer error. There is no upper bound, since a busy machine may take longer.
    EXPECT_GE(wall, 0.5 / 4 - 0.01) << "paced to four times real time";
}

// Automation gets a call before every engine frame, and its screenshots of the next drawn
// frame are reported to it alone.
TEST_F(HostTest, FrameHookAndNextFrameScreenshots) {
    HostOptions o;
    o.headless = true;
    o.width = 64;
    o.height = 48;
    host = std::make_unique<Host>(*engine, o);
    ASSERT_TRUE(host->Start());
    Make("Camera")->AddComponent<Camera>();
    int calls = 0;
    int64_t framesAtCall = -1;
    // The fifth call asks to quit before the fifth frame has run, so five calls go with four
    // frames. The frame count seen in that last call is therefore 4; a hook that ran after its
    // frame would see 5.
    host->SetFrameHook([&] {
        framesAtCall = engine->clock.frameCount;
        if (++calls == 5) host->RequestQuit();
    });
    EXPECT_EQ(host->Run(), 0);
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(framesAtCall, 4) << "each call comes before its frame";
    EXPECT_EQ(host->FramesRun(), 4);

    Application::ResetSettings();
    // make_unique builds the new host before the assignment releases the old one, so both exist
    // for a moment. Start comes after the old one is gone.
    host = std::make_unique<Host>(*engine, o);
    ASSERT_TRUE(host->Start());
    const std::string path = std::string(SKYCLIMB_TEST_BINARY_DIR) + "/next_frame.png";
    // A file left by an earlier run would let the check for its existence pass without a new
    // screenshot.
    std::remove(path.c_str());
    std::vector<std::pair<bool, std::string>> reports;
    // Two shots are asked of the same frame, one that can be written and one that cannot. Both
    // reports must arrive inside the next RunFrame and in the order of the requests. The callbacks
    // write to a local vector by reference, so they must not outlive this test.
    host->RequestScreenshotNextFrame(path, [&](bool ok, const std::string& e) { reports.emplace_back(ok, e); });
    host->RequestScreenshotNextFrame("/no/such/dir/y.png", [&](bool ok, const std::string& e) { reports.emplace_back(ok, e); });
    EXPECT_TRUE(host->RunFrame());
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(reports[0].first) << reports[0].second;
    EXPECT_TRUE(std::ifstream(path).good());
    EXPECT_FALSE(reports[1].first);
    EXPECT_NE(reports[1].second.find("/no/such/dir/y.png"), std::string::npos) << reports[1].second;
    // This flag belongs to RequestScreenshot, the run's own shot, and stays false for shots that
    // report to a callback.
    EXPECT_FALSE(host->ScreenshotTaken());
    EXPECT_EQ(host->Run(0.1f), 0) << "the failed shot was its caller's, not the run's";
}

TEST_F(HostTest, HeadlessScreenshotAtAMomentOfEngineTime) {
    HostOptions o;
    o.headless = true;
    o.width = 200;
    o.height = 120;
    o.fixedDeltaTime = 0.1f;
    host = std::make_unique<Host>(*engine, o);
    ASSERT_TRUE(host->Start());
    auto* cam = Make("Camera")->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = Color(1, 0, 0, 1);
    // UI made in the frame of the shot is in it: a blue panel over the left half.
    GameObject* canvas = Make("Canvas");
    canvas->AddComponent<ui::Canvas>();
    GameObject* panel = Make("Panel");
    panel->transform->SetParent(canvas->transform, false);
    auto* rt = ui::RectTransform::Of(panel);
    // Anchors from 0 to half the width with a zero sizeDelta stretch the panel over exactly the
    // left half: x 0 to 100 of 200. That is why pixel 50 must be blue and pixel 150 red.
    rt->anchorMin = {0, 0};
    rt->anchorMax = {0.5f, 1};
    rt->sizeDelta = {0, 0};
    panel->AddComponent<ui::Image>()->color = Color(0, 0, 1, 1);
    panel->SetActive(false);
    struct Show final : Behaviour {
        Ref<GameObject> panel;
        void OnFrame() override {
            // Frames step by 0.1 s, so the threshold lies between the fourth frame and the fifth
            // and rounding in the summed time cannot move it. The panel appears in the frame that
            // reaches 0.5 s, the very frame the shot is due in.
            if (Time::UnscaledElapsed() > 0.45f) panel->SetActive(true);
        }
        const char* TypeName() const override { return "Show"; }
    };
    Make("Shower")->AddComponent<Show>()->panel.Reset(panel);
    const std::string path = std::string(SKYCLIMB_TEST_BINARY_DIR) + "/headless_shot.png";
    std::remove(path.c_str());
    host->RequestScreenshot(path, 0.5f, true);
    EXPECT_EQ(host->Run(), 0);
    EXPECT_TRUE(host->ScreenshotTaken());
    EXPECT_NEAR(engine->clock.unscaledTime, 0.5, 1e-4);  // quit right after the shot
    // The frames before the shot were simulated but not drawn.
    EXPECT_EQ(RenderSystem::Current()->FramesDrawn(), 1);
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Texture2D png;
    ASSERT_TRUE(png.LoadImage(bytes.data(), bytes.size()));
    EXPECT_EQ(png.Width(), 200);
    EXPECT_EQ(png.GetPixel(150, 60), Color(1, 0, 0, 1));
    EXPECT_EQ(png.GetPixel(50, 60), Color(0, 0, 1, 1));

    // A path that cannot be written makes the run's exit code non-zero.
    host->RequestScreenshot("/no/such/dir/x.png", 0.0f, true);
    Application::ResetSettings();
    auto again = std::make_unique<Host>(*engine, o);
    again->RequestScreenshot("/no/such/dir/x.png", 0.0f, true);
    LogCapture log;
    // Run has no time limit here, so it returns only because a shot that fails ends the run just
    // as a written one does.
    EXPECT_NE(again->Run(), 0);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "cannot write /no/such/dir/x.png", true));
}

TEST_F(HostTest, WindowPresentsEachFrameAndPumpsEventsIntoInput) {
    Host& h = StartWindow();
    // Starting the host must pass the window's size on to both Screen and Input before any frame
    // has run.
    EXPECT_EQ(Screen::Width(), 320);
    EXPECT_EQ(Input::ScreenWidth(), 320);
    auto* cam = Make("Camera")->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = Color(0, 0, 1, 1);
    ASSERT_TRUE(h.RunFrame());
    EXPECT_GT(h.SecondsToFirstFrame(), 0.0);
    EXPECT_EQ(RenderSystem::Current()->FramesDrawn(), 1);
    int w, hh;
    auto px = Frame(w, hh);
    EXPECT_EQ(At(px, w, hh, 10, 10), Color(0, 0, 1, 1));

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    // Scancode and key symbol are both filled in, as in a real key event, so the test does not
    // depend on which of them the host reads.
    key.key.keysym.scancode = SDL_SCANCODE_G;
    key.key.keysym.sym = SDLK_g;
    SDL_PushEvent(&key);
    ASSERT_TRUE(h.RunFrame());
    // The key went down in the frame just run, and that state must still be readable after
    // RunFrame returns.
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::G));
}

TEST_F(HostTest, RealTimeGapsAreClampedAndF11TogglesFullscreen) {
    HostOptions o;
    o.offscreenWindow = true;
    o.width = 64;
    o.height = 64;
    o.vsync = false;
    o.audio = false;
    o.maxFrameTime = 0.05f;
    host = std::make_unique<Host>(*engine, o);
    ASSERT_TRUE(host->Start());
    ASSERT_TRUE(host->RunFrame());
    // The first frame has set the starting point for measuring time. Sleeping 90 ms then makes a
    // gap well above the 50 ms limit, and the engine must see exactly 0.05 s.
    SDL_Delay(90);
    ASSERT_TRUE(host->RunFrame());
    EXPECT_FLOAT_EQ(engine->clock.unscaledDeltaTime, 0.05f);
    ASSERT_TRUE(host->RunFrame());
    // The time cut off by the limit is dropped, not carried over: the next short frame reports its
    // own length.
    EXPECT_LT(engine->clock.unscaledDeltaTime, 0.05f);

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_F11;
    key.key.keysym.sym = SDLK_F11;
    SDL_PushEvent(&key);
    // Both events are handled in the same frame. If the repeat toggled as well, the window would
    // be back out of fullscreen and the check below would fail.
    key.key.repeat = 1;  // a held key does not toggle again
    SDL_PushEvent(&key);
    ASSERT_TRUE(host->RunFrame());
    EXPECT_TRUE(host->IsFullscreen());
    // The result tells that the switch worked, not which mode is now on: it is true here although
    // the window leaves fullscreen.
    EXPECT_TRUE(host->ToggleFullscreen());
    EXPECT_FALSE(host->IsFullscreen());
}

TEST_F(HostTest, FocusLossPausesAndCloseQuits) {
    Host& h = StartWindow();
    auto* probe = Make("Probe")->AddComponent<PauseProbe>();
    ASSERT_TRUE(h.RunFrame());
    int before = probe->frames;
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    // RunFrame keeps returning true while paused, so the loop stays alive to pump the event that
    // ends the pause. The probe's count shows that the engine itself stood still.
    ASSERT_TRUE(h.RunFrame());
    ASSERT_TRUE(h.RunFrame());
    EXPECT_TRUE(h.IsPaused());
    EXPECT_EQ(probe->frames, before) << "no frames while the window is in the background";
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    ASSERT_TRUE(h.RunFrame());
    // Regaining focus resumes within the same call, so that call already runs one engine frame.
    EXPECT_EQ(probe->frames, before + 1);
    EXPECT_EQ(probe->pauses, (std::vector<bool>{true, false}));

    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    EXPECT_FALSE(h.RunFrame());
    EXPECT_TRUE(Application::IsQuitRequested());
    EXPECT_EQ(h.Run(), 0);  // returns at once
}

TEST_F(HostTest, UiIsDrawnOverTheSceneInTheSameFrame) {
    Host& h = StartWindow(384, 216);  // a fifth of the 1920x1080 reference
    auto* cam = Make("Camera")->AddComponent<Camera>();
    cam->clearFlags = CameraClearFlags::SolidColor;
    cam->backgroundColor = Color(0, 0, 0, 1);
    GameObject* canvas = Make("Canvas");
    canvas->AddComponent<ui::Canvas>();
    // Makes a child of the canvas with anchors and pivot at the bottom left, so pos and size read
    // as plain canvas units from that corner.
    auto widget = [&](Vector2 pos, Vector2 size) {
        GameObject* go = Make("Widget");
        go->transform->SetParent(canvas->transform, false);
        auto* rt = ui::RectTransform::Of(go);
        rt->anchorMin = rt->anchorMax = {0, 0};
        rt->pivot = {0, 0};
        rt->anchoredPosition = pos;
        rt->sizeDelta = size;
        return go;
    };
    // A bar 1000 wide, filled half-way from the left, at the bottom.
    auto* bar = widget({100, 100}, {1000, 200})->AddComponent<ui::Image>();
    bar->type = ui::ImageType::Filled;
    bar->fillMethod = ui::FillMethod::Horizontal;
    bar->SetFillAmount(0.5f);
    bar->color = Color(1, 0, 0, 1);
    auto* text = widget({100, 600}, {1600, 300})->AddComponent<ui::Text>();
    text->SetText("HELLO WORLD");
    text->fontSize = 150;
    text->color = Color(0, 1, 0, 1);
    ASSERT_TRUE(h.RunFrame());
    int w, hh;
    auto px = Frame(w, hh);
    ASSERT_EQ(w, 384);
    // Screen pixels are canvas units / 5: the bar covers x 20..220, filled to 120.
    auto red = [&](int x, int y) { return At(px, w, hh, x, y).r > 0.9f && At(px, w, hh, x, y).g < 0.1f; };
    // The bar spans y 20 to 60, so y 40 is its middle. The pairs sit close to the edges: 115 is
    // inside the fill and 125 just past it, while 215 is inside the bar's full width but not yet
    // filled.
    EXPECT_TRUE(red(25, 40));
    EXPECT_TRUE(red(115, 40));
    EXPECT_FALSE(red(125, 40));
    EXPECT_FALSE(red(215, 40));
    int green = 0, partial = 0;
    // The text box, 1600 by 300 units at (100, 600), becomes x 20 to 340 and y 120 to 180 in
    // pixels. Counting pixels within it avoids depending on the exact shape of any glyph.
    for (int y = 120; y < 180; ++y)
        for (int x = 20; x < 340; ++x) {
            float g = At(px, w, hh, x, y).g;
            green += g > 0.9f;
            partial += g > 0.1f && g < 0.9f;  // anti-aliased glyph edges
        }
    EXPECT_GT(green, 200) << "text pixels";
    EXPECT_GT(partial, 20);
    bar->SetFillAmount(1.0f);
    ASSERT_TRUE(h.RunFrame());
    // The red lambda holds px by reference, so it reads the new capture from here on.
    px = Frame(w, hh);
    EXPECT_TRUE(red(215, 40)) << "the change shows in the frame it was made in";
}

TEST_F(HostTest, DemoScreenshotIsARichImage) {
    Host& h = StartWindow(480, 270);
    DemoSettings s;
    s.boxes = 300;
    BuildDemoScene(*engine, s);
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(h.RunFrame());
    const std::string path = std::string(SKYCLIMB_TEST_BINARY_DIR) + "/demo.png";
    ASSERT_TRUE(Screenshot::Capture(path));
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Texture2D png;
    ASSERT_TRUE(png.LoadImage(bytes.data(), bytes.size()));
    std::set<uint32_t> colours;
    const auto& p = png.Pixels();
    // Packs red, green and blue into one number and skips alpha. More than 1000 different values
    // rule out a blank or flatly coloured picture.
    for (size_t i = 0; i < p.size(); i += 4) colours.insert(p[i] | p[i + 1] << 8 | p[i + 2] << 16);
    EXPECT_GT(colours.size(), 1000u);
    EXPECT_GT(RenderSystem::Current()->Stats().instances, 100);
}

TEST(DemoSettingsTest, FileValuesAndErrors) {
    DemoSettings s;
    std::string err;
    ASSERT_TRUE(LoadDemoSettings(DefaultDemoSettingsPath(), s, &err)) << err;
    const std::string dir = SKYCLIMB_TEST_BINARY_DIR;
    auto write = [&](const std::string& name, const std::string& text) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed to the loader.
        std::ofstream(dir + "/" + name) << text;
        return dir + "/" + name;
    };
    DemoSettings t;
    ASSERT_TRUE(LoadDemoSettings(write("demo_ok.json", "// comment\n{\"boxes\": 12, \"ui\": false}"), t, &err)) << err;
    EXPECT_EQ(t.boxes, 12);
    EXPECT_FALSE(t.ui);
    // A setting that the file leaves out keeps its default.
    EXPECT_EQ(t.platforms, DemoSettings{}.platforms);
    // Each reason starts with the line and column, both counted from 1. In the first case the
    // brace is column 1, the quoted key takes 2 to 8, the colon 9 and the space 10, so the value
    // is reported at 11. An unknown setting is reported at its key, column 2.
    struct Case {
        const char* file;
        const char* text;
        const char* reason;
    } cases[] = {{"demo_bad1.json", "{\"boxes\": \"many\"}", ":1:11: \"boxes\" takes a number, got a string"},
                 {"demo_bad2.json", "{\"boxes\": 3,,}", ":1:13: unexpected ','"},
                 {"demo_bad3.json", "[1, 2]", ":1:1: the settings must be a JSON object"},
                 {"demo_bad4.json", "{\"boxes\": -5}", ":1:11: \"boxes\" must be within 0 .. 100000"},
                 {"demo_bad5.json", "{\"boxes\": 1e999}", ":1:11: number out of range"},
                 {"demo_bad6.json", "{\"boxes\": 2.5}", "takes a whole number"},
                 {"demo_bad7.json", "{\"boxs\": 2}", ":1:2: unknown setting \"boxs\""}};
    for (const auto& c : cases) {
        DemoSettings u;
        // 99 is neither the default under test nor a value in any file below, so a loader that
        // assigned before it had checked everything would show.
        u.boxes = 99;
        std::string path = write(c.file, c.text);
        EXPECT_FALSE(LoadDemoSettings(path, u, &err)) << c.file;
        EXPECT_NE(err.find(path), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        EXPECT_EQ(u.boxes, 99) << "a bad file changes nothing";
    }
    EXPECT_FALSE(LoadDemoSettings(dir + "/missing.json", s, &err));
    EXPECT_NE(err.find("cannot open"), std::string::npos) << err;
    EXPECT_FALSE(LoadDemoSettings("/dev/zero", s, &err)) << "an endless file ends at the size limit";
    EXPECT_NE(err.find("larger than"), std::string::npos) << err;
}

TEST_F(HostTest, QualityFollowsTheApplication) {
    HostOptions o;
    o.headless = true;
    host = std::make_unique<Host>(*engine, o);
    ASSERT_TRUE(host->Start());
    EXPECT_EQ(QualitySettings::Level(), Application::QualityLevel());
    Application::SetQualityLevel(0);
    // The change reaches QualitySettings at once, with no frame in between.
    EXPECT_EQ(QualitySettings::Level(), 0);
    EXPECT_FALSE(QualitySettings::BlobShadows());
    Application::SetQualityLevel(2);
    EXPECT_TRUE(QualitySettings::BlobShadows());
}
