#pragma once
// Accessibility settings, each in the save store:
//   "UIScale"          float, 1      the interface scale, 0.75 … 1.5 (every canvas)
//   "SubtitlesOn"      int flag, 1   voice-over subtitles shown (= 1)
//   "SubtitleSize"     float, 1      the subtitles' size, 0.75 … 2
//   "ColourBlindLook"  int flag, 0   hazards wear a black-and-white stripe pattern (= 1)
// AccessibilitySettings (on the HUD) puts them on the game; AccessibilityPanel is the
// settings screen's page for them.
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include <map>
#include <string>
#include <vector>

namespace engine {
class Material;
class Texture;
namespace ui {
class Slider;
class Text;
class Toggle;
}  // namespace ui
}  // namespace engine

namespace game {

class Accessibility {
public:
    static inline const std::string UIScaleKey = "UIScale";
    static inline const std::string SubtitlesKey = "SubtitlesOn";
    static inline const std::string SubtitleSizeKey = "SubtitleSize";
    static inline const std::string ColourBlindKey = "ColourBlindLook";
    static constexpr float MinSubtitleSize = 0.75f, MaxSubtitleSize = 2.0f;

    static float UIScale();
    // Stores the scale (clamped) and applies it to every canvas.
    static void SetUIScale(float scale);
    static bool SubtitlesOn();
    static void SetSubtitlesOn(bool on);
    static float SubtitleSize();
    static void SetSubtitleSize(float size);
    static bool ColourBlindLook();
    static void SetColourBlindLook(bool on);
    // "{0}%" of a scale (1.25 → "125%").
    static std::string Percent(float scale);
};

class AccessibilitySettings : public engine::Behaviour {
    ENGINE_COMPONENT(AccessibilitySettings)

public:
    // Materials of things that hurt; with the colour-blind look their main texture becomes
    // `stripeTexture` (tinted by their own colour), so danger reads by pattern too.
    std::vector<std::string> hazardMaterials{"HammerRed", "FireGrate", "EmberBed", "BallOrange"};
    std::string stripeTexture = "DangerStripeTex";

    void VisitFields(engine::FieldVisitor& v) override;
    void OnCreate() override;
    void OnFrame() override;
    // Puts the colour-blind look on or off the hazard materials now.
    void ApplyLook(bool on);
    // Pop-ups of this canvas (a "Backdrop" and a "Window" child) that a large interface
    // scale would push past the screen's edges are shrunk to fit, their backdrop kept
    // full-screen. Returns the factor given to `panel` (1 when it fits).
    float FitPanel(engine::GameObject* panel);
    float screenMargin = 8;  // canvas units kept clear around a fitted pop-up

private:
    void ApplySubtitles();
    void FitPanels();
    engine::Ref<engine::Texture> stripes_;
    std::map<std::string, engine::Ref<engine::Texture>> original_;  // main textures before the look
    engine::Ref<engine::GameObject> subtitlePanel_;
    bool lookApplied_ = false;
};

class AccessibilityPanel : public engine::Behaviour {
    ENGINE_COMPONENT(AccessibilityPanel)

public:
    engine::Ref<engine::ui::Slider> uiScaleSlider, subtitleSizeSlider;
    engine::Ref<engine::ui::Text> uiScaleText, subtitleSizeText;
    engine::Ref<engine::ui::Toggle> subtitlesToggle, colourBlindToggle;
    // The new interface scale is applied once the slider has rested this long (a canvas
    // that grows under the finger would move the slider away from it).
    float applyDelay = 0.5f;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
    void OnFrame() override;

private:
    void OnScale(float v);
    void OnSubtitleSize(float v);
    void OnSubtitles(bool on);
    void OnColourBlind(bool on);
    void Detach();
    void ApplyPendingScale();

    engine::Ref<engine::ui::Slider> attachedScale_, attachedSize_;
    engine::Ref<engine::ui::Toggle> attachedSubs_, attachedLook_;
    bool pending_ = false;
    float pendingScale_ = 1, changedAt_ = 0;
};

}  // namespace game
