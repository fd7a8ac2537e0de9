// The cutscene camera path: poses at known times on game time, a smooth even flight through
// every waypoint, starting on enable and holding the end, the title fades; and the shipped
// "TimeLine" prefab flying around the game scene's course within the time it is given.
#include "support/EngineFixture.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/prefs/Prefs.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/scene/SceneManager.h"
#include "engine/serialize/Instantiate.h"
#include "engine/serialize/Resources.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "game/core/SoundsSO.h"
#include "game/ui/CutscenePath.h"
#include <algorithm>
#include <cmath>

using namespace engine;
using game::CutscenePath;
using game::CutsceneWaypoint;

namespace {

// Turns the local +z axis by the rotation, giving the world direction a pose looks in.
Vector3 Forward(const Quaternion& q) { return q * Vector3(0, 0, 1); }

// Gives the angle in degrees, 0 to 180. Both vectors are normalised first, so a look direction ten
// metres long can be compared with a unit axis.
float AngleBetween(const Vector3& a, const Vector3& b) {
    const float d = glm::dot(math::Normalized(a), math::Normalized(b));
    // Rounding can push the dot product of two equal directions just past 1, where acos gives NaN;
    // the clamp keeps it in range.
    return std::acos(std::clamp(d, -1.0f, 1.0f)) * math::Rad2Deg;
}

class CutscenePathTest : public EngineTest {
protected:
    // Rebuilds the engine within one test so that its cases share no scene. Pointers from before
    // the call, holder included, must not be used until MakePath has set them again.
    void Fresh() {
        TearDown();
        SetUp();
    }
    // A path on an inactive object, to be set up and then shown.
    CutscenePath* MakePath(const std::vector<CutsceneWaypoint>& points, float duration, float ease) {
        holder = Make("Cutscene");
        // Switched off before the component is added, because the path starts on enable and must
        // find its waypoints and times already filled in.
        holder->SetActive(false);
        auto* p = holder->AddComponent<CutscenePath>();
        p->waypoints = points;
        p->duration = duration;
        p->easeTime = ease;
        return p;
    }
    // Three points along +x, 10 m apart, each looking 10 m ahead along +z.
    static std::vector<CutsceneWaypoint> Line() {
        std::vector<CutsceneWaypoint> w;
        for (float x : {0.0f, 10.0f, 20.0f}) w.push_back({Vector3(x, 2, 0), Vector3(x, 2, 10)});
        return w;
    }
    // Needs an earlier MakePath call, since holder is null until then.
    Vector3 Pos() const { return holder->transform->Position(); }
    GameObject* holder = nullptr;
};

}  // namespace

TEST_F(CutscenePathTest, PoseAtKnownTimesWithAndWithoutEasing) {
    struct Case {
        float ease, time, x;
    };
    // Even speed: 20 m in 10 s. Eased over 2 s: full speed is 20 m / 8 s, reached after 2 s.
    const Case cases[] = {
        {0, 0, 0}, {0, 2.5f, 5}, {0, 5, 10}, {0, 10, 20}, {0, 12, 20},
        {2, 1, 20.0f / 8 * 1 * 1 / 4}, {2, 2, 2.5f}, {2, 5, 10}, {2, 9, 20 - 20.0f / 8 / 4}, {2, 10, 20},
    };
    // Traced for ease 2 and t 1: speed climbs evenly to 2.5 m/s over 2 s, so the distance is 2.5 *
    // 1 * 1 / (2 * 2) = 0.625 m. By t 2 it is 2.5 m, and three more seconds at full speed give 10
    // m at t 5. The slow-down mirrors this, so t 9 lies 0.625 m short of 20. A time past the
    // duration, 12, gives the end pose.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ease " << c.ease << ", t " << c.time);
        Fresh();
        CutscenePath* p = MakePath(Line(), 10, c.ease);
        Vector3 pos;
        Quaternion rot;
        // Evaluate is called directly on a path whose object is still inactive, so no frame timing
        // enters these numbers.
        ASSERT_TRUE(p->Evaluate(c.time, pos, rot));
        EXPECT_NEAR(pos.x, c.x, 0.02f);
        // Height and depth are held tighter than x, because a curve through points in a straight
        // line must not swing sideways.
        EXPECT_NEAR(pos.y, 2.0f, 1e-3f);
        EXPECT_NEAR(pos.z, 0.0f, 1e-3f);
        EXPECT_LT(AngleBetween(Forward(rot), Vector3(0, 0, 1)), 0.5f);
    }
}

