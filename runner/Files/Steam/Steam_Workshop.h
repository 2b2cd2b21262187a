// The Steam Workshop: item creation and update, subscriptions, queries, item
// details and shared-file downloads, each answered later as an asynchronous
// Steam event (kind 69) carrying the request id the call returned; and the
// folders of installed items kept on the allowed-folder list, so that the file
// built-ins may read them.
#pragma once

#include <cstdint>

void Steam_InitWorkshop();
void Steam_ShutdownWorkshop();

double Steam_UGCCreateItem(uint32_t consumerAppId, int32_t fileType);
uint64_t Steam_UGCStartItemUpdate(uint32_t consumerAppId, uint64_t item);
double Steam_UGCSetItemTitle(uint64_t update, const char* text);
double Steam_UGCSetItemDescription(uint64_t update, const char* text);
double Steam_UGCSetItemVisibility(uint64_t update, int32_t visibility);
double Steam_UGCSetItemTags(uint64_t update, const char* const* tags, int32_t count);
double Steam_UGCSetItemContent(uint64_t update, const char* folder);
double Steam_UGCSetItemPreview(uint64_t update, const char* file);
double Steam_UGCSubmitItemUpdate(uint64_t update, const char* note);
double Steam_UGCGetItemUpdateProgress(uint64_t update, int32_t map);
double Steam_UGCSubscribeItem(uint64_t item);
double Steam_UGCUnsubscribeItem(uint64_t item);
double Steam_UGCNumSubscribedItems();
double Steam_UGCGetSubscribedItems(int32_t list);
double Steam_UGCGetItemInstallInfo(uint64_t item, int32_t map);
double Steam_UGCGetItemUpdateInfo(uint64_t item, int32_t map);
// The destination is the save area's prefix followed by the name; a name that is
// empty, absolute or holds ".." is refused (-1, logged).
double Steam_UGCDownload(uint64_t ugcHandle, const char* name);
uint64_t Steam_UGCCreateQueryUser(int32_t listType, int32_t matching, int32_t sort, uint32_t page);
uint64_t Steam_UGCCreateQueryUserEx(int32_t listType, int32_t matching, int32_t sort, uint32_t page, uint32_t account,
                                    uint32_t creatorApp, uint32_t consumerApp);
uint64_t Steam_UGCCreateQueryAll(int32_t queryType, int32_t matching, uint32_t page);
uint64_t Steam_UGCCreateQueryAllEx(int32_t queryType, int32_t matching, uint32_t page, uint32_t creatorApp,
                                   uint32_t consumerApp);
double Steam_UGCQuerySetCloudFilenameFilter(uint64_t query, const char* text);
double Steam_UGCQuerySetMatchAnyTag(uint64_t query, bool flag);
double Steam_UGCQuerySetSearchText(uint64_t query, const char* text);
double Steam_UGCQuerySetRankedByTrendDays(uint64_t query, uint32_t days);
double Steam_UGCQueryAddRequiredTag(uint64_t query, const char* tag);
double Steam_UGCQueryAddExcludedTag(uint64_t query, const char* tag);
double Steam_UGCQuerySetReturnLongDescription(uint64_t query, bool flag);
double Steam_UGCQuerySetReturnTotalOnly(uint64_t query, bool flag);
double Steam_UGCQuerySetAllowCachedResponse(uint64_t query, uint32_t maxAge);
double Steam_UGCSendQuery(uint64_t query);
double Steam_UGCRequestItemDetails(uint64_t item, uint32_t maxAge);
