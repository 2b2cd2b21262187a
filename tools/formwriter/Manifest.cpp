// The manifest reader: one record per line, sub-records on the lines after their owner, values as
// key=value pairs named like the writer's record fields, resources referred to by name or index.
#include "Manifest.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <unordered_set>
#include <vector>

#include "ManifestFile.h"

namespace formwriter {

namespace {

struct Line {
    int number;
    std::vector<std::string> tokens;
};

// Splits a line into blank-separated tokens; "..." groups (with \" \\ \n \t escapes) and a token
// starting with '#' begins a comment.
bool Tokenise(std::string_view text, std::vector<std::string>& tokens, std::string& error) {
    // Quotes may open in the middle of a token, so name="big door" gives the single token name=big
    // door, and a bare "" still yields an empty token. A '#' starts a comment only where a token
    // would begin: a#b is kept whole, while a #b drops the rest of the line.
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
        if (i >= text.size() || text[i] == '#') break;
        std::string token;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r') {
            if (text[i] != '"') {
                token += text[i++];
                continue;
            }
            // The loop starts on the character after the opening quote and leaves i on the closing
            // one, which the increment after it skips. An escaped character other than n or t
            // stands for itself, so \" does not end the string.
            for (++i;; ++i) {
                if (i >= text.size()) return error = "unterminated string", false;
                if (text[i] == '"') break;
                if (text[i] == '\\' && i + 1 < text.size()) {
                    char e = text[++i];
                    token += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                } else {
                    token += text[i];
                }
            }
            ++i;
        }
        tokens.push_back(token);
    }
    return true;
}

// Reads a whole token as decimal or 0x hexadecimal with an optional minus sign, so "-0x10" is -16.
// Nothing may follow the digits. Callers use the empty result both to report an error and to tell
// a number from a name, so loosening what is accepted here also changes how names are resolved.
std::optional<int64_t> ParseInt(const std::string& s) {
    std::string_view v = s;
    bool negative = !v.empty() && v[0] == '-';
    if (negative) v.remove_prefix(1);
    int base = 10;
    // More than two characters are required so that a bare "0x" stays decimal, where the parse
    // stops at the x and the token is refused.
    if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
        v.remove_prefix(2);
        base = 16;
    }
    uint64_t n = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n, base);
    if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
    if (n > (negative ? (1ull << 63) : ~0ull >> 1)) return std::nullopt;
    return negative ? -static_cast<int64_t>(n) : static_cast<int64_t>(n);
}

std::optional<float> ParseFloat(const std::string& s) {
    // For an empty string strtof leaves its end pointer at the start, which is also the end of the
    // string, so without this test "" would pass as 0.
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    float f = std::strtof(s.c_str(), &end);
    // strtof stops quietly at the first character it can't use. Comparing the end pointer refuses
    // "1.5x" instead of reading it as 1.5.
    if (end != s.c_str() + s.size()) return std::nullopt;
    return f;
}

// Sets an integer field from a number that fits its width, as a signed or an unsigned value (so
// -1 sets every bit of an unsigned field).
template <class T>
std::string SetInteger(const std::string& v, T& field) {
    constexpr int bits = 8 * sizeof(T);
    // ParseInt stops at 2^63 - 1, so the upper half of an unsigned 64-bit range is read directly
    // here. Text that fails, such as a negative number, falls through to ParseInt below.
    if constexpr (bits == 64) {
        uint64_t u = 0;
        auto [end, ec] = std::from_chars(v.data() + (v.rfind("0x", 0) == 0 ? 2 : 0), v.data() + v.size(), u,
                                         v.rfind("0x", 0) == 0 ? 16 : 10);
        if (ec == std::errc() && end == v.data() + v.size() && !v.empty()) {
            field = static_cast<T>(u);
            return "";
        }
    }
    auto n = ParseInt(v);
    bool fits = n.has_value();
    // The range joins the signed minimum to the unsigned maximum of the width. For 16 bits it runs
    // from -32768 to 65535: 70000 is refused, and 65535 put into a signed field becomes -1. The
    // test is left out for 64 bits, where the shift would be as wide as the type.
    if constexpr (bits < 64) fits = fits && *n >= -(1ll << (bits - 1)) && *n < (1ll << bits);
    if (!fits) return "\"" + v + "\" is not a number that fits";
    field = static_cast<T>(*n);
    return "";
}

// Resource names and their slots, per table.
using Names = std::map<std::string, int32_t>;

// The source text of an event or script kept in a file of its own, relative to
// the manifest line's file; an error text or "". `path` is set to the file's path.
std::string ReadSourceFile(const std::string& v, const std::string& dir, std::string& out,
                           std::string* path = nullptr) {
    if (v.empty()) return "an empty path";
    // A path with a leading slash, or one with no directory to start from, is used as it stands.
    // Otherwise "a.txt" in a manifest from "data" becomes "data/a.txt".
    const std::string file = v[0] == '/' || dir.empty() ? v : dir + "/" + v;
    if (path) *path = file;
    return ManifestFile_Read(file, out);
}

// The event kinds by their manifest names, and as the handler names spell them.
const std::map<std::string, int32_t>& EventKinds() {
    // Also handed out through Manifest_EventKinds, so callers see the same names that the reader
    // accepts. Being a function-local static, it is built on first use and the returned reference
    // stays valid.
    static const std::map<std::string, int32_t> kinds = {
        {"create", ev_create},       {"destroy", ev_destroy},   {"alarm", ev_alarm},          {"step", ev_step},
        {"collision", ev_collision}, {"keyboard", ev_keyboard}, {"mouse", ev_mouse},          {"other", ev_other},
        {"draw", ev_draw},           {"keypress", ev_keypress}, {"keyrelease", ev_keyrelease}};
    return kinds;
}
// Indexed by the numeric event kind, so the order must follow the ev_ values. handlerName keeps
// the kind below kEventKindCount before it looks here; a larger count needs more entries.
const char* const kHandlerKinds[] = {"Create", "Destroy", "Alarm", "Step",     "Collision",  "Keyboard",
                                     "Mouse",  "Other",   "Draw",  "KeyPress", "KeyRelease", "Event11"};

// The resource kinds whose lines declare a named slot. "code" entries come from code lines and
// from native events and scripts.
const char* const kResourceKinds[] = {"object",     "room", "script", "path",   "timeline", "sprite",
                                      "background", "font", "sound",  "global", "code"};

bool IsResourceKind(const std::string& kind) {
    // Kinds outside the list, such as header or options, take no slot. Their lines keep slot -1.
    return std::find(std::begin(kResourceKinds), std::end(kResourceKinds), kind) != std::end(kResourceKinds);
}

// Reads a manifest in two passes. readText gathers the tokenised lines, with included files
// spliced in, and finishAll then gives every resource a slot, reads the records into per-slot
// tables, checks them and passes them to the form. Names are complete before the first record is
// read, which is what allows forward references. One Reader serves one manifest; errors come back
// as text and end the read at the first one.
class Reader {
public:
    explicit Reader(Form& form) : form_(form) {}
    bool readText(std::string_view text, const std::string& displayName, const std::string& dir, std::string& error);
    bool readFile(const std::string& path, std::string& error);
    bool finishAll(std::string& error, ManifestResult* result);

private:
    struct Line {
        int file;
        int number;
        std::vector<std::string> tokens;
        // Filled by collectNames, before the records are read. It stays -1 on lines that own no
        // slot, and topLevel copies it to current_, so sub-records after such a line are refused.
        int32_t slot = -1;      // the slot of the resource it declares (a native event's code entry)
        int32_t codeSlot = -1;  // a native script's code entry
    };
    struct SourceFile {
        std::string display;  // as messages name it; empty for a text
        std::string dir;      // what relative paths in it start from
    };

