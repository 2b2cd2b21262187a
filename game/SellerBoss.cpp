// The shop-keeper boss. It hides above its arena, shows up at random stand points in series of
// four teleport hops (a ticket thrown at each), then picks a move by where it stands and where its
// next point lies: a line of tickets on the way to a far point, a pair of homing energy balls, or
// a rise and a downward ray. The player hurts it only by swapping with the reflector it carries
// while knocked up or charging; each hit makes it drop its death sparks (its hit points), which
// the player wins back. In the rage phase it ends with a charge above the link station and rings
// of explosions; the hit through that charge's reflector beats it, and it falls and leaves the
// train pass.
//
// A room with fewer than three stand points or no link station still plays: a hop with no point
// to go to stays where it is, a second energy ball shares the first one's goal (none is thrown
// with no goal at all, so the arena's clear test cannot wait forever on a ball that never lands),
// and with no station the boss's own place stands in for it.
#include <cmath>
#include <vector>

#include "SellerFight.h"

using namespace game;
using namespace game::seller;

namespace {

constexpr double kStanding = -1, kHopping = 0, kRising = 1, kPausing = 2, kKnockedUp = 5, kHit = 10, kResting = 11,
                 kFinalCharge = 15, kFinalRings = 16, kBursting = 20, kFalling = 21;

constexpr double kHpMax = 50, kHpRage = 20;
constexpr double kHideAbove = 512;  // how far above its start line the boss waits between series
constexpr double kHops = 4;
constexpr double kFirstHop = 90, kHopEvery = 30, kClearRetry = 5;
constexpr double kFarPoint = 112;                 // a point further off than this gets a line of tickets
constexpr double kLineFirst = 24, kLineGap = 48;  // where the line's tickets lie along the way
constexpr double kPause = 30, kDropPause = 90;    // pauses after a move, and after a knock-up
constexpr double kRise = -8, kBallDrop = 8, kRecoil = -2;
constexpr double kRayCharge = 60, kFinalChargeSteps = 150;
constexpr double kRayBelow = 176;  // the beam hangs this far below the boss
constexpr double kRings = 5, kRingGap = 96, kRingEvery = 10;
constexpr double kRageAimFrozen = 30;
constexpr double kFinalAbove = 48;  // the final charge's height above the start line
constexpr double kTwist = 5;
constexpr double kMaxFall = 12;

void PlaySeller(CInstance* s, int sound) { Sound(s, sound, 0.9, 0.2); }

// The stand points other than the one last visited, in random order (ds_list shuffled).
std::vector<double> NextPoints(CInstance* s) {
    const Val list = Call(s, s, FUNC_ds_list_create);
    const int n = static_cast<int>(V(s, VAR_point_count));
    const double prev = V(s, VAR_point_prev);
    for (int i = 0; i < n; ++i) {
        const double p = VAt(s, VAR_points, i);
        if (!Eq(p, prev)) Call(s, s, FUNC_ds_list_add, {list, p});
    }
    Call(s, s, FUNC_ds_list_shuffle, {list});
    std::vector<double> out;
    const int size = static_cast<int>(Call(s, s, FUNC_ds_list_size, {list}).Real());
    for (int i = 0; i < size; ++i) out.push_back(Call(s, s, FUNC_ds_list_find_value, {list, i}).Real());
    Call(s, s, FUNC_ds_list_destroy, {list});
    return out;
}

// The link station nearest to the boss (null with none in the room).
CInstance* Station(CInstance* s) { return NearestStation(s); }

void ChargeSoundStart(CInstance* s) {
    Call(s, s, FUNC_audio_play_sound, {snd_seller_charge, 100, 1});
    Call(s, s, FUNC_audio_sound_gain, {snd_seller_charge, 0, 0});
}

CInstance* CarryReflector(CInstance* s) {
    CInstance* r = Make(o_reflector_seller, s->m_x, s->m_y);
    if (r) SetV(r, VAR_owner, s->m_id);
    return r;
}

// One glow at a time; each new one brings the charge's sound back at a tenth and lets it fade
// while the glow lasts, so that the charge pulses.
void ChargeGlow(CInstance* s) {
    if (Count(o_vix_xharge) > 0) {
        Call(s, s, FUNC_audio_sound_gain, {snd_seller_charge, 0, 500});
        return;
    }
    CInstance* glow = Make(o_vix_xharge, s->m_x, s->m_y);
    Call(s, s, FUNC_audio_sound_gain, {snd_seller_charge, 0.1, 0});
    if (glow) SetBlend(glow, Colour(s));
}

void ChargeShake(CInstance* s) {
    const double charge = V(s, VAR_charge);
    if (Above(charge, 0)) Shake(s, charge / 60 * 2);
}

void PortalFlash(CInstance* s) {
    if (CInstance* f = Make(o_portal_flash, s->m_x, s->m_y)) SetBlend(f, Colour(s));
}

CInstance* Ticket(CInstance* s, double x, double y, double mode) {
    CInstance* t = Make(o_seller_ticket, x, y);
    if (t) SetV(t, VAR_mode, mode);
    return t;
}

CInstance* EnergyBall(CInstance* s, double mode) {
    CInstance* b = Ticket(s, s->m_x, s->m_y, mode);
    if (!b) return nullptr;
    SetSprite(b, spr_seller_energyball);
    SetAlarm(b, 0, 1);
    return b;
}

// Teleports to `point` (a flash where it was and one where it lands); stays with no point.
void TeleportTo(CInstance* s, double point) {
    TeleportFlash(s);
    SetV(s, VAR_point_prev, point);
    if (CInstance* p = Find(point)) MoveTo(s, p->m_x, p->m_y);
    TeleportFlash(s);
}

// ---- The moves ---------------------------------------------------------------------------------

void FinalCharge(CInstance* s) {
    TeleportFlash(s);
    CInstance* station = Station(s);
    MoveTo(s, station ? station->m_x : s->m_x, s->m_ystart - kFinalAbove);
    TeleportFlash(s);
    TeleportFlash(s, -1);
    SetImageSpeed(s, 0.25);
    SetSprite(s, spr_seller_fly);
    CarryReflector(s);
    SetV(s, VAR_charge, 0);
    SetV(s, VAR_state, kFinalCharge);
    for (int n : {0, 1, 2}) SetAlarm(s, n, -1);
    Sound(s, snd_seller_jump);
    ChargeSoundStart(s);
    DestroyEvery(s, o_seller_eater);
}

void TicketLine(CInstance* s, CInstance* goal) {
    const double d = Call(s, s, FUNC_point_distance, {s->m_x, s->m_y, goal->m_x, goal->m_y}).Real();
    const double a = Call(s, s, FUNC_point_direction, {s->m_x, s->m_y, goal->m_x, goal->m_y}).Real();
    for (double r = kLineFirst; !Above(r, d - kLineFirst); r += kLineGap)
        Ticket(s, s->m_x + Call(s, s, FUNC_lengthdir_x, {r, a}).Real(),
               s->m_y + Call(s, s, FUNC_lengthdir_y, {r, a}).Real(), 0);
    TeleportTo(s, goal->m_id);
    Sound(s, snd_seller_ticketsdrop);
    SetAlarm(s, 2, kPause);
}

void RiseForRay(CInstance* s) {
    SetV(s, VAR_state, kRising);
    SetVspeed(s, kRise);
    SetFriction(s, 0);
    SetImageSpeed(s, 0.25);
    SetSprite(s, spr_seller_fly);
    if (!Flag(V(s, VAR_rage))) CarryReflector(s);
    SetV(s, VAR_charge, 0);
    SetV(s, VAR_aligned, 0);
    TeleportFlash(s);
    Sound(s, snd_seller_jump);
    ChargeSoundStart(s);
}

void EnergyBalls(CInstance* s) {
    const std::vector<double> goals = NextPoints(s);
    const double middle = (V(s, VAR_point_right) + V(s, VAR_point_left)) * 0.5;
    const double f = s->m_x - middle > 2 * g_MathEpsilon ? 1 : 0;
    for (size_t i = 0; i < 2 && !goals.empty(); ++i) {
        CInstance* ball = EnergyBall(s, 2);
        if (!ball) continue;
        SetV(ball, VAR_goal, goals[i % goals.size()]);
        SetDirection(ball, 90 - (40 + Random(s, 10)) * f);
        SetSpeed(ball, 4 + Random(s, 4));
    }
    Sound(s, snd_seller_energyballs_shoot);
    TeleportFlash(s);
    PlaySeller(s, snd_seller_teleport);
    SetAlarm(s, 0, 1);
}

// ---- The step's blocks -----------------------------------------------------------------------

// Knocked up: slowed once above the start line; at the top it drops an energy ball and pauses.
// True when the step ends there.
bool KnockedUp(CInstance* s) {
    if (Below(s->m_y, s->m_ystart)) SetFriction(s, 1);
    if (!Eq(s->m_vspeed, 0)) return false;
    SetV(s, VAR_state, kPausing);
    SetVspeed(s, 0.2);
    SetAlarm(s, 2, kDropPause);
    if (CInstance* ball = EnergyBall(s, 3)) SetVspeed(ball, kBallDrop);
    Sound(s, snd_seller_ticketsdrop);
    return true;
}

void FireRay(CInstance* s) {
    PortalFlash(s);
    SetV(s, VAR_charge, 0);
    Make(o_seller_ray, s->m_x, s->m_y + kRayBelow);
    Call(s, s, FUNC_audio_stop_sound, {snd_seller_charge});
    const double colour = Colour(s);
    for (double ey = s->m_y + 16; Below(ey, s->m_y + 288); ey += 24) {
        const double x = s->m_x - 32 + Call(s, s, FUNC_irandom, {64}).Real();
        const double sprite = Call(s, s, FUNC_choose, {spr_seller_big_explosion, spr_dark_void}).Real();
        Blast(x, ey, sprite, colour, 0.5 + Random(s, 0.5));
    }
    Shake(s, 8);
    SetVspeed(s, kRecoil);
    if (CInstance* e = Make(o_seller_explosion, s->m_x, s->m_y)) SetImageSpeed(e, 1);
    SetV(s, VAR_state, kPausing);
    SetAlarm(s, 2, kPause);
}

// Rise, aim (at the goal point, or in the rage phase at the player), charge and fire.
void RayStep(CInstance* s) {
    if (Below(s->m_y, s->m_ystart)) SetFriction(s, 1);
    if (!Eq(s->m_vspeed, 0)) return;
    if (!Flag(V(s, VAR_rage))) {
        CInstance* goal = Find(V(s, VAR_point));
        const double gx = goal ? goal->m_x : s->m_x;
        if (!Above(std::fabs(s->m_x - gx), 2)) SetV(s, VAR_aligned, 1);
        else MoveTo(s, s->m_x + (gx > s->m_x ? 1.5 : -1.5), s->m_y);
    } else {
        CInstance* player = Find(o_player);
        if (player && Count(o_kill) == 0 && Below(V(s, VAR_charge), kRageAimFrozen)) {
            if (!Above(std::fabs(player->m_x - s->m_x), 4)) SetV(s, VAR_aligned, 1);
            else MoveTo(s, s->m_x + (player->m_x - s->m_x) * 0.1, s->m_y);
        }
    }
    if (!Flag(V(s, VAR_aligned))) return;
    ChargeGlow(s);
    ChargeShake(s);
    if (Below(V(s, VAR_charge), kRayCharge)) SetV(s, VAR_charge, V(s, VAR_charge) + 1);
    else FireRay(s);
}

void FinalChargeStep(CInstance* s) {
    const double a = Random(s, 360), r = 64 + Random(s, 16);
    if (Flag(Call(s, s, FUNC_choose, {1, 0})))
        Make(o_seller_charge_ground, s->m_x + Call(s, s, FUNC_lengthdir_x, {r, a}).Real(),
             s->m_y + Call(s, s, FUNC_lengthdir_y, {r, a}).Real());
    ChargeGlow(s);
    ChargeShake(s);
    if (Below(V(s, VAR_charge), kFinalChargeSteps)) {
        SetV(s, VAR_charge, V(s, VAR_charge) + 1);
        return;
    }
    SetV(s, VAR_charge, 0);
    Call(s, s, FUNC_audio_stop_sound, {snd_seller_charge});
    Shake(s, 8);
    SetV(s, VAR_state, kFinalRings);
    SetAlarm(s, 3, 1);
}

// The falling boss: capped at 12 a step, it smashes the eaters it meets and ends on the first wall
// 24 pixels below it. Should it fall out of the room it ends at the link station nearest to where
// it was made (its arena's), so that the fight always finishes with the pass within reach.
void FallStep(CInstance* s) {
    if (Above(s->m_vspeed, kMaxFall)) SetVspeed(s, kMaxFall);
    const double eater = V(s, VAR_eater);
    if (Exists(eater) && Call(s, s, FUNC_collision_circle, {s->m_x, s->m_y, 16, eater, 0, 0}).Real() != noone) {
        With(s, s, o_seller_eater, [](CInstance* e, CInstance*) {
            SetV(e, VAR_explode, 1);
            Destroy(e);
        });
    }
    if (Call(s, s, FUNC_collision_point, {s->m_x, s->m_y + 24, o_wall, 0, 0}).Real() != noone) {
        Destroy(s);
    } else if (Above(s->m_y, V(s, VAR_room_height))) {
        const double start = Call(s, s, FUNC_instance_nearest, {s->m_xstart, s->m_ystart, o_link_station}).Real();
        if (CInstance* station = Find(start)) MoveTo(s, station->m_x, station->m_y);
        Destroy(s);
    }
}

}  // namespace

