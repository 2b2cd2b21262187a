// The castle's vampire. It lives in the reflection, 16 pixels under the mirror line and upside
// down, rises there from its grave, follows the player along the line near its home column and
// bursts up through the line as a drill when the player stands right above it; a drill that meets
// a ceiling becomes a bat that hunts the player for five seconds. The player cannot strike it: it
// burns only when the bat flies into the glow of a lit candle, and each candle burns it once.
// After the third burn it stands beaten above the line, waits for the player to come and talk,
// turns into a bat again, bites the player ten times, drifts off and fades; its leaving breaks
// the player's reflection, which makes the player a vampire.
#include <cmath>

#include "Meetings.h"

using namespace game;
using namespace game::meetings;

namespace {

// States (`action`; -1 dormant in the grave until the fight begins).
constexpr double kRising = 0, kWaiting = 1, kWalking = 2, kDrillUnfold = 3, kDrilling = 4, kBatUnfold = 5, kHunting = 6,
                 kBurning = 7, kUnfolding = 9;
constexpr double kBeaten = 100, kMorphDrill = 101, kMorphBat = 102, kFlyToPlayer = 103, kBiting = 104, kDrifting = 105,
                 kFading = 106;

constexpr double kHitPoints = 3;
constexpr double kFlySpeed = 2, kStandImageSpeed = 0.2, kMoveImageSpeed = 0.5, kFlyImageSpeed = 1;
constexpr double kWidth = 16, kFigureHeight = 24, kBatHeight = 16;

constexpr double kUnderLine = 16;     // the boss stands this far below the mirror line
constexpr double kRiseStep = 0.5;     // pixels a step out of the grave
constexpr double kFrameStep = 0.5;    // frames a step of every morph
constexpr double kWaitSteps = 45;     // standing still after each return to the mirror
constexpr double kStartDelay = 25;    // from the grave's signal to the fight
constexpr double kHomeReach = 100;    // the boss follows a player this near its home column
constexpr double kDrillReach = 96;    // and drills at one this far right above it
constexpr double kDrillStart = 5;     // downward speed the drill starts with
constexpr double kDrillPull = 0.8;    // its upward pull under the line
constexpr double kDrillBrake = 0.4;   // its downward pull above the line
constexpr double kBatFlight = 150;    // steps a bat hunts without a burn
constexpr double kBurnSteps = 60;     // steps it burns after a hit
constexpr double kAimAbove = 4;       // the bat aims this far above the player's origin
constexpr double kFocusDecay = 0.02;  // after-image strength lost a step
constexpr int kBurnSparks = 3;        // sparks a step while burning
constexpr double kFlickerSteps = 3;   // white and red while burning

// The defeat.
constexpr double kBeatenAbove = 96;  // the beaten boss stands this far above the line
constexpr double kLairAbove = 24;    // the lair waits this far above the line, under the boss
constexpr double kLairWidth = 0.2;
constexpr double kTalkToMorph = 30;  // steps from the talk's end to the morph
constexpr double kReachPlayer = 2;   // the bat bites once this near
constexpr double kFirstBite = 20;
constexpr double kBiteCount = 20;  // counted down: the odd counts are the ten bites
constexpr double kBiteShown = 3, kBetweenBites = 6;
constexpr int kBiteSparks = 10, kMarkSparks = 5;
constexpr double kFirstMark = 15, kDriftSteps = 90;
constexpr double kFadeStep = 0.02;

// The arena's two wall tiles, one above the other, closing the way out.
constexpr double kWallX = 5456, kWallTopY = 3056, kWallLowY = 3072;

double Action(CInstance* self) { return V(self, VAR_action); }
bool Is(CInstance* self, double action) { return Eq(Action(self), action); }
void SetAction(CInstance* self, double action) { SetV(self, VAR_action, action); }
double MirrorEdge() { return GlobalReal(GLOBAL_MIRROR_EDGE); }
bool AtLastFrame(CInstance* self) { return !Below(self->m_imageIndex, LastFrame(self)); }
void NextFrame(CInstance* self) { SetFrame(self, self->m_imageIndex + kFrameStep); }
// A morph played on by half a frame a step; true once it shows its last frame.
bool Unfolded(CInstance* self) {
    if (AtLastFrame(self)) return true;
    NextFrame(self);
    return false;
}

// `n` blinking sparks at (x, y), each flying off in a random direction at 3 to 8 pixels a step.
void FlashParts(CInstance* self, int n, double x, double y) {
    for (int k = 0; k < n; ++k) {
        CInstance* spark = Make(o_vampire_flash_part, x, y);
        const double direction = Random(self, 360);
        const double speed = IRandom(5) + 3;
        if (!spark) continue;
        SetDirection(spark, direction);
        SetSpeed(spark, speed);
    }
}

// Whether any o_wall_1 (children included) overlaps the rectangle.
bool Wall(CInstance* self, double x1, double y1, double x2, double y2) {
    return Above(CollisionRect(self, x1, y1, x2, y2, o_wall_1), 0);
}

// Back into the mirror at home, standing, after a flash where it was.
void ReturnHome(CInstance* self) {
    Make(o_vampire_flash, self->m_x, self->m_y);
    SetSprite(self, spr_vampire_stand);
    SetImageSpeed(self, kMoveImageSpeed);
    MoveTo(self, self->m_xstart, MirrorEdge() + kUnderLine);
    SetV(self, VAR_focus, 1);
    SetAction(self, kWaiting);
    SetAlarm(self, 1, kWaitSteps);
}

// Out of the grave at half a pixel a step, then the drill unfolds backwards into the figure.
void RiseFromCoffin(CInstance* self) {
    const double edge = MirrorEdge();
    if (Above(self->m_y, edge + kUnderLine)) {
        MoveTo(self, self->m_x, self->m_y - kRiseStep);
        return;
    }
    if (Is(self, kRising)) {
        Sound(self, snd_vampire_morph);
        SetAction(self, kUnfolding);
    }
    if (Above(self->m_imageIndex, 0)) {
        SetFrame(self, self->m_imageIndex - kFrameStep);
        return;
    }
    SetAction(self, kWaiting);
    SetAlarm(self, 1, kWaitSteps);
    SetSprite(self, spr_vampire_stand);
    SetImageSpeed(self, kStandImageSpeed);
    MoveTo(self, self->m_x, edge + kUnderLine);
}

// Along the mirror: home when the player is away from the home column, else towards the player,
// drilling once the player stands right above. True when the drill begins.
bool Walk(CInstance* self) {
    SetGravity(self, 0);
    SetSpeed(self, 0);
    CInstance* player = Find(o_player);
    if (!player) return false;
    const double px = player->m_x, home = self->m_xstart;
    if (Above(std::fabs(px - home), kHomeReach)) {
        if (Above(std::fabs(self->m_x - home), 1)) {
            MoveTo(self, self->m_x + Sign(home - self->m_x), self->m_y);
            SetImageSpeed(self, kMoveImageSpeed);
        } else {
            MoveTo(self, home, self->m_y);
            SetImageSpeed(self, kStandImageSpeed);
        }
        return false;
    }
    MoveTo(self, self->m_x + Sign(px - self->m_x), self->m_y);
    SetImageSpeed(self, kMoveImageSpeed);
    const double x = self->m_x, y = self->m_y;
    if (!Above(Call(self, self, FUNC_collision_line, {x, y, x, y - kDrillReach, o_player, 0, 0}).Real(), 0))
        return false;
    SetAction(self, kDrillUnfold);
    SetFrame(self, 0);
    SetImageSpeed(self, 0);
    Sound(self, snd_vampire_morph);
    SetSprite(self, spr_vampire_morph_drill);
    return true;
}

// The drill unfolds, then dips and shoots up. True when it is launched.
bool UnfoldDrill(CInstance* self) {
    if (!Unfolded(self)) return false;
    SetAction(self, kDrilling);
    SetVspeed(self, kDrillStart);
    Sound(self, snd_vampire_attack);
    SetSprite(self, spr_vampire_drill);
    SetGravityDirection(self, 90);
    SetGravity(self, kDrillPull);
    SetImageSpeed(self, 0.5);
    return true;
}

// Above the line the drill slows; a ceiling in the strip its top is about to cross makes it a bat,
// a drill that stops rising before any ceiling goes home. True when either happens.
bool Drill(CInstance* self) {
    if (!Below(self->m_y, MirrorEdge())) return false;
    SetGravity(self, kDrillBrake);
    SetGravityDirection(self, 270);
    const double vspeed = self->m_vspeed;
    if (Below(vspeed, 0)) {
        const double half = kWidth / 2, top = self->m_y - V(self, VAR_height) / 2;
        if (!Wall(self, self->m_x - half, top, self->m_x + half, top + vspeed)) return false;
        SetVspeed(self, 0);
        SetGravity(self, 0);
        SetAction(self, kBatUnfold);
        Sound(self, snd_vampire_morph);
        SetSprite(self, spr_vampire_morph_bat);
        SetImageSpeed(self, 0);
        SetFrame(self, 0);
        SetYscale(self, 1);
        return true;
    }
    ReturnHome(self);
    SetSpeed(self, 0);
    SetGravity(self, 0);
    return true;
}

// True when the bat has unfolded and starts its hunt.
bool UnfoldBat(CInstance* self) {
    if (!Unfolded(self)) return false;
    SetSprite(self, spr_vampire_bat);
    SetImageSpeed(self, V(self, VAR_fly_ispeed));
    SetAlarm(self, 2, kBatFlight);
    SetV(self, VAR_height, kBatHeight);
    SetAction(self, kHunting);
    return true;
}

// The bat flies at the player, one axis at a time so that it slides along walls, and burns in the
// glow of a lit candle.
void Hunt(CInstance* self) {
    const double half = kWidth / 2, h = V(self, VAR_height) / 2;
    if (CInstance* player = Find(o_player)) {
        const double d =
            Call(self, self, FUNC_point_direction, {self->m_x, self->m_y, player->m_x, player->m_y - kAimAbove}).Real();
        const double speed = V(self, VAR_flyspeed);
        const double dx = Call(self, self, FUNC_lengthdir_x, {speed, d}).Real();
        const double dy = Call(self, self, FUNC_lengthdir_y, {speed, d}).Real();
        double x = self->m_x, y = self->m_y;
        if (!Wall(self, x - half + dx, y + h, x + half + dx, y - h)) x += dx;
        if (!Wall(self, x - half, y + h + dy, x + half, y - h + dy)) y += dy;
        MoveTo(self, x, y);
    }
    const double x = self->m_x, y = self->m_y;
    const double light = CollisionRect(self, x - half, y + h, x + half, y - h, o_light_candle);
    SetV(self, VAR_light, light);
    CInstance* glow = Above(light, 0) ? Find(light) : nullptr;
    if (!glow || Flag(V(glow, VAR_die))) return;
    SetAction(self, kBurning);
    SetV(self, VAR_hp, V(self, VAR_hp) - 1);
    Sound(self, snd_vampire_damaged_first);
    SetAlarm(self, 2, kBurnSteps);
    SetAlarm(self, 3, 1);
    SetBlend(self, c_red);
    SetImageSpeed(self, 0);
}

// Yellow sparks fly off the burning boss, at multiples of 30 degrees.
void Burn(CInstance* self) {
    for (int k = 0; k < kBurnSparks; ++k) {
        CInstance* spark = Make(o_light_damage, self->m_x, self->m_y);
        const double direction = IRandom(12) * 30;
        const double speed = Random(self, 7) + 3;
        if (!spark) continue;
        SetDirection(spark, direction);
        SetSpeed(spark, speed);
    }
}

// The steps of the defeat, run first: the morph into the bat, the flight to the player, the
// bitten player's flicker and the fade. True once the boss has faded out and is gone.
bool DefeatSteps(CInstance* self) {
    if (Is(self, kMorphDrill) && Unfolded(self)) {
        SetSprite(self, spr_vampire_morph_bat);
        SetFrame(self, 0);
        SetAction(self, kMorphBat);
    }
    if (Is(self, kMorphBat) && Unfolded(self)) {
        SetSprite(self, spr_vampire_bat);
        SetImageSpeed(self, 1);
        SetAction(self, kFlyToPlayer);
    }
    if (Is(self, kFlyToPlayer)) {
        if (CInstance* player = Find(o_player)) {
            const double px = player->m_x, py = player->m_y - kAimAbove;
            SetDirection(self, Call(self, self, FUNC_point_direction, {self->m_x, self->m_y, px, py}).Real());
            SetSpeed(self, 1);
            if (Below(Call(self, self, FUNC_point_distance, {self->m_x, self->m_y, px, py}).Real(), kReachPlayer)) {
                SetSpeed(self, 0);
                SetAction(self, kBiting);
                SetAlarm(self, 5, kFirstBite);
                SetV(self, VAR_count, kBiteCount);
            }
        }
    }
    if (!Below(Action(self), kDrifting))
        With(self, self, o_player, [](CInstance* player, CInstance* boss) {
            SetBlend(player, Call(boss, boss, FUNC_choose, {c_red, c_white}).Real());
        });
    if (Is(self, kFading)) {
        const double focus = V(self, VAR_focus);
        if (!Below(focus, 1)) {
            Destroy(self);
            return true;
        }
        SetV(self, VAR_focus, focus + kFadeStep);
    }
    return false;
}

}  // namespace

