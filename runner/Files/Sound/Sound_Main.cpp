// The process-wide audio start and stop and the frame's sound update.
#include "Files/Sound/Sound_Main.h"

#include "Files/Base/Console.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_OggEngine.h"
#include "Files/Sound/Audio_Record.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Tick.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/Linux/Audio_Device.h"
#include "Platform/Switches.h"

namespace {
bool g_Started = false;
}  // namespace

void Sound_InitSystem() {
    if (g_Started) return;
    g_Started = true;
    Audio_SetOff(g_Switches.noAudio);
    Audio_OggInstall();
    // Only the audio engine plays through the device: a game of the older sound interface opens
    // none.
    if (!Audio_IsOff() && Audio_IsNewSystem() && !AudioDevice_Open()) {
        LogConsole.Output("No audio device could be opened: the game runs without sound\n");
        Audio_SetOff(true);
    }
    Audio_Init();
}

bool Sound_Prepare() {
    Sound_InitSystem();
    Audio_Prepare();
    return true;
}

void Sound_Shutdown() {
    Audio_FreeRecorders();
    if (!Audio_IsOff()) Audio_Shutdown();
    Audio_FreeSounds();
    Audio_FreeEmitters();
    Audio_SetDefaultListenerMask(1);
    AudioDevice_Close();
    g_Started = false;
}

void SoundTick() {
    if (Audio_IsOff()) return;
    Audio_Tick();
}
