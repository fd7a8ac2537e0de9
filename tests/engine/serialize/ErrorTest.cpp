// A bad document fails as a whole: the error names file:line:col and a reason, and
// nothing it built stays behind or ran a hook.
#include "TestTypes.h"
#include "engine/core/Scene.h"
#include "engine/serialize/ObjectReader.h"
#include "engine/serialize/SerializeError.h"
#include <chrono>

using namespace engine;
using namespace sertest;

namespace {
// One row of the table: a single bad line, where the error must point, and what it must say.
struct Case {
    const char* what;
    const char* line;   // the third line of the document
    const char* token;  // the error points at its last occurrence in the line
    // Searched for inside the message, so a row may give just the telling part of it.
    const char* reason;
};

const Case kCases[] = {
    {"malformed JSON", R"(  { "id": "x" "name": "y" })", R"("name")", "expected '}' or ','"},
    {"unknown component type", R"(  { "id": "x", "components": [ { "type": "Nope" } ] })", R"("Nope")",
     "unknown component type 'Nope'"},
    {"unknown field", R"(  { "id": "x", "components": [ { "type": "AllKinds", "speeed": 1 } ] })", R"("speeed")",
     "unknown field 'speeed' on AllKinds"},
    {"wrong value kind", R"(  { "id": "x", "components": [ { "type": "AllKinds", "count": "many" } ] })", R"("many")",
     "AllKinds.count: expected a whole number, got a string"},
    {"fraction for a whole number", R"(  { "id": "x", "components": [ { "type": "AllKinds", "count": 1.5 } ] })", "1.5",
     "expected a whole number, got 1.5"},
    {"wrong kind in a list", R"(  { "id": "x", "components": [ { "type": "AllKinds", "numbers": [1, "two"] } ] })",
     R"("two")", "AllKinds.numbers[1]: expected a whole number"},
    {"unknown field in a struct", R"(  { "id": "x", "components": [ { "type": "AllKinds", "best": { "Level": 1 } } ] })",
     R"("Level")", "unknown field 'Level' on AllKinds.best"},
    {"dangling reference", R"(  { "id": "x", "components": [ { "type": "AllKinds", "other": "ghost" } ] })", R"("ghost")",
     "dangling reference: no object with id 'ghost'"},
    {"dangling child path", R"(  { "id": "x", "components": [ { "type": "AllKinds", "other": "ok/Missing" } ] })",
     R"("ok/Missing")", "has no child at 'Missing'"},
    {"object without the component", R"(  { "id": "x", "components": [ { "type": "AllKinds", "marker": "ok" } ] })",
     R"("ok")", "'ok' has no sertest::Marker component"},
    {"asset name for an object", R"(  { "id": "x", "components": [ { "type": "AllKinds", "other": "@Stats" } ] })",
     R"("@Stats")", "is an asset name"},
    {"missing asset", R"(  { "id": "x", "components": [ { "type": "AllKinds", "data": "@Nothing" } ] })", R"("@Nothing")",
     "no asset named 'Nothing'"},
    {"asset of another type", R"(  { "id": "x", "components": [ { "type": "AllKinds", "data": "@Other" } ] })",
     R"("@Other")", "'Other' is of type OtherData, but the field takes a sertest::TestData"},
    {"duplicate object id", R"(  { "id": "ok" })", R"("ok")", "duplicate object id 'ok'"},
    {"unknown layer name", R"(  { "id": "x", "layer": "Lava" })", R"("Lava")", "Invalid layer name: Lava"},
    {"layer out of range", R"(  { "id": "x", "layer": 32 })", "32", "index 0..31"},
    {"unknown object key", R"(  { "id": "x", "colour": 1 })", R"("colour")", "unknown key \"colour\""},
    {"unknown enum value", R"(  { "id": "x", "components": [ { "type": "AllKinds", "mood": "Happy" } ] })", R"("Happy")",
     "unknown value \"Happy\" (one of: Calm, Angry)"},
    {"enum without names", R"(  { "id": "x", "components": [ { "type": "AllKinds", "bare": "B" } ] })", R"("B")",
     "no value names"},
    {"unknown method",
     R"(  { "id": "x", "components": [ { "type": "AllKinds", "onFire": [ { "target": "ok", "component": "Recorder", "method": "Explode" } ] } ] })",
     R"("Explode")", "unknown method 'Explode' on Recorder"},
    {"argument of the wrong kind",
     R"(  { "id": "x", "components": [ { "type": "Marker" }, { "type": "AllKinds", "onFire": [ { "target": "x", "component": "Marker", "method": "Add", "arg": "two" } ] } ] })",
     R"("two")", "takes a whole number"},
    {"call target without the component",
     R"(  { "id": "x", "components": [ { "type": "AllKinds", "onFire": [ { "target": "ok", "component": "Marker", "method": "Hit" } ] } ] })",
     R"("Marker")", "'ok' has no Marker component"},
    {"unknown prefab", R"(  { "prefab": "Ghost" })", R"("Ghost")", "no prefab named 'Ghost'"},
    {"prefab containing itself", R"(  { "prefab": "Loop" })", R"("Loop")", "prefab 'Loop' contains an instance of itself"},
    {"parent cycle", R"(  { "id": "x", "children": [ { "id": "y" } ], "parent": "y" })", R"("y")",
     "would put the object inside itself"},
    {"vector of the wrong size", R"(  { "id": "x", "transform": { "position": [1, 2] } })", "[1, 2]",
     "transform.position: expected a list of 3 numbers, got 2 values"},
    {"bad colour", R"(  { "id": "x", "components": [ { "type": "AllKinds", "tint": "#12345" } ] })", R"("#12345")",
     "bad colour"},
    {"component index past the end", R"(  { "id": "x", "components": [ { "type": "AllKinds", "marker": { "ref": "ok", "index": 2147483647 } } ] })",
     R"("ok")", "'ok' has no component at index 2147483647"},
    {"call index past the end",
     R"(  { "id": "x", "components": [ { "type": "AllKinds", "onFire": [ { "target": "ok", "component": "Marker", "method": "Hit", "index": 2147483647 } ] } ] })",
     R"("ok")", "'ok' has no component at index 2147483647"},
    {"external reference in a file", R"(  { "id": "x", "components": [ { "type": "AllKinds", "other": { "external": 0 } } ] })",
     "0", "exist only in copies"},
};
}  // namespace

