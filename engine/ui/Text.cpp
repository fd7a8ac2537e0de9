/*
 * Lays out a string as glyph quads in the object's rectangle and adds them to a mesh. Populate
 * calls Prepare, which compares a key of the layout inputs with the stored one and runs Build only
 * when they differ. Build decodes the text, picks a size, breaks lines, drops those that do not
 * fit and places the glyphs. Sizes are measured at the pixel size used for rasterising and scaled
 * back to canvas units. Colours and shadow are applied in Populate, so changing them needs no new
 * layout.
 */
#include "engine/ui/Text.h"
#include "engine/core/TypeRegistry.h"
#include <fmt/format.h>
#include <cmath>

ENGINE_UI_ENUM_NAMES(engine::ui::TextAnchor, {"UpperLeft", 0}, {"UpperCenter", 1}, {"UpperRight", 2}, {"MiddleLeft", 3},
                     {"MiddleCenter", 4}, {"MiddleRight", 5}, {"LowerLeft", 6}, {"LowerCenter", 7}, {"LowerRight", 8})
ENGINE_UI_ENUM_NAMES(engine::ui::HorizontalWrapMode, {"Wrap", 0}, {"Overflow", 1})
ENGINE_UI_ENUM_NAMES(engine::ui::VerticalWrapMode, {"Truncate", 0}, {"Overflow", 1})
ENGINE_UI_ENUM_NAMES(engine::ui::FontStyle, {"Normal", 0}, {"Bold", 1})

