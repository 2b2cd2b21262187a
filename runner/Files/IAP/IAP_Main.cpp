// The in-app purchase layer: tables, store state, requests, and the events.
#include "Files/IAP/IAP_Main.h"

#include <json-c/json.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/IO/Async_Requests.h"
#include "Files/IO/Service_Ticks.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Json.h"
#include "Files/Value/Value.h"
#include "Platform/Thread.h"

namespace {

// Runs purchases as a state machine between the game and a replaceable IAPStore. A request is
// performed, deferred or ignored depending on storeState, and the store answers later by posting
// events. IAP_DeliverEvents takes the queued events, updates the product and purchase tables,
// moves the state on and then raises the game event with a map describing the answer. Returning to
// ready also starts the oldest deferred request. The event queue is guarded by g_EventLock, but
// the tables and the state in g_Iap are not, so they belong to the thread that delivers events.
constexpr int32_t EVENT_IAP = 66;

struct IAPRequest {
    int32_t type;
    std::string product, payload;
    int32_t purchaseIndex = 0;
};

// A posted answer: the map is made when it is delivered.
struct IAPEvent {
    int32_t type;
    int32_t status;     // store status events
    // The event owns one reference, released after delivery or by IAP_Reset.
    json_object* json;  // events of types 1 to 3
};

struct IAPState {
    std::vector<IAPProduct> products;
    // Slot numbers are handed to the game, so a consumed purchase leaves a null slot instead of
    // shifting the later ones.
    std::vector<std::unique_ptr<IAPPurchase>> purchases;  // null: an empty slot
    int32_t storeState = IAP_STORE_NOT_ACTIVATED;
    std::deque<IAPRequest> deferred;
    int32_t dataMap = -1;
};

IAPState g_Iap;
IAPStore g_PlatformStore;
// Never null: IAP_SetStore puts the built-in store back when given null.
IAPStore* g_Store = &g_PlatformStore;

CMutex g_EventLock("comsiapevents");
std::deque<IAPEvent> g_Events;  // guarded by g_EventLock

void Post(const IAPEvent& e) {
    g_EventLock.Lock();
    g_Events.push_back(e);
    g_EventLock.Unlock();
}

// The new state is set before the store is called and lasts until an answer is delivered. A type
// not listed starts nothing and leaves the store ready.
void PerformRequest(const IAPRequest& r) {
    switch (r.type) {
        case IAP_REQUEST_ACTIVATE:
            g_Iap.storeState = IAP_STORE_ACTIVATING;
            g_Store->Activate();
            break;
        case IAP_REQUEST_PURCHASE:
            g_Iap.storeState = IAP_STORE_BUSY;
            g_Store->Purchase(r.product, r.payload, r.purchaseIndex);
            break;
        case IAP_REQUEST_CONSUME:
            g_Iap.storeState = IAP_STORE_BUSY;
            g_Store->Consume(r.product);
            break;
        case IAP_REQUEST_PRODUCT_DETAILS:
            g_Iap.storeState = IAP_STORE_BUSY;
            g_Store->VerifyProduct(r.product);
            break;
        case IAP_REQUEST_RESTORE:
            g_Iap.storeState = IAP_STORE_RESTORING;
            g_Store->Restore();
            break;
        default: g_Iap.storeState = IAP_STORE_READY; break;
    }
}

void Defer(const IAPRequest& r) {
    DebugConsole.Output("BILLING: Request deferred, store isn't available right now\n");
    g_Iap.deferred.push_back(r);
}

// The store is ready again: the oldest deferred request, if any, goes now.
void BecomeReady() {
    // One deferred request runs per return to ready. With two purchases waiting, the first makes
    // the store busy again and the second waits for its answer.
    g_Iap.storeState = IAP_STORE_READY;
    if (g_Iap.deferred.empty()) return;
    // Copied, because pop_front destroys the queued element.
    const IAPRequest r = g_Iap.deferred.front();
    g_Iap.deferred.pop_front();
    DebugConsole.Output("BILLING: Executing deferred request=%d\n", r.type);
    PerformRequest(r);
}

// Two absent texts do not match, so records lacking an order or token are not taken for one
// another.
bool SameText(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a && b && *a == *b; }

// A product is stored only if the answer carries an id. Without one the tables stay as they are,
// and the game sees product 0 and index -1.
void OnProductEvent(int32_t map, json_object* json) {
    IAPProduct read;
    read.SetFromJson(json);
    int32_t index = -1;
    if (read.id) {
        Value key;
        key.kind = VALUE_UNDEFINED;
        Value_SetString(&key, read.id->c_str());
        index = IAP_FindProduct(&key);
        Value_Free(&key);
        if (index < 0) {
            g_Iap.products.emplace_back();
            index = static_cast<int32_t>(g_Iap.products.size()) - 1;
        }
        // Taken after emplace_back, which may move the records and leave an earlier reference
        // dangling.
        IAPProduct& p = g_Iap.products[static_cast<size_t>(index)];
        // Replaces all five texts, so a description missing from the answer erases the one held
        // before.
        p.SetFromTexts(read);
        p.verified = true;
    }
    if (read.id) DS_MapAddString(map, "product", read.id->c_str());
    else DS_MapAddReal(map, "product", 0);
    DS_MapAddReal(map, "index", index);
}

// Picks the slot in order: the one the store named if it holds the same product, then one with the
// same order, then a purchased one of that product, then a new one. The whole record is replaced,
// so members missing from the JSON return to their defaults.
void OnPurchaseEvent(int32_t map, json_object* json) {
    IAPPurchase read;
    int32_t named = -1;
    read.SetFromJson(json, &named);
    int32_t slot = named;
    if (read.product) {
        // IAP_GetPurchase returns null for a bad or empty slot, so a slot kept from the answer is
        // known to hold a record.
        const IAPPurchase* at = IAP_GetPurchase(named);
        if (!at || !SameText(at->product, read.product)) {
            slot = -1;
            for (size_t i = 0; i < g_Iap.purchases.size() && slot < 0; ++i)
                if (g_Iap.purchases[i] && SameText(g_Iap.purchases[i]->order, read.order))
                    slot = static_cast<int32_t>(i);
            if (slot < 0) slot = IAP_FindPurchaseByProduct(read.product->c_str());
            if (slot < 0) slot = IAP_AllocPurchase();
        }
        *g_Iap.purchases[static_cast<size_t>(slot)] = read;
    }
    // Without a product nothing was stored, and this is simply the index the store named, or -1.
    DS_MapAddReal(map, "index", slot);
    DS_MapAddReal(map, "response", read.response);
}

void OnConsumeEvent(int32_t map, json_object* json) {
    std::optional<std::string> product, token;
    bool consumed = false;
    if (json && json_object_is_type(json, json_type_object)) {
        json_object_object_foreach(json, key, value) {
            // The JSON boolean true and the string "true" both read as "true" here.
            const char* text = json_object_get_string(value);
            if (std::strcmp(key, "productId") == 0) product = text ? text : "";
            else if (std::strcmp(key, "token") == 0) token = text ? text : "";
            else if (std::strcmp(key, "consumed") == 0) consumed = text && std::strcmp(text, "true") == 0;
        }
    }
    if (product && consumed) {
        DebugConsole.Output("BILLING(R): Product %s has been consumed\n", product->c_str());
        for (size_t i = 0; i < g_Iap.purchases.size(); ++i) {
            const auto& p = g_Iap.purchases[i];
            // Product and token must both match, so an answer without a token invalidates nothing.
            if (!p || !SameText(p->product, product) || !SameText(p->token, token)) continue;
            DebugConsole.Output("BILLING(R): Invalidating purchase %d\n", static_cast<int32_t>(i));
            // Leaves an empty slot that IAP_AllocPurchase can fill again.
            g_Iap.purchases[i].reset();
        }
    }
    if (product) DS_MapAddString(map, "product", product->c_str());
    else DS_MapAddReal(map, "product", 0);
    DS_MapAddReal(map, "consumed", consumed ? 1 : 0);
}

void PrepareEvent(int32_t map, const IAPEvent& e) {
    switch (e.type) {
        case IAP_EVENT_STATUS:
            // Status 0 means ready. On any other status the deferred requests stay queued until
            // the store next becomes ready.
            if (e.status == 0) BecomeReady();
            else g_Iap.storeState = IAP_STORE_UNAVAILABLE;
            break;
        case IAP_EVENT_PRODUCT:
            OnProductEvent(map, e.json);
            // Product answers that arrive during activation do not end it; a status event does.
            if (g_Iap.storeState != IAP_STORE_ACTIVATING) BecomeReady();
            break;
        case IAP_EVENT_PURCHASE:
            OnPurchaseEvent(map, e.json);
            // A restore may bring several purchases, so the store is not ready until the restore
            // event arrives.
            if (g_Iap.storeState != IAP_STORE_ACTIVATING && g_Iap.storeState != IAP_STORE_RESTORING) BecomeReady();
            break;
        case IAP_EVENT_CONSUME:
            OnConsumeEvent(map, e.json);
            BecomeReady();
            break;
        case IAP_EVENT_RESTORE: BecomeReady(); break;
        default: break;
    }
}

}  // namespace

