// refdoc: writes the game maker's reference (docs/reference/ in the build tree) from the runner's
// own tables (the built-in functions, the built-in variables, the constants) and the manifest
// reader's event kinds, with the hand-written lines of docs/reference/lines/ beside each name.
//
//   refdoc [--check] LINES_DIR SOURCE_ROOT OUT_DIR
//
// Every problem (a registered built-in without a line and not on the list of those still without
// one, a line for a name that is not registered, an argument list that does not match the
// registered count, an error message or async key that no source of SOURCE_ROOT holds, ...) is
// printed on stderr. With --check the exit code is then 1; without, the pages are written all the
// same (the build does not stop for a missing line: the test does).
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Value/Code_Constant.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Files/Variable/Variable_Main.h"
#include "Manifest.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> g_Problems;

void Problem(const std::string& text) { g_Problems.push_back(text); }

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return fields;
}

// True for a text that is one identifier (a built-in's name), nothing more.
bool IsOneName(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// One data line of a lines file: its fields and where it stands.
struct Row {
    std::vector<std::string> fields;
    std::string where;
};

// A lines file: "@title T", "@intro TEXT" (paragraphs in order), "@limit N" (the most names a
// list of names still without a line may hold), "#" comments, blank lines, and rows of
// tab-separated fields, each row holding exactly `width` fields.
struct LinesFile {
    std::string title;
    int limit = 0;
    std::vector<std::string> intro;
    std::vector<Row> rows;
};

LinesFile ReadLines(const fs::path& path, size_t width) {
    LinesFile file;
    std::ifstream in(path);
    if (!in) {
        Problem("cannot read " + path.string());
        return file;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::string where = path.filename().string() + ": line " + std::to_string(number);
        if (line.rfind("@title ", 0) == 0) {
            file.title = line.substr(7);
        } else if (line.rfind("@limit ", 0) == 0) {
            file.limit = std::atoi(line.c_str() + 7);
        } else if (line.rfind("@intro ", 0) == 0) {
            file.intro.push_back(line.substr(7));
        } else {
            Row row{SplitTabs(line), where};
            if (row.fields.size() != width) {
                Problem(where + ": " + std::to_string(row.fields.size()) + " fields, " + std::to_string(width) +
                        " expected (tab-separated)");
                continue;
            }
            bool blank = false;
            for (const std::string& f : row.fields) blank = blank || f.empty();
            if (blank) {
                Problem(where + ": an empty field");
                continue;
            }
            file.rows.push_back(std::move(row));
        }
    }
    return file;
}

std::vector<fs::path> FilesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".txt") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Every source file's text under the runner and the manifest reader, for the messages and keys
// that the pages quote.
std::string g_Sources;
void ReadSources(const fs::path& root) {
    for (const char* sub : {"runner", "tools/formwriter"}) {
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(root / sub, ec)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            g_Sources += text.str();
            g_Sources += '\n';
        }
    }
    if (g_Sources.empty()) Problem("no sources under " + root.string());
}

bool SourcesHold(const std::string& text) { return g_Sources.find(text) != std::string::npos; }

// The Markdown of a line: '<' and '>' escaped, so that a text such as <name> shows as written.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

class Writer {
public:
    explicit Writer(const fs::path& path) : path_(path), out_(path) {
        if (!out_) Problem("cannot write " + path.string());
    }
    template <class T>
    Writer& operator<<(const T& v) {
        out_ << v;
        return *this;
    }

private:
    fs::path path_;
    std::ofstream out_;
};

void WriteIntro(Writer& w, const LinesFile& file) {
    w << "# " << file.title << "\n\n";
    for (const std::string& p : file.intro) w << Escape(p) << "\n\n";
}

const char* const kGeneratedNote =
    "<!-- Written by tools/refdoc from the runner's tables and docs/reference/lines/; edit those. -->\n\n";

// ---------------------------------------------------------------------------------------------
// Built-in functions

struct Builtin {
    int32_t count;
    int32_t optional;
};

