// The digital dimension's wandering mines. A bomb generator keeps one bomb alive beside itself; the
// bomb hops about in 16-pixel steps along the axes, showing each coming hop with a lamp that slides
// out of its body. It blows up when the player comes within 32 pixels of it at rest, when the
// player touches it, or when it strays more than 96 pixels from its generator; near the view the
// blast throws four shards that fly diagonally until a wall, where each bursts again. Only the
// blasts kill. A shard that leaves the room without meeting a wall is removed there, bursting no
// more, so that no shard flies on for ever.
#include "GameApi.h"

using namespace game;

namespace {

// A bomb's states (`act`).
constexpr double kBombResting = 0, kBombDimming = 1, kBombHopping = 2, kBombBrightening = 3;
constexpr double kProbe = 16;    // a hop's way is free when no wall is this far ahead
constexpr double kUpkeep = 150;  // steps between a generator's checks (plus up to 30)
constexpr double kUpkeepSpread = 30;
constexpr double kSearchDelay = 2;  // a new generator looks for its free way this late
constexpr double kRest = 30;        // a bomb's rest between hops (plus up to 10)
constexpr double kRestSpread = 10;
constexpr double kRetry = 5;       // a blocked hop is chosen again this much later
constexpr double kLampStep = 0.5;  // the lamp's travel a step
constexpr double kLampOut = 4;
constexpr double kHopSteps = 8;  // a hop of 8 steps of 2 pixels
constexpr double kHopStep = 2;
constexpr double kNear = 32;   // a resting bomb blows up with the player this near
constexpr double kLeash = 96;  // and any bomb this far from its generator
constexpr double kShardSpeed = 8;
constexpr double kSoundMargin = 80;   // the blasts are heard this near the view
constexpr double kShardMargin = 512;  // and throw shards this near

double LenX(CInstance* self, double length, double dir) {
    return Call(self, self, FUNC_lengthdir_x, {length, dir}).Real();
}
double LenY(CInstance* self, double length, double dir) {
    return Call(self, self, FUNC_lengthdir_y, {length, dir}).Real();
}

// Whether a wall stands on the point `kProbe` pixels from the instance along `dir`.
bool BombWallAhead(CInstance* self, double dir) {
    const double x = self->m_x + LenX(self, kProbe, dir), y = self->m_y + LenY(self, kProbe, dir);
    return Target(Call(self, self, FUNC_collision_point, {x, y, o_wall, 0, 0}).Real()) != noone;
}

struct Shard {
    double dx, dy, direction, frame;
};
// The last two start on the side opposite to the one they fly towards.
constexpr Shard kShards[] = {{4, -4, 45, 0}, {-4, -4, 135, 1}, {4, 4, 225, 2}, {-4, 4, 315, 3}};

}  // namespace

void twl_Object_o_RRR_bomb_generator_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0.2);
    SetBlend(self, AquaBlue());
    SetAlarm(self, 0, kUpkeep + Random(self, kUpkeepSpread));
    SetV(self, VAR_bomb, noone);
    SetV(self, VAR_dir, 0);
    SetAlarm(self, 1, kSearchDelay);
}

// The first free way of right, up, left, down; a generator boxed in on all four removes itself.
void twl_Object_o_RRR_bomb_generator_Alarm_1(CInstance* self, CInstance*) {
    SetV(self, VAR_dir, -1);
    for (int i = 0; i < 4 && Eq(V(self, VAR_dir), -1); ++i)
        if (!BombWallAhead(self, i * 90)) SetV(self, VAR_dir, i * 90);
    if (Eq(V(self, VAR_dir), -1)) Destroy(self);
}

// A new bomb starts at once with a hop along the free way.
void twl_Object_o_RRR_bomb_generator_Alarm_0(CInstance* self, CInstance*) {
    SetAlarm(self, 0, kUpkeep + Random(self, kUpkeepSpread));
    if (Exists(V(self, VAR_bomb))) return;
    CInstance* bomb = Make(o_RRR_bomb, self->m_x, self->m_y);
    if (!bomb) return;
    SetV(self, VAR_bomb, bomb->m_id);
    SetV(bomb, VAR_dir, V(self, VAR_dir));
    SetV(bomb, VAR_act, kBombDimming);
    SetV(bomb, VAR_parent, self->m_id);
}

void twl_Object_o_RRR_bomb_Create_0(CInstance* self, CInstance*) {
    SetImageSpeed(self, 0);
    SetBlend(self, AquaBlue());
    SetV(self, VAR_color_lamp, c_aqua);
    SetV(self, VAR_dir, -1);
    SetV(self, VAR_dd, 0);
    SetV(self, VAR_act, kBombResting);
    SetV(self, VAR_count, kHopSteps);
    SetV(self, VAR_parent, noone);
}

