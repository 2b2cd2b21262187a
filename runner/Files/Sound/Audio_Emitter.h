// Positional sound: emitters (points with their own gain, pitch and falloff that sounds play on),
// the one listener, listener masks and OpenAL's distance models.
#pragma once

#include <cstdint>
#include <vector>

struct CAudioVoice;

class CAudioEmitter {
public:
    CAudioEmitter() { Reset(); }
    ~CAudioEmitter();
    CAudioEmitter(const CAudioEmitter&) = delete;
    CAudioEmitter& operator=(const CAudioEmitter&) = delete;

    // The defaults: at the origin, at rest, falloff (100, 100000, 1), gain and pitch 1, the
    // default listener mask, no voices.
    void Reset();
    void AddVoice(CAudioVoice* voice);
    void RemoveVoice(CAudioVoice* voice);
    void ClearVoices();

    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    bool inUse = false;
    float falloffReference = 100.0f;
    float falloffMaximum = 100000.0f;
    float falloffFactor = 1.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
    std::vector<CAudioVoice*> voices;  // with empty slots
};

struct CAudioListener {
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    float lookAtX = 0, lookAtY = 0, lookAtZ = -1.0f;
    float upX = 0, upY = 0, upZ = 1.0f;
    float gain = 1.0f;

    // Pushes position, velocity and orientation to OpenAL (when there is a current context).
    void Apply() const;
    void SetGain(float g);
    float GetGain() const { return gain; }
};

// The listener, made by Audio_Init (null before).
CAudioListener* Audio_GetListener();
void Audio_CreateListener();

int32_t Audio_CreateEmitter();
void Audio_FreeEmitter(int32_t emitter);
bool Audio_EmitterExists(int32_t emitter);
// The emitter of that index when it is in use, else null.
CAudioEmitter* Audio_GetEmitter(int32_t emitter);
int32_t Audio_GetEmitterTableLength();
void Audio_EmitterSetPosition(int32_t emitter, double x, double y, double z);
void Audio_EmitterSetVelocity(int32_t emitter, double vx, double vy, double vz);
void Audio_EmitterGetPosition(int32_t emitter, double* x, double* y, double* z);
void Audio_EmitterGetVelocity(int32_t emitter, double* vx, double* vy, double* vz);
void Audio_EmitterSetFalloff(int32_t emitter, double reference, double maximum, double factor);
void Audio_EmitterSetGain(int32_t emitter, double gain);
double Audio_EmitterGetGain(int32_t emitter);
void Audio_EmitterSetPitch(int32_t emitter, double pitch);
double Audio_EmitterGetPitch(int32_t emitter);
uint32_t Audio_EmitterGetListenerMask(int32_t emitter);
void Audio_EmitterSetListenerMask(int32_t emitter, uint32_t mask);
// Deletes every emitter and the listener (the end of the process).
void Audio_FreeEmitters();
// Empties every emitter's voice list (the emitters stay).
void Audio_ClearEmitterVoices();
// Pushes each emitter's position to its playing voices and unlinks the voices that have ended.
void Audio_TickEmitters();

void Audio_ListenerSetPosition(int32_t listener, double x, double y, double z);
void Audio_ListenerSetVelocity(int32_t listener, double vx, double vy, double vz);
void Audio_ListenerSetOrientation(int32_t listener, double lookX, double lookY, double lookZ, double upX,
                                  double upY, double upZ);
// A new ds_map of the listener's twelve values; -1 for another listener.
int32_t Audio_ListenerGetData(int32_t listener);
int32_t Audio_GetListenerCount();
int32_t Audio_GetListenerInfo(int32_t index);
uint32_t Audio_GetListenerMask();
void Audio_SetListenerMask(uint32_t mask);

// The audio_falloff models 0 (none) to 6 (exponent distance clamped).
void Audio_SetFalloffModel(int32_t model);
int32_t Audio_GetFalloffModel();
