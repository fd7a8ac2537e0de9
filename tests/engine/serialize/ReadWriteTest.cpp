// Scene documents: every field kind read, written and read back; a level file with a
// prefab instance, overrides, paths and listeners.
#include "TestTypes.h"
#include "engine/core/Scene.h"
#include "engine/serialize/ObjectReader.h"
#include "engine/serialize/ObjectWriter.h"
#include "engine/serialize/Resources.h"
#include "engine/serialize/SerializeError.h"

using namespace engine;
using namespace sertest;

namespace {

// Object "a" refers to its child "b" before "b" appears in the text, so references can only be
// settled once the objects exist. The second entry of "levels" and the one in "best" leave out a
// field to show the default.
const char* kAllKinds = R"({ "objects": [
  { "id": "a", "components": [
      { "type": "AllKinds", "enabled": false, "flag": true, "count": -4, "speed": 2.5, "precise": 0.125,
        "label": "h\u00e9llo \"q\"", "v2": [1, 2], "v3": [1, 2, 3], "v4": [1, 2, 3, 4], "rot": [10, 20, 30],
        "tint": "#ff800040", "mood": "Angry", "bare": 2, "mask": 7,
        "other": "b", "marker": { "ref": "b", "index": 1 }, "anchor": "b", "data": "@Stats",
        "templ": { "prefab": "Spike" }, "numbers": [3, 1, 2],
        "levels": [ { "LevelNo": 1, "StatValue": 0.5 }, { "LevelNo": 2 } ],
        "targets": ["a", null, "b"], "grid": [[1, 2], [], [3]], "best": { "StatValue": 9 },
        "onFire": [ { "target": "b", "component": "Marker", "method": "Add", "arg": 3 },
                    { "target": "b", "component": "Marker", "method": "Say", "arg": "hi" } ] } ],
    "children": [ { "id": "b", "components": [ { "type": "Marker" }, { "type": "Marker", "hits": 4 } ] } ] } ] })";

// Gives the root only when the read succeeded with exactly one. A failed read is reported here and
// returns null, so callers must check the result before using it.
GameObject* ReadOne(const std::string& text, const std::string& file, Scene* scene) {
    ReadResult r = ReadObjects(ParseJson(text, file), file, scene);
    EXPECT_TRUE(r.Ok()) << r.error;
    return r.Ok() && r.roots.size() == 1 ? r.roots[0] : nullptr;
}

}  // namespace

