// The store product record.
#include "Files/IAP/IAPProduct_Class.h"

#include <json-c/json.h>

#include <cstdio>
#include <cstring>

#include "Files/Support/Support_Data_Structures.h"
#include "Files/Value/Value.h"

// Moves a product's texts between ds_maps, store JSON and the IAPProduct record. IAP_MapValue
// looks a key up through a temporary Value and returns a pointer into the map's own entry, so the
// result must not be kept once the map changes. The two readers overwrite just the fields they
// find, while WriteToMap leaves absent texts out.
const Value* IAP_MapValue(int32_t map, const char* key) {
    CDS_Map* m = DS_GetMap(map);
    if (!m) return nullptr;
    Value k;
    k.kind = VALUE_UNDEFINED;
    Value_SetString(&k, key);
    DSMapEntry* e = m->Find(&k);
    Value_Free(&k);
    return e ? &e->value : nullptr;
}

namespace {

// A missing value and a value of another kind both count as absent; a string without a buffer
// counts as empty text.
std::optional<std::string> TextOf(const Value* v) {
    if (!v || v->Kind() != VALUE_STRING) return std::nullopt;
    return std::string(v->str ? v->str : "");
}

void AddText(int32_t map, const char* key, const std::optional<std::string>& text) {
    if (text) DS_MapAddString(map, key, text->c_str());
}

}  // namespace

void IAPProduct::SetFromMap(int32_t map) {
    if (auto t = TextOf(IAP_MapValue(map, "id"))) id = t;
    if (auto t = TextOf(IAP_MapValue(map, "title"))) title = t;
    if (auto t = TextOf(IAP_MapValue(map, "description"))) description = t;
    const Value* p = IAP_MapValue(map, "price");
    if (auto t = TextOf(p)) {
        price = t;
    } else if (p && p->Kind() == VALUE_REAL) {
        // A price of 4.5 becomes "4.50".
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", p->real);
        price = text;
    }
    // "itemType" is consulted only when "type" is missing or is not a string.
    if (auto t = TextOf(IAP_MapValue(map, "type"))) type = t;
    else if (auto t2 = TextOf(IAP_MapValue(map, "itemType"))) type = t2;
}

void IAPProduct::SetFromJson(json_object* json) {
    if (!json || !json_object_is_type(json, json_type_object)) return;
    json_object_object_foreach(json, key, value) {
        // A numeric price is skipped here, whereas SetFromMap formats it.
        if (!json_object_is_type(value, json_type_string)) continue;
        const std::string text = json_object_get_string(value);
        if (std::strcmp(key, "productId") == 0) id = text;
        else if (std::strcmp(key, "title") == 0) title = text;
        else if (std::strcmp(key, "price") == 0) price = text;
        else if (std::strcmp(key, "description") == 0) description = text;
        else if (std::strcmp(key, "type") == 0) type = text;
    }
}

// The verified flag is not copied; the caller sets it.
void IAPProduct::SetFromTexts(const IAPProduct& other) {
    id = other.id;
    title = other.title;
    description = other.description;
    price = other.price;
    type = other.type;
}

void IAPProduct::WriteToMap(int32_t map) const {
    DS_ClearMap(map);
    // An id that names no map stops here, before anything is added.
    if (!DS_GetMap(map)) return;
    AddText(map, "id", id);
    AddText(map, "title", title);
    AddText(map, "description", description);
    AddText(map, "price", price);
    AddText(map, "type", type);
    DS_MapAddReal(map, "verified", verified ? 1 : 0);
}