void twl_Object_o_seller_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_height, 24);
    SetImageSpeed(self, 0.2);
    SetBlend(self, Call(self, self, FUNC_merge_colour, {Colour(self), 0, 0.2}).Real());
    SetV(self, VAR_hp_max, kHpMax);
    SetV(self, VAR_hp_rage, kHpRage);
    SetV(self, VAR_hp, V(self, VAR_hp_max));
    SetV(self, VAR_state, kStanding);
    SetV(self, VAR_aligned, 0);
    SetV(self, VAR_rage, 0);
    SetV(self, VAR_dir, 0);
    SetV(self, VAR_point_left, self->m_x);
    SetV(self, VAR_point_right, self->m_x);
    SetV(self, VAR_charge, 0);
    SetV(self, VAR_eater, noone);
    SetV(self, VAR_point_count, 0);
    SetV(self, VAR_points, 0);
    SetV(self, VAR_point, noone);
    SetV(self, VAR_point_prev, noone);
    With(self, self, o_seller_point, [self](CInstance* p, CInstance*) {
        const int n = static_cast<int>(V(self, VAR_point_count));
        SetVAt(self, VAR_points, n, p->m_id);
        SetV(self, VAR_point_count, n + 1);
        if (Below(p->m_x, V(self, VAR_point_left))) SetV(self, VAR_point_left, p->m_x);
        if (Above(p->m_x, V(self, VAR_point_right))) SetV(self, VAR_point_right, p->m_x);
    });
    CInstance* station = Station(self);
    SetV(self, VAR_station_x, station ? station->m_x : self->m_x);
}

