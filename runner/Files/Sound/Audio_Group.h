// Audio groups: sounds whose data is kept in "audiogroup%d.dat" beside the game until game code
// asks for it; a group file is read on request, its sounds prepared on a worker thread, and the
// group given back once none of its sounds plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CAudioSound;
class CThread;

enum AudioGroupState : int32_t {
    AUDIO_GROUP_UNLOADED = 0,
    AUDIO_GROUP_LOADING = 1,
    AUDIO_GROUP_LOADED = 2,
    AUDIO_GROUP_UNLOADING = 3,
};

// What the loader thread made of the group file.
enum AudioGroupLoadResult : int32_t {
    AUDIO_GROUP_LOAD_OK = 0,
    AUDIO_GROUP_LOAD_UNREADABLE = 1,
    AUDIO_GROUP_LOAD_FORMAT = 2,
};

class CAudioGroup {
public:
    explicit CAudioGroup(int32_t index) : m_index(index) {}
    ~CAudioGroup();
    CAudioGroup(const CAudioGroup&) = delete;
    CAudioGroup& operator=(const CAudioGroup&) = delete;

    // Logs "Audio group %d -> %s\n" when the state changes.
    void SetState(int32_t state);
    void SetName(const char* name);
    // 100 when loaded, the percentage prepared while loading, else 0.
    int32_t GetProgress() const;
    // One more sound prepared (the loader thread).
    void StepProgress();
    // The group file's bytes and the sounds' pointers into them are given up.
    void FreeFileData();

    int32_t m_state = AUDIO_GROUP_UNLOADED;
    int32_t m_index;
    int32_t m_soundCount = 0;
    int32_t m_soundsListed = 0;
    int32_t m_soundsPrepared = 0;
    int32_t m_progress = 0;
    // The group file, read by the loader thread; the main thread touches it only once the tick
    // has seen the thread end.
    uint8_t* m_pFileData = nullptr;
    size_t m_fileSize = 0;
    std::string m_path;
    int32_t m_loadResult = AUDIO_GROUP_LOAD_OK;
    char* m_pName = nullptr;
    CThread* m_pLoader = nullptr;
    std::vector<CAudioSound*> m_sounds;
};

class CAudioGroupManager {
public:
    void Create(int32_t count);
    // Counts each group's sounds and fills the groups' sound lists in sound order.
    void AssignSounds();
    bool LoadGroup(int32_t index);
    bool UnloadGroup(int32_t index);
    bool IsLoaded(int32_t index) const;
    double GetLoadProgress(int32_t index) const;
    const char* GetName(int32_t index) const;
    // The per-frame pass: finished loads become loaded (event 72), silent unloads unloaded.
    void Tick();
    // Waits for the loader threads, then frees every group.
    void Free();
    int32_t Count() const { return static_cast<int32_t>(m_groups.size()); }
    CAudioGroup* Get(int32_t index) const;

private:
    std::vector<CAudioGroup*> m_groups;
};

extern CAudioGroupManager g_AudioGroups;

// AGRP: the group records, named from their entries. Entries outside the data file end the load
// as a corrupt file.
bool AudioGroup_Load(uint64_t chunk, uint64_t size);
// Prepares every sound of the group (the loader thread's work).
void Audio_PrepareGroup(int32_t group);

void Audio_SetGroupGain(int32_t group, double gain, int32_t ms);
// Soft-stops every active voice of the group's sounds.
void Audio_StopGroup(int32_t group);
// True when no active voice plays a sound of the group.
bool Audio_IsGroupSilent(int32_t group);
