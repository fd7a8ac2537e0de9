#pragma once
// ResourceManager: the wallet — coins and skip-its, kept in memory, persisted on every
// change and announced through two events.
#include "engine/core/Event.h"
#include "game/core/GenericSingleton.h"

namespace engine::ui {
class UIParticle;
}

namespace game {

class ResourceManager : public GenericSingleton<ResourceManager> {
    ENGINE_COMPONENT(ResourceManager)

public:
    int totalCoins = 0;
    int StartingCoins = 0;
    bool testCoins = false;
    engine::Ref<engine::ui::UIParticle> coinParticle, skipItParticle;
    engine::Event<> OnUpdateCoins;
    int totalSkipIts = 0;
    engine::Event<> OnUpdateSkipIts;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnStart() override;

    void AddCoins(int amount);
    void DeductCoins(int amount);
    void SetCoins(int amount);
    void AddSkipITs(int amount);
    void DeductSkipITs();
    bool HaveSkipIt() const;
    void CoinParticle();
    void SkipItParticle();
    void UpdateCoins() { OnUpdateCoins.Invoke(); }
    void UpdateSkipIts() { OnUpdateSkipIts.Invoke(); }
};

}  // namespace game
