// Drawing one frame of a sprite on the current target: the transformed draw of
// instances and draw_sprite_ext, and the plain draw of draw_sprite. Both skip
// sprites wholly outside the visible area by the sprite's cull radius.
#pragma once

#include <cstdint>

class CSprite;

// Angle in degrees (counter-clockwise); colour 0xBBGGRR.
void SpriteDraw(CSprite* sprite, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                int32_t colour, float alpha);
void SpriteDrawSimple(CSprite* sprite, int32_t frame, float x, float y);