// The fight begins.
void twl_Object_o_seller_Other_10(CInstance* self, CInstance*) {
    Music(self, mfx_battle);
    TeleportFlash(self);
    PlaySeller(self, snd_seller_teleport);
    SetAlarm(self, 0, 1);
}

// Hides above the arena; a series of hops begins once no ticket or fire pillar is left.
void twl_Object_o_seller_Alarm_0(CInstance* self, CInstance*) {
    MoveTo(self, self->m_x, self->m_ystart - kHideAbove);
    SetV(self, VAR_state, kHopping);
    if (Count(o_seller_ticket) == 0 && Count(o_hellevator_explosion) == 0) {
        SetV(self, VAR_count, kHops);
        SetAlarm(self, 1, kFirstHop);
    } else {
        SetAlarm(self, 0, kClearRetry);
    }
}

// One hop: a ticket thrown towards the station's side, and a teleport to the next point.
void twl_Object_o_seller_Alarm_1(CInstance* self, CInstance*) {
    const std::vector<double> next = NextPoints(self);
    SetV(self, VAR_point, next.empty() ? noone : next.front());
    if (!Above(V(self, VAR_count), 0)) {
        Call(self, self, FUNC_event_user, {2});
        return;
    }
    if (CInstance* t = Ticket(self, self->m_x, self->m_y, 0)) {
        const double d = self->m_x - V(self, VAR_station_x);
        const double side = Above(d, 0) ? 1 : Below(d, 0) ? -1 : 0;
        SetDirection(t, 90 + side * (30 + Call(self, self, FUNC_irandom, {20}).Real()));
        SetBlend(t, Colour(self));
        SetSpeed(t, 6);
    }
    TeleportTo(self, V(self, VAR_point));
    SetAlarm(self, 1, kHopEvery);
    SetV(self, VAR_count, V(self, VAR_count) - 1);
    PlaySeller(self, snd_seller_teleport);
}

