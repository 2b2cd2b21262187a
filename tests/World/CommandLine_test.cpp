// Tests of the command-line tokenizer and option scan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Linux/Main_CommandLine.h"
#include "Linux/Main_Entry.h"

namespace {

// Feeds command lines to the parser in two ways, as one string through Main_ParseCommandLine and
// as a ready-made list through Main_ParseArguments, and compares what is left in global state. The
// table of ParseCase rows covers the splitting of text and the choice of the game file, while the
// fixture tests further down cover the switches. The results live in g_CommandLineArguments,
// g_Switches, the game file name and the exit file. Both fixtures therefore clear the names and
// switches before a test, but leave the argument list alone, since a parse of non-empty text
// starts that list afresh.
struct ParseCase {
    const char* name;
    std::string text;
    std::vector<std::string> expectedArguments;
    std::string expectedGame;
};

// gtest finds this by argument-dependent lookup when it prints a parameter, so it has to stay in
// the namespace of ParseCase.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class CommandLineParse : public testing::TestWithParam<ParseCase> {
protected:
    void SetUp() override {
        Main_SetGameFileName("");
        Main_SetExitFile("");
        g_Switches = CommandLineSwitches();
    }
};

TEST_P(CommandLineParse, ArgumentsAndGameFile) {
    const ParseCase& c = GetParam();
    Main_ParseCommandLine(c.text.c_str());
    EXPECT_EQ(g_CommandLineArguments, c.expectedArguments);
    // An empty expectedGame stands for "no game named". That works only because SetUp cleared the
    // name, which a parse without -game does not touch.
    EXPECT_EQ(Main_GetGameFileName(), c.expectedGame);
}

// Quotes only stop blanks from splitting and are then dropped, so a"b c"d becomes the one argument
// "ab cd". Tab, carriage return and newline split as a blank does, and a run of them gives no
// empty argument: "x\t\t-game\ry\n" yields x, -game, y. An empty pair of quotes does yield an
// empty argument.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineParse,
    testing::Values(
        ParseCase{"QuotedPathWithBlank", "/usr/bin/runner -game \"/tmp/my game/data.win\"",
                  {"/usr/bin/runner", "-game", "/tmp/my game/data.win"}, "/tmp/my game/data.win"},
        ParseCase{"QuotesInsideAWord", "a\"b c\"d", {"ab cd"}, ""},
        ParseCase{"ControlCharactersSeparate", "x\t\t-game\ry\n", {"x", "-game", "y"}, "y"},
        ParseCase{"CapitalisedOptionIsNoOption", "prog -Game other", {"prog", "-Game", "other"}, ""},
        ParseCase{"OptionLastWithoutValue", "prog -game", {"prog", "-game"}, ""},
        ParseCase{"EmptyQuotedArgument", "prog \"\" z", {"prog", "", "z"}, ""},
        ParseCase{"LaterGameReplacesEarlier", "p -game a -game b", {"p", "-game", "a", "-game", "b"}, "b"}),
    [](const testing::TestParamInfo<ParseCase>& info) { return info.param.name; });

class CommandLineSwitchTest : public testing::Test {
protected:
    void SetUp() override {
        Main_SetGameFileName("");
        Main_SetExitFile("");
        g_Switches = CommandLineSwitches();
    }
    // Bypasses the tokenizer: each string is one argument already, so blanks and quotes in it
    // split nothing.
    void Parse(std::vector<std::string> args) { Main_ParseArguments(args); }
};

TEST_F(CommandLineSwitchTest, DebugOnlyBeforeAGameIsKnown) {
    Parse({"p", "-debug", "-game", "g.win"});
    EXPECT_TRUE(g_Switches.debug);
    EXPECT_EQ(g_Switches.debugLevel, 2);
    // The game name outlives a parse, whereas the switches start anew. With the name cleared, it
    // is the second line's own -game that turns the later -debug off.
    Main_SetGameFileName("");
    Parse({"p", "-game", "g.win", "-debug"});
    EXPECT_FALSE(g_Switches.debug);
    EXPECT_EQ(g_Switches.debugLevel, 0);
}

