#pragma once
// The data of the lens flares: an atlas layout (where each element image sits in the
// atlas) and, per atlas, the configurator that says how strong, how large and where along
// the flare line each element is drawn and which element is the lens dirt.
#include "engine/core/Ref.h"
#include "engine/render/Geometry.h"
#include "engine/render/Texture.h"
#include "engine/serialize/Asset.h"
#include <string>
#include <vector>

namespace game {

struct Vector2Int {
    int x = 0, y = 0;
    void VisitFields(engine::FieldVisitor& v) {
        v("x", x);
        v("y", y);
    }
};

class AtlasCreator_DocData : public engine::Asset {
    ENGINE_COMPONENT(AtlasCreator_DocData)
public:
    struct ImageElementInfo {
        // x-min, y-min, width, height as fractions of the atlas, y from its top.
        engine::Rect rectInfo;
        // The element's own image; its name is the element's name.
        engine::Ref<engine::Texture2D> linkedTexture;
        void VisitFields(engine::FieldVisitor& v);
        std::string Name() const;
    };
    Vector2Int resolution;
    std::vector<ImageElementInfo> imageElementInfoList;
    void VisitFields(engine::FieldVisitor& v) override;
    // Index of the element of that name, -1 when none.
    int IndexOf(const std::string& elementName) const;
};

class LensFlareElementGroupConfigurator : public engine::Asset {
    ENGINE_COMPONENT(LensFlareElementGroupConfigurator)
public:
    struct ElementAttachInfo {
        std::string elementName;
        float intensity = 1.0f;
        float offsetWeight = 1.0f;
        // x, y shift the element on screen (viewport units); z, w are its width and height.
        engine::Vector4 offsetScale{0, 0, 1, 1};
        void VisitFields(engine::FieldVisitor& v);
    };

    int id = 0;
    engine::Ref<engine::Texture> atlasMainTexture;
    engine::Ref<AtlasCreator_DocData> atlasDocData;
    float lensDirtyGlobalIntensityMultiple = 3.0f;
    float lensDirtyShowTweenSpeed = 6.0f;
    float lensDirtyFadeTweenSpeed = 8.0f;
    float lensDirtyContributeMultiplePerLensData = 0.8f;
    float lensFlareGlobalIntensityMultiple = 1.0f;
    std::string lensDirtyImageName;
    std::vector<ElementAttachInfo> elementAttachInfoArray;

    void VisitFields(engine::FieldVisitor& v) override;
    // What editing does: one attach entry per atlas element (new ones with the defaults),
    // each named after its element.
    void SyncWithAtlas();
};

}  // namespace game