// The base store answers -1, which makes the layer unavailable once the event is delivered.
void IAPStore::Activate() { IAP_PostStoreStatus(-1); }

void IAP_SetStore(IAPStore* store) { g_Store = store ? store : &g_PlatformStore; }

void IAP_PostStoreStatus(int32_t status) { Post({IAP_EVENT_STATUS, status, nullptr}); }
// The reference to the JSON passes to the queue, so the caller must not release it as well.
void IAP_PostEvent(int32_t type, json_object* json) { Post({type, 0, json}); }

int32_t IAP_GetStoreState() { return g_Iap.storeState; }
int32_t IAP_GetDataMap() { return g_Iap.dataMap; }

void IAP_DeliverEvents() {
    std::deque<IAPEvent> events;
    g_EventLock.Lock();
    // The swap keeps the lock short, so game code in an event can post again without blocking on
    // it. Such events wait for the next call.
    events.swap(g_Events);
    g_EventLock.Unlock();
    for (const IAPEvent& e : events) {
        const int32_t map = DS_CreateMap();
        DS_MapAddReal(map, "type", e.type);
        if (e.type == IAP_EVENT_STATUS) DS_MapAddReal(map, "status", e.status);
        // Runs before the game event, so the handler already sees the updated tables and state.
        PrepareEvent(map, e);
        if (e.json) json_object_put(e.json);
        // iap_data keeps naming this map after the event, as game code may expect.
        g_Iap.dataMap = map;
        Async_PerformOtherEvent(EVENT_IAP, map);
        // The map lives only for the duration of the event; game code must copy what it wants to
        // keep.
        DS_DestroyMap(map);
    }
}