void twl_Object_o_RRR_bomb_Alarm_0(CInstance* self, CInstance*) {
    const double dir = Call(self, self, FUNC_choose, {0, 90, 180, 270}).Real();
    SetV(self, VAR_dir, dir);
    if (BombWallAhead(self, dir)) {
        SetV(self, VAR_dir, -1);
        SetAlarm(self, 0, kRetry);
        return;
    }
    SetV(self, VAR_act, kBombDimming);
    SetV(self, VAR_count, kHopSteps);
}

// States: at rest, the lamp going out, the hop, the lamp coming back. A block that moves
// the bomb on does so to a state whose block has already run this step. What follows a blow-up in
// the step still runs: the bomb is gone at the step's end.
void twl_Object_o_RRR_bomb_Step_0(CInstance* self, CInstance*) {
    CInstance* player = Find(o_player);
    if (player && Eq(V(self, VAR_act), kBombResting) &&
        !Above(PointDistance(self, self->m_x, self->m_y, player->m_x, player->m_y), kNear))
        Destroy(self);
    CInstance* parent = Find(V(self, VAR_parent));
    if (parent && Above(PointDistance(self, self->m_x, self->m_y, parent->m_x, parent->m_y), kLeash)) Destroy(self);
    if (Eq(V(self, VAR_act), kBombBrightening)) {
        const double dd = V(self, VAR_dd);
        if (Above(dd, 0)) {
            SetV(self, VAR_dd, dd - kLampStep);
        } else {
            SetV(self, VAR_act, kBombResting);
            SetAlarm(self, 0, kRest + Random(self, kRestSpread));
        }
    }
    if (Eq(V(self, VAR_act), kBombHopping)) {
        const double count = V(self, VAR_count);
        if (Above(count, 0)) {
            SetV(self, VAR_count, count - 1);
            const double dir = V(self, VAR_dir);
            MoveTo(self, self->m_x + LenX(self, kHopStep, dir), self->m_y + LenY(self, kHopStep, dir));
        } else {
            SetV(self, VAR_act, kBombBrightening);
        }
    }
    if (Eq(V(self, VAR_act), kBombDimming)) {
        const double dd = V(self, VAR_dd);
        if (Below(dd, kLampOut)) SetV(self, VAR_dd, dd + kLampStep);
        else SetV(self, VAR_act, kBombHopping);
    }
}

void twl_Object_o_RRR_bomb_Collision_0(CInstance* self, CInstance*) { Destroy(self); }

void twl_Object_o_RRR_bomb_Destroy_0(CInstance* self, CInstance*) {
    const double x = self->m_x, y = self->m_y;
    if (CInstance* blast = Make(o_seller_explosion, x, y)) SetBlend(blast, AquaBlue());
    if (InView(self, kSoundMargin)) Sound(self, snd_seller_energyballs);
    if (!InView(self, kShardMargin)) return;
    for (const Shard& s : kShards)
        if (CInstance* shard = Make(o_RRR_bomb_claster, x + s.dx, y + s.dy)) {
            SetFrame(shard, s.frame);
            SetDirection(shard, s.direction);
            SetSpeed(shard, kShardSpeed);
        }
}

// The body, then the lamp pushed out towards the coming hop.
void twl_Object_o_RRR_bomb_Draw_0(CInstance* self, CInstance*) {
    Call(self, self, FUNC_draw_self);
    const double dd = V(self, VAR_dd), dir = V(self, VAR_dir);
    Call(self, self, FUNC_draw_sprite_ext,
         {self->m_spriteIndex, 1, self->m_x + LenX(self, dd, dir), self->m_y + LenY(self, dd, dir), 1, 1, 0,
          V(self, VAR_color_lamp), 1});
}

void twl_Object_o_RRR_bomb_claster_Create_0(CInstance* self, CInstance*) {
    SetBlend(self, AquaBlue());
    SetImageSpeed(self, 0);
}
void twl_Object_o_RRR_bomb_claster_Step_0(CInstance* self, CInstance*) {
    if (OutsideTheRoom(self)) Destroy(self);
}
void twl_Object_o_RRR_bomb_claster_Collision_369(CInstance* self, CInstance*) { Destroy(self); }
// The second, smaller blast, where the shard met its wall (none outside the room).
void twl_Object_o_RRR_bomb_claster_Destroy_0(CInstance* self, CInstance*) {
    if (OutsideTheRoom(self)) return;
    if (CInstance* blast = Make(o_seller_explosion, self->m_x, self->m_y)) {
        SetSprite(blast, spr_dark_void);
        SetBlend(blast, c_aqua);
    }
    if (InView(self, kSoundMargin)) Sound(self, snd_seller_ticket_explosion);
}
