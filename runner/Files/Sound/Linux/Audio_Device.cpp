// The OpenAL device and context, opened through ALUT (default and null output) or as OpenAL Soft's
// loopback device with ALUT started without a context of its own.
#include "Files/Sound/Linux/Audio_Device.h"

#include <cstdlib>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/alut.h>

#include "Files/Base/Console.h"

namespace {

AudioDeviceMode g_Mode = AudioDeviceMode::Default;
bool g_Open = false;
// Can stay false while the device is open: in loopback mode a failed ALUT start does not fail the
// open. AudioDevice_Close reads it so that alutExit is called only after a successful start.
bool g_AlutStarted = false;
ALCdevice* g_LoopbackDevice = nullptr;
ALCcontext* g_LoopbackContext = nullptr;
LPALCRENDERSAMPLESSOFT g_RenderSamples = nullptr;

// Reading either error also clears it, so what is logged here is not met again by a later check.
void LogPendingErrors() {
    const ALenum al = alGetError();
    if (al != AL_NO_ERROR) LogConsole.Output("AL Error : %08x(%d)\n", static_cast<unsigned>(al), static_cast<int>(al));
    const ALenum alut = alutGetError();
    if (alut != ALUT_ERROR_NO_ERROR) LogConsole.Output("ALUT Error : %s\n", alutGetErrorString(alut));
}

// On failure g_LoopbackDevice is null again, so a non-null value means a complete loopback device.
// AudioDevice_Close and AudioDevice_Render go by that and not by g_Mode, which may be changed
// while the device is open.
bool OpenLoopback() {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return false;
    auto openDevice = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    g_RenderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openDevice || !g_RenderSamples) return false;
    g_LoopbackDevice = openDevice(nullptr);
    if (!g_LoopbackDevice) return false;
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY, AUDIO_LOOPBACK_RATE, 0};
    g_LoopbackContext = alcCreateContext(g_LoopbackDevice, attributes);
    if (!g_LoopbackContext || !alcMakeContextCurrent(g_LoopbackContext)) {
        // The context may exist and still not have become current; it has to go before the device
        // it belongs to.
        if (g_LoopbackContext) alcDestroyContext(g_LoopbackContext);
        alcCloseDevice(g_LoopbackDevice);
        g_LoopbackContext = nullptr;
        g_LoopbackDevice = nullptr;
        return false;
    }
    return true;
}

}  // namespace

void AudioDevice_SetMode(AudioDeviceMode mode) { g_Mode = mode; }
AudioDeviceMode AudioDevice_GetMode() { return g_Mode; }
bool AudioDevice_IsOpen() { return g_Open; }

// An open device is kept as it is, even if the mode was changed since; a new mode needs
// AudioDevice_Close first.
bool AudioDevice_Open() {
    if (g_Open) return true;
    if (g_Mode == AudioDeviceMode::Loopback) {
        if (!OpenLoopback()) return false;
        // The loopback context is already current, so ALUT must not make its own.
        g_AlutStarted = alutInitWithoutContext(nullptr, nullptr) == AL_TRUE;
    } else {
        // OpenAL Soft picks its back ends when first used: the null one is asked for before that.
        if (g_Mode == AudioDeviceMode::Null) setenv("ALSOFT_DRIVERS", "null", 1);
        g_AlutStarted = alutInit(nullptr, nullptr) == AL_TRUE;
        if (!g_AlutStarted) {
            LogPendingErrors();
            return false;
        }
    }
    LogPendingErrors();
    g_Open = true;
    return true;
}

void AudioDevice_Close() {
    if (!g_Open) return;
    if (g_LoopbackDevice) {
        // ALUT ends while the context is still current; then the context is released, destroyed,
        // and its device closed, in that order.
        if (g_AlutStarted) alutExit();
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(g_LoopbackContext);
        alcCloseDevice(g_LoopbackDevice);
        g_LoopbackContext = nullptr;
        g_LoopbackDevice = nullptr;
    } else if (g_AlutStarted) {
        alutExit();
    }
    g_AlutStarted = false;
    g_Open = false;
}

bool AudioDevice_Render(float* out, int32_t frames) {
    if (!g_Open || !g_LoopbackDevice || frames <= 0) return false;
    // 512 frames write 1024 floats to `out`.
    g_RenderSamples(g_LoopbackDevice, out, frames);
    return true;
}
