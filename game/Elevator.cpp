// The elevator boss: a cabin-shaped monster that fights in the elevator shaft. It falls in from
// above its lair, rises, dives twice along its three lanes (never the same lane twice in a row)
// and then runs one of its attacks, never the same one twice: a side run firing three homing
// bullets, a bomb dive that throws four bombs as it turns upward, or a quake, a curtain of stones
// and a bounce run across the floor with bursts along it. On its last life it fires a fan of bug
// bullets as each rise turns upward, and from its second life on a gas cabin's hit makes it leak
// acid gas. Battle cabins hit it: two hits are absorbed, the third captures it, pulling it to the
// shaft's centre where it dissolves and comes back with a life less; after the third capture the
// gluttony eats it and it leaves its wreck. Every position is measured from the centre marker.
#include "Elevator.h"

#include <cmath>
#include <cstring>

using namespace game;
using namespace game::elevator;

namespace {

constexpr double kLane = 80;          // the side lanes' distance from the centre
constexpr double kParking = 320;      // above the centre: where a series of dives starts
constexpr double kTop = 160;          // above the centre: where dives restart and attacks wait
constexpr double kTurn = 64;          // above the centre: where the attacks turn
constexpr double kBrake = 32;         // above the centre: where a falling rise starts to brake
constexpr double kBottom = 160;       // below the centre: passing it ends a dive
constexpr double kFall = 8;           // the boss's falling speed and its speed limit
constexpr double kScreamReach = 128;  // the scream is silent this far from the centre's height
constexpr double kBanner = 190, kDiveWait = 30, kSideRest = 90;
constexpr double kQuakeWait = 45, kAttackWait = 30;
constexpr double kLeakEvery = 3, kCloudLife = 60;
constexpr double kBlink = 30;
constexpr double kPullEnd = 180, kPullStep = 2, kFadeStep = 0.02;
constexpr double kNoMusic = -1;

constexpr double kQuakeWaiting = -3, kBombsWaiting = -2, kSideWaiting = -1, kRise = -1, kDive = 0;
constexpr double kSideRun = 1, kBombDive = 2, kQuakeDrop = 3, kBounce = 4, kFallOut = 5;
constexpr double kCaptured = 10, kEaten = 11;

Centre C(CInstance* self) { return CentreOf(V(self, VAR_camera)); }

bool StateIs(CInstance* self, double s) { return Eq(V(self, VAR_state), s); }

bool AttackIs(CInstance* self, const char* name) {
    const Val a = Get(self, VAR_attack);
    return a.IsString() && std::strcmp(a.Text(), name) == 0;
}

void Scream(CInstance* self) { SetV(self, VAR_scream, Play(self, snd_hellevator_scream)); }

// A new dive series from the parking height of a side lane.
void ParkInSideLane(CInstance* self, const Centre& c) {
    const double x = Choose(self, c.x - kLane, c.x + kLane).Real();
    SetV(self, VAR_lane_x, x);
    MoveTo(self, x, c.y - kParking);
    SetV(self, VAR_count, 1);
}

void Stop(CInstance* self) {
    SetVspeed(self, 0);
    SetGravity(self, 0);
}

// The rise: a falling boss brakes below the centre and climbs; above the top it parks for the
// next series of dives. A player who is dying when it parks delays the series by the usual wait
// (the banner waits for a later rise), so that the cycle always goes on.
void Rise(CInstance* self, const Centre& c) {
    if (Above(self->m_y, c.y - kBrake) && Above(self->m_speed, 0)) {
        SetGravity(self, 0.5);
        SetGravityDirection(self, 90);
    }
    if (Eq(V(self, VAR_hp), 0) && Below(self->m_vspeed, 0) && Eq(V(self, VAR_fan_done), 0)) {
        SetV(self, VAR_fan_done, 1);
        Play(self, snd_helelvator_claster);
        for (int a = 0; a <= 170; a += 10) BugBullet(self, a - 5 + Random(self, 10), 5 + Random(self, 2));
    }
    if (Below(self->m_y, c.y - kTop) && Below(self->m_vspeed, 0)) {
        SetV(self, VAR_state, kDive);
        SetV(self, VAR_fan_done, 0);
        Stop(self);
        ParkInSideLane(self, c);
        double wait = kDiveWait;
        if (!Exists(o_kill)) {
            const Val shown =
                Script(twl_Script_boss_name, self, self, {"helevator", c_green, o_bossname_hellevator, 1});
            if (Flag(shown)) wait = kBanner;
        }
        SetAlarm(self, 0, wait);
    }
}

// The dive: below the bottom the boss either starts its attack or dives again in another lane.
void Dive(CInstance* self, const Centre& c) {
    if (!Above(self->m_y, c.y + kBottom)) return;
    if (!Above(V(self, VAR_count), 0)) {
        Call(self, self, FUNC_event_user, {1});
        return;
    }
    SetV(self, VAR_count, V(self, VAR_count) - 1);
    const double lane = V(self, VAR_lane_x);
    double x = self->m_x;
    if (Eq(lane, c.x)) x = Choose(self, c.x - kLane, c.x + kLane).Real();
    else if (Eq(lane, c.x - kLane)) x = Choose(self, c.x, c.x + kLane).Real();
    else if (Eq(lane, c.x + kLane)) x = Choose(self, c.x - kLane, c.x).Real();
    SetV(self, VAR_lane_x, x);
    MoveTo(self, x, c.y - kTop);
    Stop(self);
    SetAlarm(self, 0, kDiveWait);
}

void SideRun(CInstance* self, const Centre& c) {
    const double count = V(self, VAR_count);
    if (Below(count, 3) && Above(self->m_y, c.y - kTurn + count * 48)) {
        if (CInstance* bullet = Make(o_hellevator_bullet, self->m_x, self->m_y)) SetAlarm(bullet, 2, count * 30 + 10);
        Make(o_helelvator_shoot_effect, self->m_x, self->m_y);
        Play(self, snd_hellevator_shoot);
        SetV(self, VAR_count, count + 1);
    }
    if (Above(self->m_y, c.y + kBottom)) {
        MoveTo(self, c.x, c.y - kTop);
        SetV(self, VAR_state, kRise);
        SetVspeed(self, 0);
        SetAlarm(self, 0, kSideRest);
        Scream(self);
    }
}

void BombDive(CInstance* self, const Centre& c) {
    if (Above(self->m_y, c.y - kTurn) && Above(self->m_speed, 0)) {
        SetGravity(self, 0.5);
        SetGravityDirection(self, 90);
    }
    if (Eq(V(self, VAR_count), 0) && Below(self->m_vspeed, 0)) {
        SetV(self, VAR_count, 1);
        Play(self, snd_hellevator_bomb_shoot);
        for (double h : {-9.0, -3.0, 3.0, 9.0}) {
            if (CInstance* bomb = Make(o_hellevator_bomb, self->m_x, self->m_y)) SetHspeed(bomb, h);
            Make(o_helelvator_shoot_effect, self->m_x, self->m_y);
        }
    }
    if (Below(self->m_y, c.y - kTop) && Below(self->m_vspeed, 0)) {
        SetV(self, VAR_state, kDive);
        Stop(self);
        ParkInSideLane(self, c);
        SetAlarm(self, 0, kDiveWait);
    }
}

void QuakeDrop(CInstance* self, const Centre& c) {
    if (!Above(self->m_y, c.y - kTurn)) return;
    SetHspeed(self, -1.5 * V(self, VAR_face));
    SetGravity(self, 0.5);
    SetGravityDirection(self, 270);
    SetV(self, VAR_state, kBounce);
}

// The bounce run across the floor: the first landing only smashes; from the second on each
// landing raises bursts along the floor and throws stones.
void Bounce(CInstance* self, const Centre& c) {
    const double x = self->m_x, y = self->m_y, vs = self->m_vspeed;
    // Only a falling boss lands: a rising one asks nothing of the floor.
    CInstance* p = Above(vs, 0) ? Find(CollisionRect(self, x - 16, y + 24, x + 16, y + 24 + vs, o_platform)) : nullptr;
    if (p) {
        const double top = p->m_y - V(p, VAR_height) * 0.5;
        MoveTo(self, x, top - 24);
        SetVspeed(self, -9);
        if (!Above(V(self, VAR_count), 0)) {
            Play(self, snd_cabine_smash);
        } else {
            Play(self, snd_cabine_ground_crush);
            for (double xx = c.x - 136; !Above(xx, c.x + 136); xx += 16)
                if (static_cast<long>(IRandom(10)) % 2 == 0) Make(o_hellevator_quake_effect, xx, top - 8);
            for (int i = 0; i < 6; ++i) {
                CInstance* stone = Make(o_death_ground, x, self->m_y + 24);
                if (!stone) continue;
                SetBlend(stone, c_green);
                SetFrame(stone, Random(self, 4));
                SetDirection(stone, 25 + i * 20 + Random(self, 10));
            }
        }
        SetV(self, VAR_count, V(self, VAR_count) + 1);
        Shake(self, 3);
    }
    const double face = V(self, VAR_face);
    if (!Below(std::fabs(self->m_x - (c.x + face * kLane)), 2 * kLane)) {
        SetHspeed(self, 0);
        MoveTo(self, c.x - face * kLane, self->m_y);
        SetV(self, VAR_state, kFallOut);
    }
}

void FallOut(CInstance* self, const Centre& c) {
    if (!Above(self->m_y, c.y + kBottom)) return;
    MoveTo(self, c.x, c.y - kTop);
    SetV(self, VAR_state, kRise);
    Scream(self);
}

// The capture: an eased glide from where the boss was hit to the centre, then the ghosts fade;
// then the boss comes back from its start with a life less, or, on its last, the gluttony comes.
void Capture(CInstance* self, const Centre& c) {
    const double pull = V(self, VAR_pull);
    const double t = 1 - (std::cos(pull * M_PI / 180) + 1) / 2;
    const double tx = V(self, VAR_target_x), ty = V(self, VAR_target_y);
    const double d = Call(self, self, FUNC_point_direction, {tx, ty, c.x, c.y}).Real();
    const double r = Call(self, self, FUNC_point_distance, {tx, ty, c.x, c.y}).Real();
    MoveTo(self, tx + Call(self, self, FUNC_lengthdir_x, {r * t, d}).Real(),
           ty + Call(self, self, FUNC_lengthdir_y, {r * t, d}).Real());
    SetSpeed(self, 0);
    SetGravity(self, 0);
    if (Below(pull, kPullEnd)) {
        SetV(self, VAR_pull, pull + kPullStep);
        return;
    }
    const double fade = V(self, VAR_fade);
    if (Eq(fade, 0)) Play(self, snd_death_noise_destroy);
    if (Below(fade, 1)) {
        SetV(self, VAR_fade, fade + kFadeStep);
    } else if (!Above(V(self, VAR_hp), 0)) {
        SetV(self, VAR_fade, 0);
        SetV(self, VAR_state, kEaten);
        Shake(self, 3);
        const double a = 260 + Random(self, 20), dd = 64 + Random(self, 32);
        const double gx = self->m_x + Call(self, self, FUNC_lengthdir_x, {dd, a}).Real();
        const double gy = self->m_y + Call(self, self, FUNC_lengthdir_y, {dd, a}).Real();
        if (CInstance* eater = Make(o_gluttony, gx, gy)) {
            SetV(eater, VAR_kill, self->m_id);
            SetV(eater, VAR_aspeed, 3);
        }
        Music(self, kNoMusic);
    } else {
        MoveTo(self, self->m_xstart, self->m_ystart);
        SetV(self, VAR_attack, "intro");
        SetV(self, VAR_state, kRise);
        SetVspeed(self, kFall);
        SetV(self, VAR_hp, V(self, VAR_hp) - 1);
        SetV(self, VAR_fade, 0);
        SetFrame(self, 0);
        Play(self, snd_hellevator_laugh_shoot);
        Scream(self);
        SetV(self, VAR_gas_time, 0);
    }
}

// Sparks off both sides of the cabin, each with chance 4 in 11.
void CabinSparks(CInstance* self) {
    const double y = self->m_y + self->m_vspeed;
    if (static_cast<long>(IRandom(10)) % 3 == 0)
        Spark(self, self->m_x - 16, y, 0.5 + Random(self, 1), -1 - Random(self, 1));
    if (static_cast<long>(IRandom(10)) % 3 == 0)
        Spark(self, self->m_x + 16, y, -0.5 - Random(self, 1), -1 - Random(self, 1));
}

// The quake's curtain of stones across the top of the view.
void StoneCurtain(CInstance* self) {
    for (double xx = View0(self).x + 4; Below(xx, View0(self).x + View0(self).w - 4);) {
        if (CInstance* stone = Make(o_death_ground, xx, View0(self).y - 2)) {
            SetDirection(stone, 270);
            SetSpeed(stone, 0.2 + Random(self, 1));
            SetGravity(stone, 0.05 + Random(self, 0.2));
            SetAlarm(stone, 0, 5 + Random(self, 8));
            SetBlend(stone, MergeColour(c_green, c_black, 0.5));
            SetFrame(stone, IRandom(3));
        }
        xx += 6 + Random(self, 12) + Random(self, 12);
    }
}

void Prepare(CInstance* self, const Centre& c) {
    if (AttackIs(self, "quake")) {
        SetV(self, VAR_state, kQuakeWaiting);
        SetAlarm(self, 2, kQuakeWait);
        Play(self, snd_hellevator_quake_prepare);
        StoneCurtain(self);
        Shake(self, 3);
        const double face = Choose(self, 1, -1).Real();
        SetV(self, VAR_face, face);
        MoveTo(self, c.x + face * kLane, c.y - kTop);
        SetV(self, VAR_count, 0);
    } else if (AttackIs(self, "bombs")) {
        SetV(self, VAR_state, kBombsWaiting);
        SetAlarm(self, 2, kAttackWait);
        MoveTo(self, c.x, c.y - kTop);
        SetV(self, VAR_count, 0);
        Play(self, snd_hellevator_laugh_bomb);
    } else if (AttackIs(self, "side")) {
        SetV(self, VAR_state, kSideWaiting);
        SetAlarm(self, 2, kAttackWait);
        const double lane = V(self, VAR_lane_x);
        double s = Choose(self, 1, -1).Real();
        if (Eq(lane, c.x - kLane)) s = 1;
        else if (Eq(lane, c.x + kLane)) s = -1;
        MoveTo(self, c.x + s * kLane, c.y - kTop);
        SetV(self, VAR_count, 0);
        Play(self, snd_hellevator_laugh_shoot);
    }
}

}  // namespace

