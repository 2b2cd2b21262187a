// The legacy sound table by index, as the resource built-ins and the sound actions use it: a
// sound's kind and preload flag, its playback slot given up and made again, and playing,
// stopping and testing a sound through its slot.
#include "Files/Sound/Sound_Legacy.h"

bool Sound_GetKind(int32_t index, int32_t* kind, bool* preload) {
    CSound* s = Sound_Get(index);
    if (!s) return false;
    *kind = s->m_kind;
    *preload = s->m_preload;
    return true;
}

void Sound_Discard(int32_t index) {
    if (CSound* s = Sound_Get(index)) s->Discard();
}

void Sound_Restore(int32_t index) {
    if (CSound* s = Sound_Get(index)) s->Restore();
}

void Sound_Play(int32_t index, bool loop) {
    CSound* s = Sound_Get(index);
    if (!s) return;
    const int32_t slot = s->GetSoundId();
    Sound_Play(s->m_fileName.c_str(), slot, loop);
    Sound_SetSlotVolume(slot, s->m_volume, 1);
}

void Sound_Stop(int32_t index) {
    if (CSound* s = Sound_Get(index)) Sound_Stop(s->m_fileName.c_str(), s->GetSoundId());
}

bool Sound_IsPlaying(int32_t index) {
    CSound* s = Sound_Get(index);
    return s && Sound_IsPlaying(s->m_fileName.c_str(), s->GetSoundId());
}
