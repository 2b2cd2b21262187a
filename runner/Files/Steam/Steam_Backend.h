// The Steam client as the runner's Steam services see it: one interface of the
// client's operations (users, stats, leaderboards, friends, overlay, screenshots)
// and the notices and call results it hands back inside RunCallbacks.
//
// The base class is the absent client: every interface is missing and every
// operation answers as a client that has nothing would (false, 0, empty texts,
// no call). The process's client is the library's (Steam_Binding.cpp), whose
// interfaces the runner cannot reach, so its answers are the absent ones; tests
// install a scripted client of their own with Steam_SetBackend.
#pragma once

#include <cstdint>
#include <string>

// The other-event number of the Steam services' asynchronous events.
constexpr int32_t STEAM_ASYNC_EVENT = 69;

// The handle of one asynchronous client call; 0 is no call.
using SteamAPICall = uint64_t;

// The client's interfaces, each reached through its accessor every time.
enum class SteamInterface { Apps, Client, Friends, RemoteStorage, Screenshots, User, UserStats, Utils, UGC };

// The warning hook the client calls with its messages.
using SteamWarningHook = void (*)(int32_t severity, const char* text);

// One downloaded leaderboard entry.
struct SteamLeaderboardEntry {
    uint64_t steamId = 0;
    int32_t globalRank = 0;
    int32_t score = 0;
    int32_t detailCount = 0;
    uint64_t ugcHandle = 0;
};

// One Workshop item's details, as a query result or an item's details give them.
struct SteamUGCDetails {
    uint64_t publishedFileId = 0;
    int32_t result = 0;
    int32_t fileType = 0;
    uint32_t creatorAppId = 0;
    uint32_t consumerAppId = 0;
    std::string title, description;
    uint64_t steamIdOwner = 0;
    uint32_t timeCreated = 0, timeUpdated = 0, timeAddedToUserList = 0;
    int32_t visibility = 0;
    bool banned = false, acceptedForUse = false, tagsTruncated = false;
    std::string tags;
    uint64_t handleFile = 0, handlePreviewFile = 0;
    std::string fileName;
    int32_t fileSize = 0, previewFileSize = 0;
    std::string url;
    uint32_t votesUp = 0, votesDown = 0;
    float score = 0;
    uint32_t numChildren = 0;
};

class SteamBackend {
public:
    virtual ~SteamBackend() = default;

    // The start, the callback pump and the stop of the client's API.
    virtual bool Init() { return false; }
    virtual void RunCallbacks() {}
    virtual void Shutdown() {}
    // ISteamClient: the hook the client writes its warnings through.
    virtual void SetWarningHook(SteamWarningHook) {}
    // Whether the accessor of an interface gives one.
    virtual bool HasInterface(SteamInterface) { return false; }

    // ISteamUser, ISteamUtils, ISteamApps.
    virtual bool LoggedOn() { return false; }
    virtual uint64_t SteamId() { return 0; }
    virtual uint32_t AppId() { return 0; }
    virtual const char* CurrentGameLanguage() { return ""; }
    virtual const char* AvailableGameLanguages() { return ""; }

    // ISteamUserStats: stats and achievements.
    virtual bool RequestCurrentStats() { return false; }
    virtual bool SetAchievement(const char*) { return false; }
    virtual bool GetAchievement(const char*, bool* achieved) { return false; }
    virtual bool ClearAchievement(const char*) { return false; }
    virtual bool SetStat(const char*, int32_t) { return false; }
    virtual bool SetStat(const char*, float) { return false; }
    virtual bool UpdateAvgRateStat(const char*, float countThisSession, double sessionLength) { return false; }
    virtual bool GetStat(const char*, int32_t* value) { return false; }
    virtual bool GetStat(const char*, float* value) { return false; }
    virtual bool ResetAllStats(bool achievementsToo) { return false; }
    virtual bool StoreStats() { return false; }

    // ISteamUserStats: leaderboards.
    virtual SteamAPICall FindLeaderboard(const char*) { return 0; }
    virtual SteamAPICall FindOrCreateLeaderboard(const char*, int32_t sortMethod, int32_t displayType) { return 0; }
    virtual const char* GetLeaderboardName(uint64_t board) { return ""; }
    virtual SteamAPICall UploadLeaderboardScore(uint64_t board, int32_t method, int32_t score, const int32_t* details,
                                                int32_t detailCount) {
        return 0;
    }
    virtual SteamAPICall DownloadLeaderboardEntries(uint64_t board, int32_t type, int32_t start, int32_t end) {
        return 0;
    }
    // Entry `index` of a download, with up to `maxDetails` of its detail values.
    virtual bool GetDownloadedLeaderboardEntry(uint64_t entries, int32_t index, SteamLeaderboardEntry* entry,
                                               int32_t* details, int32_t maxDetails) {
        return false;
    }

