// The in-app purchase built-ins and iap_data: argument checks and messages here,
// the records, requests and events in Files/IAP.
#include <string>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/IAP/IAP_Main.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Value.h"

namespace {

// Turns script calls about purchases into lookups and requests on the product and purchase
// records. A product argument is first resolved to its record; the request then carries that
// record's own id, not the script's text. What a call returns at once is a purchase slot, a flag
// or a state, not the outcome of the request it submitted. Several routines write a failure result
// first and replace it only when the lookup succeeds.
constexpr const char* NO_STRUCTURE = "Data structure with index does not exist.";

// Releases the old value before writing the number, so a routine may call this twice on one
// result: first the failure value, then the real one.
void SetReal(Value* result, double d) {
    Value_Free(result);
    Value_SetReal(result, d);
}

// The routine's own count test (the registered count is the only one it takes).
bool CountIs(int argc, int count) {
    // Callers return at once on false, before they write to the result.
    if (argc == count) return true;
    Error_ShowAction("Illegal argument count", false);
    return false;
}

// The product an acquire or consume names, logging an unknown one.
IAPProduct* NamedProduct(const Value* arg) {
    // The index found goes straight on without a range test; a null record is the sign of an
    // unknown product, so callers must test for it.
    IAPProduct* product = IAP_GetProduct(IAP_FindProduct(arg));
    if (!product) DebugConsole.Output("BILLING(R): Error, product %s does not exist\n", fnarg::TextOrEmpty(arg, 0));
    return product;
}

void F_IapActivate(Value*, CInstance*, CInstance*, int argc, Value* args) {
    if (argc <= 0) return;
    // A number names a list of products and a string holds them as JSON. An argument of another
    // kind adds nothing, yet the store is still activated below.
    if (args[0].Kind() == VALUE_REAL) IAP_AddProductsFromList(fnarg::RoundedNumber(args, 0));
    else if (args[0].Kind() == VALUE_STRING) IAP_AddProductsFromJson(fnarg::TextOrEmpty(args, 0));
    IAP_Activate();
}

void F_IapStatus(Value* result, CInstance*, CInstance*, int, Value*) { SetReal(result, IAP_GetStoreState()); }

void F_IapAcquire(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    if (!CountIs(argc, 2)) return;
    if (args[0].Kind() != VALUE_STRING) {
        Error_ShowAction("Illegal argument to iap_acquire() - product_id must be a string", false);
        return;
    }
    // -1 stands for an unknown product; the slot number replaces it once the request is submitted.
    SetReal(result, -1);
    IAPProduct* product = NamedProduct(args);
    if (!product) return;
    const int32_t slot = IAP_AllocPurchase();
    const std::string id = product->id.value_or("");
    // The slot is given its product before the request that refers to it goes out, so the purchase
    // record already names the product when the request is handled.
    IAP_GetPurchase(slot)->product = id;
    IAP_SubmitRequest(IAP_REQUEST_PURCHASE, id, fnarg::TextOrEmpty(args, 1), slot);
    SetReal(result, slot);
}

void F_IapConsume(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    if (!CountIs(argc, 1)) return;
    if (args[0].Kind() != VALUE_STRING) {
        Error_ShowAction("Illegal argument to iap_consume() - product_id must be a string", false);
        return;
    }
    SetReal(result, 0);
    // The result stays 0 whether or not a request was submitted.
    if (IAPProduct* product = NamedProduct(args)) IAP_SubmitRequest(IAP_REQUEST_CONSUME, product->id.value_or(""));
}

void F_IapIsPurchased(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    if (!CountIs(argc, 1)) return;
    SetReal(result, 0);
    // Slot 0 is a valid find, hence the test for >= 0 and not for a nonzero index.
    if (args[0].Kind() == VALUE_STRING) SetReal(result, IAP_FindPurchaseByProduct(fnarg::TextOrEmpty(args, 0)) >= 0);
}

void F_IapEnumerateProducts(Value*, CInstance*, CInstance*, int argc, Value* args) {
    if (!CountIs(argc, 1)) return;
    CDS_List* list = DS_GetList(fnarg::RoundedNumber(args, 0));
    if (!list) {
        Error_ShowAction(NO_STRUCTURE, false);
        return;
    }
    for (int32_t i = 0; i < IAP_ProductCount(); ++i) {
        Value id;
        id.kind = VALUE_UNDEFINED;
        Value_SetString(&id, IAP_GetProduct(i)->id.value_or("").c_str());
        list->Add(&id);
        Value_Free(&id);
    }
}

void F_IapRestoreAll(Value*, CInstance*, CInstance*, int, Value*) { IAP_SubmitRequest(IAP_REQUEST_RESTORE); }

void F_IapProductDetails(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    if (!CountIs(argc, 2)) return;
    SetReal(result, 0);
    IAPProduct* product = IAP_GetProduct(IAP_FindProduct(args));
    if (!product) return;
    // An unverified product has its details requested, but the map is filled straight away from
    // the record as it stands. A result of 1 therefore means that the product was found, not that
    // it is verified.
    if (!product->verified) IAP_SubmitRequest(IAP_REQUEST_PRODUCT_DETAILS, product->id.value_or(""));
    product->WriteToMap(fnarg::RoundedNumber(args, 1));
    SetReal(result, 1);
}

void F_IapPurchaseDetails(Value* result, CInstance*, CInstance*, int argc, Value* args) {
    if (!CountIs(argc, 2)) return;
    SetReal(result, 0);
    const IAPPurchase* purchase = IAP_GetPurchase(IAP_FindPurchase(args));
    if (!purchase) return;
    purchase->WriteToMap(fnarg::RoundedNumber(args, 1));
    SetReal(result, 1);
}

// Shared by five names in the table below, whatever their argument counts.
void F_IapEventQueue(Value*, CInstance*, CInstance*, int, Value*) {
    Error_Show("IAP routine has been deprecated", true);
}

}  // namespace

void InitIAPFunctions() {
    // Ids follow position, so inserting or moving a row shifts the id of the functions after it.
    Function_Register({
        {"iap_activate", F_IapActivate, 1},
        {"iap_status", F_IapStatus, 0},
        {"iap_acquire", F_IapAcquire, 2},
        {"iap_consume", F_IapConsume, 1},
        {"iap_is_purchased", F_IapIsPurchased, 1},
        {"iap_enumerate_products", F_IapEnumerateProducts, 1},
        {"iap_restore_all", F_IapRestoreAll, 0},
        {"iap_product_details", F_IapProductDetails, 2},
        {"iap_purchase_details", F_IapPurchaseDetails, 2},
        {"iap_store_status", F_IapStatus, 0},
        {"iap_event_queue", F_IapEventQueue, 0},
        {"iap_product_status", F_IapEventQueue, 1},
        {"iap_is_downloaded", F_IapEventQueue, 1},
        {"iap_product_files", F_IapEventQueue, 2},
        {"iap_files_purchased", F_IapEventQueue, 0},
    });
}
