// Sounds made at run time: buffer sounds (PCM bytes copied out of a game buffer), play queues
// (buffer sounds played one after another on one source, an event for each finished buffer) and
// streams (an Ogg file named by game code, played through the Ogg engine).
#pragma once

#include <cstdint>

struct CAudioVoice;

// Buffer data types and channel layouts that game code passes.
constexpr int32_t AUDIO_BUFFER_U8 = 1;
constexpr int32_t AUDIO_BUFFER_S16 = 4;
constexpr int32_t AUDIO_MONO = 0;
constexpr int32_t AUDIO_STEREO = 1;
constexpr int32_t AUDIO_3D = 2;

// -1 on bad arguments (format and channel errors go to the error dialog, not fatally).
int32_t Audio_CreateBufferSound(int32_t buffer, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t channels);
bool Audio_FreeBufferSound(int32_t id);

int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t channels);
// Queues a copy of the bytes on the queue's voice (made by the first call); the voice id, or -1.
int32_t Audio_QueueSound(int32_t queueId, int32_t buffer, int32_t offset, int32_t length);
// Unqueues the voice's finished buffers, frees their buffer sounds and posts event 74 for each.
void Audio_ProcessQueueBuffers(CAudioVoice* voice, int32_t queueId, bool shutdown);
bool Audio_FreePlayQueue(int32_t queueId);
// The voice of that queue with no stop pending, or null.
CAudioVoice* Audio_FindQueueVoice(int32_t queueId);

int32_t Audio_CreateStream(const char* fileName);
// 1, or -1 for an id that names no stream.
int32_t Audio_DestroyStream(int32_t id);
// Deletes the destroyed streams that no voice plays any longer (the Ogg engine may read a record
// until its channel has stopped); every one when `all` (the engine has shut down).
void Audio_ReapStreams(bool all);
// Deletes the destroyed streams and forgets the buffer-sound look-up (the tables are being freed).
void Audio_ForgetRuntimeSounds();