void IAP_AddProductsFromList(int32_t list) {
    CDS_List* l = DS_GetList(list);
    if (!l) return;
    for (int32_t i = 0; i < l->Size(); ++i) {
        double index = -1;
        Value_GetNumber(l->Get(i), &index);
        // Negative map ids are skipped.
        if (index < 0) continue;
        g_Iap.products.emplace_back();
        g_Iap.products.back().SetFromMap(static_cast<int32_t>(index));
    }
}

// The text is an object keyed by product id: {"gold": {"title": "Gold"}} adds a product with id
// "gold" and title "Gold". An "id" inside the nested map replaces the key.
void IAP_AddProductsFromJson(const char* text) {
    const int32_t map = Json_TextToMap(text);
    CDS_Map* m = DS_GetMap(map);
    if (!m) return;
    for (DSMapEntry* x = m->FindFirst(); x; x = m->Next(x)) {
        g_Iap.products.emplace_back();
        IAPProduct& p = g_Iap.products.back();
        if (x->key.Kind() == VALUE_STRING) p.id = x->key.str ? x->key.str : "";
        // Only a nested map fills the record: a plain number in the text names no map of ours.
        if ((x->value.kind & DS_MARK_MAP) && x->value.real >= 0) p.SetFromMap(static_cast<int32_t>(x->value.real));
    }
    DS_ClearMap(map);
    DS_DestroyMap(map);
}

// Activation can be retried after the store was unavailable; a ready store ignores it.
void IAP_Activate() {
    const IAPRequest r{IAP_REQUEST_ACTIVATE, {}, {}, 0};
    switch (g_Iap.storeState) {
        case IAP_STORE_NOT_ACTIVATED:
        case IAP_STORE_UNAVAILABLE: PerformRequest(r); break;
        case IAP_STORE_ACTIVATING:
        case IAP_STORE_BUSY: Defer(r); break;
        case IAP_STORE_READY:
            DebugConsole.Output("BILLING: Activate request ignored; Store has already loaded\n");
            break;
        default: break;
    }
}

