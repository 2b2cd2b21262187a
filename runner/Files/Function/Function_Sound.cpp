// The sound built-ins: the older sound interface's sound_* rows, the CD rows and MCI_command,
// then the audio engine's rows, registered in that order.
#include <cstdint>

#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Sound/Sound_MCI.h"
#include "Files/Sound/Sound_Music.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"

// Connects script calls to three back ends: the older sound interface, the CD player and MCI
// command strings. Most sound rows first ask LegacyInUse and return quietly when it says no, then
// look the sound up, get its slot number from GetSoundId and act on that slot. A sound's own
// m_volume outlives a single playback: sound_volume stores it and each later play applies it
// again. The CD and MCI rows skip that check and run whichever sound system is active.
// InitSoundFunctions registers all of these and then calls the function declared here for the
// audio engine's rows.
void InitAudioFunctions();

namespace {

using V = Value;
using I = CInstance;
using fnarg::Number;
using fnarg::RoundedNumber;

// Rows marked as the older interface's own do nothing while the audio engine is in use or audio
// is off.
bool LegacyInUse() { return !Audio_IsNewSystem() && !Audio_IsOff(); }

// The sound of argument 0, or null after reporting that it does not exist.
CSound* SoundArg(V* a) {
    // The index is rounded, so 2.7 looks up sound 3. Callers must stop on null; the message has
    // been shown by then.
    CSound* s = Sound_Get(RoundedNumber(a, 0));
    if (!s) Error_ShowAction("Sound does not exist.", false);
    return s;
}

void Play(V* a, bool loop) {
    if (!LegacyInUse()) return;
    CSound* s = SoundArg(a);
    if (!s) return;
    // The same slot number has to go to both the play and the volume call, so it is fetched once.
    const int32_t slot = s->GetSoundId();
    Sound_Play(s->m_fileName.c_str(), slot, loop);
    // Playback starts first, then the slot is set to the sound's stored volume. The last argument
    // is the one sound_fade fills with its time, here just 1.
    Sound_SetSlotVolume(slot, s->m_volume, 1);
}

void F_SoundPlay(V*, I*, I*, int, V* a) { Play(a, false); }
void F_SoundLoop(V*, I*, I*, int, V* a) { Play(a, true); }
void F_SoundStop(V*, I*, I*, int, V* a) {
    if (!LegacyInUse()) return;
    if (CSound* s = SoundArg(a)) Sound_Stop(s->m_fileName.c_str(), s->GetSoundId());
}
void F_SoundStopAll(V*, I*, I*, int, V*) {
    if (LegacyInUse()) Sound_StopAll();
}
void F_SoundIsplaying(V* r, I*, I*, int, V* a) {
    // Returning here leaves the result value as the caller passed it in; nothing is written to it.
    if (!LegacyInUse()) return;
    // Uses Sound_Get directly instead of SoundArg, so asking about a missing sound answers 0
    // without a message.
    CSound* s = Sound_Get(RoundedNumber(a, 0));
    Value_SetReal(r, s && Sound_IsPlaying(s->m_fileName.c_str(), s->GetSoundId()) ? 1 : 0);
}
void F_SoundVolume(V*, I*, I*, int, V* a) {
    if (!LegacyInUse()) return;
    CSound* s = SoundArg(a);
    if (!s) return;
    // Storing the volume makes it last: the next sound_play or sound_loop of this sound applies it
    // again. The line below changes the slot at once.
    s->m_volume = Number(a, 1);
    Sound_SetSlotVolume(s->GetSoundId(), Number(a, 1), 1);
}
void F_SoundFade(V*, I*, I*, int, V* a) {
    if (!LegacyInUse()) return;
    // Only the slot's volume changes. m_volume is left alone, so after a fade to 0 the next play
    // returns to the stored volume.
    if (CSound* s = SoundArg(a)) Sound_SetSlotVolume(s->GetSoundId(), Number(a, 1), RoundedNumber(a, 2));
}
void F_SoundGlobalVolume(V*, I*, I*, int, V* a) {
    if (LegacyInUse()) Sound_SetMasterVolume(fnarg::FloatNumber(a, 0));
}
// Rows of features without an implementation: the older interface's guard only.
void F_SoundNothing(V*, I*, I*, int, V*) {}
// Rows that look the sound up and make its slot, and do nothing else; `guarded` rows only while
// the older interface is in use.
template <bool guarded>
void F_SoundSlotOnly(V*, I*, I*, int, V* a) {
    // With guarded false the lookup runs even while the audio engine is in use, so a missing sound
    // is still reported.
    if (guarded && !LegacyInUse()) return;
    // Called for its side effect; the returned slot number is dropped.
    if (CSound* s = SoundArg(a)) s->GetSoundId();
}

// ---- CD and MCI ---------------------------------------------------------------------------

template <auto query>
void F_CdQuery(V* r, I*, I*, int, V*) { Value_SetReal(r, static_cast<double>(query())); }
// Wraps a CD function that takes no arguments and returns nothing. The result value is not
// written.
template <void (*action)()>
void F_CdAction(V*, I*, I*, int, V*) { action(); }
void F_CdTrackLength(V* r, I*, I*, int, V* a) { Value_SetReal(r, CD_GetTrackLength(RoundedNumber(a, 0))); }
void F_CdPlay(V*, I*, I*, int, V* a) { CD_Play(RoundedNumber(a, 0), RoundedNumber(a, 1)); }
void F_CdSetPosition(V*, I*, I*, int, V* a) { CD_SetPosition(RoundedNumber(a, 0)); }
void F_CdSetTrackPosition(V*, I*, I*, int, V* a) { CD_SetTrackPosition(RoundedNumber(a, 0)); }

void F_MCICommand(V* r, I*, I*, int, V* a) {
    // Zero-filled, so the answer is an empty text if no command is sent. Passing 255 as the size
    // keeps the last byte out of the range offered, leaving a terminator there.
    char answer[256] = {0};
    // Only a text is a command; any other argument answers the empty text.
    if (const char* command = fnarg::StringText(a, 0)) MCI_SendString(command, answer, 255);
    Value_SetString(r, answer);
}

}  // namespace