void twl_Object_o_vampire_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_red);
    SetImageSpeed(self, 0);
    SetFrame(self, LastFrame(self));
    SetYscale(self, -1);
    SetAction(self, -1);
    SetV(self, VAR_hp, kHitPoints);
    SetV(self, VAR_flyspeed, kFlySpeed);
    SetV(self, VAR_stand_ispeed, kStandImageSpeed);
    SetV(self, VAR_move_ispeed, kMoveImageSpeed);
    SetV(self, VAR_fly_ispeed, kFlyImageSpeed);
    SetV(self, VAR_width, kWidth);
    SetV(self, VAR_height, kFigureHeight);
    SetV(self, VAR_focus, 0);
    SetV(self, VAR_light, noone);
    Make(o_vampire_wall, kWallX, kWallTopY);
    Make(o_vampire_wall, kWallX, kWallLowY);
}

// The grave has opened: the fight begins a little later.
void twl_Object_o_vampire_Other_11(CInstance* self, CInstance*) { SetAlarm(self, 0, kStartDelay); }

void twl_Object_o_vampire_Alarm_0(CInstance* self, CInstance*) {
    SetAction(self, kRising);
    HandBack(self);
    Script(twl_Script_play_music, self, self, {mfx_battle_vamp});
}

void twl_Object_o_vampire_Alarm_1(CInstance* self, CInstance*) {
    SetAction(self, kWalking);
    SetImageSpeed(self, 0.5);
}

