/*
 * Gathers triangles in shared vertex and index arrays and splits the indices into commands. Begin
 * selects the command that AddTriangle extends, so it must come first after a Clear.
 */
#include "engine/ui/UiDrawList.h"
#include <atomic>

namespace engine::ui {

void UiDrawList::Clear() {
    vertices.clear();
    indices.clear();
    commands.clear();
}

uint32_t UiDrawList::Begin(const UiTexture* texture, const UiRect* clip) {
    bool clipped = clip != nullptr;
    // Only the last command can be continued; joining an earlier one would change the drawing
    // order.
    if (commands.empty() || commands.back().texture != texture || commands.back().clipped != clipped ||
        (clipped && !(commands.back().clip == *clip))) {
        UiDrawCommand c;
        c.texture = texture;
        c.clipped = clipped;
        if (clip) c.clip = *clip;
        c.firstIndex = static_cast<uint32_t>(indices.size());
        commands.push_back(c);
    }
    // Indices count from the start of the whole list, not of the command, so callers add this base
    // to their own.
    return static_cast<uint32_t>(vertices.size());
}

void UiDrawList::AddTriangle(uint32_t a, uint32_t b, uint32_t c) {
    indices.push_back(a);
    indices.push_back(b);
    indices.push_back(c);
    commands.back().indexCount += 3;
}

void UiDrawList::AddQuad(const UiRect& r, const UiRect& uv, const Color& color, const UiTexture* texture,
                         const UiRect* clip) {
    uint32_t base = Begin(texture, clip);
    // uv.y is the top edge of the region in the bitmap; screen y grows upwards.
    AddVertex({r.x, r.y}, {uv.x, uv.y + uv.height}, color);
    AddVertex({r.XMax(), r.y}, {uv.x + uv.width, uv.y + uv.height}, color);
    AddVertex({r.XMax(), r.YMax()}, {uv.x + uv.width, uv.y}, color);
    AddVertex({r.x, r.YMax()}, {uv.x, uv.y}, color);
    // Both triangles share the diagonal from bottom-left to top-right.
    AddTriangle(base, base + 1, base + 2);
    AddTriangle(base, base + 2, base + 3);
}

}  // namespace engine::ui
