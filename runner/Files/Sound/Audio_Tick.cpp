// The audio engine's work of one frame: audio groups, listener, Ogg bookkeeping, gain fades, the
// end of soft stops, the emitters' positions, recorded audio and the play queues' finished buffers.
#include "Files/Sound/Audio_Tick.h"

#include <AL/al.h>

#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Ogg.h"
#include "Files/Sound/Audio_Queue.h"
#include "Files/Sound/Audio_Record.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Voice.h"

// Does nothing with audio off or the older system in use. A soft stop ends here: Audio_StopVoice
// set stopPending to 1 and silenced the source, and this tick raises it to 2 and stops the voice
// for good.
void Audio_Tick() {
    if (Audio_IsOff() || !Audio_IsNewSystem()) return;
    g_AudioGroups.Tick();
    if (CAudioListener* l = Audio_GetListener()) l->Apply();
    Audio_CheckALError("Audio_Tick Start");
    if (g_AudioOgg.tick) g_AudioOgg.tick(Audio_GetVoiceTable(), Audio_GetVoiceCount());
    Audio_TickSoundFades();
    const int32_t count = Audio_GetVoiceCount();
    for (int32_t i = 0; i < count; ++i) {
        CAudioVoice* v = Audio_GetVoice(i);
        if (!v || !v->active) continue;
        if (v->stopPending != 0) {
            ++v->stopPending;
            // A plain voice is released in this call and its count returns to 0. An Ogg voice
            // stays at 2 until the next tick makes it 3 and clears it.
            if (v->stopPending == 2) Audio_StopVoice(v, true);
            else if (v->stopPending > 2) v->stopPending = 0;
            // Skipping the rest keeps a running fade from making the silenced voice heard again.
            continue;
        }
        if (v->fadeTicks > 0) {
            double g = static_cast<double>(v->gain) + static_cast<double>(v->fadeStep);
            if (g < 0) g = 0;
            if (g > 1.0) g = 1.0;
            v->gain = static_cast<float>(g);
            --v->fadeTicks;
        }
        // The product is set anew each tick, so a changed sound, voice or emitter gain reaches the
        // source here; a missing factor counts as 1.
        if (v->sourceSlot >= 0) {
            CAudioSound* s = Audio_GetSound(v->soundId);
            const float soundGain = s ? s->m_gain : 1.0f;
            const float emitterGain = v->emitter ? v->emitter->gain : 1.0f;
            alSourcef(Audio_GetSource(v->sourceSlot), AL_GAIN, v->gain * soundGain * emitterGain);
        }
    }
    Audio_TickEmitters();
    Audio_TickRecorders();
    // Each play queue's voice hands back its finished buffers.
    const std::vector<CAudioSound*>& queues = Audio_QueueTable();
    for (size_t k = 0; k < queues.size(); ++k)
        if (queues[k]) {
            const int32_t id = AUDIO_QUEUE_BASE + static_cast<int32_t>(k);
            Audio_ProcessQueueBuffers(Audio_FindQueueVoice(id), id, false);
        }
    Audio_ReapStreams(false);
    Audio_CheckALError("Audio_Tick End");
}
