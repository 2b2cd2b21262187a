// The graveyard boss: a floating figure with a sword, two orbiting crosses and eight life orbs. Its
// phase number `action` runs the fight: idle between attacks; the pillar attack (three sweeps of
// noise pillars and one under itself); the spike attack (a swaying flight dropping spikes); the
// noise attack (a rising noise screen while the crosses fire); the fall attack (a flight up out of
// sight, a soul left behind); the last two go on to the cross phase (three crosses dropped on the
// wall piece the player stands on) and the sword drop (an aim at the player, a fall, and on low
// ground a struggle to pull the sword free while apples fall). Lights and the player's downward
// shots cost it hit points, shown one orb at a time; with none left at an attack's choice it flies
// off, clears the arena, records its defeat and gives the player back.
#include <string>

#include "GraveyardFight.h"
#include "Story.h"

using namespace game;
using namespace game::graveyard;

namespace {

// The phases.
enum : int {
    kIdle = 0,
    kPillarRise = 1,
    kPillarSweep = 2,
    kSpikeRise = 3,
    kSpikeSway = 4,
    kSpikeFlyUp = 5,
    kNoiseRise = 6,
    kNoiseTurn = 7,
    kNoiseDrift = 8,
    kCrossWait = 9,
    kCrossPlace = 10,
    kSwordAim = 11,
    kSwordDrop = 12,
    kSwordVanish = 13,
    kSwordStuck = 14,
    kSwordFreed = 15,
    kFallUp = 16,
    kDefeated = 17,
};

constexpr double kHp = 8;
constexpr double kLightCost = 3;
constexpr double kOrbs = 8, kOrbRing = 32, kOrbDrop = 8;
constexpr double kOutOfSight = 256;  // above the start point
constexpr double kFastestUp = -8;
constexpr int kSwayLimits = 10;
constexpr double kSwayAt[kSwayLimits] = {65, 155, 215, 295, 335, 395, 535, 565, 665, 1000};
constexpr double kSway = 160, kSwayBob = 24;
constexpr double kAimSteps = 90;
constexpr double kStruggles = 4, kStrugglePeriod = 45;

double Phase(CInstance* s) { return V(s, VAR_action); }
bool InPhase(CInstance* s, int phase) { return Eq(Phase(s), phase); }
void Enter(CInstance* s, int phase) { SetV(s, VAR_action, phase); }
void Add(CInstance* s, int row, double d) { SetV(s, row, V(s, row) + d); }
std::string Attack(CInstance* s) {
    const Val v = Get(s, VAR_last_attack);
    return v.IsString() ? v.Text() : "";
}

// Each of the two crosses that still exists.
template <typename Body>
void Crosses(CInstance* s, Body body) {
    for (int row : {VAR_right, VAR_left})
        if (CInstance* cross = Find(V(s, row))) body(cross);
}

// |angle - 90| or |angle - 270| within 6 degrees: the crosses level with the boss.
bool CrossesLevel(double angle) { return !Above(std::fabs(angle - 90), 6) || !Above(std::fabs(angle - 270), 6); }

void Pillar(double x, double y) { Make(o_noise_pillar, x, y); }

void Spike(CInstance* s, bool shoot) {
    if (CInstance* spike = Make(o_death_spike, s->m_x, s->m_y + 16)) SetV(spike, VAR_shoot, shoot ? 1 : 0);
}

// Upward flight under a gravity pulling up, no faster than 8 pixels a step.
void FlyUp(CInstance* s, double gravity) {
    SetGravityDirection(s, 90);
    SetGravity(s, gravity);
    Add(s, VAR_c_dir, 10);
    if (Below(s->m_vspeed, kFastestUp)) SetVspeed(s, kFastestUp);
}

bool OutOfSight(CInstance* s) { return Below(s->m_y, s->m_ystart - kOutOfSight); }

// ---- The phases' work, one function an attack ----------------------------------------------

void PillarAttack(CInstance* s) {
    const double ystart = s->m_ystart;
    if (InPhase(s, kPillarRise)) {
        Add(s, VAR_c_dir, 10);
        if (Above(s->m_y, ystart - 24)) {
            MoveTo(s, s->m_x, s->m_y - 2);
        } else if (CrossesLevel(V(s, VAR_c_dir))) {
            SetV(s, VAR_c_dir, 90);
            SetV(s, VAR_c_dist, 80);
            SetV(s, VAR_count, 0);
            Enter(s, kPillarSweep);
        }
    }
    if (!InPhase(s, kPillarSweep)) return;
    // A sweep turns the crosses from 90 to 270, its pair of pillars falling at 180.
    if (Below(V(s, VAR_c_dir), 270)) {
        Add(s, VAR_c_dir, 10);
        if (Eq(V(s, VAR_c_dir), 180)) {
            const double dist = V(s, VAR_c_dist);
            Sound(s, snd_death_pillar);
            Pillar(s->m_x - dist, ystart + 112);
            Pillar(s->m_x + dist, ystart + 112);
        }
        return;
    }
    SetV(s, VAR_c_dir, 90);
    const double done = std::trunc(V(s, VAR_count));
    if (Eq(done, 0)) {
        SetV(s, VAR_c_dist, 144);
    } else if (Eq(done, 1)) {
        SetV(s, VAR_c_dist, 80);
    } else if (Eq(done, 2)) {
        SetV(s, VAR_c_dist, 24);
        Enter(s, kIdle);
        Sound(s, snd_death_pillar);
        Pillar(s->m_x, ystart + 128);
        MoveTo(s, s->m_x, ystart - kOutOfSight);
        SetAlarm(s, 11, 45);
    }
    Add(s, VAR_count, 1);
}

void SpikeAttack(CInstance* s) {
    const double ystart = s->m_ystart, hp = V(s, VAR_hp);
    if (InPhase(s, kSpikeRise)) {
        Add(s, VAR_c_dir, 5);
        if (Above(s->m_y, ystart - 48)) {
            MoveTo(s, s->m_x, s->m_y - 4);
        } else if (CrossesLevel(V(s, VAR_c_dir))) {
            SetV(s, VAR_c_dir, 0);
            SetV(s, VAR_c_dist, 24);
            SetV(s, VAR_dir, 0);
            SetV(s, VAR_dlim, 0);
            Enter(s, kSpikeSway);
            Spike(s, !Above(hp, 2) || Above(hp, 6));
        }
    }
    if (InPhase(s, kSpikeSway)) {
        const double dir = V(s, VAR_dir) + 4;
        SetV(s, VAR_dir, dir);
        const double swing = std::sin(Rad(dir));
        MoveTo(s, s->m_xstart + swing * kSway, ystart - 48 + std::fabs(swing * kSwayBob));
        // The limits' last entry is never reached; past it nothing more drops.
        const double index = std::trunc(V(s, VAR_dlim));
        if (index >= 0 && index < kSwayLimits && !Below(dir, VAt(s, VAR_dirlim, static_cast<int>(index)))) {
            const bool odd = Eq(std::fmod(index, 2), 1);
            if (!(Above(hp, 6) && odd)) Spike(s, (!Above(hp, 2) && odd) || Above(hp, 6));
            SetV(s, VAR_dlim, index + 1);
        }
        if (!Below(dir, 720)) {
            SetV(s, VAR_c_dist, 24);
            MoveTo(s, s->m_xstart, ystart - 48);
            Enter(s, kSpikeFlyUp);
            Sound(s, snd_death_fly);
        }
    }
    if (InPhase(s, kSpikeFlyUp)) {
        Add(s, VAR_c_dir, 20);
        if (Above(s->m_vspeed, kFastestUp)) SetVspeed(s, s->m_vspeed - 0.5);
        if (OutOfSight(s)) {
            Enter(s, kIdle);
            SetVspeed(s, 0);
            SetV(s, VAR_c_dist, 24);
            SetAlarm(s, 11, 10);
        }
    }
}

void NoiseAttack(CInstance* s) {
    const double ystart = s->m_ystart;
    if (InPhase(s, kNoiseRise)) {
        Add(s, VAR_c_dir, 5);
        if (Above(s->m_y, ystart - 24)) {
            MoveTo(s, s->m_x, s->m_y - 2);
        } else if (CrossesLevel(V(s, VAR_c_dir))) {
            SetV(s, VAR_c_dir, 90);
            SetV(s, VAR_c_dist, 144);
            Enter(s, kNoiseTurn);
        }
    }
    if (InPhase(s, kNoiseTurn)) {
        if (Below(V(s, VAR_c_dir), 180)) {
            Add(s, VAR_c_dir, 5);
        } else {
            Crosses(s, [](CInstance* cross) { SetAlarm(cross, 0, 1); });
            CInstance* screen = Make(o_noise_screen, s->m_x, ystart + 224);
            SetAlarm(s, 10, 300);
            if (screen) SetV(screen, VAR_y_limit, ystart + 24);
            Enter(s, kNoiseDrift);
        }
    }
    if (InPhase(s, kNoiseDrift)) {
        MoveTo(s, s->m_x, s->m_y - 1);
        Crosses(s, [](CInstance* cross) { Add(cross, VAR_offset, 1); });
    }
}

// A cross over the wall piece the player stands on; none while the player is in the air, on a
// platform or absent.
void PlaceCross(CInstance* s) {
    CInstance* player = Find(o_player);
    if (!player) return;
    const double px = player->m_x, py = player->m_y;
    CInstance* under = LineHit(s, px, py, px, py + V(player, VAR_height) * 0.5 + 2, o_wall_1);
    if (!under) return;
    Make(o_death_cross, under->m_x, under->m_y - 80);
    SetAlarm(s, 9, 30);
    Add(s, VAR_count, -1);
    Enter(s, kCrossWait);
}

// Burst into a vanishing teleport where the boss is, once.
void Vanish(CInstance* s) {
    if (!Exists(V(s, VAR_void))) {
        SetV(s, VAR_void, IdOf(Make(o_death_void, s->m_x, s->m_y)));
        Sound(s, snd_death_teleport);
    }
    Add(s, VAR_count, 1);
    if (Above(V(s, VAR_count), 8)) {
        MoveTo(s, s->m_x, s->m_ystart - kOutOfSight);
        SetAlarm(s, 11, 60);
        Enter(s, kIdle);
    }
}

void SwordAim(CInstance* s) {
    const double ystart = s->m_ystart;
    CInstance* ground = LineHit(s, s->m_x, s->m_y, s->m_x, ystart + 96, o_wall_1);
    SetV(s, VAR_ycross, ground ? ground->m_y - s->m_y - 16 : ystart - s->m_y + 104);
    if (CInstance* player = Find(o_player); player && !Eq(s->m_x, player->m_x))
        MoveTo(s, s->m_x + (player->m_x - s->m_x) * 0.2, s->m_y);
    Add(s, VAR_sword_index, 0.5);
    Add(s, VAR_count, -1);
    if (!Above(V(s, VAR_count), 0)) {
        Sound(s, snd_death_drop_down);
        Enter(s, kSwordDrop);
        SetV(s, VAR_count, 0);
        SetV(s, VAR_ycross, -1);
    }
}

// A platform or a high wall piece ends the drop in a vanishing; a low wall piece takes the sword.
// Below the room the drop ends too, so that a boss that meets nothing comes back.
void SwordDrop(CInstance* s) {
    MoveTo(s, s->m_x, s->m_y + 8);
    Add(s, VAR_sword_index, 0.5);
    const double x = s->m_x, y = s->m_y;
    if (Find(CollisionRect(s, x - 4, y + 8, x + 4, y + 16, o_platform_1))) Enter(s, kSwordVanish);
    if (CInstance* wall = Find(CollisionRect(s, x - 4, y + 8, x + 4, y + 16, o_wall_1))) {
        if (Below(wall->m_y, s->m_ystart + 32)) {
            Enter(s, kSwordVanish);
        } else {
            MoveTo(s, x, wall->m_y - V(wall, VAR_height) * 0.5 - 10);
            Enter(s, kSwordStuck);
            SetAlarm(s, 8, kStrugglePeriod);
            SetV(s, VAR_count, kStruggles);
            SetV(s, VAR_xx, s->m_x);
            SetV(s, VAR_yy, s->m_y);
            SetV(s, VAR_shake, 4);
            Script(twl_Script_Shake, s, s, {4});
            Sound(s, snd_death_fall);
            Sound(s, snd_death_cross_crush);
            Debris(s->m_x, s->m_y + 16, 20);
        }
    } else if (InPhase(s, kSwordDrop) && Above(y, V(s, VAR_room_height))) {
        Enter(s, kSwordVanish);
    }
}

void SwordStuck(CInstance* s) {
    const double shake = V(s, VAR_shake);
    MoveTo(s, V(s, VAR_xx) + Random(s, shake * 2) - shake, V(s, VAR_yy) - 5 * std::sin(Rad(shake * 0.25 * 180)));
    SetV(s, VAR_shake, Above(shake, 0) ? shake - 0.25 : 0);
}

void SwordAttack(CInstance* s) {
    if (InPhase(s, kSwordAim) && !Exists(V(s, VAR_void))) SwordAim(s);
    if (InPhase(s, kSwordDrop)) SwordDrop(s);
    if (InPhase(s, kSwordVanish)) Vanish(s);
    if (InPhase(s, kSwordStuck)) SwordStuck(s);
    if (InPhase(s, kSwordFreed)) {
        if (Below(s->m_vspeed, 0)) {
            SetVspeed(s, s->m_vspeed + 0.5);
        } else {
            SetVspeed(s, 0);
            Enter(s, kSwordVanish);
        }
    }
    const double action = Phase(s);
    if (!Below(action, kSwordAim) && !Above(action, kSwordFreed)) Add(s, VAR_sword_index, 0.5);
}

void ClampHp(CInstance* s, double cost) {
    const double hp = V(s, VAR_hp_cur) - cost;
    SetV(s, VAR_hp_cur, Below(hp, 0) ? 0 : hp);
}

}  // namespace

