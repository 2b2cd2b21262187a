// The in-app purchase layer: the product and purchase tables, the store state,
// the requests the game sends to the store (run now, deferred until the store is
// ready, or dropped, by the state) and the store's answers, delivered once a
// step as in-app purchase events (other event 66) with their map in iap_data.
//
// The store back end receives five calls. This platform has no store: its back
// end answers an activation with the status -1 (unavailable) and nothing else.
// A store may post its answers from a thread of its own; the event queue is
// guarded by the "comsiapevents" lock.
#pragma once

#include <cstdint>
#include <string>

#include "Files/IAP/IAPProduct_Class.h"
#include "Files/IAP/IAPPurchase_Class.h"

struct json_object;
struct Value;

enum IAPStoreState : int32_t {
    IAP_STORE_NOT_ACTIVATED = -2,
    IAP_STORE_UNAVAILABLE = -1,
    IAP_STORE_ACTIVATING = 0,
    IAP_STORE_READY = 1,
    IAP_STORE_BUSY = 2,
    IAP_STORE_RESTORING = 3,
};

enum IAPRequestType : int32_t {
    IAP_REQUEST_ACTIVATE = 0,
    IAP_REQUEST_PURCHASE = 1,
    IAP_REQUEST_CONSUME = 2,
    IAP_REQUEST_PRODUCT_DETAILS = 3,
    IAP_REQUEST_RESTORE = 4,
};

// Event types: 0 store status, 1 product data, 2 purchase data, 3 consume result, 4 restore finished.
constexpr int32_t IAP_EVENT_STATUS = 0;
constexpr int32_t IAP_EVENT_PRODUCT = 1;
constexpr int32_t IAP_EVENT_PURCHASE = 2;
constexpr int32_t IAP_EVENT_CONSUME = 3;
constexpr int32_t IAP_EVENT_RESTORE = 4;

class IAPStore {
public:
    virtual ~IAPStore() = default;
    // This platform's: the store is unavailable.
    virtual void Activate();
    virtual void Purchase(const std::string& product, const std::string& payload, int32_t slot) {}
    virtual void Consume(const std::string& product) {}
    virtual void VerifyProduct(const std::string& product) {}
    virtual void Restore() {}
};

// Installs a store back end (null: the platform's).
void IAP_SetStore(IAPStore* store);

// Posting, from any thread: a store status, or an event of types 1 to 4 with the
// JSON object it carries (its reference passes to the layer).
void IAP_PostStoreStatus(int32_t status);
void IAP_PostEvent(int32_t type, json_object* json);

int32_t IAP_GetStoreState();
// The map of the event last delivered (-1 before the first).
int32_t IAP_GetDataMap();

// The products from a ds_list of ds_maps, or from a JSON object text.
void IAP_AddProductsFromList(int32_t list);
void IAP_AddProductsFromJson(const char* text);
// Dispatches the activate request by the store state.
void IAP_Activate();
// Submits a purchase, consume, product-details or restore request.
void IAP_SubmitRequest(int32_t type, const std::string& product = {}, const std::string& payload = {},
                       int32_t purchaseIndex = 0);

// A real is an index (slot), a text an id (order id); -1 when none.
int32_t IAP_FindProduct(const Value* v);
int32_t IAP_FindPurchase(const Value* v);
int32_t IAP_FindPurchaseByProduct(const char* product);
// A new record (status -2) in the first empty slot, else a new slot.
int32_t IAP_AllocPurchase();
int32_t IAP_ProductCount();
IAPProduct* IAP_GetProduct(int32_t index);
int32_t IAP_PurchaseSlotCount();
// Null for an empty slot or one outside the table.
IAPPurchase* IAP_GetPurchase(int32_t slot);

// The map of the purchase event being delivered, what the built-in variable
// iap_data reads (read only; Variable_BuiltIn.cpp).
int32_t IAP_DataMap();

// Everything back to the start (the game's end, tests).
void IAP_Reset();
