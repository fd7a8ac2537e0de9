/*
 * Runs a play session: game state, milestones, and the player's spawning, death, revival and
 * freezing. StartGame takes the spawn point from the saved milestone, which indexes `milestones`,
 * and finds or spawns the player. WireCharacter ties a new character's death to OnCharacterDead,
 * which keeps the body as oldPlayer and either schedules a scene reload or fails the level.
 * PlayerRevive then starts a routine that waits, disposes of that body and builds the next
 * character. StopCharacter and StopRigidbody take control from the player until MoveAgain gives it
 * back.
 */
#include "game/gameplay/GameController.h"
#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/TypeRegistry.h"
#include "engine/input/Input.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/scene/SceneManager.h"
#include "engine/serialize/Instantiate.h"
#include "game/core/SaveManager.h"
#include "game/core/SoundManager.h"
#include "game/gameplay/CheckPoint.h"
#include "game/gameplay/PlayerHandler.h"
#include "game/gameplay/character/CharacterRagdoll.h"
#include "game/gameplay/character/ThirdPersonCamera.h"
#include "game/gameplay/character/ThirdPersonController.h"
#include "game/gameplay/character/ThirdPersonInput.h"
#include "game/gameplay/character/ZiplineAction.h"
#include "game/mechanics/PlayerJetPackPowerUp.h"
#include "game/mechanics/Player_SpeedBooster_PowerUp.h"
#include "game/services/EventManager.h"
#include "game/ui/NotificationCanvas.h"
#include "game/ui/UIController.h"
#include "game/mechanics/PlayerPipeRaycast.h"
#include "game/services/AdsManager.h"

using namespace engine;