void twl_Object_o_deather_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.2);
    SetBlend(self, kPurple);
    SetV(self, VAR_sword_blend, kPurple);
    SetV(self, VAR_sword_index, 0);
    const double id = self->m_id;
    CInstance* left = Make(o_cross, self->m_x, self->m_y);
    SetV(self, VAR_left, IdOf(left));
    if (left) SetV(left, VAR_par, id);
    CInstance* right = Make(o_cross, self->m_x, self->m_y);
    SetV(self, VAR_right, IdOf(right));
    if (right) {
        SetV(right, VAR_par, id);
        SetV(right, VAR_ff, 2);
    }
    SetV(self, VAR_c_dir, 90);
    SetV(self, VAR_c_dist, 24);
    SetV(self, VAR_dir_float, 0);
    SetV(self, VAR_ycross, -1);
    SetV(self, VAR_last_attack, "fall");
    for (int i = 0; i < kSwayLimits; ++i) SetVAt(self, VAR_dirlim, i, kSwayAt[i]);
    SetV(self, VAR_dlim, 0);
    SetV(self, VAR_dir, 0);
    SetV(self, VAR_blind, 0);
    SetV(self, VAR_count, 0);
    SetV(self, VAR_xx, self->m_x);
    SetV(self, VAR_yy, self->m_y);
    SetV(self, VAR_shake, 0);
    SetAlarm(self, 4, 2);
    SetV(self, VAR_vis, 0);
    SetAlarm(self, 3, 15);
    Enter(self, kIdle);
    SetV(self, VAR_void, noone);
    SetV(self, VAR_hp, kHp);
    SetV(self, VAR_hp_cur, kHp);
    for (int i = 0; i < kOrbs; ++i) {
        const double x = self->m_x + Call(self, self, FUNC_lengthdir_x, {kOrbRing, i * 45}).Real();
        const double y = self->m_y + kOrbDrop + Call(self, self, FUNC_lengthdir_y, {kOrbRing, i * 45}).Real();
        Make(o_death_life, x, y);
    }
    UserEventAll(self, o_death_bounds_handle, 0);
    With(self, self, o_death_static_decor, [](CInstance* panel, CInstance*) { SetVisible(panel, true); });
    CameraOn(self, o_death_camera_control);
    SetAlarm(self, 5, 30);
    Make(o_death_intro_screen, self->m_x, self->m_y);
    Sound(self, snd_noise_start);
    Script(twl_Script_play_music, self, self, {-1});
}