// A pause ends: back into hiding (the reflector of a hit or a ray goes).
void twl_Object_o_seller_Alarm_2(CInstance* self, CInstance*) {
    SetAlarm(self, 0, 1);
    TeleportFlash(self);
    PlaySeller(self, snd_seller_teleport);
    const double state = V(self, VAR_state);
    if (Eq(state, kPausing) || Eq(state, kResting)) {
        SetSprite(self, spr_seller_stand);
        SetImageSpeed(self, 0.2);
        DestroyEvery(self, o_reflector_seller);
        TeleportFlash(self, -1);
    }
}

// The move after a series of hops.
void twl_Object_o_seller_Other_12(CInstance* self, CInstance*) {
    if (!Above(V(self, VAR_hp), 0) && std::trunc(V(self, VAR_rage)) > 0 && Count(o_death_seller_spark) == 0) {
        FinalCharge(self);
        return;
    }
    CInstance* goal = Find(V(self, VAR_point));
    if (goal && Above(std::fabs(self->m_x - goal->m_x), kFarPoint)) TicketLine(self, goal);
    else if (Above(self->m_y, self->m_ystart)) RiseForRay(self);
    else EnergyBalls(self);
}

void twl_Object_o_seller_Step_0(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_state), kFinalCharge)) FinalChargeStep(self);
    if (Eq(V(self, VAR_state), kKnockedUp) && KnockedUp(self)) return;
    if (Eq(V(self, VAR_state), kRising)) RayStep(self);
    if (Eq(V(self, VAR_state), kHit) && Count(o_death_seller_spark) == 0) {
        DestroyEvery(self, o_seller_eater);
        SetV(self, VAR_state, kResting);
        SetAlarm(self, 2, kPause);
    }
    if (Eq(V(self, VAR_state), kFalling)) {
        FallStep(self);
        if (self->m_marked) return;
    }
    Script(twl_Script_twist, self, self, {kTwist});
}

