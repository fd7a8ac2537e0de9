/*
 * Gives the shared enums fixed numbers and, through the EnumNames specialisations, a table of
 * names for each, so a new enumerator needs an entry in both places.
 */
#pragma once
// States of play and of the player, shared across the game.
#include "engine/core/Fields.h"

namespace game {

enum class GameState { PreLoad = 0, LevelStart = 1, LevelComplete = 2, LevelFail = 3, GamePause = 4 };
enum class PlayerState { Normal = 0, Jetpack = 1, PogoStick = 2 };
// The numbering differs from PlayerState, where Jetpack is 1 and not 0, so never cast between the
// two.
enum class PowerupType { Jetpack = 0, PogoStick = 1, SpeedBooster = 2 };

}  // namespace game

template <>
struct engine::EnumNames<game::GameState> {
    static const EnumInfo* Get() {
        // Built on the first call and kept for the whole run, so the returned pointer stays valid.
        static const EnumInfo i{{{"PreLoad", 0}, {"LevelStart", 1}, {"LevelComplete", 2}, {"LevelFail", 3}, {"GamePause", 4}}};
        return &i;
    }
};
template <>
struct engine::EnumNames<game::PlayerState> {
    static const EnumInfo* Get() {
        static const EnumInfo i{{{"Normal", 0}, {"Jetpack", 1}, {"PogoStick", 2}}};
        return &i;
    }
};
template <>
struct engine::EnumNames<game::PowerupType> {
    static const EnumInfo* Get() {
        static const EnumInfo i{{{"Jetpack", 0}, {"PogoStick", 1}, {"SpeedBooster", 2}}};
        return &i;
    }
};