// Onto the teleport burst, when it is still there; idle, the next attack is chosen soon.
void twl_Object_o_deather_Alarm_0(CInstance* self, CInstance*) {
    if (CInstance* burst = Find(V(self, VAR_void))) MoveTo(self, burst->m_x, burst->m_y);
    if (InPhase(self, kIdle)) SetAlarm(self, 6, 10);
}

void twl_Object_o_deather_Alarm_1(CInstance* self, CInstance*) {
    SetV(self, VAR_blind, 0);
    const std::string attack = Attack(self);
    if (attack == "pillar") {
        Enter(self, kPillarRise);
    } else if (attack == "spikes") {
        Enter(self, kSpikeRise);
    } else if (attack == "fall") {
        Enter(self, kFallUp);
        Sound(self, snd_death_fly);
        if (!Above(V(self, VAR_hp), 6)) {
            if (CInstance* soul = Make(o_death_soul, self->m_x, self->m_y)) {
                SetV(soul, VAR_type, 1);
                SetVspeed(soul, 4);
                SetV(soul, VAR_yy, self->m_y - 48);
            }
        }
    } else if (attack == "noise") {
        Enter(self, kNoiseRise);
    }
}

// One orb breaks for each hit point the shown count comes down. It runs on while hits are pending
// even with no orb left, so that the shown count always catches up and the fight can end.
void twl_Object_o_deather_Alarm_3(CInstance* self, CInstance*) {
    if (Above(V(self, VAR_hp), V(self, VAR_hp_cur))) {
        Add(self, VAR_hp, -1);
        const double nearest = Call(self, self, FUNC_instance_nearest, {self->m_x, self->m_y, o_death_life}).Real();
        if (CInstance* orb = Find(nearest)) {
            Sound(self, snd_death_damage);
            Sound(self, snd_arrow);
            SetImageSpeed(orb, 0.5);
            for (int i = 0; i < 5; ++i) {
                if (CInstance* piece = Make(o_death_ground, orb->m_x, orb->m_y)) {
                    SetFrame(piece, Random(self, 3));
                    SetBlend(piece, kPurple);
                }
            }
        }
    }
    if (Count(o_death_life) > 0 || Above(V(self, VAR_hp), V(self, VAR_hp_cur))) SetAlarm(self, 3, 30);
}

