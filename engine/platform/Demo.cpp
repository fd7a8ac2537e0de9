/*
 * Builds a demo scene entirely from code and animates it. RunDemo reads the settings, starts the
 * host if needed, calls BuildDemoScene and then lets the host run. BuildDemoScene parents its
 * objects under one root, whose DemoDriver owns the materials and textures and holds references to
 * the parts that move. Each frame the driver computes the sky blend, camera, figure and bar from
 * elapsed time alone, so no animation state is carried between frames. The skybox and the particle
 * source are registered outside the root, so the driver withdraws them when it is destroyed.
 */
#include "engine/platform/Demo.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/platform/Host.h"
#include "engine/render/BlobShadow.h"
#include "engine/render/Camera.h"
#include "engine/render/CharacterFigure.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/serialize/Json.h"
#include "engine/serialize/ObjectReader.h"
#include "engine/serialize/SerializeError.h"
#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <random>

namespace engine {

namespace {

// A settings file is a few lines; anything much larger is not one.
constexpr size_t MaxDemoSettingsBytes = size_t{1} << 20;

// Used both as the layer of far boxes and as the index into the camera's layerCullDistances, so
// the two stay in step.
constexpr int DecorLayer = 8;

// Everything the demo creates that is not a component lives here, on the demo's root.
class DemoDriver final : public Behaviour {
    ENGINE_COMPONENT(DemoDriver)
public:
    // Owns the materials; renderers and the skybox get raw pointers to them. Growing the vector
    // moves only the unique_ptrs, so pointers already handed out stay valid while the driver
    // lives.
    std::vector<std::unique_ptr<Material>> materials;
    std::vector<std::unique_ptr<Texture2D>> textures;
    Ref<Camera> camera;
    Ref<CharacterFigure> figure;
    Ref<ui::Image> bar;
    // Points into `materials`; null until BuildSky sets it, and OnFrame skips the blend until
    // then.
    Material* sky = nullptr;
    DemoSettings settings;
    // Id returned by AddSource, kept so that OnDestroy can remove the fountain.
    uint64_t particleSource = 0;

    Material* NewMaterial(const Color& c, const std::string& shader = "Standard") {
        materials.push_back(std::make_unique<Material>(shader));
        materials.back()->SetColor(c);
        return materials.back().get();
    }
    // Takes ownership and returns a raw pointer that is valid as long as the driver.
    Texture2D* Keep(std::unique_ptr<Texture2D> t) {
        textures.push_back(std::move(t));
        return textures.back().get();
    }

    void OnDestroy() override {
        if (RenderSystem* rs = RenderSystem::Current()) rs->Particles().RemoveSource(particleSource);
        // Cleared only if it is still the demo's own: the material dies with the driver, but a
        // skybox set by someone else since must stay.
        if (RenderSettings::skybox() == sky) RenderSettings::SetSkybox(nullptr);
    }