TEST_F(CommandLineSwitchTest, EveryOptionSetsItsSwitch) {
    // -exit, -dir, -output and -debugoutput each take the next argument as their value.
    // -profiledump takes two, the file and then the count, so the closing "12" ends up in
    // profileDumpCount.
    Parse({"p", "-trace", "-ext", "-noerrors", "-oldexec", "-noaudio", "-inawindow", "-exit", "back.win", "-dir",
           "d", "-steam", "-software", "-intel", "-audiodebug", "-networkdebug", "-vanillaGFX", "-output", "o.txt",
           "-debugoutput", "do.txt", "-headless", "-profiledump", "prof.txt", "12"});
    const CommandLineSwitches& s = g_Switches;
    EXPECT_TRUE(s.trace);
    EXPECT_TRUE(s.ext);
    EXPECT_TRUE(s.noErrors);
    // -oldexec shows as a flag that is false, unlike the switches around it.
    EXPECT_FALSE(s.useBytecode);
    EXPECT_TRUE(s.noAudio);
    EXPECT_TRUE(s.inAWindow);
    EXPECT_EQ(Main_GetExitFile(), "back.win");
    EXPECT_EQ(s.dir, "d");
    EXPECT_TRUE(s.externalCallsOff);
    EXPECT_TRUE(s.softwareVertexProcessing);
    EXPECT_TRUE(s.intelManualClear && s.intelManualClear2);
    EXPECT_EQ(s.debugLevel, 0x10000);
    EXPECT_TRUE(s.networkDebug);
    EXPECT_TRUE(s.vanillaGFX);
    EXPECT_EQ(s.outputFile, "o.txt");
    EXPECT_EQ(s.debugOutputFile, "do.txt");
    // One option sets all four flags, so code that tests any of them also reacts to -headless.
    EXPECT_TRUE(s.headless && s.headlessExitAfterRoomCode && s.noErrorDialogs && s.noSplash);
    EXPECT_EQ(s.profileDumpFile, "prof.txt");
    EXPECT_EQ(s.profileDumpCount, 12);
    // Every argument, values included, is kept in order.
    EXPECT_EQ(g_CommandLineArguments.size(), 25u);
    EXPECT_EQ(g_CommandLineArguments[24], "12");
}

// "-debugger [ADDRESS:]PORT" switches the debugger link on, on 127.0.0.1 unless an
// address is given; a value that is no port leaves it off.
TEST_F(CommandLineSwitchTest, DebuggerAddressForms) {
    // Port 0 is accepted here, though -debuggerannounce refuses it. The refused values are a port
    // above 65535 (70000), an empty port ("host:"), an empty address (":80") and digits followed
    // by letters ("12ab").
    struct {
        std::vector<std::string> args;
        bool on;
        std::string address;
        int port;
        bool wait;
    } cases[] = {
        {{"p"}, false, "127.0.0.1", 6502, false},
        {{"p", "-debugger", "7000"}, true, "127.0.0.1", 7000, false},
        {{"p", "-debugger", "0.0.0.0:0", "-debuggerwait"}, true, "0.0.0.0", 0, true},
        {{"p", "-debugger", "70000"}, false, "127.0.0.1", 6502, false},
        {{"p", "-debugger", "host:"}, false, "127.0.0.1", 6502, false},
        {{"p", "-debugger", ":80"}, false, "127.0.0.1", 6502, false},
        {{"p", "-debugger", "12ab"}, false, "127.0.0.1", 6502, false},
        {{"p", "-debugger"}, false, "127.0.0.1", 6502, false},
    };
    for (const auto& c : cases) {
        // Each parse puts the defaults back before it reads the options. That is why the row with
        // 70000 expects 6502 and not the 7000 or 0 of the rows before it.
        Parse(c.args);
        // Two rows have fewer than three arguments, so the index is checked before args[2] is read
        // for the failure label.
        const std::string what = c.args.size() > 2 ? c.args[2] : "none";
        EXPECT_EQ(g_Switches.debugger, c.on) << what;
        EXPECT_EQ(g_Switches.debuggerAddress, c.address) << what;
        EXPECT_EQ(g_Switches.debuggerPort, c.port) << what;
        EXPECT_EQ(g_Switches.debuggerWait, c.wait) << what;
    }
}

