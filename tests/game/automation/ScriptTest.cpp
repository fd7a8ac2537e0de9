// The script language as parsed: every command and check, strings and comments, and
// errors that name their line — before anything runs.
#include "game/automation/Script.h"
#include "engine/input/KeyCode.h"
#include <fstream>
#include <gtest/gtest.h>

using namespace game::automation;
using K = Command::Kind;
using C = Check::Kind;

namespace {
// Returns a value, so it can only use EXPECT: the ASSERT macros need a void function. After a
// failed parse the caller still gets a Script and must check its size before indexing.
Script Parse(const std::string& text) {
    Script s;
    std::string error;
    EXPECT_TRUE(ParseScript(text, "t.skys", s, error)) << error;
    return s;
}
// The mirror of Parse: the text must be refused, and no command may be left behind even when
// earlier lines were good, as in "wait 1" followed by "jump high".
std::string ErrorOf(const std::string& text) {
    Script s;
    std::string error;
    EXPECT_FALSE(ParseScript(text, "t.skys", s, error)) << "parsed: " << text;
    EXPECT_TRUE(s.commands.empty());
    return error;
}
}  // namespace

TEST(ScriptTest, EveryCommandParsesWithItsArguments) {
    // One command to a line, and the checks below find each by its position. A command added in
    // the middle shifts every later index, so add at the end and raise the count.
    const Script s = Parse(
        "wait 1.5\n"
        "wait-real 2\n"
        "wait-frames 3\n"
        "wait-until state LevelFail timeout 4\n"
        "wait-until alive true\n"
        "key Space press\n"
        "key W down\n"
        "button Jump up\n"
        "axis Horizontal -0.5 for 1\n"
        "axis Vertical 1\n"
        "tap @UIController.PlayBtnClick\n"
        "drag HUD/Joystick 120 -40 for 0.5\n"
        "timescale 0\n"
        "pref set availableResourcesValue int 70\n"
        "pref set MusicVal float 0.25\n"
        "pref set Name string \"a \\\"b\\\" \\\\c\"\n"
        "pref delete IsHome\n"
        "pref delete-all\n"
        "lowmemory\n"
        "net off\n"
        "teleport 1 ~40 -2.5\n"
        "teleport-to CheckPoint[MilestoneCount=2]\n"
        "screenshot shot.png\n"
        "log \"hello\"\n"
        "expect on Step1_00\n");
    // Has to be an ASSERT, since the indexing below would run past the end of a shorter list.
    ASSERT_EQ(s.commands.size(), 25u);
    const auto& c = s.commands;
    EXPECT_EQ(c[0].kind, K::Wait);
    // Exact comparison works because 1.5, like the other fractions here, has an exact binary form;
    // a value such as 0.1 could differ between float and double.
    EXPECT_EQ(c[0].seconds, 1.5);
    EXPECT_EQ(c[1].kind, K::WaitReal);
    EXPECT_EQ(c[2].frames, 3);
    EXPECT_EQ(c[3].kind, K::WaitUntil);
    // The timeout shares the field that holds the length of a plain wait.
    EXPECT_EQ(c[3].seconds, 4);
    EXPECT_EQ(c[3].check.kind, C::State);
    // State names become numbers while parsing: LevelFail is 3 here, and GamePause is 4 in the
    // next test.
    EXPECT_EQ(c[3].check.state, 3);
    EXPECT_EQ(c[4].seconds, DefaultWaitUntilTimeout);
    EXPECT_EQ(c[5].key, static_cast<int>(engine::KeyCode::Space));
    EXPECT_EQ(c[5].action, KeyAction::Press);
    EXPECT_EQ(c[6].action, KeyAction::Down);
    EXPECT_EQ(c[7].name, "Jump");
    EXPECT_EQ(c[7].action, KeyAction::Up);
    EXPECT_EQ(c[8].value, -0.5);
    // The flag tells an axis held for a set time from one given without "for", as the next axis
    // command is.
    EXPECT_TRUE(c[8].hasFor);
    EXPECT_EQ(c[8].seconds, 1);
    EXPECT_FALSE(c[9].hasFor);
    EXPECT_EQ(c[10].target.kind, Target::Kind::Method);
    EXPECT_EQ(c[11].target.kind, Target::Kind::Path);
    EXPECT_EQ(c[11].dx, 120);
    EXPECT_EQ(c[11].dy, -40);
    EXPECT_EQ(c[11].seconds, 0.5);
    EXPECT_EQ(c[12].value, 0);
    EXPECT_EQ(c[13].prefKind, Command::PrefKind::Int);
    EXPECT_EQ(c[13].intValue, 70);
    EXPECT_EQ(c[14].prefKind, Command::PrefKind::Float);
    // Two layers of escapes: C++ turns the literal into "a \"b\" \\c", quotes included, and the
    // script parser then turns that into a "b" \c.
    EXPECT_EQ(c[15].text, "a \"b\" \\c");
    EXPECT_EQ(c[16].kind, K::PrefDelete);
    EXPECT_EQ(c[17].kind, K::PrefDeleteAll);
    EXPECT_EQ(c[18].kind, K::LowMemory);
    EXPECT_FALSE(c[19].on);
    // The tilde is kept for each coordinate on its own: "~40" gives 40 with the relative flag set,
    // while the plain 1 before it leaves its flag clear.
    EXPECT_FALSE(c[20].relative[0]);
    EXPECT_TRUE(c[20].relative[1]);
    EXPECT_EQ(c[20].xyz[1], 40);
    EXPECT_EQ(c[20].xyz[2], -2.5);
    EXPECT_EQ(c[21].target.kind, Target::Kind::Filter);
    EXPECT_EQ(c[21].target.member, "MilestoneCount");
    // The filter's value stays text, although the field it is compared with holds a number.
    EXPECT_EQ(c[21].target.value, "2");
    EXPECT_EQ(c[22].name, "shot.png");
    EXPECT_EQ(c[23].name, "hello");
    for (size_t i = 0; i < c.size(); ++i) EXPECT_EQ(c[i].line, static_cast<int>(i) + 1);
}