// The end of a bat's flight or of a burn: the burnt candle goes out, and the boss goes back into
// the mirror, or stands beaten above it with the lair armed again under it.
void twl_Object_o_vampire_Alarm_2(CInstance* self, CInstance*) {
    SetSpeed(self, 0);
    SetGravity(self, 0);
    if (CInstance* glow = Find(V(self, VAR_light))) {
        if (CInstance* candle = Find(V(glow, VAR_parent))) SetSprite(candle, spr_candle_off);
        SetV(glow, VAR_die, 1);
        SetV(self, VAR_light, noone);
    }
    if (Above(V(self, VAR_hp), 0)) {
        ReturnHome(self);
        SetYscale(self, -1);
        SetV(self, VAR_height, kFigureHeight);
        return;
    }
    Make(o_vampire_flash, self->m_x, self->m_y);
    const double edge = MirrorEdge(), home = self->m_xstart;
    MoveTo(self, home, edge - kBeatenAbove);
    SetV(self, VAR_focus, 1);
    SetYscale(self, 1);
    SetSprite(self, spr_vampire_stand);
    SetImageSpeed(self, V(self, VAR_stand_ispeed));
    SetAction(self, kBeaten);
    Script(twl_Script_play_music, self, self, {-1});
    With(self, self, o_vampier_lair, [home, edge](CInstance* lair, CInstance*) {
        MoveTo(lair, home, edge - kLairAbove);
        SetXscale(lair, kLairWidth);
        SetV(lair, VAR_act, lair::kArmed);
    });
}

