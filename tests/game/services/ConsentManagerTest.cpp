// The consent manager against the real consent client: the statuses it reports, the
// GDPR-area flag, the form, withdrawal and the single live manager.
#include "ServicesFixture.h"
#include "engine/ui/Toggle.h"
#include "game/core/SaveManager.h"

using namespace engine;
using namespace game;
using sdk::consent::ConsentForm;
using sdk::consent::ConsentInformation;

namespace {

// Runs the real manager and consent client through whole flows, with JSON files in the test's data
// folder choosing the region and any earlier answer. A test writes its files first, then
// subscribes and creates the manager, because the request goes out on the manager's first frame.
// The client answers on its own time, so tests step frames until a status lands in the shared
// report list or the form appears. From there they press the form's buttons, withdraw, or call a
// handler directly, and compare the reported numbers, the log and the client's stored choices.
class ConsentManagerTest : public ServicesTest {
protected:
    // Each call makes a new object with its own manager, so calling it twice puts two managers in
    // competition for the single instance.
    UMPConsentManager* Manager() {
        GameObject* go = Make("ConsentManager");
        return go->AddComponent<UMPConsentManager>();
    }
    // The callback is static and this listener captures the fixture. SetUp and TearDown clear it,
    // so a test that repeats them has to subscribe again.
    void Listen() {
        UMPConsentManager::consentCallback.AddListener([this](int s) {
            reports.push_back(s);
            reportedOn = std::this_thread::get_id();
        });
    }
    // Frames until a report arrives (or the form is up, when `untilForm`).
    bool Settle(bool untilForm = false) {
        // Returns at once if a report is already in the list, so waiting for a further report
        // needs the list cleared first.
        return FramesUntil([&] { return !reports.empty() || (untilForm && ConsentForm::OnScreen()); });
    }
    std::vector<int> reports;
    std::thread::id reportedOn;
};

TEST_F(ConsentManagerTest, StatusReportedForEachRegionAndFailure) {
    struct Case {
        const char* name;
        const char* settings;  // consent-settings.json, or null
        bool offline;
        int reported;
        bool gdprArea;
    };
    // The reported number is not the client's own status: "not required" and a kept answer both
    // give 3, while a missing form and a failed update both give 0. The area flag separates the
    // last two, being true only where consent is still required.
    const Case cases[] = {
        {"not required, adverts allowed", nullptr, false, 3, false},
        {"required, no form available", R"({"region": "EEA", "formAvailable": false})", false, 0, true},
        {"information update fails offline", nullptr, true, 0, false},
        {"an answer kept from an earlier run", R"({"region": "UK"})", false, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row needs a fresh engine, store and data folder, otherwise an answer or setting
        // from the row before would decide this one.
        TearDown();
        SetUp();
        if (c.settings) Write("consent-settings.json", c.settings);
        // The row is picked by the word "kept" in its name, so renaming that row also takes away
        // its stored answer.
        if (std::string(c.name).find("kept") != std::string::npos)
            Write("consent.json", R"({"deviceId": "00", "answer": {"region": "UK", "personalisedAds": true, "analytics": true}})");
        if (c.offline) Application::SetInternetReachability(NetworkReachability::NotReachable);
        // The list belongs to the fixture object and survives the TearDown and SetUp above, so the
        // last row's report would still be in it.
        reports.clear();
        Listen();
        LogCapture log;
        Manager();
        Frame();  // start: the request goes to the client
        // Waiting here, between exactly two frames, makes the timing certain: the answer exists
        // before the second frame, which must be the one that reports it.
        ConsentInformation::Instance().WaitForIdle();
        Frame();  // the update has answered: this frame's step reports, on the main thread
        ASSERT_EQ(reports, std::vector<int>{c.reported});
        EXPECT_EQ(reportedOn, std::this_thread::get_id());
        EXPECT_EQ(SaveManager::IsGDPRArea(), c.gdprArea);
        EXPECT_EQ(ConsentForm::OnScreen(), nullptr);
        EXPECT_TRUE(log.Contains("KX >> GetConsent"));
        if (c.offline)
            EXPECT_TRUE(log.Contains(LogLevel::Error, "KX >> OnConsentInfoUpdated, error: ", true));
        else
            EXPECT_TRUE(log.Contains("KX >> OnConsentInfoUpdated, status: ", true));
        // Half a second of further frames gives a repeated report the chance to show itself.
        Run(0.5f);
        EXPECT_EQ(reports.size(), 1u) << "one report per flow";
    }
}

TEST_F(ConsentManagerTest, RequiredConsentShowsTheFormAndReportsTheAnswer) {
    Write("consent-settings.json", R"({"region": "EEA"})");
    Listen();
    LogCapture log;
    Manager();
    ASSERT_TRUE(Settle(true));
    // The wait above also ends on a report, so this confirms that it was the form that ended it.
    ASSERT_NE(ConsentForm::OnScreen(), nullptr);
    EXPECT_TRUE(reports.empty());
    EXPECT_TRUE(SaveManager::IsGDPRArea());
    EXPECT_TRUE(log.Contains("KX >> OnConsentInfoUpdated, status: Required"));
    EXPECT_TRUE(log.Contains("KX >> LoadConsentForm"));

    // Manage: personalised adverts off, statistics on.
    ASSERT_TRUE(PressForm("Window/Main/Manage"));
    Frame();
    GameObject* form = ConsentForm::OnScreen();
    auto* ads = form->transform->Find("Window/Options/Ads/Toggle")->gameObject->GetComponent<ui::Toggle>();
    auto* stats = form->transform->Find("Window/Options/Analytics/Toggle")->gameObject->GetComponent<ui::Toggle>();
    // The two choices differ on purpose: if the toggles were swapped or only one were saved, the
    // checks on the stored choices would fail.
    ads->SetIsOn(false);
    stats->SetIsOn(true);
    ASSERT_TRUE(PressForm("Window/Options/Save"));
    ASSERT_TRUE(Settle());
    // Saving counts as consent obtained even with adverts refused, so 3 says that an answer exists
    // and not what it was.
    EXPECT_EQ(reports, std::vector<int>{3});
    EXPECT_TRUE(log.Contains("KX >> OnFormDismissed"));
    EXPECT_FALSE(ConsentInformation::Instance().GetChoices().personalisedAds);
    EXPECT_TRUE(ConsentInformation::Instance().GetChoices().analytics);
}

TEST_F(ConsentManagerTest, WithdrawalWithoutConsentAnswersAtOnce) {
    Listen();
    UMPConsentManager* m = Manager();
    ASSERT_TRUE(Settle());  // not required: 3 reported, nothing pending any more
    LogCapture log;
    std::vector<int> answers;
    m->WihtdrawConsent([&](int s) { answers.push_back(s); });
    // No frame runs between the call and this check, so the receiver has to be called inside
    // WihtdrawConsent itself.
    EXPECT_EQ(answers, std::vector<int>{-1});
    EXPECT_TRUE(log.Contains("KX >> WihtdrawConsent, status : NotRequired"));
    EXPECT_TRUE(log.Contains("KX >> consent not provided, no need to revoke."));
}

TEST_F(ConsentManagerTest, WithdrawalOfGivenConsentShowsThePrivacyOptionsToTheNewReceiverOnly) {
    Write("consent-settings.json", R"({"region": "EEA"})");
    Write("consent.json", R"({"answer": {"region": "EEA", "personalisedAds": true, "analytics": true}})");
    Listen();
    UMPConsentManager* m = Manager();
    ASSERT_TRUE(Settle());
    // The kept answer settles the first flow without a form, so the form seen below can only come
    // from the withdrawal.
    ASSERT_EQ(reports, std::vector<int>{3});
    std::vector<int> answers;
    m->WihtdrawConsent([&](int s) { answers.push_back(s); });
    ASSERT_TRUE(FramesUntil([] { return ConsentForm::OnScreen() != nullptr; }));
    GameObject* form = ConsentForm::OnScreen();
    EXPECT_TRUE(form->transform->Find("Window/Options")->gameObject->ActiveSelf()) << "opens on the choices";
    auto* ads = form->transform->Find("Window/Options/Ads/Toggle")->gameObject->GetComponent<ui::Toggle>();
    EXPECT_TRUE(ads->IsOn()) << "shows the answer given";
    ads->SetIsOn(false);
    ASSERT_TRUE(PressForm("Window/Options/Save"));
    ASSERT_TRUE(FramesUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<int>{3});
    // Still one after the second flow: passing a receiver replaces the listener added by Listen,
    // and only the new one got the 3.
    EXPECT_EQ(reports.size(), 1u) << "the earlier subscriber was dropped";
    EXPECT_FALSE(ConsentInformation::Instance().GetChoices().personalisedAds);

    // Resetting forgets the answer: the next request asks again.
    m->WihtdrawConsent();
    // The reset has to be finished in the client before its status is read.
    ConsentInformation::Instance().WaitForIdle();
    EXPECT_EQ(ConsentInformation::Instance().GetConsentStatus(), sdk::consent::ConsentStatus::Unknown);
    m->GetConsent();
    ASSERT_TRUE(FramesUntil([] { return ConsentForm::OnScreen() != nullptr; }));
    EXPECT_TRUE(ConsentForm::OnScreen()->transform->Find("Window/Main")->gameObject->ActiveSelf()) << "the consent form again";
}

TEST_F(ConsentManagerTest, AFailedPrivacyFormIsOnlyLogged) {
    Listen();
    UMPConsentManager* m = Manager();
    ASSERT_TRUE(Settle());
    reports.clear();
    LogCapture log;
    // The error is built by hand and given straight to the handler, so no second form has to be
    // opened to cause it.
    sdk::consent::FormError e{3, "Another consent form is already on screen"};
    m->OnPrivacyFormDismissed(&e);
    Run(0.2f);
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "KX >> OnPrivacyFormDismissed errorCode : 3, message : Another consent form is already on screen"));
    EXPECT_TRUE(reports.empty());
}

TEST_F(ConsentManagerTest, ASecondManagerDestroysItself) {
    UMPConsentManager* first = Manager();
    UMPConsentManager* second = Manager();
    // The reference turns false once the object is destroyed, whereas the plain pointer must not
    // be used after the next frame.
    Ref<GameObject> secondObject(second->gameObject);
    Frame();
    EXPECT_FALSE(secondObject);
    EXPECT_EQ(UMPConsentManager::Instance.Get(), first);
    EXPECT_TRUE(first->gameObject->dontDestroyOnLoad);
}

}  // namespace
