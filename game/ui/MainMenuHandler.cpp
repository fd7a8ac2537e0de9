/*
 * Serves the menu's buttons: panels are switched on or off with a click sound, and play hands the
 * scene change to the NotificationCanvas. The path versions resolve a panel with FindInScene() and
 * then share OpenPanel() and ClosePanel(), so a path that finds nothing still clicks but changes
 * no panel.
 */
#include "game/ui/MainMenuHandler.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "game/core/SoundManager.h"
#include "game/ui/NotificationCanvas.h"

using namespace engine;

namespace game {

namespace {
void PlayClick() {
    if (SoundManager* sm = SoundManager::Instance())
        if (sm->Sounds) sm->PlayEffect(sm->Sounds->ClickSound.Get());
}
}  // namespace

void MainMenuHandler::OnStart() {
    if (NotificationCanvas* nc = NotificationCanvas::Instance()) nc->DisableLoadingScreen(nullptr, 0.0f);
}

void MainMenuHandler::PlayBtnClick() {
    PlayClick();
    NotificationCanvas* nc = NotificationCanvas::Instance();
    if (!nc) {
        Log::Warning("KX >> Play: no notification canvas to load scene {}", PlaySceneIndex);
        return;
    }
    // The canvas's LoadRoutine() lowers the cover for a load that fails later; the check below
    // handles one that has failed by the time ChangeScene() returns.
    nc->ChangeScene(PlaySceneIndex, LoadingType::Loading, 3.0f, true);
    // A scene the build does not have fails at once (the scene manager logs why); leave the
    // menu usable instead of behind a loading screen that never ends.
    if (AsyncOperation* op = nc->ActiveAsyncOperation(); op && op->Failed()) nc->DisableLoadingScreen(nullptr, 0.0f);
}

void MainMenuHandler::OpenPanel(GameObject* panel) {
    if (panel) panel->SetActive(true);
    PlayClick();
}

void MainMenuHandler::ClosePanel(GameObject* panel) {
    if (panel) panel->SetActive(false);
    PlayClick();
}

GameObject* MainMenuHandler::FindInScene(const std::string& path) const {
    Scene* scene = gameObject ? gameObject->GetScene() : nullptr;
    if (!scene || path.empty()) return nullptr;
    // "Canvas/Settings" splits into the root "Canvas" and the child path "Settings"; with no
    // slash, substr(0, npos) keeps the whole path as the root's name.
    const size_t slash = path.find('/');
    const std::string root = path.substr(0, slash);
    for (GameObject* g : scene->RootObjects()) {
        if (g->name != root) continue;
        if (slash == std::string::npos) return g;
        // No return on a miss: another root with the same name may hold the child.
        if (Transform* t = g->transform->Find(path.substr(slash + 1))) return t->gameObject;
    }
    Log::Warning("KX >> Menu: no panel at '{}'", path);
    return nullptr;
}

void MainMenuHandler::OpenPanelAt(const std::string& path) { OpenPanel(FindInScene(path)); }
void MainMenuHandler::ClosePanelAt(const std::string& path) { ClosePanel(FindInScene(path)); }

ENGINE_REGISTER_TYPE(MainMenuHandler)
    .Method("PlayBtnClick", &MainMenuHandler::PlayBtnClick)
    .Method("OpenPanelAt", &MainMenuHandler::OpenPanelAt)
    .Method("ClosePanelAt", &MainMenuHandler::ClosePanelAt);

}  // namespace game
