// The source pool and its voices: allocation and stealing by priority, the three ways to play,
// stop, pause, resume, gain and fades, pitch, track position, master gain, start and shutdown.
#include "Files/Sound/Audio_Voice.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/IO/LoadSave.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_Queue.h"
#include "Files/Sound/Audio_Sound.h"

namespace {

constexpr float AUDIO_MAX_DISTANCE = 100000.0f;
// Far below ordinary priorities, so a softly stopping voice is the first to be stolen in
// Audio_AllocVoice.
constexpr float STOPPING_PRIORITY = -1e9f;

// The sources are made all at once, the voices one by one as plays need them. Voice n keeps source
// slot n for its whole life, so there are never more voices than sources. Voices are reused, not
// freed, until DeletePool, so a voice pointer outlives the play it was taken for; only the voice
// id tells one play from the next.
std::vector<ALuint> g_Sources;
std::vector<CAudioVoice*> g_Voices;
int32_t g_VoiceLimit = 0;
// A fresh id for each play means that an id kept from an earlier play does not match the voice
// once it is reused.
int32_t g_NextVoiceId = AUDIO_VOICE_BASE + 1;  // only grows
uint32_t g_DefaultListenerMask = 1;

bool Usable() { return !Audio_IsOff() && Audio_IsNewSystem(); }

ALuint SourceOf(const CAudioVoice* v) {
    return v->sourceSlot >= 0 && v->sourceSlot < static_cast<int32_t>(g_Sources.size())
               ? g_Sources[static_cast<size_t>(v->sourceSlot)]
               : 0;
}

// If the query fails, the state stays AL_INITIAL, which Audio_AllocVoice takes as a source free
// for reuse.
ALint SourceState(ALuint source) {
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// False once the device has been lost (its sources then stop by themselves).
bool DeviceConnected() {
    ALCcontext* context = alcGetCurrentContext();
    ALCdevice* device = context ? alcGetContextsDevice(context) : nullptr;
    if (!device) return false;
    // Without the extension there is no way to ask, so the device counts as connected.
    if (!alcIsExtensionPresent(device, "ALC_EXT_disconnect")) return true;
    ALCint connected = 1;
    alcGetIntegerv(device, ALC_CONNECTED, 1, &connected);
    return connected != 0;
}

float EmitterGain(const CAudioVoice* v) { return v->emitter ? v->emitter->gain : 1.0f; }
float EmitterPitch(const CAudioVoice* v) { return v->emitter ? v->emitter->pitch : 1.0f; }

// The voice, when it is active and can still be heard (no stop pending, on a source).
bool Audible(const CAudioVoice* v) { return v && v->active && v->stopPending == 0 && v->sourceSlot >= 0; }

// A new voice's id, sound and priority.
void TakeVoice(CAudioVoice* v, int32_t soundId, int32_t loop, double priority) {
    v->voiceId = Audio_TakeVoiceId();
    v->soundId = soundId;
    v->gain = 1.0f;
    // The source starts at the sound's pitch; a reused voice must not report its last play's.
    const CAudioSound* sound = Audio_GetSound(soundId);
    v->pitch = sound ? sound->m_pitch : 1.0f;
    // Ends a fade left over from the voice's last play, which Audio_Tick would otherwise carry on
    // into this one.
    v->fadeTicks = 0;
    v->loop = loop > 0;
    v->priority = static_cast<float>(priority);
}

// Voices that carry a sound index or a voice id: every voice of the sound, or the one voice.
template <class F>
void ForVoicesOf(int32_t id, F&& f) {
    // A voice id goes through Audio_FindVoice, which passes over softly stopping voices; a sound
    // index reaches these too, as long as they are active.
    if (Audio_IsVoiceId(id)) {
        if (CAudioVoice* v = Audio_FindVoice(id)) f(v);
        return;
    }
    for (CAudioVoice* v : g_Voices)
        if (v->active && v->soundId == id) f(v);
}

// Callers stop the voices and shut the Ogg engine down first, because OpenAL refuses to change
// AL_BUFFER on a playing source. Detaching the buffers lets them be deleted later, as a buffer
// still attached to a source cannot be.
void DeletePool() {
    for (size_t i = 0; i < g_Sources.size(); ++i) alSourcei(g_Sources[i], AL_BUFFER, 0);
    if (!g_Sources.empty()) alDeleteSources(static_cast<ALsizei>(g_Sources.size()), g_Sources.data());
    g_Sources.clear();
    for (CAudioVoice* v : g_Voices) {
        // The emitter must let go of the voice before the delete, or it would keep a dangling
        // pointer.
        if (v->emitter) v->emitter->RemoveVoice(v);
        delete v;
    }
    g_Voices.clear();
    g_VoiceLimit = 0;
}

// Sets a gain at once (ms of 0) or spreads the change over ticks; `apply` tells the caller that
// the gain has changed now. From 1 to 0 in 1000 ms at 30 frames per second gives 30 ticks with a
// step of -1/30. A negative time becomes a fade of one tick.
void StoreFade(float& gain, float& step, int32_t& ticks, double target, int32_t ms, bool& apply) {
    apply = false;
    if (ms != 0) {
        ticks = Audio_FadeTicks(ms);
        step = static_cast<float>((target - gain) / ticks);
        return;
    }
    // A fade that happens to be at the target just now must still be cancelled, hence the test of
    // the ticks.
    if (static_cast<float>(target) == gain && ticks == 0) return;
    gain = static_cast<float>(target);
    ticks = 0;
    apply = true;
}

}  // namespace

int32_t Audio_TakeVoiceId() { return g_NextVoiceId++; }

// Looks up the bundle file of a streamed sound once and keeps its path in a malloc'ed string held
// by the sound. If the file is not found the path stays null, and the next play looks again.
void Audio_ResolveStreamPath(CAudioSound* sound) {
    if (!sound->m_streamed || sound->m_pStreamPath || !sound->m_pFileName) return;
    char path[1024];
    if (LoadSave_MakeBundlePath(path, sizeof path, sound->m_pFileName) && LoadSave_BundleFileExists(path)) {
        const size_t n = std::strlen(path) + 1;
        sound->m_pStreamPath = static_cast<char*>(std::malloc(n));
        std::memcpy(sound->m_pStreamPath, path, n);
    }
}

// Callers ask this before they clamp: a NaN fails every comparison, so it would pass through
// std::clamp and the range tests unchanged.
bool Audio_AreFinite(const char* what, std::initializer_list<double> values) {
    for (double v : values) {
        if (std::isfinite(v)) continue;
        LogConsole.Output("Audio: %s of %g refused (not a finite number)\n", what, v);
        return false;
    }
    return true;
}

// alGetError also clears the error, so a report covers whatever went wrong since the last time it
// was read, not just the call right before.
bool Audio_CheckALError(const char* label) {
    const ALenum error = alGetError();
    if (error == AL_NO_ERROR) return false;
    LogConsole.Output("OpenAL error: %d (%s)\n", static_cast<int>(error), label);
    return true;
}

void Audio_Init() {
    if (Audio_IsOff()) {
        // With the new system switched off here, Usable() fails as well, and the play and control
        // functions return early.
        Audio_SetNewSystem(false);
        return;
    }
    if (!Audio_IsNewSystem()) return;
    if (!Audio_GetListener()) Audio_CreateListener();
    Audio_CreateSources(AUDIO_DEFAULT_SOURCE_COUNT);
    Audio_SetFalloffModel(1);
    Audio_ListenerSetPosition(0, 0, 0, 0);
    Audio_ListenerSetOrientation(0, 0, 0, 1, 0, 1, 0);
    Audio_CheckALError("Audio_Init");
}

// Fills an empty pool. The old names are overwritten without being deleted, so DeletePool has to
// run before a second call. The voices are not made here but by Audio_AllocVoice on demand.
bool Audio_CreateSources(int32_t count) {
    count = std::clamp(count, 0, AUDIO_MAX_SOURCE_COUNT);
    g_Sources.assign(static_cast<size_t>(count), 0);
    // Clears an older error, so that the one read below can only come from alGenSources.
    alGetError();
    alGenSources(static_cast<ALsizei>(g_Sources.size()), g_Sources.data());
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR) {
        // OpenAL makes all of them or none: names it did not make must not become voices.
        LogConsole.Output("Error creating audio sources %d\n", static_cast<int>(error));
        g_Sources.clear();
        count = 0;
    }
    if (g_AudioOgg.init) g_AudioOgg.init(4, count);
    // After a failure this is 0, so Audio_AllocVoice makes no voices and plays are refused.
    g_VoiceLimit = count;
    Audio_CheckALError("Audio_CreateSources");
    return error == AL_NO_ERROR;
}

