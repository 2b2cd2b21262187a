// The audio engine's built-ins (sounds, voices, emitters, the listener, groups, buffer sounds,
// play queues, recording, sync groups, streams and the debug panel): argument conversion here,
// the work in the audio engine.
#include <cstdint>

#include "Files/Base/Console.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/Sound/Audio_Debug.h"
#include "Files/Sound/Audio_Emitter.h"
#include "Files/Sound/Audio_Group.h"
#include "Files/Sound/Audio_Queue.h"
#include "Files/Sound/Audio_Record.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_SyncGroup.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"

namespace {

using V = Value;
using I = CInstance;
using fnarg::Number;
using fnarg::RoundedNumber;

// Turns a bool from the audio engine into the real 1 or 0 that a script sees. The handlers below
// share one shape: r receives the result, a holds the arguments, argc is read only where the count
// is checked, and the two instance pointers stay unused. A handler whose r parameter has no name
// returns nothing of its own.
void SetFlag(V* r, bool b) { Value_SetReal(r, b ? 1 : 0); }
// A 32-bit mask as the unsigned number it is.
void SetUnsigned(V* r, uint32_t u) { Value_SetReal(r, static_cast<double>(u)); }

// ---- listener and emitters ----------------------------------------------------

void F_AudioListenerPosition(V*, I*, I*, int, V* a) { Audio_ListenerSetPosition(0, Number(a, 0), Number(a, 1), Number(a, 2)); }
// The short listener forms fix the listener index at 0 and start their numbers at argument 0. The
// audio_listener_set_ forms below reach the same engine calls with the index taken from the
// script.
void F_AudioListenerVelocity(V*, I*, I*, int, V* a) { Audio_ListenerSetVelocity(0, Number(a, 0), Number(a, 1), Number(a, 2)); }
// Six plain numbers, passed on in script order without normalising or checking them here. Any rule
// about their length or direction has to be kept by the engine.
void F_AudioListenerOrientation(V*, I*, I*, int, V* a) {
    Audio_ListenerSetOrientation(0, Number(a, 0), Number(a, 1), Number(a, 2), Number(a, 3), Number(a, 4), Number(a, 5));
}
// Argument 0 is the listener index, so the coordinates move up by one place compared with the
// short form: x is argument 1 here and argument 0 there. The index is passed on as given, with no
// range check in this handler.
void F_AudioListenerSetPosition(V*, I*, I*, int, V* a) {
    Audio_ListenerSetPosition(RoundedNumber(a, 0), Number(a, 1), Number(a, 2), Number(a, 3));
}
void F_AudioListenerSetVelocity(V*, I*, I*, int, V* a) {
    Audio_ListenerSetVelocity(RoundedNumber(a, 0), Number(a, 1), Number(a, 2), Number(a, 3));
}
// Seven arguments: the listener index, then the same six numbers as the short form, each one place
// later. The row in the table must keep its count of 7, because argument 6 is read without looking
// at argc.
void F_AudioListenerSetOrientation(V*, I*, I*, int, V* a) {
    Audio_ListenerSetOrientation(RoundedNumber(a, 0), Number(a, 1), Number(a, 2), Number(a, 3), Number(a, 4), Number(a, 5), Number(a, 6));
}
void F_AudioListenerGetData(V* r, I*, I*, int, V* a) { Value_SetReal(r, Audio_ListenerGetData(RoundedNumber(a, 0))); }

// Emitters are named by a whole number that the script got from audio_emitter_create. It is
// rounded because script numbers are reals, while the coordinates keep their fractions.
void F_AudioEmitterPosition(V*, I*, I*, int, V* a) { Audio_EmitterSetPosition(RoundedNumber(a, 0), Number(a, 1), Number(a, 2), Number(a, 3)); }
void F_AudioEmitterVelocity(V*, I*, I*, int, V* a) { Audio_EmitterSetVelocity(RoundedNumber(a, 0), Number(a, 1), Number(a, 2), Number(a, 3)); }
// The number returned here is what the other emitter handlers expect as argument 0. The script
// holds it until it hands it to audio_emitter_free.
void F_AudioEmitterCreate(V* r, I*, I*, int, V*) { Value_SetReal(r, Audio_CreateEmitter()); }
void F_AudioEmitterFree(V*, I*, I*, int, V* a) { Audio_FreeEmitter(RoundedNumber(a, 0)); }
void F_AudioEmitterExists(V* r, I*, I*, int, V* a) { SetFlag(r, Audio_EmitterExists(RoundedNumber(a, 0))); }
void F_AudioEmitterGain(V*, I*, I*, int, V* a) { Audio_EmitterSetGain(RoundedNumber(a, 0), Number(a, 1)); }
void F_AudioEmitterPitch(V*, I*, I*, int, V* a) { Audio_EmitterSetPitch(RoundedNumber(a, 0), Number(a, 1)); }
// Three unrounded numbers follow the emitter index and go to the engine in script order. No
// ordering or sign among them is enforced here.
void F_AudioEmitterFalloff(V*, I*, I*, int, V* a) {
    Audio_EmitterSetFalloff(RoundedNumber(a, 0), Number(a, 1), Number(a, 2), Number(a, 3));
}
void F_AudioEmitterGetGain(V* r, I*, I*, int, V* a) { Value_SetReal(r, Audio_EmitterGetGain(RoundedNumber(a, 0))); }
void F_AudioEmitterGetPitch(V* r, I*, I*, int, V* a) { Value_SetReal(r, Audio_EmitterGetPitch(RoundedNumber(a, 0))); }

// One of the three values of an emitter's position (`velocity` false) or velocity.
template <bool velocity, int axis>
void F_AudioEmitterGet(V* r, I*, I*, int, V* a) {
    // Each use fetches all three values and returns one. The table makes six built-ins from this
    // template: <false, 0> answers audio_emitter_get_x with v[0], and <true, 1> answers
    // audio_emitter_get_vy with v[1].
    double v[3];
    // velocity is a template constant, so each instance has a fixed getter. The axis must stay
    // within 0 to 2, since it indexes v directly; the table uses no other values.
    if (velocity) Audio_EmitterGetVelocity(RoundedNumber(a, 0), &v[0], &v[1], &v[2]);
    else Audio_EmitterGetPosition(RoundedNumber(a, 0), &v[0], &v[1], &v[2]);
    Value_SetReal(r, v[axis]);
}

// The model is one setting for the whole engine rather than one per emitter or voice, so no index
// is passed. The number goes through unchecked.
void F_AudioFalloffSetModel(V*, I*, I*, int, V* a) { Audio_SetFalloffModel(RoundedNumber(a, 0)); }

// The mask goes out through SetUnsigned so that bit 31 does not turn the result negative: a mask
// with only that bit set reaches the script as 2147483648, not -2147483648.
void F_AudioSoundGetListenerMask(V* r, I*, I*, int, V* a) {
    SetUnsigned(r, Audio_GetVoiceListenerMask(Code_GetArgInt32(a, 0)));
}
// The mask is read as a signed 32-bit integer and then reinterpreted bit for bit. An argument of
// -1 therefore becomes 4294967295, which has all 32 bits set, and 5 sets bits 0 and 2.
void F_AudioSoundSetListenerMask(V*, I*, I*, int, V* a) {
    Audio_SetVoiceListenerMask(Code_GetArgInt32(a, 0), static_cast<uint32_t>(Code_GetArgInt32(a, 1)));
}
void F_AudioEmitterGetListenerMask(V* r, I*, I*, int, V* a) {
    SetUnsigned(r, Audio_EmitterGetListenerMask(Code_GetArgInt32(a, 0)));
}
// The same signed-to-unsigned step as for voices, applied to an emitter. Reading and writing must
// keep to the matching pair of conversions, or a mask with bit 31 set would not survive a get
// followed by a set.
void F_AudioEmitterSetListenerMask(V*, I*, I*, int, V* a) {
    Audio_EmitterSetListenerMask(Code_GetArgInt32(a, 0), static_cast<uint32_t>(Code_GetArgInt32(a, 1)));
}
// With no index argument, this pair reads and writes the engine's own mask, apart from the masks
// held for single voices and emitters.
void F_AudioGetListenerMask(V* r, I*, I*, int, V*) { SetUnsigned(r, Audio_GetListenerMask()); }
void F_AudioSetListenerMask(V*, I*, I*, int, V* a) { Audio_SetListenerMask(static_cast<uint32_t>(Code_GetArgInt32(a, 0))); }
void F_AudioGetListenerInfo(V* r, I*, I*, int, V* a) { Value_SetReal(r, Audio_GetListenerInfo(Code_GetArgInt32(a, 0))); }
void F_AudioGetListenerCount(V* r, I*, I*, int, V*) { Value_SetReal(r, Audio_GetListenerCount()); }

// ---- playing and state ----------------------------------------------------------

void F_AudioSystem(V* r, I*, I*, int, V*) { Value_SetReal(r, Audio_IsNewSystem() ? 1 : 0); }

// The result is set to -1 before the arguments are checked, so a call with the wrong count or
// kinds gives the script -1 instead of an old value. A successful call overwrites it with what the
// engine returns.
void F_AudioPlaySound(V* r, I*, I*, int argc, V* a) {
    Value_SetReal(r, -1);
    if (!Code_CheckArguments(argc, a, 3, VALUE_REAL, VALUE_REAL, VALUE_REAL)) return;
    // Arguments 0 and 2 are rounded to whole numbers while argument 1 keeps its fraction. The
    // order of the three matches the script's order.
    Value_SetReal(r, Audio_PlaySimpleSound(RoundedNumber(a, 0), Number(a, 1), RoundedNumber(a, 2)));
}
// Only argument 3 keeps its fraction; the first three are whole numbers. Unlike audio_play_sound
// there is no argument check here, so the handler relies on the count of 4 in its table row.
void F_AudioPlaySoundOn(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, Audio_PlaySound(RoundedNumber(a, 0), RoundedNumber(a, 1), RoundedNumber(a, 2), Number(a, 3)));
}
// Nine arguments: argument 0 is rounded, 1 to 6 are plain numbers, 7 is rounded and 8 is plain.
// Swapping two of the plain ones would still compile, so check the order against Audio_PlaySoundAt
// when changing either side.
void F_AudioPlaySoundAt(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, Audio_PlaySoundAt(RoundedNumber(a, 0), Number(a, 1), Number(a, 2), Number(a, 3), Number(a, 4), Number(a, 5),
                                       Number(a, 6), RoundedNumber(a, 7), Number(a, 8)));
}
// The number is passed on without first asking Audio_Exists, so what happens for one that names
// nothing is decided in the engine. The pause and resume handlers work the same way.
void F_AudioStopSound(V*, I*, I*, int, V* a) { Audio_StopSound(RoundedNumber(a, 0)); }
void F_AudioPauseSound(V*, I*, I*, int, V* a) { Audio_PauseSound(RoundedNumber(a, 0)); }
void F_AudioResumeSound(V*, I*, I*, int, V* a) { Audio_ResumeSound(RoundedNumber(a, 0)); }
void F_AudioPauseAll(V*, I*, I*, int, V*) { Audio_PauseAll(); }
void F_AudioResumeAll(V*, I*, I*, int, V*) { Audio_ResumeAll(); }
// The engine call takes a flag, and the script has no way to set it: from here it is fixed at
// false.
void F_AudioStopAll(V*, I*, I*, int, V*) { Audio_StopAll(false); }
void F_AudioIsPlaying(V* r, I*, I*, int, V* a) { SetFlag(r, Audio_IsPlaying(RoundedNumber(a, 0))); }
void F_AudioIsPaused(V* r, I*, I*, int, V* a) { SetFlag(r, Audio_IsPaused(RoundedNumber(a, 0))); }
void F_AudioExists(V* r, I*, I*, int, V* a) { SetFlag(r, Audio_Exists(RoundedNumber(a, 0))); }
void F_AudioGetType(V* r, I*, I*, int, V* a) { Value_SetReal(r, Audio_GetType(RoundedNumber(a, 0))); }
// 1 when the pool now has the sources asked for (or the most there can be), 0 when the device
// could not give them and the earlier pool was kept.
void F_AudioChannelNum(V* r, I*, I*, int, V* a) { SetFlag(r, Audio_SetChannelCount(RoundedNumber(a, 0))); }