    void OnFrame() override {
        const float t = Time::Elapsed();
        // A 24-second cycle: 0 (day) at t = 0, 1 (dusk) at t = 12, and back to 0 at t = 24. The
        // cosine eases both ends.
        if (sky) sky->SetFloat("_Blend", 0.5f - 0.5f * std::cos(t * 2.0f * math::Pi / 24.0f));
        if (Camera* cam = camera.Get(); cam && settings.orbit) {
            // One turn takes 2π / 0.15, about 42 seconds, at 46 units from the tower's axis. The
            // height is 14 + 12 ± 6, so the camera swings between 20 and 32 while looking at y =
            // 14.
            float a = t * 0.15f + 0.6f;
            Vector3 target(0, 14, 0);
            cam->transform->SetPosition(target + Vector3(std::sin(a) * 46.0f, 12.0f + 6.0f * std::sin(t * 0.2f), -std::cos(a) * 46.0f));
            cam->transform->LookAt(target);
        }
        if (CharacterFigure* fig = figure.Get()) {
            float a = t * 0.5f;
            // A circle of radius 6 around (0, 0, -14). The forward vector below is the derivative
            // of this position, so the figure faces the way it walks; changing the direction of
            // one means changing the other.
            Vector3 p(std::cos(a) * 6.0f, 0.0f, std::sin(a) * 6.0f - 14.0f);
            fig->transform->SetPosition(p);
            fig->transform->SetForward(Vector3(-std::sin(a), 0, std::cos(a)));
            fig->SetMotion(FigureMotion::Locomotion, t * 1.4f, 1.0f);
        }
        // Fills in 8 seconds, then starts again from empty: t = 10 gives 0.25.
        if (ui::Image* b = bar.Get()) b->SetFillAmount(math::Repeat(t / 8.0f, 1.0f));
    }
};

// Hue is in turns and wraps, so callers may pass values above 1. The integer part of h × 6 picks
// the colour sector and the fraction blends inside it: h = 0.5, s = 1, v = 1 gives i = 3, f = 0, q
// = 1, p = 0, which is cyan (0, 1, 1).
Color Hsv(float h, float s, float v) {
    h = math::Repeat(h, 1.0f) * 6.0f;
    int i = static_cast<int>(h);
    float f = h - i, p = v * (1 - s), q = v * (1 - s * f), u = v * (1 - s * (1 - f));
    switch (i % 6) {
        case 0: return {v, u, p, 1};
        case 1: return {q, v, p, 1};
        case 2: return {p, v, u, 1};
        case 3: return {p, q, v, 1};
        case 4: return {u, p, v, 1};
        default: return {v, p, q, 1};
    }
}

// `pos` is local to the parent and is the box's centre: callers pass half the height as y to stand
// a box on the ground.
GameObject* MakeBox(const Vector3& pos, const Vector3& scale, Material* mat, int layer, Transform* parent) {
    GameObject* go = GameObject::Create("Box");
    go->SetLayer(layer);
    go->transform->SetParent(parent, false);
    go->transform->SetLocalPosition(pos);
    go->transform->SetLocalScale(scale);
    go->AddComponent<MeshFilter>()->SetMesh(Mesh::Builtin(PrimitiveType::Cube));
    go->AddComponent<MeshRenderer>()->SetMaterial(mat);
    return go;
}

void BuildSky(DemoDriver& d) {
    // Two six-sided sets: a clear day and a dusk, each face a vertical gradient.
    struct Set {
        Color zenith, horizon, ground;
    } sets[2] = {{{0.22f, 0.45f, 0.85f, 1}, {0.72f, 0.84f, 0.95f, 1}, {0.35f, 0.38f, 0.32f, 1}},
                 {{0.16f, 0.12f, 0.35f, 1}, {0.98f, 0.55f, 0.32f, 1}, {0.2f, 0.14f, 0.16f, 1}}};
    Material* sky = d.NewMaterial(Color::White(), "Skybox/6 Sided Blend");
    const char* sides[4] = {"_FrontTex", "_BackTex", "_LeftTex", "_RightTex"};
    for (int s = 0; s < 2; ++s) {
        // The second set uses the same property names with a "2" appended, such as "_FrontTex2";
        // `_Blend` fades from the first set to the second.
        std::string suffix = s == 0 ? "" : "2";
        Texture2D* side = d.Keep(Texture2D::VerticalGradient(4, 64, sets[s].zenith, sets[s].horizon));
        // With a repeating wrap, filtering at the top and bottom edges would mix the zenith and
        // horizon colours and show a line where faces meet.
        side->wrapMode = TextureWrapMode::Clamp;
        for (const char* n : sides) sky->SetTexture(n + suffix, side);
        sky->SetTexture("_UpTex" + suffix, d.Keep(Texture2D::Solid(4, 4, sets[s].zenith)));
        sky->SetTexture("_DownTex" + suffix, d.Keep(Texture2D::Solid(4, 4, sets[s].ground)));
    }
    sky->SetFloat("_Blend", 0.0f);
    sky->SetFloat("_Exposure", 1.0f);
    RenderSettings::SetSkybox(sky);
    // Gives the driver the material to blend each frame and to recognise in OnDestroy.
    d.sky = sky;
}

void BuildUi(DemoDriver& d, GameObject* root) {
    GameObject* canvasGo = GameObject::Create("Canvas");
    canvasGo->transform->SetParent(root->transform, false);
    canvasGo->AddComponent<ui::Canvas>();
    auto widget = [&](const char* name, Vector2 anchor, Vector2 pos, Vector2 size, Vector2 pivot) {
        GameObject* go = GameObject::Create(name);
        go->transform->SetParent(canvasGo->transform, false);
        auto* rt = ui::RectTransform::Of(go);
        rt->anchorMin = rt->anchorMax = anchor;
        rt->pivot = pivot;
        rt->anchoredPosition = pos;
        rt->sizeDelta = size;
        return go;
    };
    GameObject* title = widget("Title", {0, 1}, {40, -30}, {900, 80}, {0, 1});
    auto* text = title->AddComponent<ui::Text>();
    text->SetText("Skyclimb engine demo");
    text->fontSize = 54;
    text->fontStyle = ui::FontStyle::Bold;
    text->color = Color(1, 1, 1, 0.95f);

    GameObject* frame = widget("BarFrame", {0.5f, 0}, {0, 60}, {820, 40}, {0.5f, 0});
    frame->AddComponent<ui::Image>()->color = Color(0, 0, 0, 0.45f);
    // Sits inside the frame with a margin of 10 at each side and 6 above and below: 820 against
    // 800 wide, and 60..100 against 66..94 high.
    GameObject* barGo = widget("Bar", {0.5f, 0}, {0, 66}, {800, 28}, {0.5f, 0});
    auto* bar = barGo->AddComponent<ui::Image>();
    bar->type = ui::ImageType::Filled;
    bar->fillMethod = ui::FillMethod::Horizontal;
    bar->color = Color(1.0f, 0.78f, 0.2f, 1);
    d.bar.Reset(bar);

    for (int i = 0; i < d.settings.widgets; ++i) {
        const float size = 44;
        // Rows of 24 from the bottom left, 56 units apart, stacking upwards from above the bar.
        // Widget 25 lands in column 1, row 1: x = 96, y = 186. The row needs the integer division.
        float x = 40 + (i % 24) * (size + 12);
        float y = 130 + (i / 24) * (size + 12);
        GameObject* w = widget("Widget", {0, 0}, {x, y}, {size, size}, {0, 0});
        auto* img = w->AddComponent<ui::Image>();
        // With an odd count the extra widget is a circle: 7 widgets give 3 "White" and 4 "Circle".
        img->SetSprite(ui::SpriteLibrary::Find(i < d.settings.widgets / 2 ? "White" : "Circle"));
        img->color = Hsv(i / 7.0f, 0.6f, 1.0f);
    }
}

// One setting of the file: absent keeps the current value; a value of the wrong kind or
// out of range is an error at its place.
bool ReadNumber(const JsonValue& doc, const char* key, double lo, double hi, bool whole, double& out,
                const std::string& path, std::string* error) {
    const JsonValue* v = doc.Find(key);
    if (!v) return true;
    auto fail = [&](const std::string& why) {
        if (error) *error = SerializeError::Format(path, v->line, v->col, fmt::format("\"{}\" {}", key, why));
        return false;
    };
    if (!v->IsNumber()) return fail(fmt::format("takes a number, got {}", v->KindName()));
    // Whole settings are cast to integer types later, which would silently drop a fraction.
    if (whole && std::floor(v->number) != v->number) return fail("takes a whole number");
    if (v->number < lo || v->number > hi) return fail(fmt::format("must be within {} .. {}", lo, hi));
    // Written only after every check has passed; both limits are themselves accepted.
    out = v->number;
    return true;
}
bool ReadFlag(const JsonValue& doc, const char* key, bool& out, const std::string& path, std::string* error) {
    const JsonValue* v = doc.Find(key);
    if (!v) return true;
    if (!v->IsBool()) {
        if (error) *error = SerializeError::Format(path, v->line, v->col, fmt::format("\"{}\" takes true or false, got {}", key, v->KindName()));
        return false;
    }
    out = v->boolean;
    return true;
}

}  // namespace

std::string DefaultDemoSettingsPath() { return std::string(SKYCLIMB_ASSET_DIR) + "/demo/demo.json"; }

// All or nothing: values are collected in locals and in `next`, and `s` is assigned only at the
// end, so on failure the caller's settings are unchanged. Keys missing from the file keep what `s`
// held on entry.
bool LoadDemoSettings(const std::string& path, DemoSettings& s, std::string* error) {
    JsonValue doc;
    std::string why;
    if (!LoadJsonFile(path, doc, why, MaxDemoSettingsBytes)) {
        if (error) *error = why;
        return false;
    }
    if (!doc.IsObject()) {
        if (error) *error = SerializeError::Format(path, doc.line, doc.col, "the settings must be a JSON object");
        return false;
    }
    // Must list every key read below: a setting added there but not here would be rejected as
    // unknown. The check also turns a misspelt key into an error instead of ignoring it.
    static const char* const known[] = {"boxes", "platforms", "widgets", "particles", "decorCullDistance",
                                        "fogStart", "fogEnd", "orbit", "ui", "seed"};
    for (const auto& m : doc.members)
        if (std::find_if(std::begin(known), std::end(known), [&](const char* k) { return m.key == k; }) == std::end(known)) {
            if (error) *error = SerializeError::Format(path, m.line, m.col, fmt::format("unknown setting \"{}\"", m.key));
            return false;
        }
    // ReadNumber works in doubles, which hold every 32-bit seed exactly; a float could not.
    double boxes = s.boxes, platforms = s.platforms, widgets = s.widgets, particles = s.particles;
    double decor = s.decorCullDistance, fogStart = s.fogStart, fogEnd = s.fogEnd, seed = s.seed;
    DemoSettings next = s;
    // Counts are capped so a settings file cannot ask for a scene that never finishes building.
    bool ok = ReadNumber(doc, "boxes", 0, 100000, true, boxes, path, error) &&
              ReadNumber(doc, "platforms", 0, 10000, true, platforms, path, error) &&
              ReadNumber(doc, "widgets", 0, 1000, true, widgets, path, error) &&
              ReadNumber(doc, "particles", 0, 100000, true, particles, path, error) &&
              ReadNumber(doc, "decorCullDistance", 0, 1e6, false, decor, path, error) &&
              ReadNumber(doc, "fogStart", 0, 1e6, false, fogStart, path, error) &&
              ReadNumber(doc, "fogEnd", 0, 1e6, false, fogEnd, path, error) &&
              ReadFlag(doc, "orbit", next.orbit, path, error) && ReadFlag(doc, "ui", next.ui, path, error) &&
              ReadNumber(doc, "seed", 0, 4294967295.0, true, seed, path, error);
    // The && chain stops at the first bad setting, so `error` describes that one.
    if (!ok) return false;
    // The ranges checked above keep each of these casts within its target type.
    next.boxes = static_cast<int>(boxes);
    next.platforms = static_cast<int>(platforms);
    next.widgets = static_cast<int>(widgets);
    next.particles = static_cast<int>(particles);
    next.decorCullDistance = static_cast<float>(decor);
    next.fogStart = static_cast<float>(fogStart);
    next.fogEnd = static_cast<float>(fogEnd);
    next.seed = static_cast<unsigned>(seed);
    s = next;
    return true;
}

void BuildDemoScene(Engine& engine, const DemoSettings& settings) {
    (void)engine;
    GameObject* root = GameObject::Create("Demo");
    auto* d = root->AddComponent<DemoDriver>();
    d->settings = settings;
    // Every random number of the box field comes from this generator in a fixed order, so an extra
    // draw in the loop changes all boxes after it. The distribution's results may differ between
    // standard libraries even for the same seed.
    std::mt19937 rng(static_cast<uint32_t>(Random::Derive(settings.seed)));
    std::uniform_real_distribution<float> u01(0.0f, 1.0f);

    BuildSky(*d);
    RenderSettings::fog = true;
    RenderSettings::fogMode = FogMode::Linear;
    RenderSettings::fogStartDistance = settings.fogStart;
    RenderSettings::fogEndDistance = settings.fogEnd;
    RenderSettings::fogColor = Color(0.68f, 0.76f, 0.86f, 1);
    RenderSettings::ambientLight = Color(0.42f, 0.46f, 0.55f, 1);
    RenderSettings::ambientIntensity = 1.0f;
    RenderSettings::reflectionIntensity = 0.6f;

    GameObject* sunGo = GameObject::Create("Directional Light");
    sunGo->transform->SetParent(root->transform, false);
    sunGo->transform->SetEulerAngles({48, -35, 0});
    Light* sun = sunGo->AddComponent<Light>();
    sun->useColorTemperature = true;
    sun->colorTemperature = 5600;
    sun->intensity = 0.95f;

    GameObject* camGo = GameObject::Create("Main Camera");
    camGo->tag = "MainCamera";
    camGo->transform->SetParent(root->transform, false);
    // The lasting view when `orbit` is off; otherwise OnFrame replaces it.
    camGo->transform->SetPosition({0, 20, -46});
    camGo->transform->LookAt(Vector3(0, 14, 0));
    Camera* cam = camGo->AddComponent<Camera>();
    cam->farClipPlane = 600;
    cam->nearClipPlane = 0.3f;
    cam->layerCullSpherical = true;
    cam->layerCullDistances[DecorLayer] = settings.decorCullDistance;
    d->camera.Reset(cam);

    // Ground: a checker so motion reads.
    auto checker = Texture2D::Checker(64, 64, 8, Color(0.45f, 0.62f, 0.38f, 1), Color(0.38f, 0.55f, 0.33f, 1));
    Material* groundMat = d->NewMaterial(Color::White());
    groundMat->SetTexture("_MainTex", d->Keep(std::move(checker)));
    // Repeats the texture 20 times each way, so one copy covers 30 m of the 600 m ground.
    groundMat->SetVector("_MainTex_ST", Vector4(20, 20, 0, 0));
    GameObject* ground = GameObject::Create("Ground");
    ground->transform->SetParent(root->transform, false);
    ground->transform->SetLocalScale({60, 1, 60});  // the plane is 10 m: 600 m across
    ground->AddComponent<MeshFilter>()->SetMesh(Mesh::Builtin(PrimitiveType::Plane));
    ground->AddComponent<MeshRenderer>()->SetMaterial(groundMat);

    std::vector<Material*> palette;
    // Six materials shared by the steps and the field, picked by index modulo the palette size,
    // rather than one for each box.
    for (int i = 0; i < 6; ++i) palette.push_back(d->NewMaterial(Hsv(i / 6.0f + 0.05f, 0.55f, 0.9f)));

    // The tower: a spiral of steps round a core.
    Material* core = d->NewMaterial(Color(0.8f, 0.78f, 0.74f, 1));
    MakeBox({0, 15, 0}, {5, 30, 5}, core, 0, root->transform);
    for (int i = 0; i < settings.platforms; ++i) {
        // Each step turns 0.55 rad (about 31.5°) and rises 0.62, so a full turn takes about 11.4
        // steps and climbs about 7.1. With the default 48 steps the last is at y = 30.14, level
        // with the core's top at 30. The yaw of -a below points the 3-unit side outwards from the
        // core.
        float a = i * 0.55f, y = 1.0f + i * 0.62f;
        MakeBox({std::cos(a) * 5.5f, y, std::sin(a) * 5.5f}, {3.0f, 0.35f, 2.0f}, palette[static_cast<size_t>(i) % palette.size()], 0,
                root->transform)
            ->transform->SetLocalEulerAngles({0, -a * math::Rad2Deg, 0});
    }

    // The field: near boxes on the default layer, far decoration on its own layer.
    for (int i = 0; i < settings.boxes; ++i) {
        bool decor = i % 4 == 3;
        // Far boxes stand 90 to 250 from the tower and near ones 14 to 84, so the rings never mix
        // and the near boxes' centres keep clear of the steps.
        float r = decor ? 90.0f + u01(rng) * 160.0f : 14.0f + u01(rng) * 70.0f;
        float a = u01(rng) * 2.0f * math::Pi;
        float h = 0.5f + u01(rng) * (decor ? 14.0f : 4.0f);
        float w = 0.6f + u01(rng) * 2.2f;
        MakeBox({std::cos(a) * r, h * 0.5f, std::sin(a) * r}, {w, h, w}, palette[static_cast<size_t>(i) % palette.size()],
                decor ? DecorLayer : 0, root->transform);
    }

    // The walker.
    GameObject* figGo = GameObject::Create("Figure");
    figGo->transform->SetParent(root->transform, false);
    auto* fig = figGo->AddComponent<CharacterFigure>();
    // Must come before shirtJeansRenderer is used on the next line.
    fig->CreateSlotRenderers();
    fig->shirtJeansRenderer->SetMaterial(d->NewMaterial(Color(0.85f, 0.2f, 0.2f, 1)));
    figGo->AddComponent<BlobShadow>()->size = 1.4f;
    d->figure.Reset(fig);

    // A fountain of soft particles at the tower's foot.
    if (RenderSystem* rs = RenderSystem::Current()) {
        // Copied so that the callback captures a plain number: `settings` is a reference, possibly
        // to a default-argument temporary, that may be gone when the callback runs.
        const int n = settings.particles;
        d->particleSource = rs->Particles().AddSource([n](ParticleDrawList& list) {
            ParticleBatch& b = list.AddBatch(nullptr, ParticleBlend::Additive);
            const float t = Time::Elapsed();
            for (int i = 0; i < n; ++i) {
                // Particles have no stored state; each one's age from 0 to 1 follows from the time
                // and its index, and a cycle lasts about 1.67 seconds. The 0.618 step spreads the
                // ages: at t = 0 particles 0, 1 and 2 are at 0, 0.618 and 0.236.
                float life = math::Repeat(t * 0.6f + i * 0.618f, 1.0f);
                // The golden angle in radians (about 137.5°), which spreads successive particles
                // evenly around the circle.
                float a = i * 2.39996f;
                float speed = 2.5f + (i % 7) * 0.3f;
                // The height rises from 0.3 to a peak of about 2.83 at life 0.5625 and ends at
                // 1.3, while the particle drifts outwards from (9, -9) in x and z.
                Vector3 p(std::cos(a) * speed * life + 9.0f, 9.0f * life - 8.0f * life * life + 0.3f, std::sin(a) * speed * life - 9.0f);
                // Alpha reaches 0 at the end of the life, which hides the jump back to the start.
                b.particles.push_back({p, 0.5f + 0.4f * life, Color(0.6f, 0.85f, 1.0f, 1.0f - life), 0});
            }
        });
    }

    if (settings.ui) BuildUi(*d, root);
}

// Unreadable settings only cause a warning, since a failed load leaves the defaults in place; a
// host that does not start ends the demo with exit code 1.
int RunDemo(Host& host, float seconds) {
    DemoSettings settings;
    std::string err;
    if (!LoadDemoSettings(DefaultDemoSettingsPath(), settings, &err))
        Log::Warning("Demo settings not read, using the defaults: {}", err);
    // A host that is already running is used as it is.
    if (!host.IsRunning()) {
        std::string why;
        if (!host.Start(&why)) {
            Log::Error("{}", why);
            return 1;
        }
    }
    // Built after the start because BuildDemoScene adds the fountain only if a render system
    // exists at that moment.
    BuildDemoScene(host.GetEngine(), settings);
    return host.Run(seconds);
}

}  // namespace engine