// Rebuilds the whole pool, which ends every play and makes the voice ids held by game code stale.
// The count is kept between 2 and AUDIO_MAX_SOURCE_COUNT, so a request for 1 gives 2. An unchanged
// count returns early and leaves the sounds playing.
bool Audio_SetChannelCount(int32_t count) {
    if (!Usable()) return false;
    if (count > AUDIO_MAX_SOURCE_COUNT) {
        LogConsole.Output("audio_channel_num: %d channels asked for, %d made (the most there can be)\n", count,
                          AUDIO_MAX_SOURCE_COUNT);
        count = AUDIO_MAX_SOURCE_COUNT;
    }
    count = std::max(count, 2);
    const auto previous = static_cast<int32_t>(g_Sources.size());
    if (count == previous) return true;
    LogConsole.Output("Audio setting channel count to %d\n", count);
    Audio_StopAll(true);
    // The Ogg engine plays through the pool's slots, so it is shut down before the sources are
    // deleted; Audio_CreateSources starts it again with the new count.
    if (g_AudioOgg.shutdown) g_AudioOgg.shutdown();
    DeletePool();
    if (Audio_CreateSources(count)) return true;
    // The device has fewer sources to give: the pool that worked is made again.
    LogConsole.Output("audio_channel_num: %d channels could not be made, %d are kept\n", count, previous);
    Audio_CreateSources(previous);
    return false;
}

