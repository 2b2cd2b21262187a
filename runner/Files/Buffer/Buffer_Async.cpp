// Asynchronous buffer saves and loads.
#include "Files/Buffer/Buffer_Async.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/File_Whitelist.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Value/Code_Error.h"
#include "Platform/MemoryManager.h"

namespace {

// Queues buffer saves and loads as linked entries and hands them to a request that does the file
// work when polled. A save copies its bytes at once, while a load keeps its target and looks it up
// again before filling it. With no group open, an entry starts its own request straight away; with
// one open, entries gather in one of the two pending lists until Buffer_AsyncGroupEnd sends them
// off together. The pending lists own their entries only until AsyncSaveLoad_Start, after which
// the request frees them.
AsyncSaveLoadEntry* g_PendingSaves = nullptr;
AsyncSaveLoadEntry* g_PendingLoads = nullptr;
// Non-null exactly while a group is open; the save and load calls test it to choose between
// queueing and starting.
char* g_GroupName = nullptr;

// Set by Buffer_AsyncGroupOption and kept from one group to the next; only Buffer_AsyncReset
// restores these defaults.
struct GroupOptions {
    std::string subtitle, slotTitle;
    int32_t showDialog = 1;
    int32_t savePadIndex = -1;
    int32_t saveSlotSize = -1;
} g_Options;

char* Copy(const char* text) {
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* c = static_cast<char*>(MemoryManager_Alloc(n, __FILE__, __LINE__, false));
    std::memcpy(c, text, n);
    return c;
}

// Frees the name and byte copies with each entry but not the target buffer, which the entry only
// points to.
void FreeEntries(AsyncSaveLoadEntry* e) {
    while (e) {
        AsyncSaveLoadEntry* next = e->next;
        MemoryManager_Free(e->fileName);
        MemoryManager_Free(e->data);
        delete e;
        e = next;
    }
}

// The whole file: save area first, then the game folder. Null when in neither.
void* ReadEither(const std::string& name, size_t* size) {
    // Once the save area has the file, the game folder is not tried, even if the read fails.
    if (LoadSave_SaveFileExists(name.c_str())) return LoadSave_ReadSaveFile(name.c_str(), size);
    return LoadSave_ReadBundleFile(name.c_str(), size);
}

}  // namespace

// Takes over the entry list, which the destructor frees, but copies the group name, so the caller
// may free its own right after.
ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(AsyncSaveLoadEntry* entries, const char* group, bool save,
                                                         bool fromGroup)
    : HTTP_REQ_CONTEXT(nullptr, 0, AsyncSaveLoad_MakeResult, nullptr, nullptr),
      m_pEntries(entries),
      m_pGroupName(Copy(group)),
      m_bSave(save ? 1 : 0),
      m_bFromGroup(fromGroup ? 1 : 0) {
    m_poll = AsyncSaveLoad_Process;
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT() {
    FreeEntries(m_pEntries);
    MemoryManager_Free(m_pGroupName);
}

void AsyncSaveLoad_Process(HTTP_REQ_CONTEXT* request) {
    auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(request);
    // A finished request does nothing when polled again, so no file is written or loaded twice.
    if (r->m_state == HTTP_STATE_COMPLETE) return;
    const std::string group = r->m_pGroupName ? r->m_pGroupName : "default";
    for (AsyncSaveLoadEntry* e = r->m_pEntries; e; e = e->next) {
        // The group serves as a folder: file "a.bin" in group "slot1" becomes "slot1/a.bin".
        const std::string inGroup = group + "/" + (e->fileName ? e->fileName : "");
        if (r->m_bSave) {
            // One failed entry turns the status of the whole request to 0, but the remaining
            // entries are still handled.
            if (!e->fileName || !LoadSave_WriteSaveFile(inGroup.c_str(), e->data, static_cast<size_t>(e->size)))
                r->m_status = 0;
            continue;
        }
        size_t n = 0;
        void* bytes = e->fileName ? ReadEither(inGroup, &n) : nullptr;
        // A load falls back to the bare name, so a file outside the group's folder is found too.
        if (!bytes && e->fileName) bytes = ReadEither(e->fileName, &n);
        // The buffer may have been deleted since the load was queued.
        IBuffer* target = Buffer_Get(e->bufferIndex);
        // Comparing with the pointer taken at queueing turns away a different buffer that now sits
        // under the same index.
        if (!bytes || !target || target != e->buffer) {
            r->m_status = 0;
        } else if (n > 0) {
            Buffer_CopyFromMemory(target, bytes, static_cast<int>(std::min<size_t>(n, 0x7FFFFFFF)), 0, e->size,
                                  e->offset, true, false, false);
        }
        MemoryManager_Free(bytes);
    }
    r->m_state = HTTP_STATE_COMPLETE;
}

// The "id" is the number AsyncSaveLoad_Start returned, by which game code matches the event to its
// call.
int32_t AsyncSaveLoad_MakeResult(HTTP_REQ_CONTEXT* request, void*, int32_t* outMap) {
    auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(request);
    *outMap = DS_MapCreateFromPairs(3, "id", static_cast<double>(r->m_id), static_cast<const char*>(nullptr), "status",
                                    static_cast<double>(r->m_status), static_cast<const char*>(nullptr), "error",
                                    static_cast<double>(r->m_error), static_cast<const char*>(nullptr));
    return 72;
}

int32_t AsyncSaveLoad_Start(bool save, AsyncSaveLoadEntry* entries, const char* group, bool fromGroup) {
    // The entries now belong to the request, so both lists are dropped without freeing; otherwise
    // Buffer_AsyncReset would free them a second time.
    g_PendingSaves = nullptr;
    g_PendingLoads = nullptr;
    auto* r = new ASYNC_SAVE_LOAD_REQ_CONTEXT(entries, group, save, fromGroup);
    return r->m_id;
}

namespace {
// The buffer of an async save or load joining the pending group, or null (with
// the message) when the group holds the other kind or there is no such buffer.
IBuffer* BufferForGroup(int32_t buffer, const void* otherKind) {
    // The caller passes the pending list of the opposite kind; anything in it means the open group
    // is already of that kind.
    if (otherKind) {
        Error_Raise("%s", "mixing async save and loads in the same group");
        return nullptr;
    }
    IBuffer* b = Buffer_Get(buffer);
    if (!b) Error_ShowAction("Illegal Buffer Index", false);
    return b;
}
}  // namespace

int32_t Buffer_SaveAsync(int32_t buffer, const char* fileName, int32_t offset, int32_t size) {
    IBuffer* b = BufferForGroup(buffer, g_PendingLoads);
    if (!b) return -1;
    // Only bytes inside the buffer are taken; a negative size means the rest of it.
    offset = std::clamp(offset, 0, b->m_Size);
    // With a 100-byte buffer, offset 90 and size 50 give 10 bytes; offset 150 is first cut to 100
    // and leaves 0.
    if (size < 0 || size > b->m_Size - offset) size = b->m_Size - offset;
    // New entries go to the front of the list, so a request works through them newest first.
    auto* e = new AsyncSaveLoadEntry{g_PendingSaves, nullptr, -1, Copy(fileName), nullptr, size, offset};
    e->data = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(size) + 1, __FILE__, __LINE__, true));
    if (size > 0) std::memcpy(e->data, b->m_pData + offset, static_cast<size_t>(size));
    g_PendingSaves = e;
    if (!g_GroupName) return AsyncSaveLoad_Start(true, g_PendingSaves, "default", false);
    return -1;
}