    // Setters of one record's key=value fields; each returns an error text or "".
    class Fields {
    public:
        // The setters hold references to the record's fields, so the record must stay where it is
        // until apply returns. Registering a key a second time replaces its first setter.
        explicit Fields(Reader& reader) : reader_(reader) {}
        template <class T>
        Fields& integer(const char* key, T& field) {
            setters_[key] = [&field](const std::string& v) { return SetInteger(v, field); };
            return *this;
        }
        template <class T>
        Fields& optional(const char* key, std::optional<T>& field) {
            // The value is parsed into a temporary and stored only on success, so an unset field
            // keeps meaning that the manifest gave no value, which differs from a given 0.
            setters_[key] = [&field](const std::string& v) {
                T n{};
                std::string e = SetInteger(v, n);
                if (e.empty()) field = n;
                return e;
            };
            return *this;
        }
        Fields& custom(const char* key, std::function<std::string(const std::string&)> set) {
            setters_[key] = std::move(set);
            return *this;
        }
        Fields& real(const char* key, float& field) {
            setters_[key] = [&field](const std::string& v) -> std::string {
                auto f = ParseFloat(v);
                if (!f) return "\"" + v + "\" is not a number";
                field = *f;
                return "";
            };
            return *this;
        }
        Fields& flag(const char* key, bool& field) {
            setters_[key] = [&field](const std::string& v) -> std::string {
                if (v == "1" || v == "true") field = true;
                else if (v == "0" || v == "false") field = false;
                else return "\"" + v + "\" is not 0 or 1";
                return "";
            };
            return *this;
        }
        Fields& text(const char* key, Str& field) {
            setters_[key] = [&field](const std::string& v) -> std::string {
                field = v;
                return "";
            };
            return *this;
        }
        Fields& string(const char* key, std::string& field) {
            setters_[key] = [&field](const std::string& v) -> std::string {
                field = v;
                return "";
            };
            return *this;
        }
        // A path relative to the file that holds the line.
        Fields& path(const char* key, std::string& field, const std::string& dir) {
            // The field is captured by reference and the directory by copy. The joined path is
            // stored first and then checked, so an error about the file turns up at the manifest
            // line that names it.
            setters_[key] = [&field, dir](const std::string& v) -> std::string {
                if (v.empty()) return "an empty path";
                field = v[0] == '/' || dir.empty() ? v : dir + "/" + v;
                return ManifestFile_Check(field);
            };
            return *this;
        }
        // Source text read from a file named relative to the file that holds the line.
        Fields& sourceFile(const char* key, Str& field, const std::string& dir, std::string* path) {
            setters_[key] = [&field, dir, path](const std::string& v) -> std::string {
                std::string text;
                // The text goes through a local string so that the field changes only after a
                // successful read. The path pointer is passed on so that the caller can record
                // where the text came from.
                if (std::string e = ReadSourceFile(v, dir, text, path); !e.empty()) return e;
                field = std::move(text);
                return "";
            };
            return *this;
        }
        // An index into a resource table, given by name or number.
        Fields& index(const char* key, int32_t& field, const Names& names) {
            // A local reference lets the lambda capture the Reader itself rather than this Fields
            // object. The names map is captured by reference too, and belongs to tables_, which
            // outlives the record being read.
            Reader& reader = reader_;
            setters_[key] = [&field, &names, &reader](const std::string& v) -> std::string {
                return reader.resolve(v, names, field);
            };
            return *this;
        }
        // Reads the tokens from index `from` on, past the record word and its name. The first '='
        // splits key from value, so source="a=b" keeps its second one. Keys may come in any order
        // and a repeated key takes its last value. An unknown key is an error, which catches
        // misspellings. Fields set before a failing key stay set.
        std::string apply(const std::vector<std::string>& tokens, size_t from) const {
            for (size_t i = from; i < tokens.size(); ++i) {
                size_t eq = tokens[i].find('=');
                if (eq == std::string::npos) return "\"" + tokens[i] + "\" is not key=value";
                std::string key = tokens[i].substr(0, eq);
                auto it = setters_.find(key);
                if (it == setters_.end()) return "unknown key \"" + key + "\"";
                std::string e = it->second(tokens[i].substr(eq + 1));
                if (!e.empty()) return key + ": " + e;
            }
            return "";
        }

    private:
        Reader& reader_;
        std::map<std::string, std::function<std::string(const std::string&)>> setters_;
    };

    // One code entry. A code line creates it and the words, var and func lines after it fill it,
    // unless it is native: then it is only a name. The line is kept so that check can say where
    // the entry was declared.
    struct Code {
        std::string name;
        bool native = false;
        std::vector<uint32_t> words;
        std::vector<CodeRef> refs;
        ManifestCode::Kind kind = ManifestCode::Kind::Event;
        const Line* line = nullptr;
    };

    // A resource slot being handed out: its name (empty for an `empty` line), its pinned index.
    struct Decl {
        std::string name;
        // Unset means that assign picks the lowest slot that is still free when this declaration's
        // turn comes.
        std::optional<int32_t> pin;
        Line* line;
        bool explicitCode = true;  // a code line, not a native event's or script's entry
        int32_t* out = nullptr;    // where the slot is written
    };
    struct Table {
        Names names;
        // Position equals slot index, so the gaps must be kept: dropping them would shift every
        // later name in the tables that finishAll returns.
        std::vector<std::string> slotNames;  // "" for a gap or an empty slot
        std::vector<const Line*> slotLines;
        int32_t count = 0;
    };

    // A source text's origin for the runner's compile errors: the file it was read from (its first
    // line), else the manifest line that holds it (a manifest read from a text has no file).
    void noteOrigin(const Str& text, const Line& line, const std::string& file = "") {
        const std::string& display = files_[static_cast<size_t>(line.file)].display;
        // Empty texts are skipped, and so is text written in a manifest that has no file name,
        // since there would be nothing to point an error at.
        if (!text || text->empty() || (file.empty() && display.empty())) return;
        if (file.empty()) form_.addSourceOrigin(*text, display, line.number);
        else form_.addSourceOrigin(*text, file, 1);
    }
    std::string where(const Line& line) const {
        const SourceFile& f = files_[static_cast<size_t>(line.file)];
        return (f.display.empty() ? "" : f.display + ": ") + "line " + std::to_string(line.number);
    }
    std::string resolve(const std::string& value, const Names& names, int32_t& out) const {
        // Numbers are tried before names, so a resource called "12" can't be reached by that name:
        // 12 means index 12. The number isn't compared with the table's size, which lets -1
        // through as well. Code that uses such an index must test the range itself, as check does.
        if (auto n = ParseInt(value); n && *n >= INT32_MIN && *n <= INT32_MAX) {
            out = static_cast<int32_t>(*n);
            return "";
        }
        auto it = names.find(value);
        if (it == names.end()) return "no resource named \"" + value + "\"";
        out = it->second;
        return "";
    }
    std::string handlerName(const std::string& object, const std::vector<std::string>& t) const;
    std::string assign(const std::string& kind, std::vector<Decl>& decls);
    std::string collectNames();
    std::string topLevel(Line& line);
    std::string subRecord(const Line& line);
    std::string check();
    void finish();

    Form& form_;
    std::vector<SourceFile> files_;
    // Acts as a stack: a path is pushed before its file is read and popped afterwards, so
    // including one file twice in a row is allowed while a file inside itself is not.
    std::vector<std::string> including_;  // the files being read, to refuse an include cycle
    // Declarations, codes and objectLines_ keep pointers to these lines, and assign writes slots
    // through them. The vector must not grow or be reordered once collectNames has started.
    std::vector<Line> lines_;
    // A map keeps its elements in place while others are added, so references to one kind's names
    // stay valid. The record setters depend on that.
    std::map<std::string, Table> tables_;
    const Names& names(const char* kind) { return tables_[kind].names; }
    // Set by each top-level line and read by subRecord. It carries over the borders of included
    // files, so an object opened before an include can receive its events from inside the included
    // file.
    std::string block_;     // the kind of the record that sub-records attach to
    int32_t current_ = -1;  // its slot
    // This and the tables below have one element per slot, sized by finishAll. An element without
    // a value is an empty slot, which still has to reach the form so that later indices hold.
    std::vector<std::optional<Code>> codes_;
    std::vector<std::string> variables_, functions_;                 // declared without references
    std::unordered_set<std::string> variableNames_, functionNames_;  // a name given again is its first row
    std::vector<std::optional<Script>> scripts_;
    std::vector<std::optional<Object>> objects_;
    std::vector<const Line*> objectLines_;
    std::vector<std::optional<Room>> rooms_;
    std::vector<std::optional<Path>> paths_;
    std::vector<std::optional<Timeline>> timelines_;
    std::vector<std::optional<SpriteSpec>> sprites_;
    std::vector<std::optional<BackgroundSpec>> backgrounds_;
    std::vector<std::optional<FontSpec>> fonts_;
    std::vector<std::optional<SoundSpec>> sounds_;
    // A manifest's game gets the audio system its sound records are written for (the older one
    // plays none of them) unless its options line gives flags of its own.
    Options options_{.flags = Options{}.flags | OptionFlag::NewAudio};
    // Set by the link record and only passed on through ManifestResult.
    int32_t instanceSlots_ = 0;
    std::map<std::string, ManifestCode::Kind> codeKinds_;             // of entries that native events and scripts make
    std::vector<std::pair<std::string, const Line*>> implicitCodes_;  // those that no code line names
};

