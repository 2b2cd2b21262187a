// o_music_player: follows the wanted area music (the global MUSIC) with a one-second cross-fade;
// a wish for silence fades the track out and pauses it, so that it resumes where it stopped.
#include "MenuCommon.h"

using namespace menu;

namespace {

Val Audio(CInstance* self, int function, std::initializer_list<Val> args) { return game::Call(self, self, function, args); }

}  // namespace

void twl_Object_o_music_player_Create_0(CInstance* self, CInstance*) {
    game::Set(self, VAR_music, -1);
    // The area tracks start quiet; the other five keep the gain their sound stores.
    for (int track : {mfx_menu, mfx_castle, mfx_surface, mfx_underground, mfx_bottom, mfx_battle, mfx_ability,
                      mfx_graveyard, mfx_autumn, mfx_clocktower, mfx_RRR})
        Audio(self, FUNC_audio_sound_gain, {track, 0.1, 0});
}

void twl_Object_o_music_player_Step_0(CInstance* self, CInstance*) {
    Val music = game::Get(self, VAR_music);
    const Val wanted = Global(GLOBAL_MUSIC);
    // Both branches decide on the gain read here: a fade-out started in this step switches later.
    const double gain = Audio(self, FUNC_audio_sound_get_gain, {music}).Real();

    if (Same(music, wanted)) {
        if (Eq(gain, 0)) {
            if (True(Audio(self, FUNC_audio_is_paused, {music}))) Audio(self, FUNC_audio_resume_sound, {music});
            Audio(self, FUNC_audio_sound_gain, {music, 1, 1000});
        }
        return;
    }
    if (Eq(gain, 1)) Audio(self, FUNC_audio_sound_gain, {music, 0, 1000});
    if (!Eq(gain, 0)) return;
    if (!Eq(wanted.Real(), -1)) {
        Audio(self, FUNC_audio_stop_sound, {music});
        music = wanted;
        game::Set(self, VAR_music, music);
        Audio(self, FUNC_audio_play_sound, {music, 100, 1});
        Audio(self, FUNC_audio_sound_gain, {music, 0, 0});
        Audio(self, FUNC_audio_sound_gain, {music, 1, 1000});
    } else {
        Audio(self, FUNC_audio_pause_sound, {music});
    }
}