int32_t Buffer_LoadAsync(int32_t buffer, const char* fileName, int32_t offset, int32_t size) {
    IBuffer* b = BufferForGroup(buffer, g_PendingSaves);
    if (!b) return -1;
    g_PendingLoads = new AsyncSaveLoadEntry{g_PendingLoads, b, buffer, Copy(fileName), nullptr, size, std::max(offset, 0)};
    if (!g_GroupName) return AsyncSaveLoad_Start(false, g_PendingLoads, "default", false);
    return -1;
}

void Buffer_AsyncGroupBegin(const char* name) {
    if (g_GroupName) {
        Error_Raise("%s", "only one buffer group at a time");
        return;
    }
    // The name becomes a folder in the file path, so separators in it are refused.
    if (!name || std::strpbrk(name, " \t\r\n\\/")) {
        Error_Raise("%s", "Group name should not contain whitespace or slash characters.");
        return;
    }
    g_GroupName = Copy(name);
}

int32_t Buffer_AsyncGroupEnd() {
    if (!g_GroupName) {
        Error_Raise("%s", "no matching buffer_group_begin");
        return -1;
    }
    int32_t id = -1;
    if (g_PendingLoads) id = AsyncSaveLoad_Start(false, g_PendingLoads, g_GroupName, true);
    else if (g_PendingSaves) id = AsyncSaveLoad_Start(true, g_PendingSaves, g_GroupName, true);
    else Error_Raise("%s", "no content in group to save");
    // The group closes even when it was empty, so a new one can begin; the request already holds
    // its own copy of the name.
    MemoryManager_Free(g_GroupName);
    g_GroupName = nullptr;
    return id;
}

int32_t Buffer_AsyncGroupOption(const char* option, const char* text, double number) {
    if (!option) return 0;
    const std::string o = option;
    if (o == "subtitle") {
        g_Options.subtitle = text ? text : "";
        return 1;
    }
    if (o == "slottitle") {
        g_Options.slotTitle = text ? text : "";
        return 1;
    }
    if (o == "showdialog") {
        g_Options.showDialog = number > 0 ? 1 : 0;
        return 1;
    }
    if (o == "temprloc") {
        if (text && *text) File_AddToWhitelist(&g_AllowedWriteList, text, true);
        return 0;
    }
    if (o == "savepadindex" || o == "saveslotsize") {
        // Converting a double outside the int32 range is undefined, so such numbers become -1; NaN
        // fails both comparisons and ends there too.
        const int32_t v = number >= -2147483648.0 && number < 2147483648.0 ? static_cast<int32_t>(number) : -1;
        (o == "savepadindex" ? g_Options.savePadIndex : g_Options.saveSlotSize) = v;
        return 0;
    }
    LogConsole.Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
    return 0;
}

void Buffer_AsyncReset() {
    FreeEntries(g_PendingSaves);
    FreeEntries(g_PendingLoads);
    g_PendingSaves = g_PendingLoads = nullptr;
    MemoryManager_Free(g_GroupName);
    g_GroupName = nullptr;
    g_Options = GroupOptions();
}