// The burn's flicker: red and white by turns, a short after-image and a hiss on each white one.
void twl_Object_o_vampire_Alarm_3(CInstance* self, CInstance*) {
    if (!Is(self, kBurning)) {
        SetBlend(self, c_red);
        return;
    }
    SetAlarm(self, 3, kFlickerSteps);
    if (self->m_imageBlend != static_cast<uint32_t>(c_red)) {
        SetBlend(self, c_red);
        return;
    }
    SetBlend(self, c_white);
    SetV(self, VAR_focus, Random(self, 0.2));
    Sound(self, snd_vampire_damaged_light, 0.8, 0.3);
}

void twl_Object_o_vampire_Alarm_4(CInstance* self, CInstance*) {
    SetAction(self, kMorphDrill);
    Sound(self, snd_vampire_morph);
    SetSprite(self, spr_vampire_morph_drill);
    SetImageSpeed(self, 0);
    SetFrame(self, 0);
}

// The bites: white on the odd counts, clinging to the player with a jitter, red between them;
// at 0 the bat drifts off.
void twl_Object_o_vampire_Alarm_5(CInstance* self, CInstance*) {
    const double count = V(self, VAR_count) - 1;
    SetV(self, VAR_count, count);
    if (!Above(count, 0)) {
        SetAction(self, kDrifting);
        SetBlend(self, c_red);
        SetAlarm(self, 6, kFirstMark);
        SetAlarm(self, 7, kDriftSteps);
        SetDirection(self, Random(self, 20) - 10);
        SetSpeed(self, 1);
        return;
    }
    if (std::fmod(count, 2) == 0) {
        SetBlend(self, c_red);
        SetAlarm(self, 5, kBetweenBites);
        return;
    }
    SetBlend(self, c_white);
    if (CInstance* player = Find(o_player)) {
        const double px = player->m_x, py = player->m_y;
        const double x = px - 4 + Random(self, 8);
        const double y = py - 8 + Random(self, 8);
        MoveTo(self, x, y);
        FlashParts(self, kBiteSparks, self->m_x, self->m_y);
    }
    Sound(self, snd_vampire_stick_blood, 0.9, 0.2);
    SetAlarm(self, 5, kBiteShown);
}

