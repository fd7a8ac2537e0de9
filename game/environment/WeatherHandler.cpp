/*
 * Trigger volumes that pass weather changes to the GameController when a collider with a
 * PlayerHandler enters; other colliders are ignored. One sends only a flag, the other stores a new
 * weather and applies it.
 */
#include "game/environment/WeatherHandler.h"
#include "engine/core/TypeRegistry.h"
#include "engine/physics/Collider.h"
#include "game/gameplay/GameController.h"
#include "game/gameplay/PlayerHandler.h"

namespace game {

void WeatherHandler::VisitFields(engine::FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("WeatherCheck", WeatherCheck);
}

void WeatherHandler::OnTriggerEnter(engine::Collider* other) {
    if (!other || !other->GetComponent<PlayerHandler>()) return;
    if (GameController* gc = GameController::Instance()) gc->CurrentWeatherFlag(WeatherCheck);
}

void WeatherZone::VisitFields(engine::FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("weather", weather);
}

void WeatherZone::OnTriggerEnter(engine::Collider* other) {
    if (!other || !other->GetComponent<PlayerHandler>()) return;
    GameController* gc = GameController::Instance();
    // Entering a zone whose weather already holds does nothing, so the effects are not applied
    // again.
    if (!gc || gc->currentWeather == weather) return;
    gc->currentWeather = weather;
    gc->UpdateWeather(weather);
}

ENGINE_REGISTER_TYPE(WeatherHandler);
ENGINE_REGISTER_TYPE(WeatherZone);

}  // namespace game