TEST(ScriptTest, EveryCheckParses) {
    const Script s = Parse(
        "expect pref availableResourcesValue >= 70\n"
        "expect pref Name == \"climber\"\n"
        "expect pref IsHome absent\n"
        "expect pref IsHome present\n"
        "expect text UIController.CoinsText contains \"7\"\n"
        "expect active HUD/PausePanel false\n"
        "expect log \"KX >> \"\n"
        "expect event \"Gameplay:MainMenu:PlayBtn\"\n"
        "expect sound \"ClickSound\"\n"
        "expect sound \"clueVoiceOvers[2]\"\n"
        "expect toast \"No Ad Available\"\n"
        "expect state GamePause\n"
        "expect height > 10\n"
        "expect milestone == 1\n"
        "expect timescale == 0\n"
        "expect scene == 1\n"
        "expect alive false\n");
    // In the order of the script lines above; a new check needs an entry at the same place in
    // both.
    const C kinds[] = {C::Pref, C::Pref, C::PrefAbsent, C::PrefPresent, C::Text, C::Active, C::Log, C::Event,
                       C::Sound, C::Sound, C::Toast, C::State, C::Height, C::Milestone, C::TimeScale, C::Scene, C::Alive};
    ASSERT_EQ(s.commands.size(), std::size(kinds));
    for (size_t i = 0; i < std::size(kinds); ++i) {
        EXPECT_EQ(s.commands[i].kind, K::Expect);
        EXPECT_EQ(s.commands[i].check.kind, kinds[i]) << s.commands[i].source;
    }
    // Whether the value was quoted is remembered: 70 is a number and "climber" is text. A bare
    // word such as ten is therefore refused in the error cases below.
    EXPECT_FALSE(s.commands[0].check.quoted);
    EXPECT_EQ(s.commands[0].check.op, CompareOp::Ge);
    EXPECT_TRUE(s.commands[1].check.quoted);
    EXPECT_EQ(s.commands[4].check.op, CompareOp::Contains);
    EXPECT_EQ(s.commands[4].check.target.kind, Target::Kind::Field);
    // The check's own source leaves out the leading "expect" but keeps the quotes as typed.
    EXPECT_EQ(s.commands[4].check.source, "text UIController.CoinsText contains \"7\"");
    // Spaces inside quotes belong to the text, the trailing one included.
    EXPECT_EQ(s.commands[6].check.text, "KX >> ");
    EXPECT_EQ(s.commands[11].check.state, 4);
}

TEST(ScriptTest, CommentsBlankLinesAndTheFirstWait) {
    // The first three bytes are a UTF-8 byte order mark, which must not hide the comment sign
    // after it. The third line adds leading spaces, a trailing comment and a Windows line end.
    const Script s = Parse(
        "\xEF\xBB\xBF# a heading\n"
        "\n"
        "   pref set A int 1   # set up\r\n"
        "log \"# not a comment\"\n"
        "wait-until pref A == 1\n"
        "log \"after\"\n");
    ASSERT_EQ(s.commands.size(), 4u);
    EXPECT_EQ(s.commands[0].line, 3);
    EXPECT_EQ(s.commands[0].source, "pref set A int 1") << "without its comment";
    EXPECT_EQ(s.commands[1].name, "# not a comment");
    // An index into the commands, not a line number: the pref and the log come first, so the wait
    // is at 2.
    EXPECT_EQ(s.FirstWait(), 2u);
    // With no wait at all the result is the number of commands, one past the last index.
    EXPECT_EQ(Parse("pref set A int 1\n").FirstWait(), 1u);
}

