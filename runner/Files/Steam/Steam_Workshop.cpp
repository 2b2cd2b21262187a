// The Steam Workshop: requests answered as events, the permanent notices of
// subscriptions and installs, and the whitelisting of installed item folders.
#include "Files/Steam/Steam_Workshop.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/IO/Async_Requests.h"
#include "Files/IO/File_Whitelist.h"
#include "Files/IO/LoadSave.h"
#include "Files/Steam/Steam_Backend.h"
#include "Files/Steam/Steam_Binding.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_File.h"
#include "Platform/MemoryManager.h"
#include "Platform/Process.h"

namespace {

constexpr int32_t RESULT_OK = 1;
// These three are single bits of the item state and are tested with a mask, as several can be set
// together: a state of 24 is 8 + 16, needing an update and downloading.
constexpr uint32_t STATE_LEGACY = 2;
constexpr uint32_t STATE_NEEDS_UPDATE = 8;
constexpr uint32_t STATE_DOWNLOADING = 16;
constexpr size_t DESTINATION_SIZE = 2048;
constexpr size_t PATH_SIZE = 1024;

// Stored with each waiting call, so that an answer is accepted just by the event function for that
// kind of request.
enum class Request { Download, Create, Update, Subscribe, Unsubscribe, Details, Query };

// What is remembered between a request and its answer: the id the game was given and, for a
// download, the full path that goes back in the event.
struct Handler {
    Request kind;
    int32_t requestId;
    std::string destination;  // downloads
};

// The holder of the three permanent notices; they are taken while it exists.
struct UGCCallbacks {};

std::unique_ptr<UGCCallbacks> g_Callbacks;
// Waiting requests by call handle. MakeRequest adds an entry and TakeHandler removes it, so one
// answer gives one event.
std::unordered_map<SteamAPICall, Handler> g_Handlers;

double Flag(bool b) { return b ? 1 : 0; }
uint32_t OwnAppId() { return Steam_Backend().AppId(); }

// Takes the request id, makes the call and arms its handler; a call that did
// not start gets no handler, so no event ever carries the id.
template <typename Call>
double MakeRequest(Request kind, Call call, std::string destination = {}) {
    // The id is used up before the call is made, so it is spent even if the call does not start:
    // with the counter at 7 the caller gets 7 and the next request gets 8 either way.
    const int32_t requestId = g_HttpRequestCounter++;
    // The callable runs right here, before MakeRequest returns, so the lambdas passed in may
    // capture their caller's locals by reference.
    if (const SteamAPICall handle = call()) g_Handlers[handle] = {kind, requestId, std::move(destination)};
    return requestId;
}

// The handler of a call result of that kind, taken out of the table; false when none.
bool TakeHandler(SteamAPICall call, Request kind, Handler* out) {
    auto it = g_Handlers.find(call);
    // An entry of another kind stays in the table for its own event.
    if (it == g_Handlers.end() || it->second.kind != kind) return false;
    *out = std::move(it->second);
    // Erased after its contents have been moved out; the iterator is not valid past this line.
    g_Handlers.erase(it);
    return true;
}

// Fills the text slot of an entry that carries a number.
const char* NONE = nullptr;

// The start of every request's answer. Each of the three entries is a key, a number and a text;
// "id" and "result" use the number, "event_type" the text. The caller adds its own keys and then
// posts the map.
int32_t RequestMap(const Handler& h, const char* eventType, int32_t result) {
    return DS_MapCreateFromPairs(3, "id", double(h.requestId), NONE, "event_type", 0.0, eventType, "result",
                                 double(result), NONE);
}

// Lets game code reach an installed item's folder by adding it to g_AllowedWriteList. It runs at
// start-up, on an install notice and on an install query, so the same folder can come by many
// times.
void WhitelistWorkshopPath(const char* path, uint32_t state) {
    std::string folder = path;
    // For a legacy item the path names the item's file, not a folder, so its directory is taken.
    if (state & STATE_LEGACY) {
        char* dir = File_ExtractDirectory(path);
        folder = dir ? dir : "";
        // The extracted directory is owned here and was copied into the string above, so it can be
        // freed now.
        MemoryManager_Free(dir);
    }
    // An empty folder is skipped, as is one the list already covers, so repeated calls do not add
    // the same entry again.
    if (folder.empty() || File_IsUnderAllowedPrefix(g_AllowedWriteList, folder.c_str())) return;
    LogConsole.Output("Adding Workshop Item to whitelist: %s\n", folder.c_str());
    File_AddToWhitelist(&g_AllowedWriteList, folder.c_str(), true);
}

void WhitelistInstalledItem(uint64_t item) {
    SteamBackend& client = Steam_Backend();
    // The state is needed along with the path, because its legacy bit decides whether the path is
    // a file or a folder.
    const uint32_t state = client.GetItemState(item);
    char folder[PATH_SIZE] = {};
    uint64_t size = 0;
    uint32_t stamp = 0;
    if (client.GetItemInstallInfo(item, &size, folder, sizeof folder, &stamp)) {
        // Ends the text by force in case the client filled the whole buffer.
        folder[sizeof folder - 1] = 0;
        WhitelistWorkshopPath(folder, state);
    }
}

// Notices carry no "id" key, since they answer no request of the game.
void PostItemNotice(const char* eventType, uint64_t item) {
    const int32_t map = DS_MapCreateFromPairs(1, "event_type", 0.0, eventType);
    // Item ids are added as 64-bit integers because a real holds whole numbers exactly only up to
    // 2 to the power of 53. The same goes for the owner's id and the file handles elsewhere.
    DS_MapAddInt64(map, "published_file_id", static_cast<int64_t>(item));
    Async_PostEvent(map, STEAM_ASYNC_EVENT);
}

// Copies one item's details into a map. It serves both the single-item answer and each entry of a
// query's result list.
void FillDetails(int32_t map, const SteamUGCDetails& d) {
    DS_MapAddInt64(map, "published_file_id", static_cast<int64_t>(d.publishedFileId));
    DS_MapAddReal(map, "result", d.result);
    DS_MapAddReal(map, "file_type", d.fileType);
    DS_MapAddReal(map, "creator_app_id", d.creatorAppId);
    DS_MapAddReal(map, "consumer_app_id", d.consumerAppId);
    DS_MapAddString(map, "title", d.title.c_str());
    DS_MapAddString(map, "description", d.description.c_str());
    DS_MapAddInt64(map, "steam_id_owner", static_cast<int64_t>(d.steamIdOwner));
    DS_MapAddReal(map, "time_created", d.timeCreated);
    DS_MapAddReal(map, "time_updated", d.timeUpdated);
    DS_MapAddReal(map, "time_added_to_user_list", d.timeAddedToUserList);
    DS_MapAddReal(map, "visibility", d.visibility);
    DS_MapAddReal(map, "banned", Flag(d.banned));
    DS_MapAddReal(map, "accepted_for_use", Flag(d.acceptedForUse));
    DS_MapAddReal(map, "tags_truncated", Flag(d.tagsTruncated));
    DS_MapAddString(map, "tags", d.tags.c_str());
    DS_MapAddInt64(map, "handle_file", static_cast<int64_t>(d.handleFile));
    DS_MapAddInt64(map, "handle_preview_file", static_cast<int64_t>(d.handlePreviewFile));
    DS_MapAddString(map, "filename", d.fileName.c_str());
    DS_MapAddReal(map, "file_size", d.fileSize);
    DS_MapAddReal(map, "preview_file_size", d.previewFileSize);
    DS_MapAddString(map, "url", d.url.c_str());
    DS_MapAddReal(map, "votes_up", d.votesUp);
    DS_MapAddReal(map, "votes_down", d.votesDown);
    DS_MapAddReal(map, "score", d.score);
    DS_MapAddReal(map, "num_children", d.numChildren);
    // The account number is the low half of the 64-bit owner id, passed on as a signed 32-bit
    // value: a low half of 3000000000 comes out as -1294967296.
    DS_MapAddReal(map, "account_id_owner", static_cast<int32_t>(d.steamIdOwner & 0xFFFFFFFFu));
}

// A destination name must stay below the save area: no absolute name (either
// separator) and no ".." anywhere in it, and not the save area itself.
bool DestinationAllowed(const char* name) {
    // The null and empty tests come first, as the tests after them read the first character.
    if (!name || !*name || *name == '/' || *name == '\\') return false;
    // The two dots are looked for anywhere and not just as a whole path part, so "mods/a.txt"
    // passes while "../a.txt" and also "a..b" are refused.
    return std::strstr(name, "..") == nullptr;
}

}  // namespace

