// The graveyard's figure after its defeat: it waits hidden above its place with its two crosses.
// Called by the friend soul it bursts back into its place, talks, and at the talk's end gives the
// player the immortality; called by the opened machine it bursts onto the power core, thanks the
// player, takes the core away, and flies off up and to the right, leaving the stage to Vix.
#include <cmath>

#include "GraveyardFight.h"
#include "Meetings.h"

using namespace game;
using namespace game::meetings;

namespace {

constexpr double kHiddenAbove = 256;  // the waiting figure's height over its place
constexpr double kRingStart = 90, kRingRadius = 24, kRingTurn = 5;
constexpr double kBobTurn = 4, kBob = 2;
constexpr double kHeight = 24;

// Its stages are death_fin's (Story.h).

constexpr double kShowAfter = 8;   // steps from a burst to the figure showing inside it
constexpr double kTalkAfter = 15;  // steps from the first burst to the talk
constexpr double kThankAfter = 30;
constexpr double kFlightSteps = 50;
constexpr double kFlightDirection = 45, kFlightPull = 1;
constexpr double kVixAhead = 224;  // Vix comes in this far right of the core

// A burst at its place and the teleport's sound.
void TeleportBurst(CInstance* self) {
    Make(o_death_void, self->m_x, self->m_y);
    Sound(self, snd_death_teleport);
}

CInstance* MakeCross(CInstance* self) {
    CInstance* cross = Make(o_cross, self->m_x, self->m_y);
    if (!cross) return nullptr;
    SetV(cross, VAR_par, self->m_id);
    SetAlarm(cross, 1, 0);
    return cross;
}

void PlaceClosingCross(CInstance* self, double id, double dir) {
    CInstance* cross = Find(id);
    if (!cross) return;
    SetV(cross, VAR_dir, dir);
    SetV(cross, VAR_dist, V(self, VAR_c_dist));
    SetVisible(cross, self->m_visible);
}

}  // namespace

void twl_Object_o_death_fin_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.2);
    SetBlend(self, kPurple);
    SetV(self, VAR_sword_blend, kPurple);
    SetV(self, VAR_sword_index, 0);
    CInstance* left = MakeCross(self);
    SetV(self, VAR_left, left ? left->m_id : noone);
    CInstance* right = MakeCross(self);
    SetV(self, VAR_right, right ? right->m_id : noone);
    SetV(self, VAR_c_dir, kRingStart);
    SetV(self, VAR_c_dist, kRingRadius);
    SetV(self, VAR_dir_float, 0);
    SetV(self, VAR_height, kHeight);
    MoveTo(self, self->m_x, self->m_y - kHiddenAbove);
    SetV(self, VAR_act, death_fin::kFirstHalf);
}

// Called by the friend soul: back into its place.
void twl_Object_o_death_fin_Other_12(CInstance* self, CInstance*) {
    MoveTo(self, self->m_x, self->m_ystart);
    SetAlarm(self, 0, kTalkAfter);
    SetAlarm(self, 1, kShowAfter);
    TeleportBurst(self);
}

void twl_Object_o_death_fin_Alarm_1(CInstance* self, CInstance*) { SetVisible(self, true); }

void twl_Object_o_death_fin_Alarm_0(CInstance* self, CInstance*) {
    Talk(self, {{o_death_fin, "You released something#that belongs to me."},
                {o_player, "..."},
                {o_death_fin, "And what about#your own Reflection?"},
                {o_player, "I'll find it!"},
                {o_death_fin, "You don't need to search."},
                {o_death_fin, "It's behind me."},
                {o_player, "I'll take it even#over your dead body."},
                {o_death_fin, "Calm down."},
                {o_death_fin, "I will willingly#give it to you."},
                {o_player, "What the cost?"},
                {o_death_fin, "Find and activate# Death Cross"},
                {o_death_fin, "It's on the other side#of this underground."},
                {o_player, "It's impossible to pass!"},
                {o_death_fin, "You stole part of my immortal.#Do you forgot?"},
                {o_death_fin, "Now go."}});
    SetV(self, VAR_act, death_fin::kFirstHalf);
}

// Called by the opened machine: onto the power core, when there is one.
void twl_Object_o_death_fin_Other_11(CInstance* self, CInstance*) {
    CInstance* core = Find(o_power_core);
    if (!core) return;
    SetVisible(self, false);
    MoveTo(self, core->m_x, core->m_y);
    SetV(self, VAR_my_x, self->m_x);
    SetAlarm(self, 1, kShowAfter);
    TeleportBurst(self);
    SetAlarm(self, 3, kThankAfter);
}

void twl_Object_o_death_fin_Alarm_3(CInstance* self, CInstance*) {
    Talk(self, {{o_death_fin, "Thank you#for your help!"}});
    SetV(self, VAR_act, death_fin::kSecondHalf);
    DestroyEvery(self, o_power_core);
}

// One of its talks has ended: the immortality after the first, the flight after the thanks.
void twl_Object_o_death_fin_Other_10(CInstance* self, CInstance*) {
    const double act = V(self, VAR_act);
    if (Eq(act, death_fin::kFirstHalf)) {
        CameraOn(self, o_player);
        With(self, self, o_player, [](CInstance* player, CInstance* figure) {
            SetV(player, VAR_control, 1);
            Call(player, figure, FUNC_event_user, {3});
            Script(twl_Script_add_text, player, figure, {player->m_x, player->m_y - 8, "YOU'VE GOT IMMORTAL!"});
        });
    } else if (Eq(act, death_fin::kSecondHalf)) {
        CameraOn(self, o_player);
        Sound(self, snd_death_fly);
        SetGravityDirection(self, kFlightDirection);
        SetGravity(self, kFlightPull);
        SetV(self, VAR_act, death_fin::kFlying);
        SetAlarm(self, 4, kFlightSteps);
    }
}

// Gone: Vix comes in at the player's height, right of where the core was.
void twl_Object_o_death_fin_Alarm_4(CInstance* self, CInstance*) {
    if (CInstance* player = Find(o_player)) Make(o_vix_intro, V(self, VAR_my_x) + kVixAhead, player->m_y);
    Destroy(self);
}

void twl_Object_o_death_fin_Step_0(CInstance* self, CInstance*) {
    SetV(self, VAR_dir_float, V(self, VAR_dir_float) + kBobTurn);
    double dir = V(self, VAR_c_dir);
    if (Above(dir, 360)) dir -= 360;
    if (Below(dir, 0)) dir += 360;
    SetV(self, VAR_c_dir, dir + kRingTurn);
}

// The crosses stand on opposite sides of the ring, shown exactly while the figure is.
void twl_Object_o_death_fin_Step_2(CInstance* self, CInstance*) {
    const double dir = V(self, VAR_c_dir);
    PlaceClosingCross(self, V(self, VAR_right), dir + 90);
    PlaceClosingCross(self, V(self, VAR_left), dir - 90);
}

void twl_Object_o_death_fin_Destroy_0(CInstance* self, CInstance*) {
    Destroy(Find(V(self, VAR_right)));
    Destroy(Find(V(self, VAR_left)));
}

void twl_Object_o_death_fin_Draw_0(CInstance* self, CInstance*) {
    const double bob = std::floor(kBob * std::sin(V(self, VAR_dir_float) * M_PI / 180));
    game::graveyard::DrawFigureWithSword(self, bob);
}