int32_t Audio_GetSourceCount() { return static_cast<int32_t>(g_Sources.size()); }
uint32_t Audio_GetSource(int32_t slot) {
    return slot >= 0 && slot < Audio_GetSourceCount() ? g_Sources[static_cast<size_t>(slot)] : 0;
}
int32_t Audio_GetVoiceCount() { return static_cast<int32_t>(g_Voices.size()); }
CAudioVoice* Audio_GetVoice(int32_t index) {
    return index >= 0 && index < Audio_GetVoiceCount() ? g_Voices[static_cast<size_t>(index)] : nullptr;
}

// The pointer holds only until Audio_AllocVoice adds a voice, which may move the table.
CAudioVoice** Audio_GetVoiceTable() { return g_Voices.data(); }

// Finds a voice in this order: the play queue's own voice, a free or finished one, a new one, and
// last a stolen one. Null means that no voice had a lower priority. The voice still carries the
// fields of its last play until TakeVoice sets them.
CAudioVoice* Audio_AllocVoice(int32_t soundId, float priority) {
    if (Audio_IsOff()) return nullptr;
    CAudioSound* sound = Audio_GetSound(soundId);
    const bool ogg = sound && sound->IsOgg();
    if (sound && sound->m_isPlayQueue) {
        if (CAudioVoice* v = Audio_FindQueueVoice(soundId)) return v;
    }
    const bool connected = DeviceConnected();
    // Reuse a free voice, or one whose source has stopped by itself.
    for (CAudioVoice* v : g_Voices) {
        // A voice last used by a play queue is passed over while its source still holds buffers,
        // even when inactive, since they have yet to be handed back.
        if (Audio_IsQueueId(v->soundId)) {
            ALint queued = 0;
            alGetSourcei(SourceOf(v), AL_BUFFERS_QUEUED, &queued);
            if (queued > 0) continue;
        }
        if (!v->active) return v;
        if (!v->oggVoice) {
            // A looping source stops only when this engine stops it (or the device is lost): it
            // is still playing or paused, and asking would change nothing.
            if (v->loop && connected) continue;
            const ALint state = SourceState(SourceOf(v));
            if (state == AL_STOPPED || state == AL_INITIAL) {
                // Unlinks the emitter and detaches the old buffer before the voice goes to its
                // next play.
                Audio_ReleaseVoice(v);
                return v;
            }
            continue;
        }
        // An Ogg voice already told to stop can go straight to another Ogg sound, without waiting
        // for its channel to go quiet. A plain sound cannot take it, as the channel may still be
        // using the source.
        if (v->stopRequested && ogg && v->stopPending == 0) {
            if (v->emitter) v->emitter->RemoveVoice(v);
            return v;
        }
    }
    const int32_t n = Audio_GetVoiceCount();
    if (n < g_VoiceLimit && n < Audio_GetSourceCount()) {
        auto* v = new CAudioVoice();
        v->listenerMask = g_DefaultListenerMask;
        // The voice's index in the table is also its source slot, which is why the test above
        // checks n against the source count too.
        v->sourceSlot = n;
        g_Voices.push_back(v);
        return v;
    }
    // Steal the voice of lowest priority below the asked one (the first of equals); an Ogg voice
    // only for an Ogg sound.
    CAudioVoice* best = nullptr;
    // p falls with each better candidate. Asked with 5 against voices of 3, 1 and 1, it goes from
    // 5 to 3 to 1 and the second voice is taken. Asked with 1 against the same voices, none is
    // lower and the play is refused.
    float p = priority;
    for (CAudioVoice* v : g_Voices) {
        if (p > v->priority && (!v->oggVoice || ogg)) {
            best = v;
            p = v->priority;
        }
    }
    if (!best) return nullptr;
    Audio_StopVoice(best, true);
    // A stolen Ogg voice is stopped by its channel later, but its new play is not its emitter's.
    if (best->emitter) best->emitter->RemoveVoice(best);
    return best;
}

