// The shared sound, music, view and settings scripts: every sound effect of the game starts
// here, off-screen objects stay quiet, and the area music, the camera's shake and the saved
// display mode are set.
#include <cmath>
#include <initializer_list>

#include "GameApi.h"

namespace {

using game::Val;

// Voice ids are handed out from here up; audio_play_sound answers 0 for a missing sound and -1
// when no voice could be had.
constexpr double kFirstVoice = 400001;

Val Builtin(CInstance* self, int row, std::initializer_list<const Value*> args) {
    return game::CallWith(self, self, row, args);
}
Value* SetResult(Value* result, double d) {
    Value_Free(result);
    Value_SetReal(result, d);
    return result;
}
// Strictly greater, as game code compares: by more than the comparison epsilon.
bool Above(double a, double b) { return a - b > g_MathEpsilon; }
double Number(int argc, Value** args, int i) { return i < argc && args[i] ? Value_ToReal(args[i]) : 0.0; }

// View 0 of the current room.
struct View {
    double left, top, width, height;
};
View ViewOf(CInstance* self) {
    return {game::Get(self, VAR_view_xview, 0).Real(), game::Get(self, VAR_view_yview, 0).Real(),
            game::Get(self, VAR_view_wview, 0).Real(), game::Get(self, VAR_view_hview, 0).Real()};
}

// collision_rectangle of a rectangle against the caller itself.
bool TouchesSelf(CInstance* self, double x1, double y1, double x2, double y2, bool precise) {
    const Val a(x1), b(y1), c(x2), d(y2), id(self ? self->m_id : -4), p(precise ? 1 : 0), notMe(0);
    return Builtin(self, FUNC_collision_rectangle, {a.Raw(), b.Raw(), c.Raw(), d.Raw(), id.Raw(), p.Raw(), notMe.Raw()})
               .Real() > 0.5;
}

}  // namespace

// Starts a sound effect (priority 100, no loop); with a pitch, and a random spread added to it,
// the voice's pitch is set after the start. The voice's id, or -1 when nothing plays.
Value* twl_Script_play_snd(CInstance* self, CInstance*, Value* result, int argc, Value** args) {
    const Val none;
    const Val priority(100), loop(0);
    const double voice =
        Builtin(self, FUNC_audio_play_sound, {argc > 0 ? args[0] : none.Raw(), priority.Raw(), loop.Raw()}).Real();
    double pitch = 0;
    if (argc >= 3) {
        const Val spread(Number(argc, args, 2));
        pitch = Number(argc, args, 1) + Builtin(self, FUNC_random, {spread.Raw()}).Real();
    } else if (argc == 2) {
        pitch = Number(argc, args, 1);
    }
    // A failed start has no voice: setting the pitch of its answer (0 is a sound's id) would
    // change every later play of sound 0.
    if (voice < kFirstVoice) return SetResult(result, -1);
    if (argc >= 2) {
        const Val id(voice), p(pitch);
        Builtin(self, FUNC_audio_sound_pitch, {id.Raw(), p.Raw()});
    }
    return SetResult(result, voice);
}

// play_snd, only when the caller is on screen; -1 otherwise.
Value* twl_Script_play_snd_in_view(CInstance* self, CInstance* other, Value* result, int argc, Value** args) {
    const View v = ViewOf(self);
    if (!TouchesSelf(self, v.left, v.top, v.left + v.width, v.top + v.height, true)) return SetResult(result, -1);
    return twl_Script_play_snd(self, other, result, argc, args);
}

// 1 when the caller's position lies inside view 0 widened by the margin (a point on the widened
// edge is outside).
Value* twl_Script_in_view(CInstance* self, CInstance*, Value* result, int argc, Value** args) {
    const double m = Number(argc, args, 0);
    const View v = ViewOf(self);
    const double x = self ? self->m_x : 0, y = self ? self->m_y : 0;
    const bool inside = Above(x, v.left - m) && Above(y, v.top - m) && Above(v.left + v.width + m, x) &&
                        Above(v.top + v.height + m, y);
    return SetResult(result, inside ? 1 : 0);
}

// 1 when the caller's bounding box touches view 0 widened by the margin.
Value* twl_Script_touch_view(CInstance* self, CInstance*, Value* result, int argc, Value** args) {
    const double m = Number(argc, args, 0);
    const View v = ViewOf(self);
    const bool touches = TouchesSelf(self, v.left - m, v.top - m, v.left + v.width + m, v.top + v.height + m, false);
    return SetResult(result, touches ? 1 : 0);
}

// Chooses the area music; the music player switches when it sees the change.
Value* twl_Script_play_music(CInstance*, CInstance*, Value* result, int argc, Value** args) {
    const Val none;
    game::SetGlobal(GLOBAL_MUSIC, Val(argc > 0 && args[0] ? *args[0] : *none.Raw()));
    return result;
}

// Sets the shake strength of every camera.
Value* twl_Script_Shake(CInstance* self, CInstance* other, Value* result, int argc, Value** args) {
    const Val strength(argc > 0 && args[0] ? Val(*args[0]) : Val(0));
    WithIterator it;
    if (WithIterator_Begin(&it, &self, &other, o_viewer) > 0) {
        do {
            game::Set(self, VAR_shake, strength);
        } while (WithIterator_Next(&it, &self));
    }
    WithIterator_End(&it, &self, &other);
    return result;
}

// Applies the saved display mode ([DISPLAY] full of "settings"; a window when none is saved).
Value* twl_Script_load_settings(CInstance* self, CInstance*, Value* result, int, Value**) {
    const Val file("settings"), section("DISPLAY"), key("full"), fallback(0);
    Builtin(self, FUNC_ini_open, {file.Raw()});
    const Val full = Builtin(self, FUNC_ini_read_real, {section.Raw(), key.Raw(), fallback.Raw()});
    Builtin(self, FUNC_window_set_fullscreen, {full.Raw()});
    Builtin(self, FUNC_ini_close, {});
    return result;
}

// Offered to the game's objects; it does nothing.
Value* twl_Script_items_grab(CInstance*, CInstance*, Value* result, int, Value**) { return result; }
