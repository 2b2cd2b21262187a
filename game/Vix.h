// What Vix's scenes share between their files: her green tint, the trail of fading shades a
// teleport leaves behind, the landing on a wall below her, and the room's edges that end a fall
// or a run which meets no wall.
#pragma once

#include "Meetings.h"

namespace game::vix {

inline constexpr double kGreen = c_lime;       // every one of Vix's objects is tinted so
inline constexpr double kDarkGreen = c_green;  // her slash and her charge pulses
inline constexpr double kShadeGap = 16;        // pixels between two shades of a trail
inline constexpr double kFeetOnWall = 9;       // she stands this far above a wall's top
inline constexpr double kSpeed = 2;            // her walking speed (her run is a multiple of it)
inline constexpr double kHeight = 18;          // her `height` in the scenes where she runs
inline constexpr double kJumpSpeed = -6;       // the upward speed of her jump
inline constexpr double kPull = 0.5;           // the gravity of her jumps and falls
inline constexpr double kTeleport = 320;       // pixels a teleport carries her
inline constexpr int kShades = 20;             // shades in a teleport's trail

// The row of `count` shades a teleport leaves at her height, from `x0` on in direction `d` (-1
// left, +1 right), those nearer the start fading first; each shows frame i of her own sprite when
// `ownSprite` is set (of the shade's own otherwise). The teleport's sound follows the row.
inline void ShadeTrail(CInstance* self, double x0, double d, int count, bool ownSprite) {
    for (int i = 0; i < count; ++i) {
        CInstance* shade = Make(o_vix_shade, x0 + kShadeGap * d * i, self->m_y);
        if (!shade) continue;
        SetAlarm(shade, 0, 5 + 1.5 * i);
        if (ownSprite) SetSprite(shade, self->m_spriteIndex);
        SetFrame(shade, i);
    }
    Sound(self, snd_vix_teleport);
}

// The ground test of a jumping or falling Vix: a wall of o_wall_1 between `feet` pixels below her
// and as far again as she falls this step, 8 pixels wide. On one she stands on its top with
// `sprite` animated at `imageSpeed`, and true is returned.
inline bool Landed(CInstance* self, double feet, double sprite, double imageSpeed) {
    const double x = self->m_x, y = self->m_y;
    CInstance* wall = Find(CollisionRect(self, x - 4, y + feet, x + 4, y + feet + self->m_vspeed, o_wall_1));
    if (!wall) return false;
    SetSprite(self, sprite);
    Sound(self, snd_vix_land);
    SetImageSpeed(self, imageSpeed);
    SetVspeed(self, 0);
    SetGravity(self, 0);
    MoveTo(self, x, wall->m_y - V(wall, VAR_height) * 0.5 - kFeetOnWall);
    return true;
}

// Whether she has left the room: fallen below its floor or run past its sides. A fall or a run
// that meets no wall ends there, so that the scene ends and the player is given back.
inline bool OutOfRoom(CInstance* self) {
    return self->m_y > V(self, VAR_room_height) || self->m_x < 0 || self->m_x > V(self, VAR_room_width);
}

// Her sprite facing the player (`right` when the first player stands to her right, `left`
// otherwise); unchanged when there is no player.
inline void FacePlayer(CInstance* self, double left, double right) {
    if (CInstance* player = Find(o_player)) SetSprite(self, Above(player->m_x, self->m_x) ? right : left);
}

// The player moves again and the camera follows the first player; with no player nothing changes.
inline void GiveBack(CInstance* self) {
    CInstance* player = Find(o_player);
    if (!player) return;
    SetPlayersControl(self, 1);
    CameraOn(self, player->m_id);
}

}  // namespace game::vix
