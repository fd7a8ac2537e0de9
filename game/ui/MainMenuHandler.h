#pragma once
// MainMenuHandler: generic menu buttons (show or hide a panel) and a play button that
// loads its scene behind the loading screen. Hides the loading screen when it starts.
#include "game/core/GenericSingleton.h"
#include <string>

namespace game {

class MainMenuHandler : public GenericSingleton<MainMenuHandler> {
    ENGINE_COMPONENT(MainMenuHandler)

public:
    static constexpr int PlaySceneIndex = 2;

    void OnStart() override;

    void PlayBtnClick();
    void OpenPanel(engine::GameObject* panel);
    void ClosePanel(engine::GameObject* panel);
    // The same for buttons wired in scene files, which pass the panel's path from a root
    // of this scene ("Canvas/Settings"); the panel may be inactive.
    void OpenPanelAt(const std::string& path);
    void ClosePanelAt(const std::string& path);

private:
    engine::GameObject* FindInScene(const std::string& path) const;
};

}  // namespace game