// ---- gains, pitch, lengths and positions -----------------------------------------

void F_AudioMasterGain(V*, I*, I*, int, V* a) { Audio_SetMasterGain(0, Number(a, 0)); }
// The listener index comes first here, while audio_master_gain uses the same engine call with
// index 0. Setting the gain for index 0 through either built-in therefore has the same effect.
void F_AudioSetMasterGain(V*, I*, I*, int, V* a) { Audio_SetMasterGain(RoundedNumber(a, 0), Number(a, 1)); }
void F_AudioGetMasterGain(V* r, I*, I*, int, V* a) { Value_SetReal(r, Audio_GetMasterGain(RoundedNumber(a, 0))); }
// The gain keeps its fraction and argument 2 is rounded to a whole number, so 0.25 passes as a
// gain but would lose its fraction as the last argument.
void F_AudioSoundGain(V*, I*, I*, int, V* a) { Audio_SetGain(RoundedNumber(a, 0), Number(a, 1), RoundedNumber(a, 2)); }
void F_AudioSoundGetGain(V* r, I*, I*, int, V* a) { Value_SetReal(r, Audio_GetGain(RoundedNumber(a, 0))); }
// The pitch goes through FloatNumber, whereas the emitter pitch above goes through Number. Keep
// the two readers apart when copying a handler, since the engine calls are fed differently.
void F_AudioSoundPitch(V*, I*, I*, int, V* a) { Audio_SetPitch(RoundedNumber(a, 0), fnarg::FloatNumber(a, 1)); }
void F_AudioSoundGetPitch(V* r, I*, I*, int, V* a) { Value_SetReal(r, Audio_GetPitch(RoundedNumber(a, 0))); }
void F_AudioSoundLength(V* r, I*, I*, int, V* a) { Value_SetReal(r, Audio_GetSoundLength(RoundedNumber(a, 0))); }
void F_AudioGetName(V* r, I*, I*, int, V* a) { Value_SetString(r, Audio_GetName(RoundedNumber(a, 0))); }
// The track position is read with FloatNumber as well. It is not clamped to the sound's length
// here, so a negative value or one past the end arrives at the engine as the script wrote it.
void F_AudioSoundSetTrackPosition(V*, I*, I*, int, V* a) { Audio_SetTrackPos(RoundedNumber(a, 0), fnarg::FloatNumber(a, 1)); }
void F_AudioSoundGetTrackPosition(V* r, I*, I*, int, V* a) { Value_SetReal(r, Audio_GetTrackPos(RoundedNumber(a, 0))); }