// The most pixels one picture may hold (a 256 MB strip), so that a typing slip cannot ask for more
// memory than the machine has.
constexpr int64_t kMostPixels = int64_t{1} << 26;

// A room's background layer ("background N ..." with a number) rather than a background resource.
bool IsLayerLine(const std::vector<std::string>& t) {
    // The second token alone decides: "background 0 visible=1" is a layer and "background sky" a
    // resource, whatever record is open. A background resource therefore can't have a number as
    // its name. The line must have at least one token, which readText ensures.
    return t[0] == "background" && t.size() >= 2 && ParseInt(t[1]).has_value();
}

// The code entry a native event makes: twl_Object_<object>_<Kind>_<sub>, a collision's sub-kind
// being the other object's index. Empty when the line is not a well-formed native event.
std::string Reader::handlerName(const std::string& object, const std::vector<std::string>& t) const {
    // For an object oDoor, "event step 0 native" gives twl_Object_oDoor_Step_0. If oWall has
    // object slot 4, "event collision oWall native" gives twl_Object_oDoor_Collision_4. An event
    // with other actions gives the empty name and so makes no code entry.
    if (t.size() != 4 || t[3] != "native") return "";
    int32_t kind = -1, sub = -1;
    if (auto k = EventKinds().find(t[1]); k != EventKinds().end()) kind = k->second;
    else if (auto n = ParseInt(t[1]); n && *n >= 0 && *n < kEventKindCount) kind = static_cast<int32_t>(*n);
    if (kind < 0) return "";
    if (kind == ev_collision) {
        // The lookup needs the object slots to be final, so collectNames must assign the object
        // table before it asks for handler names.
        auto it = tables_.find("object");
        if (it == tables_.end() || !resolve(t[2], it->second.names, sub).empty()) return "";
    } else if (auto n = ParseInt(t[2]); n && *n >= INT32_MIN && *n <= INT32_MAX) {
        sub = static_cast<int32_t>(*n);
    } else {
        return "";
    }
    return "twl_Object_" + object + "_" + kHandlerKinds[kind] + "_" + std::to_string(sub);
}

// Hands out one table's slots: pinned ones first, then the others in line order into the free
// slots; a slot left between them is empty.
std::string Reader::assign(const std::string& kind, std::vector<Decl>& decls) {
    Table& table = tables_[kind];
    std::map<std::string, const Decl*> byName;
    std::map<int32_t, const Decl*> pinned;
    // All clashes are found before a slot is handed out. Empty declarations have no name and may
    // repeat, but their pins still have to be unique.
    for (const Decl& d : decls) {
        if (!d.name.empty()) {
            auto [it, fresh] = byName.emplace(d.name, &d);
            if (!fresh)
                return where(*d.line) + ": " + kind + " \"" + d.name + "\" is named twice (first at " +
                       where(*it->second->line) + ")";
        }
        if (d.pin) {
            // Tables are sized by their highest index, so this limit bounds their memory. Negative
            // pins were already refused in collectNames.
            if (*d.pin > 1000000) return where(*d.line) + ": index " + std::to_string(*d.pin) + " out of range";
            auto [it, fresh] = pinned.emplace(*d.pin, &d);
            if (!fresh)
                return where(*d.line) + ": " + kind + " index " + std::to_string(*d.pin) + " is already given to " +
                       (it->second->name.empty() ? "an empty slot" : "\"" + it->second->name + "\"") + " at " +
                       where(*it->second->line);
        }
    }
    // With A pinned to 3 followed by unpinned B and C, count starts at 4, B gets 0, C gets 1 and A
    // keeps 3. Slot 2 stays empty. Without pins the slots simply follow line order.
    int32_t next = 0, count = pinned.empty() ? 0 : pinned.rbegin()->first + 1;
    table.slotNames.clear();
    table.slotLines.clear();
    std::vector<std::pair<int32_t, const Decl*>> slots;
    for (Decl& d : decls) {
        int32_t slot;
        if (d.pin) {
            slot = *d.pin;
        } else {
            while (pinned.count(next)) ++next;
            slot = next++;
        }
        count = std::max(count, slot + 1);
        // Usually writes Line::slot. The pointer is null for code entries that only a native event
        // or script makes; collectNames looks their slots up by name afterwards.
        if (d.out) *d.out = slot;
        slots.push_back({slot, &d});
    }
    table.count = count;
    table.slotNames.assign(static_cast<size_t>(count), "");
    table.slotLines.assign(static_cast<size_t>(count), nullptr);
    // A second loop is needed because the final count is known only once every slot has been
    // handed out. Empty slots get no entry in the name map, so they can be referred to only by
    // number.
    for (auto [slot, d] : slots) {
        table.slotNames[static_cast<size_t>(slot)] = d->name;
        table.slotLines[static_cast<size_t>(slot)] = d->line;
        if (!d->name.empty()) table.names.emplace(d->name, slot);
    }
    return "";
}

