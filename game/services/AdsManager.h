#pragma once
// AdsManager: the adverts of the game. Play listens to an advert starting and ending
// (the character freezes while a full-screen advert is up).
#include "engine/core/Event.h"
#include "game/core/GenericSingleton.h"

namespace game {

class AdsManager : public GenericSingleton<AdsManager> {
    ENGINE_COMPONENT(AdsManager)

public:
    engine::Event<> OnAdStarted, OnAdEnded;
};

}  // namespace game
