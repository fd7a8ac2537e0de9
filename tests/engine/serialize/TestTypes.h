/*
 * Gives the serializer known shapes to walk: each VisitFields passes a visitor pairs of a name and
 * a reference to the field, so the visitor can read the field or write to it. The components let
 * Behaviour visit its fields first, while the assets go straight to their own. Recorder instances
 * write their lifecycle calls to one static journal, which SerializeTest empties before a test
 * starts.
 */
#pragma once
// Components and an asset type used by the serialization tests: one field of every kind,
// a hook recorder and a method target for listener lists.
#include "support/EngineFixture.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/serialize/Asset.h"
#include "engine/serialize/AssetDatabase.h"
#include <string>
#include <vector>

namespace sertest {

using namespace engine;

// The values skip 1, so Angry is the second name but has value 2; code that mixed up index and
// value would fail on it.
enum class Mood { Calm = 0, Angry = 2 };
enum class Bare { A, B, C };  // no value names: files write numbers

}  // namespace sertest

// A specialization must stand in a namespace that encloses the template, so sertest is closed here
// and reopened below. It must also come before the first use of the names, in case the primary
// template is picked instead.
template <>
struct engine::EnumNames<sertest::Mood> {
    static const EnumInfo* Get() {
        static const EnumInfo info{{{"Calm", 0}, {"Angry", 2}}};
        return &info;
    }
};

namespace sertest {

using namespace engine;

struct Level {
    int LevelNo = 0;
    float StatValue = 0;
    // The names are separate strings, so renaming a member leaves the name that visitors see
    // unchanged.
    void VisitFields(FieldVisitor& v) {
        v("LevelNo", LevelNo);
        v("StatValue", StatValue);
    }
    bool operator==(const Level&) const = default;
};

// Records its hooks into a shared journal.
class Recorder : public Behaviour {
    ENGINE_COMPONENT(Recorder)
public:
    std::string label = "r";
    // The function-local static is built on first use, and all files that include this header
    // share the same one.
    static std::vector<std::string>& Journal() {
        static std::vector<std::string> j;
        return j;
    }
    void VisitFields(FieldVisitor& v) override {
        Behaviour::VisitFields(v);
        v("label", label);
    }
    // The label is read when the hook runs: an entry "r.create" means the default was still in
    // place at that moment.
    void OnCreate() override { Journal().push_back(label + ".create"); }
    void OnEnable() override { Journal().push_back(label + ".enable"); }
    void OnStart() override { Journal().push_back(label + ".start"); }
    void OnDestroy() override { Journal().push_back(label + ".destroy"); }
};

// A target for listener lists.
class Marker : public Behaviour {
    ENGINE_COMPONENT(Marker)
public:
    int hits = 0;
    // Not passed to VisitFields, so text set by Say stays out of the visited data.
    std::string said;
    void Hit() { ++hits; }
    void Add(int n) { hits += n; }
    void Say(const std::string& s) { said = s; }
    void VisitFields(FieldVisitor& v) override {
        Behaviour::VisitFields(v);
        v("hits", hits);
    }
};

class TestData : public Asset {
    ENGINE_COMPONENT(TestData)
public:
    int value = 0;
    // Refers to its own type, so assets can form chains.
    Ref<TestData> next;
    std::vector<Level> levels;
    Ref<GameObject> prefab;
    void VisitFields(FieldVisitor& v) override {
        v("value", value);
        v("next", next);
        v("levels", levels);
        v("prefab", prefab);
    }
};

class OtherData : public Asset {
    ENGINE_COMPONENT(OtherData)
public:
    void VisitFields(FieldVisitor&) override {}
};

// One field of every kind the field list supports.
class AllKinds : public Behaviour {
    ENGINE_COMPONENT(AllKinds)
public:
    bool flag = false;
    int count = 0;
    float speed = 0;
    double precise = 0;
    std::string label;
    Vector2 v2{0.0f};
    Vector3 v3{0.0f};
    Vector4 v4{0.0f};
    Quaternion rot{1, 0, 0, 0};
    Color tint;
    Mood mood = Mood::Calm;
    Bare bare = Bare::A;
    unsigned mask = 0;
    Ref<GameObject> other;
    Ref<Marker> marker;
    Ref<Transform> anchor;
    Ref<TestData> data;
    Ref<GameObject> templ;
    std::vector<int> numbers;
    std::vector<Level> levels;
    std::vector<Ref<GameObject>> targets;
    // The rows are separate vectors and may differ in length.
    std::vector<std::vector<float>> grid;
    Level best;
    Event<> onFire;

    void VisitFields(FieldVisitor& v) override {
        Behaviour::VisitFields(v);
        v("flag", flag);
        v("count", count);
        v("speed", speed);
        v("precise", precise);
        v("label", label);
        v("v2", v2);
        v("v3", v3);
        v("v4", v4);
        v("rot", rot);
        v("tint", tint);
        v("mood", mood);
        v("bare", bare);
        v("mask", mask);
        v("other", other);
        v("marker", marker);
        v("anchor", anchor);
        v("data", data);
        v("templ", templ);
        v("numbers", numbers);
        v("levels", levels);
        v("targets", targets);
        v("grid", grid);
        v("best", best);
        v("onFire", onFire);
    }
};

// Engine per test, with the test asset folder searched first and a clean journal.
class SerializeTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The macro must expand to a string literal, since it is joined to the path by literal
        // concatenation.
        AssetDatabase::Get().AddFolder(SKYCLIMB_TEST_DATA "/serialize/assets");
        // The journal outlives a single test, so without this the entries of an earlier one would
        // still be there.
        Recorder::Journal().clear();
    }
};

}  // namespace sertest