void InitSoundFunctions() {
    // Several names share one handler while keeping their own argument counts. sound_effect_chorus
    // takes 8 arguments, for example, but F_SoundSlotOnly reads only the first.
    Function_Register({
        Function_Row<F_SoundPlay, 1>("sound_play"),
        Function_Row<F_SoundLoop, 1>("sound_loop"),
        Function_Row<F_SoundStop, 1>("sound_stop"),
        Function_Row<F_SoundStopAll, 0>("sound_stop_all"),
        Function_Row<F_SoundIsplaying, 1>("sound_isplaying"),
        Function_Row<F_SoundVolume, 2>("sound_volume"),
        Function_Row<F_SoundFade, 3>("sound_fade"),
        Function_Row<F_SoundSlotOnly<true>, 2>("sound_pan"),
        Function_Row<F_SoundNothing, 1>("sound_background_tempo"),
        Function_Row<F_SoundGlobalVolume, 1>("sound_global_volume"),
        Function_Row<F_SoundNothing, 1>("sound_set_search_directory"),
        Function_Row<F_SoundSlotOnly<true>, 2>("sound_effect_set"),
        Function_Row<F_SoundSlotOnly<true>, 8>("sound_effect_chorus"),
        Function_Row<F_SoundSlotOnly<true>, 7>("sound_effect_compressor"),
        Function_Row<F_SoundSlotOnly<true>, 6>("sound_effect_echo"),
        Function_Row<F_SoundSlotOnly<true>, 8>("sound_effect_flanger"),
        Function_Row<F_SoundSlotOnly<true>, 3>("sound_effect_gargle"),
        Function_Row<F_SoundSlotOnly<true>, 4>("sound_effect_equalizer"),
        Function_Row<F_SoundSlotOnly<true>, 5>("sound_effect_reverb"),
        Function_Row<F_SoundSlotOnly<true>, 4>("sound_3d_set_sound_position"),
        Function_Row<F_SoundSlotOnly<false>, 4>("sound_3d_set_sound_velocity"),
        Function_Row<F_SoundSlotOnly<false>, 3>("sound_3d_set_sound_distance"),
        Function_Row<F_SoundSlotOnly<false>, 7>("sound_3d_set_sound_cone"),

        Function_Row<F_CdAction<CD_Init>, 0>("cd_init"),
        Function_Row<F_CdQuery<CD_Present>, 0>("cd_present"),
        Function_Row<F_CdQuery<CD_GetTrackCount>, 0>("cd_number"),
        Function_Row<F_CdQuery<CD_IsPlaying>, 0>("cd_playing"),
        Function_Row<F_CdQuery<CD_IsPaused>, 0>("cd_paused"),
        Function_Row<F_CdQuery<CD_GetTrack>, 0>("cd_track"),
        Function_Row<F_CdQuery<CD_GetLength>, 0>("cd_length"),
        Function_Row<F_CdTrackLength, 1>("cd_track_length"),
        Function_Row<F_CdQuery<CD_GetPosition>, 0>("cd_position"),
        Function_Row<F_CdQuery<CD_GetTrackPosition>, 0>("cd_track_position"),
        Function_Row<F_CdPlay, 2>("cd_play"),
        Function_Row<F_CdAction<CD_Stop>, 0>("cd_stop"),
        Function_Row<F_CdAction<CD_Pause>, 0>("cd_pause"),
        Function_Row<F_CdAction<CD_Resume>, 0>("cd_resume"),
        Function_Row<F_CdSetPosition, 1>("cd_set_position"),
        Function_Row<F_CdSetTrackPosition, 1>("cd_set_track_position"),
        Function_Row<F_CdAction<CD_OpenDoor>, 0>("cd_open_door"),
        Function_Row<F_CdAction<CD_CloseDoor>, 0>("cd_close_door"),
        Function_Row<F_MCICommand, 1>("MCI_command"),
    });

    InitAudioFunctions();
}
