/*
 * Leads the user through the consent client's dialogue and turns the outcome into one number for
 * the subscribers. The start of the scene object sends an update request; its answer either gives
 * a result at once or leads on to loading and showing a form, whose dismissal gives it.
 * Completions reach the manager through a shared guard and leave their results in atomics, which
 * OnFrame empties. Withdrawal shows a form first and then joins the same chain.
 */
#include "game/services/UMPConsentManager.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/TypeRegistry.h"
#include "game/core/BuildSettings.h"
#include "game/core/SaveManager.h"

namespace game {

using namespace sdk::consent;
namespace Log = engine::Log;

void UMPConsentManager::VisitFields(engine::FieldVisitor& v) {
    Behaviour::VisitFields(v);
    v("testDeviceIds", testDeviceIds);
}

void UMPConsentManager::OnCreate() {
    // A duplicate returns before it fills its guard, so a completion wrapped by it would find no
    // manager and do nothing.
    if (Instance && Instance.Get() != this) {
        engine::Object::Destroy(gameObject);
        return;
    }
    engine::Engine::Current().DontDestroyOnLoad(gameObject);
    Instance = engine::Ref<UMPConsentManager>(this);
    std::lock_guard lock(guard_->mutex);
    guard_->self = this;
}

void UMPConsentManager::OnStart() {
    if (Instance.Get() != this) return;  // a duplicate on its way out
    GetConsent();
}

// Takes the mutex that a completion holds while it runs, so destruction waits for one in progress;
// later ones find `self` null and return.
void UMPConsentManager::OnDestroy() {
    std::lock_guard lock(guard_->mutex);
    guard_->self = nullptr;
}

// The handler shares ownership of the guard, not of the manager, so the mutex still exists when
// the client answers after the manager is gone.
CompletionHandler UMPConsentManager::Guarded(void (UMPConsentManager::*m)(const FormError*)) {
    return [g = guard_, m](const FormError* error) {
        std::lock_guard lock(g->mutex);
        if (g->self) (g->self->*m)(error);
    };
}

int UMPConsentManager::CurrentStatus() { return static_cast<int>(ConsentInformation::Instance().GetConsentStatus()); }

// Returns a second owner of the form, so the caller's copy stays valid if a later load replaces
// the member.
std::shared_ptr<sdk::consent::ConsentForm> UMPConsentManager::LoadedForm() const {
    std::lock_guard lock(formMutex_);
    return _consentForm;
}

// The value must be written before the flag: a frame step that sees the flag then also finds the
// value.
void UMPConsentManager::SetResult(int value) {
    _consentValue = value;
    canInvokeCallback = true;
}

void UMPConsentManager::GetConsent() {
    Log::Info("KX >> GetConsent");
    RequestParameters request;
    request.tagForUnderAgeOfConsent = false;
    request.debugSettings.debugGeography = DebugGeography::EEA;
    request.debugSettings.testDeviceHashedIds = testDeviceIds;
    request.privacyPolicyUrl = BuildSettings::Get().privacyPolicyUrl;
    ConsentInformation::Instance().Update(std::move(request), Guarded(&UMPConsentManager::OnConsentInfoUpdated));
}

void UMPConsentManager::OnConsentInfoUpdated(const FormError* error) {
    Log::Info("OnConsentInfoUpdated");
    if (error) {
        Log::Error("KX >> OnConsentInfoUpdated, error: {}", error->message);
        SetResult(0);
        return;
    }
    const int status = CurrentStatus();
    Log::Info("KX >> OnConsentInfoUpdated, status: {}", StatusName(status));
    // Status 1 or 3 needs no form. If ads may be requested, both are reported as 3, so even a 1
    // goes out as 3; otherwise the status goes out unchanged.
    if (status != 0 && status != 2) {
        SetResult(ConsentInformation::Instance().CanRequestAds() ? 3 : status);
        return;
    }
    // The save store belongs to the main thread: the flag is written by the next frame step.
    gdprAreaPending_ = true;
    // With a form to load, no result is set yet: OnLoadFormCallback continues from here. Without
    // one the result is 0, also when the status was 2.
    if (ConsentInformation::Instance().IsConsentFormAvailable()) {
        LoadConsentForm();
        return;
    }
    SetResult(0);
}

void UMPConsentManager::LoadConsentForm() {
    Log::Info("KX >> LoadConsentForm");
    // Written out instead of using Guarded because this completion carries the form as well as the
    // error.
    ConsentForm::Load([g = guard_](std::shared_ptr<sdk::consent::ConsentForm> form, const FormError* error) {
        std::lock_guard lock(g->mutex);
        if (g->self) g->self->OnLoadFormCallback(std::move(form), error);
    });
}

void UMPConsentManager::OnLoadFormCallback(std::shared_ptr<sdk::consent::ConsentForm> form, const FormError* error) {
    Log::Info("KX >> OnLoadFormCallback");
    if (error) {
        Log::Error("KX >> OnLoadFormCallback errorCode : {}, message : {}", error->code, error->message);
        SetResult(0);
        return;
    }
    {
        // The form is copied, not moved, since it is still needed below. The lock ends with this
        // block, before the client is called again.
        std::lock_guard lock(formMutex_);
        _consentForm = form;
    }
    const int status = CurrentStatus();
    if (status == 2 && form) {
        form->Show(Guarded(&UMPConsentManager::OnFormDismissed));
        return;
    }
    // Withdrawal arrives here with consent still obtained, so the privacy options are shown in
    // place of the form just loaded.
    if (status == 3) {
        ConsentForm::ShowPrivacyOptionsForm(Guarded(&UMPConsentManager::OnPrivacyFormDismissed));
        return;
    }
    SetResult(status);
}

void UMPConsentManager::OnFormDismissed(const FormError* error) {
    Log::Info("KX >> OnFormDismissed");
    if (error) {
        Log::Error("KX >> OnFormDismissed errorCode : {}, message : {}", error->code, error->message);
        SetResult(0);
        return;
    }
    SetResult(CurrentStatus());
}

void UMPConsentManager::OnPrivacyFormDismissed(const FormError* error) {
    Log::Info("KX >> OnPrivacyFormDismissed");
    if (error) {
        Log::Error("KX >> OnPrivacyFormDismissed errorCode : {}, message : {}", error->code, error->message);
        return;
    }
    SetResult(CurrentStatus());
}

void UMPConsentManager::OnFrame() {
    // Handled apart from the result, so the area is saved even while a form is still open.
    if (gdprAreaPending_.exchange(false)) SaveManager::SaveGDPRArea(1);
    if (!canInvokeCallback.exchange(false)) return;
    // Taking the value resets it to -1, so a result is reported once at most. If SetResult(3)
    // falls between the two exchanges, this frame reports 3 and the next finds the flag set but
    // the value -1, and stays silent.
    const int value = _consentValue.exchange(-1);
    if (value != -1 && consentCallback.HasSubscribers()) consentCallback.Invoke(value);
}

// ---------------------------------------------------------------- withdrawal

void UMPConsentManager::WihtdrawConsent() {
    Log::Info("KX >> WihtdrawConsent: the consent information is reset");
    ConsentInformation::Instance().Reset();
}

// With status 3 the given callback replaces all the subscribers and hears the outcome from a later
// OnFrame. With another status it is called before this method returns, and the subscribers stay.
void UMPConsentManager::WihtdrawConsent(ConsentCallback _consentUpdatedCallback) {
    const int status = CurrentStatus();
    Log::Info("KX >> WihtdrawConsent, status : {}", StatusName(status));
    if (status == 3) {
        consentCallback.Clear();
        if (_consentUpdatedCallback) consentCallback.AddListener(_consentUpdatedCallback);
        ConsentForm::LoadAndShowConsentFormIfRequired(Guarded(&UMPConsentManager::OnWithdrawFormDismissed));
        return;
    }
    Log::Info("KX >> consent not provided, no need to revoke.");
    if (_consentUpdatedCallback) _consentUpdatedCallback(_consentValue.load());
}

void UMPConsentManager::OnWithdrawFormDismissed(const FormError* error) {
    Log::Info("KX >> OnWithdrawFormDismissed");
    if (error) {
        Log::Error("KX >> OnWithdrawFormDismissed errorCode : {}, message : {}", error->code, error->message);
        return;
    }
    if (ConsentInformation::Instance().IsConsentFormAvailable()) LoadConsentForm();
    else ConsentForm::ShowPrivacyOptionsForm(Guarded(&UMPConsentManager::OnPrivacyFormDismissed));
}

// The cast picks the overload without parameters; the bare name would be ambiguous.
ENGINE_REGISTER_TYPE(UMPConsentManager)
    .Method("GetConsent", &UMPConsentManager::GetConsent)
    .Method("WihtdrawConsent", static_cast<void (UMPConsentManager::*)()>(&UMPConsentManager::WihtdrawConsent));

}  // namespace game