// Starts the source or the Ogg channel of a voice that is already set up, and marks the voice
// active only if that worked. A sound with no buffer starts nothing and returns false.
bool Audio_StartVoice(CAudioSound* sound, CAudioVoice* v) {
    if (Audio_IsOff() || !sound || !v) return false;
    const ALuint source = SourceOf(v);
    bool played = false;
    if (sound->m_isPlayQueue) {
        // A queue's buffers are already on the source, so it needs no AL_BUFFER here.
        alSourcePlay(source);
        played = true;
    } else if (sound->IsOgg()) {
        Audio_ResolveStreamPath(sound);
        played =
            g_AudioOgg.playSound && g_AudioOgg.playSound(v->sourceSlot, sound, v->loop, sound->m_startOffset, -1) != -1;
    } else if (static_cast<int32_t>(sound->m_buffer) >= 1) {
        alSourcei(source, AL_BUFFER, static_cast<ALint>(sound->m_buffer));
        if (alGetError() != AL_NO_ERROR) LogConsole.Output("Error setting sample buffer\n");
        // Set on every play, because a pooled source keeps the looping flag of its last one.
        alSourcei(source, AL_LOOPING, v->loop ? 1 : 0);
        if (sound->m_startOffset > 0) {
            alSourcef(source, AL_SEC_OFFSET, sound->m_startOffset);
            Audio_CheckALError("set track position offset failed");
        }
        alSourcePlay(source);
        played = true;
    }
    if (played) {
        // A voice taken over from a stopping Ogg play still has this set; left so, Audio_StopSound
        // would skip it and Audio_SetTrackPos would ignore it.
        v->stopRequested = false;
        v->oggVoice = sound->IsOgg();
        v->active = true;
    }
    return played;
}

// Plays a sound with no place in the world. Returns the voice id, 0 for a missing sound, and -1
// when the group is not loaded, no voice is to be had or the play queue is already playing.
int32_t Audio_PlaySimpleSound(int32_t soundId, double priority, int32_t loop) {
    if (!Usable()) return -1;
    CAudioSound* sound = Audio_GetSound(soundId);
    if (!sound) {
        LogConsole.Output("Error: no sound exists for soundid %d\n", soundId);
        return 0;
    }
    if (!Audio_GroupIsLoaded(sound->m_group)) {
        LogConsole.Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->m_group);
        return -1;
    }
    CAudioVoice* v = Audio_AllocVoice(soundId, static_cast<float>(priority));
    if (!v) return -1;
    const ALuint source = SourceOf(v);
    // Comes before TakeVoice, so a queue that is already playing keeps its voice id, gain and
    // fade.
    if (Audio_IsQueueId(soundId) && SourceState(source) == AL_PLAYING) return -1;
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) LogConsole.Output("Error before playing sample %d\n", static_cast<int>(error));
    TakeVoice(v, soundId, loop, priority);
    v->listenerMask = g_DefaultListenerMask;
    alSourcef(source, AL_MAX_DISTANCE, AUDIO_MAX_DISTANCE);
    alSourcef(source, AL_GAIN, sound->m_gain);
    alSourcef(source, AL_PITCH, sound->m_pitch);
    // Relative to the listener at distance 0, so distance does not weaken the sound. Position and
    // velocity are set again because the source may last have been used for a positioned sound.
    alSourcei(source, AL_SOURCE_RELATIVE, 1);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    alSource3f(source, AL_VELOCITY, 0, 0, 0);
    Audio_StartVoice(sound, v);
    error = alGetError();
    if (error != AL_NO_ERROR) LogConsole.Output("Error playing simple sound %d\n", static_cast<int>(error));
    return v->voiceId;
}

// Plays a sound at a fixed point with its own falloff and no emitter. Returns the voice id, 0 for
// a missing sound or a group not loaded, and -1 for a number that is not finite or when no voice
// is free.
int32_t Audio_PlaySoundAt(int32_t soundId, double x, double y, double z, double falloffReference, double falloffMaximum,
                          double falloffFactor, int32_t loop, double priority) {
    if (!Usable()) return -1;
    // Checked before a voice is asked for, so a refused call does not cost another sound its
    // voice.
    if (!Audio_AreFinite("a position or falloff", {x, y, z, falloffReference, falloffMaximum, falloffFactor}))
        return -1;
    CAudioSound* sound = Audio_GetSound(soundId);
    if (!sound) {
        LogConsole.Output("Error: no sound exists for soundid %d\n", soundId);
        return 0;
    }
    if (!Audio_GroupIsLoaded(sound->m_group)) {
        LogConsole.Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->m_group);
        return 0;
    }
    CAudioVoice* v = Audio_AllocVoice(soundId, static_cast<float>(priority));
    if (!v) return -1;
    const ALuint source = SourceOf(v);
    if (alGetError() != AL_NO_ERROR) LogConsole.Output("Error prior to playing sample\n");
    TakeVoice(v, soundId, loop, priority);
    alSourcei(source, AL_SOURCE_RELATIVE, 0);
    alSourcef(source, AL_GAIN, sound->m_gain);
    alSourcef(source, AL_PITCH, sound->m_pitch);
    if (alGetError() != AL_NO_ERROR) LogConsole.Output("Error setting sample buffer\n");
    alSourcef(source, AL_MAX_DISTANCE, static_cast<float>(falloffMaximum));
    if (alGetError() != AL_NO_ERROR) LogConsole.Output("Error playing sample\n");
    alSourcef(source, AL_REFERENCE_DISTANCE, static_cast<float>(falloffReference));
    alSourcef(source, AL_ROLLOFF_FACTOR, static_cast<float>(falloffFactor));
    alSource3f(source, AL_POSITION, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    alSource3f(source, AL_VELOCITY, 0, 0, 0);
    if (alGetError() != AL_NO_ERROR) LogConsole.Output("Error updating sample position\n");
    Audio_StartVoice(sound, v);
    return v->voiceId;
}

