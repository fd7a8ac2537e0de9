// Every jump of the shipped course's route ("CourseRoute": take-off and landing block, kind,
// run-up start), jumped 100 times by the level-0 character on the real physics with the
// take-off place and moment jittered the way a person's are: ±0.25 m along the run-up and
// ±0.1 s on the press. Ordinary hops must succeed 90 % of the time, hard ones 60 %. The
// result goes to docs/course-report.md.
#include "JumpTrials.h"
#include <chrono>
#include <fstream>
#include <random>

using namespace jump_trials;

namespace {

// Under the sanitizers the trials look for memory faults, not odds: a fifth of them, and
// the report is left as the plain build wrote it.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kTrials = 20;
constexpr bool kWriteReport = false;
#else
constexpr int kTrials = 100;
constexpr bool kWriteReport = true;
#endif
constexpr float kPlaceJitter = 0.25f, kTimeJitter = 0.1f;
constexpr float kAimBeforeEdge = 0.3f;  // where a person means to press: just before the edge

struct Row {
    std::string hop, kind;
    int successes = 0;
    int Percent() const { return successes * 100 / kTrials; }
    int Needed() const { return kind == "hard" ? 60 : 90; }
};

class CourseJumpsTest : public JumpWorld {};

}  // namespace

TEST_F(CourseJumpsTest, EveryHopSucceedsOftenEnoughWithAPersonsTiming) {
    GameObject* routeObj = engine->FindObject("CourseRoute");
    ASSERT_NE(routeObj, nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    std::mt19937 rng(20260925);
    std::uniform_real_distribution<float> place(-kPlaceJitter, kPlaceJitter), moment(-kTimeJitter, kTimeJitter);
    std::vector<Row> rows;
    for (Transform* hop : routeObj->transform->Children()) {
        const std::string& name = hop->gameObject->name;
        const size_t sep = name.find('>');
        ASSERT_NE(sep, std::string::npos) << name;
        const Block from = Piece(name.substr(0, sep)), to = Piece(name.substr(sep + 1));
        Row row{name, hop->gameObject->tag};
        ASSERT_TRUE(row.kind == "easy" || row.kind == "hard") << name << ": " << row.kind;
        for (int i = 0; i < kTrials; ++i) {
            Jump j;
            j.from = &from;
            j.to = &to;
            j.start = hop->Position();
            j.pressBefore = kAimBeforeEdge + place(rng);
            j.pressDelay = moment(rng);
            if (Try(j)) ++row.successes;
        }
        rows.push_back(row);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_GT(rows.size(), 30u) << "the route is missing hops";

    if (kWriteReport) {
        std::ofstream out(std::string(SKYCLIMB_ASSET_DIR) + "/../docs/course-report.md");
        out << "# Course report\n\n"
            << "Written by `tests/game/course/CourseJumpsTest.cpp` (part of `make test`): each jump of the\n"
            << "course's route, " << kTrials << " times by the level-0 character on the game's physics, the\n"
            << "press jittered by ±" << kPlaceJitter << " m along the run-up and ±" << kTimeJitter << " s. Ordinary hops\n"
            << "(`easy`) must land 90 % of the time, `hard` ones 60 %. The route and the kinds come from\n"
            << "`scripts/make_course.py`.\n\n"
            << "| hop | kind | success % |\n|---|---|---|\n";
        for (const Row& r : rows) out << "| " << r.hop << " | " << r.kind << " | " << r.Percent() << " |\n";
    }
    std::printf("%zu hops x %d trials in %.1f s\n", rows.size(), kTrials, seconds);
    for (const Row& r : rows) EXPECT_GE(r.Percent(), r.Needed()) << r.hop << " (" << r.kind << ")";
}

// A person on a small step stops near its edge and hops from there: forward and the jump
// pressed together or a moment apart, from anywhere in the last stride before the edge, with
// forward held up to 15 degrees off the line to the landing. The hops of the first stretch,
// up to the first milestone, forgive that.
TEST_F(CourseJumpsTest, TheFirstStretchForgivesAHopFromAStandstillNearTheEdge) {
    GameObject* routeObj = engine->FindObject("CourseRoute");
    ASSERT_NE(routeObj, nullptr);
    bool past = false;  // the first milestone reached
    for (Transform* hop : routeObj->transform->Children()) {
        const std::string& name = hop->gameObject->name;
        if (past) break;
        past = name.size() > 19 && name.compare(name.size() - 19, 19, ">Milestone1Platform") == 0;
        if (hop->gameObject->tag != "easy") continue;
        const size_t sep = name.find('>');
        const Block from = Piece(name.substr(0, sep)), to = Piece(name.substr(sep + 1));
        const Vector3 dir = glm::normalize(Flat(to.centre - from.centre));
        const Vector3 edge = from.centre + dir * from.Exit(dir);
        int ok = 0, n = 0;
        for (float back : {0.15f, 0.35f, 0.55f, 0.75f})
            for (float after : {0.0f, 0.1f, 0.2f, 0.3f})
            for (float off : {-15.0f, 0.0f, 15.0f}) {
                Jump j;
                j.from = &from;
                j.to = &to;
                j.start = edge - dir * back;
                j.start.y = from.Top();
                j.pressAfter = after;
                j.aimOff = off;
                ++n;
                if (Try(j)) ++ok;
            }
        EXPECT_GE(ok * 100 / n, 90) << name << ": " << ok << " of " << n;
    }
}
