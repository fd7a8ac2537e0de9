// The consent client: the status by region and test device, the settings file's faults,
// the forms as dialogs on screen, the answer kept between runs, and its errors.
#include "support/EngineFixture.h"
#include "engine/application/Application.h"
#include "engine/core/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "sdk/consent/ConsentForm.h"
#include "sdk/consent/ConsentInformation.h"
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

using namespace engine;
using namespace sdk::consent;
namespace fs = std::filesystem;

namespace {

// Drives the consent client from its settings file to the user's answer and back from disk. A test
// writes consent-settings.json, Update lets the client work out the status, and ShowForm loads a
// form and brings it on screen, where Press and Part reach its buttons by path. The answer is
// stored in the data folder, so resetting the client and setting the same folder again stands for
// a new run. Work is done on the client's own thread while the dialog needs engine frames, so
// tests wait on atomics and pump frames meanwhile.
class ConsentClientTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Application::ResetSettings();
        std::random_device rd;
        dir = (fs::temp_directory_path() / ("skyclimb-consent-" + std::to_string(rd()))).string();
        fs::create_directories(dir);
        Client().ResetForTesting();
        Client().SetDataDir(dir);
    }
    void TearDown() override {
        // Waits before the engine goes down, so that no client work is still running while the
        // engine and then the client are reset.
        Client().WaitForIdle();
        EngineTest::TearDown();
        Client().ResetForTesting();
        Application::ResetSettings();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    static ConsentInformation& Client() { return ConsentInformation::Instance(); }
    void Write(const std::string& name, const std::string& text) { std::ofstream(fs::path(dir) / name) << text; }

    // Runs an update to its end; the error it ended with, if any.
    std::optional<FormError> Update(RequestParameters p = {}) {
        // The callback writes to this local, so WaitForIdle must come before the return. A null
        // error means success; a real one is copied, because the pointer is used only inside the
        // callback.
        std::optional<FormError> result;
        Client().Update(std::move(p), [&](const FormError* e) {
            if (e) result = *e;
        });
        Client().WaitForIdle();
        return result;
    }
    // Frames until the callback has run (`done` set from the client's thread).
    // Up to 5 s of wall time: the client's thread may be slow to run on a loaded machine.
    bool Until(const std::atomic<bool>& done) {
        // The steady clock is not moved by changes to the system time. The short sleep in the loop
        // gives the client's thread a chance to run.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done && std::chrono::steady_clock::now() < end) {
            Frame();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return done;
    }
    GameObject* Form() { return ConsentForm::OnScreen(); }
    GameObject* Part(const std::string& path) {
        // Gives null both when no form is on screen and when the form has no such part, so it can
        // also be used to poll for a form.
        Transform* t = Form() ? Form()->transform->Find(path) : nullptr;
        return t ? t->gameObject : nullptr;
    }
    void Press(const std::string& path) {
        GameObject* go = Part(path);
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on with its
        // next line.
        ASSERT_NE(go, nullptr) << path;
        go->GetComponent<ui::Button>()->Press();
    }
    // Shows the consent form and waits for it to be on screen; `dismissed` is set when it goes.
    void ShowForm(std::atomic<bool>& dismissed, std::optional<FormError>* error = nullptr) {
        std::atomic<bool> loaded{false};
        std::shared_ptr<ConsentForm> form;
        ConsentForm::Load([&](std::shared_ptr<ConsentForm> f, const FormError*) {
            // The form is stored before `loaded` is set. The atomic publishes it, so the test
            // thread can read `form` once it sees true.
            form = std::move(f);
            loaded = true;
        });
        ASSERT_TRUE(Until(loaded));
        ASSERT_NE(form, nullptr);
        // This callback runs after ShowForm has returned, so it holds only things the caller owns:
        // `dismissed` by reference and the `error` pointer by value. The error is written before
        // the flag, so whoever sees the flag can read the error.
        form->Show([&dismissed, error](const FormError* e) {
            if (e && error) *error = *e;
            dismissed = true;
        });
        // Show does not have to put the dialog up at once; it gets up to ten frames.
        for (int i = 0; i < 10 && !Form(); ++i) Frame();
        ASSERT_NE(Form(), nullptr);
    }
    std::string dir;
};