// The bite's marks on every player, again and again until the boss is gone.
void twl_Object_o_vampire_Alarm_6(CInstance* self, CInstance*) {
    With(self, self, o_player, [](CInstance* player, CInstance* boss) {
        const double px = player->m_x, py = player->m_y, h = V(player, VAR_height);
        Make(o_vampire_effect, px - 5 + Random(boss, 10), py + h * 0.5);
        FlashParts(boss, kMarkSparks, px, py);
    });
    SetAlarm(self, 6, Random(self, 10) + 5);
}

void twl_Object_o_vampire_Alarm_7(CInstance* self, CInstance*) { SetAction(self, kFading); }

// The talk, started by the player touching the lair under the beaten boss.
void twl_Object_o_vampire_Other_13(CInstance* self, CInstance*) {
    Talk(self, {{o_vampire, "What do you want, intruder?"},
                {o_player, "Hay!#I want to become a vampire."},
                {o_vampire, "And why uou ran from me?"},
                {o_player, "You are scare man!#Make me vampire!"},
                {o_vampire, "Ahhh?#Are you sure?"},
                {o_player, "Yes!"},
                {o_vampire, "You'll lose your Reflection."},
                {o_vampire, "And won't be able#to walk on the Surface."},
                {o_player, "Yeah."},
                {o_vampire, "Light will kill you."},
                {o_player, "Yes, I know."},
                {o_vampire, "You're not going#to escape this Castle."},
                {o_player, "I can."},
                {o_vampire, "It'll be interesting to see.#You persuaded me."}});
}