    // ISteamRemoteStorage: cloud files and the older Workshop publishing.
    virtual bool IsCloudEnabledForApp() { return false; }
    virtual bool IsCloudEnabledForAccount() { return false; }
    virtual bool FilePersisted(const char*) { return false; }
    virtual bool GetQuota(int32_t* total, int32_t* available) { return false; }
    virtual bool FileForget(const char*) { return false; }
    virtual bool FileWrite(const char*, const void* data, int32_t size) { return false; }
    virtual bool SetSyncPlatforms(const char*, int32_t platforms) { return false; }
    virtual bool FileExists(const char*) { return false; }
    virtual int32_t GetFileSize(const char*) { return 0; }
    // The number of bytes read.
    virtual int32_t FileRead(const char*, void* data, int32_t size) { return 0; }
    virtual bool FileDelete(const char*) { return false; }
    virtual SteamAPICall FileShare(const char*) { return 0; }
    virtual SteamAPICall PublishWorkshopFile(const char* file, const char* preview, uint32_t consumerAppId,
                                             const char* title, const char* description, int32_t visibility,
                                             int32_t fileType) {
        return 0;
    }

    // ISteamUGC: the Workshop, and the shared-file download of ISteamRemoteStorage.
    virtual uint32_t GetNumSubscribedItems() { return 0; }
    virtual uint32_t GetSubscribedItems(uint64_t* ids, uint32_t max) { return 0; }
    virtual uint32_t GetItemState(uint64_t item) { return 0; }
    virtual bool GetItemInstallInfo(uint64_t item, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                                    uint32_t* timeStamp) {
        return false;
    }
    virtual bool GetItemDownloadInfo(uint64_t item, uint64_t* downloaded, uint64_t* total) { return false; }
    virtual SteamAPICall CreateItem(uint32_t consumerAppId, int32_t fileType) { return 0; }
    virtual uint64_t StartItemUpdate(uint32_t consumerAppId, uint64_t item) { return 0; }
    virtual bool SetItemTitle(uint64_t update, const char*) { return false; }
    virtual bool SetItemDescription(uint64_t update, const char*) { return false; }
    virtual bool SetItemVisibility(uint64_t update, int32_t visibility) { return false; }
    virtual bool SetItemTags(uint64_t update, const char* const* tags, int32_t count) { return false; }
    virtual bool SetItemContent(uint64_t update, const char* folder) { return false; }
    virtual bool SetItemPreview(uint64_t update, const char* file) { return false; }
    virtual SteamAPICall SubmitItemUpdate(uint64_t update, const char* note) { return 0; }
    // The status number; the byte counts through the pointers.
    virtual int32_t GetItemUpdateProgress(uint64_t update, uint64_t* processed, uint64_t* total) { return 0; }
    virtual SteamAPICall SubscribeItem(uint64_t item) { return 0; }
    virtual SteamAPICall UnsubscribeItem(uint64_t item) { return 0; }
    virtual uint64_t CreateQueryUserUGCRequest(uint32_t account, int32_t listType, int32_t matching, int32_t sort,
                                               uint32_t creatorApp, uint32_t consumerApp, uint32_t page) {
        return 0;
    }
    virtual uint64_t CreateQueryAllUGCRequest(int32_t queryType, int32_t matching, uint32_t creatorApp,
                                              uint32_t consumerApp, uint32_t page) {
        return 0;
    }
    virtual bool SetCloudFileNameFilter(uint64_t query, const char*) { return false; }
    virtual bool SetMatchAnyTag(uint64_t query, bool) { return false; }
    virtual bool SetSearchText(uint64_t query, const char*) { return false; }
    virtual bool SetRankedByTrendDays(uint64_t query, uint32_t days) { return false; }
    virtual bool AddRequiredTag(uint64_t query, const char*) { return false; }
    virtual bool AddExcludedTag(uint64_t query, const char*) { return false; }
    virtual bool SetReturnLongDescription(uint64_t query, bool) { return false; }
    virtual bool SetReturnTotalOnly(uint64_t query, bool) { return false; }
    virtual bool SetAllowCachedResponse(uint64_t query, uint32_t maxAge) { return false; }
    virtual SteamAPICall SendQueryUGCRequest(uint64_t query) { return 0; }
    virtual bool GetQueryUGCResult(uint64_t query, uint32_t index, SteamUGCDetails* details) { return false; }
    virtual bool ReleaseQueryUGCRequest(uint64_t query) { return false; }
    virtual SteamAPICall RequestUGCDetails(uint64_t item, uint32_t maxAge) { return 0; }
    virtual SteamAPICall UGCDownloadToLocation(uint64_t ugcHandle, const char* path, uint32_t priority) { return 0; }

