// The bindings file on the engine's located JSON reader: bad numbers, deep nesting, huge
// files and endless devices are located errors, never an abort or a hang.
#include "engine/input/InputBindings.h"
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

using namespace engine;

namespace {
// Every text is read on top of the default bindings and under the name "b.json", so a located
// error starts with "b.json:line:column: ".
bool Parse(const std::string& text, InputBindings& out, std::string& error) {
    return InputBindings::Parse(text, "b.json", InputBindings::Defaults(), out, error);
}
// A steady clock does not jump when the system time is changed, so the time limits in these tests
// measure elapsed time alone.
double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

TEST(InputBindingsTest, MalformedFilesAreLocatedErrorsNotExceptions) {
    struct Case {
        std::string text;
        const char* token;  // the error points at its last occurrence
        const char* reason;
    } cases[] = {
        {R"({"axes": {"Horizontal": {"sensitivity": 1e999}}})", "1e999", "number out of range"},
        {std::string(100000, '['), "[[", "nested more than 200 levels"},
        {R"({"buttons": {"Jump": {"keys": ["Space"]}, "Jump": {}}})", "\"Jump\"", "duplicate key \"Jump\""},
        {R"({"buttons": {"Jump": {"threshold": 0}}})", "0}", "outside 0.01 .. 1"},
        {R"({"axes": {"X": {"invert": 1}}})", "1}", "expected true or false"},
        {R"({"buttons": {"": {}}})", "\"\"", "empty name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        InputBindings out;
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(Parse(c.text, out, error));
        EXPECT_LT(SecondsSince(start), 1.0);
        // rfind counts from 0 and columns from 1. In the "invert" text the last "1}" is at index
        // 26, so the error is expected at column 27. The bracket text is the one above 1000
        // characters, and its error comes where the nesting limit is passed, not at the last
        // bracket.
        const size_t col = c.text.size() > 1000 ? 202 : c.text.rfind(c.token) + 1;  // nesting: the 202nd '['
        const std::string where = "b.json:1:" + std::to_string(col) + ": ";
        // Searching backwards from position 0 can match at the very start alone, so this is a
        // prefix test.
        EXPECT_EQ(error.rfind(where, 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(out.axes.empty() && out.buttons.empty()) << "a failed read leaves the output alone";
    }
}

// Each entry finds the one it replaces through a name index, so a file of 200 000
// entries reads in a moment (a scan per entry took over a minute).
TEST(InputBindingsTest, ManyEntriesReadInOnePassAndReplaceByName) {
    const int n = 200000;
    // "Jump" replaces a default entry, while B0 to B199999 are new names. The first entry is
    // written without a comma and the loop puts one before each later entry.
    std::string text = "{\"buttons\": {\"Jump\": {\"keys\": [\"J\"]}";
    for (int i = 0; i < n; ++i) text += ", \"B" + std::to_string(i) + "\": {\"keys\": [\"K\"]}";
    text += "}}";
    InputBindings out;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Parse(text, out, error)) << error;
    EXPECT_LT(SecondsSince(start), 5.0);
    const InputBindings defaults = InputBindings::Defaults();
    // Replacing "Jump" adds nothing to the count, so the total grows by exactly n.
    EXPECT_EQ(out.buttons.size(), defaults.buttons.size() + n);
    ASSERT_NE(out.FindButton("Jump"), nullptr);
    EXPECT_EQ(out.FindButton("Jump")->keys, std::vector<KeyCode>{KeyCode::J});
    EXPECT_EQ(out.FindButton("Sprint")->keys, defaults.FindButton("Sprint")->keys);
    ASSERT_NE(out.FindButton("B199999"), nullptr);
    EXPECT_EQ(out.axes.size(), defaults.axes.size());
}

TEST(InputBindingsTest, ReadFileStopsAtTheSizeLimit) {
    InputBindings out;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    // This device never reports an end, so the reader has to stop by counting what it has read.
    EXPECT_FALSE(InputBindings::ReadFile("/dev/zero", InputBindings::Defaults(), out, error));
    EXPECT_LT(SecondsSince(start), 5.0);
    EXPECT_EQ(error.rfind("/dev/zero: the file is larger than", 0), 0u) << error;

    const std::string path = std::string(SKYCLIMB_TEST_BINARY_DIR) + "/bindings_read.json";
    std::ofstream(path) << "// keys\n{\"buttons\": {\"Jump\": {\"keys\": [\"Spase\"]}}}";
    EXPECT_FALSE(InputBindings::ReadFile(path, InputBindings::Defaults(), out, error));
    EXPECT_EQ(error.rfind(path + ":2:32: unknown key name \"Spase\"", 0), 0u) << error;
    EXPECT_FALSE(InputBindings::ReadFile(path + ".missing", InputBindings::Defaults(), out, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}