// ---- the older music interface of this engine, kept as names only ---------------

void F_AudioPlayMusic(V*, I*, I*, int, V*) { LogConsole.Output("audio_play_music :: deprecated function\n"); }
// These names stay registered so that a script using them still finds a built-in. A call writes
// one line to the console and touches no audio state.
void F_AudioStopMusic(V*, I*, I*, int, V*) { LogConsole.Output("audio_stop_music :: deprecated function\n"); }
void F_AudioPauseMusic(V*, I*, I*, int, V*) { LogConsole.Output("audio_pause_music :: deprecated function\n"); }
void F_AudioResumeMusic(V*, I*, I*, int, V*) { LogConsole.Output("audio_resume_music :: deprecated function\n"); }
// The one music query among these stubs has to give an answer, because scripts test it. It logs
// like the others and then reports 0, so a loop that waits for music to end leaves at once.
void F_AudioMusicIsPlaying(V* r, I*, I*, int, V*) {
    LogConsole.Output("audio_music_is_playing :: deprecated function\n");
    Value_SetReal(r, 0);
}
void F_AudioMusicGain(V*, I*, I*, int, V*) { LogConsole.Output("audio_music_gain :: deprecated function\n"); }

// ---- audio groups -------------------------------------------------------------------

void F_AudioGroupLoad(V* r, I*, I*, int, V* a) { SetFlag(r, g_AudioGroups.LoadGroup(RoundedNumber(a, 0))); }
// Load and unload return a flag taken straight from the group manager. It tells whether the
// request was accepted in the manager's terms; a script follows a load with audio_group_is_loaded
// or audio_group_load_progress.
void F_AudioGroupUnload(V* r, I*, I*, int, V* a) { SetFlag(r, g_AudioGroups.UnloadGroup(RoundedNumber(a, 0))); }
void F_AudioGroupIsLoaded(V* r, I*, I*, int, V* a) { SetFlag(r, g_AudioGroups.IsLoaded(RoundedNumber(a, 0))); }
void F_AudioGroupLoadProgress(V* r, I*, I*, int, V* a) { Value_SetReal(r, g_AudioGroups.GetLoadProgress(RoundedNumber(a, 0))); }
void F_AudioGroupName(V* r, I*, I*, int, V* a) { Value_SetString(r, g_AudioGroups.GetName(RoundedNumber(a, 0))); }
// Stopping goes to the voice side of the engine instead of the group manager, since it acts on
// what is playing and not on the group's loaded data.
void F_AudioGroupStopAll(V*, I*, I*, int, V* a) { Audio_StopGroup(RoundedNumber(a, 0)); }
// A failed argument check ends the call with the group's gain untouched. There is no result to
// set, so the script sees nothing beyond what the check itself reports.
void F_AudioGroupSetGain(V*, I*, I*, int argc, V* a) {
    if (!Code_CheckArguments(argc, a, 3, VALUE_REAL, VALUE_REAL, VALUE_REAL)) return;
    Audio_SetGroupGain(RoundedNumber(a, 0), fnarg::FloatNumber(a, 1), RoundedNumber(a, 2));
}

