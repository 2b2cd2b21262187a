// The manifest reader: one record per line, sub-records on the lines after their owner, values as
// key=value pairs named like the writer's record fields, resources referred to by name or index.
#include "Manifest.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace formwriter {

namespace {

struct Line {
    int number;
    std::vector<std::string> tokens;
};

// Splits a line into blank-separated tokens; "..." groups (with \" \\ \n \t escapes) and a token
// starting with '#' begins a comment.
bool Tokenise(std::string_view text, std::vector<std::string>& tokens, std::string& error) {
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

std::optional<int64_t> ParseInt(const std::string& s) {
    std::string_view v = s;
    bool negative = !v.empty() && v[0] == '-';
    if (negative) v.remove_prefix(1);
    int base = 10;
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
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    float f = std::strtof(s.c_str(), &end);
    if (end != s.c_str() + s.size()) return std::nullopt;
    return f;
}

// Sets an integer field from a number that fits its width, as a signed or an unsigned value (so
// -1 sets every bit of an unsigned field).
template <class T>
std::string SetInteger(const std::string& v, T& field) {
    constexpr int bits = 8 * sizeof(T);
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
    if constexpr (bits < 64) fits = fits && *n >= -(1ll << (bits - 1)) && *n < (1ll << bits);
    if (!fits) return "\"" + v + "\" is not a number that fits";
    field = static_cast<T>(*n);
    return "";
}

// Resource names, in slot order, per table.
using Names = std::map<std::string, int32_t>;

class Reader {
public:
    explicit Reader(Form& form) : form_(form) {}
    bool read(std::string_view text, std::string& error);

private:
    // Setters of one record's key=value fields; each returns an error text or "".
    class Fields {
    public:
        explicit Fields(Reader& reader) : reader_(reader) {}
        template <class T>
        Fields& integer(const char* key, T& field) {
            setters_[key] = [&field](const std::string& v) { return SetInteger(v, field); };
            return *this;
        }
        template <class T>
        Fields& optional(const char* key, std::optional<T>& field) {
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
        // An index into a resource table, given by name or number.
        Fields& index(const char* key, int32_t& field, const Names& names) {
            Reader& reader = reader_;
            setters_[key] = [&field, &names, &reader](const std::string& v) -> std::string {
                return reader.resolve(v, names, field);
            };
            return *this;
        }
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

    struct Code {
        std::string name;
        bool native = false;
        std::vector<uint32_t> words;
        std::vector<CodeRef> refs;
    };

    std::string resolve(const std::string& value, const Names& names, int32_t& out) const {
        if (auto n = ParseInt(value); n && *n >= INT32_MIN && *n <= INT32_MAX) {
            out = static_cast<int32_t>(*n);
            return "";
        }
        auto it = names.find(value);
        if (it == names.end()) return "no resource named \"" + value + "\"";
        out = it->second;
        return "";
    }
    void collectNames(const std::vector<Line>& lines);
    std::string topLevel(const Line& line);
    std::string subRecord(const Line& line);
    void finish();

    Form& form_;
    Names code_, objects_, rooms_, scripts_, paths_, timelines_;
    std::map<std::string, Names*> tables_ = {{"code", &code_},     {"object", &objects_},
                                             {"room", &rooms_},     {"script", &scripts_},
                                             {"path", &paths_},     {"timeline", &timelines_}};
    std::string block_;  // the kind of the record that sub-records attach to
    std::vector<Code> codes_;
    std::vector<std::string> variables_, functions_;  // declared without references
    std::vector<std::optional<Script>> scripts;
    std::vector<std::optional<Object>> objects;
    std::vector<std::optional<Room>> rooms;
    std::vector<std::optional<Path>> paths;
    std::vector<std::optional<Timeline>> timelines;
    Options options_;
    bool hasOptions_ = false;
};

// The first pass: every resource's index by its name, so that records may refer to later ones.
void Reader::collectNames(const std::vector<Line>& lines) {
    std::map<std::string, int32_t> next;
    for (const Line& l : lines) {
        const auto& t = l.tokens;
        bool empty = t[0] == "empty" && t.size() >= 2;
        const std::string& kind = empty ? t[1] : t[0];
        auto table = tables_.find(kind);
        if (table == tables_.end()) continue;
        int32_t index = next[kind]++;
        if (!empty && t.size() >= 2) table->second->emplace(t[1], index);
    }
}

std::string Reader::topLevel(const Line& line) {
    const auto& t = line.tokens;
    const std::string& what = t[0];
    block_ = what;
    auto needName = [&]() -> std::string { return t.size() < 2 ? what + " without a name" : ""; };

    if (what == "header") {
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
    if (what == "order") {
        std::vector<int32_t> order;
        for (size_t i = 1; i < t.size(); ++i) {
            int32_t room;
            if (std::string e = resolve(t[i], rooms_, room); !e.empty()) return e;
            order.push_back(room);
        }
        form_.header().roomOrder = order;
        return "";
    }
    if (what == "options") {
        hasOptions_ = true;
        Options& o = options_;
        Fields f(*this);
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
        hasOptions_ = true;
        options_.constants.push_back({t[1], t[2]});
        return "";
    }
    if (what == "variable" || what == "function") {
        if (auto e = needName(); !e.empty()) return e;
        auto& names = what == "variable" ? variables_ : functions_;
        names.insert(names.end(), t.begin() + 1, t.end());
        return "";
    }
    if (what == "code") {
        if (auto e = needName(); !e.empty()) return e;
        codes_.push_back({t[1], false, {}, {}});
        if (t.size() == 3 && t[2] == "native") codes_.back().native = true;
        else if (t.size() > 2) return "code takes only \"native\" after its name";
        return "";
    }
    if (what == "script") {
        if (auto e = needName(); !e.empty()) return e;
        Script& s = scripts.emplace_back(Script{.name = t[1]}).value();
        return Fields(*this).index("code", s.code, code_).text("source", s.source).apply(t, 2);
    }
    if (what == "object") {
        if (auto e = needName(); !e.empty()) return e;
        Object& o = objects.emplace_back(Object{.name = t[1]}).value();
        Fields f(*this);
        f.integer("sprite", o.sprite).flag("visible", o.visible).flag("solid", o.solid);
        f.integer("depth", o.depth).flag("persistent", o.persistent).index("parent", o.parent, objects_);
        f.integer("mask", o.mask).flag("usesPhysics", o.usesPhysics).flag("sensor", o.sensor);
        f.integer("shape", o.shape).real("density", o.density).real("restitution", o.restitution);
        f.integer("group", o.group).real("linearDamping", o.linearDamping);
        f.real("angularDamping", o.angularDamping).real("friction", o.friction).flag("awake", o.awake);
        f.flag("kinematic", o.kinematic);
        return f.apply(t, 2);
    }
    if (what == "room") {
        if (auto e = needName(); !e.empty()) return e;
        Room& r = rooms.emplace_back(Room{.name = t[1]}).value();
        Fields f(*this);
        f.text("caption", r.caption).integer("width", r.width).integer("height", r.height);
        f.integer("speed", r.speed).flag("persistent", r.persistent).integer("colour", r.colour);
        f.flag("showColour", r.showColour).index("code", r.code, code_).text("source", r.source);
        f.integer("flags", r.flags).flag("physics", r.physics).real("gravityX", r.gravityX);
        f.real("gravityY", r.gravityY).real("pixelToMetre", r.pixelToMetre);
        return f.apply(t, 2);
    }
    if (what == "path") {
        if (auto e = needName(); !e.empty()) return e;
        Path& p = paths.emplace_back(Path{.name = t[1]}).value();
        Fields f(*this);
        f.integer("kind", p.kind).flag("closed", p.closed).integer("precision", p.precision);
        return f.apply(t, 2);
    }
    if (what == "timeline") {
        if (auto e = needName(); !e.empty()) return e;
        timelines.emplace_back(Timeline{.name = t[1]});
        return t.size() > 2 ? "timeline takes only a name" : "";
    }
    if (what == "empty") {
        block_.clear();
        if (t.size() != 2) return "empty needs one resource kind";
        if (t[1] == "object") objects.emplace_back();
        else if (t[1] == "room") rooms.emplace_back();
        else if (t[1] == "script") scripts.emplace_back();
        else if (t[1] == "path") paths.emplace_back();
        else if (t[1] == "timeline") timelines.emplace_back();
        else return "no empty slots of \"" + t[1] + "\"";
        return "";
    }
    if (what == "chunk") {
        if (t.size() < 2 || t[1].size() != 4) return "chunk needs a four-character tag";
        Image bytes;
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

std::string Reader::subRecord(const Line& line) {
    const auto& t = line.tokens;
    const std::string& what = t[0];
    auto owner = [&](const char* kind) { return block_ == kind; };
    auto misplaced = [&](const char* kind) { return what + " outside a" + std::string(kind) + " record"; };
    auto number = [&](size_t i, int32_t& out) -> std::string {
        auto n = i < t.size() ? ParseInt(t[i]) : std::nullopt;
        if (!n || *n < INT32_MIN || *n > INT32_MAX) return what + ": a number is missing or wrong";
        out = static_cast<int32_t>(*n);
        return "";
    };
    // Actions: code entries by name or index, or source="TEXT" (written after the entries).
    auto actions = [&](size_t from, std::vector<int32_t>& out, std::vector<std::string>& sources) -> std::string {
        for (size_t i = from; i < t.size(); ++i) {
            if (t[i].rfind("source=", 0) == 0) {
                sources.push_back(t[i].substr(7));
                continue;
            }
            int32_t code;
            if (std::string e = resolve(t[i], code_, code); !e.empty()) return e;
            out.push_back(code);
        }
        return "";
    };

    if (what == "words" || what == "var" || what == "func") {
        if (!owner("code")) return misplaced(" code");
        Code& c = codes_.back();
        if (what == "words") {
            for (size_t i = 1; i < t.size(); ++i) {
                auto n = ParseInt(t[i]);
                if (!n || *n < INT32_MIN || *n > 0xFFFFFFFFll) return "\"" + t[i] + "\" is not a word";
                c.words.push_back(static_cast<uint32_t>(*n));
            }
            return "";
        }
        int32_t word;
        if (t.size() != 3) return what + " needs a name and a word index";
        if (std::string e = number(2, word); !e.empty()) return e;
        c.refs.push_back(what == "var" ? VariableRef(t[1], static_cast<uint32_t>(word))
                                       : FunctionRef(t[1], static_cast<uint32_t>(word)));
        return "";
    }
    if (what == "event") {
        if (!owner("object")) return misplaced("n object");
        static const std::map<std::string, int32_t> kinds = {
            {"create", ev_create},   {"destroy", ev_destroy}, {"alarm", ev_alarm},
            {"step", ev_step},       {"collision", ev_collision}, {"keyboard", ev_keyboard},
            {"mouse", ev_mouse},     {"other", ev_other},     {"draw", ev_draw},
            {"keypress", ev_keypress}, {"keyrelease", ev_keyrelease}};
        if (t.size() < 3) return "event needs a kind and a sub-kind";
        Event e;
        if (auto k = kinds.find(t[1]); k != kinds.end()) e.kind = k->second;
        else if (std::string err = number(1, e.kind); !err.empty()) return "unknown event kind \"" + t[1] + "\"";
        if (e.kind < 0 || e.kind >= kEventKindCount) return "event kind " + t[1] + " out of range";
        std::string err = e.kind == ev_collision ? resolve(t[2], objects_, e.subKind) : number(2, e.subKind);
        if (err.empty()) err = actions(3, e.actions, e.sources);
        if (!err.empty()) return err;
        objects.back()->events.push_back(e);
        return "";
    }
    if (what == "shapePoint") {
        if (!owner("object")) return misplaced("n object");
        auto x = t.size() == 3 ? ParseFloat(t[1]) : std::nullopt;
        auto y = t.size() == 3 ? ParseFloat(t[2]) : std::nullopt;
        if (!x || !y) return "shapePoint needs x and y";
        objects.back()->shapePoints.push_back({*x, *y});
        return "";
    }
    if (what == "background" || what == "view") {
        if (!owner("room")) return misplaced(" room");
        int32_t i;
        if (std::string e = number(1, i); !e.empty()) return e;
        if (i < 0 || i >= 8) return what + " number must be 0 to 7";
        Room& r = *rooms.back();
        Fields f(*this);
        if (what == "background") {
            RoomBackground& b = r.backgrounds[i];
            f.flag("visible", b.visible).flag("foreground", b.foreground).integer("background", b.background);
            f.integer("x", b.x).integer("y", b.y).flag("tileH", b.tileH).flag("tileV", b.tileV);
            f.integer("hspeed", b.hspeed).integer("vspeed", b.vspeed).flag("stretch", b.stretch);
        } else {
            RoomView& v = r.views[i];
            f.flag("visible", v.visible).integer("xview", v.xview).integer("yview", v.yview);
            f.integer("wview", v.wview).integer("hview", v.hview).integer("xport", v.xport);
            f.integer("yport", v.yport).integer("wport", v.wport).integer("hport", v.hport);
            f.integer("hborder", v.hborder).integer("vborder", v.vborder).integer("hspeed", v.hspeed);
            f.integer("vspeed", v.vspeed).index("object", v.object, objects_);
        }
        return f.apply(t, 2);
    }
    if (what == "instance") {
        if (!owner("room")) return misplaced(" room");
        RoomInstance& n = rooms.back()->instances.emplace_back();
        Fields f(*this);
        f.integer("x", n.x).integer("y", n.y).index("object", n.object, objects_).optional("id", n.id);
        f.index("code", n.code, code_).text("source", n.source).real("xscale", n.xscale);
        f.real("yscale", n.yscale).integer("colour", n.colour).real("angle", n.angle);
        return f.apply(t, 1);
    }
    if (what == "tile") {
        if (!owner("room")) return misplaced(" room");
        RoomTile& n = rooms.back()->tiles.emplace_back();
        Fields f(*this);
        f.integer("x", n.x).integer("y", n.y).integer("background", n.background).integer("left", n.left);
        f.integer("top", n.top).integer("width", n.width).integer("height", n.height);
        f.integer("depth", n.depth).optional("id", n.id).real("xscale", n.xscale);
        f.real("yscale", n.yscale).integer("colour", n.colour);
        return f.apply(t, 1);
    }
    if (what == "point") {
        if (!owner("path")) return misplaced(" path");
        PathPoint p;
        auto x = t.size() >= 3 ? ParseFloat(t[1]) : std::nullopt;
        auto y = t.size() >= 3 ? ParseFloat(t[2]) : std::nullopt;
        auto speed = t.size() == 4 ? ParseFloat(t[3]) : std::optional<float>(p.speed);
        if (!x || !y || !speed || t.size() > 4) return "point needs x, y and an optional speed";
        paths.back()->points.push_back({*x, *y, *speed});
        return "";
    }
    if (what == "moment") {
        if (!owner("timeline")) return misplaced(" timeline");
        Moment m;
        if (std::string e = number(1, m.step); !e.empty()) return e;
        if (std::string e = actions(2, m.actions, m.sources); !e.empty()) return e;
        timelines.back()->moments.push_back(m);
        return "";
    }
    return "unknown record \"" + what + "\"";
}

// Hands the collected records to the form, each table in slot order.
void Reader::finish() {
    if (hasOptions_) form_.setOptions(options_);
    for (Code& c : codes_) c.native ? form_.addNativeCode(c.name) : form_.addCode(c.name, c.words, c.refs);
    for (const std::string& name : variables_) form_.declareVariable(name);
    for (const std::string& name : functions_) form_.declareFunction(name);
    auto add = [&](auto& table, const char* tag, auto addOne) {
        for (auto& slot : table) slot ? (void)(form_.*addOne)(*slot) : (void)form_.addEmptySlot(tag);
    };
    add(scripts, "SCPT", &Form::addScript);
    add(objects, "OBJT", &Form::addObject);
    add(rooms, "ROOM", &Form::addRoom);
    add(paths, "PATH", &Form::addPath);
    add(timelines, "TMLN", &Form::addTimeline);
}

bool Reader::read(std::string_view text, std::string& error) {
    std::vector<Line> lines;
    int number = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view row = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        Line line{++number, {}};
        std::string e;
        if (!Tokenise(row, line.tokens, e)) return error = "line " + std::to_string(number) + ": " + e, false;
        if (!line.tokens.empty()) lines.push_back(std::move(line));
    }
    collectNames(lines);
    static const char* const kSubRecords[] = {"words", "var",  "func", "event", "shapePoint", "background",
                                              "view",  "instance", "tile", "point", "moment"};
    for (const Line& line : lines) {
        bool sub = std::find(std::begin(kSubRecords), std::end(kSubRecords), line.tokens[0]) != std::end(kSubRecords);
        std::string e = sub ? subRecord(line) : topLevel(line);
        if (!e.empty()) return error = "line " + std::to_string(line.number) + ": " + e, false;
    }
    finish();
    if (!form_.error().empty()) return error = form_.error(), false;
    return true;
}

}  // namespace

bool Manifest_Read(std::string_view text, Form& form, std::string& error) {
    Reader reader(form);
    return reader.read(text, error);
}

}  // namespace formwriter
