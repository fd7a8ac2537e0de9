#pragma once
// The house creative: the advert our network serves, made from the game's own art (its
// logo, a jetpack and a coin) over a sky with a sun and peaks drawn from shapes, and a
// line of text. Built as UI objects under a parent rectangle.
#include "engine/core/Math.h"
#include <string>

namespace engine {
class GameObject;
}

namespace sdk::ads {

constexpr const char* HouseCreativeLine = "How high can you climb? Play Skyclimb free!";

// The full-screen creative filling `parent` (its size in canvas units).
void BuildHouseCreative(engine::GameObject* parent, engine::Vector2 size);
// The banner's strip: logo and line side by side.
void BuildHouseBanner(engine::GameObject* parent, engine::Vector2 size);

// A child UI rectangle anchored at one point of its parent (or stretched between two).
engine::GameObject* MakeUiChild(engine::GameObject* parent, const std::string& name, engine::Vector2 anchorMin,
                                engine::Vector2 anchorMax, engine::Vector2 pos, engine::Vector2 size,
                                engine::Vector2 pivot = {0.5f, 0.5f});

}  // namespace sdk::ads
