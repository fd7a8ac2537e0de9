/*
 * Maps each saved value of the game to a key in the Prefs store and caches nothing, so a getter
 * reads the store anew on each call. Plain getters leave the store untouched, while volumes,
 * upgrade levels, the haptic switch and the iAdTimer value go through helpers that also store
 * their default on first read. Flags are kept as ints. Setters write the number they are given, so
 * the limit on upgrade levels is applied when reading.
 */
#include "game/core/SaveManager.h"
#include "engine/prefs/Prefs.h"
#include "game/economy/OutfitBoostSO.h"
#include <algorithm>

using engine::Prefs;

namespace game {

// Seeds the key on the first read, so the default becomes a real stored entry; from then on a
// different def for the same key has no effect. A stored 0 counts as present and is returned as it
// is.
int SaveManager::GetIntWritingDefault(const std::string& key, int def) {
    if (!Prefs::HasKey(key)) Prefs::SetInt(key, def);
    return Prefs::GetInt(key, def);
}

float SaveManager::GetFloatWritingDefault(const std::string& key, float def) {
    if (!Prefs::HasKey(key)) Prefs::SetFloat(key, def);
    return Prefs::GetFloat(key, def);
}

int SaveManager::GetMilestone() { return Prefs::GetInt(milestoneCountPref, 0); }
void SaveManager::SetMilestone(int v) { Prefs::SetInt(milestoneCountPref, v); }
int SaveManager::GetPreviousHeight() { return Prefs::GetInt(prevHeightPref); }
void SaveManager::SetPreviousHeight(int v) { Prefs::SetInt(prevHeightPref, v); }
int SaveManager::GetClueIndex() { return Prefs::GetInt(clueIndex, 0); }
void SaveManager::SetClueIndex(int v) { Prefs::SetInt(clueIndex, v); }
int SaveManager::GetCoins() { return Prefs::GetInt(resourcesValuePrefKey, 0); }
void SaveManager::SaveCoins(int v) { Prefs::SetInt(resourcesValuePrefKey, v); }
int SaveManager::GetSkipIts() { return Prefs::GetInt(totalSkipIts, 0); }
void SaveManager::SaveSkipIts(int v) { Prefs::SetInt(totalSkipIts, v); }

// Both ends are allowed: 12 becomes 9, -3 becomes 0, and 9 stays 9. Only the caller sees the
// clamped number; the store keeps what it held.
int SaveManager::ClampLevel(int level) { return std::clamp(level, 0, MaxUpgradeLevel); }

int SaveManager::GetSpeedLevel() { return ClampLevel(GetIntWritingDefault(speedLevelPref, 0)); }
void SaveManager::SetSpeedLevel(int v) { Prefs::SetInt(speedLevelPref, v); }
int SaveManager::GetStaminaLevel() { return ClampLevel(GetIntWritingDefault(staminaLevelPref, 0)); }
void SaveManager::SetStaminaLevel(int v) { Prefs::SetInt(staminaLevelPref, v); }
int SaveManager::GetManeuverabilityLevel() { return ClampLevel(GetIntWritingDefault(maneuverabilityLevelPref, 0)); }
void SaveManager::SetManeuverabilityLevel(int v) { Prefs::SetInt(maneuverabilityLevelPref, v); }

int SaveManager::GetShirtJeansIndex() { return Prefs::GetInt(shirtJeansIndex, 0); }
void SaveManager::SetShirtJeansIndex(int v) { Prefs::SetInt(shirtJeansIndex, v); }
int SaveManager::GetGlovesIndex() { return Prefs::GetInt(glovesIndex, 0); }
void SaveManager::SetGlovesIndex(int v) { Prefs::SetInt(glovesIndex, v); }
int SaveManager::GetShoesIndex() { return Prefs::GetInt(shoesIndex, 0); }
void SaveManager::SetShoesIndex(int v) { Prefs::SetInt(shoesIndex, v); }

void SaveManager::LoadOutfitDetails(OutfitBoostSO& outfit) {
    // The outfit's name comes first, so "Red" gives "RedOutfitUnlocked". Renaming an outfit
    // detaches it from its saved unlock, and two outfits with the same name share one.
    const std::string key = outfit.OutfitName + outfitUnlockPref;
    outfit.IsUnlocked = Prefs::GetInt(key) == 1;
    // This overrides whatever was read, even a stored 0, and writes the 1 back so that store and
    // object agree after loading.
    if (outfit.IsUnlockedByDefault) {
        outfit.IsUnlocked = true;
        Prefs::SetInt(key, 1);
    }
}

void SaveManager::SaveOutfitDetails(const OutfitBoostSO& outfit) {
    Prefs::SetInt(outfit.OutfitName + outfitUnlockPref, outfit.IsUnlocked ? 1 : 0);
}

float SaveManager::GetMusicVolume() { return GetFloatWritingDefault(MusicValuePref, defaultMusicValue); }
void SaveManager::SetMusicVolume(float v) { Prefs::SetFloat(MusicValuePref, v); }
float SaveManager::GetSFXVolume() { return GetFloatWritingDefault(SFXValuePref, defaultSFXValue); }
void SaveManager::SetSFXVolume(float v) { Prefs::SetFloat(SFXValuePref, v); }
bool SaveManager::GetHapticEnabled() { return GetIntWritingDefault(HapticPrefKey, 1) == 1; }
void SaveManager::SetHapticEnabled(bool on) { Prefs::SetInt(HapticPrefKey, on ? 1 : 0); }

int SaveManager::GetIAdTimerVal() { return GetIntWritingDefault(iAdTimerKey, 60); }
void SaveManager::SetIAdTimerVal(int v) { Prefs::SetInt(iAdTimerKey, v); }
bool SaveManager::CanShowCutscene() { return Prefs::GetInt(canShowCutscene) == 1; }
void SaveManager::SetCanShowCutscene(int v) { Prefs::SetInt(canShowCutscene, v); }
// Tests for 0, unlike the flags that test for 1: once SetFirstTimeCutScene has written 1, this
// returns false.
bool SaveManager::CheckIfCutSceneNotShown() { return Prefs::GetInt(firstTimeCutscene) == 0; }
void SaveManager::SetFirstTimeCutScene() { Prefs::SetInt(firstTimeCutscene, 1); }
bool SaveManager::CanActivatePowerups() { return Prefs::GetInt(canActivatePowerups) == 1; }
void SaveManager::SetCanActivatePowerups(int v) { Prefs::SetInt(canActivatePowerups, v); }
int SaveManager::GetCanShowAOAValue() { return Prefs::GetInt(canShowAppOpenAddRemoteKey, 1); }
void SaveManager::SetCanShowAOAValue(int v) { Prefs::SetInt(canShowAppOpenAddRemoteKey, v); }
bool SaveManager::CanShowBanner() { return Prefs::GetInt(canShowBannerAdRemoteKey) == 1; }
void SaveManager::SetCanShowBannerValue(int v) { Prefs::SetInt(canShowBannerAdRemoteKey, v); }
// Stored values 1 and 3 both count as consent; 0, 2 and any other number give false.
bool SaveManager::IsConsentObtained() {
    int s = Prefs::GetInt(consentStatus);
    return s == 1 || s == 3;
}
void SaveManager::SaveConsentStatus(int v) { Prefs::SetInt(consentStatus, v); }
bool SaveManager::IsGDPRArea() { return Prefs::GetInt(isGDPRAreaPrefKey, 0) == 1; }
void SaveManager::SaveGDPRArea(int v) { Prefs::SetInt(isGDPRAreaPrefKey, v); }

}  // namespace game