// The announcement needs a given address and a port above 0; anything else announces nothing.
TEST_F(CommandLineSwitchTest, DebuggerAnnounceAddressForms) {
    struct {
        std::string value;
        std::string address;
        int port;
    } cases[] = {
        {"127.0.0.1:6510", "127.0.0.1", 6510},
        {"192.168.1.20:1", "192.168.1.20", 1},
        {"6510", "", 0},
        {"127.0.0.1:0", "", 0},
        {"127.0.0.1:65536", "", 0},
        {":6510", "", 0},
        {"127.0.0.1:x", "", 0},
    };
    for (const auto& c : cases) {
        Parse({"p", "-debugger", "7000", "-debuggerannounce", c.value});
        // A refused announcement does not switch off the debugger link that the same line asked
        // for.
        EXPECT_TRUE(g_Switches.debugger) << c.value;
        EXPECT_EQ(g_Switches.debuggerAnnounceAddress, c.address) << c.value;
        EXPECT_EQ(g_Switches.debuggerAnnouncePort, c.port) << c.value;
    }
    Parse({"p"});
    EXPECT_EQ(g_Switches.debuggerAnnouncePort, 0);
}

// Both options write their value to recordFile, and only the record and playback flags tell which
// use is meant.
TEST_F(CommandLineSwitchTest, RecordAndPlaybackShareTheFile) {
    Parse({"p", "-record", "r.bin"});
    EXPECT_TRUE(g_Switches.record);
    EXPECT_EQ(g_Switches.recordFile, "r.bin");
    Parse({"p", "-playback", "q.bin"});
    EXPECT_FALSE(g_Switches.record);  // reset by every parse
    EXPECT_TRUE(g_Switches.playback);
    EXPECT_EQ(g_Switches.recordFile, "q.bin");
}

TEST_F(CommandLineSwitchTest, LauncherAddressForms) {
    struct {
        const char* argument;
        const char* address;
    } cases[] = {
        {"twplayer://host/name/", "host/name"},
        {"twplayer://host/name", "host/name"},
        {"twplayer:abc/", "abc"},
        {"twplayer:", ""},
    };
    for (const auto& c : cases) {
        Parse({"p", c.argument});
        EXPECT_EQ(g_Switches.launcherAddress, c.address) << c.argument;
    }
}

TEST_F(CommandLineSwitchTest, OverlongArgumentsAndCountsAreBounded) {
    std::vector<std::string> args{"p", std::string(10000, 'x')};
    // Together with "p", the long argument and the two added below, this makes 154 arguments, more
    // than the list keeps.
    for (int i = 0; i < 150; ++i) args.push_back("a" + std::to_string(i));
    args.push_back("-game");
    args.push_back("late.win");
    Parse(args);
    ASSERT_EQ(g_CommandLineArguments.size(), COMMANDLINE_MAX_ARGUMENTS);
    EXPECT_EQ(g_CommandLineArguments[1].size(), COMMANDLINE_TOKEN_SIZE - 1);
    // Options past the kept arguments still act.
    EXPECT_EQ(Main_GetGameFileName(), "late.win");

    // The same cut applies on the way through the tokenizer. The rest of an overlong word is
    // dropped and does not become a further argument, so the list holds two entries.
    std::string text = "p " + std::string(9000, 'y');
    Main_ParseCommandLine(text.c_str());
    ASSERT_EQ(g_CommandLineArguments.size(), 2u);
    EXPECT_EQ(g_CommandLineArguments[1].size(), COMMANDLINE_TOKEN_SIZE - 1);
}

TEST_F(CommandLineSwitchTest, TokenizerKeepsEachArgument) {
    // The tokenizer itself appends to this global list, so arguments of an earlier parse would
    // spoil the comparison at the end.
    g_CommandLineArguments.clear();
    std::string token;
    std::string text = "  one \"two three\"  ";
    size_t pos = Main_TokenizeCommandLine(0, text, token);
    EXPECT_EQ(token, "one");
    pos = Main_TokenizeCommandLine(pos, text, token);
    EXPECT_EQ(token, "two three");
    // Only blanks are left, so the call returns an empty token and the end position and appends
    // nothing. A quoted empty argument is appended, so callers should tell the end by the position
    // and not by an empty token.
    pos = Main_TokenizeCommandLine(pos, text, token);
    EXPECT_EQ(token, "");
    EXPECT_EQ(pos, text.size());
    EXPECT_EQ(g_CommandLineArguments, (std::vector<std::string>{"one", "two three"}));
}

// Null or empty text returns before the argument list is reset, so the list of the previous parse
// stays in force.
TEST_F(CommandLineSwitchTest, EmptyOrNullTextChangesNothing) {
    Parse({"p", "-trace"});
    Main_ParseCommandLine(nullptr);
    Main_ParseCommandLine("");
    EXPECT_EQ(g_CommandLineArguments, (std::vector<std::string>{"p", "-trace"}));
}

}  // namespace
