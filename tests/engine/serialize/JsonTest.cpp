// The JSON-with-comments reader: positions of values, comments, and located errors.
#include "engine/serialize/Json.h"
#include "engine/serialize/SerializeError.h"
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

using namespace engine;

// Lines and columns count from 1. The text mixes both comment styles with trailing commas, so the
// positions also show that skipped text is still counted.
TEST(JsonTest, ReadsCommentsTrailingCommasAndRecordsPositions) {
    const char* text =
        "// heading\n"
        "{ /* inline */ \"a\": [1, 2.5, -3e2,],\n"
        "  \"b\": { \"s\": \"x\\n\\u00e9\\ud83d\\ude00\", \"t\": true, \"n\": null },\n"
        "}\n";
    JsonValue v = ParseJson(text, "t.json");
    ASSERT_TRUE(v.IsObject());
    const JsonValue* a = v.Find("a");
    ASSERT_TRUE(a && a->IsArray());
    // The comma after -3e2 must not add a fourth element.
    ASSERT_EQ(a->items.size(), 3u);
    EXPECT_EQ(a->items[1].number, 2.5);
    EXPECT_EQ(a->items[2].number, -300.0);
    EXPECT_EQ(a->line, 2);
    // The bracket is column 21 because the inline comment takes columns 3 to 14 and the key 16 to
    // 18.
    EXPECT_EQ(a->col, 21);
    EXPECT_EQ(a->items[2].col, 30);
    const JsonValue* s = v.Find("b")->Find("s");
    EXPECT_EQ(s->string, "x\n\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(s->line, 3);
    EXPECT_EQ(s->col, 15);
    // FindMember gives the position of the key, while Find gives the value, whose position lies
    // further right.
    EXPECT_EQ(v.FindMember("b")->line, 3);
    EXPECT_EQ(v.FindMember("b")->col, 3);
    EXPECT_TRUE(v.Find("b")->Find("t")->boolean);
    // A key set to null is present: Find returns a value that is null, not a null pointer.
    EXPECT_TRUE(v.Find("b")->Find("n")->IsNull());
}

TEST(JsonTest, ColumnsCountCharactersNotBytes) {
    JsonValue v = ParseJson("{\"\xC3\xA9\xC3\xA9\": 1}", "t.json");
    // The two accented letters take four bytes but two columns, so the 1 is in column 8. Counting
    // bytes would give 10.
    EXPECT_EQ(v.members[0].value.col, 8);
}

TEST(JsonTest, MalformedInputNamesLineAndColumn) {
    struct Case {
        const char* text;
        int line, col;
        const char* reason;
    };
    // The column depends on the kind of error. Numbers that are malformed and strings that never
    // close are reported where they begin. In 01 the 0 is already a complete number in column 7,
    // so the error is the 1 in column 8. An unknown escape points at the letter after the
    // backslash.
    const Case cases[] = {
        {"", 1, 1, "empty"},
        {"{\n  \"a\": 1\n  \"b\": 2\n}", 3, 3, "expected '}' or ','"},
        {"{\"a\": [1, 2}", 1, 12, "expected ']' or ','"},
        {"{\"a\": tru}", 1, 7, "expected a value"},
        {"{\"a\": 01}", 1, 8, "expected '}' or ','"},
        {"{\"a\": 1.}", 1, 7, "malformed number"},
        {"{\"a\": \"open}", 1, 7, "string is not closed"},
        {"{\"a\": \"\\q\"}", 1, 9, "unknown escape"},
        {"{\"a\": \"\\ud800\"}", 1, 14, "unpaired surrogate"},
        {"{\"a\": 1, \"a\": 2}", 1, 10, "duplicate key \"a\""},
        {"{a: 1}", 1, 2, "expected a key in double quotes"},
        {"{\"a\": 1} x", 1, 10, "after the end of the document"},
        {"\n /* never closed", 2, 2, "comment is not closed"},
        {"{\"a\": 1e999}", 1, 7, "out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseJson(c.text, "bad.json");
            // Reached only if nothing was thrown. It records the failure and lets the remaining
            // rows run.
            ADD_FAILURE() << "parsed";
        } catch (const SerializeError& e) {
            EXPECT_EQ(e.Line(), c.line);
            EXPECT_EQ(e.Column(), c.col);
            EXPECT_NE(e.Reason().find(c.reason), std::string::npos) << e.what();
            // what() is the file, line, column and reason joined together, while the accessors
            // above give the parts separately.
            std::string prefix = "bad.json:" + std::to_string(c.line) + ":" + std::to_string(c.col) + ": ";
            EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << e.what();
        }
    }
}

TEST(JsonTest, DeepNestingIsAnErrorNotACrash) {
    // Enough open brackets to exhaust the stack of a recursive parser that had no depth limit.
    std::string deep(100000, '[');
    try {
        ParseJson(deep, "deep.json");
        ADD_FAILURE() << "parsed";
    } catch (const SerializeError& e) {
        // Each bracket is one column wide, so the column tells which bracket was refused: with a
        // limit of 200 it is the one in column 202.
        EXPECT_EQ(e.Column(), JsonMaxDepth + 2);
        EXPECT_NE(e.Reason().find("nested more than 200 levels"), std::string::npos) << e.what();
    }
    // At the limit it still reads.
    std::string ok = std::string(JsonMaxDepth, '[') + std::string(JsonMaxDepth, ']');
    EXPECT_NO_THROW(ParseJson(ok, "ok.json"));
}

// An object of very many keys reads in one pass: duplicate keys are looked up by hash, not
// by a scan per key (100 000 keys used to take seconds).
TEST(JsonTest, ObjectsOfManyKeysReadFastAndStillRefuseDuplicates) {
    const int n = 100000;
    std::string text = "{";
    // The closing brace is left off so that the text can be finished in two ways: as a valid
    // object, and with a repeated key added.
    for (int i = 0; i < n; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\": " + std::to_string(i);
    const auto start = std::chrono::steady_clock::now();
    JsonValue v = ParseJson(text + "}", "many.json");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(v.members.size(), static_cast<size_t>(n));
    // Members keep document order, so the last one is k99999.
    EXPECT_EQ(v.members.back().value.number, n - 1);
    EXPECT_LT(seconds, 2.0);
    // A duplicate far past the small-object scan is still found, at its own place.
    try {
        ParseJson(text + ",\"k31\": 0}", "dup.json");
        ADD_FAILURE() << "parsed";
    } catch (const SerializeError& e) {
        EXPECT_NE(e.Reason().find("duplicate key \"k31\""), std::string::npos) << e.what();
        // The text is a single line. The added comma is in column size + 1, so the repeated key
        // starts at size + 2.
        EXPECT_EQ(e.Column(), static_cast<int>(text.size()) + 2);
    }
}

TEST(JsonTest, FileReadsStopAtTheirLimit) {
    std::string text, error;
    // An endless device ends at the limit instead of never.
    EXPECT_FALSE(ReadTextFile("/dev/zero", text, error, 1 << 20));
    EXPECT_NE(error.find("larger than 1048576 bytes"), std::string::npos) << error;
    EXPECT_TRUE(text.empty());
    const std::string path = std::string(SKYCLIMB_TEST_BINARY_DIR) + "/limit.json";
    std::ofstream(path) << std::string(100, 'x');
    // The limit is inclusive: 100 bytes pass a limit of 100 and fail a limit of 99.
    EXPECT_TRUE(ReadTextFile(path, text, error, 100)) << error;
    EXPECT_EQ(text.size(), 100u);
    EXPECT_FALSE(ReadTextFile(path, text, error, 99));
    EXPECT_FALSE(ReadTextFile(SKYCLIMB_TEST_BINARY_DIR, text, error)) << "a folder is not a file";
    EXPECT_FALSE(ReadTextFile(path + ".missing", text, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

TEST(JsonTest, WrittenTextParsesBackToTheSameValues) {
    JsonValue v = JsonValue::MakeObject();
    // The same decimal is stored once as a float and once as a double, because the writer needs a
    // different number of digits for each.
    v.Set("f", JsonValue::MakeFloat(0.1f));
    v.Set("d", JsonValue::MakeNumber(0.1));
    // Quote, backslash, tab and a control character cannot stand bare in a JSON string, so the
    // writer has to escape each of them.
    v.Set("s", JsonValue::MakeString("quote \" backslash \\ tab \t ctl \x01"));
    JsonValue list = JsonValue::MakeArray();
    list.Push(JsonValue::MakeBool(false));
    list.Push(JsonValue::MakeNull());
    list.Push(JsonValue::MakeObject());
    v.Set("l", std::move(list));
    for (int indent : {0, 2}) {
        std::string text = WriteJson(v, indent);
        JsonValue back = ParseJson(text, "w.json");
        // The cast is needed: 0.1 read as a double is not equal to 0.1f widened to a double.
        EXPECT_EQ(static_cast<float>(back.Find("f")->number), 0.1f);
        EXPECT_EQ(back.Find("d")->number, 0.1);
        EXPECT_EQ(back.Find("s")->string, v.Find("s")->string);
        EXPECT_EQ(back.Find("l")->items.size(), 3u);
        EXPECT_TRUE(back.Find("l")->items[2].IsObject());
    }
    // Written with the digits of a double, this float would show as 0.10000000149011612. The comma
    // is there because "d" follows, so keys are written in the order they were set.
    EXPECT_NE(WriteJson(v, 2).find("\"f\": 0.1,"), std::string::npos);  // float written as float
}