// The first pass: every resource's slot by its name, so that records may refer to later ones.
// `index=N` keys are taken off the lines here.
std::string Reader::collectNames() {
    std::map<std::string, std::vector<Decl>> decls;
    // The index= key of a code line is removed in this first loop, but code entries are gathered
    // only in the second, so the pin waits here under the line's address.
    std::map<const Line*, int32_t> codePins;
    for (Line& l : lines_) {
        auto& t = l.tokens;
        bool empty = t[0] == "empty" && t.size() >= 2;
        // This refers to a string inside the line's tokens. The erase below touches only positions
        // from 2 on, so tokens 0 and 1 stay put and the reference stays valid.
        const std::string& kind = empty ? t[1] : t[0];
        if (!IsResourceKind(kind) || IsLayerLine(t)) continue;
        std::optional<int32_t> pin;
        // The position advances only when nothing was erased, because erasing moves the next token
        // into this place. Since the key is gone afterwards, later code can test for an exact
        // token count: "script a index=3 native" ends up with three tokens.
        for (size_t i = 2; i < t.size();) {
            if (t[i].rfind("index=", 0) != 0) {
                ++i;
                continue;
            }
            auto n = ParseInt(t[i].substr(6));
            if (!n || *n < 0 || *n > INT32_MAX) return where(l) + ": index: \"" + t[i].substr(6) + "\" is not an index";
            pin = static_cast<int32_t>(*n);
            t.erase(t.begin() + static_cast<ptrdiff_t>(i));
        }
        if (kind == "code") {
            if (pin) codePins[&l] = *pin;
            continue;
        }
        // A line without a name gets no slot here. topLevel reports it through needName before it
        // uses the slot as an index.
        if (!empty && t.size() < 2) continue;
        decls[kind].push_back({empty ? "" : t[1], pin, &l, true, &l.slot});
    }
    // Code waits until last because the name of a collision handler contains the other object's
    // index. Running assign for kinds without any lines also leaves an empty table for each of
    // them.
    for (const char* kind : kResourceKinds)
        if (std::string(kind) != "code")
            if (std::string e = assign(kind, decls[kind]); !e.empty()) return e;

    // Code entries in line order: code lines, native events, native scripts. A code line may name
    // (and pin) the entry that a native event or script makes.
    std::vector<Decl> code;
    // Holds positions rather than pointers, since the code vector is still growing and may move
    // its elements.
    std::map<std::string, size_t> byName;
    auto add = [&](const std::string& name, std::optional<int32_t> pin, Line* line, bool explicitLine) -> std::string {
        if (!explicitLine)
            codeKinds_[name] = line->tokens[0] == "script" ? ManifestCode::Kind::Script : ManifestCode::Kind::Event;
        auto it = byName.find(name);
        if (it == byName.end()) {
            byName.emplace(name, code.size());
            code.push_back({name, pin, line, explicitLine, explicitLine ? &line->slot : nullptr});
            return "";
        }
        // The name is already known. A code line and a native event or script may share one entry,
        // in either order, while two code lines of the same name clash. A code line that comes
        // second takes over the pin, the output slot and the line used in messages, but the entry
        // keeps its place in the list, so an unpinned slot follows the first mention.
        Decl& d = code[it->second];
        if (d.explicitCode == explicitLine)
            return where(*line) + ": code \"" + name + "\" is named twice (first at " + where(*d.line) + ")";
        if (explicitLine) {
            d.pin = pin;
            d.out = &line->slot;
            d.line = line;
            d.explicitCode = true;
        }
        return "";
    };
    std::vector<std::pair<Line*, std::string>> implicit;
    std::string object;
    for (Line& l : lines_) {
        auto& t = l.tokens;
        // Follows which object the events belong to, in step with block_ in the second pass. Any
        // line other than event or shapePoint closes the object, so an event placed after one
        // makes no code entry here and is refused later as misplaced.
        if (t[0] == "object") object = t.size() >= 2 ? t[1] : "";
        else if (t[0] != "event" && t[0] != "shapePoint") object.clear();
        if (t[0] == "code" && t.size() >= 2) {
            auto pin = codePins.find(&l);
            std::optional<int32_t> p;
            if (pin != codePins.end()) p = pin->second;
            if (std::string e = add(t[1], p, &l, true); !e.empty()) return e;
        } else if (t[0] == "event" && !object.empty()) {
            std::string name = handlerName(object, t);
            // Events that are not native or not well formed are passed over without an error.
            // subRecord reads them later and reports what is wrong.
            if (name.empty()) continue;
            if (std::string e = add(name, std::nullopt, &l, false); !e.empty()) return e;
            implicit.push_back({&l, name});
        } else if (t[0] == "script" && t.size() == 3 && t[2] == "native") {
            // The prefix is also what topLevel looks for when it decides that a code line holds a
            // script.
            std::string name = "twl_Script_" + t[1];
            if (std::string e = add(name, std::nullopt, &l, false); !e.empty()) return e;
            implicit.push_back({&l, name});
        }
    }
    // What is left over has no code line to build its entry, so finishAll creates these itself.
    // This has to wait until all lines were seen, because a code line may come after the event it
    // names.
    for (Decl& d : code)
        if (!d.explicitCode) implicitCodes_.push_back({d.name, d.line});
    if (std::string e = assign("code", code); !e.empty()) return e;
    const Names& codeNames = tables_["code"].names;
    // Only now are the code slots known. A script's own slot already holds its place in the script
    // table, so its code entry goes into codeSlot, while an event has no slot of its own and uses
    // slot.
    for (auto& [line, name] : implicit)
        (line->tokens[0] == "script" ? line->codeSlot : line->slot) = codeNames.at(name);
    return "";
}