// ---- buffer sounds, play queues and recording ------------------------------------------

void F_AudioCreateBufferSound(V* r, I*, I*, int argc, V* a) {
    // Preset to -1 for the same reason as in audio_play_sound: a call whose six arguments do not
    // pass the check still returns a definite value that differs from any index of zero or more.
    Value_SetReal(r, -1);
    if (!Code_CheckArguments(argc, a, 6, VALUE_REAL, VALUE_REAL, VALUE_REAL, VALUE_REAL, VALUE_REAL, VALUE_REAL)) return;
    // All six arguments are whole numbers and are rounded one by one, in script order. None of
    // them is compared with the others or with a buffer's size at this level.
    Value_SetReal(r, Audio_CreateBufferSound(RoundedNumber(a, 0), RoundedNumber(a, 1), RoundedNumber(a, 2), RoundedNumber(a, 3),
                                             RoundedNumber(a, 4), RoundedNumber(a, 5)));
}
// The argument is the number that audio_create_buffer_sound returned. The flag is the engine's
// answer, and no argument check runs first.
void F_AudioFreeBufferSound(V* r, I*, I*, int, V* a) { SetFlag(r, Audio_FreeBufferSound(RoundedNumber(a, 0))); }
// A play queue is made here, filled through audio_queue_sound and given back through
// audio_free_play_queue. The creating call returns -1 when its arguments fail the check.
void F_AudioCreatePlayQueue(V* r, I*, I*, int argc, V* a) {
    Value_SetReal(r, -1);
    if (!Code_CheckArguments(argc, a, 3, VALUE_REAL, VALUE_REAL, VALUE_REAL)) return;
    Value_SetReal(r, Audio_CreatePlayQueue(RoundedNumber(a, 0), RoundedNumber(a, 1), RoundedNumber(a, 2)));
}
// The result is written only after the check has passed. On a failed check the handler leaves r as
// the caller prepared it, a pattern shared by the queue, recording, sync group and stream handlers
// below.
void F_AudioFreePlayQueue(V* r, I*, I*, int argc, V* a) {
    if (!Code_CheckArguments(argc, a, 1, VALUE_REAL)) return;
    SetFlag(r, Audio_FreePlayQueue(RoundedNumber(a, 0)));
}
void F_AudioQueueSound(V* r, I*, I*, int argc, V* a) {
    if (!Code_CheckArguments(argc, a, 4, VALUE_REAL, VALUE_REAL, VALUE_REAL, VALUE_REAL)) return;
    // Argument 0 is the first of four whole numbers handed over in script order. The engine's
    // return value goes back as a real, so a script can tell the outcome from it.
    Value_SetReal(r, Audio_QueueSound(RoundedNumber(a, 0), RoundedNumber(a, 1), RoundedNumber(a, 2), RoundedNumber(a, 3)));
}
// Start and stop take the recorder's index. A script can learn how many there are from
// audio_get_recorder_count and ask about one through audio_get_recorder_info.
void F_AudioStartRecording(V* r, I*, I*, int argc, V* a) {
    if (!Code_CheckArguments(argc, a, 1, VALUE_REAL)) return;
    Value_SetReal(r, Audio_StartRecording(RoundedNumber(a, 0)));
}
void F_AudioStopRecording(V* r, I*, I*, int argc, V* a) {
    if (!Code_CheckArguments(argc, a, 1, VALUE_REAL)) return;
    Value_SetReal(r, Audio_StopRecording(RoundedNumber(a, 0)));
}
void F_AudioGetRecorderCount(V* r, I*, I*, int, V*) { Value_SetReal(r, Audio_GetRecorderCount()); }
void F_AudioGetRecorderInfo(V* r, I*, I*, int argc, V* a) {
    if (!Code_CheckArguments(argc, a, 1, VALUE_REAL)) return;
    Value_SetReal(r, Audio_GetRecorderInfo(RoundedNumber(a, 0)));
}