void twl_Object_o_hellevator_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    SetBlend(self, c_red);
    SetV(self, VAR_state, kRise);
    SetV(self, VAR_count, 3);
    for (int row :
         {VAR_face, VAR_frame, VAR_blink, VAR_gas_time, VAR_fan_done, VAR_target_x, VAR_target_y, VAR_pull, VAR_fade})
        SetV(self, row, 0);
    SetV(self, VAR_hp, 2);
    SetV(self, VAR_armor, 2);
    SetV(self, VAR_body_col, c_dkgray);
    SetV(self, VAR_attack, "intro");
    CameraOn(self, o_hellevator_camera_control);
    SetV(self, VAR_camera, o_hellevator_camera_control);
    SetV(self, VAR_lane_x, C(self).x);
    SetVspeed(self, kFall);
    SetAlarm(self, 3, kLeakEvery);
    Scream(self);
    Play(self, snd_hellevator_laugh_shoot);
    Music(self, kNoMusic);
}

void twl_Object_o_hellevator_Alarm_0(CInstance* self, CInstance*) {
    SetVspeed(self, kFall);
    Scream(self);
    Music(self, mfx_battle);
}

void twl_Object_o_hellevator_Alarm_2(CInstance* self, CInstance*) {
    SetV(self, VAR_state, -V(self, VAR_state));
    SetVspeed(self, kFall);
}

