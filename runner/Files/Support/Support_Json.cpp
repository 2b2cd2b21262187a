// JSON text to and from ds_maps and ds_lists, through json-c.
#include "Files/Support/Support_Json.h"

#include <json-c/json.h>

#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Platform/MemoryManager.h"

namespace {

// Reals are written with six digits after the point.
void UseRealFormat() {
    static std::once_flag once;
    std::call_once(once, [] { json_c_set_serialization_double_format("%lf", JSON_C_OPTION_GLOBAL); });
}

// json-c formats a real into a 128-byte buffer and silently cuts what does not
// fit; "%lf" of a real of 1e100 or more is longer than that, so such a real
// carries its whole text with it.
json_object* NewReal(double d) {
    if (std::isfinite(d) && std::fabs(d) >= 1e100) {
        char text[400];  // the longest "%lf" of a double: a sign, 309 digits, the point and 6 more
        std::snprintf(text, sizeof text, "%lf", d);
        return json_object_new_double_s(d, text);
    }
    return json_object_new_double(d);
}

// ---- Encoding -------------------------------------------------------------------

struct Encoder {
    std::vector<const void*> path;  // the structures being written, outermost first
    bool OnPath(const void* s) const {
        for (const void* p : path)
            if (p == s) return true;
        return false;
    }
};

json_object* EncodeMap(CDS_Map* map, Encoder& enc);
json_object* EncodeValue(const Value* v, Encoder& enc);

// The structure a marked value names, when it still exists: the stored value's
// flags hold the serial of the structure it was marked with (0: any).
CDS_Map* MarkedMap(const Value* v) {
    if (v->Kind() != VALUE_REAL) return nullptr;
    int32_t id = Common_TruncToInt32(v->real);
    CDS_Map* m = DS_GetMap(id);
    if (m && v->flags != 0 && m->m_serial != v->flags) return nullptr;
    return m;
}
CDS_List* MarkedList(const Value* v) {
    if (v->Kind() != VALUE_REAL) return nullptr;
    CDS_List* l = DS_GetList(Common_TruncToInt32(v->real));
    if (l && v->flags != 0 && l->m_serial != v->flags) return nullptr;
    return l;
}

// Structures nested deeper than the parser accepts (JSON_MAX_DEPTH - 1 levels),
// or met again inside themselves, are written as null.
bool MayEnter(const void* s, const Encoder& enc) {
    return s && static_cast<int>(enc.path.size()) + 1 < JSON_MAX_DEPTH && !enc.OnPath(s);
}

json_object* EncodeList(CDS_List* list, Encoder& enc) {
    json_object* array = json_object_new_array_ext(list->Size());
    enc.path.push_back(list);
    for (int32_t i = 0; i < list->Size(); ++i) json_object_array_add(array, EncodeValue(list->Get(i), enc));
    enc.path.pop_back();
    return array;
}

json_object* EncodeArray(const ValueArray* a, Encoder& enc) {
    json_object* array = json_object_new_array();
    enc.path.push_back(a);
    for (int32_t r = 0; r < a->rowCount; ++r)
        for (int32_t c = 0; c < a->rows[r].length; ++c) json_object_array_add(array, EncodeValue(&a->rows[r].elements[c], enc));
    enc.path.pop_back();
    return array;
}

json_object* EncodeValue(const Value* v, Encoder& enc) {
    if (v->kind & DS_MARK_MAP) {
        CDS_Map* m = MarkedMap(v);
        return MayEnter(m, enc) ? EncodeMap(m, enc) : nullptr;
    }
    if (v->kind & DS_MARK_LIST) {
        CDS_List* l = MarkedList(v);
        return MayEnter(l, enc) ? EncodeList(l, enc) : nullptr;
    }
    switch (v->kind) {
        case VALUE_REAL: return NewReal(v->real);
        case VALUE_STRING: return json_object_new_string(v->str ? v->str : "");
        case VALUE_ARRAY: return v->arr && MayEnter(v->arr, enc) ? EncodeArray(v->arr, enc) : nullptr;
        case VALUE_UNDEFINED: return json_object_new_object();
        default: return nullptr;
    }
}

// The member name of a key: a string's text, a number's integer part; false
// for keys with no text form (undefined, arrays, pointers).
bool KeyText(const Value* key, std::string* out) {
    char b[64];
    switch (key->Kind()) {
        case VALUE_STRING: *out = key->str ? key->str : ""; return true;
        case VALUE_REAL: {
            double t = std::trunc(key->real);
            if (std::fabs(t) < 9.2e18) std::snprintf(b, sizeof b, "%" PRId64, static_cast<int64_t>(t));
            else std::snprintf(b, sizeof b, "%.0f", t);
            *out = b;
            return true;
        }
        case VALUE_INT64: std::snprintf(b, sizeof b, "%" PRId64, key->v64); *out = b; return true;
        case VALUE_INT32: std::snprintf(b, sizeof b, "%d", key->v32); *out = b; return true;
        default: return false;
    }
}

json_object* EncodeMap(CDS_Map* map, Encoder& enc) {
    json_object* object = json_object_new_object();
    enc.path.push_back(map);
    std::string name;
    for (DSMapEntry* e = map->FindFirst(); e; e = map->Next(e)) {
        if (!KeyText(&e->key, &name)) continue;
        json_object_object_add(object, name.c_str(), EncodeValue(&e->value, enc));
    }
    enc.path.pop_back();
    return object;
}

// ---- Writing the text directly ---------------------------------------------------
//
// The same text json-c prints for the tree EncodeMap builds (JSON_C_TO_STRING_SPACED),
// written straight from the maps and lists without making that tree.

// What json-c's string escaping turns each byte into: 0 kept, 1 a two-character
// escape, 2 "\u00XX".
struct EscapeTable {
    uint8_t kind[256];
    char letter[256];
    constexpr EscapeTable() : kind(), letter() {
        for (int c = 0; c < 0x20; ++c) kind[c] = 2;
        const char* from = "\b\n\r\t\f\"\\/";
        const char* to = "bnrtf\"\\/";
        for (int i = 0; from[i]; ++i) {
            kind[static_cast<unsigned char>(from[i])] = 1;
            letter[static_cast<unsigned char>(from[i])] = to[i];
        }
    }
};
constexpr EscapeTable kEscape;

struct TextWriter {
    std::string out;
    std::vector<const void*> path;  // the structures being written, outermost first

