// The shared sound, music, view and settings scripts: every sound effect of the game starts
// here, off-screen objects stay quiet, and the area music, the camera's shake and the saved
// display mode are set.
#include "GameApi.h"

using namespace game;

namespace {

// Voice ids are handed out from here up; audio_play_sound answers 0 for a missing sound and -1
// when no voice could be had.
constexpr double kFirstVoice = 400001;

// collision_rectangle of a rectangle against the caller itself.
bool TouchesSelf(CInstance* self, double x1, double y1, double x2, double y2, bool precise) {
    const Val a(x1), b(y1), c(x2), d(y2), id(self ? self->m_id : noone), p(precise ? 1 : 0), notMe(0);
    return Flag(CallWith(self, self, FUNC_collision_rectangle,
                         {a.Raw(), b.Raw(), c.Raw(), d.Raw(), id.Raw(), p.Raw(), notMe.Raw()}));
}

}  // namespace

// Starts a sound effect (priority 100, no loop); with a pitch, and a random spread added to it,
// the voice's pitch is set after the start. The voice's id, or -1 when nothing plays.
Value* twl_Script_play_snd(CInstance* self, CInstance*, Value* result, int argc, Value** args) {
    const Val none;
    const Val priority(100), loop(0);
    const double voice =
        CallWith(self, self, FUNC_audio_play_sound, {argc > 0 ? args[0] : none.Raw(), priority.Raw(), loop.Raw()})
            .Real();
    double pitch = 0;
    if (argc >= 3) {
        const Val spread(ArgReal(argc, args, 2));
        pitch = ArgReal(argc, args, 1) + CallWith(self, self, FUNC_random, {spread.Raw()}).Real();
    } else if (argc == 2) {
        pitch = ArgReal(argc, args, 1);
    }
    // A failed start has no voice: setting the pitch of its answer (0 is a sound's id) would
    // change every later play of sound 0.
    if (voice < kFirstVoice) return Result(result, -1);
    if (argc >= 2) {
        const Val id(voice), p(pitch);
        CallWith(self, self, FUNC_audio_sound_pitch, {id.Raw(), p.Raw()});
    }
    return Result(result, voice);
}

// play_snd, only when the caller is on screen; -1 otherwise.
Value* twl_Script_play_snd_in_view(CInstance* self, CInstance* other, Value* result, int argc, Value** args) {
    const ViewArea v = View0(self);
    if (!TouchesSelf(self, v.x, v.y, v.x + v.w, v.y + v.h, true)) return Result(result, -1);
    return twl_Script_play_snd(self, other, result, argc, args);
}

// 1 when the caller's position lies inside view 0 widened by the margin (a point on the widened
// edge is outside).
Value* twl_Script_in_view(CInstance* self, CInstance*, Value* result, int argc, Value** args) {
    const double m = ArgReal(argc, args, 0);
    const ViewArea v = View0(self);
    const double x = self ? self->m_x : 0, y = self ? self->m_y : 0;
    const bool inside = Above(x, v.x - m) && Above(y, v.y - m) && Above(v.x + v.w + m, x) && Above(v.y + v.h + m, y);
    return Result(result, inside ? 1 : 0);
}

// 1 when the caller's bounding box touches view 0 widened by the margin.
Value* twl_Script_touch_view(CInstance* self, CInstance*, Value* result, int argc, Value** args) {
    const double m = ArgReal(argc, args, 0);
    const ViewArea v = View0(self);
    const bool touches = TouchesSelf(self, v.x - m, v.y - m, v.x + v.w + m, v.y + v.h + m, false);
    return Result(result, touches ? 1 : 0);
}

// Chooses the area music; the music player switches when it sees the change.
Value* twl_Script_play_music(CInstance*, CInstance*, Value* result, int argc, Value** args) {
    const Val none;
    SetGlobal(GLOBAL_MUSIC, Val(argc > 0 && args[0] ? *args[0] : *none.Raw()));
    return result;
}

// Sets the shake strength of every camera.
Value* twl_Script_Shake(CInstance* self, CInstance* other, Value* result, int argc, Value** args) {
    const Val strength(argc > 0 && args[0] ? Val(*args[0]) : Val(0));
    With(self, other, o_viewer, [&strength](CInstance* camera, CInstance*) { Set(camera, VAR_shake, strength); });
    return result;
}

// Applies the saved display mode ([DISPLAY] full of "settings"; a window when none is saved).
Value* twl_Script_load_settings(CInstance* self, CInstance*, Value* result, int, Value**) {
    const Val file("settings"), section("DISPLAY"), key("full"), fallback(0);
    CallWith(self, self, FUNC_ini_open, {file.Raw()});
    const Val full = CallWith(self, self, FUNC_ini_read_real, {section.Raw(), key.Raw(), fallback.Raw()});
    CallWith(self, self, FUNC_window_set_fullscreen, {full.Raw()});
    CallWith(self, self, FUNC_ini_close);
    return result;
}

// Offered to the game's objects; it does nothing.
Value* twl_Script_items_grab(CInstance*, CInstance*, Value* result, int, Value**) { return result; }
