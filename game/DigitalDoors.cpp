// The digital dimension's doors: a locked door that opens once, for good, when the power comes on,
// and a shutter that a boss fight closes around its arena and opens again. Each blocks the way
// with an invisible o_wall_1 of its own; a shutter never builds that wall on the player.
#include "Story.h"

using namespace game;

namespace {

constexpr double kFrameStep = 0.5;  // frames per step while opening or closing (24 steps)
constexpr double kCell = 16, kLong = 32;
constexpr double kDoorway = 8;  // half the square a shutter keeps free of the player

// A shutter's states are closing_door's (Story.h); a locked door's are these (shut, opening, open).
constexpr double kLockedShut = 0, kLockedOpening = 1, kLockedOpen = 2;

double DoorColour(CInstance* s) { return Call(s, s, FUNC_merge_colour, {Rgb(150, 40, 255), c_black, 0.4}).Real(); }

// The invisible wall block at the door, 16 x 32 (or 32 x 16 across when `across`). Made after
// the room has started, it gets the size the walls' room start would have given it.
double MakeWall(CInstance* s, bool across) {
    CInstance* wall = Make(o_wall_1, s->m_x, s->m_y);
    if (!wall) return noone;
    SetVisible(wall, false);
    if (across) {
        SetV(wall, VAR_width, kLong);
        SetXscale(wall, kLong / kCell);
    } else {
        SetV(wall, VAR_height, kLong);
        SetYscale(wall, kLong / kCell);
    }
    return wall->m_id;
}

void DestroyWall(CInstance* s) {
    Destroy(Find(V(s, VAR_wall)));
    SetV(s, VAR_wall, noone);
}

void DoorCreate(CInstance* s) {
    SetImageSpeed(s, 0);
    SetBlend(s, DoorColour(s));
    SetV(s, VAR_act, closing_door::kOpen);  // and kLockedShut, the same first state
}

}  // namespace

// ---- The locked door --------------------------------------------------------------------------

void twl_Object_o_RRR_door_Create_0(CInstance* self, CInstance*) {
    DoorCreate(self);
    SetV(self, VAR_wall, MakeWall(self, false));
    SetV(self, VAR_act, kLockedShut);
}

// Open: the passage is free from this step on; the picture follows in the step.
void twl_Object_o_RRR_door_Other_10(CInstance* self, CInstance*) {
    SetV(self, VAR_act, kLockedOpening);
    DestroyWall(self);
}

void twl_Object_o_RRR_door_Step_0(CInstance* self, CInstance*) {
    if (!Eq(V(self, VAR_act), kLockedOpening)) return;
    const double last = LastFrame(self);
    if (!Below(self->m_imageIndex, last)) {
        SetV(self, VAR_act, kLockedOpen);
        SetFrame(self, last);
    } else {
        SetFrame(self, self->m_imageIndex + kFrameStep);
    }
}

// ---- The shutter ------------------------------------------------------------------------------

void twl_Object_o_RRR_closing_door_Create_0(CInstance* self, CInstance*) {
    DoorCreate(self);
    SetV(self, VAR_wall, noone);
    SetFrame(self, LastFrame(self));
}

// Opened: the picture fully open and the wall gone.
void twl_Object_o_RRR_closing_door_Other_10(CInstance* self, CInstance*) {
    SetV(self, VAR_act, closing_door::kOpen);
    SetFrame(self, LastFrame(self));
    DestroyWall(self);
}

void twl_Object_o_RRR_closing_door_Other_11(CInstance* self, CInstance*) {
    SetV(self, VAR_act, closing_door::kClosing);
}

// The wall, across the opening of a turned shutter.
void twl_Object_o_RRR_closing_door_Other_12(CInstance* self, CInstance*) {
    SetV(self, VAR_wall, MakeWall(self, !Eq(V(self, VAR_image_angle), 0)));
}

void twl_Object_o_RRR_closing_door_Step_0(CInstance* self, CInstance* other) {
    if (Eq(V(self, VAR_act), closing_door::kOpening)) {
        // The wall stays until the last frame is reached.
        if (!Below(self->m_imageIndex, LastFrame(self))) Call(self, other, FUNC_event_user, {0});
        else SetFrame(self, self->m_imageIndex + kFrameStep);
    }
    if (!Eq(V(self, VAR_act), closing_door::kClosing)) return;
    if (!Above(self->m_imageIndex, 0)) {
        SetV(self, VAR_act, closing_door::kShut);
        SetFrame(self, 0);
    } else {
        SetFrame(self, self->m_imageIndex - kFrameStep);
    }
    // As early as the doorway is clear of the player, and never on top of it.
    if (Exists(V(self, VAR_wall))) return;
    const double x = self->m_x, y = self->m_y;
    if (CollisionRect(self, x - kDoorway, y - kDoorway, x + kDoorway, y + kDoorway, o_player) > 0) return;
    Call(self, other, FUNC_event_user, {2});
}
