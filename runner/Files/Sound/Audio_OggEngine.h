// The Ogg Vorbis engine: streaming threads that decode music from files beside the game and
// compressed sounds in memory into two alternating PCM blocks queued on a voice's source, the
// whole-sound decoder of decode-on-load sounds, the stream probe, and the sync groups that mix
// several tracks into one source.
#pragma once

#include <tremor/ivorbisfile.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Thread.h"

class CAudioSound;
struct CAudioVoice;
class COggThread;
class COggSyncGroup;

constexpr int32_t OGG_BLOCK_BYTES = 65536;
constexpr int32_t OGG_ERROR_TEXT = 2048;

// Where a channel's decoder reports what went wrong (a streaming thread or a sync group).
class COggErrorSink {
public:
    // Appends a formatted message (at most 255 characters) to the error text, which keeps at most
    // 2047 characters.
    void AddError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Logs `prefix` (when given) and the text verbatim, then empties it.
    void PrintErrors(const char* prefix);

    char m_errorText[OGG_ERROR_TEXT] = {};
    bool m_errorPending = false;
    bool m_quitRequested = false;
    bool m_started = false;
    CMutex* m_pMutex = nullptr;
};

// One decoding stream: a voice's channel, or a sync group's track (source -1).
struct SOggChannel {
    SOggChannel() = default;
    ~SOggChannel() { Release(); }
    SOggChannel(const SOggChannel&) = delete;
    SOggChannel& operator=(const SOggChannel&) = delete;

    // A channel of a voice's source gets its two buffers (false, and the channel never plays, when
    // OpenAL has none to give); a sync group's track (source -1) needs none.
    bool Init(int32_t source);
    void Release();
    // Opens the decoder on the sound (file or memory); false after reporting the error.
    bool Open(COggErrorSink* sink);
    void Close();
    // Decodes up to one block into the next half, looping over the end when asked; the bytes
    // decoded (0 after a read error). Does not toggle the half.
    int32_t Decode(COggErrorSink* sink, bool loop);
    int32_t FillBuffer(COggThread* thread, uint32_t buffer, bool loop);
    bool QueueFirstBlocks(COggThread* thread, uint32_t source, bool loop);
    void PlaySource(COggThread* thread, uint32_t source, bool paused);
    void Start(COggThread* thread, bool loop, int32_t seekMs, bool paused);
    void Seek(COggThread* thread, int32_t ms);
    void Update(COggThread* thread, bool loop);
    void Stop();
    uint8_t* Half(int32_t h) const { return m_pBlock + (h ? OGG_BLOCK_BYTES : 0); }

    OggVorbis_File m_decoder{};
    bool m_opened = false;  // the decoder holds a stream (ov_clear is due)
    vorbis_info* m_pInfo = nullptr;
    uint8_t* m_pBlock = nullptr;
    int32_t m_nextHalf = 0;
    uint32_t m_buffers[2] = {0, 0};
    int32_t m_source = -1;
    int32_t m_channelNumber = -1;
    CAudioSound* m_pSound = nullptr;
    uint32_t m_readPosition = 0;
    int32_t m_state = 0;  // 0 idle, 1 playing, 2 looping, 3 ended
    bool m_buffersMade = false;
    std::atomic<bool> m_busy{false};
    uint8_t m_command = 0;
    bool m_pauseWhenPlayed = false;  // a pause that found the taken play not yet sounding (under the lock)
    CAudioSound* m_pPendingSound = nullptr;
    std::atomic<int32_t> m_blocksPlayed{0};
    int32_t m_seekMs = 0;
    std::atomic<float> m_seekSeconds{0.0f};
    float m_previousGain = 1.0f;
    std::atomic<int64_t> m_lengthInSamples{INT64_MAX};  // set on the group thread, shown by the debug panel
    std::atomic<int32_t> m_decodeCount{0};              // blocks decoded (sync groups count what they skip)
};

