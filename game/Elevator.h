// What the elevator fight's files share: the shaft's centre, which every position of the fight is
// measured from, and the few calls its objects make alike.
#pragma once

#include "Story.h"

namespace game::elevator {

// The centre marker's position. A room without the marker reads it as a read of a missing
// instance's variable leaves a fresh value: 0, so the fight plays round the room's corner rather
// than failing.
struct Centre {
    double x = 0, y = 0;
};
inline Centre CentreOf(double marker) {
    CInstance* c = Find(marker);
    return c ? Centre{c->m_x, c->m_y} : Centre{};
}

// play_snd, and the sound instance it started.
inline double Play(CInstance* s, int sound) { return Script(twl_Script_play_snd, s, s, {sound}).Real(); }
inline void StopSound(CInstance* s, double sound) { Call(s, s, FUNC_audio_stop_sound, {sound}); }
inline bool Playing(CInstance* s, double sound) { return Flag(Call(s, s, FUNC_audio_is_playing, {sound})); }
inline void DrawSpriteExt(CInstance* s, double sprite, double frame, double x, double y, double colour, double alpha) {
    Call(s, s, FUNC_draw_sprite_ext, {sprite, frame, x, y, 1, 1, 0, colour, alpha});
}
// A flying spark with the motion its creator gives it.
inline CInstance* Spark(CInstance*, double x, double y, double hspeed, double vspeed) {
    CInstance* spark = Make(o_spark, x, y);
    if (spark) {
        SetHspeed(spark, hspeed);
        SetVspeed(spark, vspeed);
    }
    return spark;
}
// Ends every homing bullet of the fight and its afterimages.
inline void DestroyBullets(CInstance* self) { DestroyEvery(self, o_hellevator_bullet); }
// A drifting cloud of acid gas that the leak and the gas cabin release.
inline void AcidCloud(CInstance* s, double direction, double speed, double life) {
    CInstance* cloud = Make(o_gas, s->m_x, s->m_y);
    if (!cloud) return;
    SetDirection(cloud, direction);
    SetSpeed(cloud, speed);
    SetFriction(cloud, 0.2);
    SetAlarm(cloud, 0, life);
    SetV(cloud, VAR_acid, 1);
}
inline void BugBullet(CInstance* s, double direction, double speed) {
    CInstance* b = Make(o_bug_bullet, s->m_x, s->m_y);
    if (!b) return;
    SetDirection(b, direction);
    SetSpeed(b, speed);
}
// The cabin's four pieces, flying roughly right, up, left and down.
inline void CabinPieces(CInstance* s, double sprite, double firstFrame) {
    for (int i = 0; i < 4; ++i) {
        CInstance* piece = Make(o_cabine_crash, s->m_x, s->m_y);
        if (!piece) continue;
        if (sprite != noone) SetSprite(piece, sprite);
        SetDirection(piece, i * 90 - 5 + Random(s, 10));
        SetFrame(piece, i + firstFrame);
        SetSpeed(piece, 2 + Random(s, 3));
    }
}

}  // namespace game::elevator
