// Emitters, the listener, listener masks and the distance model.
#include "Files/Sound/Audio_Emitter.h"

#include <AL/al.h>
#include <AL/alc.h>

#include "Files/Base/Console.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Support/Support_Data_Structures.h"

namespace {

// Slots added when the table is full. Only the first gets a record at once; the others stay null
// until Audio_CreateEmitter reaches them.
constexpr int32_t EMITTER_TABLE_STEP = 8;

std::vector<CAudioEmitter*> g_Emitters;  // index = emitter id; records live until the process ends
CAudioListener* g_Listener = nullptr;
// An index into DISTANCE_MODELS, so 1 is AL_INVERSE_DISTANCE.
int32_t g_FalloffModel = 1;

// The position in this table is the model number callers pass, so the order must stay.
// Audio_SetFalloffModel checks against the last index, 6, by hand.
const ALenum DISTANCE_MODELS[] = {AL_NONE,
                                  AL_INVERSE_DISTANCE,
                                  AL_INVERSE_DISTANCE_CLAMPED,
                                  AL_LINEAR_DISTANCE,
                                  AL_LINEAR_DISTANCE_CLAMPED,
                                  AL_EXPONENT_DISTANCE,
                                  AL_EXPONENT_DISTANCE_CLAMPED};

// The emitter record at that index, in use or not.
CAudioEmitter* Slot(int32_t index) {
    // Null can also come from an index inside the table whose slot has never been filled.
    return index >= 0 && index < static_cast<int32_t>(g_Emitters.size()) ? g_Emitters[static_cast<size_t>(index)]
                                                                         : nullptr;
}

uint32_t SourceOf(const CAudioVoice* v) { return Audio_GetSource(v->sourceSlot); }

// A voice with a stop pending no longer counts, so it is not stopped twice or given a new pitch.
// The slot test keeps SourceOf from being asked about a negative slot.
bool Audible(const CAudioVoice* v) { return v && v->active && v->stopPending == 0 && v->sourceSlot >= 0; }

}  // namespace

// The voices are not owned here; unlinking them keeps them from pointing at a deleted emitter.
CAudioEmitter::~CAudioEmitter() { ClearVoices(); }

// Brings a recycled record back to its defaults. It leaves inUse alone, which the caller sets.
void CAudioEmitter::Reset() {
    x = y = z = 0;
    vx = vy = vz = 0;
    // Under AL's inverse distance model, gain is reference / (reference + factor * (distance -
    // reference)), so with these values a source 200 away plays at 100 / 200, half its gain.
    falloffReference = 100.0f;
    falloffMaximum = 100000.0f;
    falloffFactor = 1.0f;
    gain = 1.0f;
    pitch = 1.0f;
    listenerMask = Audio_GetDefaultListenerMask();
    ClearVoices();
}

// The voice copies the mask as it is now; a later change of the emitter's mask does not reach it
// from here.
void CAudioEmitter::AddVoice(CAudioVoice* voice) {
    voice->emitter = this;
    voice->listenerMask = listenerMask;
    for (CAudioVoice*& slot : voices) {
        // Entries that are empty or hold a voice no longer active are taken over first, so the
        // list grows only when every entry is active.
        if (!slot || !slot->active) {
            slot = voice;
            return;
        }
    }
    voices.push_back(voice);
}

// Blanks the entry instead of erasing it, so the positions of the other voices do not shift. Code
// that walks the list must therefore expect nulls.
void CAudioEmitter::RemoveVoice(CAudioVoice* voice) {
    for (CAudioVoice*& slot : voices)
        if (slot == voice) slot = nullptr;
    voice->emitter = nullptr;
}

// A voice that has since been linked to another emitter keeps that link; only those still pointing
// here are cut loose.
void CAudioEmitter::ClearVoices() {
    for (CAudioVoice* v : voices)
        if (v && v->emitter == this) v->emitter = nullptr;
    voices.clear();
}

void CAudioListener::Apply() const {
    // Without a current context the AL calls have nothing to act on; the stored values stay for a
    // later Apply.
    if (!alcGetCurrentContext()) return;
    // Drops an error left by earlier calls, which would otherwise be reported as a failure to set
    // the position.
    alGetError();
    alListener3f(AL_POSITION, x, y, z);
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) LogConsole.Output("Error setting listener position %d\n", static_cast<int>(error));
    alListener3f(AL_VELOCITY, vx, vy, vz);
    error = alGetError();
    if (error != AL_NO_ERROR) LogConsole.Output("Error setting listener velocity %d\n", static_cast<int>(error));
    // AL takes the orientation as six floats in this order: the look direction, then the up
    // vector.
    const ALfloat orientation[] = {lookAtX, lookAtY, lookAtZ, upX, upY, upZ};
    alListenerfv(AL_ORIENTATION, orientation);
    error = alGetError();
    if (error != AL_NO_ERROR) LogConsole.Output("Error setting listener orientation %d\n", static_cast<int>(error));
}

