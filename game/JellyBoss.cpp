// The giant jelly: it waits above its arena, sinks 272 pixels when woken, and fights until three
// touches of light have beaten it. Each attack runs on an alarm of its own that re-arms itself;
// which of them act depends on the stage and the hit points left, so the mix of hazards changes as
// the fight goes on. Its progress lives in quest flags, which its room start reads back. After the
// third hit it returns home blinking, falls to the floor flashing white, bursts into a ring of
// shards and leaves the electro-jump charm.
#include <cmath>

#include "Story.h"

using namespace game;

namespace {

// Stages (`state`).
constexpr double kWaiting = 0, kSinking = 1, kDown = 2, kFighting = 3, kHit = 4, kFalling = 5;

constexpr double kSink = 272;       // pixels from the top to the fighting height
constexpr double kRange = 176;      // how far from home the boss may be pushed
constexpr double kHold = 90;        // steps it holds its place after the player left a platform
constexpr double kDrift = 0.5;      // pixels a step on the way home
constexpr double kWireBelow = 128;  // the wires are looked for this far below the boss
constexpr double kPush = 4;         // a pusher's kick, pixels a step
constexpr double kFriction = 0.5;
constexpr double kStrikeDelay = 90, kRagedStrikeDelay = 45;
constexpr double kEngines = 6, kEngineRadius = 48;
constexpr double kMaxFall = 16, kFallGravity = 0.5;
constexpr double kFloorProbe = 32;  // the floor test's line lies this far below the origin
constexpr double kRewardDrop = 24;  // the charm re-made on a later entry lies this far lower
constexpr double kShards = 20;

const double kAqua = c_aqua, kRed = c_red, kWhite = c_white;

// The medusa wire nearest to (x, y), or null.
CInstance* WireNear(CInstance* s, double x, double y) {
    return Find(Call(s, s, FUNC_instance_nearest, {x, y, o_wire_medusa}).Real());
}
void DestroyWireNear(CInstance* s, double x, double y) { Destroy(WireNear(s, x, y)); }

// The platform the player last landed on, while it still exists.
CInstance* Platform(CInstance* s) { return Find(V(s, VAR_platform)); }

void MakeShard(CInstance* s, double length, double dir) {
    const double dx = Call(s, s, FUNC_lengthdir_x, {length, dir}).Real();
    const double dy = Call(s, s, FUNC_lengthdir_y, {length, dir}).Real();
    if (CInstance* shard = Make(o_jelly_shield_break, s->m_x + dx, s->m_y + dy)) SetDirection(shard, dir);
}

// A pair of hazards on the platform's height, one each side of the boss, flying apart.
template <typename Setup>
void Pair(CInstance* s, int object, double y, double speed, Setup setup) {
    for (double side : {1.0, -1.0}) {
        if (CInstance* h = Make(object, s->m_x + side * 32, y)) {
            SetHspeed(h, side * speed);
            setup(h);
        }
    }
}

// The end of a hit, back at home: the wire below goes, the flag of the hit points left is set.
void EndHit(CInstance* s) {
    MoveTo(s, s->m_xstart, s->m_y);
    SetV(s, VAR_state, kFighting);
    SetVisible(s, true);
    DestroyWireNear(s, s->m_xstart, s->m_y + kWireBelow);
    const double hp = V(s, VAR_hp);
    if (Eq(hp, 2)) SetQuest(s, "medusa_2hp");
    else if (Eq(hp, 1)) SetQuest(s, "medusa_1hp");
    else if (!Above(hp, 0)) {
        Sound(s, snd_death_drop_down);
        SetV(s, VAR_state, kFalling);
    }
}

void JellyFall(CInstance* s) {
    SetGravity(s, kFallGravity);
    SetFriction(s, 0);
    if (s->m_vspeed > kMaxFall) SetVspeed(s, kMaxFall);
    const double y = s->m_y + kFloorProbe;
    if (Call(s, s, FUNC_collision_line, {s->m_x - 2, y, s->m_x + 2, y, o_wall, 0, 0}).Real() > 0)
        Call(s, s, FUNC_event_user, {4});
}

}  // namespace