// Reads one line that opens a record or stands alone. For a named resource it fills the element at
// the line's slot. The returned text is empty on success and carries no position, which finishAll
// adds. Header, chunk and room order settings go straight to the form; the resource tables wait
// for finish.
std::string Reader::topLevel(Line& line) {
    const auto& t = line.tokens;
    const std::string& what = t[0];
    // Both are set before the line is examined, so a record that takes no slot also ends the
    // previous one.
    block_ = what;
    current_ = line.slot;
    const std::string& dir = files_[static_cast<size_t>(line.file)].dir;
    auto needName = [&]() -> std::string { return t.size() < 2 ? what + " without a name" : ""; };
    // A bare word among the key=value pairs (placeholder, tone), taken off before they are read.
    auto bare = [&](const char* word) {
        std::vector<std::string> rest;
        for (size_t i = 2; i < t.size(); ++i)
            if (t[i] != word) rest.push_back(t[i]);
        return rest;
    };
    // Keeps the low 24 bits and sets the top byte, so 0x336699 and 0x80336699 both become
    // 0xFF336699. An omitted colour stays unset.
    auto colour = [](std::optional<uint32_t>& field) {
        return [&field](const std::string& v) -> std::string {
            uint32_t c = 0;
            if (std::string e = SetInteger(v, c); !e.empty()) return e;
            field = 0xFF000000u | (c & 0xFFFFFF);
            return "";
        };
    };

    if (what == "header") {
        // The setters write into the form's own header, so keys that are left out keep their value
        // and a second header line adds to the first.
        Header& h = form_.header();
        Fields f(*this);
        f.integer("flags", h.flags).integer("bytecodeVersion", h.bytecodeVersion).text("name", h.name);
        f.text("config", h.config).optional("instanceIdStart", h.instanceIdStart);
        f.optional("tileIdStart", h.tileIdStart).integer("gameId", h.gameId).text("projectName", h.projectName);
        f.integer("windowWidth", h.windowWidth).integer("windowHeight", h.windowHeight);
        f.integer("infoFlags", h.infoFlags).text("displayName", h.displayName).integer("value68", h.value68);
        f.integer("GameFeatureMask", h.GameFeatureMask).integer("steamAppId", h.steamAppId);
        f.integer("debuggerPort", h.debuggerPort).integer("word02", h.word02).integer("word48", h.word48);
        f.integer("word5C", h.word5C).integer("word60", h.word60);
        f.custom("tag", [&h](const std::string& v) -> std::string {
            if (v.size() != 4) return "not four characters";
            h.tag = v;
            return "";
        });
        return f.apply(t, 1);
    }
    if (what == "link") {
        return Fields(*this).integer("instanceSlots", instanceSlots_).apply(t, 1);
    }
    if (what == "include") return "include needs one file name";  // a well-formed one was read in its place
    if (what == "order") {
        // The list is built in full and then replaces the form's order, so of two order lines the
        // last one counts. Rooms may be declared further down.
        std::vector<int32_t> order;
        for (size_t i = 1; i < t.size(); ++i) {
            int32_t room = -1;
            if (std::string e = resolve(t[i], names("room"), room); !e.empty()) return e;
            order.push_back(room);
        }
        form_.header().roomOrder = order;
        return "";
    }
    if (what == "options") {
        Options& o = options_;
        Fields f(*this);
        // Giving flags= replaces the whole value, including the audio flag that options_ starts
        // with.
        f.integer("marker", o.marker).integer("version", o.version).integer("flags", o.flags);
        f.integer("word3", o.word3).integer("scale", o.scale).integer("windowColour", o.windowColour);
        f.integer("colourDepth", o.colourDepth).integer("resolution", o.resolution);
        f.integer("frequency", o.frequency).integer("word9", o.word9).integer("word10", o.word10);
        f.integer("word11", o.word11).integer("word12", o.word12).text("word13", o.word13).flag("word14", o.word14);
        f.custom("layout", [&o](const std::string& v) -> std::string {
            if (v != "new" && v != "old") return "\"" + v + "\" is not new or old";
            o.layout = v == "old" ? Options::Layout::Old : Options::Layout::New;
            return "";
        });
        return f.apply(t, 1);
    }
    if (what == "constant") {
        if (t.size() != 3) return "constant needs a name and a value";
        options_.constants.push_back({t[1], t[2]});
        return "";
    }
    if (what == "variable" || what == "function") {
        if (auto e = needName(); !e.empty()) return e;
        auto& list = what == "variable" ? variables_ : functions_;
        auto& names = what == "variable" ? variableNames_ : functionNames_;
        // One line may declare several names. The set drops repeats while the list keeps the order
        // of first mention, in which finish declares them.
        for (auto name = t.begin() + 1; name != t.end(); ++name)
            if (names.insert(*name).second) list.push_back(*name);
        return "";
    }
    if (what == "code") {
        if (auto e = needName(); !e.empty()) return e;
        Code c{t[1], false, {}, {}, ManifestCode::Kind::Event, &line};
        // The name prefix is only a first guess. If a native event or script makes this same
        // entry, the kind that collectNames stored for it wins.
        if (t[1].rfind("twl_Script_", 0) == 0) c.kind = ManifestCode::Kind::Script;
        if (auto k = codeKinds_.find(t[1]); k != codeKinds_.end()) c.kind = k->second;
        if (t.size() == 3 && t[2] == "native") c.native = true;
        else if (t.size() > 2) return "code takes only \"native\" and index= after its name";
        codes_[static_cast<size_t>(line.slot)] = c;
        return "";
    }
    if (what == "global") {
        if (auto e = needName(); !e.empty()) return e;
        // A global has no record. Its slot and name come from collectNames and reach the caller
        // through ManifestResult.
        return t.size() > 2 ? "global takes only a name and index=" : "";
    }
    if (what == "script") {
        if (auto e = needName(); !e.empty()) return e;
        Script& s = scripts_[static_cast<size_t>(line.slot)].emplace(Script{.name = t[1]});
        if (t.size() == 3 && t[2] == "native") {
            // A native script takes the code entry that collectNames made for twl_Script_ plus its
            // name.
            s.code = line.codeSlot;
            return "";
        }
        // Stays empty unless a file= key sets it. noteOrigin uses that to choose between the
        // source file and the manifest line as the place to report.
        std::string path;
        std::string e = Fields(*this)
                            .index("code", s.code, names("code"))
                            .text("source", s.source)
                            .sourceFile("file", s.source, dir, &path)
                            .apply(t, 2);
        if (e.empty()) noteOrigin(s.source, line, path);
        return e;
    }
    if (what == "object") {
        if (auto e = needName(); !e.empty()) return e;
        Object& o = objects_[static_cast<size_t>(line.slot)].emplace(Object{.name = t[1]});
        // Kept so that check can name the line of an object whose parents form a cycle.
        objectLines_[static_cast<size_t>(line.slot)] = &line;
        Fields f(*this);
        f.index("sprite", o.sprite, names("sprite")).flag("visible", o.visible).flag("solid", o.solid);
        // A parent may be declared after its child because all names are known by now. Cycles
        // can't be judged until every object is read, so check looks for them.
        f.integer("depth", o.depth).flag("persistent", o.persistent).index("parent", o.parent, names("object"));
        f.index("mask", o.mask, names("sprite")).flag("usesPhysics", o.usesPhysics).flag("sensor", o.sensor);
        f.integer("shape", o.shape).real("density", o.density).real("restitution", o.restitution);
        f.integer("group", o.group).real("linearDamping", o.linearDamping);
        f.real("angularDamping", o.angularDamping).real("friction", o.friction).flag("awake", o.awake);
        f.flag("kinematic", o.kinematic);
        return f.apply(t, 2);
    }
    if (what == "room") {
        if (auto e = needName(); !e.empty()) return e;
        Room& r = rooms_[static_cast<size_t>(line.slot)].emplace(Room{.name = t[1]});
        Fields f(*this);
        f.text("caption", r.caption).integer("width", r.width).integer("height", r.height);
        f.integer("speed", r.speed).flag("persistent", r.persistent).integer("colour", r.colour);
        f.flag("showColour", r.showColour).index("code", r.code, names("code")).text("source", r.source);
        f.integer("flags", r.flags).flag("physics", r.physics).real("gravityX", r.gravityX);
        f.real("gravityY", r.gravityY).real("pixelToMetre", r.pixelToMetre);
        std::string e = f.apply(t, 2);
        if (e.empty()) noteOrigin(r.source, line);
        return e;
    }
    if (what == "path") {
        if (auto e = needName(); !e.empty()) return e;
        Path& p = paths_[static_cast<size_t>(line.slot)].emplace(Path{.name = t[1]});
        Fields f(*this);
        f.integer("kind", p.kind).flag("closed", p.closed).integer("precision", p.precision);
        return f.apply(t, 2);
    }
    if (what == "timeline") {
        if (auto e = needName(); !e.empty()) return e;
        timelines_[static_cast<size_t>(line.slot)].emplace(Timeline{.name = t[1]});
        return t.size() > 2 ? "timeline takes only a name" : "";
    }
    if (what == "sprite") {
        if (auto e = needName(); !e.empty()) return e;
        SpriteSpec& s = sprites_[static_cast<size_t>(line.slot)].emplace();
        Sprite& r = s.record;
        r.name = t[1];
        Fields f(*this);
        f.integer("width", r.width).integer("height", r.height).integer("xOrigin", r.xOrigin);
        f.integer("yOrigin", r.yOrigin).integer("frames", s.frames).optional("bboxLeft", s.bboxLeft);
        f.optional("bboxRight", s.bboxRight).optional("bboxTop", s.bboxTop).optional("bboxBottom", s.bboxBottom);
        f.integer("bboxMode", r.bboxMode).flag("precise", r.precise).flag("transparent", r.transparent);
        f.flag("smooth", r.smooth)
            .flag("preload", r.preload)
            .path("file", s.file, dir)
            .custom("colour", colour(s.colour));
        f.flag("ownPages", s.ownPages);
        f.custom("look", [&s](const std::string& v) -> std::string {
            if (!Assets_KnownLook(v)) return "no look named \"" + v + "\"";
            s.look = v;
            return "";
        });
        f.custom("face", [&s](const std::string& v) -> std::string {
            if (v != "r" && v != "l" && v != "u" && v != "d" && v != "n") return "face must be r, l, u, d or n";
            s.face = v[0];
            return "";
        });
        std::vector<std::string> rest = bare("placeholder");
        // bare returns only the tokens after the name, so the first two are put back to let apply
        // start at index 2 as it does elsewhere.
        rest.insert(rest.begin(), {t[0], t[1]});
        if (std::string e = f.apply(rest, 2); !e.empty()) return e;
        // The limits are tested after all keys are read, since keys come in any order and a sprite
        // that leaves out a size has to be tested on its defaults.
        if (s.frames < 1 || s.frames > 4096) return "frames must be 1 to 4096";
        if (r.width < 1 || r.height < 1 || r.width > 16384 || r.height > 16384)
            return "width and height must be 1 to 16384";
        // The product is taken in 64 bits: the single limits allow 16384 x 16384 x 4096, which is
        // 2^40. A strip of 64 frames of 1024 x 1024 is exactly 2^26 and still passes.
        if (int64_t{r.width} * r.height * s.frames > kMostPixels) return "the frames hold more than 2^26 pixels";
        return "";
    }
    if (what == "background") {
        if (auto e = needName(); !e.empty()) return e;
        BackgroundSpec& b = backgrounds_[static_cast<size_t>(line.slot)].emplace();
        b.record.name = t[1];
        Fields f(*this);
        f.integer("width", b.width).integer("height", b.height).flag("transparent", b.record.transparent);
        f.flag("smooth", b.record.smooth).flag("preload", b.record.preload).integer("tile", b.tile);
        f.path("file", b.file, dir).custom("colour", colour(b.colour)).flag("bricks", b.bricks);
        f.string("label", b.label);
        std::vector<std::string> rest = bare("placeholder");
        rest.insert(rest.begin(), {t[0], t[1]});
        if (std::string e = f.apply(rest, 2); !e.empty()) return e;
        if (b.tile < 0 || b.tile > 4096) return "tile must be 1 to 4096";
        if (b.tile > 0) {
            bool sized = false;
            // The tokens are searched because the numbers alone can't show whether the line gave
            // them. One of the two keys is enough to switch off the derived size, and the other
            // then keeps its default.
            for (const std::string& k : t) sized = sized || k.rfind("width=", 0) == 0 || k.rfind("height=", 0) == 0;
            // tile=32 gives 256 x 256. The result must still pass the test below, so tile=1024,
            // giving 8192 x 8192 or exactly 2^26 pixels, is the largest that works without a size.
            if (!sized) b.width = b.height = 8 * b.tile;  // eight by eight cells unless sized
        }
        if (b.width < 1 || b.height < 1 || b.width > 16384 || b.height > 16384 ||
            int64_t{b.width} * b.height > kMostPixels)
            return "width and height must be 1 to 16384, together at most 2^26 pixels";
        return "";
    }
    if (what == "font") {
        if (auto e = needName(); !e.empty()) return e;
        FontSpec& s = fonts_[static_cast<size_t>(line.slot)].emplace();
        Font& r = s.record;
        r.name = t[1];
        // Set before the keys are applied, so that typeface= can override it.
        r.typeface = "DejaVu Sans";
        Fields f(*this);
        f.path("file", s.file, dir).text("typeface", r.typeface).integer("size", r.size).flag("bold", r.bold);
        f.flag("italic", r.italic).integer("first", r.first).integer("last", r.last).integer("antialias", r.antialias);
        f.integer("charset", r.charset);
        return f.apply(t, 2);
    }
    if (what == "sound") {
        if (auto e = needName(); !e.empty()) return e;
        SoundSpec& s = sounds_[static_cast<size_t>(line.slot)].emplace();
        s.name = t[1];
        Fields f(*this);
        f.integer("kind", s.kind).string("ext", s.ext).string("file-name", s.fileName).real("volume", s.volume);
        f.real("pitch", s.pitch).flag("preload", s.preload).flag("streamed", s.streamed).integer("group", s.group);
        f.path("file", s.file, dir);
        std::vector<std::string> rest = bare("tone");
        rest.insert(rest.begin(), {t[0], t[1]});
        if (std::string e = f.apply(rest, 2); !e.empty()) return e;
        // Must come before the file name is derived: a streamed sound "theme" with the extension
        // .wav is then named theme.ogg. A file-name given on the line is left as it is.
        if (s.streamed && s.ext == ".wav") s.ext = ".ogg";
        if (s.fileName.empty()) s.fileName = s.name + s.ext;
        // A streamed track is written beside the data file under this name: a plain file name only.
        if (s.fileName.find('/') != std::string::npos || s.fileName.find('\\') != std::string::npos ||
            s.fileName == "." || s.fileName == "..")
            return "file-name: \"" + s.fileName + "\" is not a plain file name";
        return "";
    }
    if (what == "empty") {
        // Sub-records can't follow an empty slot, as there is no record to hold them. The slot was
        // reserved in collectNames, which also took off index=, so exactly two tokens remain.
        block_.clear();
        if (t.size() != 2) return "empty needs one resource kind";
        static const char* const kinds[] = {"object", "room",       "script", "path", "timeline",
                                            "sprite", "background", "font",   "sound"};
        if (std::find_if(std::begin(kinds), std::end(kinds), [&](const char* k) { return t[1] == k; }) ==
            std::end(kinds))
            return "no empty slots of \"" + t[1] + "\"";
        return "";  // the slot stays empty
    }
    if (what == "chunk") {
        if (t.size() < 2 || t[1].size() != 4) return "chunk needs a four-character tag";
        Image bytes;
        // The bytes may be spread over several tokens, each with an even number of digits: "01ff
        // 20" gives the three bytes 01, ff and 20. Without any tokens the chunk is set empty.
        for (size_t i = 2; i < t.size(); ++i) {
            const std::string& hex = t[i];
            if (hex.size() % 2 != 0) return "\"" + hex + "\" is not hexadecimal bytes";
            for (size_t j = 0; j < hex.size(); j += 2) {
                auto n = ParseInt("0x" + hex.substr(j, 2));
                if (!n) return "\"" + hex + "\" is not hexadecimal bytes";
                bytes.push_back(static_cast<uint8_t>(*n));
            }
        }
        form_.setChunk(t[1], bytes);
        return "";
    }
    if (what == "omit" || what == "frame") {
        if (t.size() != 2 || t[1].size() != 4) return what + " needs a four-character tag";
        what == "omit" ? form_.omitChunk(t[1]) : form_.setFrameTag(t[1]);
        return "";
    }
    block_.clear();
    return "unknown record \"" + what + "\"";
}

