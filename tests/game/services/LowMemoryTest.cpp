// Memory and quality: the device classes by memory size, the answer to low-memory
// warnings (quality, the recent-warning window, freeing unused assets), the quality
// handler, memory pressure as a source of warnings, and what the quality levels draw.
#include "ServicesFixture.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/Renderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Texture.h"
#include "engine/serialize/AssetDatabase.h"
#include "game/services/LowMemoryHandler.h"
#include "game/services/QualityHandler.h"

using namespace engine;
using namespace game;

namespace {

// Sets a memory size by hand, starts the handlers and checks the quality level they choose, then
// raises low-memory warnings and steps game time past the limits that follow. Memory size, quality
// level, pressure file and warning listeners are process-wide, so they are set before a handler is
// created and put back after each test. Warnings come either straight from the test or from a
// pressure file that the handler polls. The last test leaves the handlers out and asks the render
// system what each level draws.
class LowMemoryTest : public ServicesTest {
protected:
    // These settings outlive the engine, so leaving one changed would alter the next test. They
    // are put back first, while the engine still exists, and the base class then takes it down.
    void TearDown() override {
        Application::SetSystemMemorySizeMB(-1);
        LowMemoryHandler::SetPressureFile("/proc/pressure/memory");
        QualitySettings::SetLevel(2);
        Application::OnLowMemory.Clear();
        ServicesTest::TearDown();
    }
    LowMemoryHandler* Handler(int memoryMB) {
        // The memory size has to be set before the frame below, because the handler classes the
        // device when it starts.
        Application::SetSystemMemorySizeMB(memoryMB);
        LowMemoryHandler::SetPressureFile("");  // warnings only from the test
        LowMemoryHandler* h = Make("LowMemory")->AddComponent<LowMemoryHandler>();
        Frame();  // start
        return h;
    }
};

TEST_F(LowMemoryTest, TheDeviceIsClassedByItsMemoryAtStart) {
    struct Case {
        int memory;
        int quality;
        bool lowEnd;
        bool shortWithoutWarning;
    };
    // The rows sit on both sides of each limit: 3600 MB is the first size that is not low-end, and
    // 1100 MB is the largest that counts as short without a warning. At 1101 the device is low-end
    // but not short.
    const Case cases[] = {{3599, 0, true, false}, {3600, 2, false, false}, {8192, 2, false, false},
                          {1101, 0, true, false}, {1100, 0, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memory);
        TearDown();
        SetUp();
        // No row expects level 1, so a result of 0 or 2 proves that the handler set it.
        Application::SetQualityLevel(1);
        LogCapture log;
        LowMemoryHandler* h = Handler(c.memory);
        EXPECT_EQ(Application::QualityLevel(), c.quality);
        EXPECT_EQ(h->isLowEndDevice, c.lowEnd);
        EXPECT_EQ(LowMemoryHandler::IsLowMemory(), c.shortWithoutWarning);
        EXPECT_TRUE(log.Contains("KX >> Set Quality: " + Application::QualityName(c.quality)));
        EXPECT_TRUE(log.Contains(fmt::format("KX >> {} {}", c.memory, c.memory)));
    }
}

TEST_F(LowMemoryTest, NoHandlerMeansMemoryIsNeverShort) {
    // 512 MB is far below the 1100 MB limit, so only the missing handler can explain the answer
    // being false.
    Application::SetSystemMemorySizeMB(512);
    EXPECT_FALSE(LowMemoryHandler::IsLowMemory());
    Application::RaiseLowMemory();
    EXPECT_FALSE(LowMemoryHandler::IsLowMemory());
}

TEST_F(LowMemoryTest, AWarningLowersTheQualityAndCountsForTenSecondsAfterTheLast) {
    LowMemoryHandler* h = Handler(4096);
    ASSERT_EQ(Application::QualityLevel(), 2);
    LogCapture log;
    Application::RaiseLowMemory();
    EXPECT_EQ(Application::QualityLevel(), 0);
    EXPECT_TRUE(log.Contains("KX >> Reduced Quality due to Low Memory"));
    EXPECT_TRUE(LowMemoryHandler::IsLowMemory());

    Run(8.0f);
    Application::RaiseLowMemory();  // a second warning 8 s after the first
    // This reaches 17.9 s after the first warning, whose own window would have closed at 10 s. The
    // second warning at 8 s moved the end to 18 s, which the next 0.2 s passes.
    Run(9.9f);
    EXPECT_TRUE(h->recentLowMemory) << "still within 10 s of the second warning";
    Run(0.2f);
    EXPECT_FALSE(h->recentLowMemory);
    EXPECT_FALSE(LowMemoryHandler::IsLowMemory());
    EXPECT_EQ(log.Count("KX >> Reduced Quality due to Low Memory"), 1u) << "the second came at quality 0";
}

TEST_F(LowMemoryTest, AWarningAtTheLowestQualityStillFreesUnusedAssets) {
    AssetDatabase& db = AssetDatabase::Get();
    // In use: a sky material (with its textures) and a mesh, named by an object's fields.
    GameObject* thing = Make("Thing");
    thing->AddComponent<MeshFilter>()->SetMesh(db.Load<Mesh>("Cube").Get());
    thing->AddComponent<MeshRenderer>()->SetMaterial(db.Load<Material>("DaySky").Get());
    // No object names this texture; it is reached only through the sky material, so it shows that
    // the search for used assets follows references between assets. The references held here do
    // not keep anything loaded, as the freed material and mesh below show.
    Ref<Texture> skySide = db.Load<Texture>("SkySide");
    // Not in use: loaded once and let go.
    Ref<Material> brick = db.Load<Material>("Brick");
    Ref<Mesh> cylinder = db.Load<Mesh>("Cylinder");
    // Made in code: there is no file to read it back from.
    Ref<Asset> made(db.Add("MadeInCode", Texture2D::Solid(2, 2, Color::White())));
    ASSERT_TRUE(skySide && brick && cylinder && made);

    // At 1024 MB the handler starts at quality 0, so the warning has nothing left to lower and
    // only the freeing remains.
    Handler(1024);
    ASSERT_EQ(Application::QualityLevel(), 0);
    LogCapture log;
    Application::RaiseLowMemory();
    EXPECT_FALSE(log.Contains("KX >> Reduced Quality due to Low Memory"));
    Run(0.9f);
    EXPECT_TRUE(brick) << "freed only after a second";
    Run(0.2f);
    EXPECT_FALSE(brick);
    EXPECT_FALSE(cylinder);
    EXPECT_TRUE(skySide) << "named by the material in use";
    EXPECT_TRUE(made);
    EXPECT_NE(thing->GetComponent<MeshRenderer>()->GetMaterial(), nullptr);
    EXPECT_NE(thing->GetComponent<MeshFilter>()->GetMesh(), nullptr);
    // The two are the brick material and the cylinder mesh.
    EXPECT_TRUE(log.Contains("KX >> Unloaded 2 unused assets"));
    // A freed asset is read again when asked for.
    EXPECT_NE(db.Load<Material>("Brick").Get(), nullptr);
}

TEST_F(LowMemoryTest, QualityHandlerPicksByMemorySize) {
    struct Case {
        int memory;
        int quality;  // starting from level 1
    };
    // Above 2200 MB the handler picks level 2 and at 1100 MB or less level 0. From 1101 to 2200 it
    // leaves the level alone, which is why each row starts from 1 and the log line is expected
    // only when the result differs.
    for (const Case& c : {Case{2201, 2}, Case{2200, 1}, Case{1101, 1}, Case{1100, 0}}) {
        SCOPED_TRACE(c.memory);
        Application::SetQualityLevel(1);
        Application::SetSystemMemorySizeMB(c.memory);
        LogCapture log;
        Make("Quality")->AddComponent<QualityHandler>();
        // No frame has run yet, so the choice is made while the component is being added.
        EXPECT_EQ(Application::QualityLevel(), c.quality);
        EXPECT_EQ(log.Contains("KX >> Set Quality:" + Application::QualityName(c.quality)), c.quality != 1);
    }
    // Both at start: the low-memory handler's start comes after every creation and stands.
    Application::SetSystemMemorySizeMB(3000);
    Make("Quality")->AddComponent<QualityHandler>();
    EXPECT_EQ(Application::QualityLevel(), 2);
    // The two handlers disagree at 3000 MB: it is above 2200, so the first picks 2, but below
    // 3600, so the second lowers it to 0 on its first frame.
    Handler(3000);
    EXPECT_EQ(Application::QualityLevel(), 0);
}

TEST_F(LowMemoryTest, MemoryPressureParsing) {
    struct Case {
        const char* text;
        std::optional<float> some;
    };
    // Only avg10 of the "some" line counts, wherever that line stands. A reading of 0.00 is a real
    // value and differs from no value, which is what missing or unreadable text gives.
    const Case cases[] = {
        {"some avg10=12.50 avg60=3.00 avg300=0.50 total=12345\nfull avg10=1.00 avg60=0.00 avg300=0.00 total=99\n", 12.5f},
        {"full avg10=1.00 avg60=0.00 avg300=0.00 total=99\nsome avg10=0.00 avg60=0.00 avg300=0.00 total=0\n", 0.0f},
        {"", {}},
        {"some avg60=1.00\n", {}},
        {"some avg10=x\n", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(LowMemoryHandler::ParseMemoryPressure(c.text), c.some) << c.text;
}

TEST_F(LowMemoryTest, HighMemoryPressureIsAWarningOncePerSpell) {
    Handler(4096);
    const std::string file = Path("pressure");
    auto pressure = [&](float some) {
        Write("pressure", fmt::format("some avg10={:.2f} avg60=0.00 avg300=0.00 total=1\n", some));
        // Runs slightly longer than one polling interval, so each value written is read at least
        // once before the next replaces it.
        Run(LowMemoryHandler::PressureCheckSeconds + 0.1f);
    };
    int warnings = 0;
    Application::OnLowMemory.AddListener([&] { ++warnings; });
    // Has to come after Handler, which sets the pressure file itself.
    LowMemoryHandler::SetPressureFile(file);
    pressure(2.0f);
    EXPECT_EQ(warnings, 0);
    // A warning ends the counting until the pressure has dropped far enough. Here 25 warns, then
    // 30, 7 and 40 belong to the same spell; 1 ends it, so 15 warns again and the total is 2.
    pressure(25.0f);
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(LowMemoryHandler::IsLowMemory());
    pressure(30.0f);
    pressure(7.0f);  // easing, not yet low enough to count again
    pressure(40.0f);
    EXPECT_EQ(warnings, 1);
    pressure(1.0f);
    pressure(15.0f);
    EXPECT_EQ(warnings, 2);
}

// What the quality levels draw: blob shadows, particles and how far renderers are drawn.
TEST_F(LowMemoryTest, LowerQualityDrawsLessFar) {
    GameObject* camObject = Make("Camera");
    Camera* cam = camObject->AddComponent<Camera>();
    // All three cubes lie nearer than this, so the camera's own range hides none of them and only
    // the quality level can.
    cam->farClipPlane = 100.0f;
    auto place = [&](const char* name, float z) {
        GameObject* go = Make(name);
        go->transform->SetPosition({0, 0, z});
        go->AddComponent<MeshFilter>()->SetMesh(Mesh::Builtin(PrimitiveType::Cube));
        go->AddComponent<MeshRenderer>()->SetMaterial(AssetDatabase::Get().Load<Material>("Brick").Get());
    };
    place("Near", 30.0f);
    place("Middle", 65.0f);
    place("Far", 90.0f);
    struct Case {
        int level;
        size_t drawn;
        bool shadows;
        float particles;
    };
    // Level 2 draws the cubes at 30, 65 and 90, level 1 loses the one at 90, and level 0 keeps
    // only the one at 30.
    for (const Case& c : {Case{2, 3, true, 1.0f}, Case{1, 2, true, 1.0f}, Case{0, 1, false, 0.5f}}) {
        SCOPED_TRACE(c.level);
        QualitySettings::SetLevel(c.level);
        VisibleSet v;
        RenderSystem::Current()->CollectVisible(*cam, v);
        EXPECT_EQ(v.opaque.size(), c.drawn);
        // The cubes left out must be counted as too far away, which rules out their having been
        // dropped for another reason.
        EXPECT_EQ(v.culledByDistance, static_cast<int>(3 - c.drawn));
        EXPECT_EQ(QualitySettings::BlobShadows(), c.shadows);
        EXPECT_FLOAT_EQ(QualitySettings::ParticleFraction(), c.particles);
    }
}

}  // namespace
