// Steam cloud files and the share-then-publish sequence of the older Workshop
// publishing.
#include "Files/Steam/Steam_RemoteStorage.h"

#include <cstring>
#include <memory>
#include <unordered_set>

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Steam/Steam_Backend.h"
#include "Files/Steam/Steam_Binding.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t RESULT_OK = 1;
// Minus one has all 32 bits set, so as a platform mask it selects every platform.
constexpr int32_t ALL_PLATFORMS = -1;
constexpr size_t LOCAL_PATH_SIZE = 1024;

// One publish from its checks to its answer. The strings are copies because the publish request
// goes out in a later call, when the pointers the game passed in may be gone. A single share
// failure sets shareFailed for the whole publish.
struct WorkshopPublishState {
    bool inProgress = false;
    bool shareFailed = false;
    int32_t sharesOutstanding = 0;
    std::string file, preview, title, description;
};

// The holder of the publish's call result, with the publish that may be under way.
struct RemoteStorageCallbacks {
    // Zero while no publish request waits for its answer; SteamEvent_WorkshopFilePublished matches
    // answers against it.
    SteamAPICall publishCall = 0;
    WorkshopPublishState publish;
};

// Null before Steam_CreateRemoteStorageCallbacks and after the destroy call; in that time a
// publish answers 0 and results for a publish are dropped.
std::unique_ptr<RemoteStorageCallbacks> g_Storage;
// Share calls waiting for their answer: plain ones, and those of the current publish.
std::unordered_set<SteamAPICall> g_PlainShares;
std::unordered_set<SteamAPICall> g_PublishShares;

double Flag(bool b) { return b ? 1 : 0; }

// A share of the publish that reached no call counts as failed at once.
void PublishShareDone(bool failed) {
    // Uses g_Storage unchecked: both callers have tested it before they come here.
    WorkshopPublishState& p = g_Storage->publish;
    if (failed) p.shareFailed = true;
    // Even after a failure the publish stays open until its last share has answered. Ending it
    // sooner would let a new publish start, and the late answer would then lower the new publish's
    // count. With a file and a preview where the first fails, the count goes 2 to 1 and returns,
    // then 1 to 0, and shareFailed ends the publish.
    if (--p.sharesOutstanding > 0) return;
    if (p.shareFailed) {
        p.inProgress = false;
        return;
    }
    SteamBackend& client = Steam_Backend();
    const SteamAPICall call = client.PublishWorkshopFile(p.file.c_str(), p.preview.c_str(), client.AppId(),
                                                         p.title.c_str(), p.description.c_str(), 0, 0);
    // Kept so that the answer can be told from others; inProgress stays true until it arrives.
    g_Storage->publishCall = call;
    // No call: no result will ever end the publish, so it ends here.
    if (!call) p.inProgress = false;
}

}  // namespace

// Starts from a fresh state: an earlier publish is dropped along with its holder, and answers to
// shares sent before this find no entry in either set.
void Steam_CreateRemoteStorageCallbacks() {
    g_Storage = std::make_unique<RemoteStorageCallbacks>();
    g_PlainShares.clear();
    g_PublishShares.clear();
}

// The sets are emptied too, so a share answer that arrives after shut-down is ignored.
void Steam_DestroyRemoteStorageCallbacks() {
    g_Storage.reset();
    g_PlainShares.clear();
    g_PublishShares.clear();
}

bool Steam_PublishInProgress() { return g_Storage && g_Storage->publish.inProgress; }

double Steam_IsCloudEnabledForApp() { return Flag(Steam_Backend().IsCloudEnabledForApp()); }
double Steam_IsCloudEnabledForAccount() { return Flag(Steam_Backend().IsCloudEnabledForAccount()); }
double Steam_FilePersisted(const char* name) { return Flag(Steam_Backend().FilePersisted(name)); }

// Both quota calls ask for the pair and return one half; the zeros are the answer if the client
// fills nothing in.
double Steam_GetQuotaTotal() {
    int32_t total = 0, available = 0;
    Steam_Backend().GetQuota(&total, &available);
    return total;
}

double Steam_GetQuotaFree() {
    int32_t total = 0, available = 0;
    Steam_Backend().GetQuota(&total, &available);
    return available;
}

double Steam_FileWrite(const char* name, const char* data, int32_t size) {
    SteamBackend& client = Steam_Backend();
    client.FileForget(name);
    // The size comes from the game: no byte past the text's end is read.
    const size_t length = data ? std::strlen(data) : 0;
    // The smaller of the asked size and the text's length, with a negative size taken as 0. For
    // "abc", a size of 10 writes 3 bytes, 2 writes 2 and -1 writes 0. The comparison is made in
    // size_t, so the negative case has to be handled before the cast.
    const int32_t count = size < 0 ? 0 : static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(size), length));
    if (!client.FileWrite(name, data ? data : "", count)) return 0;
    client.SetSyncPlatforms(name, ALL_PLATFORMS);
    return 1;
}

// Copies a local file into the cloud storage: the name is resolved to a path, the file is read
// whole into a block, and the block is written under the cloud name. The answer is 1 when the
// write succeeded.
double Steam_FileWriteFile(const char* name, const char* localName) {
    char path[LOCAL_PATH_SIZE];
    if (!Steam_LocalFilePath(localName, path, sizeof path)) {
        LogConsole.Output("Failed to find local file %s\n", localName);
        return 0;
    }
    size_t size = 0;
    void* block = LoadSave_ReadWholeFile(path, &size);
    if (!block) {
        LogConsole.Output("ERROR!!! :: Failed to open file: %s\n", path);
        return 0;
    }
    SteamBackend& client = Steam_Backend();
    client.FileForget(name);
    // The client takes a signed 32-bit size, so a larger file is refused before the cast could cut
    // its length.
    const bool written = size <= INT32_MAX && client.FileWrite(name, block, static_cast<int32_t>(size));
    if (written) client.SetSyncPlatforms(name, ALL_PLATFORMS);
    // The block belongs to this function and is freed whether or not the write went through.
    MemoryManager_Free(block);
    return Flag(written);
}