// The gas leak, every 3 steps for the boss's whole life; never on its first life.
void twl_Object_o_hellevator_Alarm_3(CInstance* self, CInstance*) {
    SetAlarm(self, 3, kLeakEvery);
    if (Eq(V(self, VAR_hp), 2)) {
        SetV(self, VAR_gas_time, 0);
        return;
    }
    if (!Below(V(self, VAR_state), kCaptured) || !Above(V(self, VAR_gas_time), 0)) return;
    SetV(self, VAR_gas_time, V(self, VAR_gas_time) - kLeakEvery);
    AcidCloud(self, Random(self, 360), 1 + Random(self, 2), kCloudLife);
}

void twl_Object_o_hellevator_Alarm_5(CInstance* self, CInstance*) { SetV(self, VAR_blink, 0); }

void twl_Object_o_hellevator_Step_0(CInstance* self, CInstance*) {
    const Centre c = C(self);
    SetBlend(self, Rgb(255, static_cast<int>(Random(self, 50)), static_cast<int>(Random(self, 100))));
    // The scream's gain is set only when it moved (far from the centre's height it stays 0 step
    // after step), and asked of the sound only then.
    const double scream = V(self, VAR_scream);
    const double gain = std::max(0.0, 1 - std::fabs(self->m_y - c.y) / kScreamReach);
    if (static_cast<float>(gain) != static_cast<float>(Call(self, self, FUNC_audio_sound_get_gain, {scream}).Real()) &&
        Playing(self, scream))
        Call(self, self, FUNC_audio_sound_gain, {scream, gain, 0});
    // Each phase may hand over to the next within the step: the state is read again after one ran.
    double state = V(self, VAR_state);
    if (Below(state, kCaptured)) {
        const double frame = V(self, VAR_frame) + 0.5;
        SetV(self, VAR_frame, Above(frame, 5) ? 1 : frame);
    }
    if (!Eq(state, kBounce) && Above(std::fabs(self->m_vspeed), kFall))
        SetVspeed(self, (self->m_vspeed > 0 ? 1 : -1) * kFall);
    const auto phase = [&](double s, void (*run)(CInstance*, const Centre&)) {
        if (!Eq(state, s)) return;
        run(self, c);
        state = V(self, VAR_state);
    };
    phase(kRise, Rise);
    phase(kDive, Dive);
    phase(kSideRun, SideRun);
    phase(kBombDive, BombDive);
    phase(kQuakeDrop, QuakeDrop);
    phase(kBounce, Bounce);
    phase(kFallOut, FallOut);
    const bool captured = !Below(state, kCaptured);
    if (captured) {
        const double frame = V(self, VAR_frame) + 0.5;
        SetV(self, VAR_frame, Above(frame, 9) ? 6 : frame);
    }
    phase(kCaptured, Capture);
    if (!Eq(state, kBounce) && Below(state, kCaptured)) CabinSparks(self);
}

