// The older sound interface's back end: the device for both sound systems, WAV samples on four
// OpenAL sources each, the master volume, fades counted in frames, and music through the media
// command layer.
#include <algorithm>
#include <string>

#include <AL/al.h>
#include <AL/alut.h>

#include "Files/Base/Console.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/Linux/Audio_Device.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Sound/Sound_MCI.h"
#include "Files/Sound/Sound_Music.h"

namespace {

// Factor applied to each sample's own volume when Play starts it or Tick fades it. Setting it
// stores the number only, so a sample already sounding keeps its gain until one of those happens.
float g_MasterVolume = 1.0f;
std::string g_MusicName;
// Change added to the music volume on each Tick while g_MusicFadeTicks is above zero; SetVolume
// sets both together.
float g_MusicStep = 0.0f;
int32_t g_MusicFadeTicks = 0;
bool g_Initialised = false;

// After each OpenAL call: what OpenAL and ALUT have to report.
void LogErrors() {
    const ALenum al = alGetError();
    if (al != AL_NO_ERROR) LogConsole.Output("AL Error : %08x(%d)\n", static_cast<unsigned>(al), static_cast<int>(al));
    const ALenum alut = alutGetError();
    if (alut != ALUT_ERROR_NO_ERROR) LogConsole.Output("ALUT Error : %s\n", alutGetErrorString(alut));
}

bool On() { return !Audio_IsOff(); }

// The state starts as AL_STOPPED because a failed query leaves the variable untouched, and such a
// source then counts as not playing.
ALint State(ALuint source) {
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

}  // namespace

namespace SoundHardware {

bool Init() {
    if (!On()) return false;
    g_MusicName.clear();
    g_Initialised = AudioDevice_Open();
    return g_Initialised;
}

// The order matters: Sound_Reset destroys the sounds, whose destructors give back the slots they
// hold, and Sound_FreeSlots then releases whatever is left and empties the slot list. The volumes
// go back to full so that a later Init does not start with a faded level.
void Quit() {
    if (g_Initialised) MP3_Stop();
    MCI_CloseAll();
    Sound_Reset();
    Sound_FreeSlots();
    g_MusicName.clear();
    g_MusicFadeTicks = 0;
    g_MasterVolume = 1.0f;
    MP3_SetMusicVolume(1.0f);
    g_Initialised = false;
}

CSoundSample* Load(const uint8_t* bytes, uint32_t length, int32_t) {
    if (!On() || !bytes) return nullptr;
    // Clears any error left by earlier calls, so that the check after the buffer is made reports
    // this load alone.
    alGetError();
    const ALuint buffer = alutCreateBufferFromFileImage(bytes, static_cast<ALsizei>(length));
    const ALenum alut = alutGetError();
    if (alut != ALUT_ERROR_NO_ERROR) {
        LogConsole.Output("ALUT error on load %08x(%d) : %s\n", static_cast<unsigned>(alut), static_cast<int>(alut),
                          alutGetErrorString(alut));
        return nullptr;
    }
    const ALenum al = alGetError();
    if (al != AL_NO_ERROR) {
        LogConsole.Output("AL error on load %08x(%d)\n", static_cast<unsigned>(al), static_cast<int>(al));
        if (buffer != AL_NONE) alDeleteBuffers(1, &buffer);
        return nullptr;
    }
    auto* s = new CSoundSample();
    s->buffer = buffer;
    alGenSources(4, s->sources);
    LogErrors();
    // All four sources share the one buffer, so the sample can overlap itself without a second
    // copy of its data.
    for (ALuint source : s->sources) alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    LogErrors();
    return s;
}

// Takes ownership of the sample and deletes it; null is accepted, which slots without a sample
// rely on.
void Free(CSoundSample* s) {
    if (!s) return;
    alSourceStopv(4, s->sources);
    // OpenAL refuses to delete a buffer that is still attached to a source, so each source lets go
    // of it first.
    for (ALuint source : s->sources) alSourcei(source, AL_BUFFER, 0);
    alDeleteSources(4, s->sources);
    alDeleteBuffers(1, &s->buffer);
    alGetError();
    delete s;
}

void Play(CSoundSample* s, bool loop) {
    if (!On() || !s) return;
    const ALuint source = s->sources[s->nextSource];
    // Moves on through 0, 1, 2, 3 and back to 0. A fifth quick Play therefore takes the first
    // source again and restarts it if it is still sounding.
    s->nextSource = (s->nextSource + 1) % 4;
    alSourcef(source, AL_GAIN, s->volume * g_MasterVolume);
    alSourcei(source, AL_LOOPING, loop ? 1 : 0);
    alSourcePlay(source);
    LogErrors();
}

void Stop(CSoundSample* s) {
    if (!On() || !s) return;
    alSourceStopv(4, s->sources);
    LogErrors();
}

bool Playing(const CSoundSample* s) {
    if (!On() || !s) return false;
    for (ALuint source : s->sources)
        if (State(source) == AL_PLAYING) return true;
    return false;
}

// Stores a step and a count; the volume itself moves in Tick. Going from 1.0 to 0.25 in 3 ticks
// gives a step of -0.25, so the ticks reach 0.75, 0.5 and 0.25. Even a time of 0 ms takes effect
// at the next Tick, not at once.
void SetVolume(CSoundSample* s, float volume, int32_t ms) {
    if (!On()) return;
    // Fades count frames at the room's speed (30 without a room), at least one.
    const int32_t ticks = Audio_FadeTicks(ms);
    if (!s) {
        g_MusicStep = (volume - MP3_GetMusicVolume()) / static_cast<float>(ticks);
        g_MusicFadeTicks = ticks;
        return;
    }
    s->volumeStep = (volume - s->volume) / static_cast<float>(ticks);
    s->fadeTicks = ticks;
}

void SetMasterVolume(float value) { g_MasterVolume = value; }
float GetMasterVolume() { return g_MasterVolume; }

void PlayMP3(const char* file, bool loop) {
    if (!On() || !file) return;
    if (!g_MusicName.empty()) StopMusic();
    g_MusicName.assign(file, std::min<size_t>(std::char_traits<char>::length(file), 255));
    MP3_Play(g_MusicName.c_str(), loop);
}

void PlayMIDI(const char* file, bool loop) {
    if (!On() || !file) return;
    // A MIDI file plays as the MP3 file of the same name beside it.
    std::string name = file;
    // Only the last dot counts: "music/theme.v2.mid" becomes "music/theme.v2.mp3".
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    name += ".mp3";
    if (!g_MusicName.empty()) StopMusic();
    g_MusicName = name.substr(0, 255);
    MP3_Play(g_MusicName.c_str(), loop);
}

void StopMusic() {
    if (!On()) return;
    g_MusicName.clear();
    MP3_Stop();
}

bool PlayingMP3() { return On() && MP3_IsPlaying(); }
const std::string& MusicName() { return g_MusicName; }

// Meant to run once per frame, since each call uses up one step of every running fade and also
// refills the music buffers through MCI_Update.
void Tick() {
    if (!On()) return;
    Audio_CheckALError("SoundHardware::Tick");
    for (int32_t slot = 0; slot < Sound_SlotCount(); ++slot) {
        CSoundSample* s = Sound_SlotSample(slot);
        if (!s || s->fadeTicks <= 0) continue;
        s->volume = std::clamp(s->volume + s->volumeStep, 0.0f, 1.0f);
        --s->fadeTicks;
        // Idle sources are passed over because Play sets the gain afresh whenever it starts one.
        for (ALuint source : s->sources)
            if (State(source) == AL_PLAYING) alSourcef(source, AL_GAIN, s->volume * g_MasterVolume);
    }
    if (g_MusicFadeTicks >= 1) {
        --g_MusicFadeTicks;
        // Kept within 0 .. 1, so that a fade that overshoots cannot drift past the range.
        MP3_SetMusicVolume(std::clamp(MP3_GetMusicVolume() + g_MusicStep, 0.0f, 1.0f));
        MP3_SetVolume(MP3_GetMusicVolume());
    }
    MCI_Update();
}

}  // namespace SoundHardware