void twl_Object_o_jiant_jelly_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_dir, 0);
    SetImageSpeed(self, 0);
    SetBlend(self, kAqua);
    SetV(self, VAR_state, kWaiting);
    for (double i = 0; i < kEngines; i += 1) {
        CInstance* engine = Make(o_jelly_engine, self->m_x, self->m_y);
        if (!engine) continue;
        SetV(engine, VAR_dir, i * 60);
        SetV(engine, VAR_rad, kEngineRadius);
        SetV(engine, VAR_host, self->m_id);
    }
    if (!Quest(self, "medusa_activate"))
        if (CInstance* shield = Make(o_jelly_shield, self->m_x, self->m_y)) SetV(shield, VAR_host, self->m_id);
    SetV(self, VAR_track_time, 0);
    SetAlarm(self, 0, 90);
    SetAlarm(self, 1, 30);
    SetAlarm(self, 2, 300);
    SetAlarm(self, 3, 10);
    SetAlarm(self, 4, 60 + Random(self, 30));
    SetAlarm(self, 5, 60 + Random(self, 30));
    SetAlarm(self, 6, 90 + Random(self, 30));
    SetAlarm(self, 8, 30);
    SetV(self, VAR_strike_delay, kStrikeDelay);
    SetV(self, VAR_hp, 3);
    SetV(self, VAR_frame, 1);
    SetFriction(self, kFriction);
    SetV(self, VAR_platform, noone);
}

// The progress kept in the flags. A fight already started (its start scene fires user event 3,
// which may run before this event) stays in its fighting stage rather than waiting again.
void twl_Object_o_jiant_jelly_Other_4(CInstance* self, CInstance* other) {
    if (Quest(self, "medusa_free")) {
        MoveTo(self, self->m_x, self->m_ystart + kSink);
        if (!Eq(V(self, VAR_state), kFighting)) SetV(self, VAR_state, kDown);
        DestroyEvery(self, o_jelly_activator);
    }
    if (Quest(self, "medusa_2hp")) {
        SetV(self, VAR_hp, 2);
        DestroyWireNear(self, self->m_x, self->m_y + kWireBelow);
    }
    if (Quest(self, "medusa_1hp")) {
        SetV(self, VAR_hp, 1);
        DestroyWireNear(self, self->m_x, self->m_y + kWireBelow);
    }
    if (!Quest(self, "medusa_defeat")) return;
    DestroyEvery(self, o_wire_medusa);
    DestroyEvery(self, o_vix_underground_1);
    if (!Quest(self, "superjump")) Make(o_superjump_grab, self->m_x, self->m_y + kRewardDrop);
    else UserEventAll(self, o_player, 6);
    (void)other;
    Destroy(self);
}

void twl_Object_o_jiant_jelly_Step_0(CInstance* self, CInstance*) {
    double dir = V(self, VAR_dir) + 2;
    if (!Below(dir, 360)) dir -= 360;
    SetV(self, VAR_dir, dir);
    const double state = V(self, VAR_state);
    if (Eq(state, kSinking)) {
        if (Below(self->m_y - (self->m_ystart + kSink), 0)) {
            MoveTo(self, self->m_x, self->m_y + 1);
        } else {
            SetV(self, VAR_state, kDown);
            SetPlayersControl(self, 1);
            CameraOn(self, o_player);
        }
    }
    double frame = V(self, VAR_frame) + 0.5;
    if (Above(frame, 6)) frame = 1;
    SetV(self, VAR_frame, frame);
    const double off = self->m_x - self->m_xstart;
    if (Above(std::fabs(off), kRange)) {
        MoveTo(self, self->m_xstart + Sign(off) * kRange, self->m_y);
        SetHspeed(self, 0);
    }
    CInstance* player = Find(o_player);
    if (Platform(self) && player) {
        if (!Above(V(player, VAR_ground_id), 0)) SetV(self, VAR_platform, noone);
        SetV(self, VAR_track_time, kHold);
    } else if (Above(V(self, VAR_track_time), 0)) {
        SetV(self, VAR_track_time, V(self, VAR_track_time) - 1);
    } else if (Above(std::fabs(self->m_x - self->m_xstart), kDrift)) {
        MoveTo(self, self->m_x + Sign(self->m_xstart - self->m_x) * kDrift, self->m_y);
    } else {
        MoveTo(self, self->m_xstart, self->m_y);
    }
    if (Eq(V(self, VAR_state), kHit)) {
        SetBlend(self, MergeColour(self->m_imageBlend, kRed, 0.1));
        if (Above(std::fabs(self->m_x - self->m_xstart), 1))
            MoveTo(self, self->m_x + Sign(self->m_xstart - self->m_x) * kDrift, self->m_y);
        else EndHit(self);
    } else {
        SetBlend(self, MergeColour(self->m_imageBlend, kAqua, 0.1));
    }
    if (Eq(V(self, VAR_state), kFalling)) JellyFall(self);
}

// Pushed away from the side the pusher came from, only while fighting; the pusher goes always.
void twl_Object_o_jiant_jelly_Collision_355(CInstance* self, CInstance* pusher) {
    if (!pusher) return;
    if (Eq(V(self, VAR_state), kFighting)) SetHspeed(self, Sign(self->m_x - pusher->m_x) * kPush);
    Destroy(pusher);
}

void twl_Object_o_jiant_jelly_Destroy_0(CInstance* self, CInstance*) {
    DestroyEvery(self, o_jelly_engine);
    DestroyEvery(self, o_jelly_charger);
}

