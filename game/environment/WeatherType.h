#pragma once
// Weather of a stretch of the course.
#include "engine/core/Fields.h"

namespace game {

enum class WeatherType { Sunny = 0, Rain = 1, Snow = 2, Windy = 3 };

}  // namespace game

template <>
struct engine::EnumNames<game::WeatherType> {
    static const EnumInfo* Get() {
        static const EnumInfo i{{{"Sunny", 0}, {"Rain", 1}, {"Snow", 2}, {"Windy", 3}}};
        return &i;
    }
};