    bool MayEnter(const void* s) const {
        if (!s || static_cast<int>(path.size()) + 1 >= JSON_MAX_DEPTH) return false;
        for (const void* p : path)
            if (p == s) return false;
        return true;
    }

    void Quoted(const char* s) {
        out += '"';
        const char* run = s;
        for (const char* p = s;; ++p) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == 0) break;
            const uint8_t k = kEscape.kind[c];
            if (k == 0) continue;
            out.append(run, static_cast<size_t>(p - run));
            if (k == 1) {
                const char e[2] = {'\\', kEscape.letter[c]};
                out.append(e, 2);
            } else {
                static const char hex[] = "0123456789abcdef";
                const char e[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                out.append(e, 6);
            }
            run = p + 1;
        }
        out.append(run);
        out += '"';
    }

    // "%lf" (exactly rounded, as the C library prints it); json-c writes the
    // non-finite reals as NaN, Infinity and -Infinity.
    void Real(double d) {
        if (std::isnan(d)) {
            out += "NaN";
            return;
        }
        if (std::isinf(d)) {
            out += d > 0 ? "Infinity" : "-Infinity";
            return;
        }
        char b[400];
        auto r = std::to_chars(b, b + sizeof b, d, std::chars_format::fixed, 6);
        out.append(b, r.ptr);
    }

    void List(CDS_List* list) {
        path.push_back(list);
        out += '[';
        for (int32_t i = 0; i < list->Size(); ++i) {
            out += i ? ", " : " ";
            Item(list->Get(i));
        }
        out += " ]";
        path.pop_back();
    }

    void Array(const ValueArray* a) {
        path.push_back(a);
        out += '[';
        bool first = true;
        for (int32_t r = 0; r < a->rowCount; ++r)
            for (int32_t c = 0; c < a->rows[r].length; ++c) {
                out += first ? " " : ", ";
                first = false;
                Item(&a->rows[r].elements[c]);
            }
        out += " ]";
        path.pop_back();
    }

    void Item(const Value* v) {
        if (v->kind & DS_MARK_MAP) {
            CDS_Map* m = MarkedMap(v);
            if (MayEnter(m)) Map(m);
            else out += "null";
            return;
        }
        if (v->kind & DS_MARK_LIST) {
            CDS_List* l = MarkedList(v);
            if (MayEnter(l)) List(l);
            else out += "null";
            return;
        }
        switch (v->kind) {
            case VALUE_REAL: Real(v->real); return;
            case VALUE_STRING: Quoted(v->str ? v->str : ""); return;
            case VALUE_ARRAY:
                if (v->arr && MayEnter(v->arr)) Array(v->arr);
                else out += "null";
                return;
            case VALUE_UNDEFINED: out += "{ }"; return;
            default: out += "null"; return;
        }
    }