void twl_Object_o_deather_Alarm_4(CInstance* self, CInstance*) {
    SetAlarm(self, 4, 2);
    const bool vis = !Flag(V(self, VAR_vis));
    SetV(self, VAR_vis, vis ? 1 : 0);
    if (vis && Above(V(self, VAR_hp), V(self, VAR_hp_cur))) Sound(self, snd_cabine_smash, 0.6, 0.6);
}

// The banner only the first time; the fight begins sooner once it was seen.
void twl_Object_o_deather_Alarm_5(CInstance* self, CInstance*) {
    const bool shown = Flag(Script(twl_Script_boss_name, self, self, {"death", kPurple, o_bossname_death, 1}));
    SetAlarm(self, 6, shown ? 180 : 30);
}

void twl_Object_o_deather_Alarm_6(CInstance* self, CInstance*) {
    Script(twl_Script_play_music, self, self, {mfx_battle_death});
    Call(self, self, FUNC_event_user, {2});
}

void twl_Object_o_deather_Alarm_7(CInstance* self, CInstance*) { Enter(self, kCrossPlace); }

// Three struggles 45 steps apart, each with an apple over either half of the arena; then free.
void twl_Object_o_deather_Alarm_8(CInstance* self, CInstance*) {
    Add(self, VAR_count, -1);
    if (Above(V(self, VAR_count), 0)) {
        SetAlarm(self, 8, kStrugglePeriod);
        SetV(self, VAR_shake, 4);
        Script(twl_Script_Shake, self, self, {2});
        MoveTo(self, self->m_x, V(self, VAR_yy));
        Sound(self, snd_death_try);
        Debris(self->m_x, self->m_y + 16, 8);
        for (int i = 0; i < 2; ++i)
            Make(o_death_apple, self->m_xstart - 160 + (i + Random(self, 1)) * 160, self->m_ystart - 128);
        return;
    }
    SetVspeed(self, -6);
    Script(twl_Script_Shake, self, self, {4});
    Enter(self, kSwordFreed);
    Sound(self, snd_death_try);
    Sound(self, snd_death_free);
    Debris(self->m_x, self->m_y + 16, 20);
}

