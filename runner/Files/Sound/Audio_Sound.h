// The audio engine's sounds: one record for every playable sound, the id ranges through which
// game code names sounds and voices, the SOND and AUDO chunk readers, preparation (WAV images
// into OpenAL buffers) and the look-ups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Id ranges: data-file sounds from 0, then buffer sounds, play queues, streams; voices above.
constexpr int32_t AUDIO_BUFFER_SOUND_BASE = 100000;
constexpr int32_t AUDIO_QUEUE_BASE = 200000;
constexpr int32_t AUDIO_STREAM_BASE = 300000;
constexpr int32_t AUDIO_VOICE_BASE = 400000;

inline bool Audio_IsQueueId(int32_t id) { return id >= AUDIO_QUEUE_BASE && id < AUDIO_STREAM_BASE; }
inline bool Audio_IsStreamId(int32_t id) { return id >= AUDIO_STREAM_BASE && id < AUDIO_VOICE_BASE; }
inline bool Audio_IsVoiceId(int32_t id) { return id >= AUDIO_VOICE_BASE; }

struct CAudioVoice;

class CAudioSound {
public:
    CAudioSound() = default;
    ~CAudioSound();
    CAudioSound(const CAudioSound&) = delete;
    CAudioSound& operator=(const CAudioSound&) = delete;

    // Fills the record from a SOND entry at image offset `entry` (nine words).
    bool LoadFromChunk(uint64_t entry);
    // Turns the chunk data into what plays: an OpenAL buffer for a plain sound, the Ogg data for
    // the compressed kinds. `group` is the audio group being prepared.
    void Prepare(int32_t group);
    // Frees the names and the OpenAL buffer; ReleaseBuffer only the buffer.
    void Release();
    void ReleaseBuffer();
    bool IsOgg() const { return m_streamed || m_compressed; }

    char* m_pFileName = nullptr;
    float m_gain = 1.0f;
    float m_pitch = 1.0f;
    const uint8_t* m_pChunkData = nullptr;  // the AUDO entry: a 32-bit length, then the bytes
    int32_t m_bufferIndex = 0;
    int32_t m_audoIndex = 0;
    uint32_t m_buffer = 0xFFFFFFFFu;  // OpenAL buffer name; -1 or 0 while there is none
    float m_fadeStep = 0.0f;
    int32_t m_fadeTicks = 0;
    bool m_streamed = false;
    bool m_compressed = false;
    bool m_decodeOnLoad = false;
    const uint8_t* m_pOggData = nullptr;
    uint32_t m_oggLength = 0;
    char* m_pStreamPath = nullptr;
    float m_length = 0.0f;  // seconds; -1 until first asked
    int32_t m_sampleRate = 0;
    int32_t m_channels = 1;
    int64_t m_totalSamples = 0;
    float m_startOffset = 0.0f;
    int32_t m_group = 0;
    int32_t m_queueFormat = 0;
    int32_t m_queueChannels = 0;
    CAudioVoice* m_pQueueVoice = nullptr;
    bool m_isPlayQueue = false;
};

// The two switches that guard the engine: audio off ("-noaudio", or no device to play on) and
// the new audio system (the game options' choice; cleared when audio is off).
bool Audio_IsOff();
void Audio_SetOff(bool off);
bool Audio_IsNewSystem();
void Audio_SetNewSystem(bool on);

// SOND: the audio-sound and name tables. Entries past the chunk end the load as a corrupt file.
bool Audio_Load(uint64_t chunk, uint64_t size);
// AUDO: gives each sound of `group` its entry. Entries past the chunk, or whose length runs past
// it or is negative, end the load as a corrupt file.
bool Audio_WAVs(uint64_t chunk, uint64_t size, const uint8_t* base, int32_t group);
// The AUDO chunk of a group file (the whole file: the container's tag and size, then the chunk's
// tag, "AUDO", and its size, not 0, at 8 and 12, its data from 16, offsets from the file's start)
// gives the group's sounds their data. False, with no sound of the group given data, when the
// chunk or an entry lies outside the file.
bool Audio_GroupWAVs(const uint8_t* file, size_t fileSize, int32_t group);
// The same check of the header and entry table alone (`head`: the file's first bytes, through the
// table) against the file's size; the entries' lengths are not seen.
bool Audio_GroupTableFits(const uint8_t* head, size_t headSize, uint64_t fileSize, int32_t group);
// Prepares every sound (after all chunks are in; nothing while audio is off or the new system is
// not in use).
void Audio_Prepare();

CAudioSound* Audio_GetSound(int32_t id);
int32_t Audio_GetSoundCount();
int32_t Audio_Find(const char* name);
// A sound's name (a voice id stands for its sound); "<undefined>" when there is none.
const char* Audio_GetName(int32_t id);
int32_t Audio_GetType(int32_t id);
float Audio_GetSoundGain(int32_t id);
// Seconds; computed on the first request and kept. -1 when unknown.
double Audio_GetSoundLength(int32_t id);
// How many times a length was asked of OpenAL (the stored length saves the later ones).
int32_t Audio_LengthQueryCount();

// The declared audio groups (none until the group table is read) and whether one is loaded;
// group 0, the data file's own, always is.
int32_t Audio_GroupCount();
bool Audio_GroupIsLoaded(int32_t group);

// The tables by kind, in id order from each kind's base; empty slots are null. The run-time kinds
// (buffer sounds, play queues, streams) fill and empty them through their own routines.
std::vector<CAudioSound*>& Audio_SoundTable();
std::vector<CAudioSound*>& Audio_BufferSoundTable();
std::vector<CAudioSound*>& Audio_QueueTable();
std::vector<CAudioSound*>& Audio_StreamTable();

// One tick of the gain fades of every sound (streams are not faded).
void Audio_TickSoundFades();

// Frees every sound record and name (engine shutdown and a new game).
void Audio_FreeSounds();