// Woken: it sinks with the camera on it and the player held.
void twl_Object_o_jiant_jelly_Other_11(CInstance* self, CInstance*) {
    SetV(self, VAR_state, kSinking);
    SetPlayersControl(self, 0);
    CameraOn(self, self->m_id);
}

// The shield breaks; the wires wake 15 steps later.
void twl_Object_o_jiant_jelly_Other_12(CInstance* self, CInstance*) {
    DestroyEvery(self, o_jelly_shield);
    Shake(self, 5);
    Sound(self, snd_medusa_damaged);
    SetAlarm(self, 11, 15);
}

void twl_Object_o_jiant_jelly_Other_13(CInstance* self, CInstance* other) {
    With(self, other, o_jelly_countdown, [](CInstance* c, CInstance*) { SetVisible(c, true); });
    SetV(self, VAR_state, kFighting);
}

// ---- Attacks ----------------------------------------------------------------------------------

void twl_Object_o_jiant_jelly_Alarm_0(CInstance* self, CInstance*) {
    SetAlarm(self, 0, V(self, VAR_strike_delay));
    if (!(V(self, VAR_state) >= kDown - g_MathEpsilon) || !Above(V(self, VAR_hp), 0)) return;
    if (CInstance* strike = Make(o_jelly_strike, self->m_x, self->m_y + 48)) SetVspeed(strike, 8);
}

// Rage mines every 3 steps on the way home after a hit; the beaten boss blinks instead.
void twl_Object_o_jiant_jelly_Alarm_1(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_state), kHit)) {
        if (!Above(V(self, VAR_hp), 0)) {
            SetVisible(self, !self->m_visible);
        } else if (CInstance* wire = WireNear(self, self->m_xstart, self->m_y + kWireBelow)) {
            const double y = wire->m_y;
            for (double side : {1.0, -1.0}) {
                CInstance* mine = Make(o_jellly_mine, self->m_x, y);
                if (!mine) continue;
                SetHspeed(mine, side * (3 + Random(self, 15)));
                SetFriction(mine, 0.1);
                SetV(mine, VAR_mode, 1);
            }
            Sound(self, snd_medusa_rage, 0.4, 0.8);
        }
    }
    SetAlarm(self, 1, 3);
}

void twl_Object_o_jiant_jelly_Alarm_2(CInstance* self, CInstance* other) {
    if (!Eq(V(self, VAR_state), kFighting)) {
        SetAlarm(self, 2, 30);
        return;
    }
    With(self, other, o_jelly_charger, [](CInstance* c, CInstance*) {
        SetFrame(c, Random(c, c->GetImageNumber()));
        SetAlarm(c, 0, 60);
    });
    SetAlarm(self, 7, 60);
}

void twl_Object_o_jiant_jelly_Alarm_7(CInstance* self, CInstance*) {
    if (Eq(V(self, VAR_state), kFighting)) {
        UserEventAll(self, o_jelly_charger, 0);
        UserEventAll(self, o_wire_std, 0);
        if (InView(self, 256)) {
            Sound(self, snd_medusa_wall_charge, 0.5, 0);
            Sound(self, snd_electro, 0.5, 0.1);
        }
    }
    SetAlarm(self, 2, 300);
}

void twl_Object_o_jiant_jelly_Alarm_4(CInstance* self, CInstance*) {
    SetAlarm(self, 4, 60 + Random(self, 30));
    CInstance* platform = Platform(self);
    if (!Eq(V(self, VAR_state), kFighting) || !platform) return;
    const double hp = V(self, VAR_hp);
    Pair(self, o_jelly_small, platform->m_y, 2, [self, hp](CInstance* jelly) {
        SetV(jelly, VAR_anglespeed, 2 + Random(self, 3));
        SetV(jelly, VAR_radius, Call(self, self, FUNC_irandom, {32}).Real() + (3 - hp) * 32 + 32);
    });
}

void twl_Object_o_jiant_jelly_Alarm_5(CInstance* self, CInstance*) {
    SetAlarm(self, 5, 60 + Random(self, 30));
    CInstance* platform = Platform(self);
    if (!Eq(V(self, VAR_state), kFighting) || Eq(V(self, VAR_hp), 2) || !platform) return;
    Pair(self, o_jellly_mine, platform->m_y, 6, [](CInstance*) {});
}

void twl_Object_o_jiant_jelly_Alarm_6(CInstance* self, CInstance*) {
    SetAlarm(self, 6, 150 + Random(self, 60));
    if (!Eq(V(self, VAR_state), kFighting)) return;
    if (InView(self, 256)) Sound(self, snd_medusa_shield_destroy);
    const double hp = V(self, VAR_hp);
    if (!Above(hp, 0) || Above(hp, 2)) return;
    const double offset = Random(self, 30);
    for (double a = 0; a < 360; a += 30) {
        CInstance* bomb = Make(o_jelly_bomb, self->m_x + 32, self->m_y - 32);
        if (!bomb) continue;
        SetDirection(bomb, a + offset - 3 + Random(self, 6));
        SetSpeed(bomb, 3);
    }
}