// Knocked up by a ground blast under its stand point (not in the rage phase, not twice).
void twl_Object_o_seller_Collision_297(CInstance* self, CInstance*) {
    if (Flag(V(self, VAR_rage)) || Eq(V(self, VAR_state), kKnockedUp)) return;
    SetV(self, VAR_state, kKnockedUp);
    SetAlarm(self, 0, -1);
    SetAlarm(self, 1, -1);
    SetVspeed(self, kRise);
    SetFriction(self, 0);
    SetImageSpeed(self, 0.25);
    SetSprite(self, spr_seller_fly);
    CarryReflector(self);
    TeleportFlash(self);
    Sound(self, snd_seller_jump);
}

// One ring of the final rings: ring n has 6n explosions 96n pixels out.
void twl_Object_o_seller_Alarm_3(CInstance* self, CInstance*) {
    PortalFlash(self);
    const double n = V(self, VAR_charge) + 1;
    SetV(self, VAR_charge, n);
    const double step = 360 / (n * 6), radius = n * kRingGap, colour = Colour(self);
    for (double a = 0; Below(a, 360); a += step)
        Blast(self->m_x + Call(self, self, FUNC_lengthdir_x, {radius, a}).Real(),
              self->m_y + Call(self, self, FUNC_lengthdir_y, {radius, a}).Real(), spr_seller_big_explosion, colour,
              0.5 + Random(self, 0.5));
    Sound(self, snd_seller_energyballs);
    Shake(self, 4);
    if (Below(n, kRings)) SetAlarm(self, 3, kRingEvery);
}