// Creates the holder that lets notices through, forgets requests left from before, and whitelists
// the folders of items that are already installed, for which no install notice need come in this
// run.
void Steam_InitWorkshop() {
    g_Callbacks = std::make_unique<UGCCallbacks>();
    g_Handlers.clear();
    SteamBackend& client = Steam_Backend();
    const uint32_t count = client.GetNumSubscribedItems();
    LogConsole.Output("Found %d subscribed items\n", static_cast<int32_t>(count));
    if (count == 0) return;
    std::vector<uint64_t> ids(count);
    // The client may give fewer ids than it counted, or report more than there is room for. The
    // smaller number keeps the loop inside the vector: for a count of 5, an answer of 3 gives 3
    // and an answer of 7 gives 5.
    const uint32_t given = std::min(client.GetSubscribedItems(ids.data(), count), count);
    for (uint32_t i = 0; i < given; ++i) WhitelistInstalledItem(ids[i]);
}

// From here on notices are refused by the missing holder, and answers to earlier requests find no
// handler.
void Steam_ShutdownWorkshop() {
    g_Callbacks.reset();
    g_Handlers.clear();
}

void SteamEvent_ItemSubscribed(uint32_t appId, uint64_t item) {
    // Notices about another application's items are dropped.
    if (!g_Callbacks || appId != OwnAppId()) return;
    LogConsole.Output("Steam UGC - an item was subscribed (%ld)\n", static_cast<long>(item & 0xFFFFFFFFu));
    PostItemNotice("ugc_item_subscribed", item);
}

