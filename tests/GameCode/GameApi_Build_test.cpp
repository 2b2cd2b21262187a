// What the compiler refuses in game code: an entry the data file does not declare (a misspelt
// handler would otherwise compile and leave its event the empty stub) and a braced argument list
// past the helpers' limit. Each case is a small file compiled, syntax only, against the generated
// index header with the flags the game's code is built with.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Value/Code_ConstantTable.h"
#include "TestProcess.h"

namespace {

// Compiles `text` as a file of game/ would be compiled; the compiler's answer.
testsupport::ProcessResult CompileGameFile(const std::string& text) {
    testsupport::TempDir dir;
    std::ofstream(dir / "probe.cpp") << "#include \"GameApi.h\"\n" << text << "\n";
    const std::filesystem::path generated = std::filesystem::path(GAME_INDEX_HEADER).parent_path();
    std::vector<std::string> args = {GAME_CXX_COMPILER, "-std=c++20", "-fsyntax-only"};
    std::istringstream flags(GAME_CODE_FLAGS);
    for (std::string flag; flags >> flag;) args.push_back(flag);
    for (const std::string& include :
         {std::string(TEST_SOURCE_DIR "/../runner"), generated.string(), std::string(GAME_SOURCE_DIR)})
        args.insert(args.end(), {"-I", include});
    args.push_back((dir / "probe.cpp").string());
    return testsupport::RunProcess(args, dir.path());
}

TEST(GameCodeBuild, AnEntryTheDataFileDeclaresCompiles) {
    const auto r = CompileGameFile(
        "void twl_Object_o_player_Create_0(CInstance* self, CInstance* other) {}\n"
        "Value* twl_Script_play_snd(CInstance*, CInstance*, Value* result, int, Value**) { return result; }\n"
        "namespace { void Helper() {} }\n"
        "void twl_Object_o_player_Step_0(CInstance* self, CInstance*) {\n"
        "    Helper();\n"
        "    game::Call(self, self, FUNC_choose, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,\n"
        "                                         19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31});\n"
        "}\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(GameCodeBuild, AMisspeltEntryFailsTheBuild) {
    // A wrong object, an event number the object has no handler for, an event kind it has none of:
    // each is reported by name.
    const char* const names[] = {"twl_Object_o_playr_Create_0", "twl_Object_o_player_Other_17",
                                 "twl_Object_o_player_KeyPress_27"};
    std::string text;
    for (const char* name : names) text += std::string("void ") + name + "(CInstance* self, CInstance* other) {}\n";
    const auto r = CompileGameFile(text);
    EXPECT_NE(r.exitCode, 0);
    // The compiler's message line for each name (its quotes are the locale's).
    for (const char* name : names) {
        const size_t at = r.err.find(std::string("void ") + name + "(");
        ASSERT_NE(at, std::string::npos) << name << "\n" << r.err;
        const size_t line = r.err.rfind('\n', at) + 1;
        EXPECT_NE(r.err.substr(line, at - line).find("no previous declaration for"), std::string::npos) << r.err;
    }
}

TEST(GameCodeBuild, ABracedListPastTheArgumentLimitFailsTheBuild) {
    const auto r = CompileGameFile(
        "void twl_Object_o_player_Create_0(CInstance* self, CInstance*) {\n"
        "    game::Call(self, self, FUNC_choose, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,\n"
        "                                         19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32});\n"
        "}\n");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("more than kMaxArgs arguments"), std::string::npos) << r.err;
}

// The game's code names the runner's colours, the instance keywords and the first instance id
// (game::c_aqua, game::noone, game::kFirstInstanceId) and never spells them as numbers: none of the
// colour constants' values, no six-digit hexadecimal colour, no 100000 and no -3, -4 or -5 (all,
// noone, global) where a keyword stands (compared, chosen or made a value) in any file of game/
// but GameApi.h, which names them. (-1 is left: it is the runner's answer for a failed create and
// the game's own "none" in many places as well as self.)
TEST(GameCodeSource, SpellsNoColourOrInstanceKeywordAsANumber) {
    std::string colours;
    for (const RunnerConstant& c : RUNNER_CONSTANTS)
        if (std::string(c.name).rfind("c_", 0) == 0 && c.value >= 10000)
            colours += (colours.empty() ? "" : "|") + std::to_string(static_cast<long>(c.value));
    const std::pair<std::regex, const char*> rules[] = {
        {std::regex("0x[0-9A-Fa-f]{6}\\b"), "a hexadecimal colour"},
        {std::regex("(^|[^0-9A-Za-z_.])(" + colours + ")(?![0-9.])"), "a colour constant's value"},
        {std::regex("(^|[^0-9A-Za-z_.])100000(?![0-9.])"), "the first instance id"},
        {std::regex("(==|!=|\\?|:|return|Val\\()\\s*-[345](?![0-9.])"), "an instance keyword"},
    };
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(GAME_SOURCE_DIR)) {
        const std::filesystem::path& path = entry.path();
        if (path.filename() == "GameApi.h" || (path.extension() != ".cpp" && path.extension() != ".h")) continue;
        ++files;
        std::istringstream text(testsupport::ReadWholeFile(path));
        int number = 0;
        for (std::string line; std::getline(text, line);) {
            ++number;
            for (const auto& [rule, what] : rules)
                EXPECT_FALSE(std::regex_search(line, rule))
                    << path.filename().string() << ":" << number << " spells " << what << ": " << line;
        }
    }
    EXPECT_GT(files, 20);
}

}  // namespace
