/*
 * Builds in code what a lens-flare test needs, with no asset files. A FlareAtlas makes a plain
 * white atlas and a configurator laid out over it, and MakeDrawController hands such configurators
 * to a controller. AddRecord then puts a flare straight into that controller, matched to a
 * configurator by id, so a test can do without source components.
 */
#pragma once
// Lens-flare fixtures: an atlas of named elements, its configurator, a main camera and the
// draw controller, all made in code.
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "game/rendering/LensFlare.h"
#include <memory>
#include <string>
#include <vector>

// Owns the textures, the layout and the configurator that refers to them. Members are destroyed in
// reverse order, so config goes before what it points at.
struct FlareAtlas {
    std::vector<std::unique_ptr<engine::Texture2D>> elements;
    std::unique_ptr<engine::Texture2D> atlas;
    std::unique_ptr<game::AtlasCreator_DocData> doc;
    std::unique_ptr<game::LensFlareElementGroupConfigurator> config;

    // Element i sits in column i of a one-row atlas.
    FlareAtlas(int id, const std::vector<std::string>& names, const std::string& dirt = "") {
        atlas = engine::Texture2D::Solid(8, 8, engine::Color::White());
        atlas->name = "Atlas" + std::to_string(id);
        doc = std::make_unique<game::AtlasCreator_DocData>();
        doc->resolution = {static_cast<int>(names.size()) * 64, 64};
        // Three names give a 192 x 64 layout and w = 1/3, so the second element spans x from 1/3
        // to 2/3.
        const float w = 1.0f / static_cast<float>(names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            elements.push_back(engine::Texture2D::Solid(2, 2, engine::Color::White()));
            elements.back()->name = names[i];
            game::AtlasCreator_DocData::ImageElementInfo info;
            info.rectInfo = engine::Rect(w * static_cast<float>(i), 0, w, 1);
            info.linkedTexture.Reset(elements.back().get());
            doc->imageElementInfoList.push_back(info);
        }
        config = std::make_unique<game::LensFlareElementGroupConfigurator>();
        config->name = "Flares" + std::to_string(id);
        config->id = id;
        config->atlasMainTexture.Reset(atlas.get());
        config->atlasDocData.Reset(doc.get());
        config->lensDirtyImageName = dirt;
        // This must come after the layout is filled, as the attach entries that tests change by
        // index are made from it.
        config->SyncWithAtlas();
    }
};

inline engine::Camera* MakeFlareCamera(const engine::Vector3& pos = {0, 0, 0}) {
    auto* go = engine::GameObject::Create("Camera");
    go->tag = "MainCamera";
    go->transform->SetPosition(pos);
    auto* cam = go->AddComponent<engine::Camera>();
    cam->nearClipPlane = 0.1f;
    cam->farClipPlane = 100.0f;
    cam->clearFlags = engine::CameraClearFlags::SolidColor;
    cam->backgroundColor = engine::Color::Black();
    return cam;
}

inline game::LensFlareDrawController* MakeDrawController(const std::vector<game::LensFlareElementGroupConfigurator*>& cfgs) {
    auto* go = engine::GameObject::Create("LensFlares");
    // The object stays inactive until the array is filled, so the controller is first enabled with
    // its configurators in place.
    go->SetActive(false);
    auto* c = go->AddComponent<game::LensFlareDrawController>();
    for (auto* cfg : cfgs) c->lensFlareElementGroupConfiguratorArray.emplace_back(cfg);
    go->SetActive(true);
    return c;
}

// A record at a fixed viewport point.
inline game::LensFlareDataPtr AddRecord(game::LensFlareDrawController* c, int id, engine::Vector3 viewport,
                                        float intensity = 1.0f) {
    auto d = c->RegistLensFlareData();
    d->ElementConfiguratorID = id;
    d->Intensity = intensity;
    // The position is captured by value, as the record outlives this call.
    d->GetViewportPosition = [viewport] { return viewport; };
    return d;
}
