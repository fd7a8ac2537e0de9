#pragma once
// The consent form and the privacy-options form: dialogs drawn with the engine UI on a
// canvas of their own (sortingOrder 200, above the game's overlays), kept across scene
// loads while they are open.
//
// The consent form has a title, a short explanation, "Accept all", "Reject all" and
// "Manage options" (a switch each for personalised adverts and analytics, then "Save
// choices"), and a link to the privacy policy. The privacy-options form opens on the
// switches with the current answer. Any answer is kept by the client and makes the
// status Obtained; closing the privacy-options form with "Close" keeps the answer.
//
// Objects by path, for automation: "ConsentForm/Window/Main/Accept", ".../Main/Reject",
// ".../Main/Manage", ".../Main/PrivacyLink", "ConsentForm/Window/Options/Ads/Toggle",
// ".../Options/Analytics/Toggle", ".../Options/Save", ".../Options/Close".
#include "sdk/consent/ConsentInformation.h"
#include <functional>
#include <memory>

namespace engine {
class GameObject;
}

namespace sdk::consent {

class ConsentForm : public std::enable_shared_from_this<ConsentForm> {
public:
    using LoadHandler = std::function<void(std::shared_ptr<ConsentForm> form, const FormError* error)>;

    // Loads a consent form; fails (InvalidOperation) when none is available.
    static void Load(LoadHandler done);
    // Shows the form; `onDismissed` follows once the user has answered. A form is shown
    // once; a second Show, or one while another form is on screen, fails.
    void Show(CompletionHandler onDismissed);

    static void ShowPrivacyOptionsForm(CompletionHandler onDismissed);
    // Loads and shows the consent form when the status is Required; otherwise completes
    // at once without an error.
    static void LoadAndShowConsentFormIfRequired(CompletionHandler onDismissed);

    // The root object of the dialog on screen, or null (main thread).
    static engine::GameObject* OnScreen();

    explicit ConsentForm(std::string privacyPolicyUrl) : privacyPolicyUrl_(std::move(privacyPolicyUrl)) {}

private:
    std::string privacyPolicyUrl_;
    std::atomic<bool> used_{false};
};

}  // namespace sdk::consent
