// The overlay: toast timing, hides that ignore the time scale, fades, held scene loads;
// the start-up scene's toast panel as it is shipped.
#include "support/EngineFixture.h"
#include "engine/core/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "game/ui/NotificationCanvas.h"
#include <algorithm>
#include <chrono>
#include <thread>

using namespace engine;
using game::LoadingType;
using game::NotificationCanvas;

namespace {
// Frames until `done` holds; the parse of an async load runs on a worker thread, so this
// gives it real time too (bounded).
template <class F>
bool FramesUntil(engine::Engine& e, F done) {
    // The limit is 2000 frames, about 33 seconds of game time. The sleep of at least 1 ms a frame
    // gives the worker two seconds or more of real time.
    for (int i = 0; i < 2000 && !done(); ++i) {
        e.Frame(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The condition is asked once more after the loop, so one that came true in the last frame
    // still counts. It must therefore bear being called repeatedly.
    return done();
}
// Builds the overlay by hand from bare objects: toast panel and label, splash, loading bar and
// fade image. The tests call the canvas directly and then read these objects, so no scene file is
// needed except where a scene load is itself under test.
class NotificationCanvasTest : public EngineTest {
protected:
    NotificationCanvas* nc = nullptr;
    GameObject *toast = nullptr, *splash = nullptr, *barParent = nullptr;
    ui::Image *bar = nullptr, *fade = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        GameObject* root = Make("Canvas");
        // The root is kept inactive while the component's references are filled in and is switched
        // on at the end. The component then comes alive with its references in place.
        root->SetActive(false);
        nc = root->AddComponent<NotificationCanvas>();
        toast = Make("Toast");
        // The toast begins hidden at scale zero, the same state the shipped panel is checked for
        // further down.
        toast->transform->SetLocalScale(Vector3(0.0f));
        toast->SetActive(false);
        nc->noVideo = toast;
        nc->toastText = Make("ToastText")->AddComponent<ui::Text>();
        splash = Make("Splash");
        splash->SetActive(false);
        nc->splashImage = splash;
        barParent = Make("BarParent");
        nc->LoadingBarParent = barParent;
        bar = Make("Bar")->AddComponent<ui::Image>();
        nc->loadingBar = bar;
        GameObject* fadeGo = Make("Fade");
        fade = fadeGo->AddComponent<ui::Image>();
        fadeGo->SetActive(false);
        nc->fadeImage = fade;
        root->SetActive(true);
        Frame();
    }
};
}  // namespace

TEST_F(NotificationCanvasTest, ToastGrowsHoldsAndHides) {
    nc->ShowToast("Gate is Locked!");
    EXPECT_EQ(nc->toastText->text, "Gate is Locked!");
    EXPECT_TRUE(toast->ActiveSelf());
    // The growth is over by 0.55 s, the panel is still at full size at 0.9 s, and it is hidden by
    // 1.65 s.
    Run(0.55f);
    EXPECT_NEAR(toast->transform->LocalScale().x, 1.0f, 1e-3);
    Run(0.35f);
    EXPECT_NEAR(toast->transform->LocalScale().x, 1.0f, 1e-3);  // held
    Run(0.75f);
    EXPECT_FALSE(toast->ActiveSelf());
    EXPECT_NEAR(toast->transform->LocalScale().x, 0.0f, 1e-3);
}

TEST_F(NotificationCanvasTest, LoadingScreenHidesOnRealTimeAndOnlyWhenShown) {
    int called = 0;
    nc->DisableLoadingScreen([&] { ++called; }, 0.2f);  // not shown: nothing, no callback
    Run(0.5f);
    EXPECT_EQ(called, 0);

    nc->ShowLoadingScreen(nullptr, 3.0f, true);
    EXPECT_TRUE(splash->ActiveSelf());
    Run(1.5f);
    // Half of the 3 seconds has passed, so the bar is half full. One frame moves it by about
    // 0.006, which leaves the tolerance a few frames wide.
    EXPECT_NEAR(bar->fillAmount, 0.5f, 0.02f);
    // A hide that counted game time would never finish at scale zero. The screen must go down and
    // the callback must run all the same.
    Time::SetTimeScale(0);
    nc->DisableLoadingScreen([&] { ++called; }, 0.2f);
    Run(0.25f);
    EXPECT_FALSE(splash->ActiveSelf());
    EXPECT_EQ(called, 1);
    // The time scale is shared by the whole engine, so it is put back for what runs next.
    Time::SetTimeScale(1);
}

TEST_F(NotificationCanvasTest, FadesOnlyOutWhatIsShown) {
    int done = 0;
    // The fade image is hidden, so there is nothing to fade out. The callback is dropped and not
    // kept for later, as the count of zero after a second shows.
    nc->FadeOutImage([&] { ++done; }, 0.5f);
    Run(1.0f);
    EXPECT_EQ(done, 0);
    nc->FadeInImage([&] { ++done; }, 1.0f);
    Run(0.5f);
    // Half of a one-second fade gives an alpha near 0.5; the tolerance is just under two frames.
    EXPECT_NEAR(fade->color.a, 0.5f, 0.03f);
    Run(0.6f);
    EXPECT_EQ(done, 1);
    nc->FadeOutImage([&] { ++done; }, 0.5f);
    Run(0.6f);
    // The same kind of call that did nothing before now fades and calls back, because the image is
    // shown. The count goes from 1 to 2.
    EXPECT_EQ(done, 2);
    EXPECT_FALSE(fade->gameObject->ActiveSelf());
}

TEST_F(NotificationCanvasTest, SceneActivatesOnlyAfterTheBarIsFullOrWhenAllowed) {
    std::string scene = std::string(SKYCLIMB_TEST_DATA) + "/game/scenes/empty.scene.json";
    // The scene is loaded by index 1, so the list needs two entries; the same file fills both.
    SceneManager::SetBuildList({scene, scene});
    // The canvas was already switched on in SetUp, before this flag is set, so the engine is also
    // told directly. The overlay has to outlive the scene change to finish its work.
    nc->dontDestroyOnLoad = true;
    engine->DontDestroyOnLoad(nc->gameObject);
    nc->ChangeScene(1, LoadingType::Loading, 3.0f, true);
    // However fast the load, the scene is not there before the bar is full.
    for (int i = 0; i < 150; ++i) {  // 2.5 s of frames, with real time for the worker
        Frame();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // "Marker" is looked up as the sign that the loaded scene is active. After 2.5 of 3 seconds
    // the bar is at about 0.83, so the scene must still be held back.
    EXPECT_EQ(engine->FindObject("Marker"), nullptr);
    EXPECT_LT(bar->fillAmount, 1.0f);
    // This brings the total to 3.1 seconds, just past the full bar.
    Run(0.6f);
    EXPECT_TRUE(FramesUntil(*engine, [&] { return engine->FindObject("Marker") != nullptr; }));

    // Without a loading screen and with activation not allowed, the scene stays loaded but
    // inactive until AllowSceneActivation is called.
    nc->ChangeScene(1, LoadingType::None, 0.0f, false);
    ASSERT_NE(nc->ActiveAsyncOperation(), nullptr);
    auto* op = nc->ActiveAsyncOperation();
    EXPECT_TRUE(FramesUntil(*engine, [&] { return op->Progress() >= 0.9f; }));  // loaded, held
    // Another half second of frames shows that the operation is really held and not merely a frame
    // short of finishing.
    Run(0.5f);
    EXPECT_FALSE(op->IsDone());
    nc->AllowSceneActivation();
    EXPECT_TRUE(FramesUntil(*engine, [&] { return op->IsDone(); }));
    EXPECT_NE(engine->FindObject("Marker"), nullptr);
}

TEST_F(NotificationCanvasTest, AFailedLoadTakesTheLoadingScreenDown) {
    std::string missing = std::string(SKYCLIMB_TEST_DATA) + "/game/scenes/no-such.scene.json";
    SceneManager::SetBuildList({missing, missing});
    nc->dontDestroyOnLoad = true;
    engine->DontDestroyOnLoad(nc->gameObject);
    nc->ChangeScene(1, LoadingType::Loading, 1.0f, true);
    Frame();
    // Checked before the wait, which would otherwise also succeed with a loading screen that had
    // never come up.
    EXPECT_TRUE(splash->ActiveSelf());
    ASSERT_TRUE(FramesUntil(*engine, [&] { return !splash->ActiveSelf(); }));
    // The operation can still be asked after the failure, so a caller can tell a failed load from
    // a finished one.
    EXPECT_EQ(nc->ActiveAsyncOperation()->Failed(), true);
}

namespace {
// The shipped start-up scene, loaded through the build list.
class StartupToastTest : public EngineTest {
protected:
    NotificationCanvas* nc = nullptr;
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(SceneManager::SetBuildListFile(std::string(SKYCLIMB_ASSET_DIR) + "/build.json"));
        ASSERT_TRUE(SceneManager::LoadScene(0));
        Frame();
        nc = NotificationCanvas::Instance();
        ASSERT_NE(nc, nullptr);
        // The tests go straight through these two references, so a scene that lost one of them
        // stops here.
        ASSERT_TRUE(nc->noVideo && nc->toastText);
    }
    // The texts the UI draws this frame.
    std::vector<std::string> VisibleTexts() {
        std::vector<std::string> out;
        // Reads what the UI system would draw and not which objects are active. A text counts if
        // both the alpha it is drawn with and its own colour are above zero and it is not empty.
        for (const ui::UiSystem::Item& it : ui::UiSystem::Get()->CollectItems())
            if (auto* t = dynamic_cast<ui::Text*>(it.graphic); t && it.alpha > 0 && t->color.a > 0 && !t->text.empty())
                out.push_back(t->text);
        return out;
    }
    bool Shows(const std::string& text) {
        auto v = VisibleTexts();
        return std::find(v.begin(), v.end(), text) != v.end();
    }
    float PanelScale() const { return nc->noVideo->transform->LocalScale().x; }
};
}  // namespace

TEST_F(StartupToastTest, EachToastShowsItsOwnTextInAPanelThatGrowsFromNothing) {
    GameObject* panel = nc->noVideo.Get();
    EXPECT_FALSE(panel->ActiveSelf());
    EXPECT_FLOAT_EQ(PanelScale(), 0.0f);
    // The label is part of the panel, so it is shown and scaled with it.
    bool inside = false;
    // Climbs from the label to the root and notes whether the panel is met on the way.
    for (Transform* t = nc->toastText->transform; t; t = t->Parent()) inside = inside || t == panel->transform;
    EXPECT_TRUE(inside);

    // Two messages are shown one after the other, so the second proves that the text is replaced
    // and that the panel grows from zero again.
    for (const char* message : {"Gate is Locked!", "No Ad Available"}) {
        SCOPED_TRACE(message);
        nc->ShowToast(message);
        Frame();
        EXPECT_TRUE(Shows(message));
        EXPECT_FALSE(Shows("No video available"));
        // The three size checks follow the growth: below 0.3 after one frame, above it a quarter
        // of a second later, and full size after another 0.3 s.
        EXPECT_LT(PanelScale(), 0.3f);  // just started growing
        Run(0.25f);
        EXPECT_GT(PanelScale(), 0.3f);
        Run(0.3f);
        EXPECT_NEAR(PanelScale(), 1.0f, 1e-3);
        EXPECT_TRUE(Shows(message));
        // By now about 1.57 seconds have passed since the call, and the panel has hidden itself
        // and gone back to scale zero for the next toast.
        Run(1.0f);
        EXPECT_FALSE(panel->ActiveSelf());
        EXPECT_NEAR(PanelScale(), 0.0f, 1e-3);
        Frame();
        EXPECT_FALSE(Shows(message));
    }
}