void SteamEvent_ItemUnsubscribed(uint32_t appId, uint64_t item) {
    if (!g_Callbacks || appId != OwnAppId()) return;
    LogConsole.Output("Steam UGC - an item was unsubscribed (%ld)\n", static_cast<long>(item & 0xFFFFFFFFu));
    PostItemNotice("ugc_item_unsubscribed", item);
}

// An update of an item in place is not told apart from a first install here; the notice is handled
// the same way.
void SteamEvent_ItemInstalled(uint32_t appId, uint64_t item) {
    if (!g_Callbacks || appId != OwnAppId()) return;
    LogConsole.Output("SteamUGC - an item was installed (%x)\n", static_cast<unsigned>(item & 0xFFFFFFFFu));
    // Whitelisted first: the event's code may read the item's files at once.
    WhitelistInstalledItem(item);
    PostItemNotice("ugc_item_installed", item);
}

// Answers Steam_UGCDownload. The destination comes from the handler, so the event names the full
// path under the save area that the file was sent to.
void SteamEvent_UGCDownloaded(SteamAPICall call, int32_t result, bool ioFailure, const char* originalName,
                              uint64_t ugcHandle) {
    Handler h;
    if (!TakeHandler(call, Request::Download, &h)) return;
    // An input/output failure is reported to the game as result 0, which differs from the success
    // value 1; the other request answers do the same.
    const int32_t map = RequestMap(h, "ugc_download", ioFailure ? 0 : result);
    DS_MapAddString(map, "original_filename", originalName ? originalName : "");
    DS_MapAddString(map, "dest_filename", h.destination.c_str());
    DS_MapAddInt64(map, "ugc_handle", static_cast<int64_t>(ugcHandle));
    Async_PostEvent(map, STEAM_ASYNC_EVENT);
}

// The new item's id reaches the game through this event; Steam_UGCCreateItem itself returns just
// the request id.
void SteamEvent_ItemCreated(SteamAPICall call, int32_t result, bool ioFailure, bool legal, uint64_t item) {
    Handler h;
    if (!TakeHandler(call, Request::Create, &h)) return;
    const int32_t map = RequestMap(h, "ugc_create_item", ioFailure ? 0 : result);
    DS_MapAddReal(map, "legal_agreement_required", Flag(legal));
    DS_MapAddInt64(map, "published_file_id", static_cast<int64_t>(item));
    Async_PostEvent(map, STEAM_ASYNC_EVENT);
}

