// The in-app purchase layer: the platform's store (unavailable) and a test store
// that answers from threads of its own, the request rules by store state, the
// records the events update, and the built-ins' messages.
#include <json-c/json.h>

#include <functional>
#include <thread>

#include "Files/IAP/IAP_Main.h"
#include "Steam/SteamFixture.h"

// Drives the purchase built-ins by name and checks their return values, log text and delivered
// events against two stores: the platform's, and a fake whose answers are held until the test
// releases them. A request travels from the built-in to the store's method, the held answer is
// posted to the event queue by Answer, and Step processes that queue, which updates the records
// and delivers the event. A test with the fake store therefore calls Answer first and Step second.
// Nothing the store says is visible to the built-ins before that Step.
void InitIAPFunctions();

using namespace steamtest;

namespace {

// A store that answers each call from a thread of its own when the test says so.
class ThreadStore : public IAPStore {
public:
    // One line per request that reached the store, in order. Tests look at the last entry to tell
    // a request that was sent from one that was refused, deferred or dropped.
    std::vector<std::string> calls;
    void Activate() override {
        calls.push_back("Activate");
        // Status 0 is the answer that makes the store available: after the next Step iap_status
        // reads 1.
        Hold([] { IAP_PostStoreStatus(0); });
    }
    void Purchase(const std::string& product, const std::string& payload, int32_t slot) override {
        calls.push_back("Purchase " + product + " " + payload + " " + std::to_string(slot));
        // The capture is by value because the answer runs after this call has returned, when the
        // caller's strings may be gone.
        Hold([=] {
            json_object* j = json_object_new_object();
            json_object_object_add(j, "productId", json_object_new_string(product.c_str()));
            // The order id is built from the slot, so slot 0 gives "order0", and the test can look
            // the purchase up by that text as well as by number.
            json_object_object_add(j, "orderId", json_object_new_string(("order" + std::to_string(slot)).c_str()));
            json_object_object_add(j, "purchaseToken", json_object_new_string("tok"));
            json_object_object_add(j, "developerPayload", json_object_new_string(payload.c_str()));
            json_object_object_add(j, "purchaseState", json_object_new_int(0));
            json_object_object_add(j, "response", json_object_new_int(7));
            // A fractional time on purpose: the record is expected to hold "1234", cut rather than
            // rounded to 1235.
            json_object_object_add(j, "purchaseTime", json_object_new_double(1234.9));
            json_object_object_add(j, "purchaseIndex", json_object_new_int(slot));
            IAP_PostEvent(IAP_EVENT_PURCHASE, j);
        });
    }
    void Consume(const std::string& product) override {
        calls.push_back("Consume " + product);
        Hold([=] {
            json_object* j = json_object_new_object();
            json_object_object_add(j, "productId", json_object_new_string(product.c_str()));
            json_object_object_add(j, "token", json_object_new_string("tok"));
            json_object_object_add(j, "consumed", json_object_new_boolean(true));
            IAP_PostEvent(IAP_EVENT_CONSUME, j);
        });
    }
    void VerifyProduct(const std::string& product) override {
        calls.push_back("VerifyProduct " + product);
        Hold([=] {
            json_object* j = json_object_new_object();
            json_object_object_add(j, "productId", json_object_new_string(product.c_str()));
            json_object_object_add(j, "title", json_object_new_string("Checked"));
            json_object_object_add(j, "price", json_object_new_int(3));  // not a string: ignored
            IAP_PostEvent(IAP_EVENT_PRODUCT, j);
        });
    }
    void Restore() override {
        calls.push_back("Restore");
        // A restore answer carries no JSON, so the event delivered for it has nothing but its
        // type.
        Hold([] { IAP_PostEvent(IAP_EVENT_RESTORE, nullptr); });
    }
    // Posts the held answers, each from a thread of its own, and waits for them.
    void Answer() {
        // Each thread gets its own copy of the answer. All are joined before the vector goes,
        // since destroying a joinable thread ends the program, and the join also guarantees that
        // everything is posted when Answer returns. The answers must only post: one that called
        // Hold would change held_ while it is being walked.
        std::vector<std::thread> threads;
        for (auto& answer : held_) threads.emplace_back(answer);
        for (std::thread& t : threads) t.join();
        held_.clear();
    }

private:
    void Hold(std::function<void()> answer) { held_.push_back(std::move(answer)); }
    std::vector<std::function<void()>> held_;
};

// Starts each test with a reset purchase layer and a list of two products, "coins" at index 0 and
// "level2" at index 1. The list is not handed to the layer here; a test does that through Activate
// or IAP_AddProductsFromList.
class IAPTest : public SteamTest {
protected:
    void SetUp() override {
        SteamTest::SetUp();
        IAP_Reset();
        InitIAPFunctions();
        products_ = DS_CreateList();
        AddProduct("coins", 1.5, "consumable");
        AddProduct("level2", 0, nullptr);
        ASSERT_EQ(DS_GetList(products_)->Size(), 2);
    }
    void TearDown() override {
        // A test's ThreadStore is a local that has already been destroyed when this runs, so the
        // layer's pointer to it is dropped before the reset.
        IAP_SetStore(nullptr);
        IAP_Reset();
        SteamTest::TearDown();
    }
    // A product map in the list: price a number (0: the text "free") and a type under "itemType".
    void AddProduct(const char* id, double price, const char* type) {
        const int32_t map = DS_CreateMap();
        DS_MapAddString(map, "id", id);
        if (price) DS_MapAddReal(map, "price", price);
        else DS_MapAddString(map, "price", "free");
        if (type) DS_MapAddString(map, "itemType", type);
        Value v;
        // A list element refers to its product map by handle, stored as a plain number.
        Value_SetReal(&v, map);
        DS_GetList(products_)->Add(&v);
    }
    void Activate() { Call("iap_activate", {Real(products_)}); }
    void Step() { Async_ProcessEvents(); }
    // Reads the record of a slot into a new map, so the entries returned come from this call
    // alone.
    Entries Purchase(double slot) {
        const int32_t map = DS_CreateMap();
        CallReal("iap_purchase_details", {Real(slot), Real(map)});
        return MapEntries(map);
    }
    int32_t products_ = -1;
};

TEST_F(IAPTest, iap_ThePlatformStoreAnswersOneUnavailableStatus) {
    Activate();
    // The store's answer is queued but not yet processed: the status is still 0 and no event has
    // been seen.
    EXPECT_EQ(CallReal("iap_status"), 0);
    EXPECT_TRUE(Events().empty());
    Step();
    ASSERT_EQ(Events().size(), 1u);
    EXPECT_EQ(Events()[0].kind, 66);
    EXPECT_EQ(Events()[0].entries, (Entries{{"type", "0"}, {"status", "-1"}}));
    EXPECT_EQ(CallReal("iap_store_status"), -1);
    Step();
    EXPECT_EQ(Events().size(), 1u);
    // iap_data still names the delivered (and destroyed) map.
    EXPECT_GE(IAP_GetDataMap(), 0);
    EXPECT_EQ(DS_GetMap(IAP_GetDataMap()), nullptr);
    // Activation may be tried again while the store is unavailable.
    Activate();
    Step();
    EXPECT_EQ(Events().size(), 2u);
}

TEST_F(IAPTest, iap_RequestsBeforeTheStoreIsAvailable) {
    // Before any activation (the products put in directly): refused, but the slot is reserved.
    IAP_AddProductsFromList(products_);
    // The return value is the reserved slot, 0 for the first request, even though the store was
    // never asked; the record's status of -2 is what marks the refusal.
    const double first = CallReal("iap_acquire", {Text("level2"), Text("")});
    EXPECT_EQ(TakeLog(), "BILLING: Request ignored; Store is not available\n");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(Purchase(first).at("status"), "-2");
    EXPECT_EQ(CallReal("iap_status"), -2);
    Call("iap_restore_all");
    EXPECT_EQ(TakeLog(), "BILLING: Request ignored; Store is not available\n");
    // And once the store has said it is unavailable.
    Activate();
    Step();
    // Empties the log of what the activation wrote, so the next comparison sees only the acquire's
    // message.
    TakeLog();
    const double slot = CallReal("iap_acquire", {Text("coins"), Text("pay")});
    EXPECT_EQ(TakeLog(), "BILLING: Request ignored; Store is not available\n");
    EXPECT_GE(slot, 0);
    const Entries record = Purchase(slot);
    EXPECT_EQ(record.at("status"), "-2");
    EXPECT_EQ(record.at("product"), "coins");
    EXPECT_EQ(CallReal("iap_is_purchased", {Text("coins")}), 0);
    // Unknown products and wrong kinds.
    EXPECT_EQ(CallReal("iap_acquire", {Text("gems"), Text("")}), -1);
    // An unknown product gives -1 from iap_acquire, which can't be mistaken for slot 0, while
    // iap_consume returns 0 both here and for a request it defers.
    EXPECT_EQ(CallReal("iap_consume", {Text("gems")}), 0);
    EXPECT_EQ(TakeLog(),
              "BILLING(R): Error, product gems does not exist\nBILLING(R): Error, product gems does not exist\n");
    ResetErrors();
    // Number 0 would be a valid index for iap_product_details, but here only the id text is
    // accepted.
    Call("iap_acquire", {Real(0), Text("")});
    // g_ErrorLast may be null after the reset, and a std::string can't be built from null, hence
    // the fallback to an empty text.
    EXPECT_NE(std::string(g_ErrorLast ? g_ErrorLast : "")
                  .find("Illegal argument to iap_acquire() - product_id must be a string"),
              std::string::npos);
    ResetErrors();
    Call("iap_consume", {Real(0)});
    EXPECT_NE(std::string(g_ErrorLast ? g_ErrorLast : "")
                  .find("Illegal argument to iap_consume() - product_id must be a string"),
              std::string::npos);
    ResetErrors();
    Call("iap_enumerate_products", {Real(999)});
    EXPECT_NE(std::string(g_ErrorLast ? g_ErrorLast : "").find("Data structure with index does not exist."),
              std::string::npos);
    ResetErrors();
    Call("iap_product_status", {Text("coins")});
    EXPECT_NE(std::string(g_ErrorLast ? g_ErrorLast : "").find("IAP routine has been deprecated"), std::string::npos);
}

TEST_F(IAPTest, iap_PricesAndTypesFromMaps) {
    Activate();
    const int32_t map = DS_CreateMap();
    EXPECT_EQ(CallReal("iap_product_details", {Text("coins"), Real(map)}), 1);
    // A numeric price is written with two decimals, 1.5 as "1.50", while a text price such as
    // "free" is kept as it is. The map's "itemType" comes back under "type".
    EXPECT_EQ(MapEntries(map),
              (Entries{{"id", "coins"}, {"price", "1.50"}, {"type", "consumable"}, {"verified", "0"}}));
    EXPECT_EQ(CallReal("iap_product_details", {Real(1), Real(map)}), 1);
    EXPECT_EQ(MapEntries(map).at("price"), "free");
    // Two products give indices 0 and 1, so 2 is the first index past the end.
    EXPECT_EQ(CallReal("iap_product_details", {Real(2), Real(map)}), 0);
    const int32_t list = DS_CreateList();
    Call("iap_enumerate_products", {Real(list)});
    ASSERT_EQ(DS_GetList(list)->Size(), 2);
    EXPECT_STREQ(DS_GetList(list)->Get(1)->str, "level2");
    // Products from a JSON text: each member's key is an id.
    Call("iap_activate", {Text("{\"gold\": {\"price\": 2}, \"silver\": 5}")});
    EXPECT_EQ(CallReal("iap_product_details", {Text("gold"), Real(map)}), 1);
    EXPECT_EQ(MapEntries(map).at("price"), "2.00");
    // A plain number names no map: the record keeps its id alone.
    EXPECT_EQ(CallReal("iap_product_details", {Text("silver"), Real(map)}), 1);
    // The same map held gold's price a moment ago; the exact match shows that it is emptied before
    // it is filled again.
    EXPECT_EQ(MapEntries(map), (Entries{{"id", "silver"}, {"verified", "0"}}));
}

TEST_F(IAPTest, iap_ATestStorePostingFromItsThreads) {
    ThreadStore store;
    IAP_SetStore(&store);
    Activate();
    store.Answer();
    Step();
    EXPECT_EQ(CallReal("iap_status"), 1);
    TakeLog();

    const double slot = CallReal("iap_acquire", {Text("coins"), Text("p")});
    // Status 2 lasts while a purchase is with the store, and requests made meanwhile are queued.
    EXPECT_EQ(CallReal("iap_status"), 2);
    EXPECT_EQ(CallReal("iap_is_purchased", {Text("coins")}), 0);
    // While the purchase is with the store, a consume waits.
    EXPECT_EQ(CallReal("iap_consume", {Text("coins")}), 0);
    EXPECT_EQ(TakeLog(), "BILLING: Request deferred, store isn't available right now\n");
    EXPECT_EQ(store.calls.back(), "Purchase coins p " + std::to_string(int(slot)));
    store.Answer();
    Step();
    EXPECT_EQ(TakeLog(), "BILLING: Executing deferred request=2\n");
    // The deferred consume reaches the store during Step, after Answer has cleared its held
    // answers, so it needs an Answer and a Step of its own further down.
    EXPECT_EQ(store.calls.back(), "Consume coins");
    const Event& purchase = Events().back();
    EXPECT_EQ(purchase.entries.at("type"), "2");
    EXPECT_EQ(purchase.entries.at("index"), std::to_string(int(slot)));
    EXPECT_EQ(purchase.entries.at("response"), "7");
    EXPECT_EQ(CallReal("iap_is_purchased", {Text("coins")}), 1);
    const Entries record = Purchase(slot);
    EXPECT_EQ(record.at("order"), "order" + std::to_string(int(slot)));
    EXPECT_EQ(record.at("time"), "1234");
    EXPECT_EQ(record.at("status"), "0");
    EXPECT_EQ(
        CallReal("iap_purchase_details", {Text(("order" + std::to_string(int(slot))).c_str()), Real(DS_CreateMap())}),
        1);

    store.Answer();
    Step();
    // One consume event does two things: it reports the product as consumed and invalidates the
    // purchase record, so the slot can no longer be read afterwards.
    EXPECT_EQ(TakeLog(), "BILLING(R): Product coins has been consumed\nBILLING(R): Invalidating purchase " +
                             std::to_string(int(slot)) + "\n");
    EXPECT_EQ(Events().back().entries, (Entries{{"type", "3"}, {"product", "coins"}, {"consumed", "1"}}));
    EXPECT_EQ(CallReal("iap_is_purchased", {Text("coins")}), 0);
    EXPECT_EQ(CallReal("iap_purchase_details", {Real(slot), Real(DS_CreateMap())}), 0);
    EXPECT_EQ(CallReal("iap_status"), 1);

    // A second activation while ready only says so, and still adds its products.
    Activate();
    EXPECT_EQ(TakeLog(), "BILLING: Activate request ignored; Store has already loaded\n");
    const int32_t list = DS_CreateList();
    Call("iap_enumerate_products", {Real(list)});
    // Products are appended without merging equal ids: two from the first activation and the same
    // two again make 4.
    EXPECT_EQ(DS_GetList(list)->Size(), 4);
}

TEST_F(IAPTest, iap_ARestoreDropsRequestsSilentlyUntilItEnds) {
    ThreadStore store;
    IAP_SetStore(&store);
    Activate();
    store.Answer();
    Step();
    Call("iap_restore_all");
    EXPECT_EQ(CallReal("iap_status"), 3);
    TakeLog();
    // A slot is still handed out during a restore, but unlike during a purchase nothing is logged
    // and the store isn't called: its last call stays "Restore".
    const double slot = CallReal("iap_acquire", {Text("coins"), Text("")});
    EXPECT_GE(slot, 0);
    CallReal("iap_consume", {Text("coins")});
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(store.calls.back(), "Restore");
    store.Answer();
    Step();
    EXPECT_EQ(Events().back().entries, (Entries{{"type", "4"}}));
    EXPECT_EQ(CallReal("iap_status"), 1);
}

TEST_F(IAPTest, iap_ProductDetailsVerifyAnUnverifiedProductOnce) {
    ThreadStore store;
    IAP_SetStore(&store);
    Activate();
    store.Answer();
    Step();
    const int32_t map = DS_CreateMap();
    EXPECT_EQ(CallReal("iap_product_details", {Text("level2"), Real(map)}), 1);
    EXPECT_EQ(store.calls.back(), "VerifyProduct level2");
    // The lookup starts the check but doesn't wait for it, so this call still reports the product
    // as unverified.
    EXPECT_EQ(MapEntries(map).at("verified"), "0");
    store.Answer();
    Step();
    // The index is the product's position in the list, 1 for "level2", not a purchase slot.
    EXPECT_EQ(Events().back().entries, (Entries{{"type", "1"}, {"product", "level2"}, {"index", "1"}}));
    // Cleared so that an empty list after the second lookup proves that a verified product isn't
    // sent to the store again.
    store.calls.clear();
    EXPECT_EQ(CallReal("iap_product_details", {Text("level2"), Real(map)}), 1);
    EXPECT_TRUE(store.calls.empty());
    // The store's texts replaced the record's: a price it did not give as text is gone.
    EXPECT_EQ(MapEntries(map), (Entries{{"id", "level2"}, {"title", "Checked"}, {"verified", "1"}}));
}

}  // namespace
