// JSON text to and from ds_maps and ds_lists, through json-c.
#include "Files/Support/Support_Json.h"

#include <json-c/json.h>

#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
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
        char text[400];  // the largest finite real: 309 digits, the point, six decimals, a sign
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

json_object* EncodeMap(CDS_Map* map, Encoder& enc) {
    json_object* object = json_object_new_object();
    enc.path.push_back(map);
    std::string name;
    for (DSMapEntry* e = map->FindFirst(); e; e = map->Next(e)) {
        if (!Json_MemberName(&e->key, &name)) continue;
        json_object_object_add(object, name.c_str(), EncodeValue(&e->value, enc));
    }
    enc.path.pop_back();
    return object;
}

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

bool Json_MemberName(const Value* key, std::string* out) {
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
    json_object* object = Json_MapToObject(map);
    // The library's spaced layout: { "a": 1.000000, "b": [ 1.000000 ] }.
    const char* text = json_object_to_json_string(object);
    out->assign(text ? text : "{ }");
    json_object_put(object);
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