// The counts an argument list spells: names, "[name]" optional, "..." any number more.
struct Spelled {
    int32_t required = 0, optional = 0;
    bool variadic = false, none = false;
};
Spelled SpellArguments(const std::string& args) {
    Spelled s;
    if (args == "-") {
        s.none = true;
        return s;
    }
    std::stringstream in(args);
    std::string item;
    while (std::getline(in, item, ',')) {
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        if (item == "...") s.variadic = true;
        else if (!item.empty() && item.front() == '[') ++s.optional;
        else ++s.required;
    }
    return s;
}

std::string CountText(const Builtin& b) {
    if (b.count < 0) return "any number";
    std::string text = std::to_string(b.count);
    if (b.optional > 0) text += " to " + std::to_string(b.count + b.optional);
    return text;
}

void CheckArguments(const std::string& name, const std::string& args, const Builtin& b, const std::string& where) {
    const Spelled s = SpellArguments(args);
    // A built-in registered for any number of arguments checks its count itself: its line's list
    // is not checked.
    if (b.count < 0) return;
    const bool match =
        !s.variadic && (s.none ? b.count == 0 && b.optional == 0 : s.required == b.count && s.optional == b.optional);
    if (!match)
        Problem(where + ": " + name + " is registered with " + CountText(b) + " arguments, the line spells \"" + args +
                "\"");
}

std::string Call(const std::string& name, const std::string& args) {
    return "`" + name + "(" + (args == "-" ? "" : args) + ")`";
}

int WriteFunctions(const fs::path& lines, const fs::path& out, std::vector<std::string>& index) {
    std::map<std::string, Builtin> registered;
    for (int32_t i = 0; i < g_BuiltinFunctionCount; ++i) {
        const BuiltinFunction& f = g_BuiltinFunctions[i];
        if (f.name[0]) registered.emplace(f.name, Builtin{f.argumentCount, f.optionalCount});
    }
    std::set<std::string> described;
    std::map<std::string, std::string> describedWhere;
    for (const fs::path& path : FilesIn(lines / "functions")) {
        const LinesFile file = ReadLines(path, 3);
        if (file.title.empty()) Problem(path.filename().string() + ": no @title");
        const std::string page = "functions-" + path.stem().string() + ".md";
        Writer w(out / page);
        w << kGeneratedNote;
        WriteIntro(w, file);
        for (const Row& row : file.rows) {
            const std::string& name = row.fields[0];
            auto found = registered.find(name);
            if (found == registered.end()) {
                Problem(row.where + ": " + name + " is not a registered built-in");
                continue;
            }
            if (!describedWhere.emplace(name, row.where).second) {
                Problem(row.where + ": " + name + " has a line already (" + describedWhere[name] + ")");
                continue;
            }
            described.insert(name);
            CheckArguments(name, row.fields[1], found->second, row.where);
            // A line that is one name only: the built-in is another name of that one.
            const std::string& text = row.fields[2];
            if (IsOneName(text)) {
                if (!registered.count(text)) Problem(row.where + ": " + text + " is not a registered built-in");
                w << "- " << Call(name, row.fields[1]) << ": the same as `" << text << "`\n";
            } else {
                w << "- " << Call(name, row.fields[1]) << ": " << Escape(text) << "\n";
            }
        }
        index.push_back("- [" + file.title + "](" + page + "): " + std::to_string(file.rows.size()) + " built-ins");
    }
    // The ratchet: built-ins still without a line, each named once. The list may only shrink.
    std::set<std::string> waiting;
    const LinesFile pending = ReadLines(lines / "undescribed.txt", 1);
    for (const Row& row : pending.rows) {
        const std::string& name = row.fields[0];
        if (!registered.count(name)) Problem(row.where + ": " + name + " is not a registered built-in");
        else if (described.count(name)) Problem(row.where + ": " + name + " has a line now: take it off this list");
        else if (!waiting.insert(name).second) Problem(row.where + ": " + name + " is listed twice");
    }
    if (static_cast<int>(waiting.size()) > pending.limit)
        Problem("undescribed.txt: " + std::to_string(waiting.size()) + " built-ins without a line, more than its " +
                "@limit of " + std::to_string(pending.limit) + ": the list may only shrink");
    std::vector<std::string> missing;
    for (const auto& [name, b] : registered) {
        if (described.count(name)) continue;
        if (!waiting.count(name))
            Problem(name + ": a registered built-in without a line (docs/reference/lines/functions/)");
        missing.push_back("- `" + name + "`: " + CountText(b) + "\n");
    }
    // Written only while some built-in waits for its line.
    const fs::path page = out / "functions-undescribed.md";
    if (missing.empty()) {
        fs::remove(page);
    } else {
        Writer w(page);
        w << kGeneratedNote << "# Built-ins without a line yet\n\n"
          << "Registered and callable, their lines still to be written; each is named with the number of "
             "arguments it takes.\n\n";
        for (const std::string& item : missing) w << item;
        index.push_back("- [Built-ins without a line yet](functions-undescribed.md): " +
                        std::to_string(missing.size()));
    }
    return static_cast<int>(registered.size());
}