    void Member(bool first, const char* name, const Value* value) {
        out += first ? " " : ", ";
        Quoted(name);
        out += ": ";
        Item(value);
    }

    void Map(CDS_Map* map) {
        path.push_back(map);
        out += '{';
        const size_t start = out.size();
        bool first = true, plain = true;
        for (DSMapEntry* e = map->FindFirst(); e; e = map->Next(e)) {
            // Keys of other kinds can give one member name twice; only then is a
            // record of the names kept.
            if (e->key.Kind() != VALUE_STRING || !e->key.str) {
                plain = false;
                break;
            }
            Member(first, e->key.str, &e->value);
            first = false;
        }
        if (!plain) {
            // As json-c adds a member whose name is already there: the first
            // place, the last value.
            out.resize(start);
            std::vector<std::pair<std::string, const Value*>> members;
            std::unordered_map<std::string, size_t> seen;
            std::string name;
            for (DSMapEntry* e = map->FindFirst(); e; e = map->Next(e)) {
                if (!KeyText(&e->key, &name)) continue;
                auto [at, added] = seen.try_emplace(name, members.size());
                if (added) members.emplace_back(name, &e->value);
                else members[at->second].second = &e->value;
            }
            first = true;
            for (const auto& [n, v] : members) {
                Member(first, n.c_str(), v);
                first = false;
            }
        }
        out += " }";
        path.pop_back();
    }
};

// ---- Decoding -------------------------------------------------------------------

// One JSON object or array being turned into a map or a list.
struct Frame {
    json_object* source;
    CDS_Map* map;        // for an object
    CDS_List* list;      // for an array
    lh_entry* member;    // next member of an object
    size_t index;        // next element of an array
    size_t length;
    const char* name;    // the member name under which the owner stores it (null in a list)
};

Frame MakeFrame(json_object* source, const char* name) {
    Frame f{source, nullptr, nullptr, nullptr, 0, 0, name};
    if (json_object_get_type(source) == json_type_object) {
        f.map = new CDS_Map();
        f.member = json_object_get_object(source)->head;
    } else {
        f.list = new CDS_List();
        f.length = json_object_array_length(source);
    }
    return f;
}

void StoreScalar(Frame& f, const char* name, json_object* item) {
    Value v;
    if (f.map) {
        if (!item || !Json_ObjectToValue(item, &v)) return;  // a null member is left out
        Value key;
        Value_SetString(&key, name);
        f.map->Add(&key, &v);
        Value_Free(&key);
    } else {
        if (item) Json_ObjectToValue(item, &v);  // a null element is a real 0
        f.list->Add(&v);
    }
    Value_Free(&v);
}

void StoreNested(Frame& f, const char* name, int32_t id, bool isMap) {
    const uint32_t mark = isMap ? DS_MARK_MAP : DS_MARK_LIST;
    if (f.list) {
        f.list->AddNested(id, mark);
        return;
    }
    Value key;
    Value_SetString(&key, name);
    bool added = f.map->AddNested(&key, id, mark, false);
    Value_Free(&key);
    if (!added) {
        // Two names that only differ after a zero byte: the first one stays, and
        // the second's structure has no owner, so it goes.
        Value orphan;
        orphan.real = id;
        orphan.kind = VALUE_REAL | mark;
        DS_DestroyNested(&orphan);
    }
}

// Walks the tree with a stack of its own, so that nesting costs no call depth.
// Every structure is given its id when its last member is done, before its owner.
int32_t Convert(json_object* root) {
    std::vector<Frame> stack;
    stack.push_back(MakeFrame(root, nullptr));
    for (;;) {
        Frame& f = stack.back();
        json_object* item = nullptr;
        const char* name = nullptr;
        bool more;
        if (f.map) {
            more = f.member != nullptr;
            if (more) {
                name = static_cast<const char*>(lh_entry_k(f.member));
                item = static_cast<json_object*>(lh_entry_v(f.member));
                f.member = f.member->next;
            }
        } else {
            more = f.index < f.length;
            if (more) item = json_object_array_get_idx(f.source, f.index++);
        }
        if (!more) {
            const bool isMap = f.map != nullptr;
            const int32_t id = isMap ? DS_AllocMapIndex(f.map) : g_DSLists.Alloc(f.list);
            const char* ownerName = f.name;
            stack.pop_back();
            if (stack.empty()) return id;
            StoreNested(stack.back(), ownerName, id, isMap);
            continue;
        }
        json_type type = item ? json_object_get_type(item) : json_type_null;
        if (type == json_type_object || type == json_type_array) stack.push_back(MakeFrame(item, name));
        else StoreScalar(f, name, item);
    }
}

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string Wrapped(const char* format, const std::string& text) {
    const char* at = std::strstr(format, "%s");
    return std::string(format, at) + text + (at + 2);
}

}  // namespace