// Before activation, or while unavailable, a request is dropped rather than queued; only an
// activating or busy store defers it.
void IAP_SubmitRequest(int32_t type, const std::string& product, const std::string& payload, int32_t purchaseIndex) {
    const IAPRequest r{type, product, payload, purchaseIndex};
    switch (g_Iap.storeState) {
        case IAP_STORE_NOT_ACTIVATED:
        case IAP_STORE_UNAVAILABLE: DebugConsole.Output("BILLING: Request ignored; Store is not available\n"); break;
        case IAP_STORE_ACTIVATING:
        case IAP_STORE_BUSY: Defer(r); break;
        case IAP_STORE_READY: PerformRequest(r); break;
        default: break;
    }
}

int32_t IAP_FindProduct(const Value* v) {
    if (v->Kind() == VALUE_REAL) {
        const double d = v->real;
        // The number is cut to a whole index: with 3 products, 2.7 gives 2 and 3 gives -1. NaN
        // fails both comparisons and also gives -1.
        return d >= 0 && d < static_cast<double>(g_Iap.products.size()) ? static_cast<int32_t>(d) : -1;
    }
    if (v->Kind() != VALUE_STRING) return -1;
    const char* id = v->str ? v->str : "";
    for (size_t i = 0; i < g_Iap.products.size(); ++i)
        if (g_Iap.products[i].id && *g_Iap.products[i].id == id) return static_cast<int32_t>(i);
    return -1;
}

// Text is compared with the order, not the product. A number is checked only against the table
// size, so the slot it names may be empty.
int32_t IAP_FindPurchase(const Value* v) {
    if (v->Kind() == VALUE_REAL) {
        const double d = v->real;
        return d >= 0 && d < static_cast<double>(g_Iap.purchases.size()) ? static_cast<int32_t>(d) : -1;
    }
    if (v->Kind() != VALUE_STRING) return -1;
    const char* order = v->str ? v->str : "";
    for (size_t i = 0; i < g_Iap.purchases.size(); ++i)
        if (g_Iap.purchases[i] && g_Iap.purchases[i]->order && *g_Iap.purchases[i]->order == order)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t IAP_FindPurchaseByProduct(const char* product) {
    for (size_t i = 0; i < g_Iap.purchases.size(); ++i) {
        const auto& p = g_Iap.purchases[i];
        // Records still unanswered, or in any other state, are passed over.
        if (p && p->product && *p->product == product && p->status == IAP_STATUS_PURCHASED)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// The first empty slot is reused before the table grows, so the number of a consumed purchase may
// later name another one.
int32_t IAP_AllocPurchase() {
    for (size_t i = 0; i < g_Iap.purchases.size(); ++i)
        if (!g_Iap.purchases[i]) {
            g_Iap.purchases[i] = std::make_unique<IAPPurchase>();
            return static_cast<int32_t>(i);
        }
    g_Iap.purchases.push_back(std::make_unique<IAPPurchase>());
    return static_cast<int32_t>(g_Iap.purchases.size()) - 1;
}

int32_t IAP_ProductCount() { return static_cast<int32_t>(g_Iap.products.size()); }
// The pointer holds only until the product table next grows, because the records sit directly in
// the vector.
IAPProduct* IAP_GetProduct(int32_t index) {
    return index >= 0 && index < IAP_ProductCount() ? &g_Iap.products[static_cast<size_t>(index)] : nullptr;
}
int32_t IAP_PurchaseSlotCount() { return static_cast<int32_t>(g_Iap.purchases.size()); }
// Purchases are allocated separately, so this pointer survives growth of the table and ends when
// its slot is emptied.
IAPPurchase* IAP_GetPurchase(int32_t slot) {
    return slot >= 0 && slot < IAP_PurchaseSlotCount() ? g_Iap.purchases[static_cast<size_t>(slot)].get() : nullptr;
}

int32_t IAP_DataMap() { return g_Iap.dataMap; }

void IAP_Reset() {
    g_EventLock.Lock();
    // Undelivered events still own their JSON, which must be released before the queue is cleared.
    for (const IAPEvent& e : g_Events)
        if (e.json) json_object_put(e.json);
    g_Events.clear();
    g_EventLock.Unlock();
    // Drops the tables and deferred requests and returns to not activated; the store chosen with
    // IAP_SetStore stays.
    g_Iap = IAPState{};
}