// The talk has ended: the morph comes half a second later, drawn in front of the player.
void twl_Object_o_vampire_Other_10(CInstance* self, CInstance*) {
    SetAlarm(self, 4, kTalkToMorph);
    CameraOn(self, o_player);
    Script(twl_Script_play_music, self, self, {mfx_ability});
    SetV(self, VAR_depth, -100);
}

void twl_Object_o_vampire_Step_0(CInstance* self, CInstance*) {
    if (DefeatSteps(self)) return;
    if (!Above(Action(self), kBeaten)) {
        const double focus = V(self, VAR_focus);
        SetV(self, VAR_focus, Above(focus, 0) ? focus - kFocusDecay : 0);
    }
    if (Is(self, kRising) || Is(self, kUnfolding)) RiseFromCoffin(self);
    if (Is(self, kWalking) && Walk(self)) return;
    if (Is(self, kDrillUnfold) && UnfoldDrill(self)) return;
    if (Is(self, kDrilling) && Drill(self)) return;
    if (Is(self, kBatUnfold) && UnfoldBat(self)) return;
    if (Is(self, kHunting)) Hunt(self);
    if (Is(self, kBurning)) Burn(self);
}

// A wing beat each loop of the bat's animation.
void twl_Object_o_vampire_Other_7(CInstance* self, CInstance*) {
    if (Is(self, kHunting) || !Below(Action(self), kFlyToPlayer)) Sound(self, snd_vampire_bat_fly);
}

// Three after-images at random offsets that grow with `focus`, fainter as it grows, then the boss.
void twl_Object_o_vampire_Draw_0(CInstance* self, CInstance*) {
    const double focus = V(self, VAR_focus);
    for (int i = 0; i < 3; ++i) {
        const double r = Random(self, focus * 30), d = Random(self, 360);
        const double ox = Call(self, self, FUNC_lengthdir_x, {r, d}).Real();
        const double oy = Call(self, self, FUNC_lengthdir_y, {r, d}).Real();
        Call(self, self, FUNC_draw_sprite_ext,
             {static_cast<double>(self->m_spriteIndex), self->m_imageIndex, self->m_x + ox, self->m_y + oy,
              self->m_imageXscale, self->m_imageYscale, 0, static_cast<double>(self->m_imageBlend),
              self->m_imageAlpha * 0.5 * Random(self, 1 - focus)});
    }
    Call(self, self, FUNC_draw_self);
}

// The arena opens; a boss that leaves beaten breaks the player's reflection and relights the
// candles.
void twl_Object_o_vampire_Destroy_0(CInstance* self, CInstance*) {
    DestroyEvery(self, o_vampire_wall);
    if (Below(Action(self), kBeaten)) return;
    Make(o_reflection_destruct, self->m_x, self->m_y);
    UserEventAll(self, o_candle, 0);
    Script(twl_Script_play_music, self, self, {-1});
}
