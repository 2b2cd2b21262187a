// Cannons fire arrows across the levels on a fixed cycle. An arrow kills on contact; at a wall it
// sticks 8 pixels outside the face it came from and turns into a platform that stands for 45
// steps, flickers for 30 and is gone. Arrow and platform keep mirrored copies across the line
// (a deadly copy of the arrow, a thin platform of the stuck one). An arrow that leaves the room
// without meeting a wall is removed there, so that no arrow flies on for ever.
#include "GameApi.h"

using namespace game;

namespace {

constexpr double kFiringCycle = 95;  // steps between two shots of a cannon
constexpr double kArrowSpeed = 8;    // pixels an arrow flies a step
constexpr double kStickOut = 8;      // a stuck arrow's centre lies this far outside the wall's face
constexpr double kArrowHalf = 8;     // half an arrow's length
constexpr double kSteady = 45;       // steps a stuck arrow stands still
constexpr double kFlicker = 30;      // then steps it flickers before it goes
constexpr double kPlatformWidth = 16;
constexpr double kPlatformHeight = 5;

void CannonCreate(CInstance* self) {
    SetBlend(self, Rgb(150, 40, 255));
    Script(twl_Script_create_reflection, self, self, {o_visuals});
    SetV(self, VAR_time, kFiringCycle);
    SetAlarm(self, 0, kFiringCycle);
}

// The next shot is set up before this one leaves, so a cannon fires for as long as it exists.
void CannonFire(CInstance* self, double speed) {
    SetAlarm(self, 0, V(self, VAR_time));
    if (CInstance* arrow = Make(o_arrow, self->m_x, self->m_y)) SetHspeed(arrow, speed);
}

// Whether an arrow's box lies wholly outside the room.
bool ArrowOutsideTheRoom(CInstance* self) {
    const double x = self->m_x, y = self->m_y;
    return x + kArrowHalf < 0 || x - kArrowHalf > RoomWidth() || y < 0 || y > RoomHeight();
}

}  // namespace

void twl_Object_o_canon_right_Create_0(CInstance* self, CInstance*) { CannonCreate(self); }
void twl_Object_o_canon_right_Alarm_0(CInstance* self, CInstance*) { CannonFire(self, kArrowSpeed); }
void twl_Object_o_canon_right_Step_0(CInstance* self, CInstance*) { FollowReflection(self); }

void twl_Object_o_canon_left_Create_0(CInstance* self, CInstance*) { CannonCreate(self); }
void twl_Object_o_canon_left_Alarm_0(CInstance* self, CInstance*) { CannonFire(self, -kArrowSpeed); }
void twl_Object_o_canon_left_Step_0(CInstance* self, CInstance*) { FollowReflection(self); }

// The launch sound is heard once: from the arrow when it is in view, else from its mirrored copy
// when that is.
void twl_Object_o_arrow_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    SetBlend(self, c_gray);
    Script(twl_Script_create_reflection, self, self, {o_enemy});
    const Val heard = Script(twl_Script_play_snd_in_view, self, self, {snd_arrow, 0.8, 0.4});
    if (heard.Real() < 0)
        With(self, self, Target(V(self, VAR__reflection)), [](CInstance* copy, CInstance*) {
            Script(twl_Script_play_snd_in_view, copy, copy, {snd_arrow, 0.8, 0.4});
        });
}

// Frame 0 while flying right, frame 1 while flying left.
void twl_Object_o_arrow_Step_0(CInstance* self, CInstance*) {
    FollowReflection(self);
    const double hspeed = self->m_hspeed;
    if (!Eq(hspeed, 0)) SetFrame(self, hspeed < 0 ? 1 : 0);
    if (ArrowOutsideTheRoom(self)) Destroy(self);
}

// Snapped back out of the wall to 8 pixels before the face it came from (left at the wall's x
// when it stands exactly there).
void twl_Object_o_arrow_Collision_369(CInstance* self, CInstance* other) {
    const double dx = self->m_x - other->m_x;
    const double side = dx > 0 ? 1 : (dx < 0 ? -1 : 0);
    MoveTo(self, other->m_x + side * (V(other, VAR_width) / 2 + kStickOut), self->m_y);
    SetHspeed(self, 0);
    Destroy(self);
}

// A stuck arrow leaves its platform; one that left the room leaves nothing.
void twl_Object_o_arrow_Destroy_0(CInstance* self, CInstance*) {
    Script(twl_Script_remove_reflection, self, self);
    if (ArrowOutsideTheRoom(self)) return;
    if (CInstance* platform = Make(o_arrow_platform, self->m_x, self->m_y)) SetFrame(platform, self->m_imageIndex);
}

void twl_Object_o_arrow_platform_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_width, kPlatformWidth);
    SetV(self, VAR_height, kPlatformHeight);
    SetV(self, VAR_action, 0);
    SetImageSpeed(self, 0);
    SetBlend(self, c_gray);
    Script(twl_Script_create_reflection, self, self, {o_platform_2});
    SetV(self, VAR_timer, kFlicker);
    SetAlarm(self, 0, kSteady);
}
void twl_Object_o_arrow_platform_Alarm_0(CInstance* self, CInstance*) { SetV(self, VAR_action, 1); }
void twl_Object_o_arrow_platform_Step_0(CInstance* self, CInstance*) {
    FollowReflection(self);
    if (!Eq(V(self, VAR_action), 1)) return;
    SetAlpha(self, Random(self, 1));
    const double timer = V(self, VAR_timer) - 1;
    SetV(self, VAR_timer, timer);
    if (!Above(timer, 0)) Destroy(self);
}
void twl_Object_o_arrow_platform_Destroy_0(CInstance* self, CInstance*) {
    Script(twl_Script_remove_reflection, self, self);
}
