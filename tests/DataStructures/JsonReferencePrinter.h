// The project's former JSON printer, kept as the reference that json_encode's
// text (now printed by json-c) must match byte for byte: it wrote the text
// straight from the maps and lists.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Files/Base/Common.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Json.h"

namespace reference_json {

// The structure a marked value names, when it still exists (the stored
// value's flags hold the serial of the structure it was marked with; 0: any).
inline CDS_Map* MarkedMap(const Value* v) {
    if (v->Kind() != VALUE_REAL) return nullptr;
    CDS_Map* m = DS_GetMap(Common_TruncToInt32(v->real));
    if (m && v->flags != 0 && m->m_serial != v->flags) return nullptr;
    return m;
}
inline CDS_List* MarkedList(const Value* v) {
    if (v->Kind() != VALUE_REAL) return nullptr;
    CDS_List* l = DS_GetList(Common_TruncToInt32(v->real));
    if (l && v->flags != 0 && l->m_serial != v->flags) return nullptr;
    return l;
}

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

struct ReferencePrinter {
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
                if (!Json_MemberName(&e->key, &name)) continue;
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

// The map's text as the former printer wrote it.
inline std::string Print(int32_t mapId) {
    ReferencePrinter w;
    w.Map(DS_GetMap(mapId));
    return w.out;
}

}  // namespace reference_json
