// The level-0 character's reach, measured with the real physics: for each run-up and rise
// of the course tool's table (scripts/make_course.py, REACH), the widest gap a jump pressed
// at the edge clears every time (every gap up to it, in steps of 10 cm). The table's figures must match what the character does, so the
// tool's 80 % rule stands on real numbers.
#include "JumpTrials.h"
#include <fstream>
#include <regex>
#include <sstream>

using namespace jump_trials;

namespace {

struct ReachRow {
    float runUp, rise, gap;
};

std::vector<ReachRow> ScriptTable() {
    std::ifstream in(std::string(SKYCLIMB_ASSET_DIR) + "/../scripts/make_course.py");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::vector<ReachRow> rows;
    const size_t a = text.find("REACH = [");
    const size_t b = text.find("]\n", a);
    if (a == std::string::npos || b == std::string::npos) return rows;
    const std::string body = text.substr(a, b - a);
    const std::regex row(R"(\(\s*([-\d.]+)\s*,\s*([-\d.]+)\s*,\s*([-\d.]+)\s*\))");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), row); it != std::sregex_iterator(); ++it)
        rows.push_back({std::stof((*it)[1]), std::stof((*it)[2]), std::stof((*it)[3])});
    return rows;
}

class ReachTest : public JumpWorld {
protected:
    // Two blocks in open space, far from the course: a take-off block whose near edge is at
    // z = 0 and a landing block `gap` beyond it, `rise` higher.
    bool Clears(float runUp, float rise, float gap) {
        for (GameObject* g : made) Object::DestroyImmediate(g);
        made.clear();
        const Vector3 o(200, 20, 200);
        auto box = [&](const char* name, Vector3 c, Vector3 s) {
            GameObject* go = Make(name);
            go->transform->SetPosition(c);
            go->transform->SetLocalScale(s);
            go->AddComponent<BoxCollider>();
            made.push_back(go);
            return Block::Of(go);
        };
        from = box("From", o + Vector3(0, -0.5f, -5.0f), Vector3(3, 1, 10));
        to = box("To", o + Vector3(0, rise - 0.5f, gap + 2.0f), Vector3(3, 1, 4));
        Physics::SyncTransforms();
        Jump j;
        j.from = &from;
        j.to = &to;
        j.standing = runUp <= 0;
        j.start = o + Vector3(0, 0, runUp <= 0 ? -0.3f : -runUp);
        j.pressBefore = 0.1f;
        return Try(j);
    }
    // The widest gap up to which every gap (in steps of 10 cm) is cleared.
    float WidestGap(float runUp, float rise) {
        float widest = 0.0f;
        for (float gap = 0.2f; gap < 6.0f && Clears(runUp, rise, gap); gap += 0.1f) widest = gap;
        return widest;
    }
    std::vector<GameObject*> made;
    Block from, to;
};

}  // namespace

TEST_F(ReachTest, TheCourseToolsReachTableIsWhatTheCharacterJumps) {
    const std::vector<ReachRow> table = ScriptTable();
    ASSERT_GE(table.size(), 6u) << "no REACH table in scripts/make_course.py";
    for (const ReachRow& r : table) {
        const float measured = WidestGap(r.runUp, r.rise);
        std::printf("    (%.1f, %.2f, %.2f),\n", r.runUp, r.rise, measured);
        // The table may be a little cautious, never generous.
        EXPECT_LE(r.gap, measured + 0.03f) << "run-up " << r.runUp << ", rise " << r.rise;
        EXPECT_GE(r.gap, measured - 0.3f) << "run-up " << r.runUp << ", rise " << r.rise << ": out of date";
    }
}
