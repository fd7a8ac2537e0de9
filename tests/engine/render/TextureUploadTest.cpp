// Texture uploads: a repeating texture drawn small is filtered through its mip chain.
#include "GLFixture.h"
#include "engine/render/Texture.h"

using namespace engine;

namespace {

// A quad facing the camera, `distance` ahead, textured with a checker of one-texel cells.
TEST_F(GLTest, MinifiedRepeatTexturesAverageTheirTexels) {
    MakeCamera();
    const Color red(1, 0, 0, 1), blue(0, 0, 1, 1);
    struct Case {
        int size;           // texels a side (a power of two, or not)
        float distance;     // the quad of 1 m covers ~78 px at 1 m, ~4 px at 20 m
        FilterMode filter;
        bool mixed;         // the mean of the two colours, or one of them
    };
    const Case cases[] = {
        {64, 20.0f, FilterMode::Bilinear, true},   // deep in the chain
        {64, 1.2f, FilterMode::Point, false},      // magnified, one texel
        {64, 20.0f, FilterMode::Point, false},     // point filtering has no chain
        {48, 20.0f, FilterMode::Bilinear, true},   // levels of 24, 12, 6, 3, 1
        {1, 20.0f, FilterMode::Bilinear, false},   // a single texel has no levels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " texels at " << c.distance << " m");
        auto tex = Texture2D::Checker(c.size, c.size, c.size, red, blue);
        tex->filterMode = c.filter;
        tex->wrapMode = TextureWrapMode::Repeat;
        Material* mat = MakeMaterial(Color::White(), "Unlit/Texture");
        mat->SetMainTexture(tex.get());
        GameObject* quad = MakeMeshObject(Quad(), mat, {0, 0, c.distance});
        Draw();
        const Color got = Center();
        if (c.mixed) {
            EXPECT_TRUE(Near(got, Color(0.5f, 0, 0.5f, 1), 0.04f)) << got;
        } else {
            EXPECT_TRUE(Near(got, red) || Near(got, blue)) << got;
        }
        Object::DestroyImmediate(quad);
    }
}

}  // namespace