// ---- Hits, the defeat and the reward ---------------------------------------------------------

// A hit through the reflector it carries: it drops its sparks in a ring (the player wins back
// those caught before the eater at the station swallows them); a hit with no sparks left beats it.
void twl_Object_o_seller_Other_13(CInstance* self, CInstance*) {
    Call(self, self, FUNC_audio_stop_sound, {snd_seller_charge});
    const double hp = V(self, VAR_hp);
    if (!Above(hp, 0)) {
        SetV(self, VAR_state, kBursting);
        SetAlarm(self, 4, 10);
        SetAlarm(self, 5, 90);
        SetVspeed(self, 1);
        SetV(self, VAR_charge, 0);
        return;
    }
    if (!Above(hp, V(self, VAR_hp_rage))) SetV(self, VAR_rage, 1);
    const bool rage = Flag(V(self, VAR_rage));
    Sound(self, snd_seller_damaged);
    SetAlarm(self, 2, -1);
    CInstance* station = Station(self);
    CInstance* eater = Make(o_seller_eater, station ? station->m_x : self->m_x, station ? station->m_y : self->m_y);
    SetV(self, VAR_eater, eater ? eater->m_id : noone);
    if (eater && rage) SetV(eater, VAR_mode, 1);
    for (double a = 0; Below(a, 360); a += 360 / hp) {
        CInstance* spark = Make(o_death_seller_spark, self->m_x, self->m_y);
        if (!spark) break;
        SetSpeed(spark, 6 + Random(self, 4));
        SetDirection(spark, a + 90);
        SetFriction(spark, 0.2);
        SetV(spark, VAR_owner, eater ? eater->m_id : noone);
        SetV(spark, VAR_offset, a + 90);
        if (rage) SetV(spark, VAR_mode, 2);
    }
    SetVspeed(self, 0);
    SetV(self, VAR_state, kHit);
    SetSprite(self, spr_seller_float);
    if (rage) {
        SetV(self, VAR_state, kResting);
        SetAlarm(self, 2, 60);
    }
}

// A burst of the defeat, every 10 to 30 steps until the end.
void twl_Object_o_seller_Alarm_4(CInstance* self, CInstance*) {
    SetAlarm(self, 4, 10 + Random(self, 20));
    const double colour = Colour(self);
    if (CInstance* burst = Make(o_helelvator_shoot_effect, self->m_x, self->m_y)) {
        SetSprite(burst, spr_seller_big_explosion);
        SetImageSpeed(burst, 1);
        SetBlend(burst, colour);
    }
    if (Eq(std::fmod(V(self, VAR_charge), 2), 0)) PortalFlash(self);
    Sound(self, snd_cabine_ground_crush);
}