// Plays a sound on an emitter, whose gain, pitch, falloff, position and velocity go to the source
// before it starts. Returns -1 for a missing emitter or no voice, and 0 for a missing sound or a
// group not loaded.
int32_t Audio_PlaySound(int32_t emitterIndex, int32_t soundId, int32_t loop, double priority) {
    if (!Usable()) return -1;
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) LogConsole.Output("Error prior to playing sample 2 %d\n", static_cast<int>(error));
    CAudioEmitter* emitter = Audio_GetEmitter(emitterIndex);
    if (!emitter) {
        LogConsole.Output("Audio_PlaySound Attempting to play sound on inactive emitter %d\n", emitterIndex);
        return -1;
    }
    CAudioSound* sound = Audio_GetSound(soundId);
    if (!sound) {
        LogConsole.Output("Error: no sound exists for soundid %d\n", soundId);
        return 0;
    }
    if (!Audio_GroupIsLoaded(sound->m_group)) {
        LogConsole.Output("%s: Audio Group %d is not loaded\n", Audio_GetName(soundId), sound->m_group);
        return 0;
    }
    CAudioVoice* v = Audio_AllocVoice(soundId, static_cast<float>(priority));
    if (!v) return -1;
    TakeVoice(v, soundId, loop, priority);
    // Must follow Audio_AllocVoice, which unlinks a reused voice from its former emitter.
    emitter->AddVoice(v);
    error = alGetError();
    if (error != AL_NO_ERROR) LogConsole.Output("Error prior to playing sample %d\n", static_cast<int>(error));
    const ALuint source = SourceOf(v);
    alSourcei(source, AL_SOURCE_RELATIVE, 0);
    alSourcef(source, AL_MAX_DISTANCE, emitter->falloffMaximum);
    // The voice's own gain is 1 at this point, so this equals the product Audio_Tick sets later: a
    // sound at 0.5 on an emitter at 0.5 starts at 0.25.
    alSourcef(source, AL_GAIN, sound->m_gain * emitter->gain);
    alSourcef(source, AL_PITCH, emitter->pitch * sound->m_pitch);
    alSourcef(source, AL_REFERENCE_DISTANCE, emitter->falloffReference);
    alSourcef(source, AL_ROLLOFF_FACTOR, emitter->falloffFactor);
    alSource3f(source, AL_POSITION, emitter->x, emitter->y, emitter->z);
    alSource3f(source, AL_VELOCITY, emitter->vx, emitter->vy, emitter->vz);
    Audio_StartVoice(sound, v);
    error = alGetError();
    if (error != AL_NO_ERROR) LogConsole.Output("Error playing sample %d\n", static_cast<int>(error));
    return v->voiceId;
}

// Makes the voice free for Audio_AllocVoice. The source must have stopped, or OpenAL refuses the
// buffer change at the end.
void Audio_ReleaseVoice(CAudioVoice* v) {
    if (!v) return;
    v->active = false;
    v->stopPending = 0;
    v->stopRequested = false;
    if (v->emitter) v->emitter->RemoveVoice(v);
    v->emitter = nullptr;
    // The last finished buffers of a play queue.
    Audio_ProcessQueueBuffers(v, v->soundId, true);
    // Clears the source's whole queue, so the finished buffers have to be handed back before it.
    alSourcei(SourceOf(v), AL_BUFFER, 0);
}

// A soft stop silences the source now and leaves the real stop to the next Audio_Tick; an
// immediate one stops the source and releases the voice in this call. An inactive queue voice is
// let through, since its source may still hold buffers.
void Audio_StopVoice(CAudioVoice* v, bool immediate) {
    if (Audio_IsOff() || !v) return;
    if (!v->active && !Audio_IsQueueId(v->soundId)) return;
    if (immediate) {
        v->stopRequested = true;
        if (v->oggVoice) {
            // The voice stays active with stopRequested set, as the channel stops in its own time;
            // it is not released here.
            if (g_AudioOgg.stop) g_AudioOgg.stop(v->sourceSlot);
            return;
        }
        alGetError();
        alSourceStop(SourceOf(v));
        const ALenum error = alGetError();
        if (error != AL_NO_ERROR)
            LogConsole.Output("Error stopping sound %d error code %d\n", v->soundId, static_cast<int>(error));
        Audio_ReleaseVoice(v);
        return;
    }
    // A second soft stop must not set the count back, or repeated calls would put off the end.
    if (v->stopPending != 0) return;
    v->stopPending = 1;
    v->gain = 0.0f;
    v->priority = STOPPING_PRIORITY;
    alSourcef(SourceOf(v), AL_GAIN, 0.0f);
}

