// Recording: capture devices opened by game code, their samples delivered by the audio tick as
// buffers in event 73. The device calls go through a seam so that a run without any capture
// device (the null and loopback outputs have none) can be given one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the recorders ask of the platform's capture devices (OpenAL's by default).
struct AudioCaptureBackend {
    // The names of the capture devices there are now.
    std::vector<std::string> (*devices)() = nullptr;
    // A device opened for `rate` Hz in OpenAL `format` with room for `bufferSamples`; null when it
    // cannot be opened.
    void* (*open)(const char* name, int32_t rate, int32_t format, int32_t bufferSamples) = nullptr;
    void (*start)(void* device) = nullptr;
    void (*stop)(void* device) = nullptr;
    void (*close)(void* device) = nullptr;
    // Samples waiting to be read.
    int32_t (*available)(void* device) = nullptr;
    // Moves `samples` waiting samples into `out`.
    void (*capture)(void* device, void* out, int32_t samples) = nullptr;
};

// Installs the backend (copied); null goes back to OpenAL's.
void Audio_SetCaptureBackend(const AudioCaptureBackend* backend);

// Lists the capture devices again; their count.
int32_t Audio_GetRecorderCount();
// A ds_map describing the device, or -1.
int32_t Audio_GetRecorderInfo(int32_t device);
// The recorder's index, or -1.
int32_t Audio_StartRecording(int32_t device);
// 0, or -1 when the recorder is not recording.
int32_t Audio_StopRecording(int32_t recorder);
// The tick's pass: every recorder with more than a tenth of a second waiting posts it.
void Audio_TickRecorders();
// Stops and closes every recorder (engine shutdown).
void Audio_FreeRecorders();
