// Audio groups: the AGRP records, loading a group file on a worker thread, its progress and the
// loaded event, unloading once the group is silent, and the group-wide gain and stop.
#include "Files/Sound/Audio_Group.h"

#include <AL/al.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Base/Form_Image.h"
#include "Files/IO/Async_Requests.h"
#include "Files/IO/LoadSave.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Platform/MemoryManager.h"
#include "Platform/Thread.h"

// Sounds whose data sits in separate group files are loaded on request and given back here.
// AudioGroup_Load creates the groups from the records and AssignSounds deals the sound table out
// to them, which must come before LoadGroup, as a group without sounds is refused. LoadGroup
// checks the head of the file and starts a thread that reads, checks and prepares the rest; Tick
// later joins that thread, marks the group loaded and posts the event. UnloadGroup only stops the
// sounds, and Tick frees the data once nothing uses it. Group 0 counts as loaded from the start
// and is never loaded, unloaded or ticked.
CAudioGroupManager g_AudioGroups;

namespace {

constexpr int32_t EV_ASYNC_SAVE_LOAD = 72;

const char* StateName(int32_t state) {
    switch (state) {
        case AUDIO_GROUP_LOADING: return "Loading...";
        case AUDIO_GROUP_LOADED: return "Loaded";
        case AUDIO_GROUP_UNLOADING: return "Unloading...";
        default: return "Unloaded";
    }
}

// Reads the group file, checks it again (it may have changed since the load was asked for),
// points the group's sounds at their data and prepares them.
int AudioGroup_LoaderThread(CThread* thread) {
    auto* g = static_cast<CAudioGroup*>(thread->m_userData);
    size_t size = 0;
    auto* bytes = static_cast<uint8_t*>(LoadSave_ReadWholeFile(g->m_path.c_str(), &size));
    if (!bytes) {
        g->m_loadResult = AUDIO_GROUP_LOAD_UNREADABLE;
        return 0;
    }
    if (!Audio_GroupWAVs(bytes, size, g->m_index)) {
        MemoryManager_Free(bytes);
        g->m_loadResult = AUDIO_GROUP_LOAD_FORMAT;
        return 0;
    }
    // From here the group owns the bytes, and FreeFileData gives them back; the failure path above
    // has to free them itself.
    g->m_pFileData = bytes;
    g->m_fileSize = size;
    Audio_PrepareGroup(g->m_index);
    return 0;
}

// The first 16 bytes of the file and, when they hold a chunk size, its entry table; false when
// the file is not a readable regular file.
bool ReadGroupHead(const std::string& path, std::vector<uint8_t>* head, uint64_t* fileSize) {
    if (!LoadSave_FileOpens(path.c_str())) return false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        *fileSize = static_cast<uint64_t>(size);
        // Twenty bytes reach to the end of the four-byte entry count at offset 16. A shorter file
        // is returned as it is, without a table.
        head->resize(static_cast<size_t>(std::min<long>(size, 20)));
        ok = std::fread(head->data(), 1, head->size(), f) == head->size();
        if (ok && head->size() == 20) {
            uint32_t count = 0;
            std::memcpy(&count, head->data() + 16, 4);
            // A count whose table runs past the file is refused by the check; nothing more is read.
            const uint64_t table = 4ull * count;
            // The table is sized in 64 bits, so a huge count cannot wrap round to a small one.
            // With a count of 3 the table takes 12 bytes and the head grows to 32, provided the
            // file is at least that long.
            if (20 + table <= *fileSize) {
                head->resize(static_cast<size_t>(20 + table));
                ok = std::fread(head->data() + 20, 1, static_cast<size_t>(table), f) == table;
            }
        }
    }
    std::fclose(f);
    return ok;
}

// The data-file sound of a voice's sound id, when it belongs to `group`.
bool VoiceInGroup(const CAudioVoice* v, int32_t group) {
    // Ids outside the sound table belong to no group, so their voices are neither stopped with a
    // group nor able to delay its unloading.
    if (!v->active || v->soundId < 0 || v->soundId >= Audio_GetSoundCount()) return false;
    const CAudioSound* s = Audio_GetSound(v->soundId);
    return s && s->m_group == group;
}

