// The friend soul floating in the underground: touched, it vanishes into a void, makes the switch
// lamps beside it burn for good, and a few steps later the graveyard's figure plays the scene at
// whose end the player is immortal. In a game loaded after that the lamps burn at once, the
// immortality is handed over again and the figure stands in its place.
#include <cmath>

#include "Story.h"

using namespace game;

namespace {

constexpr double kTaken = 1;
constexpr double kLampReach = 64;  // switch lamps nearer than this burn for good
constexpr double kHandOver = 8;    // steps from the touch to the figure's scene
constexpr double kBob = 4;

// Every switch lamp less than 64 pixels from the soul.
template <typename Body>
void NearLamps(CInstance* self, Body body) {
    With(self, self, o_lamp_switch, [&](CInstance* lamp, CInstance* soul) {
        const double d = Call(lamp, soul, FUNC_point_distance, {lamp->m_x, lamp->m_y, soul->m_x, soul->m_y}).Real();
        if (Below(d, kLampReach)) body(lamp);
    });
}

}  // namespace

void twl_Object_o_friend_soul_Create_0(CInstance* self, CInstance*) {
    SetV(self, VAR_act, 0);
    SetV(self, VAR_dir, 0);
    SetV(self, VAR_void, noone);
    SetImageSpeed(self, 0);
    SetBlend(self, kPurple);
}

void twl_Object_o_friend_soul_Step_0(CInstance* self, CInstance*) {
    SetAlpha(self, Random(self, 0.3) + 0.4);
    if (!Eq(V(self, VAR_act), 0)) return;
    Script(twl_Script_twist, self, self, {2});
    MoveTo(self, self->m_x, std::floor(self->m_ystart + std::sin(V(self, VAR_dir) * M_PI / 180) * kBob));
}

void twl_Object_o_friend_soul_Collision_0(CInstance* self, CInstance*) {
    if (!Eq(V(self, VAR_act), 0)) return;
    SetPlayersControl(self, 0);
    SetAlarm(self, 0, kHandOver);
    SetVisible(self, false);
    SetV(self, VAR_act, kTaken);
    Script(twl_Script_Shake, self, self, {4});
    Sound(self, snd_ability_get);
    if (CInstance* burst = Make(o_eff_void, self->m_x, self->m_y)) {
        SetV(self, VAR_void, burst->m_id);
        SetBlend(burst, kPurple);
    }
    NearLamps(self, [](CInstance* lamp) { SetV(lamp, VAR_perma, 1); });
}

// The figure's scene gives the immortality and the control back. With no figure left to play it
// (a game loaded after the terminal scene has none), the soul hands both over itself, so that the
// immortality can always be had and control always returns.
void twl_Object_o_friend_soul_Alarm_0(CInstance* self, CInstance*) {
    if (Exists(o_death_fin)) {
        UserEventAll(self, o_death_fin, 2);
    } else {
        HandBack(self);
        UserEventAll(self, o_player, 3);
    }
    Destroy(self);
}

void twl_Object_o_friend_soul_Other_4(CInstance* self, CInstance*) {
    if (!Quest(self, "immortal_got")) return;
    NearLamps(self, [](CInstance* lamp) {
        SetV(lamp, VAR_perma, 1);
        SetAlarm(lamp, 1, 1);
    });
    UserEventAll(self, o_player, 3);
    With(self, self, o_death_fin, [](CInstance* figure, CInstance*) {
        MoveTo(figure, figure->m_x, figure->m_ystart);
        SetVisible(figure, true);
        SetV(figure, VAR_act, death_fin::kFirstHalf);
    });
    Destroy(self);
}