// Each row is read into a scene of its own, so the counts checked afterwards belong to that row
// alone.
TEST_F(SerializeTest, BadDocumentsFailWithLocationAndLeaveNothingBehind) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string text = std::string("{ \"objects\": [\n") +
                           "  { \"id\": \"ok\", \"components\": [ { \"type\": \"Recorder\" } ], \"children\": [ { \"name\": \"kid\" } ] },\n" +
                           c.line + "\n] }\n";
        Scene* scene = engine->CreateScene("case");
        // Declared outside the try block because errors arrive in two ways: ReadObjects returns
        // them in the result, while ParseJson throws. The catch stores the thrown text here so
        // that the same checks serve both.
        ReadResult r;
        try {
            r = ReadObjects(ParseJson(text, "case.scene.json"), "case.scene.json", scene);
        } catch (const SerializeError& e) {
            r.error = e.what();  // malformed JSON fails in the parser
        }
        // Stops at a row that was accepted, since the checks below would only compare against an
        // empty error.
        ASSERT_FALSE(r.Ok());
        // Turns the zero-based offset into a column. In the duplicate id row, "ok" starts at
        // offset 10, so the error must begin with "case.scene.json:3:11: ". The last occurrence
        // matters in the parent cycle row, where "y" is first an id and then the parent that is at
        // fault. The lines are plain ASCII, so bytes and columns agree.
        std::string where = "case.scene.json:3:" + std::to_string(std::string(c.line).rfind(c.token) + 1) + ": ";
        // rfind with position 0 can only match at the very start, so this is a starts-with test.
        EXPECT_EQ(r.error.rfind(where, 0), 0u) << r.error;
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
        EXPECT_TRUE(r.roots.empty());
        // The object "ok" and its child are valid and come before the bad line, so a count of 0
        // shows that good objects are taken back too.
        EXPECT_EQ(scene->ObjectCount(), 0u);
        // The Recorder on "ok" would have left an entry if a create or enable hook had run before
        // the failure.
        EXPECT_TRUE(Recorder::Journal().empty());
        engine->UnloadScene(scene);
    }
}

