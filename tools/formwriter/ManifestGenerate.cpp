// The index header and the link-table source generated from a game's manifest.
#include "ManifestGenerate.h"

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "Files/Value/Code_ConstantTable.h"

namespace formwriter {

namespace {

// Writes two pieces of C++ text from one manifest result: a header of index constants and entry
// declarations, and a source that embeds the data file and defines the link tables. The two belong
// together: the source includes the header, uses its kGlobalCount and kCodeCount, and lists
// variables, functions and codes in the same order in which the header numbers them. A change to
// the order or to the skipping of rows in one must be made in the other. Both build their text in
// a stream and, on an error, return an empty string with the reason in `error`.
bool IsIdentifier(const std::string& s) {
    static const std::set<std::string> keywords = {
        "alignas",  "alignof", "and",      "asm",       "auto",     "bool",      "break",     "case",     "catch",
        "char",     "class",   "const",    "constexpr", "continue", "default",   "delete",    "do",       "double",
        "else",     "enum",    "explicit", "export",    "extern",   "false",     "float",     "for",      "friend",
        "goto",     "if",      "inline",   "int",       "long",     "mutable",   "namespace", "new",      "noexcept",
        "not",      "nullptr", "operator", "or",        "private",  "protected", "public",    "register", "return",
        "short",    "signed",  "sizeof",   "static",    "struct",   "switch",    "template",  "this",     "throw",
        "true",     "try",     "typedef",  "typename",  "union",    "unsigned",  "using",     "virtual",  "void",
        "volatile", "while",   "xor"};
    if (s.empty() || (s[0] >= '0' && s[0] <= '9') || keywords.count(s)) return false;
    for (char c : s)
        if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// A C string literal of a name (names are identifiers or plain text without quotes).
std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        // The backslash goes in before the character, so a"b is written as "a\"b".
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Kinds outside this table share kCount, so two such tables in one manifest end in the
// duplicate-name error of Manifest_IndexHeader.
const char* CountName(const std::string& kind) {
    static const std::pair<const char*, const char*> names[] = {
        {"object", "kObjectCount"},    {"sprite", "kSpriteCount"},
        {"sound", "kSoundCount"},      {"background", "kBackgroundCount"},
        {"font", "kFontCount"},        {"room", "kRoomCount"},
        {"path", "kPathCount"},        {"script", "kScriptCount"},
        {"timeline", "kTimelineCount"}};
    for (auto [k, n] : names)
        if (kind == k) return n;
    return "kCount";
}

// The runner's own constants (colours, instance keywords, key codes, event numbers ...) under the
// runner's names in namespace game, taken from the table the runner registers them from, so that
// the game's code never spells one as a number. Names that are C++ keywords (true, false) are left
// to the language.
std::string RuntimeConstants() {
    std::ostringstream out;
    out << "\n// The runner's constants by the runner's own names (game::c_yellow, game::noone, game::vk_left,\n"
        << "// game::ev_step ...), written from its constant table.\nnamespace game {\n";
    std::set<std::string> seen;
    for (const RunnerConstant& c : RUNNER_CONSTANTS) {
        // When a name occurs twice in the table, the first value wins; a second definition would
        // not compile.
        if (!IsIdentifier(c.name) || !seen.insert(c.name).second) continue;
        char value[32];
        // Seventeen significant digits bring a double back exactly when the header is compiled. A
        // whole number prints without a point, such as 5, and converts to double there.
        std::snprintf(value, sizeof value, "%.17g", c.value);
        out << "inline constexpr double " << c.name << " = " << value << ";\n";
    }
    out << "}  // namespace game\n";
    return out.str();
}

// Which event an object's entry (twl_Object_<object>_<Kind>_<sub>) runs on, in words: "alarm 3",
// "collision with o_wall", "animation end", "user event 0" ...; "" for other entries.
std::string EventNote(const std::string& name, const ManifestResult& m) {
    if (name.rfind("twl_Object_", 0) != 0) return "";
    // The name is split from the right because object names may hold underscores themselves:
    // twl_Object_o_big_door_Alarm_3 gives the kind "Alarm" and the digits "3".
    const size_t subAt = name.rfind('_');
    const size_t kindAt = subAt == std::string::npos || subAt == 0 ? std::string::npos : name.rfind('_', subAt - 1);
    if (kindAt == std::string::npos) return "";
    const std::string kind = name.substr(kindAt + 1, subAt - kindAt - 1), digits = name.substr(subAt + 1);
    // Nine digits at most keep the value within an int, so std::stoi cannot throw here.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) return "";
    const int sub = std::stoi(digits);
    const std::string n = std::to_string(sub);
    if (kind == "Create") return "create";
    if (kind == "Destroy") return "destroy";
    if (kind == "Alarm") return "alarm " + n;
    if (kind == "Keyboard") return "key " + n + " held";
    if (kind == "KeyPress") return "key " + n + " pressed";
    if (kind == "KeyRelease") return "key " + n + " released";
    if (kind == "Mouse") return "mouse event " + n;
    // For a collision the number is the other object's index in the object table. An index past
    // its end, or one with an empty name, falls back to the bare number.
    if (kind == "Collision") {
        for (const ManifestTable& t : m.tables)
            if (t.kind == "object" && sub < static_cast<int>(t.names.size()) && !t.names[sub].empty())
                return "collision with " + t.names[sub];
        return "collision with object " + n;
    }
    if (kind == "Step") {
        static const char* const steps[] = {"step", "begin step", "end step"};
        return sub < 3 ? steps[sub] : "step " + n;
    }
    if (kind == "Draw") {
        // Draw numbers have gaps, so they are searched for as pairs instead of indexing an array
        // as the step names do.
        static const std::pair<int, const char*> draws[] = {
            {0, "draw"},          {64, "draw GUI"}, {72, "draw begin"}, {73, "draw end"}, {74, "draw GUI begin"},
            {75, "draw GUI end"}, {76, "pre-draw"}, {77, "post-draw"}};
        for (const auto& [number, words] : draws)
            if (number == sub) return words;
        return "draw " + n;
    }
    if (kind == "Other") {
        static const char* const others[] = {"outside the room", "intersecting the boundary",
                                             "game start",       "game end",
                                             "room start",       "room end",
                                             "no more lives",    "animation end",
                                             "end of path",      "no more health"};
        // Numbers 0 to 9 index the list directly; the ranges after it subtract their base, so 12
        // is "user event 2" and 43 is "outside view 3".
        if (sub < 10) return others[sub];
        if (sub < 26) return "user event " + std::to_string(sub - 10);
        if (sub == 30) return "close button";
        if (sub >= 40 && sub < 48) return "outside view " + std::to_string(sub - 40);
        if (sub >= 50 && sub < 58) return "boundary of view " + std::to_string(sub - 50);
        return "other event " + n;
    }
    return "";
}

}  // namespace

std::string Manifest_IndexHeader(const ManifestResult& m, const std::string& source, std::string& error) {
    std::ostringstream out;
    // One set covers resources, counts, globals and link rows, because all of these constants land
    // in the same scope of the header. A sprite and an object of the same name are therefore
    // refused.
    std::set<std::string> used;
    // Writes one constant, or sets `error` and returns false; callers must then return at once, as
    // the text so far is incomplete.
    auto constant = [&](const std::string& name, const std::string& what, size_t value) {
        if (!IsIdentifier(name)) return error = "the " + what + " name \"" + name + "\" is not a C++ name", false;
        if (!used.insert(name).second) return error = "two constants are named \"" + name + "\"", false;
        out << "constexpr int " << name << " = " << value << ";\n";
        return true;
    };
    out << "// Generated by mkform from " << source << ": the index of every resource, global slot and\n"
        << "// link-table row of the game, and the declaration of every compiled code entry.\n"
        << "#pragma once\n\n#include \"Files/Native/Code_Native.h\"\n";
    // Scripts are named as their code entries (twl_Script_NAME); their table indices take the
    // prefix SCRIPT_ so that a script may share its name with another resource.
    for (const ManifestTable& t : m.tables) {
        out << "\n// " << t.kind << "s\n";
        // An empty name gets no constant but still uses up its index: "a", "", "b" give a = 0, b =
        // 2 and a count of 3.
        for (size_t i = 0; i < t.names.size(); ++i)
            if (!t.names[i].empty() && !constant(t.kind == "script" ? "SCRIPT_" + t.names[i] : t.names[i], t.kind, i))
                return "";
        if (!constant(CountName(t.kind), t.kind, t.names.size())) return "";
    }
    out << "\n// global variable slots\n";
    for (size_t i = 0; i < m.globals.size(); ++i)
        if (!m.globals[i].empty() && !constant("GLOBAL_" + m.globals[i], "global", i)) return "";
    if (!constant("kGlobalCount", "global", m.globals.size())) return "";
    out << "\n// rows of the link record's variable and function tables\n";
    // Link rows are not skipped when empty, unlike resources and globals. The prefix lets a
    // variable and a function share a name, and makes a keyword usable: "class" becomes VAR_class.
    for (size_t i = 0; i < m.variables.size(); ++i)
        if (!constant("VAR_" + m.variables[i], "variable", i)) return "";
    for (size_t i = 0; i < m.functions.size(); ++i)
        if (!constant("FUNC_" + m.functions[i], "function", i)) return "";
    // Counts each code entry, empty and bytecode ones included, to match the rows of g_LinkCodes.
    if (!constant("kCodeCount", "code", m.codes.size())) return "";
    out << "\n// The variable and function names the runner resolves at load (their id and index).\n"
        << "extern LinkVariableName g_LinkVariables[];\nextern LinkFunctionName g_LinkFunctions[];\n";
    out << "\n// The compiled code entries, one per event handler, script and creation code.\nextern \"C\" {\n";
    for (const ManifestCode& c : m.codes) {
        if (c.kind == ManifestCode::Kind::Empty || !c.native) continue;
        // The name is written as a function name here, and again in the link source, which does
        // not check it itself.
        if (!IsIdentifier(c.name)) return error = "the code name \"" + c.name + "\" is not a C++ name", "";
        // Scripts take arguments and return a value, so their signature differs from that of
        // events; the weak definitions in Manifest_LinkSource must keep the same two forms.
        if (c.kind == ManifestCode::Kind::Script)
            out << "Value* " << c.name
                << "(CInstance* self, CInstance* other, Value* result, int argc, Value** args);\n";
        else if (const std::string note = EventNote(c.name, m); !note.empty())
            out << "void " << c.name << "(CInstance* self, CInstance* other);  // " << note << "\n";
        else out << "void " << c.name << "(CInstance* self, CInstance* other);\n";
    }
    out << "}\n";
    // These constants sit in namespace game, so they are not entered in `used` and may repeat a
    // resource's name.
    out << RuntimeConstants();
    return out.str();
}

std::string Manifest_LinkSource(const ManifestResult& m, const std::string& source, const std::string& header,
                                const std::string& imagePath, std::string& error) {
    // Checked before anything is written, so the loops below need only tell empty entries from
    // native ones.
    for (const ManifestCode& c : m.codes)
        if (c.kind != ManifestCode::Kind::Empty && !c.native)
            return error = "code entry \"" + c.name + "\" is bytecode: a link table holds native entries only", "";
    // The path ends up in an assembler string inside a C++ string literal; a quote, a backslash or
    // a line break would end or change one of them.
    if (imagePath.find_first_of("\"\\\n") != std::string::npos)
        return error = "the data file's path cannot be embedded: " + imagePath, "";
    std::ostringstream out;
    out << "// Generated by mkform from " << source << ": the game's link record with its data file,\n"
        << "// its name and code tables, and a weak empty definition of every code entry, which the\n"
        << "// game's own code replaces one by one.\n"
        << "#include " << Quoted(header) << "\n\n";
    // The assembler copies the file's bytes between two global labels, so their distance is its
    // size. The closing .previous returns to the section in use before; without it, whatever the
    // compiler emits next could land in .rodata.
    out << "// The data file, stored in the program.\n"
        << "__asm__(\".section .rodata\\n.balign 16\\n.globl g_GameImage\\ng_GameImage:\\n.incbin "
        << "\\\"" << imagePath << "\\\"\\n.globl g_GameImageEnd\\ng_GameImageEnd:\\n.previous\\n\");\n"
        << "extern \"C\" const uint8_t g_GameImage[];\nextern \"C\" const uint8_t g_GameImageEnd[];\n\n";
    out << "extern \"C\" {\n";
    // A weak definition lets the program link before an entry has been written, and the linker
    // prefers an ordinary definition of the same name. The script form hands back `result`
    // untouched.
    for (const ManifestCode& c : m.codes) {
        if (c.kind == ManifestCode::Kind::Empty) continue;
        if (c.kind == ManifestCode::Kind::Script)
            out << "__attribute__((weak)) Value* " << c.name
                << "(CInstance*, CInstance*, Value* result, int, Value**) { return result; }\n";
        else out << "__attribute__((weak)) void " << c.name << "(CInstance*, CInstance*) {}\n";
    }
    out << "}\n\n";
    // Writes an array of name records and a second array of pointers to them, called NAMETable and
    // ended by nullptr. Each record starts with -1 in its second field.
    auto table = [&](const char* type, const char* name, const std::vector<std::string>& names) {
        out << type << " " << name << "[] = {";
        for (const std::string& n : names) out << "\n    {" << Quoted(n) << ", -1},";
        // C++ allows no array without elements, so an empty list gets one filler row. The pointer
        // table leaves it out and holds just the nullptr.
        if (names.empty()) out << "{nullptr, -1}";
        out << "\n};\n";
        out << "static " << type << "* " << name << "Table[] = {";
        for (size_t i = 0; i < names.size(); ++i) out << "&" << name << "[" << i << "], ";
        out << "nullptr};\n";
    };
    // The rows follow the manifest's order, which is what makes the header's VAR_ and FUNC_
    // constants valid indices into them.
    table("LinkVariableName", "g_LinkVariables", m.variables);
    table("LinkFunctionName", "g_LinkFunctions", m.functions);
    out << "\nstatic LinkCodeEntry g_LinkCodes[] = {";
    for (const ManifestCode& c : m.codes) {
        // An empty entry keeps its row with a null function, so that the entries after it stay at
        // their own index.
        if (c.kind == ManifestCode::Kind::Empty) out << "\n    {\"\", nullptr},";
        else out << "\n    {" << Quoted(c.name) << ", reinterpret_cast<void (*)()>(&" << c.name << ")},";
    }
    // The filler row is not counted: kCodeCount is 0 in that case.
    if (m.codes.empty()) out << "{nullptr, nullptr}";
    out << "\n};\n\n";
    // The generated function resets the record first, so fields it does not set hold their
    // defaults. The instance slot count is written as a number because the header has no constant
    // for it.
    out << "void Link_FillRecord(LinkRecord* record) {\n"
        << "    *record = LinkRecord{};\n"
        << "    record->image = g_GameImage;\n"
        << "    record->imageSize = static_cast<size_t>(g_GameImageEnd - g_GameImage);\n"
        << "    record->globalSlots = kGlobalCount;\n"
        << "    record->instanceSlots = " << m.instanceSlots << ";\n"
        << "    record->codeCount = kCodeCount;\n"
        << "    record->variables = g_LinkVariablesTable;\n"
        << "    record->functions = g_LinkFunctionsTable;\n"
        << "    record->codes = g_LinkCodes;\n"
        << "}\n";
    return out.str();
}

}  // namespace formwriter