// Goes to AL at once, unlike the position, velocity and orientation, which wait for Apply.
void CAudioListener::SetGain(float g) {
    gain = g;
    alListenerf(AL_GAIN, g);
}

CAudioListener* Audio_GetListener() { return g_Listener; }
// A second call keeps the existing listener and its values.
void Audio_CreateListener() {
    if (!g_Listener) g_Listener = new CAudioListener();
}

// Gives out the lowest free id, or -1 when the new system is not in use. With 0, 1 and 2 taken and
// 1 freed, the next id is 1, so an id kept after its emitter was freed may come to name a
// different one.
int32_t Audio_CreateEmitter() {
    if (!Audio_IsNewSystem()) return -1;
    for (size_t i = 0; i < g_Emitters.size(); ++i) {
        if (!g_Emitters[i]) g_Emitters[i] = new CAudioEmitter();
        if (!g_Emitters[i]->inUse) {
            g_Emitters[i]->Reset();
            g_Emitters[i]->inUse = true;
            return static_cast<int32_t>(i);
        }
    }
    const size_t index = g_Emitters.size();
    // With 8 slots all in use the table grows to 16 and id 8 is returned.
    g_Emitters.resize(index + EMITTER_TABLE_STEP, nullptr);
    g_Emitters[index] = new CAudioEmitter();
    g_Emitters[index]->inUse = true;
    return static_cast<int32_t>(index);
}

// The check that hides freed emitters: their records still exist, but callers get null for them.
CAudioEmitter* Audio_GetEmitter(int32_t index) {
    CAudioEmitter* e = Slot(index);
    return e && e->inUse ? e : nullptr;
}

// Counts free and unfilled slots too, so it is an upper bound for walking ids, not the number of
// emitters.
int32_t Audio_GetEmitterTableLength() { return static_cast<int32_t>(g_Emitters.size()); }

void Audio_FreeEmitter(int32_t index) {
    if (!Audio_IsNewSystem()) return;
    CAudioEmitter* e = Audio_GetEmitter(index);
    if (!e) return;
    // Soft stops unlink nothing at once: the voices leave the list in the tick.
    for (size_t i = 0; i < e->voices.size(); ++i) {
        CAudioVoice* v = e->voices[i];
        if (Audible(v)) Audio_StopSound(v->voiceId);
    }
    // The record and its voice list stay in place; Reset clears them when the id is given out
    // again.
    e->inUse = false;
}

bool Audio_EmitterExists(int32_t index) {
    return !Audio_IsOff() && Audio_IsNewSystem() && Audio_GetEmitter(index) != nullptr;
}

// Only stores the values; Audio_TickEmitters sends them to the sources. They are checked together,
// so one that is not finite leaves all three coordinates unchanged.
void Audio_EmitterSetPosition(int32_t index, double x, double y, double z) {
    if (!Audio_IsNewSystem() || !Audio_AreFinite("an emitter position", {x, y, z})) return;
    if (CAudioEmitter* e = Audio_GetEmitter(index)) {
        e->x = static_cast<float>(x);
        e->y = static_cast<float>(y);
        e->z = static_cast<float>(z);
    }
}

void Audio_EmitterSetVelocity(int32_t index, double vx, double vy, double vz) {
    if (!Audio_IsNewSystem() || !Audio_AreFinite("an emitter velocity", {vx, vy, vz})) return;
    if (CAudioEmitter* e = Audio_GetEmitter(index)) {
        e->vx = static_cast<float>(vx);
        e->vy = static_cast<float>(vy);
        e->vz = static_cast<float>(vz);
    }
}

void Audio_EmitterGetPosition(int32_t index, double* x, double* y, double* z) {
    CAudioEmitter* e = Audio_IsNewSystem() ? Audio_GetEmitter(index) : nullptr;
    *x = e ? e->x : 0;
    *y = e ? e->y : 0;
    *z = e ? e->z : 0;
}

void Audio_EmitterGetVelocity(int32_t index, double* vx, double* vy, double* vz) {
    CAudioEmitter* e = Audio_IsNewSystem() ? Audio_GetEmitter(index) : nullptr;
    *vx = e ? e->vx : 0;
    *vy = e ? e->vy : 0;
    *vz = e ? e->vz : 0;
}

