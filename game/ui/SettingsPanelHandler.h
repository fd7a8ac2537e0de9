#pragma once
// SettingsPanelHandler: the settings panel — music and effects volume sliders with their
// percentage texts, the haptics toggle, the privacy-policy and withdraw-consent buttons
// and the version number; the mouse / stick look sensitivity (stored as "LookSensitivity",
// the slider's value) and the inverted vertical look ("InvertLook", 1 or 0).
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include <string>

namespace engine::ui {
class Slider;
class Text;
class Toggle;
}  // namespace engine::ui

namespace game {

class SettingsPanelHandler : public engine::Behaviour {
    ENGINE_COMPONENT(SettingsPanelHandler)

public:
    engine::Ref<engine::ui::Slider> MusicSlider, SFXSlider;
    engine::Ref<engine::ui::Text> MusicText, SFXText;
    engine::Ref<engine::ui::Text> VersionText;
    engine::Ref<engine::ui::Toggle> hapticToggle;
    engine::Ref<engine::ui::Slider> LookSlider;
    engine::Ref<engine::ui::Text> LookText;
    engine::Ref<engine::ui::Toggle> invertLookToggle;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    void PrivacyPolicyBtnClick();
    void WithdrawnBtnClick();
    void PrivacyOptionsBtnClick();
    void UpdateHaptic();

    // "{0}%" of value / maximum × 100, truncated towards zero.
    static std::string PercentText(float value, float maxValue);

private:
    void OnMusicChanged(float value);
    void OnSFXChanged(float value);
    void OnHapticChanged(bool on);
    void OnLookChanged(float value);
    void OnInvertLookChanged(bool on);
    void ShowPercent(engine::ui::Slider* slider, engine::ui::Text* text) const;
    void Detach();

    // What the listeners were attached to, so they come off the same widgets.
    engine::Ref<engine::ui::Slider> attachedMusic_, attachedSFX_;
    engine::Ref<engine::ui::Toggle> attachedHaptic_;
    engine::Ref<engine::ui::Slider> attachedLook_;
    engine::Ref<engine::ui::Toggle> attachedInvert_;
};

}  // namespace game
