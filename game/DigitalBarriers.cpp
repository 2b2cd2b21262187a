// The digital dimension's fixed hazards: spikes, and electric barriers that switch themselves on
// and off every 60 to 70 steps. A barrier that is off stands above the room (at minus its placed
// height), where nothing meets it, and only its dim socket is drawn at its place.
#include <cmath>

#include "GameApi.h"

using namespace game;

namespace {

constexpr double kPhase = 60;        // a phase's base length in steps
constexpr double kPhaseSpread = 10;  // plus up to this

double AnyFrame(CInstance* self) { return Random(self, V(self, VAR_image_number)); }

}  // namespace

void twl_Object_o_RRR_spike_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.1);
    SetBlend(self, Rgb(150, 40, 255));
}

void twl_Object_o_RRR_electro_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.5);
    SetFrame(self, AnyFrame(self));
    SetBlend(self, Rgb(255, 160, 64));
    SetV(self, VAR_time, kPhase);
    SetAlarm(self, 0, kPhase + Random(self, kPhaseSpread));
}

void twl_Object_o_RRR_electro_Alarm_0(CInstance* self, CInstance*) {
    SetFrame(self, AnyFrame(self));
    SetAlarm(self, 0, V(self, VAR_time) + Random(self, kPhaseSpread));
    const double y0 = self->m_ystart;
    MoveTo(self, self->m_x, Eq(self->m_y, y0) ? -y0 : y0);
}

void twl_Object_o_RRR_electro_Step_0(CInstance* self, CInstance*) { SetAlpha(self, 0.4 + Random(self, 0.6)); }

// The socket while off; a jittered ghost and the barrier where it stands.
void twl_Object_o_RRR_electro_Draw_0(CInstance* self, CInstance*) {
    const double xs = self->m_imageXscale, ys = self->m_imageYscale, angle = self->m_imageAngle;
    const double frame = self->m_imageIndex, alpha = self->m_imageAlpha, blend = self->m_imageBlend;
    if (!Eq(self->m_x, self->m_xstart) || !Eq(self->m_y, self->m_ystart))
        Call(self, self, FUNC_draw_sprite_ext,
             {spr_RRR_electro_bg, frame, self->m_xstart, self->m_ystart, xs, ys, angle, c_yellow, alpha * 0.5});
    const double jitter = Call(self, self, FUNC_choose, {1, -1}).Real() * (Random(self, 3) + 1);
    Call(self, self, FUNC_draw_sprite_ext,
         {self->m_spriteIndex, std::trunc(frame + jitter), self->m_x, self->m_y, xs, ys, angle, blend, alpha * 0.5});
    Call(self, self, FUNC_draw_sprite_ext,
         {self->m_spriteIndex, frame, self->m_x, self->m_y, xs, ys, angle, blend, alpha});
}