// Sent to the playing sources right here, because the tick passes on only position and velocity.
void Audio_EmitterSetFalloff(int32_t index, double reference, double maximum, double factor) {
    if (!Audio_IsNewSystem() || !Audio_AreFinite("an emitter falloff", {reference, maximum, factor})) return;
    CAudioEmitter* e = Audio_GetEmitter(index);
    if (!e) return;
    e->falloffReference = static_cast<float>(reference);
    e->falloffMaximum = static_cast<float>(maximum);
    e->falloffFactor = static_cast<float>(factor);
    for (CAudioVoice* v : e->voices) {
        if (!Audio_IsVoicePlaying(v)) continue;
        const uint32_t source = SourceOf(v);
        alSourcef(source, AL_MAX_DISTANCE, e->falloffMaximum);
        alSourcef(source, AL_REFERENCE_DISTANCE, e->falloffReference);
        alSourcef(source, AL_ROLLOFF_FACTOR, e->falloffFactor);
        if (alGetError() != AL_NO_ERROR) LogConsole.Output("Error updating emitter\n");
    }
}

void Audio_EmitterSetGain(int32_t index, double gain) {
    // Written as !(gain >= 0) so that NaN is refused along with negative values, since every
    // comparison with NaN is false.
    if (Audio_IsOff() || !Audio_IsNewSystem() || !(gain >= 0) || !Audio_AreFinite("an emitter gain", {gain})) return;
    if (CAudioEmitter* e = Audio_GetEmitter(index)) e->gain = static_cast<float>(gain);
}

double Audio_EmitterGetGain(int32_t index) {
    CAudioEmitter* e = Audio_IsNewSystem() ? Audio_GetEmitter(index) : nullptr;
    return e ? e->gain : 0.0;
}

// Changes the voices already sounding as well as the stored value.
void Audio_EmitterSetPitch(int32_t index, double pitch) {
    if (Audio_IsOff() || !Audio_IsNewSystem() || !(pitch >= 0) || !Audio_AreFinite("an emitter pitch", {pitch})) return;
    CAudioEmitter* e = Audio_GetEmitter(index);
    if (!e) return;
    e->pitch = static_cast<float>(pitch);
    for (CAudioVoice* v : e->voices) {
        if (!Audible(v)) continue;
        // The source gets the product of both pitches: a sound at 1.5 on an emitter at 2 plays at
        // 3. A voice whose sound is gone is left as it is.
        if (CAudioSound* s = Audio_GetSound(v->soundId)) alSourcef(SourceOf(v), AL_PITCH, s->m_pitch * e->pitch);
    }
}

double Audio_EmitterGetPitch(int32_t index) {
    CAudioEmitter* e = Audio_IsNewSystem() ? Audio_GetEmitter(index) : nullptr;
    // A missing emitter reads as 1, the factor that changes nothing, whereas the gain getter gives
    // 0.
    return e ? e->pitch : 1.0;
}

uint32_t Audio_EmitterGetListenerMask(int32_t index) {
    CAudioEmitter* e = !Audio_IsOff() && Audio_IsNewSystem() ? Audio_GetEmitter(index) : nullptr;
    return e ? e->listenerMask : 1;
}

// Voices take the mask in AddVoice, so this counts for those linked afterwards.
void Audio_EmitterSetListenerMask(int32_t index, uint32_t mask) {
    if (!Audio_IsNewSystem()) return;
    if (CAudioEmitter* e = Audio_GetEmitter(index)) e->listenerMask = mask;
}

// Each destructor writes to the voices still linked, so the voices must not be deleted before this
// runs. Ids start from 0 again afterwards.
void Audio_FreeEmitters() {
    for (CAudioEmitter* e : g_Emitters) delete e;
    g_Emitters.clear();
    delete g_Listener;
    g_Listener = nullptr;
    g_FalloffModel = 1;
}

// Cuts all links but keeps the emitters, their ids and settings. Freed records are included, as
// their lists may still hold voices.
void Audio_ClearEmitterVoices() {
    for (CAudioEmitter* e : g_Emitters)
        if (e) e->ClearVoices();
}

