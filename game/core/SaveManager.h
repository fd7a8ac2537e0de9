/*
 * A static interface to saved progress, upgrades, outfits, settings and ad or consent flags; it
 * holds no data of its own beyond constants, so callers share state only through the store. The
 * keys and default volumes are public, and SoundManager uses those defaults to scale its sliders.
 * Reading can have side effects: some getters, and LoadOutfitDetails, may write to the store.
 */
#pragma once
// SaveManager: names the persisted keys of the game and gives one getter and one setter
// per value. Everything goes through the engine's Prefs store.
#include <string>

namespace game {

class OutfitBoostSO;

class SaveManager {
public:
    // These strings are the names under which values are saved. Changing one makes existing saves
    // unreachable under the new name, while renaming the C++ constant is harmless to them.
    static inline const std::string milestoneCountPref = "MilestonePref";
    static inline const std::string prevHeightPref = "PreviousHeight";
    static inline const std::string clueIndex = "ClueIndex";
    static inline const std::string resourcesValuePrefKey = "availableResourcesValue";
    static inline const std::string totalSkipIts = "skipIts";
    static inline const std::string speedLevelPref = "SpeedLevel";
    static inline const std::string staminaLevelPref = "StaminaLevel";
    static inline const std::string maneuverabilityLevelPref = "ManeuverabilityLevel";
    static inline const std::string shirtJeansIndex = "ShirtJeansIndex";
    static inline const std::string glovesIndex = "GlovesIndex";
    static inline const std::string shoesIndex = "ShoesIndex";
    // Only a suffix, unlike the keys around it: the outfit's name is put in front, giving one
    // entry per outfit name.
    static inline const std::string outfitUnlockPref = "OutfitUnlocked";
    static inline const std::string MusicValuePref = "MusicVal";
    static inline const std::string SFXValuePref = "SFXVal";
    static inline const std::string HapticPrefKey = "HapticPrefEnabled";
    static inline const std::string iAdTimerKey = "iAdTimer";
    static inline const std::string canShowCutscene = "CanShowCutscene";
    static inline const std::string firstTimeCutscene = "FirstTimeCutscene";
    static inline const std::string canActivatePowerups = "CanActivatePowerups";
    static inline const std::string canShowAppOpenAddRemoteKey = "showAOA";
    static inline const std::string canShowBannerAdRemoteKey = "bAdActive";
    static inline const std::string consentStatus = "UMPConsentStatus";
    static inline const std::string isGDPRAreaPrefKey = "isGDPRArea";

    // Upgrade levels are stored as 0..MaxUpgradeLevel; a stored value outside (a hand-edited
    // or damaged store) reads clamped into that range, so no formula or table index sees it.
    static constexpr int MaxUpgradeLevel = 9;
    static int ClampLevel(int level);

    // Serves both as the volume stored on first read and as the level a full slider stands for:
    // SoundManager saves slider times this value, so a music slider at 1.0 saves 0.3.
    static constexpr float defaultMusicValue = 0.3f;
    static constexpr float defaultSFXValue = 0.6f;

    static int GetMilestone();
    static void SetMilestone(int v);
    static int GetPreviousHeight();
    static void SetPreviousHeight(int v);
    static int GetClueIndex();
    static void SetClueIndex(int v);
    static int GetCoins();
    static void SaveCoins(int v);
    static int GetSkipIts();
    static void SaveSkipIts(int v);

    static int GetSpeedLevel();
    static void SetSpeedLevel(int v);
    static int GetStaminaLevel();
    static void SetStaminaLevel(int v);
    static int GetManeuverabilityLevel();
    static void SetManeuverabilityLevel(int v);

    static int GetShirtJeansIndex();
    static void SetShirtJeansIndex(int v);
    static int GetGlovesIndex();
    static void SetGlovesIndex(int v);
    static int GetShoesIndex();
    static void SetShoesIndex(int v);
    // Sets only IsUnlocked on the outfit. OutfitName and IsUnlockedByDefault must be filled in
    // beforehand, since they choose the key and the result.
    static void LoadOutfitDetails(OutfitBoostSO& outfit);
    static void SaveOutfitDetails(const OutfitBoostSO& outfit);

    static float GetMusicVolume();
    static void SetMusicVolume(float v);
    static float GetSFXVolume();
    static void SetSFXVolume(float v);
    static bool GetHapticEnabled();
    static void SetHapticEnabled(bool on);

    static int GetIAdTimerVal();
    static void SetIAdTimerVal(int v);
    static bool CanShowCutscene();
    static void SetCanShowCutscene(int v);
    static bool CheckIfCutSceneNotShown();
    static void SetFirstTimeCutScene();
    static bool CanActivatePowerups();
    static void SetCanActivatePowerups(int v);
    static int GetCanShowAOAValue();
    static void SetCanShowAOAValue(int v);
    static bool CanShowBanner();
    static void SetCanShowBannerValue(int v);
    static bool IsConsentObtained();
    static void SaveConsentStatus(int v);
    static bool IsGDPRArea();
    static void SaveGDPRArea(int v);

private:
    // For values that should exist in the store once they have been read; the other getters use
    // Prefs::GetInt directly and create no entry.
    static int GetIntWritingDefault(const std::string& key, int def);
    static float GetFloatWritingDefault(const std::string& key, float def);
};

}  // namespace game