// Reads a line that adds to the record opened by the last top-level line, found through block_ and
// current_. The owner is tested before its table is touched, because the element is then
// dereferenced without another test.
std::string Reader::subRecord(const Line& line) {
    const auto& t = line.tokens;
    const std::string& what = t[0];
    auto owner = [&](const char* kind) { return block_ == kind && current_ >= 0; };
    // The caller supplies the end of the article with the kind, " room" or "n object", to get
    // "outside a room" or "outside an object".
    auto misplaced = [&](const char* kind) { return what + " outside a" + std::string(kind) + " record"; };
    auto number = [&](size_t i, int32_t& out) -> std::string {
        // A missing token and a malformed one give the same error, so callers needn't count the
        // tokens first. On failure the output keeps its old value.
        auto n = i < t.size() ? ParseInt(t[i]) : std::nullopt;
        if (!n || *n < INT32_MIN || *n > INT32_MAX) return what + ": a number is missing or wrong";
        out = static_cast<int32_t>(*n);
        return "";
    };
    // Actions: code entries by name or index, or source="TEXT" or file=NAME (the source text in
    // a file beside the manifest, whose path goes with it), written after the entries.
    auto actions = [&](size_t from, std::vector<int32_t>& out, std::vector<std::string>& sources,
                       std::vector<std::string>& sourceFiles) -> std::string {
        // The two source lists grow together, so an inline text gets an empty path to keep the
        // positions matched. Code entries go into a list of their own, which means the order
        // between entries and source texts on the line isn't kept.
        for (size_t i = from; i < t.size(); ++i) {
            if (t[i].rfind("source=", 0) == 0) {
                sources.push_back(t[i].substr(7));
                sourceFiles.emplace_back();
                noteOrigin(sources.back(), line);
                continue;
            }
            if (t[i].rfind("file=", 0) == 0) {
                std::string text, path;
                const std::string& dir = files_[static_cast<size_t>(line.file)].dir;
                if (std::string e = ReadSourceFile(t[i].substr(5), dir, text, &path); !e.empty()) return "file: " + e;
                sources.push_back(std::move(text));
                sourceFiles.push_back(std::move(path));
                continue;
            }
            int32_t code = -1;
            if (std::string e = resolve(t[i], names("code"), code); !e.empty()) return e;
            out.push_back(code);
        }
        return "";
    };
    // With no open slot, -1 becomes a huge index here. It does no harm as long as each branch asks
    // owner first, and a new branch has to do the same.
    const size_t at = static_cast<size_t>(current_);

    if (what == "words" || what == "var" || what == "func") {
        if (!owner("code")) return misplaced(" code");
        Code& c = *codes_[at];
        if (c.native) return "a native code entry has no " + what;
        if (what == "words") {
            for (size_t i = 1; i < t.size(); ++i) {
                auto n = ParseInt(t[i]);
                // Accepts a word written as signed or unsigned, from -2147483648 to 0xFFFFFFFF, so
                // -1 and 0xFFFFFFFF store the same bits.
                if (!n || *n < INT32_MIN || *n > 0xFFFFFFFFll) return "\"" + t[i] + "\" is not a word";
                c.words.push_back(static_cast<uint32_t>(*n));
            }
            return "";
        }
        int32_t word = 0;
        if (t.size() != 3) return what + " needs a name and a word index";
        if (std::string e = number(2, word); !e.empty()) return e;
        c.refs.push_back(what == "var" ? VariableRef(t[1], static_cast<uint32_t>(word))
                                       : FunctionRef(t[1], static_cast<uint32_t>(word)));
        return "";
    }
    if (what == "event") {
        if (!owner("object")) return misplaced("n object");
        if (t.size() < 3) return "event needs a kind and a sub-kind";
        Event e;
        if (auto k = EventKinds().find(t[1]); k != EventKinds().end()) e.kind = k->second;
        else if (std::string err = number(1, e.kind); !err.empty()) return "unknown event kind \"" + t[1] + "\"";
        if (e.kind < 0 || e.kind >= kEventKindCount) return "event kind " + t[1] + " out of range";
        // Only a collision names another object as its sub-kind; the other kinds need a plain
        // number.
        std::string err = e.kind == ev_collision ? resolve(t[2], names("object"), e.subKind) : number(2, e.subKind);
        if (!err.empty()) return err;
        // The slot on an event line is its code entry, put there by collectNames, so the event
        // gets that entry as its single action.
        if (t.size() == 4 && t[3] == "native") e.actions.push_back(line.slot);
        else if (err = actions(3, e.actions, e.sources, e.sourceFiles); !err.empty()) return err;
        objects_[at]->events.push_back(e);
        return "";
    }
    if (what == "shapePoint") {
        if (!owner("object")) return misplaced("n object");
        auto x = t.size() == 3 ? ParseFloat(t[1]) : std::nullopt;
        auto y = t.size() == 3 ? ParseFloat(t[2]) : std::nullopt;
        if (!x || !y) return "shapePoint needs x and y";
        objects_[at]->shapePoints.push_back({*x, *y});
        return "";
    }
    if (what == "background" || what == "view") {
        if (!owner("room")) return misplaced(" room");
        int32_t i = 0;
        if (std::string e = number(1, i); !e.empty()) return e;
        // The number picks an element of the room's fixed arrays below, so it has to be tested
        // first. A second line with the same number changes the same element instead of adding
        // one.
        if (i < 0 || i >= 8) return what + " number must be 0 to 7";
        Room& r = *rooms_[at];
        Fields f(*this);
        if (what == "background") {
            RoomBackground& b = r.backgrounds[i];
            f.flag("visible", b.visible)
                .flag("foreground", b.foreground)
                .index("background", b.background, names("background"));
            f.integer("x", b.x).integer("y", b.y).flag("tileH", b.tileH).flag("tileV", b.tileV);
            f.integer("hspeed", b.hspeed).integer("vspeed", b.vspeed).flag("stretch", b.stretch);
        } else {
            RoomView& v = r.views[i];
            f.flag("visible", v.visible).integer("xview", v.xview).integer("yview", v.yview);
            f.integer("wview", v.wview).integer("hview", v.hview).integer("xport", v.xport);
            f.integer("yport", v.yport).integer("wport", v.wport).integer("hport", v.hport);
            f.integer("hborder", v.hborder).integer("vborder", v.vborder).integer("hspeed", v.hspeed);
            f.integer("vspeed", v.vspeed).index("object", v.object, names("object"));
        }
        return f.apply(t, 2);
    }
    if (what == "instance") {
        if (!owner("room")) return misplaced(" room");
        // The setters refer into this new element, so nothing else may be added to the list until
        // apply is done.
        RoomInstance& n = rooms_[at]->instances.emplace_back();
        Fields f(*this);
        f.integer("x", n.x).integer("y", n.y).index("object", n.object, names("object")).optional("id", n.id);
        f.index("code", n.code, names("code")).text("source", n.source).real("xscale", n.xscale);
        f.real("yscale", n.yscale).integer("colour", n.colour).real("angle", n.angle);
        std::string e = f.apply(t, 1);
        if (e.empty()) noteOrigin(n.source, line);
        return e;
    }
    if (what == "tile") {
        if (!owner("room")) return misplaced(" room");
        RoomTile& n = rooms_[at]->tiles.emplace_back();
        Fields f(*this);
        f.integer("x", n.x).integer("y", n.y).index("background", n.background, names("background"));
        f.integer("left", n.left).integer("top", n.top).integer("width", n.width).integer("height", n.height);
        f.integer("depth", n.depth).optional("id", n.id).real("xscale", n.xscale);
        f.real("yscale", n.yscale).integer("colour", n.colour);
        return f.apply(t, 1);
    }
    if (what == "point") {
        if (!owner("path")) return misplaced(" path");
        PathPoint p;
        auto x = t.size() >= 3 ? ParseFloat(t[1]) : std::nullopt;
        auto y = t.size() >= 3 ? ParseFloat(t[2]) : std::nullopt;
        // With three tokens the speed is the default of a new PathPoint. A fourth token that isn't
        // a number is an error and doesn't fall back to that default.
        auto speed = t.size() == 4 ? ParseFloat(t[3]) : std::optional<float>(p.speed);
        if (!x || !y || !speed || t.size() > 4) return "point needs x, y and an optional speed";
        paths_[at]->points.push_back({*x, *y, *speed});
        return "";
    }
    if (what == "moment") {
        if (!owner("timeline")) return misplaced(" timeline");
        Moment m;
        if (std::string e = number(1, m.step); !e.empty()) return e;
        if (std::string e = actions(2, m.actions, m.sources, m.sourceFiles); !e.empty()) return e;
        timelines_[at]->moments.push_back(m);
        return "";
    }
    return "unknown record \"" + what + "\"";
}