// The next cross, or, all three placed, the sword's aim from above the arena's middle.
void twl_Object_o_deather_Alarm_9(CInstance* self, CInstance*) {
    if (Above(V(self, VAR_count), 0)) {
        Enter(self, kCrossPlace);
        return;
    }
    DestroyEvery(self, o_death_soul);
    With(self, self, o_noise_screen, [](CInstance* screen, CInstance*) {
        SetV(screen, VAR_die, 1);
        Sound(screen, snd_death_noise_destroy);
    });
    SetV(self, VAR_void, IdOf(Make(o_death_void, self->m_xstart, self->m_ystart - 80)));
    SetAlarm(self, 0, 8);
    Sound(self, snd_death_teleport);
    Crosses(self, [](CInstance* cross) { SetV(cross, VAR_offset, -400); });
    SetV(self, VAR_sword_blend, c_red);
    SetV(self, VAR_sword_index, 0);
    Enter(self, kSwordAim);
    SetV(self, VAR_count, kAimSteps);
    Sound(self, snd_death_cross_appear);
    DestroyEvery(self, o_death_cross);
}

void twl_Object_o_deather_Alarm_10(CInstance* self, CInstance*) { Call(self, self, FUNC_event_user, {3}); }

// Back at the start point through a teleport.
void twl_Object_o_deather_Alarm_11(CInstance* self, CInstance*) {
    Crosses(self, [](CInstance* cross) { SetV(cross, VAR_offset, 0); });
    SetV(self, VAR_sword_index, 0);
    SetV(self, VAR_sword_blend, kPurple);
    SetV(self, VAR_c_dir, 0);
    SetV(self, VAR_c_dist, 24);
    SetV(self, VAR_void, IdOf(Make(o_death_void, self->m_xstart, self->m_ystart)));
    Sound(self, snd_death_teleport);
    SetAlarm(self, 0, 8);
}