TEST(ScriptTest, ErrorsNameTheFileTheLineAndTheReason) {
    // The text is a std::string so that it can hold a NUL: the case with length 14 counts "wait
    // 1", the line break and "log a", then the NUL and the b, where a plain literal would end at
    // the NUL. Other cases sit just past a limit: 2147483648 is one more than the largest 32-bit
    // int, and byte C3 needs a continuation byte that 28 is not.
    struct Case {
        std::string text;
        int line;
        const char* reason;
    } cases[] = {
        {"wait 1\njump high", 2, "unknown command 'jump'"},
        {"wait soon", 1, "'soon' is not a number"},
        {"wait -1", 1, "outside 0 .."},
        {"wait nan", 1, "not a number"},
        {"wait 1 2", 1, "unexpected '2'"},
        {"wait-frames 1.5", 1, "not a whole number"},
        {"wait-until alive true timeout 0", 1, "above 0 seconds"},
        {"expect on", 1, "on NAME"},
        {"expect near Player 1 2 3", 1, "near TARGET X Y Z R"},
        {"expect near Player 1 2 z 1", 1, "'z' is not a number"},
        {"expect near Player 1 2 3 -1", 1, "below 0"},
        {"key Spaec press", 1, "unknown key 'Spaec'"},
        {"key Space hold", 1, "not down, up or press"},
        {"axis Horizontal 2", 1, "within -1 .. 1"},
        {"axis Horizontal 1 during 2", 1, "for S expected"},
        {"timescale -1", 1, "within 0 .. 100"},
        {"pref set A int 2147483648", 1, "outside"},
        {"pref set A double 1", 1, "not int, float or string"},
        {"pref sett A int 1", 1, "set, delete or delete-all"},
        {"net maybe", 1, "on or off"},
        {"teleport 1 ~x 3", 1, "'~x' is not a coordinate"},
        {"log \"open", 1, "not closed"},
        {"log \"a\\n\"", 1, "escapes only"},
        {"log a\"b", 1, "quote inside a word"},
        {"\"wait\" 1", 1, "starts with a command"},
        {"expect", 1, "a check is missing"},
        {"expect weather Rain", 1, "unknown check 'weather'"},
        {"expect state Flying", 1, "unknown state 'Flying'"},
        {"expect pref A == ten", 1, "quote it to compare text"},
        {"expect pref A contains 1", 1, "not a comparison"},
        {"expect text HUD/Coins < \"1\"", 1, "not a comparison"},
        {"expect active HUD yes", 1, "not true or false"},
        {"expect sound \"Clik\"", 1, "unknown sound id \"Clik\""},
        {"expect sound \"quotes[x]\"", 1, "unknown sound id"},
        {"tap @Wizard.Cast", 1, "unknown component type 'Wizard'"},
        {"tap @UIController.Fly", 1, "unknown method 'Fly' on UIController"},
        {"tap UIController.NoSuchText", 1, "UIController has no reference field 'NoSuchText'"},
        {"tap UIController.MilestoneReward", 1, "no reference field"},
        {"tap CheckPoint[checkPointParticle=x]", 1, "no plain-value field 'checkPointParticle'"},
        {"tap CheckPoint[MilestoneCount]", 1, "Type[field=value]"},
        {"tap HUD//Play", 1, "not a hierarchy path"},
        {std::string("wait 1\nlog \"") + std::string(5000, 'x') + "\"", 2, "longer than 4096 characters"},
        {std::string("wait 1\nlog a\0b", 14), 2, "NUL byte"},
        {"wait 1\nlog \"\xC3\x28\"", 2, "not UTF-8"},
        {"wait 1\nlog \x01", 2, "control character"},
    };
    for (const Case& c : cases) {
        // Cut short so that the case of over 5000 characters doesn't flood the output.
        SCOPED_TRACE(c.text.substr(0, 80));
        const std::string error = ErrorOf(c.text);
        const std::string where = "t.skys:" + std::to_string(c.line) + ": ";
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the message begins with, for example, "t.skys:2: ".
        EXPECT_EQ(error.rfind(where, 0), 0u) << error;
        // The reason may stand anywhere in the message, so the wording around it is free to
        // change.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(ScriptTest, ScriptFilesThatAreNotScripts) {
    Script s;
    std::string error;
    EXPECT_FALSE(LoadScript("/no/such/file.skys", s, error));
    // A file that can't be opened has no line to blame, so only its name comes before the reason.
    EXPECT_EQ(error.rfind("/no/such/file.skys: cannot open file", 0), 0u) << error;
    // The read has to stop by itself, or this call would never return.
    EXPECT_FALSE(LoadScript("/dev/zero", s, error)) << "endless, and binary";
    EXPECT_NE(error.find("/dev/zero:1: a NUL byte"), std::string::npos) << error;
    const std::string big = std::string(SKYCLIMB_TEST_BINARY_DIR) + "/big.skys";
    {
        // The inner block closes the stream, which writes out its buffer before LoadScript reads
        // the file.
        std::ofstream out(big);
        // Each line is 7 bytes, and the loop writes two more than the whole lines that fit. With a
        // limit of 100 that would be 16 lines, or 112 bytes, so rounding down can't leave the file
        // too small.
        for (size_t i = 0; i <= MaxScriptBytes / 7 + 1; ++i) out << "wait 1\n";
    }
    // Every line is a valid command, so size is the only reason to refuse it.
    EXPECT_FALSE(LoadScript(big, s, error));
    EXPECT_NE(error.find("larger than"), std::string::npos) << error;
    EXPECT_FALSE(LoadScript(SKYCLIMB_TEST_BINARY_DIR, s, error)) << "a folder";
}