// Ends the sequence begun by Steam_UGCStartItemUpdate; the answer has no item id, so the game has
// to match it by the request id.
void SteamEvent_ItemUpdateSubmitted(SteamAPICall call, int32_t result, bool ioFailure, bool legal) {
    Handler h;
    if (!TakeHandler(call, Request::Update, &h)) return;
    const int32_t map = RequestMap(h, "ugc_update_item", ioFailure ? 0 : result);
    DS_MapAddReal(map, "legal_agreement_required", Flag(legal));
    Async_PostEvent(map, STEAM_ASYNC_EVENT);
}

namespace {
// Shared by the subscribe and unsubscribe answers, which differ in their kind and event name
// alone.
void SubscriptionResult(Request kind, const char* eventType, SteamAPICall call, int32_t result, bool ioFailure,
                        uint64_t item) {
    Handler h;
    if (!TakeHandler(call, kind, &h)) return;
    const int32_t map = RequestMap(h, eventType, ioFailure ? 0 : result);
    DS_MapAddInt64(map, "published_file_id", static_cast<int64_t>(item));
    Async_PostEvent(map, STEAM_ASYNC_EVENT);
}
}  // namespace

// The answer to the game's own request, with event type "ugc_subscribe_item"; the notice from
// SteamEvent_ItemSubscribed has the type "ugc_item_subscribed" and no request id.
void SteamEvent_ItemSubscribeResult(SteamAPICall call, int32_t result, bool ioFailure, uint64_t item) {
    SubscriptionResult(Request::Subscribe, "ugc_subscribe_item", call, result, ioFailure, item);
}

void SteamEvent_ItemUnsubscribeResult(SteamAPICall call, int32_t result, bool ioFailure, uint64_t item) {
    SubscriptionResult(Request::Unsubscribe, "ugc_unsubscribe_item", call, result, ioFailure, item);
}

void SteamEvent_ItemDetails(SteamAPICall call, bool ioFailure, bool cached, const SteamUGCDetails& details) {
    Handler h;
    if (!TakeHandler(call, Request::Details, &h)) return;
    // The outcome comes from the details themselves, unless the call failed before they could be
    // filled in.
    const int32_t result = ioFailure ? 0 : details.result;
    const int32_t map = RequestMap(h, "ugc_item_details", result);
    DS_MapAddReal(map, "cached_data", Flag(cached));
    // "result" is there already and keeps its value.
    if (result == RESULT_OK) FillDetails(map, details);
    Async_PostEvent(map, STEAM_ASYNC_EVENT);
}

// Turns a finished query into one event: the counts go into the map, each result becomes a map in
// "results_list", and the query is released. Unless the query succeeded with at least one result,
// the map has no "results_list" key.
void SteamEvent_QueryCompleted(SteamAPICall call, bool ioFailure, uint64_t query, int32_t result, uint32_t count,
                               uint32_t total, bool cached) {
    Handler h;
    if (!TakeHandler(call, Request::Query, &h)) return;
    const int32_t reported = ioFailure ? 0 : result;
    const int32_t map = RequestMap(h, "ugc_query", reported);
    DS_MapAddReal(map, "num_results", count);
    DS_MapAddReal(map, "total_matching", total);
    DS_MapAddInt64(map, "ugc_query_handle", static_cast<int64_t>(query));
    DS_MapAddReal(map, "cached_data", Flag(cached));
    SteamBackend& client = Steam_Backend();
    if (reported == RESULT_OK && count > 0) {
        const int32_t list = DS_CreateList();
        // The list is attached to the event's map before it is filled, so the entries are added to
        // it through its own index.
        DS_MapAddList(map, "results_list", list);
        for (uint32_t i = 0; i < count; ++i) {
            SteamUGCDetails details;
            // An entry the client cannot give is left out. "num_results" keeps the reported count,
            // so the list can be shorter than that number.
            if (!client.GetQueryUGCResult(query, i, &details)) continue;
            const int32_t entry = DS_CreateMap();
            FillDetails(entry, details);
            DS_ListAddMap(list, entry);
        }
    }
    // Released after the loop, since the results are read through the query handle, and on failure
    // as well.
    client.ReleaseQueryUGCRequest(query);
    Async_PostEvent(map, STEAM_ASYNC_EVENT);
}