void twl_Object_o_deather_Step_0(CInstance* self, CInstance*) {
    if (!InPhase(self, kSwordStuck)) Add(self, VAR_dir_float, 4);
    double c = V(self, VAR_c_dir);
    if (Above(c, 360)) c -= 360;
    if (Below(c, 0)) c += 360;
    SetV(self, VAR_c_dir, c);
    if (InPhase(self, kIdle)) Add(self, VAR_c_dir, 5);
    PillarAttack(self);
    SpikeAttack(self);
    NoiseAttack(self);
    if (InPhase(self, kCrossPlace)) PlaceCross(self);
    SwordAttack(self);
    if (InPhase(self, kFallUp)) {
        FlyUp(self, 0.5);
        if (OutOfSight(self)) Call(self, self, FUNC_event_user, {3});
    }
    if (InPhase(self, kDefeated)) {
        FlyUp(self, 0.2);
        if (OutOfSight(self)) Call(self, self, FUNC_event_user, {4});
    }
}

void twl_Object_o_deather_Step_2(CInstance* self, CInstance*) {
    const double dir = V(self, VAR_c_dir), dist = V(self, VAR_c_dist);
    if (CInstance* right = Find(V(self, VAR_right))) {
        SetV(right, VAR_dir, dir + 90);
        SetV(right, VAR_dist, dist);
    }
    if (CInstance* left = Find(V(self, VAR_left))) {
        SetV(left, VAR_dir, dir - 90);
        SetV(left, VAR_dist, dist);
    }
}

