// Buffer sounds, play queues and streams: their records in the run-time tables, their OpenAL
// buffers, queueing and the finished-buffer events.
#include "Files/Sound/Audio_Queue.h"

#include <AL/al.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/Async_Requests.h"
#include "Files/IO/LoadSave.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Value/Code_Error.h"

namespace {

constexpr int32_t EV_ASYNC_AUDIO_PLAYBACK = 74;
constexpr int32_t RATE_MIN = 1000;
constexpr int32_t RATE_MAX = 48000;
constexpr float QUEUE_PRIORITY = 10.0f;
constexpr float QUEUE_MAX_DISTANCE = 100000.0f;

// OpenAL buffer -> buffer-sound slot, for the buffers a queue hands back.
std::unordered_map<uint32_t, int32_t> g_SlotOfBuffer;
// Destroyed streams whose voices may still be on an Ogg channel, or which a sync group plays.
std::vector<std::pair<int32_t, CAudioSound*>> g_DestroyedStreams;

// In this part of the engine only Audio_QueueSound asks this; creating and freeing sounds, queues
// and streams goes ahead without it.
bool Usable() { return !Audio_IsOff() && Audio_IsNewSystem(); }

// The text must not be null. The copy comes from malloc, so whoever owns it must release it with
// free, not delete.
char* CopyText(const char* text) {
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

// The first empty slot of the table, else one past its end after growing by `growth`.
int32_t FreeSlot(std::vector<CAudioSound*>& table, size_t growth) {
    // Empty slots are reused lowest first, so the id of a freed sound can come back for a new one.
    // With 16 slots all taken and a growth of 16, the table grows to 32 and the answer is slot 16.
    auto it = std::find(table.begin(), table.end(), nullptr);
    if (it != table.end()) return static_cast<int32_t>(it - table.begin());
    const size_t slot = table.size();
    table.resize(slot + growth, nullptr);
    return static_cast<int32_t>(slot);
}

// A new sound in the first free slot of the table (grown by `growth` when full); its slot.
int32_t AddSound(std::vector<CAudioSound*>& table, size_t growth, CAudioSound*& sound) {
    const int32_t slot = FreeSlot(table, growth);
    sound = new CAudioSound();
    table[static_cast<size_t>(slot)] = sound;
    return slot;
}

// The index is 64 bits wide because callers subtract a table's base from an id they were handed,
// and that difference could overflow in 32 bits. A slot out of range and an empty slot both give
// null.
CAudioSound* Slot(std::vector<CAudioSound*>& table, int64_t index) {
    return index >= 0 && index < static_cast<int64_t>(table.size()) ? table[static_cast<size_t>(index)] : nullptr;
}

// Any channel setting but stereo, audio_3d included, uses a mono format, since OpenAL positions
// only mono buffers in space. Any format but U8 is taken as 16-bit, so callers must have passed
// ValidFormat first.
ALenum ALFormat(int32_t format, int32_t channels) {
    const bool stereo = channels == AUDIO_STEREO;
    if (format == AUDIO_BUFFER_U8) return stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
    return stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}

bool ValidChannels(int32_t channels) { return channels >= AUDIO_MONO && channels <= AUDIO_3D; }
bool ValidFormat(int32_t format) { return format == AUDIO_BUFFER_U8 || format == AUDIO_BUFFER_S16; }

// Matches on the sound id, not on the record, so it must run while the id still belongs to the
// sound being freed.
void StopVoicesOf(int32_t soundId) {
    for (int32_t i = 0; i < Audio_GetVoiceCount(); ++i) {
        CAudioVoice* v = Audio_GetVoice(i);
        if (v->active && v->soundId == soundId) Audio_StopVoice(v, true);
    }
}

bool AnyVoiceOf(int32_t soundId) {
    for (int32_t i = 0; i < Audio_GetVoiceCount(); ++i) {
        const CAudioVoice* v = Audio_GetVoice(i);
        if (v->active && v->soundId == soundId) return true;
    }
    return false;
}

// Each entry is a key, a number and a string; the null string marks the value as numeric. A
// bufferIndex of -1 means the finished OpenAL buffer had no buffer sound on record.
void PostQueueEvent(int32_t queueId, int32_t bufferIndex, bool shutdown) {
    const char* none = nullptr;
    Async_PostEvent(DS_MapCreateFromPairs(3, "queue_id", double(queueId), none, "buffer_id", double(bufferIndex), none,
                                          "queue_shutdown", shutdown ? 1.0 : 0.0, none),
                    EV_ASYNC_AUDIO_PLAYBACK);
}

// Unqueues every processed buffer of the voice's source: its buffer sound is freed and, for a
// play queue's voice, an event posted.
void UnqueueProcessed(CAudioVoice* v, int32_t queueId, bool shutdown) {
    // The count is read once, so a buffer that finishes during the loop waits for the next call.
    // Unqueueing hands buffers back oldest first, which keeps the events in the order of queueing.
    const ALuint source = Audio_GetSource(v->sourceSlot);
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        int32_t bufferIndex = -1;
        auto it = g_SlotOfBuffer.find(buffer);
        if (it != g_SlotOfBuffer.end()) {
            // The id is worked out before the free because Audio_FreeBufferSound erases this map
            // entry and so invalidates the iterator. For the same reason the buffer index is read
            // first: the record is deleted by that call.
            const int32_t id = AUDIO_BUFFER_SOUND_BASE + it->second;
            if (CAudioSound* bs = Audio_GetSound(id)) bufferIndex = bs->m_bufferIndex;
            Audio_FreeBufferSound(id);
        }
        if (Audio_IsQueueId(v->soundId)) PostQueueEvent(queueId, bufferIndex, shutdown);
    }
}

}  // namespace

