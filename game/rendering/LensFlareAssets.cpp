/*
 * Exposes the atlas layout and configurator fields to the field visitor and pairs attach entries
 * with atlas elements. An element's name is not stored but read from its linked texture on each
 * call, so lookups follow the texture. The pairing goes by list index: entry i takes its name from
 * atlas element i.
 */
#include "game/rendering/LensFlareAssets.h"
#include "engine/core/TypeRegistry.h"

using namespace engine;

namespace game {

void AtlasCreator_DocData::ImageElementInfo::VisitFields(FieldVisitor& v) {
    v("rectInfo", rectInfo);
    v("linkedTexture", linkedTexture);
}

std::string AtlasCreator_DocData::ImageElementInfo::Name() const {
    Texture2D* t = linkedTexture.Get();
    return t ? t->name : std::string();
}

void AtlasCreator_DocData::VisitFields(FieldVisitor& v) {
    v("resolution", resolution);
    v("imageElementInfoList", imageElementInfoList);
}

int AtlasCreator_DocData::IndexOf(const std::string& elementName) const {
    // An element without a texture also has an empty name, so an empty query would otherwise match
    // the first of those. With duplicate names the lowest index wins.
    if (elementName.empty()) return -1;
    for (size_t i = 0; i < imageElementInfoList.size(); ++i)
        if (imageElementInfoList[i].Name() == elementName) return static_cast<int>(i);
    return -1;
}

void LensFlareElementGroupConfigurator::ElementAttachInfo::VisitFields(FieldVisitor& v) {
    v("elementName", elementName);
    v("intensity", intensity);
    v("offsetWeight", offsetWeight);
    v("offsetScale", offsetScale);
}

void LensFlareElementGroupConfigurator::VisitFields(FieldVisitor& v) {
    v("id", id);
    v("atlasMainTexture", atlasMainTexture);
    v("atlasDocData", atlasDocData);
    v("lensDirtyGlobalIntensityMultiple", lensDirtyGlobalIntensityMultiple);
    v("lensDirtyShowTweenSpeed", lensDirtyShowTweenSpeed);
    v("lensDirtyFadeTweenSpeed", lensDirtyFadeTweenSpeed);
    v("lensDirtyContributeMultiplePerLensData", lensDirtyContributeMultiplePerLensData);
    v("lensFlareGlobalIntensityMultiple", lensFlareGlobalIntensityMultiple);
    v("lensDirtyImageName", lensDirtyImageName);
    v("elementAttachInfoArray", elementAttachInfoArray);
}

void LensFlareElementGroupConfigurator::SyncWithAtlas() {
    AtlasCreator_DocData* doc = atlasDocData.Get();
    if (!doc) return;
    // Tuning stays with the position, not the name: if the first of three elements is removed,
    // entry 0 keeps its intensity and offsets under the second element's name, and the last entry
    // is dropped.
    elementAttachInfoArray.resize(doc->imageElementInfoList.size());
    for (size_t i = 0; i < elementAttachInfoArray.size(); ++i)
        elementAttachInfoArray[i].elementName = doc->imageElementInfoList[i].Name();
}

ENGINE_REGISTER_TYPE(AtlasCreator_DocData);
ENGINE_REGISTER_TYPE(LensFlareElementGroupConfigurator);

}  // namespace game