void twl_Object_o_jiant_jelly_Alarm_8(CInstance* self, CInstance*) {
    SetAlarm(self, 8, 30);
    CInstance* platform = Platform(self);
    CInstance* player = Find(o_player);
    if (!platform || !player) return;
    for (double side : {1.0, -1.0})
        if (CInstance* pusher = Make(o_jelly_damager, player->m_x, platform->m_y)) SetHspeed(pusher, side * 10);
}

void twl_Object_o_jiant_jelly_Alarm_11(CInstance* self, CInstance*) { UserEventAll(self, o_wire_medusa, 1); }

// Light costs a hit point, once per hit: only while fighting.
void twl_Object_o_jiant_jelly_Collision_352(CInstance* self, CInstance*) {
    if (!Eq(V(self, VAR_state), kFighting)) return;
    SetV(self, VAR_state, kHit);
    SetV(self, VAR_hp, V(self, VAR_hp) - 1);
    SetV(self, VAR_strike_delay, kRagedStrikeDelay);
    if (CInstance* wire = WireNear(self, self->m_xstart, self->m_y + kWireBelow))
        Call(wire, self, FUNC_event_user, {2});
    Shake(self, 2);
    Sound(self, snd_medusa_damaged);
}

// ---- Defeat and drawing -----------------------------------------------------------------------

// The beaten boss flashes white after every 10 steps of aqua.
void twl_Object_o_jiant_jelly_Alarm_3(CInstance* self, CInstance*) {
    SetAlarm(self, 3, 10);
    if (Above(V(self, VAR_hp), 0)) return;
    if (self->m_imageBlend == static_cast<uint32_t>(c_aqua)) {
        SetBlend(self, kWhite);
        Shake(self, 2);
        SetAlarm(self, 3, 3);
        Sound(self, snd_medusa_dead_blink, 0.8, 0.2);
    } else {
        SetBlend(self, kAqua);
    }
}

void twl_Object_o_jiant_jelly_Other_14(CInstance* self, CInstance* other) {
    for (double i = 0; i < 360 - g_MathEpsilon; i += 360 / kShards) {
        MakeShard(self, 64, i);
        MakeShard(self, 32, i + 9);
        MakeShard(self, 16, i);
    }
    Shake(self, 8);
    Sound(self, snd_medusa_die);
    Script(twl_Script_play_snd_in_view, self, self, {snd_electro});
    Make(o_jelly_big_explosion, self->m_x, self->m_y);
    Make(o_superjump_grab, self->m_x, self->m_y);
    if (CInstance* flash = Make(o_seller_destroyer, self->m_x, self->m_y + kRewardDrop)) SetBlend(flash, kAqua);
    With(self, other, o_wall_armored, [](CInstance* wall, CInstance*) { SetFrame(wall, 1); });
    DestroyEvery(self, o_wire_std);
    DestroyEvery(self, o_jelly_charger);
    SetQuest(self, "medusa_defeat");
    Destroy(self);
}

void twl_Object_o_jiant_jelly_Draw_0(CInstance* self, CInstance*) {
    const double bob = std::round(std::sin(V(self, VAR_dir) * M_PI / 180) * -2);
    const double blend = self->m_imageBlend, alpha = self->m_imageAlpha;
    const double x = self->m_x, y = self->m_y + bob;
    Call(self, self, FUNC_draw_sprite_ext,
         {static_cast<double>(self->m_spriteIndex), self->m_imageIndex, x, y, 1, 1, 0, blend, alpha});
    struct Light {
        double dx, dy, above;
    };
    static const Light kLights[] = {{36, -11, 2}, {32, -36, 1}, {14, -59, 0}};
    const double hp = V(self, VAR_hp), frame = std::trunc(V(self, VAR_frame));
    for (const Light& l : kLights)
        if (Above(hp, l.above))
            Call(self, self, FUNC_draw_sprite_ext, {spr_medusa_hp, frame, x + l.dx, y + l.dy, 1, 1, 0, blend, alpha});
    for (const Light& l : kLights)
        Call(self, self, FUNC_draw_sprite_ext, {spr_medusa_hp, 0, x + l.dx, y + l.dy, 1, 1, 0, blend, alpha});
    CInstance* platform = Platform(self);
    CInstance* player = Find(o_player);
    if (!platform || !player) return;
    const double sub = std::trunc(Random(self, 6));
    Call(self, self, FUNC_draw_sprite_ext,
         {spr_seller_energyball, sub, player->m_x, platform->m_y, 1, 1, 0, kRed, 0.5 + Random(self, 0.5)});
}
