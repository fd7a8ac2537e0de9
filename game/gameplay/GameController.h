/*
 * Declares one scene-wide object that other gameplay code reaches through Instance(), as
 * PlayerHandler does, testing the result for null first. It gathers references to the scene, the
 * current player and the camera in public fields, next to the operations that act on them. Control
 * comes in through the lifecycle overrides, through direct calls such as StartGame or
 * SetPreviousHeight, and through routines that can spread their work over several frames. Results
 * go out through the Event members, so listeners need no link back to the caller. Since the fields
 * are public, code outside the class can change this shared state directly.
 */
#pragma once
// GameController: runs play in the game scene — the game-state machine, StartGame,
// milestones and their timer, heights, and the player's spawn, death, revive and freeze.
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "game/core/GenericSingleton.h"
#include "game/environment/WeatherType.h"
#include "game/gameplay/GameState.h"
#include <vector>

namespace engine {
class Camera;
class Collider;
class Material;
}  // namespace engine

namespace game {

// Forward declarations are enough here because the class holds these types only through Ref and
// raw pointers. A source file that uses their members must include their own headers, as
// PlayerHandler.cpp does.
class PlayerHandler;
class ThirdPersonController;
class ThirdPersonInput;
class ThirdPersonCamera;

class GameController : public GenericSingleton<GameController> {
    ENGINE_COMPONENT(GameController)

public:
    GameController();

    // Being public, this can be assigned without going through ChangeGameState, and such a write
    // runs none of that method's code.
    GameState currentState = GameState::PreLoad;
    engine::Event<> OnLevelComplete, OnGameStart, OnPlayerRevived;
    engine::Event<> OnReloadGame, onSpawn;  // listeners wired in the scene
    engine::Event<bool> CanStopDetection;

    engine::Ref<engine::Camera> MainCamera;
    engine::Ref<ThirdPersonCamera> PlayerCamera;
    engine::Ref<engine::GameObject> MainMenuCamera, MainMenuPlayer;
    // PlayerHandler::PogoStickEnd goes through this reference to blend the camera back to
    // "Default"; when it is empty, that step is skipped.
    engine::Ref<ThirdPersonInput> thirdPersonInputRef;
    engine::Ref<engine::GameObject> playerTemplate;
    engine::Ref<engine::Transform> spawnPoint;
    engine::Ref<engine::Transform> spawnPointFirstTime;
    std::vector<engine::Ref<engine::Transform>> milestones;
    float respawnTimer = 4;
    bool destroyBodyAfterDead = false;
    engine::Ref<engine::GameObject> currentPlayer;
    engine::Ref<ThirdPersonController> currentController;
    engine::Ref<PlayerHandler> player;
    engine::Ref<engine::GameObject> oldPlayer;
    bool isGameOver = false;
    std::vector<engine::Ref<engine::GameObject>> props;
    std::vector<engine::Ref<engine::GameObject>> powerups;
    engine::Ref<engine::GameObject> liftParticle;
    engine::Ref<engine::GameObject> jetpackEffect;
    engine::Ref<engine::GameObject> LightGameplay;
    engine::Ref<engine::GameObject> ziplineHander;
    // PlayerHandler moves the whole GameObject of each collider listed here to another layer when
    // a ladder is entered or left. Empty entries are skipped, so the list may have gaps.
    std::vector<engine::Ref<engine::Collider>> CollidersToDisable;
    engine::Ref<engine::Transform> MaximumHeight, GroundHeight;
    int StepCount = 0;
    float milestoneTime = 0;
    engine::RoutineHandle milestoneTimerRoutine;
    WeatherType currentWeather = WeatherType::Sunny;
    int count = 0;
    bool callingSprint = false;
    engine::Vector3 colliderOffset{0.0f};
    engine::Ref<engine::GameObject> rainEffect, dummyRain, Sun, snowEffect, dummySnow, windEffect;
    engine::Ref<engine::Material> defaultSkybox, weatherSkybox;

    void VisitFields(engine::FieldVisitor& v) override;
    void OnCreate() override;
    void OnEnable() override;
    void OnStart() override;
    void OnDisable() override;
    void OnDestroy() override;

    // ---- play ----
    void StartGame();
    void EnableCurrentMilestone();
    void UpdateMilestone(int m);
    void StartMilestone();
    void EndMilestone();
    engine::Transform* GetNextMilestone();
    int GetCurrentHeight() const;
    int GetMaxHeight() const;
    int GetPreviousHeight() const;
    // FallWatch calls this once the player has been in the air for 1.5 seconds outside a jetpack
    // or pogo ride, just before it asks for the ragdoll.
    void SetPreviousHeight();
    void PowerupsToggle();
    void DisableLiftParticle();
    // Shortcuts for the scene: the player's jetpack teleports to the next milestone's start
    // or back to the current one; SprintCalling flips callingSprint into the speed booster.
    void SkipMilestoneShortcut();
    void MoveToCurrentMilestone();
    void SprintCalling();
    void ChangeGameState(GameState s);
    // Returns a copy, so a caller that keeps the value will not see later changes of state.
    GameState GetCurrentState() const { return currentState; }
    void LevelComplete();
    void LevelFail();
    void ResetScene();
    void RetryCurrentLevel();
    void ShowCursor(bool visible);
    void LockCursor(int lockMode);
    // Gives the controller component, not the currentPlayer object or the PlayerHandler in player.
    // The pointer is borrowed and can be null, so test it before use.
    ThirdPersonController* CurrentPlayer() const { return currentController.Get(); }

    // ---- player lifecycle ----
    void FindPlayer();
    void SpawnAtPoint(engine::Transform* target);
    void SpawnPlayer(engine::GameObject* templ);
    void SpawnFromCurrentMilestone();
    void OnCharacterDead(engine::GameObject* dead);
    void PlayerRevive(bool isSpawnLastPosition);
    void DestroyPlayerComponents(engine::GameObject* target);
    void StopRigidbody();
    void StopCharacter();
    void MoveAgain();
    void FlagAllChildColliders(engine::GameObject* parent, bool flag);
    // Only stores the reference; the player does not move until something spawns at that point.
    void SetSpawnPoint(engine::Transform* t) { spawnPoint = t; }
    void SetPlayerTemplate(engine::GameObject* t) { playerTemplate = t; }

    // ---- weather (the environment's operations; see the weather module) ----
    void UpdateWeather(WeatherType weather);
    // The two overloads differ by argument: without one the flag is read, with a bool it is set.
    bool CurrentWeatherFlag() const;
    void CurrentWeatherFlag(bool value);
    void RainStart();
    void EndRain();
    void StartSnow();
    void EndSnow();
    void StartWind();
    void EndWind();
    void PlayRainBG();
    void AdjustRain();
    void PlayEnvVO();

    // Steps run by timed calls.
    void StartLevelCopmleteActionsAfterDelay();
    void StartLevelFailActionsAfterDelay();

private:
    void CheckStateOfGame();
    void OnLevelFinishedLoading();
    void WireCharacter(engine::GameObject* go);
    void DisposeOldBody();
    engine::Routine MilestoneTimer();
    engine::Routine CameraLerpInitial();
    engine::Routine RespawnRoutine(engine::Transform* point);
    // The position is taken by value because a coroutine keeps its own copy of such a parameter
    // across suspensions; a reference could dangle once the caller returned. RespawnRoutine above
    // copies only the pointer, so its Transform must outlive the wait.
    engine::Routine RespawnOnLastPostion(engine::Vector3 position);
    uint64_t sceneLoadedToken_ = 0;
};

}  // namespace game