// ---------------------------------------------------------------------------------------------
// Built-in variables

void WriteVariables(const fs::path& lines, const fs::path& out, std::vector<std::string>& index) {
    std::map<std::string, bool> registered;  // name, can be set
    for (int32_t i = 0; i < g_BuiltinVariableCount; ++i)
        if (g_BuiltinVariables[i].name) registered.emplace(g_BuiltinVariables[i].name, g_BuiltinVariables[i].canSet);
    const LinesFile file = ReadLines(lines / "variables.txt", 2);
    Writer w(out / "variables.md");
    w << kGeneratedNote;
    WriteIntro(w, file);
    std::set<std::string> described;
    for (const Row& row : file.rows) {
        const std::string& name = row.fields[0];
        auto found = registered.find(name);
        if (found == registered.end()) {
            Problem(row.where + ": " + name + " is not a registered built-in variable");
            continue;
        }
        if (!described.insert(name).second) Problem(row.where + ": " + name + " has a line already");
        w << "- `" << name << "`" << (found->second ? "" : " (read only)") << ": " << Escape(row.fields[1]) << "\n";
    }
    std::vector<std::string> missing;
    for (const auto& [name, canSet] : registered)
        if (!described.count(name)) missing.push_back(name);
    if (!missing.empty()) {
        w << "\n## Without a line yet\n\n";
        for (const std::string& name : missing) w << "- `" << name << "`\n";
    }
    if (static_cast<int>(missing.size()) > file.limit)
        Problem("variables.txt: " + std::to_string(missing.size()) + " variables without a line (first: " + missing[0] +
                "), more than its @limit of " + std::to_string(file.limit) + ": the number may only shrink");
    index.push_back("- [Built-in variables](variables.md): " + std::to_string(registered.size()) + " variables");
}

// ---------------------------------------------------------------------------------------------
// Constants, by family: a row's key is a prefix ending in '*' (a family) or a whole name. A
// constant belongs to the family of the longest prefix that starts it; a whole name's row is that
// constant's own line within its family, or a section of its own where no family fits it.

std::string ValueText(const Value& v) {
    if (v.Kind() == VALUE_STRING) {
        return std::string("\"") + (v.str ? v.str : "") + "\"";
    }
    if (v.Kind() == VALUE_INT64 || v.Kind() == VALUE_INT32 || v.Kind() == VALUE_PTR) return std::to_string(v.v64);
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", v.real);
    return text;
}

