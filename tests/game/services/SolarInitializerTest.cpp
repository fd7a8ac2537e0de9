// The attribution reporter: one initialisation, its design events, and the impression
// records it hands to the attribution client.
#include "ServicesFixture.h"
#include "game/services/EventManager.h"
#include "game/services/SolarInitializer.h"

using namespace engine;
using namespace game;

namespace {

// The event manager and the reporter are rebuilt for each test, with a sample key and app id that
// the client accepts. The tests read the outcome of a start from the event manager's history:
// InitSolarSDK gives no result itself, so a start counts as answered once a success or failure
// event has been added there.
class SolarInitializerTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        events = Make("EventManager")->AddComponent<EventManager>();
        solar = Make("Solar")->AddComponent<SolarInitializer>();
        solar->appKey = "skyclimb-test-key-0001";
        solar->adAppId = "ca-app-pub-1234567890123456~1111111111";
    }
    // Starts the reporter and waits for the client's answer.
    void Init() {
        // The history keeps earlier answers, so the wait looks for a rise above this count.
        // Without it, the second start in a test would be taken as answered at once by the first
        // one's event.
        const size_t before = Answers();
        solar->InitSolarSDK();
        ASSERT_TRUE(FramesUntil([&] { return Answers() > before; }));
    }
    // Both outcomes are added up, so Init also returns after a refused start and the test then
    // checks which outcome it was.
    size_t Answers() const {
        return Count("design:Mediation:Solar:Initialized") + Count("design:Mediation:Solar:InitFailed");
    }
    size_t Count(const std::string& entry) const {
        return static_cast<size_t>(std::count(events->History().begin(), events->History().end(), entry));
    }
    EventManager* events = nullptr;
    SolarInitializer* solar = nullptr;
};

TEST(SolarEcpm, MicroUnitsToEcpm) {
    // 1500000 micro-units are 1.5 currency units for one impression, and 1000 impressions at that
    // price make 1500.
    EXPECT_DOUBLE_EQ(SolarInitializer::Ecpm(1500000), 1500.0);
    EXPECT_DOUBLE_EQ(SolarInitializer::Ecpm(0), 0.0);
    // Single precision first: 0.1 is not exact as a float.
    EXPECT_DOUBLE_EQ(SolarInitializer::Ecpm(100000), static_cast<double>(0.1f) * 1000.0);
}

TEST_F(SolarInitializerTest, InitialisesOnceAndReportsPaidImpressionsAfterwards) {
    const AdPaidValue paid{1500000, "USD"};
    // This call comes before the start on purpose. Its adapter name differs from the later one, so
    // the name in the single record shows which of the two calls was reported.
    solar->TrackSolarEngineAdImpression("AdapterBefore", paid, "ca-app-pub-1234567890123456/2222222222", 3);

    LogCapture log;
    Init();
    EXPECT_TRUE(solar->isSolarEngineInitialized);
    EXPECT_TRUE(log.Contains("KX >> InitSolarSDK"));
    EXPECT_TRUE(log.Contains("KX >> OnSolarInitCallback  code : 0"));
    solar->InitSolarSDK();
    // A repeated start would have these frames to send its events before they are counted.
    Run(0.2f);
    EXPECT_EQ(Count("design:Mediation:Solar:InitCalled"), 1u) << "a second call does nothing";

    solar->TrackSolarEngineAdImpression("GoogleMobileAdsMediationAdapter", paid, "ca-app-pub-1234567890123456/2222222222", 3);
    EXPECT_TRUE(log.Contains("KX >> TrackSolarEngineAdImpression Sent"));
    // The ordered JSON type keeps keys as they stand in the file. The plain type sorts them, which
    // would make the comparison of the field order below meaningless.
    std::vector<nlohmann::ordered_json> impressions;
    for (const auto& r : Records("attribution.jsonl"))
        if (r["kind"] == "ad_impression") impressions.push_back(r);
    ASSERT_EQ(impressions.size(), 1u) << "the impression before the start is not reported";
    const auto& f = impressions[0]["fields"];
    std::vector<std::string> order;
    for (auto it = f.begin(); it != f.end(); ++it) order.push_back(it.key());
    EXPECT_EQ(order, (std::vector<std::string>{"ad_platform", "mediation_platform", "ad_appid", "ad_id", "ad_type", "ecpm",
                                               "currency_type", "is_rendered", "custom_properties"}));
    EXPECT_EQ(f["ad_platform"], "GoogleMobileAdsMediationAdapter");
    EXPECT_EQ(f["mediation_platform"], "Admob");
    EXPECT_EQ(f["ad_type"], 3);
    EXPECT_DOUBLE_EQ(f["ecpm"].get<double>(), 1500.0);
    EXPECT_EQ(f["currency_type"], "USD");
    EXPECT_EQ(f["is_rendered"], true);
    // Ids and the key are never written whole.
    EXPECT_EQ(f["ad_id"], "ca-a...2222");
    EXPECT_EQ(f["ad_appid"], "ca-a...1111");
    for (const char* file : {"attribution.jsonl", "analytics.jsonl"})
        for (const auto& r : Records(file)) {
            // The whole record is searched as text, so the full key turning up in any field fails
            // the test.
            EXPECT_EQ(r.dump().find(solar->appKey), std::string::npos);
            EXPECT_EQ(r.dump().find(solar->adAppId), std::string::npos);
        }
    // The capture began before Init, so the lines of the start and of the impression are both
    // searched.
    for (const auto& l : log.Lines()) EXPECT_EQ(l.text.find(solar->appKey), std::string::npos) << l.text;
}

TEST_F(SolarInitializerTest, AFailedStartSendsInitFailedAndDropsImpressions) {
    struct Case {
        const char* key;
        int code;
    };
    for (const Case& c : {Case{"", 1}, Case{"bad key with spaces", 1}}) {
        SCOPED_TRACE(c.key);
        // One reporter serves both rounds. Clearing the flag lets each round begin as not
        // initialised.
        solar->isSolarEngineInitialized = false;
        solar->appKey = c.key;
        LogCapture log;
        Init();
        EXPECT_TRUE(log.Contains("KX >> OnSolarInitCallback  code : " + std::to_string(c.code)));
        EXPECT_FALSE(solar->isSolarEngineInitialized);
        solar->TrackSolarEngineAdImpression("Adapter", AdPaidValue{1000, "EUR"}, "unit", 5);
        // The text stops short of "Sent", so any line logged under this name counts as a failure,
        // not just the one for a sent impression.
        EXPECT_FALSE(log.Contains("KX >> TrackSolarEngineAdImpression"));
    }
    // One failure for each key: the event history runs on across both rounds.
    EXPECT_EQ(Count("design:Mediation:Solar:InitFailed"), 2u);
}

}  // namespace
