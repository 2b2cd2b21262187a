// The older sound interface: a table of sound resources, each loaded on demand into a playback
// slot of a small back end (WAV samples on four OpenAL sources each, music files through the
// media command layer), and the back end's per-frame fades.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A sample: one OpenAL buffer on four sources, played round robin.
struct CSoundSample {
    uint32_t buffer = 0;
    uint32_t sources[4] = {0, 0, 0, 0};
    int32_t nextSource = 0;
    float volume = 1.0f;
    float volumeStep = 0.0f;
    int32_t fadeTicks = 0;
};

enum SoundKind : int32_t { SOUND_NORMAL = 0, SOUND_BACKGROUND = 1, SOUND_3D = 2, SOUND_MULTIMEDIA = 3 };

class CSound {
public:
    CSound() { Reset(); }
    ~CSound() { Reset(); }
    CSound(const CSound&) = delete;
    CSound& operator=(const CSound&) = delete;

    void Reset();
    // From a SOND entry at image offset `entry` (nine words).
    void LoadFromChunk(uint64_t entry);
    // From a file of the game folder or the save area; false when there is none.
    bool LoadFromFile(const char* fileName, int32_t kind, bool preload);
    // Makes the playback slot.
    void Restore();
    // The playback slot, made first when there is none.
    int32_t GetSoundId();
    // Gives the slot up; the old slot.
    int32_t Discard();
    void Prepare();

    int32_t m_kind = -1;
    std::string m_extension;
    std::string m_fileName;
    std::vector<uint8_t> m_stream;  // a file read at run time
    bool m_hasStream = false;
    bool m_preload = true;
    int32_t m_effects = 0;
    double m_volume = 1.0;
    double m_pan = 0.0;
    int32_t m_slot = -1;
    const uint8_t* m_pResourceData = nullptr;  // {uint32 length, bytes} in the data file
    int32_t m_audoIndex = -1;
};

// The table (filled only when the new audio system is not in use).
bool Sound_Init(uint64_t chunk, uint64_t size);
bool Wave_Init(uint64_t chunk, uint64_t size, const uint8_t* base);
bool Sound_PrepareLegacy();
bool Sound_Exists(int32_t index);
CSound* Sound_Get(int32_t index);
int32_t Sound_Count();
// "<undefined>" for an index that names no sound; empty for a sound without a name.
std::string Sound_GetName(int32_t index);
int32_t Sound_Find(const char* name);
// -1 when the file does not load (the entry is taken out again).
int32_t Sound_Add(const char* fileName, int32_t kind, bool preload);
bool Sound_Replace(int32_t index, const char* fileName, int32_t kind, bool preload);
bool Sound_Delete(int32_t index);
void Sound_Reset();
void Sound_Free();

// Slots.
int32_t Sound_AllocSlot(int32_t kind);
int32_t Sound_CreateSlotFromMemory(const uint8_t* resourceData, int32_t kind);
int32_t Sound_CreateSlotFromStream(const std::vector<uint8_t>& stream, int32_t kind);
void Sound_FreeSlot(int32_t slot);
int32_t Sound_SlotCount();
CSoundSample* Sound_SlotSample(int32_t slot);
void Sound_FreeSlots();

void Sound_Play(const char* name, int32_t slot, bool loop);
void Sound_Stop(const char* name, int32_t slot);
bool Sound_IsPlaying(const char* name, int32_t slot);
void Sound_StopAll();
void Sound_SetSlotVolume(int32_t slot, double volume, int32_t ms);
void Sound_SetMasterVolume(double value);

// By index (the resource built-ins and the sound actions): false, or nothing done, for an index
// that names no sound.
bool Sound_GetKind(int32_t index, int32_t* kind, bool* preload);
void Sound_Discard(int32_t index);
void Sound_Restore(int32_t index);
void Sound_Play(int32_t index, bool loop);
void Sound_Stop(int32_t index);
bool Sound_IsPlaying(int32_t index);

// Entries of features this build has no implementation for: they do nothing.
void Sound_SetSearchDirectory(const char* directory);
void Sound_SetBackgroundTempo(double factor);
void Sound_SetPan(int32_t slot, double pan);
void Sound_EffectSet(int32_t slot, int32_t effects);

// The back end.
namespace SoundHardware {
// Opens the device (both sound systems play through it); false without one.
bool Init();
// Stops the engine, the music and closes the device.
void Quit();
CSoundSample* Load(const uint8_t* bytes, uint32_t length, int32_t slot);
void Free(CSoundSample* sample);
void Play(CSoundSample* sample, bool loop);
void Stop(CSoundSample* sample);
bool Playing(const CSoundSample* sample);
// `sample` null: the music.
void SetVolume(CSoundSample* sample, float volume, int32_t ms);
void SetMasterVolume(float value);
float GetMasterVolume();
void PlayMP3(const char* file, bool loop);
void PlayMIDI(const char* file, bool loop);
void StopMusic();
bool PlayingMP3();
const std::string& MusicName();
void Tick();
}  // namespace SoundHardware