void WriteConstants(const fs::path& lines, const fs::path& out, std::vector<std::string>& index) {
    const LinesFile file = ReadLines(lines / "constants.txt", 2);
    struct Member {
        std::string name, value;
        const Row* own;  // the constant's own line, if it has one
    };
    std::map<std::string, std::vector<Member>> byFamily;  // a section's key: its row's first field
    std::set<const Row*> used;
    std::set<std::string> seen;
    int total = 0;
    for (int i = 0; i < Code_Constant_Count(); ++i) {
        const Value* value = nullptr;
        const char* name = Code_Constant_At(i, &value);
        if (!name || !seen.insert(name).second) continue;  // the newest of a name wins; listed once
        ++total;
        const Row* family = nullptr;
        const Row* own = nullptr;
        size_t familyLength = 0;
        for (const Row& row : file.rows) {
            const std::string& key = row.fields[0];
            if (key.back() != '*') {
                if (key == name) own = &row;
                continue;
            }
            const size_t stem = key.size() - 1;
            if (stem >= familyLength && std::strncmp(name, key.c_str(), stem) == 0) {
                family = &row;
                familyLength = stem;
            }
        }
        const Value* newest = Code_Constant_Find(name);
        const Row* section = family ? family : own;
        if (!section) {
            Problem(std::string("constant ") + name + ": no family line in constants.txt");
            continue;
        }
        used.insert(section);
        if (own) used.insert(own);
        byFamily[section->fields[0]].push_back({name, ValueText(newest ? *newest : *value), family ? own : nullptr});
    }
    Writer w(out / "constants.md");
    w << kGeneratedNote;
    WriteIntro(w, file);
    for (const Row& row : file.rows) {
        if (!used.count(&row)) Problem(row.where + ": " + row.fields[0] + " names no registered constant");
        auto members = byFamily.find(row.fields[0]);
        if (members == byFamily.end()) continue;
        w << "## `" << row.fields[0] << "`\n\n" << Escape(row.fields[1]) << "\n\n";
        for (const Member& m : members->second) {
            w << "- `" << m.name << "` = " << m.value;
            if (m.own) w << ": " << Escape(m.own->fields[1]);
            w << "\n";
        }
        w << "\n";
    }
    index.push_back("- [Constants](constants.md): " + std::to_string(total) + " constants");
}

// ---------------------------------------------------------------------------------------------
// Events: every kind an `event` line names (the manifest reader's table) and the sub-numbers of
// each; a sub-number's row may name the constant of its number, which must hold it.

void WriteEvents(const fs::path& lines, const fs::path& out, std::vector<std::string>& index) {
    const auto& kinds = formwriter::Manifest_EventKinds();
    const LinesFile file = ReadLines(lines / "events.txt", 4);
    const LinesFile async = ReadLines(lines / "async.txt", 3);
    std::map<std::string, std::vector<const Row*>> subs;
    for (const Row& row : file.rows) {
        if (!kinds.count(row.fields[0])) {
            Problem(row.where + ": " + row.fields[0] + " is not an event kind a manifest names");
            continue;
        }
        const std::string& constant = row.fields[2];
        if (constant != "-") {
            const Value* v = Code_Constant_Find(constant.c_str());
            if (!v) Problem(row.where + ": no constant " + constant);
            else if (ValueText(*v) != row.fields[1])
                Problem(row.where + ": " + constant + " is " + ValueText(*v) + ", not " + row.fields[1]);
        }
        subs[row.fields[0]].push_back(&row);
    }
    // The async keys by event number.
    std::map<std::string, std::vector<const Row*>> keys;
    for (const Row& row : async.rows) {
        if (!SourcesHold("\"" + row.fields[1] + "\""))
            Problem(row.where + ": no source sets the key \"" + row.fields[1] + "\"");
        keys[row.fields[0]].push_back(&row);
    }
    std::vector<std::pair<int32_t, std::string>> ordered;
    for (const auto& [name, number] : kinds) ordered.emplace_back(number, name);
    std::sort(ordered.begin(), ordered.end());
    Writer w(out / "events.md");
    w << kGeneratedNote;
    WriteIntro(w, file);
    for (const auto& [number, name] : ordered) {
        w << "## `event " << name << " SUB` (kind " << number << ")\n\n";
        auto found = subs.find(name);
        if (found == subs.end()) {
            Problem("events.txt: the kind " + name + " has no line");
            continue;
        }
        for (const Row* row : found->second) {
            w << "- `" << row->fields[1] << "`" << (row->fields[2] == "-" ? "" : " (`" + row->fields[2] + "`)") << ": "
              << Escape(row->fields[3]) << "\n";
            auto k = keys.find(name == "other" ? row->fields[1] : "");
            if (k == keys.end()) continue;
            for (const Row* key : k->second)
                w << "  - `ds_map_find_value(async_load, \"" << key->fields[1] << "\")`: " << Escape(key->fields[2])
                  << "\n";
        }
        w << "\n";
    }
    for (const auto& [number, rows] : keys) {
        bool listed = false;
        for (const Row* row : subs["other"]) listed = listed || row->fields[1] == number;
        if (!listed) Problem("async.txt: keys of event other " + number + ", which events.txt does not list");
    }
    index.push_back("- [Events](events.md): the kinds and sub-numbers of `event` lines, and each async event's keys");
}

