// o_music_player: follows the wanted area music (the global MUSIC) with a one-second cross-fade;
// a wish for silence fades the track out and pauses it, so that it resumes where it stopped.
#include "GameApi.h"

using namespace game;

void twl_Object_o_music_player_Create_0(CInstance* self, CInstance*) {
    Set(self, VAR_music, -1);
    // The area tracks start quiet; the other five keep the gain their sound stores.
    for (int track : {mfx_menu, mfx_castle, mfx_surface, mfx_underground, mfx_bottom, mfx_battle, mfx_ability,
                      mfx_graveyard, mfx_autumn, mfx_clocktower, mfx_RRR})
        Call(self, self, FUNC_audio_sound_gain, {track, 0.1, 0});
}

void twl_Object_o_music_player_Step_0(CInstance* self, CInstance*) {
    Val music = Get(self, VAR_music);
    const Val wanted = Global(GLOBAL_MUSIC);
    // Both branches decide on the gain read here: a fade-out started in this step switches later.
    const double gain = Call(self, self, FUNC_audio_sound_get_gain, {music}).Real();

    if (Same(music, wanted)) {
        if (Eq(gain, 0)) {
            if (Flag(Call(self, self, FUNC_audio_is_paused, {music})))
                Call(self, self, FUNC_audio_resume_sound, {music});
            Call(self, self, FUNC_audio_sound_gain, {music, 1, 1000});
        }
        return;
    }
    if (Eq(gain, 1)) Call(self, self, FUNC_audio_sound_gain, {music, 0, 1000});
    if (!Eq(gain, 0)) return;
    if (!Eq(wanted.Real(), -1)) {
        Call(self, self, FUNC_audio_stop_sound, {music});
        music = wanted;
        Set(self, VAR_music, music);
        Call(self, self, FUNC_audio_play_sound, {music, 100, 1});
        Call(self, self, FUNC_audio_sound_gain, {music, 0, 0});
        Call(self, self, FUNC_audio_sound_gain, {music, 1, 1000});
    } else {
        Call(self, self, FUNC_audio_pause_sound, {music});
    }
}