// The final destruction, once the gluttony has eaten the boss: its wreck, and one scream from its
// beginning. Its homing bullets go with it: nothing else would end one that never meets a wall.
void twl_Object_o_hellevator_Other_10(CInstance* self, CInstance*) {
    Shake(self, 5);
    Stop(self);
    Make(o_hellevator_destroyer, self->m_x, self->m_y);
    StopSound(self, snd_hellevator_scream);
    Scream(self);
    DestroyBullets(self);
    Destroy(self);
}

// The next attack, never the last one again.
void twl_Object_o_hellevator_Other_11(CInstance* self, CInstance*) {
    if (AttackIs(self, "intro") || AttackIs(self, "quake")) SetV(self, VAR_attack, Choose(self, "bombs", "side"));
    else if (AttackIs(self, "bombs")) SetV(self, VAR_attack, Choose(self, "quake", "side"));
    else if (AttackIs(self, "side")) SetV(self, VAR_attack, Choose(self, "bombs", "quake"));
    Stop(self);
    StopSound(self, V(self, VAR_scream));
    Prepare(self, C(self));
}

// A hit: two are absorbed with a flicker, the third captures the boss. The capture also stops a
// waiting attack's alarm, which would otherwise turn the capture's state into one nothing handles.
void twl_Object_o_hellevator_Other_13(CInstance* self, CInstance*) {
    if (!Below(V(self, VAR_state), kCaptured)) return;
    if (Above(V(self, VAR_armor), 0)) {
        SetV(self, VAR_armor, V(self, VAR_armor) - 1);
        SetV(self, VAR_blink, 1);
        SetAlarm(self, 5, kBlink);
        return;
    }
    SetFrame(self, 1);
    SetV(self, VAR_armor, 2);
    SetV(self, VAR_state, kCaptured);
    SetV(self, VAR_frame, 6);
    SetV(self, VAR_target_x, self->m_x);
    SetV(self, VAR_target_y, self->m_y);
    SetV(self, VAR_pull, 0);
    SetSpeed(self, 0);
    SetGravity(self, 0);
    SetAlarm(self, 0, -1);
    SetAlarm(self, 2, -1);
    StopSound(self, V(self, VAR_scream));
    Play(self, snd_hellevator_damage);
    CabinPieces(self, spr_hellevator_crash, 0);
}

void twl_Object_o_hellevator_Draw_0(CInstance* self, CInstance*) {
    const double sprite = self->m_spriteIndex, alpha = self->m_imageAlpha;
    const double x = self->m_x, y = self->m_y;
    if (Below(V(self, VAR_state), kCaptured)) {
        const double body = V(self, VAR_body_col);
        double colour = body;
        if (StateIs(self, kBombDive) && Above(self->m_vspeed, 0)) colour = Choose(self, c_green, body).Real();
        if (Flag(V(self, VAR_blink))) colour = Choose(self, c_orange, body).Real();
        DrawSpriteExt(self, sprite, 0, x, y, colour, alpha);
    }
    const double frame = V(self, VAR_frame), fade = V(self, VAR_fade), blend = self->m_imageBlend;
    if (Eq(fade, 0)) {
        DrawSpriteExt(self, sprite, frame, x, y, blend, alpha);
        return;
    }
    for (int i = 0; i < 3; ++i) {
        const double gx = x - fade * 64 + Random(self, fade * 128), gy = y - fade * 64 + Random(self, fade * 128);
        DrawSpriteExt(self, sprite, frame, gx, gy, blend, (1 - fade) * 0.3);
    }
}