TEST_F(ConsentClientTest, StatusFollowsTheRegion) {
    struct Case {
        const char* name;
        const char* settings;  // consent-settings.json, or null
        const char* option;    // --consent-region, or null
        bool testDevice;
        ConsentStatus status;
        bool warns;
    };
    // A fault in the region itself, or a file that cannot be parsed, falls back to not required
    // with a warning. An unknown setting warns too, but the region beside it still counts. The
    // option wins over the file in both directions.
    const Case cases[] = {
        {"no settings: not required", nullptr, nullptr, false, ConsentStatus::NotRequired, false},
        {"EEA", R"({"region": "EEA"})", nullptr, false, ConsentStatus::Required, false},
        {"names in any case", R"({"region": "uk"})", nullptr, false, ConsentStatus::Required, false},
        {"other", R"({"region": "other"})", nullptr, false, ConsentStatus::NotRequired, false},
        {"the option before the file", R"({"region": "other"})", "CH", false, ConsentStatus::Required, false},
        {"the option saying other", R"({"region": "EEA"})", "other", false, ConsentStatus::NotRequired, false},
        {"a test device sees the debug geography", nullptr, nullptr, true, ConsentStatus::Required, false},
        {"an unknown region", R"({"region": "Atlantis"})", nullptr, false, ConsentStatus::NotRequired, true},
        {"a region that is not a text", R"({"region": 7})", nullptr, false, ConsentStatus::NotRequired, true},
        {"a malformed file", "{\"region\": \"EEA\"", nullptr, false, ConsentStatus::NotRequired, true},
        {"an unknown setting", R"({"region": "EEA", "colour": "red"})", nullptr, false, ConsentStatus::Required, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new folder and a reset client. The test framework's own SetUp comes
        // before the first row and its TearDown after the last, so the calls stay in pairs.
        TearDown();
        SetUp();
        if (c.settings) Write("consent-settings.json", c.settings);
        if (c.option) ConsentInformation::SetRegionOverride(c.option);
        RequestParameters p;
        if (c.testDevice) {
            // The device id must be known before it can be listed as a test device, hence an
            // update ahead of the real one. It stands second in the list, so a check of the first
            // entry alone would not find it.
            ASSERT_FALSE(Update().has_value());  // learns this device's id
            p.debugSettings.debugGeography = DebugGeography::EEA;
            p.debugSettings.testDeviceHashedIds = {"0123456789ABCDEF0123456789ABCDEF", Client().DeviceHashedId()};
        }
        // Made after the preparatory update, so that only the update under test is judged by its
        // warnings.
        LogCapture log;
        EXPECT_FALSE(Update(p).has_value());
        EXPECT_EQ(Client().GetConsentStatus(), c.status);
        // No row has an answer yet, so ads are allowed only where consent is not required.
        EXPECT_EQ(Client().CanRequestAds(), c.status == ConsentStatus::NotRequired);
        bool warned = false;
        for (const auto& l : log.Lines()) warned = warned || l.level == LogLevel::Warning;
        EXPECT_EQ(warned, c.warns);
        if (c.warns && c.settings) {  // every fault names its place in the file
            EXPECT_TRUE(log.Contains(dir + "/consent-settings.json:1:", true));
        }
    }
    EXPECT_EQ(Client().DeviceHashedId().size(), 32u);
}

TEST_F(ConsentClientTest, TheFormIsADialogAboveTheGameAndItsAnswerIsKept) {
    Write("consent-settings.json", R"({"region": "EEA"})");
    RequestParameters p;
    p.privacyPolicyUrl = "https://skyclimb.example/privacy";
    ASSERT_FALSE(Update(p).has_value());
    ASSERT_EQ(Client().GetConsentStatus(), ConsentStatus::Required);
    EXPECT_EQ(Client().GetPrivacyOptionsRequirementStatus(), PrivacyOptionsRequirementStatus::Required);

    std::atomic<bool> dismissed{false};
    ShowForm(dismissed);
    EXPECT_GT(Form()->GetComponent<ui::Canvas>()->sortingOrder, 100);
    // Keeps the dialog alive when the game changes scenes while the user is still deciding.
    EXPECT_TRUE(Form()->dontDestroyOnLoad);
    EXPECT_EQ(Part("Window/Header/Title")->GetComponent<ui::Text>()->text, "Your privacy");
    EXPECT_FALSE(Part("Window/Main/Body")->GetComponent<ui::Text>()->text.empty());
    for (const char* button : {"Window/Main/Accept", "Window/Main/Reject", "Window/Main/Manage", "Window/Main/PrivacyLink"})
        EXPECT_NE(Part(button), nullptr) << button;
    // Both views exist from the start and one of them is switched off, so Part finds the options
    // view even while it is hidden.
    EXPECT_FALSE(Part("Window/Options")->ActiveSelf());

    std::thread::id caller;
    const std::thread::id main = std::this_thread::get_id();
    Press("Window/Main/Accept");
    ASSERT_TRUE(Until(dismissed));
    // The callback may come before the dialog's objects are gone, so some frames pass before the
    // form must have left the screen.
    Run(0.1f);
    EXPECT_EQ(Form(), nullptr);
    EXPECT_EQ(Client().GetConsentStatus(), ConsentStatus::Obtained);
    EXPECT_TRUE(Client().CanRequestAds());
    EXPECT_TRUE(Client().GetChoices().personalisedAds && Client().GetChoices().analytics);

    // The next run finds the answer: no form.
    Client().ResetForTesting();
    Client().SetDataDir(dir);
    ASSERT_FALSE(Update().has_value());
    EXPECT_EQ(Client().GetConsentStatus(), ConsentStatus::Obtained);
    EXPECT_TRUE(Client().HasAnswer());

    // Callbacks come on the client's own thread.
    std::atomic<bool> done{false};
    // Until is not needed here: the update callback does not depend on frames, and WaitForIdle
    // returns after it has run.
    Client().Update({}, [&](const FormError*) {
        caller = std::this_thread::get_id();
        done = true;
    });
    Client().WaitForIdle();
    EXPECT_NE(caller, main);
}

TEST_F(ConsentClientTest, ChoicesOfTheOptionsViewAndThePrivacyOptionsForm) {
    Write("consent-settings.json", R"({"region": "EEA"})");
    ASSERT_FALSE(Update().has_value());
    std::atomic<bool> dismissed{false};
    ShowForm(dismissed);
    Press("Window/Main/Manage");
    EXPECT_TRUE(Part("Window/Options")->ActiveSelf());
    EXPECT_FALSE(Part("Window/Main")->ActiveSelf());
    // In the consent form, Close leads back to the main view and does not dismiss the form.
    Press("Window/Options/Close");  // back
    EXPECT_TRUE(Part("Window/Main")->ActiveSelf());
    Press("Window/Main/Manage");
    // Only this toggle is touched. That personalised ads come out false below shows that their
    // toggle starts switched off.
    Part("Window/Options/Analytics/Toggle")->GetComponent<ui::Toggle>()->SetIsOn(true);
    Press("Window/Options/Save");
    ASSERT_TRUE(Until(dismissed));
    EXPECT_EQ(Client().GetConsentStatus(), ConsentStatus::Obtained);
    EXPECT_FALSE(Client().GetChoices().personalisedAds);
    EXPECT_TRUE(Client().GetChoices().analytics);
    // Lets the old dialog go, so that the form found by the loop below is the new one.
    Run(0.1f);

    // The privacy-options form opens on the answer; closing it changes nothing.
    std::atomic<bool> closed{false};
    ConsentForm::ShowPrivacyOptionsForm([&](const FormError* e) {
        EXPECT_EQ(e, nullptr);
        closed = true;
    });
    for (int i = 0; i < 10 && !Form(); ++i) Frame();
    ASSERT_NE(Form(), nullptr);
    EXPECT_EQ(Part("Window/Header/Title")->GetComponent<ui::Text>()->text, "Privacy options");
    EXPECT_TRUE(Part("Window/Options")->ActiveSelf());
    // The toggles start from the kept answer, ads off and analytics on, and not from the defaults
    // of a first form.
    EXPECT_FALSE(Part("Window/Options/Ads/Toggle")->GetComponent<ui::Toggle>()->IsOn());
    EXPECT_TRUE(Part("Window/Options/Analytics/Toggle")->GetComponent<ui::Toggle>()->IsOn());
    // This form opened on the options view, so here Close dismisses it instead of going back.
    Press("Window/Options/Close");
    ASSERT_TRUE(Until(closed));
    EXPECT_TRUE(Client().GetChoices().analytics);

    // Reject all is an answer too.
    Client().Reset();
    ASSERT_FALSE(Update().has_value());
    ASSERT_EQ(Client().GetConsentStatus(), ConsentStatus::Required);
    Run(0.1f);
    std::atomic<bool> again{false};
    ShowForm(again);
    Press("Window/Main/Reject");
    ASSERT_TRUE(Until(again));
    // Obtained says that the user has answered, not that anything was allowed.
    EXPECT_EQ(Client().GetConsentStatus(), ConsentStatus::Obtained);
    EXPECT_FALSE(Client().GetChoices().personalisedAds || Client().GetChoices().analytics);
}

TEST_F(ConsentClientTest, ResetForgetsTheAnswer) {
    Write("consent-settings.json", R"({"region": "EEA"})");
    // An answer written by hand stands in for an earlier run, so the first update reports Obtained
    // without a form.
    Write("consent.json", R"({"answer": {"region": "EEA", "personalisedAds": true, "analytics": true}})");
    ASSERT_FALSE(Update().has_value());
    ASSERT_EQ(Client().GetConsentStatus(), ConsentStatus::Obtained);
    Client().Reset();
    // Reset does not fall back to Required by itself: the status is unknown and no form is
    // available until the next update reads the region again.
    EXPECT_EQ(Client().GetConsentStatus(), ConsentStatus::Unknown);
    EXPECT_FALSE(Client().IsConsentFormAvailable());
    ASSERT_FALSE(Update().has_value());
    EXPECT_EQ(Client().GetConsentStatus(), ConsentStatus::Required);
    EXPECT_FALSE(Client().HasAnswer());
}

TEST_F(ConsentClientTest, FailuresComeBackAsErrors) {
    // A damaged kept answer is no answer: the user is asked again.
    Write("consent-settings.json", R"({"region": "EEA", "formAvailable": false})");
    // The answer holds a text where true or false belongs, and it has no region.
    Write("consent.json", R"({"answer": {"personalisedAds": "yes"}})");
    {
        LogCapture log;
        ASSERT_FALSE(Update().has_value());
        EXPECT_EQ(Client().GetConsentStatus(), ConsentStatus::Required);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "Consent: the kept answer is unusable", true));
    }
    // Passes a handler to `call`, pumps frames until it has run, and returns the error it got, or
    // nothing on success. The error is copied before `done` is set, so it can be read once Until
    // returns.
    auto error = [&](auto call) {
        std::atomic<bool> done{false};
        std::optional<FormError> e;
        call([&](const FormError* err) {
            if (err) e = *err;
            done = true;
        });
        EXPECT_TRUE(Until(done));
        return e;
    };
    // No form configured for the app.
    std::optional<FormError> load;
    std::atomic<bool> loaded{false};
    ConsentForm::Load([&](std::shared_ptr<ConsentForm> f, const FormError* e) {
        EXPECT_EQ(f, nullptr);
        if (e) load = *e;
        loaded = true;
    });
    ASSERT_TRUE(Until(loaded));
    ASSERT_TRUE(load.has_value());
    EXPECT_EQ(load->code, static_cast<int>(ErrorCode::InvalidOperation));

    // A form is shown once.
    Write("consent-settings.json", R"({"region": "EEA"})");
    // Rewriting the settings is not enough; the update makes the client read them, and after it
    // the form can be loaded.
    ASSERT_FALSE(Update().has_value());
    std::shared_ptr<ConsentForm> form;
    std::atomic<bool> got{false};
    ConsentForm::Load([&](std::shared_ptr<ConsentForm> f, const FormError*) {
        form = f;
        got = true;
    });
    ASSERT_TRUE(Until(got));
    std::atomic<bool> first{false};
    form->Show([&](const FormError*) { first = true; });
    // The refusal goes to the handler of the second call. The first handler stays pending until
    // the form is answered further down.
    auto second = error([&](CompletionHandler h) { form->Show(h); });
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->code, static_cast<int>(ErrorCode::InvalidOperation));
    // Nor while another is on screen.
    auto busy = error([](CompletionHandler h) { ConsentForm::ShowPrivacyOptionsForm(h); });
    ASSERT_TRUE(busy.has_value());
    std::atomic<bool> onScreen{false};
    // The assignment inside the condition keeps the latest result for the ASSERT below. With a
    // sleep of 200 microseconds a turn, 5000 turns give the form at least a second to appear.
    for (int i = 0; i < 5000 && !(onScreen = Part("Window/Main/Accept") != nullptr); ++i) {
        Frame();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(onScreen) << "the form comes on screen";
    Press("Window/Main/Accept");
    // The two refused calls have not disturbed the first one: its handler still runs when the form
    // is accepted.
    ASSERT_TRUE(Until(first));

    // Offline, the information cannot be updated.
    Application::SetInternetReachability(NetworkReachability::NotReachable);
    std::optional<FormError> offline = Update();
    ASSERT_TRUE(offline.has_value());
    EXPECT_EQ(offline->code, static_cast<int>(ErrorCode::Network));
    // Back online, or the updates below would fail with the network error as well.
    Application::SetInternetReachability(NetworkReachability::ViaLocalArea);

    // Where consent is not required there is nothing to show.
    Write("consent-settings.json", R"({"region": "other"})");
    ASSERT_FALSE(Update().has_value());
    // With nothing to ask, this call succeeds without showing a form, while asking for the privacy
    // options directly is an error.
    EXPECT_FALSE(error([](CompletionHandler h) { ConsentForm::LoadAndShowConsentFormIfRequired(h); }).has_value());
    EXPECT_EQ(Form(), nullptr);
    auto options = error([](CompletionHandler h) { ConsentForm::ShowPrivacyOptionsForm(h); });
    ASSERT_TRUE(options.has_value());
    EXPECT_EQ(options->code, static_cast<int>(ErrorCode::InvalidOperation));
}

TEST_F(ConsentClientTest, AnUnwritableFolderKeepsTheAnswerForThisRunOnly) {
    Write("file", "x");
    // A folder below a plain file cannot be created, so saving the answer must fail.
    Client().SetDataDir(dir + "/file/consent");
    // No settings file can exist in this folder, so the region comes from the override. Without it
    // consent would not be required and there would be no form to accept.
    ConsentInformation::SetRegionOverride("EEA");
    LogCapture log;
    ASSERT_FALSE(Update().has_value());
    std::atomic<bool> dismissed{false};
    ShowForm(dismissed);
    Press("Window/Main/Accept");
    ASSERT_TRUE(Until(dismissed));
    EXPECT_EQ(Client().GetConsentStatus(), ConsentStatus::Obtained);
    size_t lines = 0;
    // Adds 1 for each matching line. The total must be exactly one: the failure is reported, but
    // not repeated.
    for (const auto& l : log.Lines()) lines += l.text.find("cannot be kept") != std::string::npos;
    EXPECT_EQ(lines, 1u);
}

}  // namespace
