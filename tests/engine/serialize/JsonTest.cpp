// The JSON-with-comments reader: positions of values, comments, and located errors.
#include "engine/serialize/Json.h"
#include "engine/serialize/SerializeError.h"
#include <gtest/gtest.h>
#include <string>

using namespace engine;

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
    ASSERT_EQ(a->items.size(), 3u);
    EXPECT_EQ(a->items[1].number, 2.5);
    EXPECT_EQ(a->items[2].number, -300.0);
    EXPECT_EQ(a->line, 2);
    EXPECT_EQ(a->col, 21);
    EXPECT_EQ(a->items[2].col, 30);
    const JsonValue* s = v.Find("b")->Find("s");
    EXPECT_EQ(s->string, "x\n\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(s->line, 3);
    EXPECT_EQ(s->col, 15);
    EXPECT_EQ(v.FindMember("b")->line, 3);
    EXPECT_EQ(v.FindMember("b")->col, 3);
    EXPECT_TRUE(v.Find("b")->Find("t")->boolean);
    EXPECT_TRUE(v.Find("b")->Find("n")->IsNull());
}

TEST(JsonTest, ColumnsCountCharactersNotBytes) {
    JsonValue v = ParseJson("{\"\xC3\xA9\xC3\xA9\": 1}", "t.json");
    EXPECT_EQ(v.members[0].value.col, 8);
}

TEST(JsonTest, MalformedInputNamesLineAndColumn) {
    struct Case {
        const char* text;
        int line, col;
        const char* reason;
    };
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
            ADD_FAILURE() << "parsed";
        } catch (const SerializeError& e) {
            EXPECT_EQ(e.Line(), c.line);
            EXPECT_EQ(e.Column(), c.col);
            EXPECT_NE(e.Reason().find(c.reason), std::string::npos) << e.what();
            std::string prefix = "bad.json:" + std::to_string(c.line) + ":" + std::to_string(c.col) + ": ";
            EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << e.what();
        }
    }
}

TEST(JsonTest, DeepNestingIsAnErrorNotACrash) {
    std::string deep(100000, '[');
    EXPECT_THROW(ParseJson(deep, "deep.json"), SerializeError);
}

TEST(JsonTest, WrittenTextParsesBackToTheSameValues) {
    JsonValue v = JsonValue::MakeObject();
    v.Set("f", JsonValue::MakeFloat(0.1f));
    v.Set("d", JsonValue::MakeNumber(0.1));
    v.Set("s", JsonValue::MakeString("quote \" backslash \\ tab \t ctl \x01"));
    JsonValue list = JsonValue::MakeArray();
    list.Push(JsonValue::MakeBool(false));
    list.Push(JsonValue::MakeNull());
    list.Push(JsonValue::MakeObject());
    v.Set("l", std::move(list));
    for (int indent : {0, 2}) {
        std::string text = WriteJson(v, indent);
        JsonValue back = ParseJson(text, "w.json");
        EXPECT_EQ(static_cast<float>(back.Find("f")->number), 0.1f);
        EXPECT_EQ(back.Find("d")->number, 0.1);
        EXPECT_EQ(back.Find("s")->string, v.Find("s")->string);
        EXPECT_EQ(back.Find("l")->items.size(), 3u);
        EXPECT_TRUE(back.Find("l")->items[2].IsObject());
    }
    EXPECT_NE(WriteJson(v, 2).find("\"f\": 0.1,"), std::string::npos);  // float written as float
}
