/*
 * Limits how far a camera draws each layer, using records that pair a layer name with a distance.
 * OnStart finds the camera, saves its settings and then calls Apply, which either builds new
 * settings from the records or restores the saved ones. ToggleCulling flips the switch and runs
 * Apply again.
 */
#include "game/core/SimpleLayerCulling.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "engine/render/Camera.h"
#include "engine/serialize/Layers.h"

namespace game {

void LayerCullingSettings::VisitFields(engine::FieldVisitor& v) {
    v("layerName", layerName);
    v("cullingDistance", cullingDistance);
}

void SimpleLayerCulling::VisitFields(engine::FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("targetCamera", targetCamera);
    v("enableCulling", enableCulling);
    v("layerCullingSettings", layerCullingSettings);
}

void SimpleLayerCulling::OnStart() {
    if (!targetCamera) targetCamera = engine::Camera::Main();
    if (!targetCamera) {
        engine::Log::Error("No Camera assigned or found in scene!");
        SetEnabled(false);
        return;
    }
    // These must be copied before the first Apply overwrites them, or switching culling off would
    // have nothing true to restore.
    originalCullingMask = targetCamera->cullingMask;
    originalDistances_ = targetCamera->layerCullDistances;
    originalSpherical_ = targetCamera->layerCullSpherical;
    defaultCullDistances.fill(60.0f);
    // Records made here only set distances; the scene's own records also show their layer.
    recordsFromScene_ = !layerCullingSettings.empty();
    if (!recordsFromScene_)
        for (int i = 0; i < engine::Layers::Count; ++i) {
            std::string name = engine::Layers::LayerToName(i);
            if (!name.empty()) layerCullingSettings.push_back({name, 50.0f});
        }
    Apply();
}

void SimpleLayerCulling::ToggleCulling(bool value) {
    enableCulling = value;
    Apply();
}

void SimpleLayerCulling::Apply() {
    if (!targetCamera) return;
    if (!enableCulling) {
        targetCamera->cullingMask = originalCullingMask;
        targetCamera->layerCullDistances = originalDistances_;
        targetCamera->layerCullSpherical = originalSpherical_;
        return;
    }
    // Starts from fresh copies of the defaults and the saved mask, so repeated calls do not pile
    // up and a removed record loses its effect. If two records name one layer, the later distance
    // wins.
    std::array<float, 32> distances = defaultCullDistances;
    int mask = originalCullingMask;
    for (const LayerCullingSettings& s : layerCullingSettings) {
        const int layer = engine::Layers::Find(s.layerName);
        if (layer < 0 || layer > 31) {
            engine::Log::Warning("Invalid layer name: {}", s.layerName);
            continue;
        }
        distances[static_cast<size_t>(layer)] = s.cullingDistance;
        // The shift is unsigned so that layer 31 can reach the top bit; layer 5 sets the value 32.
        if (recordsFromScene_) mask |= static_cast<int>(1u << layer);
    }
    targetCamera->cullingMask = mask;
    targetCamera->layerCullDistances = distances;
    targetCamera->layerCullSpherical = true;
}

ENGINE_REGISTER_TYPE(SimpleLayerCulling).Method("ToggleCulling", &SimpleLayerCulling::ToggleCulling);

}  // namespace game