void Audio_StopSound(int32_t id) {
    if (!Usable()) return;
    if (Audio_IsVoiceId(id)) {
        Audio_StopVoice(Audio_FindVoice(id), false);
        return;
    }
    // Voices with stopRequested set are already on their way out, such as an Ogg voice waiting for
    // its channel.
    for (CAudioVoice* v : g_Voices)
        if (v->active && v->soundId == id && !v->stopRequested) Audio_StopVoice(v, false);
}

void Audio_StopAll(bool immediate) {
    if (Audio_IsOff()) return;
    for (CAudioVoice* v : g_Voices)
        if (v->active) Audio_StopVoice(v, immediate);
}

namespace {

// Pauses a playing voice (`pause`) or resumes a paused one; an Ogg voice through its channel.
void PauseOrResume(CAudioVoice* v, bool pause) {
    if (Audio_IsOff() || !v || !v->active || !Audio_GetSound(v->soundId)) return;
    if (v->oggVoice) {
        if (auto command = pause ? g_AudioOgg.pause : g_AudioOgg.resume) command(v->sourceSlot);
        return;
    }
    const ALuint source = SourceOf(v);
    // Only a source in the fitting state is touched: alSourcePlay would start a stopped source
    // again and rewind a playing one.
    if (SourceState(source) != (pause ? AL_PLAYING : AL_PAUSED)) return;
    alGetError();
    if (pause) alSourcePause(source);
    else alSourcePlay(source);
    const ALenum error = alGetError();
    if (error != AL_NO_ERROR)
        LogConsole.Output(pause ? "Error pausing sound %d error code %d\n" : "Error resuming sound %d error code %d\n",
                          v->soundId, static_cast<int>(error));
}

}  // namespace

void Audio_PauseVoice(CAudioVoice* v) { PauseOrResume(v, true); }
void Audio_ResumeVoice(CAudioVoice* v) { PauseOrResume(v, false); }

void Audio_PauseSound(int32_t id) {
    if (Usable()) ForVoicesOf(id, Audio_PauseVoice);
}
void Audio_ResumeSound(int32_t id) {
    if (Usable()) ForVoicesOf(id, Audio_ResumeVoice);
}
void Audio_PauseAll() {
    if (!Usable()) return;
    for (CAudioVoice* v : g_Voices)
        if (v->active) Audio_PauseVoice(v);
}
void Audio_ResumeAll() {
    if (!Usable()) return;
    for (CAudioVoice* v : g_Voices)
        if (v->active) Audio_ResumeVoice(v);
}

// A softly stopping voice is not found, so its id stops answering as soon as the stop is asked
// for, though the voice stays active until a later tick.
CAudioVoice* Audio_FindVoice(int32_t voiceId) {
    for (CAudioVoice* v : g_Voices)
        if (v->active && v->stopPending == 0 && v->voiceId == voiceId) return v;
    return nullptr;
}

// Unlike Audio_FindVoice, this also answers for a voice that is softly stopping.
int32_t Audio_VoiceSoundId(int32_t voiceId) {
    for (CAudioVoice* v : g_Voices)
        if (v->active && v->voiceId == voiceId) return v->soundId;
    return -1;
}

// A paused voice counts as playing. An Ogg voice is judged by its active flag alone, without
// asking the source.
bool Audio_IsVoicePlaying(const CAudioVoice* v) {
    if (!v || !v->active) return false;
    if (v->oggVoice) return true;
    const ALint state = SourceState(SourceOf(v));
    return state == AL_PLAYING || state == AL_PAUSED;
}

bool Audio_IsVoicePaused(const CAudioVoice* v) {
    if (!v || !v->active) return false;
    // A streamed voice is asked of its streaming thread, which also counts a pause that waits for
    // its source to sound.
    if (v->oggVoice && g_AudioOgg.paused) return g_AudioOgg.paused(v->sourceSlot);
    return SourceState(SourceOf(v)) == AL_PAUSED;
}

bool Audio_IsPlaying(int32_t id) {
    if (!Usable()) return false;
    bool any = false;
    ForVoicesOf(id, [&](CAudioVoice* v) { any = any || Audio_IsVoicePlaying(v); });
    return any;
}

bool Audio_IsPaused(int32_t id) {
    if (!Usable()) return false;
    bool any = false;
    ForVoicesOf(id, [&](CAudioVoice* v) { any = any || Audio_IsVoicePaused(v); });
    return any;
}

// A voice id exists while its voice plays or is paused, a sound index as long as its table entry
// is filled.
bool Audio_Exists(int32_t id) {
    if (Audio_IsOff()) return false;
    if (Audio_IsVoiceId(id)) return Audio_IsVoicePlaying(Audio_FindVoice(id));
    return id >= 0 && id < Audio_GetSoundCount() && Audio_GetSound(id) != nullptr;
}

