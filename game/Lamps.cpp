// Lamps fixed to walls and ceilings throw a straight beam to the next wall in the direction they
// face. A lamp takes its facing from its placed rotation (shown as a frame, never rotated) and
// measures its beam at room start in 16-pixel probes. Switch lamps and big lamps are lit and dark
// for 60 steps each, side lamps light for 60 steps when their button asks, permanent lamps are
// always lit. The beam, a light, is drawn as a quad that fades from orange at the lamp to a faint
// red at the wall. The probes stop at the room's edges: a lamp that faces no wall shines to the
// edge of the room, and says so on the debug output.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "GameApi.h"

using namespace game;

namespace {

constexpr double kUnit = 16;      // beam lengths and probe steps are in 16-pixel units
constexpr double kPhase = 60;     // steps of one lit or dark phase
constexpr double kDown = 270;     // the big lamp's beam points straight down
constexpr double kBigWidth = 2;   // and is two units wide
constexpr double kSideLook = 16;  // object94 looks this far to each side for the wall it hangs on

CInstance* WallInstanceAt(CInstance* self, double x, double y) {
    return Find(Call(self, self, FUNC_collision_point, {x, y, o_wall, 0, 0}).Real());
}
bool InTheRoom(CInstance* self, double x, double y) {
    return x >= 0 && y >= 0 && x <= V(self, VAR_room_width) && y <= V(self, VAR_room_height);
}

// How far from the lamp the room's edge lies in direction `dir`.
double ToTheEdge(CInstance* self, double dir) {
    const double dx = LengthdirX(1, dir), dy = LengthdirY(1, dir);
    const double w = V(self, VAR_room_width), h = V(self, VAR_room_height);
    double out = std::numeric_limits<double>::infinity();
    if (dx > g_MathEpsilon) out = std::min(out, (w - self->m_x) / dx);
    if (dx < -g_MathEpsilon) out = std::min(out, -self->m_x / dx);
    if (dy > g_MathEpsilon) out = std::min(out, (h - self->m_y) / dy);
    if (dy < -g_MathEpsilon) out = std::min(out, -self->m_y / dy);
    return std::isfinite(out) ? std::max(out, 0.0) : 0.0;
}

void NoWall(CInstance* self, const char* lamp, double dir) {
    const std::string message = std::string(lamp) + " " + std::to_string(self->m_id) + " at (" +
                                std::to_string(static_cast<int>(self->m_x)) + ", " +
                                std::to_string(static_cast<int>(self->m_y)) + ") faces no wall within the room";
    Call(self, self, FUNC_show_debug_message, {message.c_str()});
    SetV(self, VAR_scale, ToTheEdge(self, dir) / kUnit);
}

// The first wall met by probes 16 pixels apart from the lamp's own position along `dir`, while
// the probes stay in the room; null when none is met.
CInstance* Search(CInstance* self, double dir) {
    for (double d = 0;; d += kUnit) {
        const double px = self->m_x + LengthdirX(d, dir), py = self->m_y + LengthdirY(d, dir);
        if (!InTheRoom(self, px, py)) return nullptr;
        if (CInstance* wall = WallInstanceAt(self, px, py)) return wall;
    }
}

bool Horizontal(double dir) { return std::fabs(std::fmod(dir, 180)) <= g_MathEpsilon; }

// The beam's length to the near face of the wall: along its own axis only.
void Measure(CInstance* self, const char* lamp) {
    const double dir = V(self, VAR_my_dir);
    CInstance* wall = Search(self, dir);
    if (!wall) return NoWall(self, lamp, dir);
    double scale = (std::fabs(wall->m_y - self->m_y) - V(wall, VAR_height) / 2) / kUnit;
    if (Horizontal(dir)) scale = (std::fabs(wall->m_x - self->m_x) - V(wall, VAR_width) / 2) / kUnit;
    SetV(self, VAR_scale, scale);
}

// A new beam from the lamp, kept in `mylight`.
CInstance* Beam(CInstance* self, double angle) {
    CInstance* beam = Make(o_light_permanent, self->m_x, self->m_y);
    SetV(self, VAR_mylight, beam ? beam->m_id : noone);
    if (beam) {
        SetXscale(beam, V(self, VAR_scale));
        SetV(beam, VAR_image_angle, angle);
    }
    return beam;
}
void Darken(CInstance* self) {
    With(self, self, Target(V(self, VAR_mylight)), [](CInstance* beam, CInstance*) { Destroy(beam); });
}
bool Lit(CInstance* self) { return Exists(V(self, VAR_mylight)); }

void LampCreate(CInstance* self) {
    SetBlend(self, c_gray);
    SetImageSpeed(self, 0);
    SetV(self, VAR_mylight, noone);
    SetV(self, VAR_time, kPhase);
}

// The rhythm: a lit lamp goes dark unless it is kept lit, a dark one lights.
template <typename Lights>
void Switch(CInstance* self, bool keepLit, Lights light) {
    if (Lit(self)) {
        if (!keepLit) Darken(self);
    } else {
        light();
    }
    SetAlarm(self, 1, V(self, VAR_time));
}

}  // namespace

// Facing from the placed rotation, shown by frame (rotation div 90), and the beam measured.
void twl_Object_o_lamp_proto_Other_4(CInstance* self, CInstance*) {
    const double angle = V(self, VAR_image_angle);
    SetV(self, VAR_my_dir, angle);
    SetFrame(self, std::trunc(std::trunc(angle) / 90));
    SetV(self, VAR_image_angle, 0);
    Measure(self, "lamp");
}