// These documents are well-formed JSON with the wrong structure, so the errors concern the outer
// layout and which keys may stand together.
TEST_F(SerializeTest, DocumentShapeErrors) {
    struct Shape {
        const char* text;
        // Copied into ReadOptions, which makes the reader insist on a single root object.
        bool prefab;
        const char* reason;
    };
    // The row with two empty objects fails because it is read as a prefab. A scene document may
    // have several roots, as the level file in ReadWriteTest.cpp does.
    const Shape shapes[] = {
        {"[1]", false, "expected an object with an \"objects\" list"},
        {"{}", false, "no \"objects\" list"},
        {"{ \"objects\": [], \"extra\": 1 }", false, "unknown key \"extra\""},
        {"{ \"objects\": [ {}, {} ] }", true, "exactly one root object; this one has 2"},
        {"{ \"objects\": [ { \"overrides\": [] } ] }", false, "\"overrides\" goes with \"prefab\""},
        {"{ \"objects\": [ { \"components\": [ { \"type\": \"Transform\" } ] } ] }", false, "\"transform\" key"},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.text);
        Scene* scene = engine->CreateScene("shape");
        ReadOptions options;
        options.prefab = s.prefab;
        // There is no try block here: a row that failed in the parser would throw out of the test
        // instead of filling r.error.
        ReadResult r = ReadObjects(ParseJson(s.text, "s.json"), "s.json", scene, options);
        EXPECT_NE(r.error.find(s.reason), std::string::npos) << r.error;
        // Each text is a single line, so the line must be 1. The column is left open.
        EXPECT_EQ(r.error.rfind("s.json:1:", 0), 0u) << r.error;
        EXPECT_EQ(scene->ObjectCount(), 0u);
        engine->UnloadScene(scene);
    }
}

// An object of 100 000 keys is read in one pass and fails at its first bad key (a scan per
// key used to take seconds).
TEST_F(SerializeTest, AnObjectOfManyKeysFailsAtOnce) {
    // The component's type comes first, and the braces stay open so that the loop can append
    // fields to the same component.
    std::string text = "{ \"objects\": [ { \"id\": \"x\", \"components\": [ { \"type\": \"AllKinds\"";
    // Each field starts with a comma because "type" already stands before it: the first one adds ,
    // "f0": 1 to the text.
    for (int i = 0; i < 100000; ++i) text += ", \"f" + std::to_string(i) + "\": 1";
    text += " } ] } ] }";
    // Started after the text is built, so the limit covers creating the scene, parsing and
    // reading, but not the string building above.
    const auto start = std::chrono::steady_clock::now();
    Scene* scene = engine->CreateScene("many");
    ReadResult r = ReadObjects(ParseJson(text, "many.json"), "many.json", scene);
    // steady_clock does not jump when the system time is set, so the difference is a true
    // duration.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
    // All 100 000 fields are unknown, and the one reported must be the first in document order.
    // Only 200 characters are printed on failure to keep the output readable.
    EXPECT_NE(r.error.find("unknown field 'f0' on AllKinds"), std::string::npos) << r.error.substr(0, 200);
    // The object holding the bad component was already begun, and it must not stay in the scene.
    EXPECT_EQ(scene->ObjectCount(), 0u);
}
