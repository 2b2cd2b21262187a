// What the voices ask of the Ogg streaming engine, which plays streamed and compressed sounds on
// the voices' source slots (one channel per slot). The engine fills these entry points when it
// starts; until then an Ogg sound does not play and a probe learns nothing.
#pragma once

#include <cstdint>

class CAudioSound;
struct CAudioVoice;

struct AudioOggEngine {
    void (*init)(int32_t threads, int32_t channels) = nullptr;
    void (*shutdown)() = nullptr;  // threads and sync groups
    // Starts `sound` on `channel`; -1 when it could not.
    int32_t (*playSound)(int32_t channel, CAudioSound* sound, bool loop, float start, int32_t syncGroup) = nullptr;
    void (*stop)(int32_t channel) = nullptr;
    void (*pause)(int32_t channel) = nullptr;
    void (*resume)(int32_t channel) = nullptr;
    // Whether the channel is paused as the game sees it: its source paused, or a pause asked for
    // while the source was not sounding (its first blocks or a refill after it ran dry), which the
    // streaming thread takes when it plays the source. Read under the streaming thread's lock, so
    // that the moment between that thread's play of a source and its pause is never seen.
    bool (*paused)(int32_t channel) = nullptr;
    void (*seek)(int32_t channel, float seconds) = nullptr;
    // Releases the Ogg voices whose channel is no longer busy.
    void (*tick)(CAudioVoice** voices, int32_t count) = nullptr;
    // Fills the sound's length, rate, channels and total samples.
    void (*probe)(CAudioSound* sound) = nullptr;
    // The whole sound decoded into one OpenAL buffer (0 when it fails).
    uint32_t (*decode)(CAudioSound* sound) = nullptr;
    // Whether a sync group plays the sound or has not yet let go of it: its record and data must
    // stay while one does.
    bool (*syncGroupsHold)(const CAudioSound* sound) = nullptr;
    // Closes the sound's tracks in every sync group (they let go of it within a group tick).
    void (*dropFromSyncGroups)(const CAudioSound* sound) = nullptr;
    // A channel's refill count and seek seconds; false when the channel has none.
    bool (*position)(int32_t channel, int32_t* refills, float* seekSeconds) = nullptr;
};

extern AudioOggEngine g_AudioOgg;
