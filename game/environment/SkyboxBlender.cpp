/*
 * Cross-fades the scene's skybox from the material now showing to a chosen one. BlendToSkybox
 * snapshots the start and OnFrame interpolates into a working copy until progress reaches 1, then
 * shows a fresh copy of the target. Working on copies keeps the materials in the list unchanged.
 */
#include "game/environment/SkyboxBlender.h"
#include "engine/core/Time.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/RenderSettings.h"
#include <algorithm>

namespace game {

using engine::Material;
using engine::RenderSettings;

void SkyboxBlender::VisitFields(engine::FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("skyboxes", skyboxes);
    v("blendDuration", blendDuration);
}

void SkyboxBlender::OnStart() {
    if (skyboxes.empty() || !skyboxes[0]) return;
    current_ = Material::Copy(skyboxes[0].Get());
    currentSkybox = current_.get();
    RenderSettings::SetSkybox(current_.get());
}

void SkyboxBlender::BlendToSkybox(int index) {
    if (index < 0 || index == currentIndex || index >= static_cast<int>(skyboxes.size())) return;
    if (!skyboxes[static_cast<size_t>(index)]) return;
    currentIndex = index;
    // A snapshot is needed because a running blend may be showing current_, which OnFrame
    // overwrites.
    start_ = Material::Copy(RenderSettings::skybox());
    startSkybox = start_.get();
    targetSkybox = skyboxes[static_cast<size_t>(index)];
    if (!current_) {
        current_ = Material::Copy(startSkybox.Get());
        currentSkybox = current_.get();
    } else {
        current_->CopyPropertiesFrom(*start_);  // the textures shown until the target's copy
    }
    blendProgress = 0.0f;
    isBlending = true;
}

void SkyboxBlender::OnFrame() {
    if (!isBlending) return;
    if (!startSkybox || !targetSkybox || !currentSkybox) {
        isBlending = false;
        return;
    }
    // With blendDuration 2, a frame of 0.5 s adds 0.25; a duration of zero or less finishes in one
    // frame.
    blendProgress += blendDuration > 0.0f ? engine::Time::DeltaTime() / blendDuration : 1.0f;
    currentSkybox->Lerp(*startSkybox, *targetSkybox, std::min(blendProgress, 1.0f));
    RenderSettings::SetSkybox(currentSkybox.Get());
    if (blendProgress >= 1.0f) {
        isBlending = false;
        // The interpolated copy still has the start's textures, so the end state needs the
        // target's own copy.
        final_ = Material::Copy(targetSkybox.Get());
        RenderSettings::SetSkybox(final_.get());
    }
}

ENGINE_REGISTER_TYPE(SkyboxBlender).Method("BlendToSkybox", &SkyboxBlender::BlendToSkybox);

}  // namespace game