TEST_F(CutscenePathTest, StartsWhenShownRunsOnGameTimeAndHoldsTheLastPose) {
    CutscenePath* p = MakePath(Line(), 10, 0);
    // Parked well away from the first waypoint, so that both staying still and the later jump to
    // the start can be seen.
    holder->transform->SetPosition(Vector3(-50, 0, 0));
    Run(1.0f);
    EXPECT_EQ(Pos(), Vector3(-50, 0, 0)) << "nothing moves before it is shown";

    holder->SetActive(true);
    // No frame has run since SetActive, so the first pose has to be applied during the enable
    // itself.
    EXPECT_NEAR(math::Distance(Pos(), Vector3(0, 2, 0)), 0.0f, 1e-3f);
    EXPECT_LT(AngleBetween(holder->transform->Forward(), Vector3(0, 0, 1)), 0.5f);
    Run(5.0f);
    EXPECT_NEAR(Pos().x, 10.0f, 0.1f);
    Time::SetTimeScale(0.5f);  // half speed: 2 s of frames are 1 s of the path
    Run(2.0f);
    EXPECT_NEAR(Pos().x, 12.0f, 0.1f);
    Time::SetTimeScale(1.0f);
    // About 6 s of path time have passed (5 + 1), so 4.5 s more goes beyond the 10 s duration.
    Run(4.5f);
    EXPECT_TRUE(p->IsFinished());
    EXPECT_NEAR(math::Distance(Pos(), Vector3(20, 2, 0)), 0.0f, 1e-3f);
    Run(3.0f);
    EXPECT_NEAR(math::Distance(Pos(), Vector3(20, 2, 0)), 0.0f, 1e-3f) << "held at the end";

    // Shown again, it flies again from the start.
    holder->SetActive(false);
    holder->SetActive(true);
    EXPECT_FALSE(p->IsFinished());
    EXPECT_NEAR(math::Distance(Pos(), Vector3(0, 2, 0)), 0.0f, 1e-3f);
}

TEST_F(CutscenePathTest, FliesSmoothlyAndEvenlyThroughEveryWaypointLookingAtItsPoint) {
    // Unevenly spaced corners of a rising square, each looking at the centre.
    const Vector3 centre(5, 0, 5);
    std::vector<CutsceneWaypoint> w;
    const Vector3 corners[] = {{0, 0, 0}, {10, 1, 0}, {10, 2, 10}, {0, 3, 10}, {0, 4, 3}, {4, 5, 2}};
    // Each look point takes its corner's own height, so the view is level at every waypoint while
    // the path climbs.
    for (const Vector3& c : corners) w.push_back({c, Vector3(centre.x, c.y, centre.z)});
    CutscenePath* p = MakePath(w, 30, 0);
    const float dt = 0.01f;
    std::vector<float> nearest(w.size(), 1e9f);
    float shortest = 1e9f, longest = 0;
    Vector3 prev;
    Quaternion rot;
    p->Evaluate(0, prev, rot);
    for (float t = dt; t <= 30.0f + 1e-4f; t += dt) {
        Vector3 pos;
        ASSERT_TRUE(p->Evaluate(t, pos, rot));
        // The straight distance between samples 0.01 s apart stands for speed; its extremes are
        // compared with the average step below.
        const float step = math::Distance(pos, prev);
        shortest = std::min(shortest, step);
        longest = std::max(longest, step);
        for (size_t i = 0; i < w.size(); ++i) {
            const float d = math::Distance(pos, w[i].position);
            // The view is checked only on samples that come closer to a waypoint than any before
            // and lie within 5 cm of it. The nearest-distance check after the loop therefore also
            // proves that the view was checked at each waypoint.
            if (d < nearest[i]) {
                nearest[i] = d;
                if (d < 0.05f) {
                    EXPECT_LT(AngleBetween(Forward(rot), w[i].lookAt - pos), 2.0f) << i;
                }
            }
        }
        prev = pos;
    }
    for (size_t i = 0; i < w.size(); ++i) EXPECT_LT(nearest[i], 0.05f) << "waypoint " << i;
    // The distance covered in one step if the whole length were flown at constant speed; steps may
    // differ from it by a tenth.
    const float even = p->Length() / 30.0f * dt;
    EXPECT_GT(shortest, even * 0.9f) << "no stops or slow patches";
    EXPECT_LT(longest, even * 1.1f) << "no jumps";
}