json_object* Json_MapToObject(CDS_Map* map) {
    UseRealFormat();
    if (!map) return nullptr;
    Encoder enc;
    return EncodeMap(map, enc);
}

json_object* Json_ValueToObject(const Value* value) {
    UseRealFormat();
    Encoder enc;
    return EncodeValue(value, enc);
}

bool Json_MapToText(int32_t mapId, char** out) {
    std::string text;
    if (!Json_MapToString(mapId, &text)) return false;
    char* copy = static_cast<char*>(MemoryManager_Alloc(text.size() + 1, __FILE__, __LINE__, false));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    *out = copy;
    return true;
}

bool Json_MapToString(int32_t mapId, std::string* out) {
    CDS_Map* map = DS_GetMap(mapId);
    if (!map) return false;
    TextWriter w;
    w.Map(map);
    *out = std::move(w.out);
    return true;
}

void Json_Encode(int32_t mapId, Value* result) {
    std::string text;
    if (Json_MapToString(mapId, &text)) Value_SetString(result, text.c_str());
    else Value_SetString(result, "");
}

bool Json_ObjectToValue(json_object* object, Value* out) {
    switch (json_object_get_type(object)) {
        case json_type_boolean: Value_SetReal(out, json_object_get_boolean(object) ? 1.0 : 0.0); return true;
        // Integers come back whole up to 64 bits (json-c's 32-bit getter would clamp them).
        case json_type_double:
        case json_type_int: Value_SetReal(out, json_object_get_double(object)); return true;
        case json_type_string: Value_SetString(out, json_object_get_string(object)); return true;
        default: return false;
    }
}

int32_t Json_ObjectToNewMap(json_object* object) {
    if (!object || json_object_get_type(object) != json_type_object) return -1;
    return Convert(object);
}

int32_t Json_ArrayToNewList(json_object* object, const char* name) {
    json_object* array = object;
    if (name && (!object || !json_object_object_get_ex(object, name, &array))) return -1;
    if (!array || json_object_get_type(array) != json_type_array) return -1;
    return Convert(array);
}

json_object* Json_Parse(const char* text) {
    if (!text) return nullptr;
    json_tokener* tok = json_tokener_new_ex(JSON_MAX_DEPTH);
    if (!tok) return nullptr;
    json_object* object = json_tokener_parse_ex(tok, text, -1);
    if (json_tokener_get_error(tok) != json_tokener_success) {
        if (object) json_object_put(object);
        object = nullptr;
    }
    json_tokener_free(tok);
    return object;
}

int32_t Json_TextToMap(const char* text) {
    json_object* object = Json_Parse(text);
    if (!object) return -1;
    int32_t id = Json_ObjectToNewMap(object);
    json_object_put(object);
    return id;
}

void Json_Decode(const Value* argument, Value* result) {
    Value_SetReal(result, -1.0);
    std::string text;
    double number = 0.0;
    const uint32_t kind = argument->Kind();
    if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64) {
        Value_GetNumber(argument, &number);
        char b[400];
        std::snprintf(b, sizeof b, "{ \"default\" : \"%.2f\" }", number);
        text = b;
    } else if (kind == VALUE_STRING && argument->str) {
        text = argument->str;
    } else {
        return;
    }
    size_t first = 0, last = text.size();
    while (first < last && IsSpace(text[first])) ++first;
    while (last > first && IsSpace(text[last - 1])) --last;
    const char open = first < last ? text[first] : '\0', close = first < last ? text[last - 1] : '\0';
    const char* const asString = "{ \"default\" : \"%s\" }";
    json_object* object;
    if (open == '{' && close == '}') object = Json_Parse(text.c_str());
    else if (open == '[' && close == ']') object = Json_Parse(Wrapped("{ \"default\" : %s }", text).c_str());
    else object = Json_Parse(Wrapped(asString, text).c_str());
    if (!object) object = Json_Parse(Wrapped(asString, text).c_str());
    if (!object) return;
    Value_SetReal(result, Json_ObjectToNewMap(object));
    json_object_put(object);
}