double Steam_UGCCreateItem(uint32_t consumerAppId, int32_t fileType) {
    return MakeRequest(Request::Create, [&] { return Steam_Backend().CreateItem(consumerAppId, fileType); });
}

// Gives the update handle directly, with no request id and no event. The setters below take this
// handle, and Steam_UGCSubmitItemUpdate sends what they have set.
uint64_t Steam_UGCStartItemUpdate(uint32_t consumerAppId, uint64_t item) {
    return Steam_Backend().StartItemUpdate(consumerAppId, item);
}

// This and the other item setters answer 1 if the client accepted the value and 0 if not; they
// start no request.
double Steam_UGCSetItemTitle(uint64_t update, const char* text) {
    return Flag(Steam_Backend().SetItemTitle(update, text));
}
double Steam_UGCSetItemDescription(uint64_t update, const char* text) {
    return Flag(Steam_Backend().SetItemDescription(update, text));
}
double Steam_UGCSetItemVisibility(uint64_t update, int32_t visibility) {
    return Flag(Steam_Backend().SetItemVisibility(update, visibility));
}
double Steam_UGCSetItemTags(uint64_t update, const char* const* tags, int32_t count) {
    return Flag(Steam_Backend().SetItemTags(update, tags, count));
}

namespace {

// Hands a found content folder or preview file to the client, with the lines that say so.
double SetItemPath(const char* name, bool found, const char* path, const char* missingFormat, const char* foundFormat,
                   const char* resultFormat, bool (SteamBackend::*set)(uint64_t, const char*), uint64_t update) {
    // The path is not read when nothing was found, so the callers may leave their buffer unfilled
    // in that case.
    if (!found) {
        LogConsole.Output(missingFormat, name);
        return 0;
    }
    LogConsole.Output(foundFormat, path);
    // The member pointer picks the client's setter, which lets content folders and preview files
    // share these steps.
    const int32_t ok = (Steam_Backend().*set)(update, path) ? 1 : 0;
    LogConsole.Output(resultFormat, ok);
    return ok;
}

}  // namespace

double Steam_UGCSetItemContent(uint64_t update, const char* folder) {
    char path[PATH_SIZE];
    // The save area is tried first and the bundle second, both into the same buffer. The tests
    // stop at the first folder that exists, so the buffer then holds that one; a folder in the
    // save area hides one of the same name in the bundle.
    const bool found = (LoadSave_MakeSavePath(path, sizeof path, folder) && File_DirectoryExists(path)) ||
                       (LoadSave_MakeBundlePath(path, sizeof path, folder) && File_DirectoryExists(path));
    return SetItemPath(folder, found, path, "ERROR:failed to find content directory %s\n",
                       "Found content directory: %s\n", "SetItemContent result=%d\n", &SteamBackend::SetItemContent,
                       update);
}

double Steam_UGCSetItemPreview(uint64_t update, const char* file) {
    char path[PATH_SIZE];
    const bool found = Steam_LocalFilePath(file, path, sizeof path);
    return SetItemPath(file, found, path, "ERROR:failed to find preview file %s\n", "found preview file: %s\n",
                       "SetItemPreview result=%d\n", &SteamBackend::SetItemPreview, update);
}

// The update's outcome comes later as a "ugc_update_item" event carrying the returned id.
double Steam_UGCSubmitItemUpdate(uint64_t update, const char* note) {
    return MakeRequest(Request::Update, [&] { return Steam_Backend().SubmitItemUpdate(update, note); });
}

// Fills the game's map with the state of a running update. A negative map index skips the filling,
// and the answer is 1 in either case.
double Steam_UGCGetItemUpdateProgress(uint64_t update, int32_t map) {
    // Indexed by the client's status code, so the order matters: status 3 gives
    // "UploadingContent".
    static const char* const STATUS[] = {"Invalid",          "PreparingConfig",      "PreparingContent",
                                         "UploadingContent", "UploadingPreviewFile", "CommittingChanges"};
    uint64_t processed = 0, total = 0;
    const int32_t status = Steam_Backend().GetItemUpdateProgress(update, &processed, &total);
    if (map >= 0) {
        DS_ClearMap(map);
        if (DS_GetMap(map)) {
            DS_MapAddReal(map, "status_code", status);
            // The range is checked before the table is read; a status of -1 or 6 gives "unknown".
            DS_MapAddString(map, "status_string", status >= 0 && status <= 5 ? STATUS[status] : "unknown");
            DS_MapAddReal(map, "bytes_processed", static_cast<double>(processed));
            DS_MapAddReal(map, "bytes_total", static_cast<double>(total));
        }
    }
    return 1;
}

