// The fake reflection: a dark copy of the player that lives under the arena's mirror line. It
// copies the player's pose and mirrors its position each step, throws a top apple when the player
// lands and lunges with a bottom apple when the player stands still, opens a mouth on the nearest
// television every 300 steps, hides while the player is dead, and once every TV link is broken
// hands the fight to the glutton that breaks out of the set. The glutton's hits count its hit
// points down; its defeat leaves the red-reflection pickup. The controller marks the line, starts
// the fight when the talk before it ends and holds the camera while the boss lives.
#include <cmath>

#include "Story.h"

using namespace game;

namespace {

// The boss's stages.
constexpr double kHidden = -1, kWaiting = -2, kMirror = 0, kLunge = 1, kGlutton = 10, kFinished = 11;
constexpr double kHitPoints = 4;
constexpr double kLungeRise = 80;    // the lunge mirrors this much nearer to the line
constexpr double kStillSteps = 60;   // steps of a still player before the lunge
constexpr double kMouthEvery = 300;  // steps between two mouths
constexpr double kStrikeApples = 8;  // the ring of apples a player's death bursts out of the set
constexpr double kStrikeSpeed = 6;
constexpr double kAllyAbove = 90;    // the ally arrives this far above the line
constexpr double kPlayerAbove = 32;  // the fight puts the player this far above the line
constexpr double kBarGap = 80;       // the controller's second bar, above the line
constexpr double kBarScale = 26;     // 26 bars of 16 pixels: 416 pixels wide

bool In(double stage, double a, double b) { return !Below(stage, a) && Below(stage, b); }

// The television nearest to `self`; null when the room has none.
CInstance* NearestTv(CInstance* self) {
    return Find(Call(self, self, FUNC_instance_nearest, {self->m_x, self->m_y, o_refake_tv}).Real());
}

// Copies the player's pose, mirrored in the line `line` (the mirror line, or the lunge's).
void Mirror(CInstance* self, CInstance* player, double line) {
    SetSprite(self, player->m_spriteIndex);
    SetFrame(self, player->m_imageIndex);
    CopyBlend(self, player);
    MoveTo(self, player->m_x, 2 * line - player->m_y);
    SetYscale(self, -1);
    SetXscale(self, player->m_imageXscale);
    SetAlpha(self, Random(self, 0.75));
}

// The player has died in the mirror stages: the boss hides and a ring of strike apples bursts
// out of the nearest set.
void PlayerDied(CInstance* self) {
    SetV(self, VAR_stage, kHidden);
    SetVisible(self, false);
    CInstance* tv = NearestTv(self);
    if (!tv) return;  // a room without a set has nowhere to burst from
    const double r = Random(self, 30);
    for (int k = 0; k < kStrikeApples; ++k) {
        CInstance* apple = Make(o_refake_apple_strike, tv->m_x, tv->m_y);
        if (!apple) continue;
        SetDirection(apple, 45 * k + r);
        SetSpeed(apple, kStrikeSpeed);
    }
}

// No TV link is left: the boss hides for good and the sets count down to the glutton.
void LinksBroken(CInstance* self) {
    for (int n = 0; n < 4; ++n) SetAlarm(self, n, -1);
    DestroyEvery(self, o_refake_apple_green);
    DestroyEvery(self, o_refake_mouth);
    SetVisible(self, false);
    SetV(self, VAR_stage, kGlutton);
    Music(self, -1);
    With(self, self, o_refake_tv, [](CInstance* tv, CInstance*) { SetAlarm(tv, 0, 90); });
    MoveTo(self, self->m_x, self->m_ystart + 32);
}

void Throw(CInstance* self, int object, double limit) {
    if (CInstance* apple = Make(object, self->m_x, self->m_y)) SetV(apple, VAR_limit_y, limit);
}

}  // namespace

void twl_Object_o_refake_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_stage, kHidden);
    SetV(self, VAR_hp, kHitPoints);
    SetV(self, VAR_mirror_y, self->m_y);
    SetV(self, VAR_jumps, 0);
    SetV(self, VAR_track_time, 0);
    SetAlarm(self, 4, 30);
}

// The introduction: the banner the first time in a game (then the boss takes its time), a
// quicker start on every later fight.
void twl_Object_o_refake_Alarm_4(CInstance* self, CInstance* other) {
    const bool shown = Flag(Script(twl_Script_boss_name, self, other, {"refake", c_dkgray, o_bossname_refake, 1}));
    SetAlarm(self, 3, shown ? 180 : 1);
    SetAlarm(self, 0, shown ? 480 : kMouthEvery);
}

void twl_Object_o_refake_Alarm_3(CInstance* self, CInstance*) {
    SetV(self, VAR_stage, kMirror);
    SetVisible(self, true);
    Music(self, mfx_battle);
}

void twl_Object_o_refake_Alarm_0(CInstance* self, CInstance*) {
    SetAlarm(self, 0, kMouthEvery);
    if (!In(V(self, VAR_stage), kMirror, kLunge + 1)) return;
    if (CInstance* tv = NearestTv(self)) Make(o_refake_mouth, tv->m_x, tv->m_y);
}

void twl_Object_o_refake_Alarm_1(CInstance* self, CInstance*) {
    if (!Eq(V(self, VAR_stage), kLunge)) return;
    Throw(self, o_refake_apple_bottom, V(self, VAR_mirror_y));
    SetV(self, VAR_stage, kMirror);
}

