#include "engine/ui/Font.h"
#include <gtest/gtest.h>
#include <vector>

using namespace engine::ui;

namespace {
// The atlas's coverage under a glyph's region.
std::vector<uint8_t> Coverage(const Glyph& g) {
    const UiTexture& t = Font::Atlas();
    std::vector<uint8_t> out;
    for (int y = 0; y < static_cast<int>(g.atlasRect.height); ++y)
        for (int x = 0; x < static_cast<int>(g.atlasRect.width); ++x)
            out.push_back(t.rgba[(static_cast<size_t>(g.atlasRect.y + y) * t.width + static_cast<size_t>(g.atlasRect.x + x)) * 2 + 1]);
    return out;
}
}  // namespace

// Glyphs at growing sizes fill the atlas: it grows taller, then wider, by one step at a
// time, and every glyph placed before a step keeps its pixels where its region says.
TEST(FontAtlasTest, GrowsOneSideAtATimeAndKeepsItsGlyphs) {
    Font* font = Font::Get(FontStyle::Normal);
    if (!font) GTEST_SKIP() << "the body font is not installed";
    const uint64_t generation = Font::Generation();
    const Glyph first = font->GetGlyph(U'A', 40);
    const std::vector<uint8_t> before = Coverage(first);
    ASSERT_FALSE(before.empty());

    std::vector<std::pair<int, int>> sizes{{Font::Atlas().width, Font::Atlas().height}};
    for (int px = 60; px < 200 && sizes.size() < 3; ++px)
        for (uint32_t c = U'a'; c <= U'z'; ++c) {
            font->GetGlyph(c, px);
            const std::pair<int, int> now{Font::Atlas().width, Font::Atlas().height};
            if (now != sizes.back()) sizes.push_back(now);
        }
    ASSERT_EQ(Font::Generation(), generation) << "the atlas was cleared instead of grown";
    ASSERT_GE(sizes.size(), 3u);
    for (size_t i = 1; i < sizes.size(); ++i) {
        const auto [w0, h0] = sizes[i - 1];
        const auto [w1, h1] = sizes[i];
        const bool taller = w1 == w0 && h1 == 2 * h0, wider = h1 == h0 && w1 == 2 * w0;
        EXPECT_TRUE(taller || wider) << w0 << "x" << h0 << " -> " << w1 << "x" << h1;
        EXPECT_LE(h1, 2 * w1) << "never more than twice as tall as wide";
    }
    EXPECT_EQ(Coverage(first), before) << "the first glyph moved or was overwritten";
    const Glyph again = font->GetGlyph(U'A', 40);
    EXPECT_EQ(again.atlasRect.x, first.atlasRect.x);
    EXPECT_EQ(again.atlasRect.y, first.atlasRect.y);
}
