/*
 * Declares a singleton component that puts messages, loading and fade images and scene changes
 * behind one interface. Callers hand in durations and completion callbacks. Scene changes come as
 * plain methods taking a scene index and as routines with the same parameters. The scene operation
 * is held through a shared pointer and lent out as a raw one. A static toast record can be read
 * without an instance, and the enum's names are given to the engine at the end.
 */
#pragma once
// NotificationCanvas: the overlay above every screen — toasts, the loading screen, the
// black fade, background scene loads — and the switch of the game's time scale.
#include "engine/core/Ref.h"
#include "engine/scene/AsyncOperation.h"
#include "engine/tween/Tween.h"
#include "game/core/GenericSingleton.h"
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace engine::ui {
class Text;
class Image;
}  // namespace engine::ui

namespace game {

// The numbers are repeated by hand in the EnumNames table at the end, so a new or renumbered value
// has to be changed in both places.
enum class LoadingType { None = 0, Loading = 1, Fade = 2 };

class NotificationCanvas : public GenericSingleton<NotificationCanvas> {
    ENGINE_COMPONENT(NotificationCanvas)

public:
    engine::Ref<engine::GameObject> noVideo;
    engine::Ref<engine::ui::Text> toastText;
    engine::Ref<engine::ui::Image> fadeImage;
    engine::Ref<engine::GameObject> splashImage;
    engine::Ref<engine::ui::Image> loadingBar;
    engine::Ref<engine::GameObject> LoadingBarParent;
    LoadingType _loadingScreenType = LoadingType::None;
    engine::Event<> OnSceneLoaded;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnStart() override;
    void OnDestroy() override;

    void ShowToast(const std::string& statement);
    void ShowLoadingScreen(std::function<void()> OnLoadingComplete, float loadingTime, bool CanFillFromStart);
    void DisableLoadingScreen(std::function<void()> onLoadingScreenDisabled, float delay);
    void FadeInImage(std::function<void()> OnFadeComplete, float fadeInTime);
    void FadeOutImage(std::function<void()> OnFadeComplete, float fadeOutTime);
    void ChangeScene(int sceneIndex, LoadingType loadingScreenType, float loadingTime, bool allowSceneActivation);
    void ChangeSceneInitial(int sceneIndex, LoadingType loadingScreenType, float loadingTime, bool allowSceneActivation);
    engine::Routine LoadAsyncScene(int sceneIndex, LoadingType loadingScreenType, float loadingTime, bool allowSceneActivation);
    engine::Routine LoadAsyncSceneInitial(int sceneIndex, LoadingType loadingScreenType, float loadingTime, bool allowSceneActivation);
    void AllowSceneActivation();
    void TimeScaleController(int val);
    void ShowScreenOnAppOpenAd();
    void DisableScreenOnAppOpenAd();
    void DisableRequiredUIScreens(std::function<void()> onScreenDisabled, float time);
    void IsFadeImageDisplay();

    // Lends the pointer without ownership. It is null while no operation is held, so test it
    // before use, and don't delete it or keep it past a change of the member.
    engine::AsyncOperation* ActiveAsyncOperation() const { return activeAsyncOperation.get(); }

    // Every toast text shown, oldest first: the latest ToastsKept of ToastTotal() ever
    // shown. Automation checks against it.
    static const std::deque<std::string>& ShownToasts();
    // Counts past the length of the kept list: after 300 toasts this gives 300 while ShownToasts()
    // holds 256, its front entry being the 45th shown.
    static uint64_t ToastTotal();
    static constexpr size_t ToastsKept = 256;

private:
    engine::Routine LoadRoutine(int sceneIndex, LoadingType type, float loadingTime, bool allow, bool fromStart);
    engine::Routine ToastHold();
    std::shared_ptr<engine::AsyncOperation> activeAsyncOperation;
    uint64_t sceneLoadedToken_ = 0;
};

}  // namespace game

// The specialization has to stand outside namespace game, because the primary template belongs to
// namespace engine.
template <>
struct engine::EnumNames<game::LoadingType> {
    static const EnumInfo* Get() {
        // A function-local static is built on the first call and outlives it, so the returned
        // address stays valid for callers that keep it.
        static const EnumInfo i{{{"None", 0}, {"Loading", 1}, {"Fade", 2}}};
        return &i;
    }
};