// ---- sync groups, streams and the debug panel ---------------------------------------------

// The sync-group rows: one real argument, checked, then the group's operation.
template <void (*operation)(int32_t)>
void F_AudioSyncGroupDo(V*, I*, I*, int argc, V* a) {
    // The check comes before the operation, so a call with a missing or non-numeric argument
    // changes no sync group.
    if (!Code_CheckArguments(argc, a, 1, VALUE_REAL)) return;
    // The operation is a template argument, which gives each sync-group row its own plain function
    // that fits the table. Six rows use it: destroy, start, pause, resume, stop and debug. An
    // operation that returns a value cannot use it, which is why play, position and is-playing
    // have their own handlers.
    operation(RoundedNumber(a, 0));
}
void F_AudioCreateSyncGroup(V* r, I*, I*, int argc, V* a) {
    if (!Code_CheckArguments(argc, a, 1, VALUE_REAL)) return;
    // The number is rounded first and then compared with 0, so 1, 2 and -1 all mean true and only
    // a value that rounds to 0 means false.
    Value_SetReal(r, Audio_CreateSyncGroup(RoundedNumber(a, 0) != 0));
}
// The result is the engine's own number for the outcome, not a flag, so it goes through
// Value_SetReal. Both arguments are whole numbers.
void F_AudioPlayInSyncGroup(V* r, I*, I*, int argc, V* a) {
    if (!Code_CheckArguments(argc, a, 2, VALUE_REAL, VALUE_REAL)) return;
    Value_SetReal(r, Audio_PlayInSyncGroup(RoundedNumber(a, 0), RoundedNumber(a, 1)));
}
void F_AudioSyncGroupGetTrackPos(V* r, I*, I*, int argc, V* a) {
    if (!Code_CheckArguments(argc, a, 1, VALUE_REAL)) return;
    Value_SetReal(r, Audio_GetSyncGroupTrackPos(RoundedNumber(a, 0)));
}
void F_AudioSyncGroupIsPlaying(V* r, I*, I*, int argc, V* a) {
    if (!Code_CheckArguments(argc, a, 1, VALUE_REAL)) return;
    SetFlag(r, Audio_IsSyncGroupPlaying(RoundedNumber(a, 0)));
}
void F_AudioCreateStream(V* r, I*, I*, int argc, V* a) {
    // This is the one handler here that asks for a string. The check must stay ahead of
    // Code_GetArgString, so that a number passed by mistake is turned down before it is read as
    // text.
    if (!Code_CheckArguments(argc, a, 1, VALUE_STRING)) return;
    Value_SetReal(r, Audio_CreateStream(Code_GetArgString(a, 0)));
}
void F_AudioDestroyStream(V* r, I*, I*, int argc, V* a) {
    if (!Code_CheckArguments(argc, a, 1, VALUE_REAL)) return;
    // The stream's number is read with Code_GetArgInt32 here, not with the rounding reader used by
    // most handlers.
    Value_SetReal(r, Audio_DestroyStream(Code_GetArgInt32(a, 0)));
}
void F_AudioDebug(V*, I*, I*, int argc, V* a) {
    if (!Code_CheckArguments(argc, a, 1, VALUE_REAL)) return;
    // As in audio_create_sync_group, any value that does not round to 0 switches the panel on.
    Audio_SetDebug(RoundedNumber(a, 0) != 0);
}

}  // namespace