// The ally comes to the glutton. Called before it is out (a death in the set's countdown), she
// would have nothing to come to and no later death would call her, leaving a fight nothing can
// win: the call waits instead for a death with the glutton out.
void twl_Object_o_refake_Alarm_2(CInstance* self, CInstance*) {
    CInstance* glutton = Find(o_refake_gluttony);
    if (glutton) Make(o_vix_refake, glutton->m_x, V(self, VAR_mirror_y) - kAllyAbove);
    else if (Eq(V(self, VAR_stage), kFinished)) SetV(self, VAR_stage, kGlutton);
}

void twl_Object_o_refake_Step_0(CInstance* self, CInstance*) {
    double stage = V(self, VAR_stage);
    if (Eq(stage, kFinished)) return;
    const bool soul = Exists(o_kill);
    if (In(stage, kMirror, kLunge + 1) && soul) {
        PlayerDied(self);
        stage = kHidden;
    }
    if (Eq(stage, kHidden) && !soul) {
        SetAlarm(self, 3, 30);
        SetV(self, VAR_stage, kWaiting);
        stage = kWaiting;
    }
    if (In(stage, kMirror, kGlutton) && !Exists(o_tv_link)) {
        LinksBroken(self);
        return;
    }
    if (Eq(stage, kGlutton) && soul && !Exists(o_vix_refake)) {
        // The first death in the glutton stage calls the ally, once.
        SetV(self, VAR_stage, kFinished);
        SetAlarm(self, 2, 30);
        stage = kFinished;
    }
    CInstance* player = Find(o_player);
    if (!player) return;
    const double line = V(self, VAR_mirror_y);
    if (Eq(stage, kMirror)) Mirror(self, player, line);
    const double air = V(player, VAR_air);
    if (!Eq(air, V(self, VAR_jumps))) {
        if (Eq(air, 0) && Eq(stage, kMirror)) Throw(self, o_refake_apple_top, line - kLungeRise);
        SetV(self, VAR_jumps, air);
    }
    if (Eq(stage, kMirror)) {
        const double still = Eq(self->m_x, self->m_xprevious) ? V(self, VAR_track_time) + 1 : 0;
        SetV(self, VAR_track_time, still);
        if (!Below(still, kStillSteps)) {
            SetV(self, VAR_track_time, 0);
            SetV(self, VAR_stage, kLunge);
            SetAlarm(self, 1, 30);
            stage = kLunge;
        }
    } else {
        SetV(self, VAR_track_time, 0);
    }
    if (Eq(stage, kLunge)) Mirror(self, player, line - kLungeRise / 2);
}

// The end of the ally's part of a round: her slashes go, and she too while the boss still has
// hit points.
void twl_Object_o_refake_Other_11(CInstance* self, CInstance*) {
    if (Above(V(self, VAR_hp), 0)) DestroyEvery(self, o_vix_refake);
    DestroyEvery(self, o_vix_refake_slash);
}

void twl_Object_o_refake_Other_12(CInstance* self, CInstance*) { SetV(self, VAR_hp, V(self, VAR_hp) - 1); }

// Beaten: the overlay goes, the pickup and a flash appear, the sets shatter, the marker goes.
void twl_Object_o_refake_Other_13(CInstance* self, CInstance*) {
    for (int n : {0, 1, 2, 3, 4, 11}) SetAlarm(self, n, -1);
    SetVisible(self, false);
    SetV(self, VAR_stage, kFinished);
    const double line = V(self, VAR_mirror_y);
    MoveTo(self, self->m_xstart, line + 32);
    DestroyEvery(self, o_refake_screen);
    Make(o_lumivor_grab, self->m_xstart, line - 40);
    Make(o_refake_flash, self->m_x, self->m_y);
    Sound(self, snd_death_pillar);
    With(self, self, o_refake_tv, [](CInstance* tv, CInstance*) { SetV(tv, VAR_dead, 1); });
    DestroyEvery(self, o_refake_marker);
    Destroy(self);
}

// ---- The controller -----------------------------------------------------------------------------

void twl_Object_o_refake_controller_Step_0(CInstance* self, CInstance*) {
    if (Exists(o_refake)) CameraOn(self, self->m_id);
}

// The start of the fight, when the talk before it ends. A second start while a boss lives makes no
// second boss or overlay over the first; it still puts the player on the line of the fight that
// is on.
void twl_Object_o_refake_controller_Other_10(CInstance* self, CInstance*) {
    const bool on = Exists(o_refake);
    const double x = self->m_x, y = self->m_y;
    With(self, self, o_player, [x, y](CInstance* p, CInstance*) {
        MoveTo(p, x, y - kPlayerAbove);
        Make(o_portal_flash, p->m_x, p->m_y);
        SetV(p, VAR_control, 1);
    });
    if (!on) {
        if (CInstance* boss = Make(o_refake, x, y)) SetV(boss, VAR_mirror_y, y);
        Make(o_refake_screen, x, y);
    }
    DestroyEvery(self, o_location_text);
    const double id = self->m_id;
    With(self, self, o_viewer, [id](CInstance* camera, CInstance* c) {
        SetV(camera, VAR_obj, id);
        Call(camera, c, FUNC_event_user, {0});
    });
    Music(self, -1);
}

// The mirror line and the lunge's line, two long bars that flicker apart.
void twl_Object_o_refake_controller_Draw_0(CInstance* self, CInstance*) {
    for (double dy : {0.0, -kBarGap})
        Call(self, self, FUNC_draw_sprite_ext,
             {spr_platfrom, 0, self->m_x, self->m_y + dy, kBarScale, 1, 0, c_white, 0.2 + Random(self, 0.5)});
}
