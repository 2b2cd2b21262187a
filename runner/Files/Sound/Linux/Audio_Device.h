// The OpenAL device and context that both sound systems play through, and the ALUT loader that
// decodes WAV images held in memory. Three ways to open it: the system's default output; OpenAL
// Soft's null back end (mixes, plays nowhere); and its loopback device, which mixes only when asked
// (AudioDevice_Render), so a test can read exactly what would be heard.
#pragma once

#include <cstdint>

enum class AudioDeviceMode { Default, Null, Loopback };

// The mode the next AudioDevice_Open uses (Default at start).
void AudioDevice_SetMode(AudioDeviceMode mode);
AudioDeviceMode AudioDevice_GetMode();

// Opens the device, makes its context current and starts ALUT; the OpenAL and ALUT errors met are
// logged ("AL Error : %08x(%d)\n", "ALUT Error : %s\n"). False when there is no device to play on.
bool AudioDevice_Open();
// Ends ALUT and closes the context and the device; nothing when none is open.
void AudioDevice_Close();
bool AudioDevice_IsOpen();

// The loopback device's format: interleaved stereo floats at this rate (floats are not dithered,
// so silence renders as exact zeros).
constexpr int32_t AUDIO_LOOPBACK_RATE = 44100;
// Mixes `frames` stereo frames of what plays now into `out` (2 x frames values) and advances the
// sources by that much. False (and `out` untouched) when the open device is not the loopback one.
bool AudioDevice_Render(float* out, int32_t frames);