TEST_F(SerializeTest, EveryFieldKindIsReadAndSurvivesAWriteAndReadBack) {
    Scene* first = engine->CreateScene("first");
    GameObject* a = ReadOne(kAllKinds, "kinds.scene.json", first);
    ASSERT_TRUE(a);
    GameObject* b = a->transform->GetChild(0)->gameObject;
    auto* k = a->GetComponent<AllKinds>();
    ASSERT_TRUE(k);
    // The markers come in document order, so bm[1] is the one written with 4 hits.
    std::vector<Marker*> bm = b->GetComponents<Marker>();
    ASSERT_EQ(bm.size(), 2u);

    EXPECT_FALSE(k->enabled());
    EXPECT_TRUE(k->flag);
    EXPECT_EQ(k->count, -4);
    EXPECT_EQ(k->speed, 2.5f);
    EXPECT_EQ(k->precise, 0.125);
    // A hex escape in C++ runs on while hex digits follow. It ends correctly here because l is not
    // one.
    EXPECT_EQ(k->label, "h\xC3\xA9llo \"q\"");
    EXPECT_EQ(k->v2, Vector2(1, 2));
    EXPECT_EQ(k->v3, Vector3(1, 2, 3));
    EXPECT_EQ(k->v4, Vector4(1, 2, 3, 4));
    EXPECT_LT(math::Angle(k->rot, math::Euler(10, 20, 30)), 1e-3f);
    // The digits are pairs for red, green, blue and alpha: ff is 255, 80 is 128, 00 is 0 and 40 is
    // 64, each divided by 255.
    EXPECT_EQ(k->tint, Color(1, 128 / 255.0f, 0, 64 / 255.0f));
    EXPECT_EQ(k->mood, Mood::Angry);
    // This enum has no value names, so the document gives its number. A name such as "B" is
    // refused, as ErrorTest.cpp checks.
    EXPECT_EQ(k->bare, Bare::C);
    EXPECT_EQ(k->mask, 7u);
    EXPECT_EQ(k->other.Get(), b);
    EXPECT_EQ(k->marker.Get(), bm[1]);  // "index" picks the second Marker
    EXPECT_EQ(k->anchor.Get(), b->transform);
    EXPECT_EQ(k->data.Get(), AssetDatabase::Get().LoadAsset("Stats"));
    // A prefab reference holds the shared template itself, not an instance of it.
    EXPECT_EQ(k->templ.Get(), Resources::Load("Spike"));
    EXPECT_EQ(k->numbers, (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(k->levels, (std::vector<Level>{{1, 0.5f}, {2, 0.0f}}));
    ASSERT_EQ(k->targets.size(), 3u);
    EXPECT_EQ(k->targets[0].Get(), a);
    EXPECT_FALSE(k->targets[1]);
    EXPECT_EQ(k->targets[2].Get(), b);
    EXPECT_EQ(k->grid, (std::vector<std::vector<float>>{{1, 2}, {}, {3}}));
    // Only StatValue was given, so the level number stays 0.
    EXPECT_EQ(k->best, (Level{0, 9}));
    k->onFire.Invoke();
    EXPECT_EQ(bm[0]->hits, 3);  // a call without "index" goes to the first Marker
    EXPECT_EQ(bm[0]->said, "hi");
    // Loading the Spike template, which contains a Recorder, must not have run its hooks either.
    EXPECT_TRUE(Recorder::Journal().empty());

    // Write as a file would be written, parse the text, read it into another scene.
    std::string text = WriteJson(WriteObjects({a}));
    Scene* second = engine->CreateScene("second");
    GameObject* a2 = ReadOne(text, "written.scene.json", second);
    ASSERT_TRUE(a2) << text;
    GameObject* b2 = a2->transform->GetChild(0)->gameObject;
    auto* k2 = a2->GetComponent<AllKinds>();
    std::vector<Marker*> bm2 = b2->GetComponents<Marker>();
    ASSERT_TRUE(k2);
    ASSERT_EQ(bm2.size(), 2u);

    EXPECT_EQ(k2->enabled(), k->enabled());
    EXPECT_EQ(k2->flag, k->flag);
    EXPECT_EQ(k2->count, k->count);
    EXPECT_EQ(k2->speed, k->speed);
    EXPECT_EQ(k2->precise, k->precise);
    EXPECT_EQ(k2->label, k->label);
    EXPECT_EQ(k2->v2, k->v2);
    EXPECT_EQ(k2->v3, k->v3);
    EXPECT_EQ(k2->v4, k->v4);
    EXPECT_LT(math::Angle(k2->rot, k->rot), 1e-3f);
    EXPECT_EQ(k2->tint, k->tint);
    EXPECT_EQ(k2->mood, k->mood);
    EXPECT_EQ(k2->bare, k->bare);
    EXPECT_EQ(k2->mask, k->mask);
    // References between objects must lead into the second tree. Comparing them with the values in
    // k would be wrong, since those belong to the first.
    EXPECT_EQ(k2->other.Get(), b2);
    EXPECT_EQ(k2->marker.Get(), bm2[1]);
    EXPECT_EQ(k2->anchor.Get(), b2->transform);
    // Assets and prefabs are written by name, so both trees share the same object.
    EXPECT_EQ(k2->data.Get(), k->data.Get());
    EXPECT_EQ(k2->templ.Get(), k->templ.Get());
    EXPECT_EQ(k2->numbers, k->numbers);
    EXPECT_EQ(k2->levels, k->levels);
    ASSERT_EQ(k2->targets.size(), 3u);
    EXPECT_EQ(k2->targets[0].Get(), a2);
    EXPECT_FALSE(k2->targets[1]);
    EXPECT_EQ(k2->targets[2].Get(), b2);
    EXPECT_EQ(k2->grid, k->grid);
    EXPECT_EQ(k2->best, k->best);
    // These are the saved counts. Reading the wired calls back must not run them.
    EXPECT_EQ(bm2[0]->hits, 3);
    EXPECT_EQ(bm2[1]->hits, 4);
    k2->onFire.Invoke();
    EXPECT_EQ(bm2[0]->hits, 6);  // the calls were rewired to the copy's objects
    // The first tree's Marker stays at 3, so the second tree's calls do not reach back into it.
    EXPECT_EQ(bm[0]->hits, 3);
}

TEST_F(SerializeTest, LevelFileBuildsHierarchyPrefabInstanceAndListeners) {
    JsonValue doc;
    std::string error;
    ASSERT_TRUE(LoadJsonFile(SKYCLIMB_TEST_DATA "/serialize/assets/scenes/level.scene.json", doc, error)) << error;
    Scene* scene = engine->CreateScene("level");
    ReadResult r = ReadObjects(doc, "level.scene.json", scene);
    ASSERT_TRUE(r.Ok()) << r.error;
    ASSERT_EQ(r.roots.size(), 2u);  // the instance names a parent
    GameObject* controller = r.roots[0];
    GameObject* hud = r.roots[1];
    EXPECT_EQ(controller->name, "GameController");
    EXPECT_EQ(controller->Layer(), 5);
    EXPECT_EQ(hud->name, "hud");
    EXPECT_FALSE(hud->ActiveSelf());

    // The instance is found under the controller because it was attached to the parent it names,
    // so it is not among the roots.
    GameObject* spike = controller->transform->Find("Spike")->gameObject;
    GameObject* blade = spike->transform->Find("Blade")->gameObject;
    GameObject* tmpl = Resources::Load("Spike");
    ASSERT_TRUE(tmpl);
    EXPECT_NE(spike, tmpl);
    EXPECT_EQ(spike->GetScene(), scene);
    EXPECT_EQ(spike->tag, "Hazard");
    EXPECT_EQ(spike->Layer(), 7);
    EXPECT_EQ(spike->transform->LocalPosition(), Vector3(4, 0, 0));
    EXPECT_LT(math::Angle(spike->transform->LocalRotation(), math::Euler(0, 90, 0)), 1e-3f);
    EXPECT_EQ(blade->transform->LocalPosition(), Vector3(0, 1, 0));
    EXPECT_EQ(blade->tag, "Edge");
    // The template's Recorder is labelled "blade". One Recorder labelled "edge" means the override
    // changed the existing component and did not add another.
    ASSERT_EQ(blade->GetComponents<Recorder>().size(), 1u);
    EXPECT_EQ(blade->GetComponent<Recorder>()->label, "edge");

    // The instance's own references point into the instance, not the template.
    auto* inner = spike->GetComponent<AllKinds>();
    EXPECT_EQ(inner->count, 9);
    // The override applies to the instance alone, and the shared template keeps its own count.
    EXPECT_EQ(tmpl->GetComponent<AllKinds>()->count, 5);
    EXPECT_EQ(inner->other.Get(), blade);
    EXPECT_EQ(inner->marker.Get(), spike->GetComponent<Marker>());
    inner->onFire.Invoke();
    EXPECT_EQ(spike->GetComponent<Marker>()->hits, 1);
    EXPECT_EQ(tmpl->GetComponent<Marker>()->hits, 0);

    auto* k = controller->GetComponent<AllKinds>();
    GameObject* bar = hud->transform->Find("Bar")->gameObject;
    // References from outside can reach into a prefab instance, down to its child.
    EXPECT_EQ(k->other.Get(), blade);
    EXPECT_EQ(k->marker.Get(), spike->GetComponent<Marker>());
    EXPECT_EQ(k->data->value, 7);
    EXPECT_EQ(k->templ.Get(), tmpl);
    ASSERT_EQ(k->targets.size(), 3u);
    EXPECT_EQ(k->targets[0].Get(), hud);
    EXPECT_EQ(k->targets[1].Get(), bar);
    EXPECT_EQ(bar->Layer(), 5);

    // Nothing ran while building; waking the roots runs what is active.
    EXPECT_TRUE(Recorder::Journal().empty());
    // ReadObjects leaves the hooks to its caller, so each root has to be awakened by hand.
    for (GameObject* root : r.roots) engine->Awaken(root);
    // There is no start entry because no frame has run yet.
    EXPECT_EQ(Recorder::Journal(), (std::vector<std::string>{"edge.create", "edge.enable"}));

    k->onFire.Invoke();
    EXPECT_EQ(controller->GetComponent<Marker>()->hits, 3);
    // ActiveSelf is the right question here: the bar sits under the inactive hud, so its state in
    // the hierarchy would be inactive whatever the call did.
    EXPECT_FALSE(bar->ActiveSelf());
}
