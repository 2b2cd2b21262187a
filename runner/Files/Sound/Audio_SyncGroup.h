// Sync groups: several Ogg tracks decoded on one thread and mixed sample by sample into one source,
// so layers of one piece of music stay in lockstep; each track follows its sound's gain.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "Files/Sound/Audio_OggEngine.h"

constexpr float OGG_SILENT_GAIN = 0.01f;
// The sync groups that may exist at once.
constexpr int32_t OGG_MAX_SYNC_GROUPS = 32;

// Adds `bytes` of 16-bit samples scaled by a gain ramp from `from` to `to` onto `mix`, clipping at
// plus or minus 32767.
void Ogg_MixInto(int16_t* mix, const int16_t* src, int32_t bytes, float from, float to);

class COggSyncGroup : public COggErrorSink {
public:
    COggSyncGroup() = default;
    ~COggSyncGroup() { Destroy(); }
    COggSyncGroup(const COggSyncGroup&) = delete;
    COggSyncGroup& operator=(const COggSyncGroup&) = delete;

    bool Init(int32_t g, int32_t stride, int32_t capacity);
    void Destroy();
    void Release();
    // Takes the sound as the next track; *index is the track (or the refused index).
    void AddTrack(int32_t* index, CAudioSound* sound, bool loop, float startSeconds);
    void Start();
    void Stop();
    void Pause();
    void Resume();
    bool IsPlaying();
    // Main thread: whether a track of the group plays the sound, or has not yet let go of it
    // since Drop (its record and its data must stay until then).
    bool Holds(const CAudioSound* sound);
    // Main thread: the group's tracks of the sound are closed by the group thread's next tick
    // and take no part in later starts.
    void Drop(const CAudioSound* sound);

    static int ThreadProc(CThread* thread);
    void RunTick(bool start, bool stop, bool pause, bool resume);
    void StartTracks(int32_t n, bool loop, int32_t seekMs);
    void MixTracks(int32_t n, int32_t steps, bool loop);
    int32_t DecodeAndMix(SOggChannel& track, bool loop);
    void StopAllTracks();
    void ClearBusy(SOggChannel& track);
    // The track that gives the group its format: track 0, else the first open one (null: none).
    const vorbis_info* FormatInfo() const;
    uint8_t* MixHalf(int32_t h) const { return m_pMix + (h ? OGG_BLOCK_BYTES : 0); }

    std::unique_ptr<SOggChannel[]> m_tracks;
    int32_t m_capacity = 0;
    int32_t m_trackCount = 0;
    int32_t m_groupIndex = -1;
    std::atomic<int64_t> m_queuedPosition{0};
    int64_t m_mixPosition = 0;
    std::atomic<int32_t> m_failCount{0};
    std::vector<uint8_t> m_snapshot;
    uint64_t m_ticks = 0;  // ticks whose requests the group thread has taken (under the lock)
    // The sounds dropped by the main thread and the tick count then: the thread has let go of
    // such a sound once it took a later tick's requests. The main thread's own.
    std::vector<std::pair<const CAudioSound*, uint64_t>> m_dropped;
    CThread m_thread;
    bool m_autoIndex = true;
    bool m_stopRequest = false;
    bool m_startRequest = false;
    bool m_pauseRequest = false;
    bool m_resumeRequest = false;
    bool m_loop = false;
    bool m_playing = false;
    uint8_t* m_pMix = nullptr;
    uint32_t m_buffers[2] = {0, 0};
    uint32_t m_source = 0;
    bool m_sourceMade = false;
    int32_t m_currentHalf = 0;
    int32_t m_activeTracks = 0;  // the group thread's own
    int32_t m_format = 0;
    int32_t m_rate = 44100;
    int32_t m_blockFrames = OGG_BLOCK_BYTES / 4;
};

// The engine's sync groups as game code reaches them (nothing, -1 or false with audio off or the
// older sound system in use).
int32_t Audio_CreateSyncGroup(bool loop);
void Audio_DestroySyncGroup(int32_t group);
// The track index, or -1 (a plain sound, a missing one, or one of a group not loaded).
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId);
void Audio_StartSyncGroup(int32_t group);
void Audio_StopSyncGroup(int32_t group);
void Audio_PauseSyncGroup(int32_t group);
void Audio_ResumeSyncGroup(int32_t group);
double Audio_GetSyncGroupTrackPos(int32_t group);
bool Audio_IsSyncGroupPlaying(int32_t group);