namespace engine::ui {

ENGINE_REGISTER_TYPE(Text).Base("Graphic");

namespace {
struct Line {
    size_t begin, end;  // codepoint range, without the break
    float width;        // without trailing spaces
};

struct Metrics {
    int px;
    float units;  // canvas units per pixel of the rasterised size
};
Metrics MetricsFor(int fontSize, float scale) {
    // Glyphs are rasterised at whole pixel sizes, and units makes up for the rounding: size 20 at
    // scale 1.33 gives 26.6, so 27 pixels and 20 / 27 = 0.74 units per pixel. The minimum of 1
    // keeps the division valid.
    int px = std::max(1, static_cast<int>(std::lround(fontSize * scale)));
    return {px, static_cast<float>(fontSize) / px};
}

// Breaks greedily at the last space that fits, and at each newline whether or not wrap is set.
// With advances of 10 and maxWidth 50, "aaa bbb" overflows at its second b (50 + 10), so the line
// ends at the space and the next starts at the first b.
std::vector<Line> BreakLines(const std::u32string& cps, const std::vector<float>& adv, float maxWidth, bool wrap) {
    std::vector<Line> lines;
    auto finish = [&](size_t b, size_t e) {
        size_t last = e;
        while (last > b && cps[last - 1] == U' ') --last;
        float w = 0;
        for (size_t k = b; k < last; ++k) w += adv[k];
        lines.push_back({b, e, w});
    };
    size_t start = 0, lastSpace = std::u32string::npos;
    float w = 0;
    for (size_t i = 0; i < cps.size(); ++i) {
        char32_t c = cps[i];
        if (c == U'\n') {
            finish(start, i);
            start = i + 1;
            w = 0;
            lastSpace = std::u32string::npos;
            continue;
        }
        // A space never triggers a break, so trailing spaces may hang over the edge. The test i >
        // start leaves at least one character on each wrapped line, even when maxWidth is smaller
        // than a letter.
        if (wrap && i > start && c != U' ' && w + adv[i] > maxWidth + 1e-3f) {
            if (lastSpace != std::u32string::npos && lastSpace > start) {
                finish(start, lastSpace);
                start = lastSpace + 1;
            } else {
                finish(start, i);  // a word longer than the line breaks between letters
                start = i;
            }
            w = 0;
            // The letters between the break and i have moved to the new line, so their advances
            // are counted again.
            for (size_t k = start; k < i; ++k) w += adv[k];
            lastSpace = std::u32string::npos;
        }
        if (c == U' ') lastSpace = i;
        w += adv[i];
    }
    // Runs even when nothing follows the last newline, so "a\n" gives two lines, the second one
    // empty.
    finish(start, cps.size());
    return lines;
}

std::vector<float> Advances(const std::u32string& cps, const Font& font, const Metrics& m) {
    std::vector<float> adv(cps.size());
    // A newline gets 0 rather than being left out, which keeps adv and cps on the same indices.
    for (size_t i = 0; i < cps.size(); ++i) adv[i] = cps[i] == U'\n' ? 0.0f : font.Advance(cps[i], m.px) * m.units;
    return adv;
}

float BlockHeight(const Font& font, const Metrics& m, float lineSpacing, size_t lines) {
    if (lines == 0) return 0;
    float asc = font.Ascent(m.px) * m.units, desc = font.Descent(m.px) * m.units;
    // Descent counts as negative below the baseline, so subtracting it adds height. With ascent
    // 16, descent -4, line height 22 and spacing 1, three lines take 20 + 2 * 22 = 64.
    return asc - desc + (lines - 1) * font.LineHeight(m.px) * m.units * lineSpacing;
}
}  // namespace

Text::Text() { color = Color(50.0f / 255, 50.0f / 255, 50.0f / 255, 1.0f); }

void Text::VisitFields(FieldVisitor& v) {
    Graphic::VisitFields(v);
    v("text", text);
    v("fontStyle", fontStyle);
    v("fontSize", fontSize);
    v("lineSpacing", lineSpacing);
    v("alignment", alignment);
    v("horizontalOverflow", horizontalOverflow);
    v("verticalOverflow", verticalOverflow);
    v("resizeTextForBestFit", resizeTextForBestFit);
    v("resizeTextMinSize", resizeTextMinSize);
    v("resizeTextMaxSize", resizeTextMaxSize);
    v("shadowColor", shadowColor);
    v("shadowOffset", shadowOffset);
}

namespace {
// Everything a layout depends on, as raw bytes: compared every frame, so no formatting.
template <class T>
void AppendBytes(std::string& key, const T& v) {
    // Suits only plain values without pointers or padding, whose bytes are the same whenever the
    // value is.
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
}
}  // namespace

// A field that Build starts to depend on must be added here, or changing it will leave the old
// layout on screen. The text goes last, so its varying length does not shift the fixed-size values
// before it.
std::string Text::LayoutKey(const UiContext& ctx) const {
    std::string key;
    key.reserve(64 + text.size());
    const UiRect r = Rect()->Rect();
    AppendBytes(key, fontStyle);
    AppendBytes(key, fontSize);
    AppendBytes(key, lineSpacing);
    AppendBytes(key, alignment);
    AppendBytes(key, horizontalOverflow);
    AppendBytes(key, verticalOverflow);
    AppendBytes(key, resizeTextForBestFit);
    AppendBytes(key, resizeTextMinSize);
    AppendBytes(key, resizeTextMaxSize);
    AppendBytes(key, r.x);
    AppendBytes(key, r.y);
    AppendBytes(key, r.width);
    AppendBytes(key, r.height);
    AppendBytes(key, ctx.canvasScale);
    AppendBytes(key, Font::Generation());
    key += text;
    return key;
}

void Text::Prepare(const UiContext& ctx) {
    std::string key = LayoutKey(ctx);
    if (key != layout_.key) {
        Build(ctx);
        layout_.key = LayoutKey(ctx);  // the atlas generation may have moved during the build
    }
}

void Text::Build(const UiContext& ctx) {
    // Cleared before the early returns, so an empty text or a missing font leaves nothing to draw.
    layout_.quads.clear();
    layout_.lines = 0;
    layout_.fontSize = fontSize;
    Font* font = Font::Get(fontStyle);
    if (!font || text.empty() || ctx.canvasScale <= 0) return;
    const std::u32string cps = DecodeUtf8(text);
    const UiRect r = Rect()->Rect();
    const bool wrap = horizontalOverflow == HorizontalWrapMode::Wrap;
    const bool truncate = verticalOverflow == VerticalWrapMode::Truncate;

    auto fits = [&](int size) {
        Metrics m = MetricsFor(size, ctx.canvasScale);
        auto lines = BreakLines(cps, Advances(cps, *font, m), r.width, wrap);
        if (BlockHeight(*font, m, lineSpacing, lines.size()) > r.height + 1e-3f) return false;
        // The width needs its own test: without wrapping a line can have any length, and with
        // wrapping a single letter can still be wider than the rectangle.
        for (auto& l : lines)
            if (l.width > r.width + 1e-3f) return false;
        return true;
    };
    int size = fontSize;
    if (resizeTextForBestFit) {
        // If the minimum is above the maximum, the range shrinks to the maximum alone, and to at
        // least 1.
        int lo = std::max(1, std::min(resizeTextMinSize, resizeTextMaxSize)), hi = std::max(lo, resizeTextMaxSize);
        size = lo;
        while (lo <= hi) {  // the largest size that fits; the smallest when none does
            // A binary search, which relies on smaller sizes fitting whenever a larger one does.
            // From 10 to 40 it tries 25 first, then 33 if that fits or 17 if not.
            int mid = (lo + hi) / 2;
            if (fits(mid)) {
                size = mid;
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
    }
    if (size <= 0) return;
    layout_.fontSize = size;

    Metrics m = MetricsFor(size, ctx.canvasScale);
    std::vector<float> adv = Advances(cps, *font, m);
    std::vector<Line> lines = BreakLines(cps, adv, r.width, wrap);
    float lineH = font->LineHeight(m.px) * m.units * lineSpacing;
    float asc = font->Ascent(m.px) * m.units;
    if (truncate) {
        // Whole lines are dropped from the end; a rectangle lower than one line keeps none.
        size_t keep = lines.size();
        while (keep > 0 && BlockHeight(*font, m, lineSpacing, keep) > r.height + 1e-3f) --keep;
        lines.resize(keep);
    }
    layout_.lines = static_cast<int>(lines.size());
    float block = BlockHeight(*font, m, lineSpacing, lines.size());
    // Relies on the order of TextAnchor, three columns per row from the top: LowerCenter is 7, so
    // column 1 and row 2.
    int col = static_cast<int>(alignment) % 3, row = static_cast<int>(alignment) / 3;
    // y grows upwards, and top is the upper edge of the block. For the middle row, a rectangle
    // from -50 to 50 with a block of 64 gives 0 + 32 = 32.
    float top = row == 0 ? r.YMax() : row == 1 ? r.y + r.height * 0.5f + block * 0.5f : r.y + block;

    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& l = lines[li];
        // The line width leaves out trailing spaces, so right-aligned text ends with its last
        // visible letter at the edge.
        float x = col == 0 ? r.x : col == 1 ? r.x + (r.width - l.width) * 0.5f : r.XMax() - l.width;
        float baseline = top - asc - li * lineH;
        for (size_t i = l.begin; i < l.end; ++i) {
            const Glyph& g = font->GetGlyph(cps[i], m.px);
            // Glyphs without an area, such as a space, add no quad but still move x on.
            if (g.size.x > 0 && g.size.y > 0)
                layout_.quads.push_back({{x + g.offset.x * m.units, baseline + g.offset.y * m.units, g.size.x * m.units,
                                          g.size.y * m.units},
                                         g.atlasRect});
            x += adv[i];
        }
    }
}

void Text::Populate(UiMesh& mesh, const UiContext& ctx) {
    // Must come before the atlas size is read, since a build can change the atlas and the uv
    // division below needs its current size.
    Prepare(ctx);
    UiTexture& atlas = Font::Atlas();
    mesh.texture = &atlas;
    Color c = DrawColor();
    float w = static_cast<float>(atlas.width), h = static_cast<float>(atlas.height);
    // The shadow quads are all added before the letters, so no shadow covers a neighbouring
    // letter. Its alpha is multiplied by that of the text, so both fade together: 0.5 and 0.5 give
    // 0.25.
    if (shadowColor.a > 0.0f) {
        Color sc = shadowColor;
        sc.a *= c.a;
        for (auto& q : layout_.quads) {
            UiRect r = q.rect;
            r.x += shadowOffset.x;
            r.y += shadowOffset.y;
            mesh.AddQuad(r, {q.atlasRect.x / w, q.atlasRect.y / h, q.atlasRect.width / w, q.atlasRect.height / h}, sc);
        }
    }
    for (auto& q : layout_.quads)
        mesh.AddQuad(q.rect, {q.atlasRect.x / w, q.atlasRect.y / h, q.atlasRect.width / w, q.atlasRect.height / h}, c);
}

Vector2 Text::PreferredSize(const UiContext& ctx) {
    Font* font = Font::Get(fontStyle);
    if (!font || text.empty() || ctx.canvasScale <= 0) return Vector2(0.0f);
    Metrics m = MetricsFor(fontSize, ctx.canvasScale);
    std::u32string cps = DecodeUtf8(text);
    // Measured at fontSize without wrapping, so the width of 0 is not used. Best fit and the
    // current rectangle play no part, and the stored layout is left alone.
    auto lines = BreakLines(cps, Advances(cps, *font, m), 0, false);
    float w = 0;
    for (auto& l : lines) w = std::max(w, l.width);
    return {w, BlockHeight(*font, m, lineSpacing, lines.size())};
}

}  // namespace engine::ui