// Carries each emitter's stored position and velocity to its voices' sources, and drops voices
// that have ended. Moves made through the setters are not heard until this runs.
void Audio_TickEmitters() {
    for (CAudioEmitter* e : g_Emitters) {
        if (!e || !e->inUse) continue;
        // Taken by reference to the pointer, so that an ended voice's entry can be blanked in
        // place during the walk.
        for (CAudioVoice*& v : e->voices) {
            if (!v) continue;
            bool playing = false;
            if (v->active) {
                CAudioSound* s = Audio_GetSound(v->soundId);
                // An ogg voice counts as playing for as long as it is active; the state of its AL
                // source is not asked.
                if (s && s->IsOgg()) {
                    playing = true;
                } else {
                    ALint state = AL_INITIAL;
                    alGetSourcei(SourceOf(v), AL_SOURCE_STATE, &state);
                    // Paused counts as playing, so a paused voice keeps its emitter and still
                    // follows it. If the query fails, state remains AL_INITIAL and the voice is
                    // treated as ended.
                    playing = state == AL_PLAYING || state == AL_PAUSED;
                }
            }
            if (playing) {
                const uint32_t source = SourceOf(v);
                alSource3f(source, AL_POSITION, e->x, e->y, e->z);
                alSource3f(source, AL_VELOCITY, e->vx, e->vy, e->vz);
                if (alGetError() != AL_NO_ERROR) LogConsole.Output("Error updating emitter\n");
            } else {
                // Clearing the stop fields with active ends a pending stop, so none of it is left
                // on the voice when it is next used.
                v->active = false;
                v->stopPending = 0;
                v->stopRequested = false;
                v->emitter = nullptr;
                v = nullptr;
            }
        }
    }
}

void Audio_ListenerSetPosition(int32_t listener, double x, double y, double z) {
    // Index 0 is the one listener there is; others are ignored. The values are held until
    // CAudioListener::Apply sends them.
    if (listener != 0 || !g_Listener || !Audio_AreFinite("a listener position", {x, y, z})) return;
    g_Listener->x = static_cast<float>(x);
    g_Listener->y = static_cast<float>(y);
    g_Listener->z = static_cast<float>(z);
}

void Audio_ListenerSetVelocity(int32_t listener, double vx, double vy, double vz) {
    if (listener != 0 || !g_Listener || !Audio_AreFinite("a listener velocity", {vx, vy, vz})) return;
    g_Listener->vx = static_cast<float>(vx);
    g_Listener->vy = static_cast<float>(vy);
    g_Listener->vz = static_cast<float>(vz);
}

void Audio_ListenerSetOrientation(int32_t listener, double lookX, double lookY, double lookZ, double upX, double upY,
                                  double upZ) {
    if (listener != 0 || !g_Listener ||
        !Audio_AreFinite("a listener orientation", {lookX, lookY, lookZ, upX, upY, upZ}))
        return;
    CAudioListener& l = *g_Listener;
    l.lookAtX = static_cast<float>(lookX);
    l.lookAtY = static_cast<float>(lookY);
    l.lookAtZ = static_cast<float>(lookZ);
    l.upX = static_cast<float>(upX);
    l.upY = static_cast<float>(upY);
    l.upZ = static_cast<float>(upZ);
}

// Makes a new map on each call and does not free it, so that falls to the caller. No map is made
// when the result is -1.
int32_t Audio_ListenerGetData(int32_t listener) {
    if (listener != 0 || !g_Listener) return -1;
    const CAudioListener& l = *g_Listener;
    const int32_t map = DS_CreateMap();
    const struct {
        const char* key;
        float value;
    } values[] = {{"x", l.x},
                  {"y", l.y},
                  {"z", l.z},
                  {"vx", l.vx},
                  {"vy", l.vy},
                  {"vz", l.vz},
                  {"lookat_x", l.lookAtX},
                  {"lookat_y", l.lookAtY},
                  {"lookat_z", l.lookAtZ},
                  {"up_x", l.upX},
                  {"up_y", l.upY},
                  {"up_z", l.upZ}};
    for (const auto& kv : values) DS_MapAddReal(map, kv.key, kv.value);
    return map;
}

int32_t Audio_GetListenerCount() { return 1; }

int32_t Audio_GetListenerInfo(int32_t index) {
    if (index != 0) return -1;
    const int32_t map = DS_CreateMap();
    DS_MapAddString(map, "name", "default");
    DS_MapAddReal(map, "mask", 1);
    DS_MapAddReal(map, "index", 0);
    return map;
}

// This is the default mask that CAudioEmitter::Reset copies, not a field of the listener object.
uint32_t Audio_GetListenerMask() { return Audio_GetDefaultListenerMask(); }
void Audio_SetListenerMask(uint32_t mask) { Audio_SetDefaultListenerMask(mask); }

void Audio_SetFalloffModel(int32_t model) {
    if (Audio_IsOff()) return;
    // An unknown number leaves the current model in force. Model 0 is AL_NONE, which turns
    // distance attenuation off, and 4 selects AL_LINEAR_DISTANCE_CLAMPED.
    if (model < 0 || model > 6) {
        LogConsole.Output("Attempting to set audio falloff to unknown model\n");
        return;
    }
    g_FalloffModel = model;
    alDistanceModel(DISTANCE_MODELS[model]);
}

int32_t Audio_GetFalloffModel() { return g_FalloffModel; }
