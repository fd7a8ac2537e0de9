/*
 * Builds the consent dialog from engine UI objects and turns the button pressed into an answer
 * kept by the consent client. The work crosses two threads: loading and completions run on the
 * client's thread, while the dialog is built by main-thread work that ConsentSystem drains at the
 * start of a frame. One record, g_dialog, serves both kinds of form. The client's formOnScreen
 * flag, claimed in Present and released when the form ends, admits one form at a time. The buttons
 * that close the dialog all go through Finish.
 */
#include "sdk/consent/ConsentForm.h"
#include "engine/application/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "sdk/consent/ClientImpl.h"
#include <optional>

using namespace engine;

namespace sdk::consent {

namespace {

ConsentInformation::Impl& Client() { return ConsentInformation::Instance().impl(); }

// Reports through the client's queue, so the handler runs on the client's thread and not inside
// the call that failed. The FormError is a local of that task: a handler that needs it later must
// copy it.
void Fail(const CompletionHandler& done, ErrorCode code, std::string message) {
    Client().Post([done, code, message = std::move(message)] {
        FormError e{static_cast<int>(code), message};
        if (done) done(&e);
    });
}

// ---------------------------------------------------------------- the dialog (main thread)

enum class Mode { Consent, PrivacyOptions };

// The one open dialog, with empty refs when there is none. It has no lock and belongs to
// main-thread work and button handlers, so tasks on the client's thread must not touch it.
struct Dialog {
    Ref<GameObject> root;
    CompletionHandler onDismissed;
    Ref<GameObject> main, options;
    Ref<ui::Toggle> adsToggle, analyticsToggle;
};
Dialog g_dialog;

const Color kCream(1.0f, 0.96f, 0.86f, 1.0f);
const Color kLink(0.55f, 0.8f, 1.0f, 1.0f);

GameObject* Node(const char* name, GameObject* parent, Vector2 pos, Vector2 size) {
    GameObject* go = GameObject::Create(name, parent->GetScene());
    go->transform->SetParent(parent->transform, false);
    ui::RectTransform* rt = ui::RectTransform::Of(go);
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    return go;
}

ui::Image* AddImage(GameObject* go, const char* sprite, Color color = Color::White()) {
    ui::Image* img = go->AddComponent<ui::Image>();
    if (sprite) img->SetSprite(ui::SpriteLibrary::Find(sprite));
    img->color = color;
    return img;
}

ui::Text* AddText(GameObject* go, const std::string& text, int size, ui::TextAnchor align, Color color = kCream,
                  bool bold = false) {
    ui::Text* t = go->AddComponent<ui::Text>();
    t->SetText(text);
    t->fontSize = size;
    t->alignment = align;
    t->color = color;
    t->fontStyle = bold ? ui::FontStyle::Bold : ui::FontStyle::Normal;
    t->shadowColor = Color(0, 0, 0, 0.45f);
    t->shadowOffset = Vector2(2, -3);
    // Labels let clicks through to the button or switch beneath them; the privacy link turns this
    // back on for itself.
    t->raycastTarget = false;
    return t;
}

ui::Button* AddButton(const char* name, GameObject* parent, Vector2 pos, const char* sprite, const std::string& label,
                      std::function<void()> onClick, int fontSize = 36) {
    GameObject* go = Node(name, parent, pos, {320, 110});
    AddImage(go, sprite);
    ui::Button* b = go->AddComponent<ui::Button>();
    GameObject* text = Node("Label", go, {0, 4}, {300, 90});
    AddText(text, label, fontSize, ui::TextAnchor::MiddleCenter, Color::White(), true);
    b->onClick.AddListener(std::move(onClick));
    return b;
}

ui::Toggle* AddSwitch(const char* name, GameObject* parent, float y, const std::string& label, bool on) {
    GameObject* row = Node(name, parent, {0, y}, {900, 100});
    AddText(Node("Label", row, {-130, 0}, {620, 90}), label, 36, ui::TextAnchor::MiddleLeft);
    GameObject* sw = Node("Toggle", row, {330, 0}, {150, 76});
    AddImage(sw, "ToggleOff");
    GameObject* mark = Node("On", sw, {0, 0}, {150, 76});
    ui::Image* onImage = AddImage(mark, "ToggleOn");
    // This image covers the whole switch, so it must let clicks pass to the object that carries
    // the toggle.
    onImage->raycastTarget = false;
    ui::Toggle* t = sw->AddComponent<ui::Toggle>();
    t->graphic = Ref<ui::Graphic>(onImage);
    t->SetIsOnWithoutNotify(on);
    return t;
}

void ShowView(bool optionsView) {
    if (g_dialog.main) g_dialog.main->SetActive(!optionsView);
    if (g_dialog.options) g_dialog.options->SetActive(optionsView);
}

// Closes the dialog; with an answer, keeps it first. The completion follows on the
// client's thread.
void Finish(const Choices* answer) {
    if (g_dialog.root) Object::Destroy(g_dialog.root.Get());
    // Taken out before g_dialog is cleared, which would drop the handler.
    CompletionHandler done = std::move(g_dialog.onDismissed);
    g_dialog = Dialog{};
    std::optional<Choices> kept;
    // The pointer refers to a local of the button handler, so the choices are copied for the task
    // that runs later.
    if (answer) kept = *answer;
    Client().Post([done = std::move(done), kept] {
        // The order matters to the handler: the answer is stored first, so status and choices are
        // already the new ones, and the flag is released before the call, so the handler may show
        // another form straight away.
        if (kept) Client().Answer(*kept);
        Client().formOnScreen = false;
        if (done) done(nullptr);
    });
}

// Reads the switches as they stand; one whose object is gone counts as refused.
Choices SwitchChoices() {
    Choices c;
    c.personalisedAds = g_dialog.adsToggle && g_dialog.adsToggle->IsOn();
    c.analytics = g_dialog.analyticsToggle && g_dialog.analyticsToggle->IsOn();
    return c;
}

// Builds both views at once and shows one of them. Manage and Back only change which is active, so
// the switches keep their positions when the user goes back and forth.
void BuildDialog(Mode mode, const std::string& privacyPolicyUrl, CompletionHandler onDismissed) {
    Engine& e = Engine::Current();
    GameObject* root = GameObject::Create("ConsentForm", e.PersistentScene());
    root->dontDestroyOnLoad = true;
    ui::RectTransform::Of(root);
    ui::Canvas* canvas = root->AddComponent<ui::Canvas>();
    canvas->sortingOrder = 200;  // above the game's overlays
    canvas->scaleMode = ui::CanvasScaleMode::ScaleWithScreenSize;
    canvas->referenceResolution = Vector2(1920, 1080);
    canvas->matchWidthOrHeight = 0.5f;

    // The dim layer takes every click that misses the window: nothing below can be used.
    GameObject* dim = Node("Dim", root, {0, 0}, {0, 0});
    // Anchors at opposite corners with a size difference of zero stretch the layer over the whole
    // canvas, whatever the screen's shape.
    ui::RectTransform::Of(dim)->SetAnchors({0, 0}, {1, 1});
    AddImage(dim, nullptr, Color(0.02f, 0.03f, 0.08f, 0.72f));

    GameObject* window = Node("Window", root, {0, 0}, {1100, 720});
    AddImage(window, "PanelBG");
    GameObject* header = Node("Header", window, {0, 330}, {760, 130});
    AddImage(header, "PanelHeader");
    AddText(Node("Title", header, {0, 6}, {700, 110}), mode == Mode::Consent ? "Your privacy" : "Privacy options", 56,
            ui::TextAnchor::MiddleCenter, Color::White(), true);
    AddImage(Node("Icon", window, {0, 190}, {120, 120}), "IconPrivacy");

    // The first view: the explanation, the three choices and the privacy-policy link.
    GameObject* main = Node("Main", window, {0, 0}, {1100, 720});
    // Copied once under the lock, because requests on the client's thread can change it. The open
    // dialog keeps this value; Answer checks the tag again when the choice is kept.
    const bool underAge = [] {
        std::lock_guard lock(Client().stateMutex);
        return Client().underAge;
    }();
    AddText(Node("Body", main, {0, 40}, {960, 190}),
            "Skyclimb is free because it shows adverts. With your consent, the adverts can be chosen for you and "
            "we keep statistics of how the game is played. You can change your choice at any time in Settings.",
            32, ui::TextAnchor::MiddleCenter);
    AddButton("Accept", main, {-345, -140}, "ButtonGreen", "Accept all", [underAge] {
        // For a user tagged as under age this is {false, true}: statistics are accepted,
        // personalised adverts are still refused.
        Choices all{!underAge, true};
        Finish(&all);
    });
    AddButton("Reject", main, {0, -140}, "ButtonBlue", "Reject all", [] {
        Choices none{false, false};
        Finish(&none);
    });
    AddButton("Manage", main, {345, -140}, "ButtonPurple", "Manage options", [] { ShowView(true); }, 31);

    if (!privacyPolicyUrl.empty()) {
        GameObject* link = Node("PrivacyLink", main, {0, -275}, {420, 60});
        ui::Text* t = AddText(link, "Privacy policy", 32, ui::TextAnchor::MiddleCenter, kLink, true);
        // The link has no image of its own, so the text itself has to take the click that AddText
        // turned off.
        t->raycastTarget = true;
        link->AddComponent<ui::Button>()->onClick.AddListener([privacyPolicyUrl] { Application::OpenURL(privacyPolicyUrl); });
    }

    // The second view: a switch per purpose, then save or go back (close for the
    // privacy-options form, which keeps the answer as it was).
    GameObject* options = Node("Options", window, {0, 0}, {1100, 720});
    const Choices current = ConsentInformation::Instance().GetChoices();
    g_dialog.adsToggle = Ref<ui::Toggle>(AddSwitch("Ads", options, 85, "Personalised adverts", current.personalisedAds));
    // The switch stays visible but cannot be operated for a user tagged as under age.
    if (underAge) g_dialog.adsToggle->SetInteractable(false);
    g_dialog.analyticsToggle = Ref<ui::Toggle>(AddSwitch("Analytics", options, -25, "Play statistics", current.analytics));
    AddButton("Save", options, {-190, -200}, "ButtonGreen", "Save choices", [] {
        // Must come before Finish, which clears the references to the switches.
        Choices c = SwitchChoices();
        Finish(&c);
    });
    // The consent form offers no way out without an answer: Back only returns to the first view.
    // The other form may close with a null answer, which stores nothing.
    if (mode == Mode::Consent)
        AddButton("Close", options, {190, -200}, "ButtonBlue", "Back", [] { ShowView(false); });
    else
        AddButton("Close", options, {190, -200}, "ButtonBlue", "Close", [] { Finish(nullptr); });

    g_dialog.root = Ref<GameObject>(root);
    g_dialog.main = Ref<GameObject>(main);
    g_dialog.options = Ref<GameObject>(options);
    g_dialog.onDismissed = std::move(onDismissed);
    // Comes after main and options are stored, since ShowView finds the views through g_dialog.
    ShowView(mode == Mode::PrivacyOptions);
    Log::Info("Consent: {} shown", mode == Mode::Consent ? "consent form" : "privacy options form");
}

void Present(Mode mode, std::string url, CompletionHandler onDismissed) {
    // Tests and claims the flag in one step, so of two calls at the same moment one wins. Claiming
    // it here and not in BuildDialog makes a form that still waits for its frame count as on
    // screen.
    if (Client().formOnScreen.exchange(true)) {
        Fail(onDismissed, ErrorCode::InvalidOperation, "Another consent form is already on screen");
        return;
    }
    Client().PostMain([mode, url = std::move(url), onDismissed = std::move(onDismissed)]() mutable {
        if (!Engine::HasCurrent()) {
            // Nothing was built, so Finish will not run; the claim has to be given back here or
            // later forms would be refused.
            Client().formOnScreen = false;
            Fail(onDismissed, ErrorCode::Internal, "There is no screen to show the form on");
            return;
        }
        BuildDialog(mode, url, std::move(onDismissed));
    });
}

std::string PrivacyUrl() {
    std::lock_guard lock(Client().stateMutex);
    return Client().privacyPolicyUrl;
}

// Runs the client's main-thread work at the start of each frame; a form still open when
// its engine goes completes with an error.
class ConsentSystem final : public EngineSystem {
public:
    ~ConsentSystem() override {
        if (!g_dialog.onDismissed) return;
        // Moved out first, because clearing the record would destroy the handler before it could
        // be told.
        CompletionHandler done = std::move(g_dialog.onDismissed);
        g_dialog = Dialog{};
        Client().formOnScreen = false;
        Fail(done, ErrorCode::Internal, "The form was closed with the game");
    }
    void FrameBegin() override { Client().DrainMain(); }
};

// The variable exists for its initialiser, which registers the factory during static
// initialisation, before any code here is called.
[[maybe_unused]] const bool registered = [] {
    Engine::RegisterSystemFactory([](Engine& e) { e.AddSystem(std::make_unique<ConsentSystem>()); });
    return true;
}();

}  // namespace

void ConsentForm::Load(LoadHandler done) {
    Client().Post([done = std::move(done)] {
        if (!Client().formAvailable) {
            FormError e{static_cast<int>(ErrorCode::InvalidOperation), "No consent form is available"};
            if (done) done(nullptr, &e);
            return;
        }
        // The form copies the address, so a later Update with another policy does not change a
        // form already loaded.
        if (done) done(std::make_shared<ConsentForm>(PrivacyUrl()), nullptr);
    });
}

void ConsentForm::Show(CompletionHandler onDismissed) {
    // Set before Present is tried, so a form refused because another is on screen is used up as
    // well.
    if (used_.exchange(true)) {
        Fail(onDismissed, ErrorCode::InvalidOperation, "This form was shown already; load a new one");
        return;
    }
    Present(Mode::Consent, privacyPolicyUrl_, std::move(onDismissed));
}

void ConsentForm::ShowPrivacyOptionsForm(CompletionHandler onDismissed) {
    // An Unknown status, as before the first Update, is refused too.
    if (ConsentInformation::Instance().GetPrivacyOptionsRequirementStatus() != PrivacyOptionsRequirementStatus::Required) {
        Fail(onDismissed, ErrorCode::InvalidOperation, "Privacy options are not required for this user");
        return;
    }
    Present(Mode::PrivacyOptions, PrivacyUrl(), std::move(onDismissed));
}

void ConsentForm::LoadAndShowConsentFormIfRequired(CompletionHandler onDismissed) {
    Client().Post([onDismissed = std::move(onDismissed)]() mutable {
        // Checked inside the task and not at the call, so an Update posted earlier has finished
        // and its status is the one seen.
        if (ConsentInformation::Instance().GetConsentStatus() != ConsentStatus::Required) {
            if (onDismissed) onDismissed(nullptr);
            return;
        }
        Load([onDismissed](std::shared_ptr<ConsentForm> form, const FormError* error) {
            if (error) {
                if (onDismissed) onDismissed(error);
                return;
            }
            // Show copies what it needs into queued work, so the form may be released as soon as
            // this handler returns.
            form->Show(onDismissed);
        });
    });
}

GameObject* ConsentForm::OnScreen() { return g_dialog.root.Get(); }

}  // namespace sdk::consent