// A light hurts once an attack.
void twl_Object_o_deather_Collision_352(CInstance* self, CInstance*) {
    if (Flag(V(self, VAR_blind))) return;
    SetV(self, VAR_blind, 1);
    ClampHp(self, kLightCost);
}

// Every downward shot hurts, and is spent on the boss.
void twl_Object_o_deather_Collision_16(CInstance* self, CInstance* other) {
    ClampHp(self, 1);
    Destroy(other);
}

// The attack chooser: by shown hit points, or the flight off when none is left.
void twl_Object_o_deather_Other_12(CInstance* self, CInstance*) {
    SetPlayersControl(self, 1);
    const double hp = V(self, VAR_hp);
    if (Eq(hp, 0)) {
        Enter(self, kDefeated);
        return;
    }
    const std::string last = Attack(self);
    const char* next = nullptr;
    if (Above(hp, 4)) {
        next = last == "pillar" ? "spikes" : last == "spikes" ? "fall" : last == "fall" ? "pillar" : nullptr;
    } else {
        next = last == "pillar" ? "noise" : last == "spikes" ? "pillar" : last == "fall" ? "spikes" : nullptr;
    }
    if (next) SetV(self, VAR_last_attack, next);
    SetAlarm(self, 1, 15);
}

// The cross phase: from the noise attack the crosses stop firing and come back to the boss.
void twl_Object_o_deather_Other_13(CInstance* self, CInstance*) {
    if (Below(Phase(self), kSwordFreed)) {
        Crosses(self, [](CInstance* cross) {
            SetV(cross, VAR_offset, 0);
            Call(cross, cross, FUNC_event_user, {0});
            SetAlarm(cross, 0, -1);
        });
    }
    MoveTo(self, self->m_x, self->m_ystart - kOutOfSight);
    SetGravity(self, 0);
    SetVspeed(self, 0);
    SetV(self, VAR_count, 3);
    SetAlarm(self, 7, 5);
    Enter(self, kCrossWait);
    SetV(self, VAR_last_attack, "fall");
}

// The boss leaves: the arena is cleared; beaten, it records its defeat and gives the player back.
void twl_Object_o_deather_Other_14(CInstance* self, CInstance*) {
    Crosses(self, [](CInstance* cross) { Destroy(cross); });
    for (int object : {o_noise_death, o_noise_pillar, o_death_static_decor, o_death_void, o_eff_void, o_death_spike,
                       o_death_spike_void, o_death_cross, o_attack_cross, o_noise_screen, o_death_life})
        DestroyEvery(self, object);
    if (Eq(V(self, VAR_hp), 0)) {
        SetQuest(self, "death_defeat");
        SetGlobal(GLOBAL_FORCE_SAVE, 1);  // the defeat kept at once, as the other bosses' rewards are
        Sound(self, snd_noise_start);
        Script(twl_Script_play_music, self, self, {mfx_underground});
        Make(o_death_intro_screen, self->m_x, self->m_y);
        UserEventAll(self, o_player, 1);
        DestroyEvery(self, o_death_lair);
    }
    Destroy(self);
}

void twl_Object_o_deather_Draw_0(CInstance* self, CInstance*) {
    const double bob = std::floor(2 * std::sin(Rad(V(self, VAR_dir_float))));
    game::graveyard::DrawFigureWithSword(self, bob);
    const double ray = V(self, VAR_ycross);
    if (Above(ray, 0)) {
        Call(self, self, FUNC_draw_sprite_ext,
             {spr_death_ray, 0, self->m_x, self->m_y + 8, 1, ray * 0.125, 0, c_red, 0.2 + Random(self, 0.5)});
    }
    if (Above(V(self, VAR_hp), V(self, VAR_hp_cur)) && Flag(V(self, VAR_vis)))
        Call(self, self, FUNC_draw_sprite_ext, {spr_RRR_solder, 0, self->m_x, self->m_y, 1, 1, 0, c_orange, 0.75});
}
