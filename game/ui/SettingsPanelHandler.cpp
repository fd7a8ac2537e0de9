/*
 * Ties the panel's widgets to the stored settings. OnEnable loads the stored volumes and look
 * settings into the widgets and then attaches the listeners; OnDisable takes them off. From then
 * on each change is written at once by its listener, so there is no apply step. Volumes go through
 * SoundManager when there is one and straight to SaveManager otherwise, while the look settings go
 * to Prefs. The consent buttons work apart from this, through the consent manager's calls.
 */
#include "game/ui/SettingsPanelHandler.h"
#include "game/services/EventManager.h"
#include "game/services/UMPConsentManager.h"
#include "engine/application/Application.h"
#include "engine/core/TypeRegistry.h"
#include "engine/prefs/Prefs.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "game/core/BuildSettings.h"
#include "game/core/SaveManager.h"
#include "game/core/SoundManager.h"
#include <cmath>
#include <fmt/format.h>

using namespace engine;

namespace game {

namespace {
constexpr const char* kLookKey = "LookSensitivity";
constexpr const char* kInvertKey = "InvertLook";

void PlayClick() {
    if (SoundManager* sm = SoundManager::Instance())
        if (sm->Sounds) sm->PlayEffect(sm->Sounds->ClickSound.Get());
}
}  // namespace

void SettingsPanelHandler::VisitFields(FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("MusicSlider", MusicSlider);
    v("SFXSlider", SFXSlider);
    v("MusicText", MusicText);
    v("SFXText", SFXText);
    v("VersionText", VersionText);
    v("hapticToggle", hapticToggle);
    v("LookSlider", LookSlider);
    v("LookText", LookText);
    v("invertLookToggle", invertLookToggle);
}

std::string SettingsPanelHandler::PercentText(float value, float maxValue) {
    // A zero maximum would divide by zero, and converting an infinite or NaN result to an integer
    // is undefined, so these cases show 0%.
    if (maxValue == 0.0f || !std::isfinite(maxValue) || !std::isfinite(value)) return "0%";
    // The stored volumes are slider × 0.3 or × 0.6 in floats, so a slider read back from
    // them can sit a hair below its whole percent (0.42 / 0.6 = 0.6999999); a thousandth
    // of a percent keeps that at 70 while 0.999 still shows 99.
    double percent = static_cast<double>(value) / maxValue * 100.0;
    // The nudge points away from zero to suit truncation on both sides: 69.99999 becomes 70.00099
    // and shows 70, and -69.99999 shows -70. Zero becomes 0.001 and still shows 0.
    percent += percent < 0 ? -1e-3 : 1e-3;
    return fmt::format("{}%", static_cast<long long>(std::trunc(percent)));
}

// Measures against the slider's own maximum, so a slider at its end reads 100% whatever its range.
void SettingsPanelHandler::ShowPercent(ui::Slider* slider, ui::Text* text) const {
    if (slider && text) text->SetText(PercentText(slider->Value(), slider->maxValue));
}

void SettingsPanelHandler::OnEnable() {
    // The stored volume is the slider value times a default factor, and dividing undoes that: with
    // a factor of 0.6, a stored 0.42 puts the slider at 0.7. Setting it without notifying keeps
    // the mere opening of the panel from counting as a change.
    if (MusicSlider) MusicSlider->SetValueWithoutNotify(SaveManager::GetMusicVolume() / SaveManager::defaultMusicValue);
    if (SFXSlider) SFXSlider->SetValueWithoutNotify(SaveManager::GetSFXVolume() / SaveManager::defaultSFXValue);
    ShowPercent(MusicSlider.Get(), MusicText.Get());
    ShowPercent(SFXSlider.Get(), SFXText.Get());

    Detach();  // one set of listeners, whatever happened since the last enable
    if (MusicSlider) {
        MusicSlider->onValueChanged.Add(this, &SettingsPanelHandler::OnMusicChanged);
        // Remembers the widget itself, since the public field may point elsewhere by the time the
        // listener has to come off.
        attachedMusic_ = MusicSlider;
    }
    if (SFXSlider) {
        SFXSlider->onValueChanged.Add(this, &SettingsPanelHandler::OnSFXChanged);
        attachedSFX_ = SFXSlider;
    }
    if (hapticToggle) {
        hapticToggle->onValueChanged.Add(this, &SettingsPanelHandler::OnHapticChanged);
        attachedHaptic_ = hapticToggle;
    }

    if (LookSlider) {
        // With nothing stored the sensitivity is 1, shown as 100%. The value is set before the
        // listener is added, so opening the panel doesn't write the preference.
        LookSlider->SetValueWithoutNotify(Prefs::GetFloat(kLookKey, 1.0f));
        LookSlider->onValueChanged.Add(this, &SettingsPanelHandler::OnLookChanged);
        attachedLook_ = LookSlider;
        if (LookText) LookText->SetText(PercentText(LookSlider->Value(), 1.0f));
    }
    if (invertLookToggle) {
        // Set before the listener is added, so opening the panel neither saves the flag again nor
        // plays the click.
        invertLookToggle->SetIsOnWithoutNotify(Prefs::GetInt(kInvertKey, 0) != 0);
        invertLookToggle->onValueChanged.Add(this, &SettingsPanelHandler::OnInvertLookChanged);
        attachedInvert_ = invertLookToggle;
    }

    if (VersionText) VersionText->SetText(Application::Version());
}

void SettingsPanelHandler::OnLookChanged(float value) {
    Prefs::SetFloat(kLookKey, value);
    // The percentage is taken of 1 and not of the slider's maximum, because the value is a
    // multiplier-style setting with 1 as its default: 1.5 shows as 150%.
    if (LookText) LookText->SetText(PercentText(value, 1.0f));
}

void SettingsPanelHandler::OnInvertLookChanged(bool on) {
    Prefs::SetInt(kInvertKey, on ? 1 : 0);
    PlayClick();
}

void SettingsPanelHandler::OnDisable() { Detach(); }

// Works from the remembered widgets and then clears them, so a second call does nothing. OnEnable
// relies on that when it calls this before attaching.
void SettingsPanelHandler::Detach() {
    if (attachedMusic_) attachedMusic_->onValueChanged.Remove(this, &SettingsPanelHandler::OnMusicChanged);
    if (attachedSFX_) attachedSFX_->onValueChanged.Remove(this, &SettingsPanelHandler::OnSFXChanged);
    if (attachedHaptic_) attachedHaptic_->onValueChanged.Remove(this, &SettingsPanelHandler::OnHapticChanged);
    if (attachedLook_) attachedLook_->onValueChanged.Remove(this, &SettingsPanelHandler::OnLookChanged);
    if (attachedInvert_) attachedInvert_->onValueChanged.Remove(this, &SettingsPanelHandler::OnInvertLookChanged);
    attachedLook_ = nullptr;
    attachedInvert_ = nullptr;
    attachedMusic_ = nullptr;
    attachedSFX_ = nullptr;
    attachedHaptic_ = nullptr;
}

void SettingsPanelHandler::OnMusicChanged(float value) {
    // SoundManager is given the raw slider value. Without it the scaled volume is saved here, in
    // the form OnEnable divides back: with a factor of 0.3, a slider at 0.5 is saved as 0.15 and
    // reopens at 0.5.
    if (SoundManager* sm = SoundManager::Instance()) sm->SetBgMusic(value);
    else SaveManager::SetMusicVolume(value * SaveManager::defaultMusicValue);
    ShowPercent(MusicSlider.Get(), MusicText.Get());
}

void SettingsPanelHandler::OnSFXChanged(float value) {
    if (SoundManager* sm = SoundManager::Instance()) sm->SetSFX(value);
    else SaveManager::SetSFXVolume(value * SaveManager::defaultSFXValue);
    ShowPercent(SFXSlider.Get(), SFXText.Get());
}

// Ignores the argument because UpdateHaptic, also registered for calls by name, reads the toggle
// itself.
void SettingsPanelHandler::OnHapticChanged(bool) { UpdateHaptic(); }

void SettingsPanelHandler::UpdateHaptic() {
    if (hapticToggle) SaveManager::SetHapticEnabled(hapticToggle->IsOn());
}

void SettingsPanelHandler::PrivacyPolicyBtnClick() {
    PlayClick();
    Application::OpenURL(BuildSettings::Get().privacyPolicyUrl);
}

// Withdrawing consent is offered by the consent manager; the button only clicks for now.
// Withdrawing consent resets the consent answer; the next start asks again.
void SettingsPanelHandler::WithdrawnBtnClick() {
    PlayClick();
    if (UMPConsentManager* cm = UMPConsentManager::Instance.Get()) {
        cm->WihtdrawConsent();
        // The reset answer is stored before InitializeFirebase is called, so that call comes after
        // the change. With no consent manager the stored answer stays as it was.
        SaveManager::SaveConsentStatus(0);
        if (EventManager* em = EventManager::Instance()) em->InitializeFirebase();
    }
}

// The privacy options form: the player changes the answer given.
void SettingsPanelHandler::PrivacyOptionsBtnClick() {
    PlayClick();
    if (UMPConsentManager* cm = UMPConsentManager::Instance.Get())
        cm->WihtdrawConsent([](int status) {
            // A negative status leaves the stored answer untouched. The callback captures nothing,
            // so it doesn't depend on this panel still existing when it runs.
            if (status >= 0) SaveManager::SaveConsentStatus(status);
        });
}

ENGINE_REGISTER_TYPE(SettingsPanelHandler)
    .Method("PrivacyPolicyBtnClick", &SettingsPanelHandler::PrivacyPolicyBtnClick)
    .Method("WithdrawnBtnClick", &SettingsPanelHandler::WithdrawnBtnClick)
    .Method("PrivacyOptionsBtnClick", &SettingsPanelHandler::PrivacyOptionsBtnClick)
    .Method("UpdateHaptic", &SettingsPanelHandler::UpdateHaptic);

}  // namespace game
