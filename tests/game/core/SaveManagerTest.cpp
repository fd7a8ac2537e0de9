// The save store's keys, kinds and defaults as the game reads them.
#include "engine/prefs/Prefs.h"
#include "game/core/SaveManager.h"
#include "game/economy/OutfitBoostSO.h"
#include <gtest/gtest.h>

using engine::Prefs;
using game::SaveManager;

namespace {
// Checks SaveManager's getters and setters against the raw keys in Prefs, so that both the value
// the game sees and what is stored are fixed. Each test gets its own in-memory store that starts
// empty, which is what makes a fresh install easy to imitate. The key names and kinds are part of
// what is tested: changing one would lose the values players have already saved.
class SaveManagerTest : public ::testing::Test {
protected:
    void SetUp() override { Prefs::OpenInMemory(); }
    void TearDown() override { Prefs::Close(); }
};
}  // namespace

// Two kinds of getter: plain ones return a default and store nothing, while the others write their
// default to the store the first time they are read.
TEST_F(SaveManagerTest, FreshInstallDefaultsAndWriteOnFirstRead) {
    EXPECT_EQ(SaveManager::GetMilestone(), 0);
    EXPECT_EQ(SaveManager::GetPreviousHeight(), 0);
    EXPECT_EQ(SaveManager::GetCoins(), 0);
    EXPECT_EQ(SaveManager::GetSkipIts(), 0);
    EXPECT_EQ(SaveManager::GetShoesIndex(), 0);
    EXPECT_FALSE(Prefs::HasKey("MilestonePref"));  // plain getters leave the key absent

    struct WriteOnRead { const char* key; int (*get)(); int expected; };
    for (auto c : {WriteOnRead{"SpeedLevel", &SaveManager::GetSpeedLevel, 0},
                   WriteOnRead{"StaminaLevel", &SaveManager::GetStaminaLevel, 0},
                   WriteOnRead{"ManeuverabilityLevel", &SaveManager::GetManeuverabilityLevel, 0},
                   WriteOnRead{"iAdTimer", &SaveManager::GetIAdTimerVal, 60}}) {
        // Has to come before the getter call, because that call creates the key.
        EXPECT_FALSE(Prefs::HasKey(c.key)) << c.key;
        EXPECT_EQ(c.get(), c.expected) << c.key;
        EXPECT_TRUE(Prefs::HasKey(c.key)) << c.key;
        // The fallback of -7 matches none of the defaults, so a missing or misnamed key cannot
        // pass for a stored one.
        EXPECT_EQ(Prefs::GetInt(c.key, -7), c.expected) << c.key;
    }
    EXPECT_FLOAT_EQ(SaveManager::GetMusicVolume(), 0.3f);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("MusicVal", -1), 0.3f);
    EXPECT_FLOAT_EQ(SaveManager::GetSFXVolume(), 0.6f);
    EXPECT_TRUE(SaveManager::GetHapticEnabled());
    EXPECT_EQ(Prefs::GetInt("HapticPrefEnabled", -1), 1);
}

TEST_F(SaveManagerTest, FlagTestsEqualOneVersusNonZero) {
    // "showAOA": absent counts as allowed; "bAdActive": absent is not allowed.
    EXPECT_NE(SaveManager::GetCanShowAOAValue(), 0);
    EXPECT_FALSE(SaveManager::CanShowBanner());
    SaveManager::SetCanShowBannerValue(2);
    EXPECT_FALSE(SaveManager::CanShowBanner());  // only 1 counts
    SaveManager::SetCanShowBannerValue(1);
    EXPECT_TRUE(SaveManager::CanShowBanner());
    // A stored 0 must win over the non-zero default that an absent key gives.
    SaveManager::SetCanShowAOAValue(0);
    EXPECT_EQ(SaveManager::GetCanShowAOAValue(), 0);

    // The statuses are not ordered by meaning: 1 and 3 count as obtained, 0 and 2 do not, so a
    // simple threshold would be wrong.
    for (auto [status, obtained] : {std::pair{0, false}, {1, true}, {2, false}, {3, true}}) {
        SaveManager::SaveConsentStatus(status);
        EXPECT_EQ(SaveManager::IsConsentObtained(), obtained) << status;
    }
    EXPECT_TRUE(SaveManager::CheckIfCutSceneNotShown());
    SaveManager::SetFirstTimeCutScene();
    EXPECT_FALSE(SaveManager::CheckIfCutSceneNotShown());
    // Marking the first cutscene as shown leaves this separate flag alone; it turns true once 1 is
    // stored.
    EXPECT_FALSE(SaveManager::CanShowCutscene());
    SaveManager::SetCanShowCutscene(1);
    EXPECT_TRUE(SaveManager::CanShowCutscene());
    EXPECT_FALSE(SaveManager::IsGDPRArea());
    SaveManager::SaveGDPRArea(1);
    EXPECT_TRUE(SaveManager::IsGDPRArea());
}

// The key is the outfit's name followed by "OutfitUnlocked". An outfit unlocked by default
// overrides a stored 0 and is written back as 1, so later reads of the key agree.
TEST_F(SaveManagerTest, OutfitUnlockedByDefaultIsStoredAsOwned) {
    game::OutfitBoostSO outfit;
    outfit.OutfitName = "Classic";
    outfit.IsUnlockedByDefault = true;
    Prefs::SetInt("ClassicOutfitUnlocked", 0);
    SaveManager::LoadOutfitDetails(outfit);
    EXPECT_TRUE(outfit.IsUnlocked);
    EXPECT_EQ(Prefs::GetInt("ClassicOutfitUnlocked"), 1);

    game::OutfitBoostSO other;
    other.OutfitName = "Neon";
    Prefs::SetInt("NeonOutfitUnlocked", 2);  // only 1 means owned
    SaveManager::LoadOutfitDetails(other);
    EXPECT_FALSE(other.IsUnlocked);
    other.IsUnlocked = true;
    // Saving replaces the odd 2 with 1, the value that loading accepts as owned.
    SaveManager::SaveOutfitDetails(other);
    EXPECT_EQ(Prefs::GetInt("NeonOutfitUnlocked"), 1);
}

// The slider runs relative to the default volume: position 1 stores 0.3, and dividing by the same
// default gives 1 again. Both directions must use the same constant or the slider would jump when
// its screen is reopened.
TEST_F(SaveManagerTest, MusicSliderMappingRoundTrips) {
    const float slider = 1.0f;
    SaveManager::SetMusicVolume(slider * SaveManager::defaultMusicValue);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("MusicVal"), 0.3f);
    EXPECT_FLOAT_EQ(SaveManager::GetMusicVolume() / SaveManager::defaultMusicValue, 1.0f);
}
