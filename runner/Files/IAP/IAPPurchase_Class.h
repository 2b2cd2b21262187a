// One purchase of the in-app purchase layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct json_object;

// A record the runner made and the store has not answered yet.
constexpr int32_t IAP_STATUS_UNANSWERED = -2;
constexpr int32_t IAP_STATUS_PURCHASED = 0;

struct IAPPurchase {
    std::optional<std::string> order, product, receipt, token, payload;
    int32_t response = 0;
    int32_t time = 0;
    int32_t status = IAP_STATUS_UNANSWERED;

    // From a store's JSON object; the purchase index it names goes to *index
    // (-1 when it names none).
    void SetFromJson(json_object* json, int32_t* index);
    // Clears the map, then "product", "order", "receipt", "payload", "token"
    // (texts, always) and "status", "time", "response".
    void WriteToMap(int32_t map) const;
};