// Must run before any script looks up these names. It only fills the table and makes no call into
// the audio engine, so it does not depend on a device being open.
void InitAudioFunctions() {
    // The number in each row is the argument count. Rows in braces belong to the handlers that
    // call Code_CheckArguments themselves; the others go through Function_Row. Handlers without a
    // check index a[] directly, so a count lower than the highest index read plus one would let
    // them read past the arguments: audio_play_sound_at reads a[8] and needs 9.
    Function_Register({
        Function_Row<F_AudioListenerPosition, 3>("audio_listener_position"),
        Function_Row<F_AudioListenerVelocity, 3>("audio_listener_velocity"),
        Function_Row<F_AudioListenerOrientation, 6>("audio_listener_orientation"),
        Function_Row<F_AudioEmitterPosition, 4>("audio_emitter_position"),
        Function_Row<F_AudioEmitterVelocity, 4>("audio_emitter_velocity"),
        Function_Row<F_AudioSystem, 0>("audio_system"),
        Function_Row<F_AudioEmitterCreate, 0>("audio_emitter_create"),
        Function_Row<F_AudioEmitterFree, 1>("audio_emitter_free"),
        {"audio_play_sound", F_AudioPlaySound, 3},
        Function_Row<F_AudioPlaySoundOn, 4>("audio_play_sound_on"),
        Function_Row<F_AudioPlaySoundAt, 9>("audio_play_sound_at"),
        Function_Row<F_AudioFalloffSetModel, 1>("audio_falloff_set_model"),
        Function_Row<F_AudioStopSound, 1>("audio_stop_sound"),
        Function_Row<F_AudioPauseSound, 1>("audio_pause_sound"),
        Function_Row<F_AudioResumeSound, 1>("audio_resume_sound"),
        Function_Row<F_AudioPauseAll, 0>("audio_pause_all"),
        Function_Row<F_AudioResumeAll, 0>("audio_resume_all"),
        Function_Row<F_AudioIsPlaying, 1>("audio_is_playing"),
        Function_Row<F_AudioIsPaused, 1>("audio_is_paused"),
        Function_Row<F_AudioExists, 1>("audio_exists"),
        Function_Row<F_AudioMasterGain, 1>("audio_master_gain"),
        Function_Row<F_AudioEmitterExists, 1>("audio_emitter_exists"),
        Function_Row<F_AudioGetType, 1>("audio_get_type"),
        Function_Row<F_AudioEmitterGain, 2>("audio_emitter_gain"),
        Function_Row<F_AudioEmitterPitch, 2>("audio_emitter_pitch"),
        Function_Row<F_AudioEmitterFalloff, 4>("audio_emitter_falloff"),
        Function_Row<F_AudioChannelNum, 1>("audio_channel_num"),
        Function_Row<F_AudioPlayMusic, 2>("audio_play_music"),
        Function_Row<F_AudioStopMusic, 0>("audio_stop_music"),
        Function_Row<F_AudioPauseMusic, 0>("audio_pause_music"),
        Function_Row<F_AudioResumeMusic, 0>("audio_resume_music"),

        Function_Row<F_AudioMusicIsPlaying, 0>("audio_music_is_playing"),
        Function_Row<F_AudioMusicGain, 2>("audio_music_gain"),
        Function_Row<F_AudioSoundGain, 3>("audio_sound_gain"),
        Function_Row<F_AudioSoundPitch, 2>("audio_sound_pitch"),
        Function_Row<F_AudioStopAll, 0>("audio_stop_all"),
        Function_Row<F_AudioSoundLength, 1>("audio_sound_length"),
        Function_Row<F_AudioEmitterGetGain, 1>("audio_emitter_get_gain"),
        Function_Row<F_AudioEmitterGetPitch, 1>("audio_emitter_get_pitch"),
        Function_Row<F_AudioEmitterGet<false, 0>, 1>("audio_emitter_get_x"),
        Function_Row<F_AudioEmitterGet<false, 1>, 1>("audio_emitter_get_y"),
        Function_Row<F_AudioEmitterGet<false, 2>, 1>("audio_emitter_get_z"),
        Function_Row<F_AudioEmitterGet<true, 0>, 1>("audio_emitter_get_vx"),
        Function_Row<F_AudioEmitterGet<true, 1>, 1>("audio_emitter_get_vy"),
        Function_Row<F_AudioEmitterGet<true, 2>, 1>("audio_emitter_get_vz"),
        Function_Row<F_AudioListenerSetPosition, 4>("audio_listener_set_position"),
        Function_Row<F_AudioListenerSetVelocity, 4>("audio_listener_set_velocity"),
        Function_Row<F_AudioListenerSetOrientation, 7>("audio_listener_set_orientation"),
        Function_Row<F_AudioListenerGetData, 1>("audio_listener_get_data"),
        Function_Row<F_AudioSetMasterGain, 2>("audio_set_master_gain"),
        Function_Row<F_AudioGetMasterGain, 1>("audio_get_master_gain"),
        Function_Row<F_AudioSoundGetGain, 1>("audio_sound_get_gain"),
        Function_Row<F_AudioSoundGetPitch, 1>("audio_sound_get_pitch"),
        Function_Row<F_AudioGetName, 1>("audio_get_name"),
        Function_Row<F_AudioSoundSetTrackPosition, 2>("audio_sound_set_track_position"),
        Function_Row<F_AudioSoundGetTrackPosition, 1>("audio_sound_get_track_position"),
        Function_Row<F_AudioGroupLoad, 1>("audio_group_load"),
        Function_Row<F_AudioGroupUnload, 1>("audio_group_unload"),
        Function_Row<F_AudioGroupIsLoaded, 1>("audio_group_is_loaded"),
        Function_Row<F_AudioGroupLoadProgress, 1>("audio_group_load_progress"),
        Function_Row<F_AudioGroupName, 1>("audio_group_name"),
        Function_Row<F_AudioGroupStopAll, 1>("audio_group_stop_all"),
        {"audio_group_set_gain", F_AudioGroupSetGain, 3},

        {"audio_create_buffer_sound", F_AudioCreateBufferSound, 6},
        Function_Row<F_AudioFreeBufferSound, 1>("audio_free_buffer_sound"),
        {"audio_create_play_queue", F_AudioCreatePlayQueue, 3},
        {"audio_free_play_queue", F_AudioFreePlayQueue, 1},
        {"audio_queue_sound", F_AudioQueueSound, 4},
        {"audio_start_recording", F_AudioStartRecording, 1},
        {"audio_stop_recording", F_AudioStopRecording, 1},
        Function_Row<F_AudioGetRecorderCount, 0>("audio_get_recorder_count"),
        {"audio_get_recorder_info", F_AudioGetRecorderInfo, 1},
        Function_Row<F_AudioSoundGetListenerMask, 1>("audio_sound_get_listener_mask"),
        Function_Row<F_AudioSoundSetListenerMask, 2>("audio_sound_set_listener_mask"),
        Function_Row<F_AudioEmitterGetListenerMask, 1>("audio_emitter_get_listener_mask"),
        Function_Row<F_AudioEmitterSetListenerMask, 2>("audio_emitter_set_listener_mask"),
        Function_Row<F_AudioGetListenerMask, 0>("audio_get_listener_mask"),
        Function_Row<F_AudioSetListenerMask, 1>("audio_set_listener_mask"),
        Function_Row<F_AudioGetListenerInfo, 1>("audio_get_listener_info"),
        Function_Row<F_AudioGetListenerCount, 0>("audio_get_listener_count"),
        {"audio_create_sync_group", F_AudioCreateSyncGroup, 1},
        {"audio_destroy_sync_group", F_AudioSyncGroupDo<Audio_DestroySyncGroup>, 1},
        {"audio_play_in_sync_group", F_AudioPlayInSyncGroup, 2},
        {"audio_start_sync_group", F_AudioSyncGroupDo<Audio_StartSyncGroup>, 1},
        {"audio_pause_sync_group", F_AudioSyncGroupDo<Audio_PauseSyncGroup>, 1},
        {"audio_resume_sync_group", F_AudioSyncGroupDo<Audio_ResumeSyncGroup>, 1},
        {"audio_stop_sync_group", F_AudioSyncGroupDo<Audio_StopSyncGroup>, 1},
        {"audio_sync_group_get_track_pos", F_AudioSyncGroupGetTrackPos, 1},
        {"audio_sync_group_debug", F_AudioSyncGroupDo<Audio_SetSyncGroupDebug>, 1},
        {"audio_sync_group_is_playing", F_AudioSyncGroupIsPlaying, 1},
        {"audio_create_stream", F_AudioCreateStream, 1},
        {"audio_destroy_stream", F_AudioDestroyStream, 1},
        {"audio_debug", F_AudioDebug, 1},
    });
}
