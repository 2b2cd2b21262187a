// Voices: the playing instances of sounds, one per OpenAL source of a fixed pool, handed out by
// priority. Starting the engine, the three ways to play, stop, pause, resume, gain with fades,
// pitch, track position, the master gain and the engine's shutdown.
#pragma once

#include <cstdint>
#include <initializer_list>

class CAudioEmitter;
class CAudioSound;

struct CAudioVoice {
    bool loop = false;
    bool active = false;
    int32_t stopPending = 0;  // 1 after a soft stop; the ticks count it on and finish the stop
    bool oggVoice = false;
    bool stopRequested = false;  // stopped at once; an Ogg voice until its channel is idle
    int32_t sourceSlot = -1;     // index into the source pool (the voice's index in the table)
    int32_t voiceId = 0;
    int32_t soundId = 0;
    float priority = 1.0f;
    float pitch = 1.0f;
    float gain = 1.0f;
    float fadeStep = 0.0f;
    int32_t fadeTicks = 0;
    int32_t syncGroup = -1;
    uint32_t listenerMask = 1;
    CAudioEmitter* emitter = nullptr;
};

constexpr int32_t AUDIO_DEFAULT_SOURCE_COUNT = 128;
// The most sources the pool is made of (what OpenAL Soft gives a context unless told otherwise).
constexpr int32_t AUDIO_MAX_SOURCE_COUNT = 256;
constexpr float AUDIO_PITCH_MIN = 0.0039f;
constexpr float AUDIO_PITCH_MAX = 256.0f;

// Logs "OpenAL error: %d (%s)\n" with `label` when OpenAL has an error to report; true then.
bool Audio_CheckALError(const char* label);
// Whether every value is a finite number; the first that is not is logged as `what` and the
// call it came with does nothing (OpenAL refuses such values every time they are applied, and
// they cannot become sample positions).
bool Audio_AreFinite(const char* what, std::initializer_list<double> values);

// Engine start: the listener, the source pool, the distance model. With audio off it only clears
// the new-system switch.
void Audio_Init();
// The pool of `count` sources (at most AUDIO_MAX_SOURCE_COUNT) and as many Ogg channels; false,
// with an empty pool, when OpenAL could not make them.
bool Audio_CreateSources(int32_t count);
// audio_channel_num: the pool rebuilt with `count` sources (2 to AUDIO_MAX_SOURCE_COUNT). False
// when the device could not give that many: the pool is then made again at its earlier size.
bool Audio_SetChannelCount(int32_t count);
int32_t Audio_GetSourceCount();
// The OpenAL source of a pool slot (0 when there is no such slot).
uint32_t Audio_GetSource(int32_t slot);

CAudioVoice* Audio_AllocVoice(int32_t soundId, float priority);
// The next voice id (ids only grow).
int32_t Audio_TakeVoiceId();
// A streamed sound without a stream path gets the full path of its file in the game folder,
// when the file is there.
void Audio_ResolveStreamPath(CAudioSound* sound);
bool Audio_StartVoice(CAudioSound* sound, CAudioVoice* voice);
int32_t Audio_PlaySimpleSound(int32_t soundId, double priority, int32_t loop);
int32_t Audio_PlaySoundAt(int32_t soundId, double x, double y, double z, double falloffReference, double falloffMaximum,
                          double falloffFactor, int32_t loop, double priority);
int32_t Audio_PlaySound(int32_t emitter, int32_t soundId, int32_t loop, double priority);

void Audio_StopVoice(CAudioVoice* voice, bool immediate);
void Audio_ReleaseVoice(CAudioVoice* voice);
void Audio_StopSound(int32_t id);
void Audio_StopAll(bool immediate);
void Audio_PauseVoice(CAudioVoice* voice);
void Audio_ResumeVoice(CAudioVoice* voice);
void Audio_PauseSound(int32_t id);
void Audio_ResumeSound(int32_t id);
void Audio_PauseAll();
void Audio_ResumeAll();

// The active voice with that id and no stop pending, or null.
CAudioVoice* Audio_FindVoice(int32_t voiceId);
// The sound of the active voice with that id; -1 when there is none.
int32_t Audio_VoiceSoundId(int32_t voiceId);
bool Audio_IsVoicePlaying(const CAudioVoice* voice);
bool Audio_IsVoicePaused(const CAudioVoice* voice);
bool Audio_IsPlaying(int32_t id);
bool Audio_IsPaused(int32_t id);
bool Audio_Exists(int32_t id);

void Audio_SetGain(int32_t id, double gain, int32_t ms);
void Audio_VoiceSetGain(CAudioVoice* voice, double gain, int32_t ms);
double Audio_GetGain(int32_t id);
void Audio_ApplyVoiceGain(CAudioVoice* voice);
void Audio_ApplySoundGain(int32_t soundId);
// The fade length in ticks of `ms` at the current room's speed (30 without a room), at least 1.
int32_t Audio_FadeTicks(int32_t ms);
// The speed of the room being played (steps a second), which the fades count in:
// the rooms, above the audio, install it as the program starts (Room_Class.cpp);
// not installed, 30.
void Audio_SetRoomSpeedSource(int32_t (*speed)());

void Audio_SetPitch(int32_t id, float pitch);
double Audio_GetPitch(int32_t id);
void Audio_SetTrackPos(int32_t id, float seconds);
double Audio_GetTrackPos(int32_t id);

void Audio_SetMasterGain(int32_t listener, double gain);
double Audio_GetMasterGain(int32_t listener);
uint32_t Audio_GetVoiceListenerMask(int32_t voiceId);
void Audio_SetVoiceListenerMask(int32_t voiceId, uint32_t mask);
uint32_t Audio_GetDefaultListenerMask();
void Audio_SetDefaultListenerMask(uint32_t mask);

// The voice table, in table order (the tick walks it).
int32_t Audio_GetVoiceCount();
CAudioVoice* Audio_GetVoice(int32_t index);
CAudioVoice** Audio_GetVoiceTable();

// Stops every voice and frees the pool and every sound table.
void Audio_Shutdown();
