// One store product of the in-app purchase layer: its texts (each absent until
// set) and whether the store has confirmed it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct json_object;

struct IAPProduct {
    std::optional<std::string> id, title, description, price, type;
    bool verified = false;

    // From a ds_map: "id", "title", "description" and "price" as texts, a
    // numeric "price" written with two decimals, "type" else "itemType".
    void SetFromMap(int32_t map);
    // From a store's JSON object: its string members "productId", "title",
    // "price", "description" and "type"; every other member is ignored.
    void SetFromJson(json_object* json);
    // Takes the five texts of another record (an absent one clears the field).
    void SetFromTexts(const IAPProduct& other);
    // Clears the map, then "id", "title", "description", "price", "type" (each
    // only when set) and "verified".
    void WriteToMap(int32_t map) const;
};

// A ds_map's value under a text key, or null (shared with the purchase records).
struct Value;
const Value* IAP_MapValue(int32_t map, const char* key);
