/*
 * Shows toasts, covers the screen while scenes load and starts those loads. ChangeScene() starts
 * LoadRoutine(), which holds back activation, raises the cover for the chosen LoadingType and lets
 * the cover's completion callback release the scene; the routine then waits for the load and
 * lowers the cover if it failed. activeAsyncOperation holds the latest load, so
 * AllowSceneActivation() can release one started with allow = false.
 */
#include "game/ui/NotificationCanvas.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/scene/SceneManager.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

using namespace engine;

namespace game {

void NotificationCanvas::VisitFields(FieldVisitor& v) {
    GenericSingleton::VisitFields(v);
    v("noVideo", noVideo);
    v("toastText", toastText);
    v("fadeImage", fadeImage);
    v("splashImage", splashImage);
    v("loadingBar", loadingBar);
    v("LoadingBarParent", LoadingBarParent);
}

void NotificationCanvas::OnStart() {
    // The desktop build keeps the screen awake through SDL (the host disables the saver).
    sceneLoadedToken_ = SceneManager::SceneLoaded().AddListener([this](Scene*) { OnSceneLoaded.Invoke(); }, this);
}

// The listener captures this, so it has to come off before the object is gone.
void NotificationCanvas::OnDestroy() {
    if (sceneLoadedToken_) SceneManager::SceneLoaded().RemoveListener(sceneLoadedToken_);
}

namespace {
// Kept outside the instance, so the trail outlives any one canvas; total goes on counting after
// old texts are dropped.
struct ToastTrail {
    std::deque<std::string> texts;
    uint64_t total = 0;
};
ToastTrail& Toasts() {
    static ToastTrail t;
    return t;
}
}  // namespace

const std::deque<std::string>& NotificationCanvas::ShownToasts() { return Toasts().texts; }
uint64_t NotificationCanvas::ToastTotal() { return Toasts().total; }

void NotificationCanvas::ShowToast(const std::string& statement) {
    if (!noVideo) return;
    ToastTrail& trail = Toasts();
    trail.texts.push_back(statement);
    ++trail.total;
    if (trail.texts.size() > ToastsKept) trail.texts.pop_front();
    if (toastText) toastText->SetText(statement);
    noVideo->SetActive(true);
    Transform* t = noVideo->transform;
    Ref<GameObject> panel = noVideo;
    // Half a second growing, half a second held by ToastHold() and half a second shrinking: a
    // toast takes about 1.5 s at normal speed. It shrinks to scale 0, from where the next one
    // grows.
    Tweens::Scale(t, 1.0f, 0.5f).SetEase(Ease::OutBack).OnComplete([this, panel] {
        if (panel) StartRoutine(ToastHold());
    });
}

Routine NotificationCanvas::ToastHold() {
    co_await Seconds(0.5f);
    if (!noVideo) co_return;
    Ref<GameObject> panel = noVideo;
    Tweens::Scale(noVideo->transform, 0.0f, 0.5f).SetEase(Ease::OutBack).OnComplete([panel] {
        if (panel) panel->SetActive(false);
    });
}

// The tween reads and writes through a Ref, so one that outlives its image reads 0 and writes
// nothing.
static Tween FillTo(ui::Image* img, float to, float duration) {
    Ref<ui::Image> r(img);
    return Tweens::ToFloat([r] { return r ? r->fillAmount : 0.0f; }, [r](float v) { if (r) r->SetFillAmount(v); }, to, duration)
        .SetTarget(img)
        .SetEase(Ease::Linear);
}

static Tween AlphaTo(ui::Image* img, float to, float duration) {
    Ref<ui::Image> r(img);
    return Tweens::ToFloat([r] { return r ? r->color.a : 0.0f; },
                           [r](float v) {
                               if (r) r->color.a = v;
                           },
                           to, duration)
        .SetTarget(img)
        .SetEase(Ease::Linear);
}

// The callback is due after loadingTime whether or not there is a bar. CanFillFromStart = false
// leaves the bar's present fill: from 0.4, the remaining 0.6 takes the full loadingTime.
void NotificationCanvas::ShowLoadingScreen(std::function<void()> OnLoadingComplete, float loadingTime, bool CanFillFromStart) {
    if (LoadingBarParent) LoadingBarParent->SetActive(true);
    if (loadingBar && CanFillFromStart) loadingBar->SetFillAmount(0);
    if (splashImage) splashImage->SetActive(true);
    if (!loadingBar) {  // no bar to fill: the same wait
        Tweens::DelayedCall(loadingTime, [cb = std::move(OnLoadingComplete)] {
            if (cb) cb();
        }, true).SetTarget(this);
        return;
    }
    // Ignores the time scale, so the fill still ends while the game is paused at scale 0.
    FillTo(loadingBar.Get(), 1.0f, loadingTime).SetIgnoreTimeScale(true).OnComplete([cb = std::move(OnLoadingComplete)] {
        if (cb) cb();
    });
}

// Does nothing, and does not call back, unless the splash is up, so it can be called without
// knowing whether a loading screen shows. The bar is emptied for the next load.
void NotificationCanvas::DisableLoadingScreen(std::function<void()> onLoadingScreenDisabled, float delay) {
    if (!splashImage || !splashImage->ActiveInHierarchy()) return;
    Tweens::DelayedCall(delay, [this, cb = std::move(onLoadingScreenDisabled)] {
        if (loadingBar) loadingBar->SetFillAmount(0);
        if (splashImage) splashImage->SetActive(false);
        if (cb) cb();
    }, true).SetTarget(this);
}

void NotificationCanvas::FadeInImage(std::function<void()> OnFadeComplete, float fadeInTime) {
    if (!fadeImage) return;
    fadeImage->gameObject->SetActive(true);
    fadeImage->color = Color(0, 0, 0, 0);
    AlphaTo(fadeImage.Get(), 1.0f, fadeInTime).OnComplete([cb = std::move(OnFadeComplete)] {
        if (cb) cb();
    });
}

void NotificationCanvas::FadeOutImage(std::function<void()> OnFadeComplete, float fadeOutTime) {
    if (!fadeImage || !fadeImage->gameObject->ActiveInHierarchy()) return;
    fadeImage->color = Color(0, 0, 0, 1);
    Ref<ui::Image> img = fadeImage;
    AlphaTo(fadeImage.Get(), 0.0f, fadeOutTime).OnComplete([img, cb = std::move(OnFadeComplete)] {
        // Calls back while the image is still active; it is hidden right after.
        if (cb) cb();
        if (img) img->gameObject->SetActive(false);
    });
}

Routine NotificationCanvas::LoadRoutine(int sceneIndex, LoadingType type, float loadingTime, bool allow, bool fromStart) {
    _loadingScreenType = type;
    std::shared_ptr<AsyncOperation> op = SceneManager::LoadSceneAsync(sceneIndex);
    activeAsyncOperation = op;
    if (!op) co_return;
    // Must come before the cover: the scene could otherwise switch as soon as it was ready, in the
    // middle of the fade or fill.
    op->allowSceneActivation = false;
    std::weak_ptr<AsyncOperation> weak = op;
    // Weak, so a cover's callback does not keep the operation alive. With allow = false it leaves
    // activation held, and AllowSceneActivation() has to follow.
    auto release = [weak, allow] {
        if (auto o = weak.lock()) o->allowSceneActivation = allow;
    };
    switch (type) {
        case LoadingType::Fade: FadeInImage(release, loadingTime); break;
        case LoadingType::Loading: ShowLoadingScreen(release, loadingTime, fromStart); break;
        case LoadingType::None: release(); break;
    }
    // A named awaiter: GCC 12 mishandles a temporary awaiter that owns captures here.
    Until done([weak] {
        auto o = weak.lock();
        return !o || o->IsDone();
    });
    co_await done;
    // A load that failed leaves the current scene; its cover must not stay up over it.
    if (auto o = weak.lock(); o && o->Failed()) {
        Log::Warning("KX >> Scene {} did not load: {}", sceneIndex, o->Error());
        // Both covers are lowered whatever the type was, as each call returns by itself when its
        // cover is not up.
        DisableLoadingScreen(nullptr, 0.0f);
        FadeOutImage(nullptr, 0.2f);
    }
}

Routine NotificationCanvas::LoadAsyncScene(int sceneIndex, LoadingType type, float loadingTime, bool allow) {
    return LoadRoutine(sceneIndex, type, loadingTime, allow, true);
}

// Differs from LoadAsyncScene() only in keeping the bar's present fill.
Routine NotificationCanvas::LoadAsyncSceneInitial(int sceneIndex, LoadingType type, float loadingTime, bool allow) {
    return LoadRoutine(sceneIndex, type, loadingTime, allow, false);
}

void NotificationCanvas::ChangeScene(int sceneIndex, LoadingType type, float loadingTime, bool allow) {
    StartRoutine(LoadAsyncScene(sceneIndex, type, loadingTime, allow));
}

void NotificationCanvas::ChangeSceneInitial(int sceneIndex, LoadingType type, float loadingTime, bool allow) {
    StartRoutine(LoadAsyncSceneInitial(sceneIndex, type, loadingTime, allow));
}

void NotificationCanvas::AllowSceneActivation() {
    if (activeAsyncOperation) activeAsyncOperation->allowSceneActivation = true;
    // Drops only this reference; LoadRoutine() keeps its own until the load is done.
    activeAsyncOperation.reset();
}

void NotificationCanvas::TimeScaleController(int val) { Time::SetTimeScale(static_cast<float>(val)); }

// The splash alone, without the bar; ShowLoadingScreen() turns the bar's parent on again.
void NotificationCanvas::ShowScreenOnAppOpenAd() {
    if (splashImage) splashImage->SetActive(true);
    if (LoadingBarParent) LoadingBarParent->SetActive(false);
}

void NotificationCanvas::DisableScreenOnAppOpenAd() { DisableLoadingScreen(nullptr, 0); }

void NotificationCanvas::DisableRequiredUIScreens(std::function<void()> onScreenDisabled, float time) {
    DisableLoadingScreen(onScreenDisabled, 0);
    FadeOutImage(onScreenDisabled, time);
}

// Despite the name it reports nothing: it starts a two-second fade-out if the image is up.
void NotificationCanvas::IsFadeImageDisplay() { FadeOutImage(nullptr, 2.0f); }

ENGINE_REGISTER_TYPE(NotificationCanvas)
    .Method("ShowToast", &NotificationCanvas::ShowToast)
    .Method("AllowSceneActivation", &NotificationCanvas::AllowSceneActivation)
    .Method("TimeScaleController", &NotificationCanvas::TimeScaleController)
    .Method("ShowScreenOnAppOpenAd", &NotificationCanvas::ShowScreenOnAppOpenAd)
    .Method("DisableScreenOnAppOpenAd", &NotificationCanvas::DisableScreenOnAppOpenAd)
    .Method("IsFadeImageDisplay", &NotificationCanvas::IsFadeImageDisplay);

}  // namespace game