namespace {
int32_t (*g_RoomSpeed)() = nullptr;
}  // namespace

void Audio_SetRoomSpeedSource(int32_t (*speed)()) { g_RoomSpeed = speed; }

// Turns a time into ticks with whole numbers: 1000 ms at 60 frames per second gives 1000 / 60 = 16
// ms a frame and 1000 / 16 = 62 ticks. The result is at least 1, so StoreFade can divide by it;
// the frame time is held at 1 ms or more for speeds above 1000.
int32_t Audio_FadeTicks(int32_t ms) {
    int32_t fps = g_RoomSpeed ? g_RoomSpeed() : 30;
    if (fps < 1) fps = 1;
    const int32_t frameMs = std::max(1000 / fps, 1);
    return std::max(ms / frameMs, 1);
}

void Audio_ApplyVoiceGain(CAudioVoice* v) {
    // Leaves a softly stopping voice alone, whose source has to stay at gain 0.
    if (!Audible(v)) return;
    CAudioSound* sound = Audio_GetSound(v->soundId);
    const float soundGain = sound ? sound->m_gain : 1.0f;
    alSourcef(SourceOf(v), AL_GAIN, soundGain * v->gain * EmitterGain(v));
}

void Audio_ApplySoundGain(int32_t soundId) {
    for (CAudioVoice* v : g_Voices)
        if (v->soundId == soundId) Audio_ApplyVoiceGain(v);
}

// Takes null, which Audio_FindVoice returns for an id no longer in use. When a fade begins, the
// source just gets its present gain again and Audio_Tick does the rest.
void Audio_VoiceSetGain(CAudioVoice* v, double gain, int32_t ms) {
    if (!v) return;
    bool apply = false;
    StoreFade(v->gain, v->fadeStep, v->fadeTicks, gain, ms, apply);
    Audio_ApplyVoiceGain(v);
}

// A voice id changes one play, a sound index the factor shared by all voices of that sound. A
// sound's fade sets nothing on the sources here; only a change made at once does.
void Audio_SetGain(int32_t id, double gain, int32_t ms) {
    if (!Usable() || !Audio_AreFinite("a gain", {gain})) return;
    if (Audio_IsVoiceId(id)) {
        Audio_VoiceSetGain(Audio_FindVoice(id), gain, ms);
        return;
    }
    CAudioSound* s = Audio_GetSound(id);
    if (!s) return;
    bool apply = false;
    StoreFade(s->m_gain, s->m_fadeStep, s->m_fadeTicks, gain, ms, apply);
    if (apply) Audio_ApplySoundGain(id);
}

// Reports the voice's or the sound's own factor, not the product heard. During a fade this is the
// value reached so far: about 0.5 after 15 of 30 ticks from 1 to 0.
double Audio_GetGain(int32_t id) {
    if (!Usable()) return 0.0;
    if (Audio_IsVoiceId(id)) {
        CAudioVoice* v = Audio_FindVoice(id);
        return v ? v->gain : 0.0;
    }
    CAudioSound* s = Audio_GetSound(id);
    return s ? s->m_gain : 0.0;
}

void Audio_SetPitch(int32_t id, float pitch) {
    if (!Usable() || !Audio_AreFinite("a pitch", {pitch})) return;
    // Clamped before it is stored, so Audio_GetPitch reports the pitch in use.
    pitch = std::clamp(pitch, AUDIO_PITCH_MIN, AUDIO_PITCH_MAX);
    if (Audio_IsVoiceId(id)) {
        if (CAudioVoice* v = Audio_FindVoice(id)) {
            v->pitch = pitch;
            alSourcef(SourceOf(v), AL_PITCH, pitch);
        }
        return;
    }
    CAudioSound* s = Audio_GetSound(id);
    if (!s) return;
    s->m_pitch = pitch;
    for (CAudioVoice* v : g_Voices)
        if (v->soundId == id && v->active && v->stopPending == 0)
            alSourcef(SourceOf(v), AL_PITCH, pitch * EmitterPitch(v));
}

double Audio_GetPitch(int32_t id) {
    if (!Usable()) return 1.0;
    if (Audio_IsVoiceId(id)) {
        CAudioVoice* v = Audio_FindVoice(id);
        return v ? v->pitch : 1.0;
    }
    CAudioSound* s = Audio_GetSound(id);
    return s ? s->m_pitch : 1.0;
}

