// The graveyard's quiet inhabitants around the coffin: dead men pacing to and fro within 16 pixels
// of where they stand, and the ghost greeter floating beside the coffin, whose talk zone tells
// the player once where the coffin goes.
#include <cmath>

#include "Meetings.h"

using namespace game;
using namespace game::meetings;

namespace {

constexpr double kStanding = 0, kWalking = 1;
constexpr double kPace = 16;  // how far from its place a dead man walks
constexpr double kWalkSpeed = 0.2;
constexpr double kDeadGrey = c_dkgray;
constexpr double kGhostCyan = c_aqua;

constexpr double kZoneArmed = 0, kZoneTalking = 1;

}  // namespace

void twl_Object_o_deadman_Create_0(CInstance* self, CInstance* other) {
    const double side = Call(self, other, FUNC_choose, {1, -1}).Real();
    SetV(self, VAR_side, side);
    SetXscale(self, side);
    SetBlend(self, kDeadGrey);
    SetV(self, VAR_act, kStanding);
    SetImageSpeed(self, 0.1);
    SetAlarm(self, 0, 30 + Random(self, 30));
}

// Sets off: about turn and walk.
void twl_Object_o_deadman_Alarm_0(CInstance* self, CInstance*) {
    const double side = -V(self, VAR_side);
    SetV(self, VAR_side, side);
    SetXscale(self, side);
    SetV(self, VAR_act, kWalking);
    SetHspeed(self, side * kWalkSpeed);
    SetSprite(self, spr_deadman_move);
    SetImageSpeed(self, 0.2);
}

// Past its reach it stops exactly at it and stands a while.
void twl_Object_o_deadman_Step_0(CInstance* self, CInstance*) {
    if (!Eq(V(self, VAR_act), kWalking)) return;
    const double off = self->m_x - self->m_xstart;
    if (!Above(std::fabs(off), kPace)) return;
    MoveTo(self, self->m_xstart + (off > 0 ? kPace : -kPace), self->m_y);
    SetHspeed(self, 0);
    SetSprite(self, spr_deadman_stand);
    SetImageSpeed(self, 0.1);
    SetV(self, VAR_act, kStanding);
    SetAlarm(self, 0, 60 + Random(self, 60));
}

void twl_Object_o_ghost_greeter_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_dir, 0);
    SetImageSpeed(self, 0.2);
    SetAlpha(self, 0.5);
    SetBlend(self, kGhostCyan);
    SetV(self, VAR_height, 16);
    SetV(self, VAR_width, 16);
}

// Floats 2 pixels up and down, one cycle in 360 steps, on whole pixels.
void twl_Object_o_ghost_greeter_Step_0(CInstance* self, CInstance*) {
    const double dir = V(self, VAR_dir) + 1;
    SetV(self, VAR_dir, dir);
    MoveTo(self, self->m_x, self->m_ystart + std::round(std::sin(dir * M_PI / 180) * 2));
}

// ---- The ghost's talk zone beside the coffin ---------------------------------------------------

void twl_Object_o_coffin_text_Create_0(CInstance* self, CInstance*) { SetV(self, VAR_act, kZoneArmed); }

void twl_Object_o_coffin_text_Collision_0(CInstance* self, CInstance* other) {
    if (!Eq(V(self, VAR_act), kZoneArmed)) return;
    SetV(self, VAR_act, kZoneTalking);
    Hold(other, 0);
    Talk(self, {
                   {o_ghost_greeter, "WELCOME, STRANGER!"},
                   {o_player, "???"},
                   {o_ghost_greeter, "THIS COFFIN WILL TAKE YOU#DOWN TO THE BOTTOM."},
                   {o_ghost_greeter, "THE BOTTOM IS A DANGEROUS PLACE.#NO SOUL LIVES THERE."},
                   {o_ghost_greeter, "ONLY THE STRONG#SURVIVE DOWN THERE."},
                   {o_player, "WHAT DO YOU MEAN?"},
                   {o_ghost_greeter, "DON'T BECOME BREAKFAST#FOR A HUNGRY CREATURE."},
                   {o_player, "I DON'T UNDERSTAND#A WORD."},
                   {o_ghost_greeter, "ARE YOU IMMORTAL?"},
                   {o_ghost_greeter, "DON'T LOSE YOUR BODY:#YOUR SOUL IS TOO WEAK#TO RESIST."},
                   {o_player, "......"},
               });
}

void twl_Object_o_coffin_text_Other_10(CInstance* self, CInstance*) {
    SetPlayersControl(self, 1);
    SetQuest(self, "ghost_graveyard");
    Destroy(self);
}

void twl_Object_o_coffin_text_Other_4(CInstance* self, CInstance*) {
    if (Quest(self, "ghost_graveyard")) Destroy(self);
}
