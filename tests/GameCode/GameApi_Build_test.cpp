// What the compiler refuses in game code: an entry the data file does not declare (a misspelt
// handler would otherwise compile and leave its event the empty stub) and a braced argument list
// past the helpers' limit. Each case is a small file compiled, syntax only, against the generated
// index header with the flags the game's code is built with.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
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

// The game's one helper set: a helper the game's files share is defined once, in GameApi.h or in
// one family header, and no file of game/ defines a function of a name that GameApi.h or another
// file of game/ defines. Two copies drift apart (one rounds, one truncates), and in a batched
// build two file-local functions of one name meet and overload, so a call in the later file can
// take the earlier file's function. The check reads the sources: the names of the functions each
// defines at namespace scope (member functions and the data file's entries left out).

// The text with comments, string and character literals and preprocessor lines blanked, so that
// only the code's own braces, parentheses and names are left.
std::string CodeOnly(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool lineStart = true;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (lineStart && c == '#') {
            while (i < text.size() && text[i] != '\n') i += text[i] == '\\' && i + 1 < text.size() ? 2 : 1;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 2;
            out += ' ';
            continue;
        }
        if (c == '"' || c == '\'') {
            // A raw string's delimiter is not looked for: the game's code holds none.
            for (++i; i < text.size() && text[i] != c; ++i)
                if (text[i] == '\\') ++i;
            ++i;
            out += " 0 ";
            continue;
        }
        if (c == '\n') lineStart = true;
        else if (c != ' ' && c != '\t') lineStart = false;
        out += c;
        ++i;
    }
    return out;
}

// The name a statement at namespace scope defines as a function when the next character is its
// body's opening brace; "" when it defines none (a class, an enumeration, a namespace, a variable's
// braced value, a member defined outside its class).
std::string DefinedFunction(std::string statement) {
    static const std::regex attributes(R"(\[\[[^\]]*\]\])");
    static const std::regex notAFunction(
        R"(^\s*(class|struct|union|enum|namespace|inline\s+namespace|extern|using|typedef)\b)");
    static const std::regex header(R"(([A-Za-z_][A-Za-z_0-9:]*)\s*\($)");
    statement = std::regex_replace(statement, attributes, " ");
    if (std::regex_search(statement, notAFunction)) return "";
    // The template heads go: their angle brackets may hold parentheses of their own.
    for (size_t at; (at = statement.find("template")) != std::string::npos;) {
        size_t i = statement.find('<', at);
        if (i == std::string::npos) break;
        int depth = 0;
        for (; i < statement.size(); ++i) {
            if (statement[i] == '<') ++depth;
            if (statement[i] == '>' && --depth == 0) break;
        }
        statement.erase(at, i + 1 - at);
    }
    // The head is everything before the first parenthesis; a '=' there makes it a variable.
    const size_t open = statement.find('(');
    if (open == std::string::npos) return "";
    const std::string head = statement.substr(0, open + 1);
    if (head.find('=') != std::string::npos || head.find("operator") != std::string::npos) return "";
    std::smatch m;
    if (!std::regex_search(head, m, header)) return "";
    const std::string name = m[1];
    if (name.find("::") != std::string::npos) return "";  // a member, or a qualified entry
    // A return type comes before the name: a bare call (a macro's use) has none.
    if (std::regex_match(head.substr(0, static_cast<size_t>(m.position(0))), std::regex(R"(\s*)"))) return "";
    // What follows the parameters is a body's brace, after qualifiers at most: a variable's
    // braced value follows a name, not a closing parenthesis.
    size_t close = statement.find_last_not_of(" \t\n\r");
    std::string tail = statement.substr(0, close + 1);
    static const std::regex endsAsAFunction(R"(\)\s*(const|noexcept|->\s*[A-Za-z_0-9:<>*&\s]+)?\s*$)");
    if (!std::regex_search(tail, endsAsAFunction)) return "";
    return name;
}