// Whether a sync group still reads a sound of the group.
bool HeldBySyncGroup(const CAudioGroup* g) {
    // Until the Ogg engine has filled in this entry point, nothing is held.
    if (!g_AudioOgg.syncGroupsHold) return false;
    return std::any_of(g->m_sounds.begin(), g->m_sounds.end(),
                       [](const CAudioSound* s) { return g_AudioOgg.syncGroupsHold(s); });
}

}  // namespace

CAudioGroup::~CAudioGroup() {
    // The loader goes first because its thread still uses m_sounds and the file data released
    // below.
    delete m_pLoader;  // waits for a load still running
    FreeFileData();
    std::free(m_pName);
}

void CAudioGroup::SetState(int32_t state) {
    if (state == m_state) return;
    m_state = state;
    LogConsole.Output("Audio group %d -> %s\n", m_index, StateName(state));
}

// Keeps its own copy of the name; null leaves the group unnamed, which GetName reports as
// "<undefined>".
void CAudioGroup::SetName(const char* name) {
    std::free(m_pName);
    m_pName = nullptr;
    if (!name) return;
    const size_t n = std::strlen(name) + 1;
    m_pName = static_cast<char*>(std::malloc(n));
    std::memcpy(m_pName, name, n);
}

int32_t CAudioGroup::GetProgress() const {
    if (m_state == AUDIO_GROUP_LOADED) return 100;
    if (m_state != AUDIO_GROUP_LOADING || !m_pLoader) return 0;
    // The loader thread updates the count in StepProgress under this same mutex.
    m_pLoader->m_pMutex->Lock();
    const int32_t progress = m_progress;
    m_pLoader->m_pMutex->Unlock();
    return progress;
}

void CAudioGroup::StepProgress() {
    m_pLoader->m_pMutex->Lock();
    ++m_soundsPrepared;
    // Integer division rounds down: with three sounds the steps are 33, 66 and 100, so 100 appears
    // only after the last one.
    m_progress = m_soundCount > 0 ? m_soundsPrepared * 100 / m_soundCount : 100;
    m_pLoader->m_pMutex->Unlock();
}

void CAudioGroup::FreeFileData() {
    // The pointers into the block are cleared before it is freed. The destructor comes through
    // here too, so the listed sounds must still exist when a group is deleted.
    for (CAudioSound* s : m_sounds) {
        s->m_pChunkData = nullptr;
        s->m_pOggData = nullptr;
        s->m_oggLength = 0;
    }
    MemoryManager_Free(m_pFileData);
    m_pFileData = nullptr;
    m_fileSize = 0;
}

void CAudioGroupManager::Create(int32_t count) {
    Free();
    m_groups.reserve(static_cast<size_t>(count));
    // A group's position in the vector is its m_index, which Get relies on.
    for (int32_t i = 0; i < count; ++i) m_groups.push_back(new CAudioGroup(i));
}

CAudioGroup* CAudioGroupManager::Get(int32_t index) const {
    return index >= 0 && index < Count() ? m_groups[static_cast<size_t>(index)] : nullptr;
}

// Must not run while a loader thread is working, since that thread walks m_sounds. Empty table
// slots and sounds with a group number out of range are left out of every list.
void CAudioGroupManager::AssignSounds() {
    if (m_groups.empty()) return;
    std::vector<CAudioSound*>& sounds = Audio_SoundTable();
    for (CAudioGroup* g : m_groups) {
        g->m_soundCount = 0;
        g->m_soundsListed = 0;
        g->m_sounds.clear();
    }
    // Counting first lets each list reserve its exact size before the second pass fills it.
    for (CAudioSound* s : sounds)
        if (CAudioGroup* g = s ? Get(s->m_group) : nullptr) ++g->m_soundCount;
    for (CAudioGroup* g : m_groups) g->m_sounds.reserve(static_cast<size_t>(g->m_soundCount));
    for (CAudioSound* s : sounds) {
        if (CAudioGroup* g = s ? Get(s->m_group) : nullptr) {
            g->m_sounds.push_back(s);
            ++g->m_soundsListed;
        }
    }
}