// What holds across records: no object is its own ancestor, and every creation code entry is used
// by a room or an instance.
std::string Reader::check() {
    const int32_t n = static_cast<int32_t>(objects_.size());
    std::vector<int8_t> state(objects_.size(), 0);  // 0 unseen, 1 on the current walk, 2 done
    for (int32_t i = 0; i < n; ++i) {
        std::vector<int32_t> walk;
        int32_t o = i;
        // Climbs from parent to parent, marking each object as it goes. The climb ends at an index
        // outside the table, at an empty slot, or at an object that was seen before. Each object
        // is marked once, so the whole check stays linear.
        while (o >= 0 && o < n && objects_[static_cast<size_t>(o)] && state[static_cast<size_t>(o)] == 0) {
            state[static_cast<size_t>(o)] = 1;
            walk.push_back(o);
            o = objects_[static_cast<size_t>(o)]->parent;
        }
        // State 1 can only come from this walk, since earlier walks were set to 2, so meeting it
        // means that the chain has closed on itself.
        if (o >= 0 && o < n && state[static_cast<size_t>(o)] == 1) {
            std::string cycle;
            // The cycle may begin after the start of the walk. If A's parent is B, B's is C and
            // C's is B, the walk is A, B, C and the message shows only B -> C -> B.
            auto from = std::find(walk.begin(), walk.end(), o);
            for (auto it = from; it != walk.end(); ++it) cycle += *objects_[static_cast<size_t>(*it)]->name + " -> ";
            cycle += *objects_[static_cast<size_t>(o)]->name;
            return where(*objectLines_[static_cast<size_t>(o)]) + ": object \"" +
                   *objects_[static_cast<size_t>(o)]->name + "\" is its own ancestor (" + cycle + ")";
        }
        for (int32_t w : walk) state[static_cast<size_t>(w)] = 2;
    }
    std::vector<bool> used(codes_.size(), false);
    auto use = [&](int32_t c) {
        // resolve lets through any number, so an index outside the table is ignored here instead
        // of being written to.
        if (c >= 0 && static_cast<size_t>(c) < used.size()) used[static_cast<size_t>(c)] = true;
    };
    for (const auto& r : rooms_) {
        if (!r) continue;
        use(r->code);
        for (const RoomInstance& i : r->instances) use(i.code);
    }
    // Only names with this prefix are required to be in use. Other code entries may stand without
    // a user.
    for (size_t c = 0; c < codes_.size(); ++c)
        if (codes_[c] && codes_[c]->name.rfind("twl_RoomCC_", 0) == 0 && !used[c])
            return where(*codes_[c]->line) + ": creation code \"" + codes_[c]->name +
                   "\" is used by no room or instance";
    return "";
}