// The functions one source defines at namespace scope, the data file's entries (twl_...) left out.
std::set<std::string> HelperNames(const std::string& source) {
    const std::string code = CodeOnly(source);
    std::set<std::string> names;
    std::vector<bool> scopes;  // per open brace: true for a namespace's (or extern's) body
    int closed = 0;            // braces open inside a function, class or value, when above 0
    std::string statement;
    for (const char c : code) {
        if (closed > 0) {
            if (c == '{') ++closed;
            if (c == '}') --closed;
            continue;
        }
        if (c == '{') {
            static const std::regex namespaceHead(R"(^\s*((inline\s+)?namespace\b|extern\s+0\s*$))");
            if (std::regex_search(statement, namespaceHead)) {
                scopes.push_back(true);
            } else {
                const std::string name = DefinedFunction(statement);
                if (!name.empty() && name.rfind("twl_", 0) != 0) names.insert(name);
                closed = 1;
            }
            statement.clear();
        } else if (c == '}') {
            if (!scopes.empty()) scopes.pop_back();
            statement.clear();
        } else if (c == ';') {
            statement.clear();
        } else {
            statement += c;
        }
    }
    return names;
}

// Each helper name defined in more than one file of `folder` (GameApi.h among them), with the
// files that define it.
std::map<std::string, std::vector<std::string>> SharedNames(const std::filesystem::path& folder) {
    std::map<std::string, std::vector<std::string>> where;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::filesystem::path& path = entry.path();
        if (path.extension() != ".cpp" && path.extension() != ".h") continue;
        for (const std::string& name : HelperNames(testsupport::ReadWholeFile(path)))
            where[name].push_back(path.filename().string());
    }
    std::erase_if(where, [](const auto& named) { return named.second.size() < 2; });
    for (auto& [name, files] : where) std::sort(files.begin(), files.end());
    return where;
}

std::string Listed(const std::map<std::string, std::vector<std::string>>& shared) {
    std::string text;
    for (const auto& [name, files] : shared) {
        text += name + ":";
        for (const std::string& file : files) text += " " + file;
        text += "\n";
    }
    return text;
}

TEST(GameCodeSource, EachHelperIsDefinedInOneFile) {
    const auto shared = SharedNames(GAME_SOURCE_DIR);
    EXPECT_TRUE(shared.empty()) << shared.size() << " helper names are defined in more than one file of game/:\n"
                                << Listed(shared);
    // The scan sees the helpers where they are: GameApi.h's own.
    const auto api = HelperNames(testsupport::ReadWholeFile(std::filesystem::path(GAME_SOURCE_DIR) / "GameApi.h"));
    for (const char* name : {"Flag", "Real", "ChooseReal", "MergeColour", "With", "SetBlend"})
        EXPECT_TRUE(api.contains(name)) << name;
}

// A copy planted in a file of its own beside GameApi.h, in each form a definition takes (a
// template, attributes, a head over two lines, in an unnamed namespace), is found; a member
// function, a variable's braced value, a call and an entry of the data file are not helpers.
TEST(GameCodeSource, APlantedCopyOfAHelperIsFound) {
    testsupport::TempDir dir;
    std::filesystem::copy_file(std::filesystem::path(GAME_SOURCE_DIR) / "GameApi.h", dir / "GameApi.h");
    std::ofstream(dir / "First.cpp") << "#include \"GameApi.h\"\n"
                                        "namespace {\n"
                                        "// Wobble(v) in a comment, \"Flag(\" in a string\n"
                                        "template <typename T> T Wobble(T v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }\n"
                                        "struct Part { double Flag(double v) const { return v; } };\n"
                                        "const double kEdges[] = {Flag(1), 2};\n"
                                        "}  // namespace\n"
                                        "void twl_Object_o_player_Step_0(CInstance* self, CInstance*) {}\n";
    std::ofstream(dir / "Second.cpp") << "namespace {\n"
                                         "[[gnu::always_inline]] inline double\n"
                                         "Wobble(double v)\n"
                                         "{ return v; }\n"
                                         "bool Flag(double v) noexcept { return v > 0.5; }\n"
                                         "}\n"
                                         "void twl_Object_o_player_Step_0(CInstance* self, CInstance*) {}\n";
    const auto shared = SharedNames(dir.path());
    EXPECT_EQ(Listed(shared), "Flag: GameApi.h Second.cpp\nWobble: First.cpp Second.cpp\n");
}

}  // namespace