enum : uint8_t {
    OGG_CMD_PLAY = 1,
    OGG_CMD_LOOP = 2,
    OGG_CMD_PAUSE_BEFORE_START = 4,
    OGG_CMD_STOP = 8,
    OGG_CMD_SEEK = 16,
};

// Seconds of a seek as the decoder's milliseconds: 0 for none, a negative or not-a-number value,
// at most INT32_MAX.
int32_t Ogg_SecondsToMs(float seconds);

// Writes a play command onto a channel record (the caller holds the lock).
void Ogg_WritePlayCommand(SOggChannel& c, CAudioSound* sound, bool loop, float startSeconds);

// One streaming thread and the channels it serves (channel t + k x stride).
class COggThread : public COggErrorSink {
public:
    COggThread() = default;
    ~COggThread() { Stop(); }
    bool Init(int32_t t, int32_t stride, int32_t count);
    void Stop();
    void Release();
    void CommandPlay(int32_t slot, CAudioSound* sound, bool loop, float startSeconds);
    void CommandStop(int32_t slot);
    void CommandSeek(int32_t slot, float seconds);
    void SetPauseBeforeStart(int32_t slot, bool on);
    bool Paused(int32_t slot);
    void ClearBusy(SOggChannel& c);
    void RunTick();
    static int ThreadProc(CThread* thread);

    std::unique_ptr<SOggChannel[]> m_channels;
    int32_t m_channelCount = 0;
    int32_t m_threadIndex = -1;
    std::vector<uint8_t> m_snapshot;
    CThread m_thread;
};

class COggAudio {
public:
    void Init(int32_t threadCount, int32_t channelCount);
    int32_t PlaySound(int32_t channel, CAudioSound* sound, bool loop, float startSeconds, int32_t group);
    void StopSound(int32_t channel);
    void SetTrackPosition(int32_t channel, float seconds);
    void PauseSound(int32_t channel);
    void ResumeSound(int32_t channel);
    // Paused, or a pause that waits for the channel's source to sound (see SetPauseBeforeStart).
    bool Paused(int32_t channel);
    SOggChannel* GetChannel(int32_t channel, int32_t group);
    COggThread* GetThread(int32_t channel, int32_t* slot);
    void Tick(CAudioVoice** voices, int32_t count);
    void ReadStreamInfo(CAudioSound* sound);
    void Shutdown();

    int32_t CreateSyncGroup(bool loop);
    void DestroySyncGroup(int32_t g);
    void StartSyncGroup(int32_t g);
    void StopSyncGroup(int32_t g);
    void PauseSyncGroup(int32_t g);
    void ResumeSyncGroup(int32_t g);
    bool IsSyncGroupPlaying(int32_t g);
    float GetSyncGroupTrackPos(int32_t g);
    void SetSyncGroupDebug(int32_t g) { m_debugSyncGroup = g; }
    void DrawSyncGroupDebug();
    COggSyncGroup* SyncGroup(int32_t g);
    // Whether a sync group plays the sound or has not yet let go of it (COggSyncGroup::Holds).
    bool SyncGroupsHold(const CAudioSound* sound);
    // Every sync group's tracks of the sound are closed (COggSyncGroup::Drop).
    void DropFromSyncGroups(const CAudioSound* sound);

    std::vector<COggThread*> m_threads;
    std::vector<COggSyncGroup*> m_syncGroups;
    int32_t m_threadCount = 0;
    int32_t m_channelCount = 0;
    int32_t m_debugSyncGroup = 0;
};

extern COggAudio g_OggAudio;

uint32_t DecompressOgg(CAudioSound* sound);

// The memory data source of compressed sounds (the channel is the data-source pointer).
size_t OggMemory_Read(void* dst, size_t size, size_t count, void* channel);
int OggMemory_Seek(void* channel, ogg_int64_t offset, int whence);
int OggMemory_Close(void* channel);
long OggMemory_Tell(void* channel);

// Fills the voices' Ogg entry points with this engine.
void Audio_OggInstall();
