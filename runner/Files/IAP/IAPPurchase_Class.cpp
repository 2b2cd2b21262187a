// The purchase record.
#include "Files/IAP/IAPPurchase_Class.h"

#include <json-c/json.h>

#include <cstring>

#include "Files/Base/Common.h"
#include "Files/Support/Support_Data_Structures.h"

// Carries a purchase from store JSON into the record and from the record into a ds_map. The reader
// changes just the members present in the JSON, and hands the slot number back through *index
// because the record itself does not store it.
void IAPPurchase::SetFromJson(json_object* json, int32_t* index) {
    *index = -1;
    // Anything but an object leaves the record as it was and the index at -1.
    if (!json || !json_object_is_type(json, json_type_object)) return;
    json_object_object_foreach(json, key, value) {
        // Texts: a member of another kind gives its JSON text.
        const char* text = json_object_get_string(value);
        // A JSON null has no text here and becomes an empty string, so the field counts as set.
        const std::string s = text ? text : "";
        if (std::strcmp(key, "orderId") == 0) order = s;
        else if (std::strcmp(key, "productId") == 0) product = s;
        else if (std::strcmp(key, "purchaseToken") == 0) token = s;
        else if (std::strcmp(key, "developerPayload") == 0) payload = s;
        else if (std::strcmp(key, "receipt") == 0) receipt = s;
        else if (std::strcmp(key, "purchaseState") == 0) status = json_object_get_int(value);
        else if (std::strcmp(key, "response") == 0) response = json_object_get_int(value);
        else if (std::strcmp(key, "purchaseTime") == 0) time = Common_TruncToInt32(json_object_get_double(value));
        else if (std::strcmp(key, "purchaseIndex") == 0) *index = json_object_get_int(value);
    }
}

// Absent texts are written as empty strings, so the keys are present whenever the map exists,
// unlike in IAPProduct::WriteToMap.
void IAPPurchase::WriteToMap(int32_t map) const {
    DS_ClearMap(map);
    if (!DS_GetMap(map)) return;
    DS_MapAddString(map, "product", product ? product->c_str() : "");
    DS_MapAddString(map, "order", order ? order->c_str() : "");
    DS_MapAddString(map, "receipt", receipt ? receipt->c_str() : "");
    DS_MapAddString(map, "payload", payload ? payload->c_str() : "");
    DS_MapAddString(map, "token", token ? token->c_str() : "");
    DS_MapAddReal(map, "status", status);
    DS_MapAddReal(map, "time", time);
    DS_MapAddReal(map, "response", response);
}
