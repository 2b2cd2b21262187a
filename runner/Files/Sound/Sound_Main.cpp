// The process-wide audio start and stop and the frame's sound update.
#include "Files/Sound/Sound_Main.h"

#include "Files/Base/Console.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_OggEngine.h"
#include "Files/Sound/Audio_Record.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Tick.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Sound/Linux/Audio_Device.h"
#include "Platform/Switches.h"

namespace {
// Set at the start of Sound_InitSystem and cleared by Sound_Shutdown, so a start after a shutdown
// runs in full again.
bool g_Started = false;
}  // namespace

void Sound_InitSystem() {
    if (g_Started) return;
    g_Started = true;
    // The switch comes before the device is opened, since the Audio_IsOff test below decides
    // whether to try at all.
    Audio_SetOff(g_Switches.noAudio);
    Audio_OggInstall();
    // Both sound systems play through the one device.
    if (!Audio_IsOff() && !SoundHardware::Init()) {
        LogConsole.Output("No audio device could be opened: the game runs without sound\n");
        // From here on the failure looks like audio switched off, so SoundTick returns at once.
        Audio_SetOff(true);
    }
    Sound_FreeSlots();
    Audio_Init();
}

bool Sound_Prepare() {
    Sound_InitSystem();
    // The older system is prepared only while it is the one in use; Audio_Prepare runs in either
    // case.
    if (!Audio_IsOff() && !Audio_IsNewSystem()) Sound_PrepareLegacy();
    Audio_Prepare();
    return true;
}

void Sound_Shutdown() {
    Audio_FreeRecorders();
    if (!Audio_IsOff()) Audio_Shutdown();
    SoundHardware::Quit();
    Audio_FreeSounds();
    Audio_FreeEmitters();
    Audio_SetDefaultListenerMask(1);
    AudioDevice_Close();
    g_Started = false;
}

void SoundTick() {
    if (Audio_IsOff()) return;
    SoundHardware::Tick();
    Audio_Tick();
}