// True means that the load has started, not that it is done; Tick reports the end. A group that is
// loading, loaded or still unloading is refused.
bool CAudioGroupManager::LoadGroup(int32_t index) {
    if (index <= 0 || index >= Count()) return false;
    CAudioGroup* g = Get(index);
    if (!g || g->m_soundCount <= 0 || g->m_state != AUDIO_GROUP_UNLOADED) return false;
    char name[129];
    std::snprintf(name, sizeof name, "audiogroup%d.dat", index);
    const std::string path = LoadSave_BundlePath(name);
    // Only the header and the entry table are read here; the loader thread reads the file whole
    // and checks every entry before its data is used.
    std::vector<uint8_t> head;
    uint64_t fileSize = 0;
    if (path.empty() || !ReadGroupHead(path, &head, &fileSize)) {
        LogConsole.Output("Failed to load %s\n", name);
        return false;
    }
    if (!Audio_GroupTableFits(head.data(), head.size(), fileSize, index)) {
        LogConsole.Output("Format error loading %s\n", name);
        return false;
    }
    // Everything the thread reads or updates is set before Start, while no thread of this group is
    // running.
    g->m_path = path;
    g->m_loadResult = AUDIO_GROUP_LOAD_OK;
    g->SetState(AUDIO_GROUP_LOADING);
    g->m_soundsPrepared = 0;
    g->m_progress = 0;
    // The thread object is kept after a load and started again for the next one.
    if (!g->m_pLoader) g->m_pLoader = new CThread();
    if (!g->m_pLoader->Start(AudioGroup_LoaderThread, g)) {
        LogConsole.Output("Failed to load %s\n", name);
        // Back to unloaded, so that a later request is accepted.
        g->SetState(AUDIO_GROUP_UNLOADED);
        return false;
    }
    return true;
}

// Refuses a group that is still loading. The data stays in memory here, because voices that are
// being stopped may go on reading it until Tick finds the group silent.
bool CAudioGroupManager::UnloadGroup(int32_t index) {
    if (index <= 0 || index >= Count()) return false;
    CAudioGroup* g = Get(index);
    if (!g || g->m_state != AUDIO_GROUP_LOADED) return false;
    g->SetState(AUDIO_GROUP_UNLOADING);
    Audio_StopGroup(index);
    // Sync groups decode the group's data on their own threads: their tracks of it close too.
    if (g_AudioOgg.dropFromSyncGroups)
        for (CAudioSound* s : g->m_sounds) g_AudioOgg.dropFromSyncGroups(s);
    return true;
}

bool CAudioGroupManager::IsLoaded(int32_t index) const {
    if (index == 0) return true;
    const CAudioGroup* g = Get(index);
    return g && g->m_state == AUDIO_GROUP_LOADED;
}

double CAudioGroupManager::GetLoadProgress(int32_t index) const {
    if (index == 0) return 100;
    const CAudioGroup* g = Get(index);
    return g ? g->GetProgress() : 0;
}

const char* CAudioGroupManager::GetName(int32_t index) const {
    const CAudioGroup* g = Get(index);
    return g && g->m_pName ? g->m_pName : "<undefined>";
}