TEST_F(CutscenePathTest, FewWaypointsOrNoTimeStillGiveAPoseAndTitlesFadeInAndOut) {
    {
        // Opened before the object is shown, so a warning logged during the enable is caught too.
        LogCapture log;
        MakePath({}, 40, 2);
        holder->transform->SetPosition(Vector3(1, 2, 3));
        holder->SetActive(true);
        Run(1.0f);
        EXPECT_EQ(Pos(), Vector3(1, 2, 3));
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "no waypoints", true));
    }
    Fresh();
    MakePath({{Vector3(4, 5, 6), Vector3(4, 5, 16)}}, 40, 2);
    holder->SetActive(true);
    Run(0.5f);
    EXPECT_EQ(Pos(), Vector3(4, 5, 6));
    EXPECT_LT(AngleBetween(holder->transform->Forward(), Vector3(0, 0, 1)), 0.5f);

    Fresh();
    CutscenePath* p = MakePath(Line(), 0, 2);  // no time: straight to the end
    holder->SetActive(true);
    // Checked before any frame runs: a zero duration finishes within the enable, even with an ease
    // time longer than the duration.
    EXPECT_TRUE(p->IsFinished());
    EXPECT_NEAR(Pos().x, 20.0f, 1e-3f);

    Fresh();
    p = MakePath(Line(), 40, 2);
    GameObject* titles = Make("Titles");
    titles->transform->SetParent(holder->transform, false);
    auto* group = titles->AddComponent<ui::CanvasGroup>();
    p->titles = group;
    p->titleStart = 1;
    p->titleEnd = 8;
    p->titleFade = 1;
    holder->SetActive(true);
    // The path is at time 0 and the titles begin at 1, so they must be hidden from the moment of
    // showing.
    EXPECT_FLOAT_EQ(group->alpha, 0.0f);
    struct Fade {
        float at, alpha;
    };
    // With start 1, end 8 and fade 1, the alpha rises from 1 to 2 and falls from 7 to 8, so 1.5
    // and 7.5 are both halfway. The times must ascend, as the path only runs forward here.
    for (const Fade& f : {Fade{1.5f, 0.5f}, Fade{4.0f, 1.0f}, Fade{7.5f, 0.5f}, Fade{9.0f, 0.0f}}) {
        // Runs only the time still missing from elapsed, so frame rounding in one step does not
        // add up over the next.
        Run(f.at - p->elapsed);
        EXPECT_NEAR(group->alpha, f.alpha, 0.03f) << f.at;
    }
}

namespace {
// The shipped game scene with the shipped cutscene in it.
class TimeLinePrefabTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Prefs::OpenInMemory();
        // Fixes the picture's shape, on which the viewport checks of what is in view depend.
        Screen::SetSize(1280, 720);
        game::SoundsSO::SynthesiseGameClips();
        // A fatal failure in SetUp keeps the test body from running, so the test never works on a
        // scene that did not load.
        ASSERT_TRUE(SceneManager::SetBuildListFile(std::string(SKYCLIMB_ASSET_DIR) + "/build.json"));
        ASSERT_TRUE(SceneManager::LoadScene(1));
        Frame();
    }
    void TearDown() override {
        // The engine goes down first, while the preference store is still open to anything that
        // uses it on the way out.
        EngineTest::TearDown();
        Prefs::Close();
    }
};
}  // namespace