double Steam_UGCSubscribeItem(uint64_t item) {
    return MakeRequest(Request::Subscribe, [&] { return Steam_Backend().SubscribeItem(item); });
}

double Steam_UGCUnsubscribeItem(uint64_t item) {
    return MakeRequest(Request::Unsubscribe, [&] { return Steam_Backend().UnsubscribeItem(item); });
}

double Steam_UGCNumSubscribedItems() { return Steam_Backend().GetNumSubscribedItems(); }

// Replaces the list's contents with the subscribed ids and answers how many were added.
double Steam_UGCGetSubscribedItems(int32_t list) {
    SteamBackend& client = Steam_Backend();
    const uint32_t count = client.GetNumSubscribedItems();
    if (list < 0) return 0;
    // Cleared before the count is looked at, so that with no subscriptions the game gets an empty
    // list and not old ids.
    DS_ClearList(list);
    if (count == 0 || !DS_GetList(list)) return 0;
    std::vector<uint64_t> ids(count);
    const uint32_t given = std::min(client.GetSubscribedItems(ids.data(), count), count);
    for (uint32_t i = 0; i < given; ++i) DS_ListAddInt64(list, static_cast<int64_t>(ids[i]));
    return given;
}

// Besides reporting where an item is installed, this whitelists its folder, even when the caller
// gives no usable map.
double Steam_UGCGetItemInstallInfo(uint64_t item, int32_t map) {
    SteamBackend& client = Steam_Backend();
    const uint32_t state = client.GetItemState(item);
    char folder[512] = {};
    uint64_t size = 0;
    uint32_t stamp = 0;
    const bool installed = client.GetItemInstallInfo(item, &size, folder, sizeof folder, &stamp);
    folder[sizeof folder - 1] = 0;
    // Cleared whether or not the item is installed, so an item that is not installed leaves an
    // empty map and no values from an earlier query.
    if (map >= 0) DS_ClearMap(map);
    if (installed) {
        if (map >= 0 && DS_GetMap(map)) {
            DS_MapAddReal(map, "size_on_disk", static_cast<double>(size));
            // The masked bit is 0 or 2, and Flag's bool parameter turns it into 0 or 1.
            DS_MapAddReal(map, "legacy_item", Flag(state & STATE_LEGACY));
            DS_MapAddString(map, "folder", folder);
        }
        WhitelistWorkshopPath(folder, state);
    }
    return Flag(installed);
}

// The answer tells whether the client had download information for the item. If it had none, the
// map is left empty, even though the state was read as well.
double Steam_UGCGetItemUpdateInfo(uint64_t item, int32_t map) {
    SteamBackend& client = Steam_Backend();
    uint64_t downloaded = 0, total = 0;
    const bool known = client.GetItemDownloadInfo(item, &downloaded, &total);
    const uint32_t state = client.GetItemState(item);
    if (map >= 0) DS_ClearMap(map);
    if (known && map >= 0 && DS_GetMap(map)) {
        DS_MapAddReal(map, "needs_update", Flag(state & STATE_NEEDS_UPDATE));
        DS_MapAddReal(map, "is_downloading", Flag(state & STATE_DOWNLOADING));
        DS_MapAddReal(map, "bytes_downloaded", static_cast<double>(downloaded));
        DS_MapAddReal(map, "bytes_total", static_cast<double>(total));
    }
    return Flag(known);
}

double Steam_UGCDownload(uint64_t ugcHandle, const char* name) {
    char destination[DESTINATION_SIZE];
    // A null name is written as an empty text here so that the formatting can run;
    // DestinationAllowed refuses it just below.
    const int n =
        std::snprintf(destination, sizeof destination, "%s%s", Main_GetSaveAreaPath().c_str(), name ? name : "");
    // The name comes from game code: it may not lead out of the save area.
    if (!DestinationAllowed(name) || n < 0 || static_cast<size_t>(n) >= sizeof destination) {
        LogConsole.Output("steam_ugc_download: destination %s refused\n", name ? name : "");
        return -1;
    }
    // The path is passed twice: the lambda hands the local buffer to the client at once, and the
    // last argument becomes a copy kept in the handler for the event.
    return MakeRequest(
        Request::Download, [&] { return Steam_Backend().UGCDownloadToLocation(ugcHandle, destination, 0); },
        destination);
}