// ---------------------------------------------------------------------------------------------
// Error messages: the longest stretch of each row's message between its '%' directives must stand
// in the sources as written (a '"' as the source spells it, \"), so that a message changed in the
// code fails until its line follows.

std::string LongestLiteral(const std::string& message) {
    std::string best, piece;
    for (size_t i = 0; i <= message.size(); ++i) {
        if (i == message.size() || message[i] == '%') {
            if (piece.size() > best.size()) best = piece;
            piece.clear();
            if (i < message.size()) ++i;  // the directive's letter (%d, %s)
            continue;
        }
        piece += message[i];
    }
    return best;
}

bool SourcesHoldMessage(const std::string& text) {
    std::string escaped;
    for (char c : text) escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
    return SourcesHold(text) || SourcesHold(escaped);
}

void WriteErrors(const fs::path& lines, const fs::path& out, std::vector<std::string>& index) {
    const LinesFile file = ReadLines(lines / "errors.txt", 2);
    Writer w(out / "errors.md");
    w << kGeneratedNote;
    WriteIntro(w, file);
    for (const Row& row : file.rows) {
        const std::string& message = row.fields[0];
        const std::string fixed = LongestLiteral(message);
        if (fixed.size() < 6 || !SourcesHoldMessage(fixed)) Problem(row.where + ": no source holds \"" + fixed + "\"");
        w << "- `" << message << "`: " << Escape(row.fields[1]) << "\n";
    }
    index.push_back("- [Error messages](errors.md): what a message means and what to do");
}

}  // namespace

int main(int argc, char** argv) {
    bool check = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0) check = true;
        else args.emplace_back(argv[i]);
    }
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: refdoc [--check] LINES_DIR SOURCE_ROOT OUT_DIR\n");
        return 2;
    }
    const fs::path lines = args[0], out = args[2];
    std::error_code ec;
    fs::create_directories(out, ec);
    ReadSources(args[1]);
    // The registrations log their progress on stdout: the build's output has no use for it.
    if (!std::freopen("/dev/null", "w", stdout)) Problem("cannot silence stdout");
    InitTWLFunctions();
    Variable_InitBuiltIns();
    Code_Constant_Init();

    const LinesFile head = ReadLines(lines / "index.txt", 2);
    std::vector<std::string> pages;
    const int count = WriteFunctions(lines, out, pages);
    WriteVariables(lines, out, pages);
    WriteConstants(lines, out, pages);
    WriteEvents(lines, out, pages);
    WriteErrors(lines, out, pages);
    {
        Writer w(out / "index.md");
        w << kGeneratedNote;
        WriteIntro(w, head);
        w << "The runner registers " << count << " built-in functions.\n\n";
        for (const std::string& page : pages) w << page << "\n";
        w << "\n";
        for (const Row& row : head.rows) w << "- **" << row.fields[0] << "**: " << Escape(row.fields[1]) << "\n";
    }
    for (const std::string& p : g_Problems) std::fprintf(stderr, "refdoc: %s\n", p.c_str());
    if (check && !g_Problems.empty()) {
        std::fprintf(stderr, "refdoc: %zu problems\n", g_Problems.size());
        return 1;
    }
    return 0;
}