    // ISteamFriends, the overlay (ISteamUtils) and ISteamScreenshots.
    virtual const char* GetPersonaName() { return ""; }
    virtual const char* GetFriendPersonaName(uint64_t steamId) { return ""; }
    virtual bool RequestUserInformation(uint64_t steamId, bool nameOnly) { return false; }
    virtual void ActivateGameOverlay(const char* dialog) {}
    virtual void ActivateGameOverlayToWebPage(const char* url) {}
    virtual void ActivateGameOverlayToUser(const char* dialog, uint64_t steamId) {}
    virtual void ActivateGameOverlayToStore(uint32_t appId, int32_t flag) {}
    virtual bool IsOverlayEnabled() { return false; }
    virtual void HookScreenshots(bool hook) {}
    virtual uint32_t AddScreenshotToLibrary(const char* path, const char* thumbnail, int32_t width, int32_t height) {
        return 0;
    }
};

// The client in use: the one a test installed, else the library's while it is
// loaded, else the absent one.
SteamBackend& Steam_Backend();
// Installs a client for tests (null: none). While one is installed the start-up
// loads no library and starts this client instead.
void Steam_SetBackend(SteamBackend* backend);
SteamBackend* Steam_InstalledBackend();

// What the client hands back inside RunCallbacks, implemented by the services.
// Notices (registered callbacks):
void SteamEvent_UserStatsReceived(uint64_t gameId, int32_t result);
void SteamEvent_UserStatsStored(uint64_t gameId, int32_t result);
void SteamEvent_AchievementStored(uint64_t gameId);
void SteamEvent_OverlayActivated(bool active);
void SteamEvent_ScreenshotRequested();
void SteamEvent_PersonaStateChange(uint64_t steamId);
// Call results, each for the call that gave `call` (one armed for no such call is dropped):
void SteamEvent_ItemSubscribed(uint32_t appId, uint64_t item);
void SteamEvent_ItemUnsubscribed(uint32_t appId, uint64_t item);
void SteamEvent_ItemInstalled(uint32_t appId, uint64_t item);
// The Workshop's call results; `result` is the client's result code.
void SteamEvent_UGCDownloaded(SteamAPICall call, int32_t result, bool ioFailure, const char* originalName,
                              uint64_t ugcHandle);
void SteamEvent_ItemCreated(SteamAPICall call, int32_t result, bool ioFailure, bool legalAgreementRequired,
                            uint64_t item);
void SteamEvent_ItemUpdateSubmitted(SteamAPICall call, int32_t result, bool ioFailure, bool legalAgreementRequired);
void SteamEvent_ItemSubscribeResult(SteamAPICall call, int32_t result, bool ioFailure, uint64_t item);
void SteamEvent_ItemUnsubscribeResult(SteamAPICall call, int32_t result, bool ioFailure, uint64_t item);
void SteamEvent_ItemDetails(SteamAPICall call, bool ioFailure, bool cached, const SteamUGCDetails& details);
void SteamEvent_QueryCompleted(SteamAPICall call, bool ioFailure, uint64_t query, int32_t result, uint32_t count,
                               uint32_t total, bool cached);
void SteamEvent_FileShared(SteamAPICall call, int32_t result, bool ioFailure);
void SteamEvent_WorkshopFilePublished(SteamAPICall call, int32_t result, bool ioFailure);
void SteamEvent_LeaderboardFound(SteamAPICall call, uint64_t board, bool found, bool ioFailure);
void SteamEvent_ScoreUploaded(SteamAPICall call, bool success, uint64_t board, int32_t score, bool changed,
                              bool ioFailure);
void SteamEvent_ScoresDownloaded(SteamAPICall call, uint64_t board, uint64_t entries, int32_t count, bool ioFailure);