void twl_Object_o_lamp_switch_Create_0(CInstance* self, CInstance*) {
    LampCreate(self);
    SetV(self, VAR_perma, 0);
    SetAlarm(self, 1, kPhase);
}
void twl_Object_o_lamp_switch_Alarm_1(CInstance* self, CInstance*) {
    Switch(self, Flag(V(self, VAR_perma)), [self] { Beam(self, V(self, VAR_my_dir)); });
}

void twl_Object_o_lamp_side_Create_0(CInstance* self, CInstance*) {
    LampCreate(self);
    SetV(self, VAR_my_dir, 0);
    SetAlarm(self, 1, kPhase);
}
// The end of a lighting; not restarted.
void twl_Object_o_lamp_side_Alarm_1(CInstance* self, CInstance*) {
    if (Lit(self)) Darken(self);
}
// Lit by its button: one beam, dark again 60 steps after the last lighting.
void twl_Object_o_lamp_side_Other_10(CInstance* self, CInstance*) {
    if (!Lit(self)) {
        const double dir = V(self, VAR_my_dir);
        Beam(self, dir);
        const Val text = Call(self, self, FUNC_string, {dir});
        const std::string line = std::string("FUKIN DIR : ") + (text.IsString() ? text.Text() : "");
        Call(self, self, FUNC_show_debug_message, {line.c_str()});
    }
    SetAlarm(self, 1, V(self, VAR_time));
}

void twl_Object_o_lamp_permanent_Create_0(CInstance* self, CInstance*) { LampCreate(self); }
void twl_Object_o_lamp_permanent_Other_4(CInstance* self, CInstance* other) {
    twl_Object_o_lamp_proto_Other_4(self, other);
    Beam(self, V(self, VAR_my_dir));
}

// Hangs on whichever wall it finds beside itself and faces away from it (right with none).
void twl_Object_object94_Create_0(CInstance* self, CInstance*) {
    LampCreate(self);
    SetV(self, VAR_my_dir, 0);
    SetAlarm(self, 0, 1);
    SetAlarm(self, 1, kPhase);
}
void twl_Object_object94_Alarm_0(CInstance* self, CInstance*) {
    if (WallInstanceAt(self, self->m_x - kSideLook, self->m_y)) {
        SetV(self, VAR_my_dir, 0);
        SetFrame(self, 1);
    }
    if (WallInstanceAt(self, self->m_x + kSideLook, self->m_y)) {
        SetV(self, VAR_my_dir, 180);
        SetFrame(self, 2);
    }
    const double dir = V(self, VAR_my_dir);
    CInstance* wall = Search(self, dir);
    if (!wall) return NoWall(self, "object94", dir);
    const double distance = Call(self, self, FUNC_point_distance, {self->m_x, self->m_y, wall->m_x, wall->m_y}).Real();
    SetV(self, VAR_scale, (distance - V(wall, VAR_width) / 2) / kUnit);
}
void twl_Object_object94_Alarm_1(CInstance* self, CInstance*) {
    Switch(self, false, [self] { Beam(self, V(self, VAR_my_dir)); });
}

void twl_Object_o_big_lamp_Create_0(CInstance* self, CInstance*) {
    LampCreate(self);
    SetV(self, VAR_perma, 0);
}
// The distance down to the top of the floor below.
void twl_Object_o_big_lamp_Other_4(CInstance* self, CInstance*) {
    CInstance* wall = Search(self, kDown);
    if (!wall) return NoWall(self, "big lamp", kDown);
    SetV(self, VAR_scale, std::fabs(wall->m_y - V(wall, VAR_height) / 2 - self->m_y) / kUnit);
}
void twl_Object_o_big_lamp_Alarm_1(CInstance* self, CInstance*) {
    Switch(self, Flag(V(self, VAR_perma)), [self] {
        if (CInstance* beam = Beam(self, kDown)) SetYscale(beam, kBigWidth);
    });
}

void twl_Object_o_light_permanent_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, c_orange);
    SetAlpha(self, 0.5);
    Script(twl_Script_play_snd_in_view, self, self, {snd_light, 0.9, 0.2});
}
void twl_Object_o_light_permanent_Step_0(CInstance* self, CInstance*) { SetAlpha(self, 0.3 + Random(self, 0.2)); }

// A rectangle 2W wide and L long from the lamp along the beam, orange at the lamp, a tenth as
// opaque and red at the far end.
void twl_Object_o_light_permanent_Draw_0(CInstance* self, CInstance*) {
    const double a = self->m_imageAngle, length = kUnit * self->m_imageXscale, half = 8 * self->m_imageYscale;
    const double x = self->m_x, y = self->m_y, alpha = self->m_imageAlpha, blend = self->m_imageBlend;
    const double ex = LengthdirX(length, a), ey = LengthdirY(length, a);
    const double lx = LengthdirX(half, a + 90), ly = LengthdirY(half, a + 90);
    const double rx = LengthdirX(half, a - 90), ry = LengthdirY(half, a - 90);
    Call(self, self, FUNC_draw_primitive_begin, {pr_trianglefan});
    Call(self, self, FUNC_draw_vertex_colour, {x + lx, y + ly, blend, alpha});
    Call(self, self, FUNC_draw_vertex_colour, {x + rx, y + ry, blend, alpha});
    Call(self, self, FUNC_draw_vertex_colour, {x + ex + rx, y + ey + ry, c_red, alpha * 0.1});
    Call(self, self, FUNC_draw_vertex_colour, {x + ex + lx, y + ey + ly, c_red, alpha * 0.1});
    Call(self, self, FUNC_draw_primitive_end);
}