bool Steam_FileRead(const char* name, std::string* out) {
    out->clear();
    SteamBackend& client = Steam_Backend();
    if (!client.FileExists(name)) {
        LogConsole.Output("File read failed: file does not exist\n");
        return false;
    }
    // An empty file counts as a failed read, since a size of 0 or less ends here.
    const int32_t size = client.GetFileSize(name);
    if (size <= 0) return false;
    std::string bytes(static_cast<size_t>(size), '\0');
    // Read into a local string first, so a short read leaves the caller's string empty and not
    // half filled.
    if (client.FileRead(name, bytes.data(), size) != size) return false;
    *out = std::move(bytes);
    return true;
}

double Steam_FileDelete(const char* name) { return Flag(Steam_Backend().FileDelete(name)); }
double Steam_FileExists(const char* name) { return Flag(Steam_Backend().FileExists(name)); }
double Steam_FileSize(const char* name) { return Steam_Backend().GetFileSize(name); }

// An answer of 1 means that the checks passed and the share was asked for; how it ended shows up
// later in the log, through SteamEvent_FileShared.
double Steam_FileShare(const char* name) {
    SteamBackend& client = Steam_Backend();
    if (!client.LoggedOn()) {
        LogConsole.Output("File share failed: must be logged on\n");
        return 0;
    }
    if (!client.FileExists(name)) {
        LogConsole.Output("File share failed: \"%s\" does not exist, must write first\n", name);
        return 0;
    }
    LogConsole.Output("Uploading %s to cloud...\n", name);
    // A zero handle means no answer will come, so nothing is recorded to wait for.
    if (const SteamAPICall call = client.FileShare(name)) g_PlainShares.insert(call);
    return 1;
}

// Checks everything first and changes the publish state after that, so a refused request leaves it
// as it was. A null or empty preview means a publish without one. The publish request itself is
// sent by PublishShareDone.
double Steam_PublishWorkshopFile(const char* file, const char* preview, const char* title, const char* description) {
    if (!g_Storage) return 0;
    WorkshopPublishState& p = g_Storage->publish;
    if (p.inProgress) {
        LogConsole.Output("Workshop publish already in progress...\n");
        return 0;
    }
    SteamBackend& client = Steam_Backend();
    if (!client.FileExists(file)) {
        LogConsole.Output("Write file \"%s\" to remote storage first\n", file);
        return 0;
    }
    const bool withPreview = preview && *preview;
    if (withPreview && !client.FileExists(preview)) {
        LogConsole.Output("Write file \"%s\" to remote storage first\n", preview);
        return 0;
    }
    if (!client.LoggedOn()) {
        LogConsole.Output("Workshop publish error - user must be logged on\n");
        return 0;
    }
    LogConsole.Output("workshop publish - uploading to cloud...\n");
    p.inProgress = true;
    p.shareFailed = false;
    p.file = file;
    p.preview = withPreview ? preview : "";
    p.title = title ? title : "";
    p.description = description ? description : "";
    const char* shares[2] = {file, withPreview ? preview : nullptr};
    // The full count is set before any share can be counted off: 2 with a preview, 1 without.
    p.sharesOutstanding = withPreview ? 2 : 1;
    int32_t unanswered = 0;
    for (const char* share : shares) {
        if (!share) continue;
        if (const SteamAPICall call = client.FileShare(share)) g_PublishShares.insert(call);
        else ++unanswered;
    }
    // Shares that got no call are counted off here, as no event will do it. If both failed, the
    // count goes from 2 to 0 and the publish is over before this function returns 1; if one
    // failed, the other's answer ends it.
    for (int32_t i = 0; i < unanswered; ++i) PublishShareDone(true);
    return 1;
}

void SteamEvent_FileShared(SteamAPICall call, int32_t result, bool ioFailure) {
    // Erasing is also the lookup: it gives 1 if the call was waiting as a plain share, and a
    // repeated answer finds nothing.
    if (g_PlainShares.erase(call)) {
        if (ioFailure) LogConsole.Output("File share failed : IO Failure\n");
        else if (result != RESULT_OK) LogConsole.Output("File share failed with error: %d\n", result);
        else LogConsole.Output("File share success\n");
        return;
    }
    // Calls that belong to neither set are ignored here.
    if (!g_Storage || !g_PublishShares.erase(call)) return;
    const bool ok = result == RESULT_OK && !ioFailure;
    if (ok) LogConsole.Output("File share success\n");
    else if (ioFailure) LogConsole.Output("File share failed: IO Failure\n");
    else LogConsole.Output("File share failed with error: %d\n", result);
    PublishShareDone(!ok);
}

void SteamEvent_WorkshopFilePublished(SteamAPICall call, int32_t result, bool ioFailure) {
    // Zero is tested on its own because publishCall is 0 when nothing is waiting, and a zero
    // handle would otherwise match it.
    if (!g_Storage || !call || call != g_Storage->publishCall) return;
    // Cleared so that a second answer with the same handle is ignored. Success and failure both
    // free the way for the next publish.
    g_Storage->publishCall = 0;
    if (result == RESULT_OK && !ioFailure) LogConsole.Output("workshop publish success\n");
    else LogConsole.Output("Error publishing to workshop - error code %d\n", result);
    g_Storage->publish.inProgress = false;
}