// The fall.
void twl_Object_o_seller_Alarm_5(CInstance* self, CInstance*) {
    SetGravity(self, 0.5);
    SetFriction(self, 0);
    Sound(self, snd_death_drop_down);
    SetV(self, VAR_state, kFalling);
}

// On the floor: the arena opens, the last sparks burst out and the train pass lies there.
void twl_Object_o_seller_Destroy_0(CInstance* self, CInstance*) {
    for (int object : {o_reflector_seller, o_seller_ray, o_seller_eater, o_death_seller_spark, o_seller_battle,
                       o_seller_wall, o_seller_wall_maker})
        DestroyEvery(self, object);
    Sound(self, snd_death_pillar);
    Shake(self, 5);
    for (double a = 0; Below(a, 360); a += 10) {
        if (CInstance* spark = Make(o_seller_spark, self->m_x, self->m_y)) {
            SetSpeed(spark, 2 + Random(self, 6));
            SetDirection(spark, a + 90);
            SetFriction(spark, 0.2);
        }
    }
    Make(o_seller_destroyer, self->m_x, self->m_y);
    if (CInstance* e = Make(o_seller_explosion, self->m_x, self->m_y)) SetImageSpeed(e, 0.5);
    if (CInstance* pass = Make(o_ticket, self->m_x, self->m_y)) {
        SetSprite(pass, spr_pass);
        SetV(pass, VAR_type, 2);
        SetSpeed(pass, 0);
        SetV(pass, VAR_text, "YOU'VE GOT TRAIN PASS!");
    }
    SetGlobal(GLOBAL_FORCE_SAVE, 1);
    SetQuest(self, "seller_defeat");
    Music(self, mfx_bottom);
}

// ---- Drawing ---------------------------------------------------------------------------------

namespace {

void DrawAt(CInstance* s, double sprite, double x, double y, double colour, double alpha) {
    Call(s, s, FUNC_draw_sprite_ext, {sprite, s->m_imageIndex, x, y, 1, 1, 0, colour, alpha});
}

// On its cannon base with a small bob, and two faint aqua copies that shake harder as a charge
// grows.
void DrawBody(CInstance* s) {
    const double k = V(s, VAR_charge) / 60;
    const double bob = std::round(std::sin(V(s, VAR_dir) * M_PI / 180)) * 2;
    const double blend = s->m_imageBlend, alpha = s->m_imageAlpha, sprite = s->m_spriteIndex;
    DrawAt(s, spr_seller_canon, s->m_x, s->m_y + bob, blend, alpha);
    DrawAt(s, sprite, s->m_x, s->m_y + bob, blend, alpha);
    for (int copy = 0; copy < 2; ++copy) {
        const double dx = -2 - k * 6 + Random(s, k * 12 + 4);
        const double dy = -2 - k * 6 + Random(s, k * 12 + 4);
        DrawAt(s, sprite, s->m_x + dx, s->m_y + dy + bob, c_aqua, alpha * 0.3);
    }
}

// Ten faint ghost copies scattered about it, new every frame.
void DrawGhosts(CInstance* s) {
    const double blend = s->m_imageBlend, alpha = s->m_imageAlpha * 0.2, sprite = s->m_spriteIndex;
    for (int k = 0; k < 5; ++k) {
        for (double part : {static_cast<double>(spr_seller_canon), sprite}) {
            const double c = Call(s, s, FUNC_choose, {c_aqua, blend, c_white}).Real();
            const double x = s->m_x - 16 + Random(s, 32), y = s->m_y - 16 + Random(s, 32);
            DrawAt(s, part, x, y, c, alpha);
        }
    }
}

}  // namespace

void twl_Object_o_seller_Draw_0(CInstance* self, CInstance*) {
    const double state = V(self, VAR_state);
    if (Below(state, 1)) Call(self, self, FUNC_draw_self);
    else if (Below(state, 10) || !Below(state, 20)) DrawBody(self);
    else DrawGhosts(self);
}