// Hands the collected records to the form, each table in slot order.
void Reader::finish() {
    form_.setOptions(options_);
    bool native = false;
    // One native entry decides how the empty slots are added: as nameless native entries if there
    // is any, else as nameless entries with no words. Either way they take up their index, which
    // events and rooms refer to.
    for (const auto& c : codes_) native = native || (c && c->native);
    for (const auto& c : codes_) {
        if (!c) native ? form_.addNativeCode("") : form_.addCode("", {});
        else c->native ? form_.addNativeCode(c->name) : form_.addCode(c->name, c->words, c->refs);
    }
    for (const std::string& name : variables_) form_.declareVariable(name);
    for (const std::string& name : functions_) form_.declareFunction(name);
    // Takes the form's add function as a member pointer. A slot without a record is still added,
    // under the table's tag, because skipping it would move the records after it to other indices.
    auto add = [&](auto& table, const char* tag, auto addOne) {
        for (auto& slot : table) slot ? (void)(form_.*addOne)(*slot) : (void)form_.addEmptySlot(tag);
    };
    add(scripts_, "SCPT", &Form::addScript);
    add(objects_, "OBJT", &Form::addObject);
    add(rooms_, "ROOM", &Form::addRoom);
    add(paths_, "PATH", &Form::addPath);
    add(timelines_, "TMLN", &Form::addTimeline);
}

bool Reader::readText(std::string_view text, const std::string& displayName, const std::string& dir,
                      std::string& error) {
    // Lines keep this index rather than a pointer, because files_ grows with each include. Entries
    // are not removed, so where can still find the file long after it was read.
    const int file = static_cast<int>(files_.size());
    files_.push_back({displayName, dir});
    int number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view row = text.substr(0, end);
        // A last line without a newline consumes the rest of the text, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Counts each row, blank and comment rows too, so that messages give the line number an
        // editor shows.
        Line line{file, ++number, {}};
        std::string e;
        if (!Tokenise(row, line.tokens, e)) return error = where(line) + ": " + e, false;
        if (line.tokens.empty()) continue;
        // The file is read at this point and its lines are added in the include's place, as if
        // they were written there. The include line itself isn't kept, so one that reaches
        // topLevel is malformed.
        if (line.tokens[0] == "include" && line.tokens.size() == 2) {
            const std::string& name = line.tokens[1];
            std::string path = name[0] == '/' || dir.empty() ? name : dir + "/" + name;
            // Paths are compared as text, so two spellings of one file count as different. The
            // depth limit of 32 ends such a loop anyway, with the same message.
            if (including_.size() >= 32 || std::find(including_.begin(), including_.end(), path) != including_.end())
                return error = where(line) + ": include " + name + " includes itself", false;
            std::string inner;
            if (std::string e = ManifestFile_Read(path, inner); !e.empty())
                return error = where(line) + ": " + e, false;
            size_t slash = path.find_last_of('/');
            including_.push_back(path);
            // Relative names in the included file start from that file's own directory: for
            // "data/rooms/hall.txt" it is "data/rooms". On failure the whole read stops, so the
            // stack needn't be popped.
            if (!readText(inner, path, slash == std::string::npos ? "" : path.substr(0, slash), error)) return false;
            including_.pop_back();
            continue;
        }
        // Rows without tokens were skipped above, so each stored line has a first token. The later
        // passes read t[0] without testing for it.
        lines_.push_back(std::move(line));
    }
    return true;
}

bool Reader::readFile(const std::string& path, std::string& error) {
    std::string text;
    if (error = ManifestFile_Read(path, text); !error.empty()) return false;
    size_t slash = path.find_last_of('/');
    // The first file goes on the stack too, so that an include leading back to it is refused.
    including_.push_back(path);
    return readText(text, path, slash == std::string::npos ? "" : path.substr(0, slash), error);
}

bool Reader::finishAll(std::string& error, ManifestResult* result) {
    // Must run first: it sets the slots, counts and names that everything below relies on.
    if (error = collectNames(); !error.empty()) return false;
    // Gives each table its final size before any record is read. The records are then stored at
    // the line's slot, and pointers and references into the tables stay valid.
    auto size = [&](auto& v, const char* kind) { v.resize(static_cast<size_t>(tables_[kind].count)); };
    size(codes_, "code");
    size(scripts_, "script");
    size(objects_, "object");
    size(objectLines_, "object");
    size(rooms_, "room");
    size(paths_, "path");
    size(timelines_, "timeline");
    size(sprites_, "sprite");
    size(backgrounds_, "background");
    size(fonts_, "font");
    size(sounds_, "sound");
    // Entries that only native events and scripts make: native, named by the handler rule.
    const Names& codeNames = tables_["code"].names;
    for (auto& [name, line] : implicitCodes_)
        codes_[static_cast<size_t>(codeNames.at(name))] = Code{name, true, {}, {}, codeKinds_[name], line};
    static const char* const kSubRecords[] = {"words", "var",      "func", "event", "shapePoint",
                                              "view",  "instance", "tile", "point", "moment"};
    for (Line& line : lines_) {
        // The word "background" opens a resource or describes a room's layer, so the layer test is
        // needed beside the list of sub-record words.
        bool sub = IsLayerLine(line.tokens) ||
                   std::find(std::begin(kSubRecords), std::end(kSubRecords), line.tokens[0]) != std::end(kSubRecords);
        std::string e = sub ? subRecord(line) : topLevel(line);
        if (!e.empty()) return error = where(line) + ": " + e, false;
    }
    // The check runs before the tables are handed over, as it needs all records but no help from
    // the form.
    if (error = check(); !error.empty()) return false;
    finish();
    if (error = Assets_AddPictures(form_, sprites_, backgrounds_, fonts_); !error.empty()) return false;
    // The form keeps its own error text, read here once for all the records added so far instead
    // of after each call.
    if (!form_.error().empty()) return error = form_.error(), false;
    // Comes before the loop, which reads each sound's audio, a field that topLevel doesn't set.
    if (error = Assets_PrepareSounds(sounds_); !error.empty()) return false;
    // Effects carry their data in AUDO; a streamed track is a file beside the data file.
    for (const auto& slot : sounds_) {
        if (!slot) {
            form_.addEmptySlot("SOND");
            continue;
        }
        const SoundSpec& s = *slot;
        Sound sound{
            .name = s.name, .type = s.ext, .file = s.fileName, .volume = s.volume, .pitch = s.pitch, .group = s.group};
        // An explicit kind above 0 wins. Otherwise streaming is tested before the extension,
        // because a streamed sound is normally .ogg too and would be taken for a compressed
        // effect.
        sound.flags = s.kind > 0        ? static_cast<uint32_t>(s.kind)
                      : s.streamed      ? SoundKind::Streamed
                      : s.ext == ".ogg" ? SoundKind::Compressed
                                        : SoundKind::Plain;
        // A streamed sound gets no audio entry, so audio indices count only the other sounds and
        // differ from the sound's own slot.
        if (!s.streamed) sound.audio = form_.addAudio({s.audio});
        form_.addSound(sound);
    }
    if (!form_.error().empty()) return error = form_.error(), false;
    if (!result) return true;
    // The names are copied with their gaps, so a position in each list is the resource's index.
    for (const char* kind : {"object", "sprite", "sound", "background", "font", "room", "path", "script", "timeline"})
        result->tables.push_back({kind, tables_[kind].slotNames});
    result->globals = tables_["global"].slotNames;
    for (size_t i = 0; i < codes_.size(); ++i) {
        const auto& c = codes_[i];
        // An empty slot becomes a default entry, to keep the positions equal to the code indices.
        result->codes.push_back(c ? ManifestCode{c->name, c->kind, c->native} : ManifestCode{});
    }
    result->variables = variables_;
    result->functions = functions_;
    result->instanceSlots = instanceSlots_;
    // Moved rather than copied, which is fine only because nothing reads sounds_ after this.
    result->sounds = std::move(sounds_);
    return true;
}

}  // namespace

bool Manifest_Read(std::string_view text, Form& form, std::string& error, ManifestResult* result) {
    // A text has no directory, so relative file names in it are used as they stand, and messages
    // give only the line number. When this returns false, the form may already hold part of the
    // manifest, such as its header.
    Reader reader(form);
    return reader.readText(text, "", "", error) && reader.finishAll(error, result);
}

bool Manifest_ReadFile(const std::string& path, Form& form, std::string& error, ManifestResult* result) {
    Reader reader(form);
    // finishAll runs only if reading succeeded, so the error text is always that of the first step
    // that failed.
    return reader.readFile(path, error) && reader.finishAll(error, result);
}

const std::map<std::string, int32_t>& Manifest_EventKinds() { return EventKinds(); }

}  // namespace formwriter
