#pragma once
// Sprite: a region of a UI texture, with the pixels-per-unit that gives its native size
// on a canvas (100 by default: one texture pixel per canvas unit).
//
// SpriteLibrary finds sprites by name: registered ones first, then the built-in
// "White" (a plain square), "Circle" (a soft-edged disc) and "Ring", then
// <assets>/ui/<name>.png. A name that resolves to nothing logs an error once.
#include "engine/ui/UiDrawList.h"
#include <memory>
#include <string>

namespace engine::ui {

struct Sprite {
    std::string name;
    std::shared_ptr<UiTexture> texture;
    UiRect rect;  // pixels of the texture, x/y = top-left corner of the region
    float pixelsPerUnit = 100.0f;

    // Size in canvas units at its native size.
    Vector2 NativeSize() const { return Vector2(rect.width, rect.height) * (100.0f / pixelsPerUnit); }
    // The region in uv space (uv.y = top edge).
    UiRect Uv() const;
};

class SpriteLibrary {
public:
    static std::shared_ptr<Sprite> Find(const std::string& name);
    static void Register(std::shared_ptr<Sprite> sprite);
    // A sprite over a texture (the whole texture when `rect` is empty).
    static std::shared_ptr<Sprite> Create(const std::string& name, std::shared_ptr<UiTexture> texture,
                                          UiRect rect = {});
    // Reads a PNG; null and an error line when the file cannot be read.
    static std::shared_ptr<Sprite> LoadFile(const std::string& path, const std::string& name);
    // Forgets registered and loaded sprites (built-in ones stay).
    static void Clear();
};

}  // namespace engine::ui
