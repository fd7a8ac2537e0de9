/*
 * Copies two particle references to the wallet singleton at start, filling each empty slot
 * independently; without a wallet at that moment nothing is handed over and OnStart makes no
 * second try.
 */
#include "game/economy/WalletBursts.h"
#include "engine/core/TypeRegistry.h"
#include "engine/ui/UIParticle.h"
#include "game/economy/ResourceManager.h"

using namespace engine;

namespace game {

void WalletBursts::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("coinParticle", coinParticle);
    v("skipItParticle", skipItParticle);
}

void WalletBursts::OnStart() {
    ResourceManager* w = ResourceManager::Instance();
    if (!w) return;
    if (!w->coinParticle) w->coinParticle = coinParticle;
    if (!w->skipItParticle) w->skipItParticle = skipItParticle;
}

ENGINE_REGISTER_TYPE(WalletBursts);

}  // namespace game