void CAudioGroupManager::Tick() {
    for (int32_t i = 1; i < Count(); ++i) {
        CAudioGroup* g = m_groups[static_cast<size_t>(i)];
        if (g->m_state == AUDIO_GROUP_UNLOADING) {
            // Asked again on each tick until both the voices and the sync groups have let go.
            if (!Audio_IsGroupSilent(i) || HeldBySyncGroup(g)) continue;
            for (CAudioSound* s : g->m_sounds) s->ReleaseBuffer();
            g->FreeFileData();
            // Set last: LoadGroup accepts only an unloaded group, so a new load cannot begin
            // before the old data is gone.
            g->SetState(AUDIO_GROUP_UNLOADED);
        } else if (g->m_state == AUDIO_GROUP_LOADING && g->m_pLoader && !g->m_pLoader->IsRunning()) {
            // The thread has already ended, so this hardly waits; after it, the thread's results
            // can be read without a lock.
            g->m_pLoader->Join();
            if (g->m_loadResult != AUDIO_GROUP_LOAD_OK) {
                // The file changed between the request and the thread's read.
                LogConsole.Output(g->m_loadResult == AUDIO_GROUP_LOAD_FORMAT ? "Format error loading audiogroup%d.dat\n"
                                                                             : "Failed to load audiogroup%d.dat\n",
                                  i);
                g->SetState(AUDIO_GROUP_UNLOADED);
                continue;
            }
            // Comes before the event, so that code handling it finds the group loaded.
            g->SetState(AUDIO_GROUP_LOADED);
            // A typed null, because a bare 0 or NULL may travel through variable arguments as an
            // integer instead of a pointer; for the same reason the index is turned into a double
            // by hand.
            const char* none = nullptr;
            Async_PostEvent(DS_MapCreateFromPairs(2, "type", 0.0, "audiogroup_load", "group_id", double(i), none),
                            EV_ASYNC_SAVE_LOAD);
        }
    }
}

void CAudioGroupManager::Free() {
    for (CAudioGroup* g : m_groups) delete g;
    m_groups.clear();
}

bool AudioGroup_Load(uint64_t chunk, uint64_t size) {
    LogConsole.Output("AudioGroup_Load()\n");
    const CFormTable table = Form_Table(chunk, size, "audio group");
    const uint32_t count = table.Count();
    if (count == 0) return true;
    g_AudioGroups.Create(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        // An entry is its group's name reference, read through the checked image reads.
        const uint32_t entry = table.Offset(i);
        // A zero entry leaves the group unnamed but keeps its index, so the later groups do not
        // shift.
        if (entry != 0) g_AudioGroups.Get(static_cast<int32_t>(i))->SetName(Form_String(Form_U32(entry)));
    }
    return true;
}

void Audio_PrepareGroup(int32_t group) {
    CAudioGroup* g = g_AudioGroups.Get(group);
    if (!g) return;
    for (CAudioSound* s : g->m_sounds) {
        // Each sound is counted after it is prepared, so the progress never runs ahead of the
        // work. StepProgress locks the loader's mutex, so the group must already have its
        // m_pLoader.
        s->Prepare(group);
        g->StepProgress();
    }
}

int32_t Audio_GroupCount() { return g_AudioGroups.Count(); }
bool Audio_GroupIsLoaded(int32_t group) { return g_AudioGroups.IsLoaded(group); }

// The group stores no gain of its own: the request is handed to each sound that belongs to it at
// this moment, and a value that is not finite changes none.
void Audio_SetGroupGain(int32_t group, double gain, int32_t ms) {
    if (!Audio_AreFinite("a group gain", {gain})) return;
    const int32_t count = Audio_GetSoundCount();
    for (int32_t id = 0; id < count; ++id) {
        const CAudioSound* s = Audio_GetSound(id);
        if (s && s->m_group == group) Audio_SetGain(id, gain, ms);
    }
}

void Audio_StopGroup(int32_t group) {
    for (int32_t i = 0; i < Audio_GetVoiceCount(); ++i) {
        CAudioVoice* v = Audio_GetVoice(i);
        if (VoiceInGroup(v, group)) Audio_StopVoice(v, false);
    }
}

// Uses the same test as Audio_StopGroup, so a stopped voice still counts until it is no longer
// active.
bool Audio_IsGroupSilent(int32_t group) {
    for (int32_t i = 0; i < Audio_GetVoiceCount(); ++i)
        if (VoiceInGroup(Audio_GetVoice(i), group)) return false;
    return true;
}
