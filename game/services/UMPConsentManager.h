#pragma once
// UMPConsentManager: asks the consent client, when the start-up scene starts, whether the
// user must consent to personalised adverts and analytics, shows the consent form when
// the client says so, and reports one consent status (0 unknown, 1 not required,
// 2 required, 3 obtained) to the subscribers of `consentCallback`. The client calls back
// on its own thread: those callbacks only record the result, which the per-frame step
// reports on the main thread. Offers withdrawal and the privacy-options form for later.
#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "sdk/consent/ConsentForm.h"
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace game {

class UMPConsentManager : public engine::Behaviour {
    ENGINE_COMPONENT(UMPConsentManager)

public:
    using ConsentCallback = std::function<void(int)>;

    static inline engine::Ref<UMPConsentManager> Instance;
    // Receivers of the consent status, class-wide (they stay across scenes).
    static inline engine::Event<int> consentCallback;

    // The developers' test devices (configuration): these see the consent form as in the
    // European Economic Area.
    std::vector<std::string> testDeviceIds;

    std::atomic<bool> canInvokeCallback{false};
    std::atomic<int> _consentValue{-1};

    void VisitFields(engine::FieldVisitor& v) override;
    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnDestroy() override;

    void GetConsent();
    // Forgets the consent the client holds: the next start asks again.
    void WihtdrawConsent();
    // Lets a user who has consented change the choice (the privacy-options form); the
    // outcome goes to the given callback only.
    void WihtdrawConsent(ConsentCallback _consentUpdatedCallback);
    void LoadConsentForm();

    // ---- consent-client completions (any thread) ----
    void OnConsentInfoUpdated(const sdk::consent::FormError* error);
    void OnLoadFormCallback(std::shared_ptr<sdk::consent::ConsentForm> form, const sdk::consent::FormError* error);
    void OnFormDismissed(const sdk::consent::FormError* error);
    void OnPrivacyFormDismissed(const sdk::consent::FormError* error);
    void OnWithdrawFormDismissed(const sdk::consent::FormError* error);

    std::shared_ptr<sdk::consent::ConsentForm> LoadedForm() const;
    static int CurrentStatus();

private:
    void SetResult(int value);
    // Wraps a completion so it runs only while this manager lives.
    sdk::consent::CompletionHandler Guarded(void (UMPConsentManager::*m)(const sdk::consent::FormError*));

    struct Guard {
        std::mutex mutex;
        UMPConsentManager* self = nullptr;
    };
    std::shared_ptr<Guard> guard_ = std::make_shared<Guard>();
    mutable std::mutex formMutex_;
    std::shared_ptr<sdk::consent::ConsentForm> _consentForm;
    std::atomic<bool> gdprAreaPending_{false};
};

}  // namespace game