// Returns the new sound's id, or -1 when the input is refused. OpenAL takes its own copy of the
// bytes, so later writes to the source buffer do not change the sound.
int32_t Audio_CreateBufferSound(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels) {
    if (!ValidFormat(format)) {
        Error_Show("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    IBuffer* source = Buffer_Get(buffer);
    if (!source) {
        LogConsole.Output("audio_create_buffer_sound: Invalid buffer id: %d\n", buffer);
        return -1;
    }
    if (source->m_Size <= 0 || !source->GetData()) {
        LogConsole.Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", buffer);
        return -1;
    }
    // A rate outside the range is clamped rather than refused, so data recorded at 96000 is played
    // as 48000, at half speed.
    rate = std::clamp(rate, RATE_MIN, RATE_MAX);
    if (!ValidChannels(channels)) {
        Error_Show("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d", false);
        return -1;
    }
    if (offset < 0) offset = 0;
    // Length 0 takes the rest of the buffer; a negative length or a range past the end is refused.
    const int64_t bytes = length == 0 ? int64_t(source->m_Size) - offset : length;
    // The sum is made in 64 bits so that a large offset and length cannot wrap past the test. For
    // a buffer of 1000 bytes, offset 200 with length 0 gives 800 bytes, while offset 1000 with
    // length 0 gives none and is refused.
    if (bytes <= 0 || int64_t(offset) + bytes > source->m_Size) {
        LogConsole.Output(
            "audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d", offset,
            length);
        return -1;
    }
    // The slot is taken only after every check has passed, so a refused call leaves no half-made
    // record in the table.
    CAudioSound* s = nullptr;
    const int32_t slot = AddSound(Audio_BufferSoundTable(), 16, s);

    ALuint al = 0;
    alGenBuffers(1, &al);
    Audio_CheckALError("Audio_CreateBufferSound(1)");
    alBufferData(al, ALFormat(format, channels), static_cast<const uint8_t*>(source->GetData()) + offset,
                 static_cast<ALsizei>(bytes), rate);
    Audio_CheckALError("Audio_CreateBufferSound(2)");

    const int32_t frameChannels = channels == AUDIO_STEREO ? 2 : 1;
    const int32_t bytesPerSample = format == AUDIO_BUFFER_S16 ? 2 : 1;
    s->m_buffer = al;
    s->m_channels = frameChannels;
    s->m_sampleRate = rate;
    // Seconds are bytes over bytes per second: 96000 bytes of 16-bit stereo at 48000 are 96000 /
    // (48000 x 2 x 2) = 0.5.
    s->m_length = static_cast<float>(double(bytes) / (double(rate) * bytesPerSample * frameChannels));
    s->m_bufferIndex = buffer;
    // This use is given back in Audio_FreeBufferSound, one for each buffer sound made from the
    // buffer.
    ++source->m_UseCount;
    g_SlotOfBuffer[al] = slot;
    return AUDIO_BUFFER_SOUND_BASE + slot;
}

bool Audio_FreeBufferSound(int32_t id) {
    std::vector<CAudioSound*>& table = Audio_BufferSoundTable();
    const int64_t slot = int64_t(id) - AUDIO_BUFFER_SOUND_BASE;
    CAudioSound* s = Slot(table, slot);
    if (!s) return false;
    // Voices are stopped before the record goes, so that none stays active on a deleted sound.
    StopVoicesOf(id);
    // The source buffer may be gone by now, and the count is kept from dropping below zero.
    if (IBuffer* b = Buffer_Get(s->m_bufferIndex); b && b->m_UseCount > 0) --b->m_UseCount;
    // Erased while the record still holds the OpenAL name. Names can be reused, and a stale entry
    // would lead a later finished buffer to the wrong slot.
    g_SlotOfBuffer.erase(s->m_buffer);
    s->Release();
    delete s;
    table[static_cast<size_t>(slot)] = nullptr;
    return true;
}

// A play queue holds no samples itself. Its rate, format and channels are stored here and applied
// to every piece that Audio_QueueSound adds, so all buffers on the queue's source share one
// format.
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels) {
    if (!ValidChannels(channels)) {
        Error_Show("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d", false);
        return -1;
    }
    rate = std::clamp(rate, RATE_MIN, RATE_MAX);
    if (!ValidFormat(format)) {
        Error_Show("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)", false);
        return -1;
    }
    CAudioSound* q = nullptr;
    const int32_t slot = AddSound(Audio_QueueTable(), 1, q);
    q->m_buffer = 0;  // channels 1 and length 0 are a new sound's own
    q->m_sampleRate = rate;
    q->m_queueFormat = format;
    q->m_queueChannels = channels;
    q->m_isPlayQueue = true;
    const int32_t id = AUDIO_QUEUE_BASE + slot;
    LogConsole.Output("create queue %d\n", id);
    return id;
}

// Does not look at the active flag: a voice counts as the queue's as long as it carries the
// queue's id and has no stop pending.
CAudioVoice* Audio_FindQueueVoice(int32_t queueId) {
    for (int32_t i = 0; i < Audio_GetVoiceCount(); ++i) {
        CAudioVoice* v = Audio_GetVoice(i);
        if (v->soundId == queueId && v->stopPending == 0) return v;
    }
    return nullptr;
}

// Appends one piece of a buffer to the queue and returns the id of the voice that carries it, or
// -1. The source is not started here.
int32_t Audio_QueueSound(int32_t queueId, int32_t buffer, int32_t offset, int32_t length) {
    if (!Usable()) return -1;
    CAudioSound* q = Audio_IsQueueId(queueId) ? Audio_GetSound(queueId) : nullptr;
    if (!q) {
        LogConsole.Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
        return -1;
    }
    const int32_t bufferSound =
        Audio_CreateBufferSound(buffer, q->m_queueFormat, q->m_sampleRate, offset, length, q->m_queueChannels);
    CAudioSound* bs = Audio_GetSound(bufferSound);
    // A failed creation returns -1, which lies below the base and is caught here before any voice
    // is taken.
    if (!bs || bufferSound < AUDIO_BUFFER_SOUND_BASE) {
        LogConsole.Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", bufferSound);
        return -1;
    }
    // The queue's voice: the one it has, unless another sound has taken that voice over since.
    CAudioVoice* v = Audio_FindQueueVoice(queueId);
    if (!v) {
        v = Audio_AllocVoice(queueId, QUEUE_PRIORITY);
        if (!v) {
            // Without a voice nothing would ever hand this buffer back, so it is freed at once,
            // which also gives back the use of the source buffer.
            Audio_FreeBufferSound(bufferSound);
            return -1;
        }
        v->voiceId = Audio_TakeVoiceId();
        v->soundId = queueId;
        v->gain = 1.0f;
        v->fadeTicks = 0;
        v->listenerMask = Audio_GetDefaultListenerMask();
        v->loop = false;
        v->priority = QUEUE_PRIORITY;
        const ALuint source = Audio_GetSource(v->sourceSlot);
        alSourcef(source, AL_MAX_DISTANCE, QUEUE_MAX_DISTANCE);
        alSourcef(source, AL_GAIN, q->m_gain);
        alSourcef(source, AL_PITCH, q->m_pitch);
        // A position of zero relative to the listener keeps the queue centred and undimmed by
        // distance wherever the listener moves.
        alSourcei(source, AL_SOURCE_RELATIVE, 1);
        alSource3f(source, AL_POSITION, 0, 0, 0);
        alSource3f(source, AL_VELOCITY, 0, 0, 0);
    }
    q->m_pQueueVoice = v;
    const ALuint source = Audio_GetSource(v->sourceSlot);
    if (bs->m_buffer != 0 && bs->m_buffer != 0xFFFFFFFFu) {
        // Clears any error left by earlier calls, so that the test below reports only the
        // queueing.
        alGetError();
        alSourceQueueBuffers(source, 1, &bs->m_buffer);
        if (alGetError() != AL_NO_ERROR) LogConsole.Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
        // A looping source would replay its queue and never mark a buffer processed, so no buffer
        // would be unqueued and no event posted.
        alSourcei(source, AL_LOOPING, 0);
    }
    if (alGetError() != AL_NO_ERROR)
        LogConsole.Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
    return v->voiceId;
}

// Handles only what has finished by now, so it has to be called again and again while the queue
// plays. A null voice is ignored.
void Audio_ProcessQueueBuffers(CAudioVoice* v, int32_t queueId, bool shutdown) {
    if (!v) return;
    UnqueueProcessed(v, queueId, shutdown);
}

bool Audio_FreePlayQueue(int32_t queueId) {
    std::vector<CAudioSound*>& table = Audio_QueueTable();
    const int64_t slot = int64_t(queueId) - AUDIO_QUEUE_BASE;
    CAudioSound* q = Slot(table, slot);
    if (!q) return false;
    if (CAudioVoice* v = Audio_FindQueueVoice(queueId)) {
        // Playing and stopping the source marks every queued buffer processed; it is muted first
        // so that none of them is heard.
        const ALuint source = Audio_GetSource(v->sourceSlot);
        alSourcef(source, AL_GAIN, 0.0f);
        alSourcePlay(source);
        alSourceStop(source);
        // Must come before the voice is stopped and loses the queue's id, since the events are
        // posted only while the voice carries one. Here they report the shutdown.
        UnqueueProcessed(v, queueId, true);
        Audio_StopVoice(v, true);
        // Queue slots are reused, so a later queue can get this same id, and Audio_FindQueueVoice
        // would then match the old voice.
        v->soundId = -1;  // no longer the queue's
    }
    q->Release();
    delete q;
    table[static_cast<size_t>(slot)] = nullptr;
    return true;
}

int32_t Audio_CreateStream(const char* fileName) {
    char path[2048];
    bool found = false;
    // A file in the save area wins over one of the same name in the bundle. If it exists but its
    // path cannot be made, the bundle is not tried.
    if (fileName && LoadSave_SaveFileExists(fileName)) found = LoadSave_MakeSavePath(path, sizeof path, fileName);
    else if (fileName && LoadSave_BundleFileExists(fileName))
        found = LoadSave_MakeBundlePath(path, sizeof path, fileName);
    if (!found) {
        LogConsole.Output("audio_create_stream : could not file file '%s'\n", fileName ? fileName : "");
        return -1;
    }
    CAudioSound* s = nullptr;
    const int32_t slot = AddSound(Audio_StreamTable(), 1, s);
    s->m_buffer = 0;  // channels 1 and length 0 are a new sound's own
    s->m_streamed = true;
    s->m_compressed = true;
    s->m_pFileName = CopyText(path);
    s->m_pStreamPath = CopyText(path);
    const int32_t id = AUDIO_STREAM_BASE + slot;
    LogConsole.Output("create stream %d\n", id);
    return id;
}

// The id stops resolving at once, but the record may live on in g_DestroyedStreams until no voice
// or sync group needs it. Returns 1, or -1 for an id that names no stream.
int32_t Audio_DestroyStream(int32_t id) {
    if (!Audio_IsStreamId(id)) {
        LogConsole.Output("audio_destroy_stream : Invalid stream id: %d\n", id);
        return -1;
    }
    std::vector<CAudioSound*>& table = Audio_StreamTable();
    const int64_t slot = int64_t(id) - AUDIO_STREAM_BASE;
    CAudioSound* s = Slot(table, slot);
    if (!s) return -1;
    StopVoicesOf(id);
    table[static_cast<size_t>(slot)] = nullptr;
    g_DestroyedStreams.emplace_back(id, s);
    Audio_ReapStreams(false);
    return 1;
}

// Frees the destroyed streams that nothing uses any more; the others wait for a later call. With
// `all` set neither voices nor sync groups are asked, so by then they must have finished with the
// records.
void Audio_ReapStreams(bool all) {
    for (size_t i = 0; i < g_DestroyedStreams.size();) {
        auto [id, s] = g_DestroyedStreams[i];
        // A sync group may still read the record too: it stays until the group lets it go.
        const bool held = g_AudioOgg.syncGroupsHold && g_AudioOgg.syncGroupsHold(s);
        if (!all && (AnyVoiceOf(id) || held)) {
            ++i;
            continue;
        }
        s->Release();
        delete s;
        // The last entry fills the gap and the index stays put, so the moved entry is examined
        // next: removing A from A, B, C leaves C, B and looks at C. The pair was copied out above,
        // so overwriting it here does no harm.
        g_DestroyedStreams[i] = g_DestroyedStreams.back();
        g_DestroyedStreams.pop_back();
    }
}

void Audio_ForgetRuntimeSounds() {
    Audio_ReapStreams(true);
    // A buffer unqueued after this is no longer recognised: nothing is freed for it, and a queue's
    // event would carry buffer id -1.
    g_SlotOfBuffer.clear();
}