namespace game {

GameController::GameController() { respawnTimer = 4; }

void GameController::VisitFields(FieldVisitor& v) {
    GenericSingleton::VisitFields(v);
    v("OnReloadGame", OnReloadGame);
    v("onSpawn", onSpawn);
    v("MainCamera", MainCamera);
    v("PlayerCamera", PlayerCamera);
    v("MainMenuCamera", MainMenuCamera);
    v("MainMenuPlayer", MainMenuPlayer);
    v("playerTemplate", playerTemplate);
    v("spawnPoint", spawnPoint);
    v("spawnPointFirstTime", spawnPointFirstTime);
    v("milestones", milestones);
    v("respawnTimer", respawnTimer);
    v("destroyBodyAfterDead", destroyBodyAfterDead);
    v("props", props);
    v("powerups", powerups);
    v("liftParticle", liftParticle);
    v("jetpackEffect", jetpackEffect);
    v("LightGameplay", LightGameplay);
    v("ziplineHander", ziplineHander);
    v("CollidersToDisable", CollidersToDisable);
    v("MaximumHeight", MaximumHeight);
    v("GroundHeight", GroundHeight);
    v("rainEffect", rainEffect);
    v("dummyRain", dummyRain);
    v("Sun", Sun);
    v("snowEffect", snowEffect);
    v("dummySnow", dummySnow);
    v("windEffect", windEffect);
    v("defaultSkybox", defaultSkybox);
    v("weatherSkybox", weatherSkybox);
}

void GameController::OnCreate() { GenericSingleton::OnCreate(); }

// An ad freezes the player when it starts and frees them when it ends. OnDisable removes the same
// two handlers, so a disabled controller gets no ad events.
void GameController::OnEnable() {
    if (AdsManager* ads = AdsManager::Instance()) {
        ads->OnAdStarted.Add(this, &GameController::StopRigidbody);
        ads->OnAdEnded.Add(this, &GameController::MoveAgain);
    }
}

void GameController::OnDisable() {
    if (AdsManager* ads = AdsManager::Instance()) {
        ads->OnAdStarted.Remove(this, &GameController::StopRigidbody);
        ads->OnAdEnded.Remove(this, &GameController::MoveAgain);
    }
}

void GameController::OnStart() {
    for (auto& p : props)
        if (p) p->SetActive(false);
    // PreLoad passes straight on to LevelStart inside this call, so OnGameStart reaches only those
    // who subscribed before this OnStart.
    currentState = GameState::PreLoad;
    CheckStateOfGame();
    PowerupsToggle();
    // The listener captures `this`, so the token is kept for OnDestroy to remove it before the
    // object goes.
    sceneLoadedToken_ = SceneManager::SceneLoaded().AddListener([this](Scene*) { OnLevelFinishedLoading(); }, this);
}

void GameController::OnDestroy() {
    if (sceneLoadedToken_) SceneManager::SceneLoaded().RemoveListener(sceneLoadedToken_);
}

// ---------------------------------------------------------------- state machine

void GameController::CheckStateOfGame() {
    // Runs the entry action of currentState. PreLoad has none of its own: it advances the state
    // and calls this method again.
    switch (currentState) {
        case GameState::PreLoad:
            currentState = GameState::LevelStart;
            CheckStateOfGame();
            break;
        case GameState::LevelStart:
            if (OnGameStart.HasSubscribers()) OnGameStart.Invoke();
            break;
        case GameState::LevelComplete:
            Invoke(&GameController::StartLevelCopmleteActionsAfterDelay, 0.0f);
            break;
        case GameState::LevelFail:
            // The fail screen comes 0.6 s after the state change, which leaves a moment to see the
            // death.
            Invoke(&GameController::StartLevelFailActionsAfterDelay, 0.6f);
            break;
        case GameState::GamePause:
            break;
    }
}

void GameController::StartLevelCopmleteActionsAfterDelay() {
    if (UIController* ui = UIController::Instance()) ui->LevelCompleteVisualization();
}

void GameController::StartLevelFailActionsAfterDelay() {
    if (UIController* ui = UIController::Instance()) ui->LevelFailVisualization();
}

void GameController::ChangeGameState(GameState s) {
    currentState = s;
    CheckStateOfGame();
}

void GameController::LevelComplete() {
    // Completion counts once: a second call neither raises OnLevelComplete nor opens the screen
    // again.
    if (isGameOver) return;
    isGameOver = true;
    OnLevelComplete.Invoke();
    ChangeGameState(GameState::LevelComplete);
}

void GameController::LevelFail() { ChangeGameState(GameState::LevelFail); }

// ---------------------------------------------------------------- game start

void GameController::StartGame() {
    for (auto& p : props)
        if (p) p->SetActive(true);
    // Hiding the milestones first leaves only the next one showing after EnableCurrentMilestone:
    // with milestone 2 saved, that is milestones[3].
    for (auto& m : milestones)
        if (m) m->gameObject->SetActive(false);
    EnableCurrentMilestone();
    if (SaveManager::GetMilestone() >= 2) DisableLiftParticle();

    if (MainMenuCamera) MainMenuCamera->SetActive(false);
    if (PlayerCamera) PlayerCamera->gameObject->SetActive(true);
    if (MainMenuPlayer) MainMenuPlayer->SetActive(false);
    if (UIController* ui = UIController::Instance()) ui->IsMainMenu = false;

    // Zero or unset means the game has not been started before. That branch uses its own spawn
    // point and camera move, and sets the flag so that later starts resume from the saved
    // milestone.
    if (Prefs::GetInt("IsFirstTime") != 0) {
        if (NotificationCanvas* nc = NotificationCanvas::Instance()) nc->DisableLoadingScreen(nullptr, 0.5f);
        int m = SaveManager::GetMilestone();
        // A saved number outside the list gives an empty spawn point, and FindPlayer then spawns
        // nobody.
        spawnPoint = (m >= 0 && m < static_cast<int>(milestones.size())) ? milestones[m] : Ref<Transform>();
        CheckPoint* cp = nullptr;
        if (spawnPoint)
            if (auto* data = spawnPoint->GetComponent<SaveCheckPointData>()) cp = data->checkPointData.Get();
        if (cp && cp->checkPointParticle) cp->checkPointParticle->SetActive(false);
        FindPlayer();
        if (PlayerCamera) PlayerCamera->currentState.defaultDistance = 2.5f;
        if (cp) {
            // FindPlayer marks the checkpoint only when the player is already in the scene, so
            // this covers a freshly spawned one. The mark keeps the checkpoint silent when the
            // player appears on it.
            cp->IsFirstTime = true;
            currentWeather = cp->weather;
            UpdateWeather(currentWeather);
        }
        StartMilestone();
        StepCount = 0;
        Prefs::SetInt("IsGameplay", 0);
    } else {
        Prefs::SetInt("IsFirstTime", 1);
        spawnPoint = spawnPointFirstTime;
        FindPlayer();
        StartMilestone();
        StepCount = 0;
        Prefs::SetInt("IsGameplay", 0);
        StartRoutine(CameraLerpInitial());
        if (NotificationCanvas* nc = NotificationCanvas::Instance()) nc->DisableLoadingScreen(nullptr, 0.5f);
    }
}

Routine GameController::CameraLerpInitial() {
    co_await Seconds(0.01f);
    // Read after the wait, so a reference filled in meanwhile is still picked up.
    if (thirdPersonInputRef) thirdPersonInputRef->ChangeCameraStateWithLerp("FirstTime");
}

// ---------------------------------------------------------------- milestones

void GameController::EnableCurrentMilestone() {
    int m = SaveManager::GetMilestone();
    // The saved number is the milestone reached, so the one to show is the next. With five
    // milestones and 4 saved, 5 is past the end and nothing is switched on.
    if (m + 1 < static_cast<int>(milestones.size()) && m + 1 >= 0 && milestones[m + 1])
        milestones[m + 1]->gameObject->SetActive(true);
}

void GameController::UpdateMilestone(int m) {
    SaveManager::SetMilestone(m);
    EnableCurrentMilestone();
}

void GameController::StartMilestone() {
    int m = SaveManager::GetMilestone();
    if (EventManager::Instance()) {
        EventManager::Instance()->SendDesignEvent("Gameplay:", fmt::format("Milestone{0}:Started", m));
        if (EventManager::Instance())
            EventManager::Instance()->SendProgressionEvent(ProgressionStatus::Start, fmt::format("Milestone{0}", m));
    }
    // Without this stop, two timers could both add to milestoneTime and it would run at double
    // speed.
    StopRoutine(milestoneTimerRoutine);
    milestoneTimerRoutine = StartRoutine(MilestoneTimer());
}

// Sums frame times from zero and has no end of its own; it runs until StopRoutine, and
// milestoneTime then keeps its last value.
Routine GameController::MilestoneTimer() {
    milestoneTime = 0;
    for (;;) {
        milestoneTime += Time::DeltaTime();
        co_await NextFrame();
    }
}

// Reports the milestone that is still saved, so call it before UpdateMilestone stores the new
// number.
void GameController::EndMilestone() {
    int m = SaveManager::GetMilestone();
    if (EventManager::Instance()) {
        EventManager::Instance()->SendDesignEvent("Gameplay:", fmt::format("Milestone{0}:Completed", m));
        if (EventManager::Instance())
            EventManager::Instance()->SendProgressionEvent(ProgressionStatus::Complete, fmt::format("Milestone{0}", m));
    }
    if (milestoneTimerRoutine) StopRoutine(milestoneTimerRoutine);
}

// Returns null and logs an error once the last milestone is saved, so callers must test the
// result.
Transform* GameController::GetNextMilestone() {
    int m = SaveManager::GetMilestone();
    if (m + 1 < static_cast<int>(milestones.size())) return milestones[m + 1].Get();
    Log::Error("There are no Next Milestone");
    return nullptr;
}

// ---------------------------------------------------------------- heights

static int HeightAbove(const Transform* t, const Transform* ground) {
    // Rounded to whole units and never negative: 12.6 above a ground at 2 gives 11, and a point
    // below the ground gives 0.
    int h = math::RoundToInt(t->Position().y - ground->Position().y);
    return h < 0 ? 0 : h;
}

int GameController::GetCurrentHeight() const {
    if (!currentPlayer || !GroundHeight) return 0;
    return HeightAbove(currentPlayer->transform, GroundHeight.Get());
}

int GameController::GetMaxHeight() const {
    if (!MaximumHeight || !GroundHeight) return 0;
    return HeightAbove(MaximumHeight.Get(), GroundHeight.Get());
}

int GameController::GetPreviousHeight() const { return SaveManager::GetPreviousHeight(); }
// Stores the height at the time of the call, which is 0 when there is no player or no ground
// reference.
void GameController::SetPreviousHeight() { SaveManager::SetPreviousHeight(GetCurrentHeight()); }

void GameController::PowerupsToggle() {
    bool on = SaveManager::CanActivatePowerups();
    for (auto& p : powerups)
        if (p) p->SetActive(on);
}

void GameController::SkipMilestoneShortcut() {
    if (currentPlayer)
        if (auto* jet = currentPlayer->GetComponent<PlayerJetPackPowerUp>()) jet->Teleportation(true);
}

void GameController::MoveToCurrentMilestone() {
    if (currentPlayer)
        if (auto* jet = currentPlayer->GetComponent<PlayerJetPackPowerUp>()) jet->Teleportation(false);
}

void GameController::SprintCalling() {
    // Calls alternate between starting and stopping the sprint, as the flag flips before it is
    // passed on.
    callingSprint = !callingSprint;
    if (currentPlayer)
        if (auto* booster = currentPlayer->GetComponent<Player_SpeedBooster_PowerUp>()) booster->Sprint(callingSprint);
}

void GameController::DisableLiftParticle() {
    if (liftParticle) liftParticle->SetActive(false);
}

// ---------------------------------------------------------------- scene reload

void GameController::ResetScene() {
    if (oldPlayer) DestroyPlayerComponents(oldPlayer.Get());
    SceneManager::ReloadActive();
    if (oldPlayer && destroyBodyAfterDead) Object::Destroy(oldPlayer.Get());
}

void GameController::RetryCurrentLevel() { SceneManager::ReloadActive(); }

void GameController::ShowCursor(bool visible) { Input::SetCursorVisible(visible); }

// 0 free, 1 locked, 2 confined to the window.
void GameController::LockCursor(int lockMode) {
    // Checked before the cast, because a cast would accept an int that matches none of the three
    // modes.
    if (lockMode < 0 || lockMode > 2) {
        Log::Warning("KX >> Unknown cursor lock mode {}", lockMode);
        return;
    }
    Input::SetCursorLockMode(static_cast<CursorLockMode>(lockMode));
}

// ---------------------------------------------------------------- player lifecycle

void GameController::WireCharacter(GameObject* go) {
    // The routines and methods that instantiate a character pass it through here, so that the
    // fields point to the new body and its death is heard.
    currentPlayer = go;
    currentController = go->GetComponent<ThirdPersonController>();
    player = go->GetComponent<PlayerHandler>();
    if (player) player->SetShadow(LightGameplay.Get());
    if (currentController) currentController->onDead.Add(this, &GameController::OnCharacterDead);
}

void GameController::DisposeOldBody() {
    // Acts on oldPlayer, the body left by the last death, and not on currentPlayer. If bodies are
    // to stay, it only loses its components and remains visible.
    if (oldPlayer && destroyBodyAfterDead) Object::Destroy(oldPlayer.Get());
    else if (oldPlayer) DestroyPlayerComponents(oldPlayer.Get());
}

void GameController::DestroyPlayerComponents(GameObject* target) {
    if (!target) return;
    // Colliders and animators are behaviours here too, so they go with the scripts; the
    // renderers stay, leaving a lifeless body in the world.
    for (Behaviour* b : target->GetComponentsInChildren<Behaviour>(true))
        if (!dynamic_cast<engine::Renderer*>(b)) Object::Destroy(b);
    if (auto* rb = target->GetComponent<Rigidbody>()) Object::Destroy(rb);
}

void GameController::FindPlayer() {
    // A controller already in the scene is adopted and nothing is spawned. Otherwise a character
    // is made only if there is no current player and both the template and spawnPoint are set, so
    // callers set spawnPoint first.
    if (auto* existing = Engine::Current().FindObjectOfType<ThirdPersonController>()) {
        currentPlayer = existing->gameObject;
        currentController = existing;
        existing->onDead.Add(this, &GameController::OnCharacterDead);
        if (spawnPoint)
            if (auto* data = spawnPoint->GetComponent<SaveCheckPointData>())
                if (data->checkPointData) data->checkPointData->IsFirstTime = true;
        return;
    }
    if (!currentPlayer && playerTemplate && spawnPoint) SpawnAtPoint(spawnPoint.Get());
}

void GameController::SpawnAtPoint(Transform* target) {
    if (!playerTemplate || !target) return;
    DisposeOldBody();
    GameObject* go = engine::Instantiate(playerTemplate.Get(), target->Position(), target->Rotation());
    // A failed instantiation raises no events and leaves currentPlayer as it was, though the old
    // body has been disposed of by then.
    if (!go) return;
    // Wired before the events, so that their subscribers already find the new character in
    // currentPlayer.
    WireCharacter(go);
    OnReloadGame.Invoke();
    onSpawn.Invoke();
}

// Like SpawnAtPoint, but with the caller's template and at spawnPoint, and it raises OnReloadGame
// without onSpawn.
void GameController::SpawnPlayer(GameObject* templ) {
    if (!templ || !spawnPoint) return;
    DisposeOldBody();
    GameObject* go = engine::Instantiate(templ, spawnPoint->Position(), spawnPoint->Rotation());
    if (!go) return;
    WireCharacter(go);
    OnReloadGame.Invoke();
}

void GameController::SpawnFromCurrentMilestone() {
    int m = SaveManager::GetMilestone();
    if (!currentPlayer || m < 0 || m >= static_cast<int>(milestones.size()) || !milestones[m]) return;
    // Moves the living character without a respawn; its rotation stays as it is.
    currentPlayer->transform->SetPosition(milestones[m]->Position());
}

void GameController::OnLevelFinishedLoading() {
    FindPlayer();
    if (currentController && currentController->currentHealth <= 0) OnReloadGame.Invoke();
}

void GameController::OnCharacterDead(GameObject* dead) {
    // Stored first because the later steps, reload or revive, take the body to dispose of from
    // oldPlayer.
    oldPlayer = dead;
    if (SoundManager* sm = SoundManager::Instance()) {
        // Stopping comes before the death sound; in the other order it would cut that sound off.
        sm->StopEffect();
        if (sm->Sounds) sm->PlayEffect(sm->Sounds->DeathSound.Get());
    }
    // Without a template no new character can be built, so the scene is reloaded after
    // respawnTimer. With one, the level fails and the body waits for PlayerRevive.
    if (!playerTemplate) {
        Invoke(&GameController::ResetScene, respawnTimer);
        return;
    }
    ChangeGameState(GameState::LevelFail);
}

void GameController::PlayerRevive(bool isSpawnLastPosition) {
    Transform* point = nullptr;
    int m = SaveManager::GetMilestone();
    auto milestoneAt = [this](int i) -> Transform* {
        return (i >= 0 && i < static_cast<int>(milestones.size())) ? milestones[i].Get() : nullptr;
    };
    if (isSpawnLastPosition) {
        // The last safe position is the pipe probe's; without a probe, the milestone's spawn.
        // A spike death removes the controller when its animation ends, long before a revive
        // can be bought, but the body still carries its probe and so the place to come back to.
        PlayerPipeRaycast* probe = currentController ? currentController->GetComponent<PlayerPipeRaycast>() : nullptr;
        if (!probe && oldPlayer) probe = oldPlayer->GetComponent<PlayerPipeRaycast>();
        if (probe) {
            StartRoutine(RespawnOnLastPostion(probe->GetLastPipePosition()));
            return;
        }
        point = milestoneAt(m);
    } else {
        // IsRestart set to 1 sends the player back to the first milestone, any other value to the
        // saved one. An index outside the list gives null, and RespawnRoutine then ends after its
        // wait without spawning.
        point = Prefs::GetInt("IsRestart") == 1 ? milestoneAt(0) : milestoneAt(m);
    }
    StartRoutine(RespawnRoutine(point));
}

Routine GameController::RespawnRoutine(Transform* pointRaw) {
    Ref<Transform> point(pointRaw);
    // Kept in the field because the steps after the waits read the point from there.
    spawnPoint = point;
    OnPlayerRevived.Invoke();
    CheckPoint* cp = nullptr;
    if (point) {
        if (auto* data = point->GetComponent<SaveCheckPointData>()) cp = data->checkPointData.Get();
        // Switched off as an object, yet its position and rotation are still read for the spawn
        // below.
        point->gameObject->SetActive(false);
        if (cp && cp->checkPointParticle) cp->checkPointParticle->SetActive(false);
    }
    Ref<CheckPoint> cpRef(cp);
    co_await Seconds(respawnTimer);
    // Tested again after each wait, since the template or the point may be gone by then.
    if (!playerTemplate || !spawnPoint) co_return;
    DisposeOldBody();
    // The new character is built at the end of the frame in which the old body was disposed of,
    // not in the same step.
    co_await EndOfFrame();
    if (!playerTemplate || !spawnPoint) co_return;
    GameObject* go = engine::Instantiate(playerTemplate.Get(), spawnPoint->Position(), spawnPoint->Rotation());
    if (!go) co_return;
    WireCharacter(go);
    if (auto* zip = go->GetComponentInChildren<ZiplineAction>(true)) zip->IsZiplineExited = false;
    if (auto* data = spawnPoint->GetComponent<SaveCheckPointData>())
        if (CheckPoint* c = data->checkPointData.Get()) {
            // Marks the checkpoint as a starting place, so touching it on respawn plays no effect,
            // and then brings back the weather of its stretch.
            c->IsFirstTime = true;
            currentWeather = c->weather;
            UpdateWeather(currentWeather);
        }
    OnReloadGame.Invoke();
    onSpawn.Invoke();
}

// Respawns at a bare position instead of a milestone: spawnPoint and the weather stay as they are,
// and the character starts with no rotation.
Routine GameController::RespawnOnLastPostion(Vector3 position) {
    OnPlayerRevived.Invoke();
    co_await Seconds(respawnTimer);
    if (!playerTemplate) co_return;
    DisposeOldBody();
    co_await EndOfFrame();
    if (!playerTemplate) co_return;
    GameObject* go = engine::Instantiate(playerTemplate.Get(), position, math::Identity());
    if (!go) co_return;
    WireCharacter(go);
    if (auto* zip = go->GetComponentInChildren<ZiplineAction>(true)) zip->IsZiplineExited = false;
    OnReloadGame.Invoke();
    onSpawn.Invoke();
}

static bool RidingZipline(PlayerHandler* p) { return p->zipLine && p->zipLine->IsRiding(); }

void GameController::StopCharacter() {
    if (!player || !currentController) return;
    ThirdPersonController* cc = currentController.Get();
    colliderOffset = cc->capsuleOffset;
    cc->capsuleOffset = {0, 0.5f, 0};
    cc->StopCharacter();
    // ActionState 1, like CanControl false below, lasts until MoveAgain sets it back.
    if (Animator* an = cc->GetAnimator()) an->SetInteger("ActionState", 1);
    cc->UpdateAnimator();
    cc->ResetInputAnimatorParameters();
    player->CanControl = false;
}

void GameController::StopRigidbody() {
    if (!player) return;
    // A climbing or zipline-riding player is left alone, as freezing would break off the move.
    // MoveAgain makes the same test.
    if (player->IsClimbing || RidingZipline(player.Get())) return;
    StopCharacter();
    if (currentController)
        if (Rigidbody* rb = currentController->GetRigidbody()) rb->SetConstraints(RigidbodyConstraints::FreezeAll);
}

void GameController::MoveAgain() {
    if (!player) return;
    ThirdPersonController* cc = currentController.Get();
    if (player->IsClimbing || RidingZipline(player.Get())) {
        // Nothing was frozen in this case, so the player gets a stamina change of a quarter of the
        // maximum instead, cut to a whole number: 150 gives 37.
        if (cc) cc->ChangeStamina(static_cast<int>(cc->maxStamina / 4.0f));
        return;
    }
    if (cc) {
        if (Rigidbody* rb = cc->GetRigidbody()) {
            rb->SetConstraints(RigidbodyConstraints::None);
            // This last call decides the result: the body can move again, but physics cannot tip
            // it over.
            rb->SetConstraints(RigidbodyConstraints::FreezeRotation);
        }
        // Puts the mesh back on the character's origin, dropping any offset it has from its
        // parent.
        if (player->playerMesh) player->playerMesh->transform->SetLocalPosition({0, 0, 0});
        cc->capsuleOffset = colliderOffset;
        if (Animator* an = cc->GetAnimator()) an->SetInteger("ActionState", 0);
        cc->UpdateAnimatorParameters();
    }
    player->CanControl = true;
}

// Switches the colliders of the objects below `parent`; a collider on `parent` itself keeps its
// state.
void GameController::FlagAllChildColliders(GameObject* parent, bool flag) {
    if (!parent) return;
    for (Collider* c : parent->GetComponentsInChildren<Collider>(true))
        if (c->gameObject != parent) c->SetEnabled(flag);
}

// The weather operations are in game/environment/GameControllerWeather.cpp.

ENGINE_REGISTER_TYPE(GameController)
    .Method("SkipMilestoneShortcut", &GameController::SkipMilestoneShortcut)
    .Method("MoveToCurrentMilestone", &GameController::MoveToCurrentMilestone)
    .Method("SprintCalling", &GameController::SprintCalling)
    .Method("StartGame", &GameController::StartGame)
    .Method("LevelComplete", &GameController::LevelComplete)
    .Method("LevelFail", &GameController::LevelFail)
    .Method("ResetScene", &GameController::ResetScene)
    .Method("RetryCurrentLevel", &GameController::RetryCurrentLevel)
    .Method("StopRigidbody", &GameController::StopRigidbody)
    .Method("StopCharacter", &GameController::StopCharacter)
    .Method("MoveAgain", &GameController::MoveAgain)
    .Method("ShowCursor", &GameController::ShowCursor)
    .Method("LockCursor", &GameController::LockCursor);

}  // namespace game