void Audio_SetTrackPos(int32_t id, float seconds) {
    if (!Usable() || !Audio_AreFinite("a track position", {seconds})) return;
    if (!(seconds >= 0)) seconds = 0;
    if (Audio_IsQueueId(id)) {
        LogConsole.Output("Error: audio_sound_set_track_position not supported on sound queues.\n");
        return;
    }
    if (!Audio_IsVoiceId(id)) {
        CAudioSound* s = Audio_GetSound(id);
        // For a sound this is the start offset of later plays and moves no voice now playing. A
        // position at or past the end is ignored and the old offset stays.
        if (s && seconds < Audio_GetSoundLength(id)) s->m_startOffset = seconds;
        return;
    }
    CAudioVoice* v = Audio_FindVoice(id);
    // A voice stopped at once is only waiting for its channel to go quiet: a seek would play on.
    if (!v || v->stopRequested) return;
    if (v->oggVoice) {
        if (g_AudioOgg.seek) g_AudioOgg.seek(v->sourceSlot, seconds);
    } else if (Audio_IsVoicePlaying(v)) {
        alSourcef(SourceOf(v), AL_SEC_OFFSET, seconds);
        Audio_CheckALError("Set track position failed");
    }
}

// A sound index gives its start offset, a voice or play queue the position of its play. For an Ogg
// voice the source knows only the place within its queued buffers, so the rest comes from the
// engine's refill count and last seek. Whatever cannot be found gives 0.
double Audio_GetTrackPos(int32_t id) {
    if (!Usable()) return 0.0;
    CAudioVoice* v = nullptr;
    if (Audio_IsQueueId(id)) {
        CAudioSound* q = Audio_GetSound(id);
        v = q ? q->m_pQueueVoice : nullptr;
    } else if (Audio_IsVoiceId(id)) {
        v = Audio_FindVoice(id);
    } else {
        CAudioSound* s = Audio_GetSound(id);
        return s ? s->m_startOffset : 0.0;
    }
    if (!v) return 0.0;
    CAudioSound* s = Audio_GetSound(v->soundId);
    if (!s) return 0.0;
    if (!v->oggVoice) {
        ALfloat offset = 0;
        alGetSourcef(SourceOf(v), AL_SEC_OFFSET, &offset);
        return offset;
    }
    if (v->stopRequested) return 0.0;
    if (s->m_sampleRate < 1 && g_AudioOgg.probe) g_AudioOgg.probe(s);
    ALint sampleOffset = 0;
    alGetSourcei(SourceOf(v), AL_SAMPLE_OFFSET, &sampleOffset);
    Audio_CheckALError("Audio_GetTrackPos");
    int32_t refills = 0;
    float seek = 0;
    if (!g_AudioOgg.position || !g_AudioOgg.position(v->sourceSlot, &refills, &seek) || s->m_sampleRate < 1 ||
        s->m_channels < 1)
        return 0.0;
    // A refill is 65536 bytes of 16-bit samples, so 16384 frames in stereo. With 10 refills, an
    // offset of 4410 and no seek at 44100 Hz this is (163840 + 4410) / 44100, about 3.82 seconds.
    double position = (65536.0 / (s->m_channels * 2) * refills + sampleOffset) / s->m_sampleRate + seek;
    const double length = s->m_length;
    // The refill count may run past the end of the track. With a length of 3, a position of 3.8
    // becomes 0.8 for a looping voice and 3 for any other.
    if (length > 0 && position > length) position = v->loop ? std::fmod(position, length) : length;
    return position;
}

// Only listener 0 is accepted. A negative gain becomes 0, and there is no upper limit.
void Audio_SetMasterGain(int32_t listener, double gain) {
    if (!Usable() || listener != 0 || !Audio_AreFinite("a master gain", {gain})) return;
    if (gain < 0) gain = 0;
    if (CAudioListener* l = Audio_GetListener()) l->SetGain(static_cast<float>(gain));
}

double Audio_GetMasterGain(int32_t listener) {
    CAudioListener* l = Audio_GetListener();
    if (!Usable() || listener != 0 || !l) return 0.0;
    return l->GetGain();
}

uint32_t Audio_GetVoiceListenerMask(int32_t voiceId) {
    if (!Usable()) return 1;
    CAudioVoice* v = Audio_FindVoice(voiceId);
    return v ? v->listenerMask : 1;
}

void Audio_SetVoiceListenerMask(int32_t voiceId, uint32_t mask) {
    if (!Usable()) return;
    if (CAudioVoice* v = Audio_FindVoice(voiceId)) v->listenerMask = mask;
}

uint32_t Audio_GetDefaultListenerMask() { return g_DefaultListenerMask; }
// Takes effect for voices made later and for later simple plays; other voices keep the mask they
// have.
void Audio_SetDefaultListenerMask(uint32_t mask) { g_DefaultListenerMask = mask; }

// The order matters: the voices stop and the Ogg engine ends while the sources still exist, the
// emitters drop their voices before these are deleted, and the sounds go last, once no source has
// their buffers attached.
void Audio_Shutdown() {
    if (!Audio_IsNewSystem()) return;
    Audio_StopAll(true);
    if (g_AudioOgg.shutdown) g_AudioOgg.shutdown();
    Audio_ClearEmitterVoices();
    DeletePool();
    Audio_FreeSounds();
}