// Makes a query over the current user's own lists. The account is the low 32 bits of the 64-bit
// Steam id; the creator application is passed as 0 and the consumer is this application.
uint64_t Steam_UGCCreateQueryUser(int32_t listType, int32_t matching, int32_t sort, uint32_t page) {
    SteamBackend& client = Steam_Backend();
    const auto account = static_cast<uint32_t>(client.SteamId() & 0xFFFFFFFFu);
    return client.CreateQueryUserUGCRequest(account, listType, matching, sort, 0, client.AppId(), page);
}

// The same query with the account and both application ids chosen by the caller.
uint64_t Steam_UGCCreateQueryUserEx(int32_t listType, int32_t matching, int32_t sort, uint32_t page, uint32_t account,
                                    uint32_t creatorApp, uint32_t consumerApp) {
    return Steam_Backend().CreateQueryUserUGCRequest(account, listType, matching, sort, creatorApp, consumerApp, page);
}

// Like the user query, but not bound to an account; again the creator is 0 and the consumer this
// application.
uint64_t Steam_UGCCreateQueryAll(int32_t queryType, int32_t matching, uint32_t page) {
    SteamBackend& client = Steam_Backend();
    return client.CreateQueryAllUGCRequest(queryType, matching, 0, client.AppId(), page);
}

uint64_t Steam_UGCCreateQueryAllEx(int32_t queryType, int32_t matching, uint32_t page, uint32_t creatorApp,
                                   uint32_t consumerApp) {
    return Steam_Backend().CreateQueryAllUGCRequest(queryType, matching, creatorApp, consumerApp, page);
}

// The filters below act on a query handle that has been created and not yet sent. Each answers 1
// if the client accepted the setting and 0 if not.
double Steam_UGCQuerySetCloudFilenameFilter(uint64_t query, const char* text) {
    return Flag(Steam_Backend().SetCloudFileNameFilter(query, text));
}
double Steam_UGCQuerySetMatchAnyTag(uint64_t query, bool flag) {
    return Flag(Steam_Backend().SetMatchAnyTag(query, flag));
}
double Steam_UGCQuerySetSearchText(uint64_t query, const char* text) {
    return Flag(Steam_Backend().SetSearchText(query, text));
}
double Steam_UGCQuerySetRankedByTrendDays(uint64_t query, uint32_t days) {
    return Flag(Steam_Backend().SetRankedByTrendDays(query, days));
}
double Steam_UGCQueryAddRequiredTag(uint64_t query, const char* tag) {
    return Flag(Steam_Backend().AddRequiredTag(query, tag));
}
double Steam_UGCQueryAddExcludedTag(uint64_t query, const char* tag) {
    return Flag(Steam_Backend().AddExcludedTag(query, tag));
}
double Steam_UGCQuerySetReturnLongDescription(uint64_t query, bool flag) {
    return Flag(Steam_Backend().SetReturnLongDescription(query, flag));
}
double Steam_UGCQuerySetReturnTotalOnly(uint64_t query, bool flag) {
    return Flag(Steam_Backend().SetReturnTotalOnly(query, flag));
}
double Steam_UGCQuerySetAllowCachedResponse(uint64_t query, uint32_t maxAge) {
    return Flag(Steam_Backend().SetAllowCachedResponse(query, maxAge));
}

// Sends the query with the filters set so far. SteamEvent_QueryCompleted releases the handle once
// the answer is in, so a further search needs a newly created query.
double Steam_UGCSendQuery(uint64_t query) {
    return MakeRequest(Request::Query, [&] { return Steam_Backend().SendQueryUGCRequest(query); });
}

// Asks for a single item without a query handle; the answer arrives as a "ugc_item_details" event
// with the returned id.
double Steam_UGCRequestItemDetails(uint64_t item, uint32_t maxAge) {
    return MakeRequest(Request::Details, [&] { return Steam_Backend().RequestUGCDetails(item, maxAge); });
}