TEST_F(TimeLinePrefabTest, FliesFromTheGroundAroundTheCourseToTheTopAndBackDownWithinItsTime) {
    // Collected before the prefab is instantiated, so the cutscene's own camera is not compared
    // with itself in the depth check.
    std::vector<Camera*> gameCameras = Camera::AllCameras();
    ASSERT_FALSE(gameCameras.empty());
    GameObject* course = engine->FindObject("Course");
    ASSERT_NE(course, nullptr);
    // Direct children count if their name contains "Platform" anywhere or begins with "Step";
    // rfind from position 0 is a prefix test.
    std::vector<Transform*> platforms;
    for (Transform* t : course->transform->Children())
        if (t->gameObject->name.find("Platform") != std::string::npos || t->gameObject->name.rfind("Step", 0) == 0)
            platforms.push_back(t);
    Transform* start = course->transform->Find("StartPlatform");
    Transform* top = course->transform->Find("TopPlatform");
    ASSERT_TRUE(start && top);
    const Vector3 startTop = start->Position() + Vector3(0, 0.5f, 0);
    const Vector3 topTop = top->Position() + Vector3(0, 0.5f, 0);

    GameObject* templ = Resources::Load("TimeLine");
    ASSERT_NE(templ, nullptr);
    GameObject* cutscene = Instantiate(templ);
    ASSERT_NE(cutscene, nullptr);
    cutscene->SetActive(true);
    auto* path = cutscene->GetComponentInChildren<CutscenePath>();
    auto* cam = cutscene->GetComponentInChildren<Camera>();
    ASSERT_TRUE(path && cam);
    EXPECT_EQ(path->gameObject, cam->gameObject) << "the path moves the cutscene's camera";
    // The same limit as the sampling loop below, which must run long enough for the path to
    // finish.
    EXPECT_LE(path->duration, 40.5f);
    // It draws over the game's cameras with a full clear.
    for (Camera* c : gameCameras) EXPECT_GT(cam->depth, c->depth) << c->gameObject->name;
    EXPECT_TRUE(cam->clearFlags == CameraClearFlags::Skybox || cam->clearFlags == CameraClearFlags::SolidColor);
    // The title on its own canvas.
    ASSERT_TRUE(path->titles);
    EXPECT_NE(path->titles->GetComponent<ui::Canvas>(), nullptr);
    std::vector<std::string> texts;
    for (auto* t : path->titles->gameObject->GetComponentsInChildren<ui::Text>()) texts.push_back(t->text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "SKYCLIMB"), texts.end());

    Transform* camT = cam->transform;
    // Read before any frame runs, so this is the pose set on showing.
    const Vector3 first = camT->Position();
    EXPECT_LT(first.y, startTop.y + 3.0f) << "starts near the ground";
    EXPECT_LT(math::Distance(first, startTop), 15.0f);
    float highest = first.y, nearestTop = 1e9f;
    int fewestInView = 1 << 30;
    bool topSeen = false;
    // Takes 81 samples; half seconds are exact in a float, so the sum does not drift.
    for (float t = 0.5f; t <= 40.5f + 1e-3f; t += 0.5f) {
        Run(0.5f);
        const Vector3 pos = camT->Position();
        SCOPED_TRACE(testing::Message() << "t " << t << " at " << pos.x << ", " << pos.y << ", " << pos.z);
        highest = std::max(highest, pos.y);
        nearestTop = std::min(nearestTop, math::Distance(pos, topTop));
        EXPECT_GT(pos.y, 1.5f);
        for (Collider* c : Physics::OverlapSphere(pos, 3.0f))  // a loose orbit, metres clear of the course
            EXPECT_EQ(c->gameObject->name, "Ground");
        int inView = 0;
        for (Transform* pl : platforms) {
            const Vector3 v = cam->WorldToViewportPoint(pl->Position());
            // A positive z means in front of the camera; without that test, a point behind it
            // could still project into the 0 to 1 range. Only the platform's position is tested,
            // not its edges or whether something hides it.
            if (v.z > 0 && v.x > 0 && v.x < 1 && v.y > 0 && v.y < 1) ++inView;
        }
        fewestInView = std::min(fewestInView, inView);
        const Vector3 vt = cam->WorldToViewportPoint(topTop);
        // One sample is enough: the top must lie in the middle 80% of the picture both ways, in
        // front of the camera and less than 15 deep.
        topSeen |= vt.z > 0 && vt.x > 0.1f && vt.x < 0.9f && vt.y > 0.1f && vt.y < 0.9f && vt.z < 15.0f;
    }
    EXPECT_TRUE(path->IsFinished()) << "the path is over by the time the cutscene ends";
    EXPECT_GE(highest, topTop.y) << "rises to the top platform";
    EXPECT_LT(nearestTop, 15.0f);
    EXPECT_TRUE(topSeen) << "the top platform is framed up close";
    EXPECT_GE(fewestInView, 3) << "the course stays in the picture";
    // Back down at the start platform, looking at it.
    const Vector3 end = camT->Position();
    EXPECT_LT(end.y, startTop.y + 5.0f);
    EXPECT_LT(math::Distance(end, startTop), 12.0f);
    EXPECT_LT(AngleBetween(camT->Forward(), startTop - end), 20.0f);
}
