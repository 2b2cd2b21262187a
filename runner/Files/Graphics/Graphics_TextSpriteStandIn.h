// Temporary: how a sprite font draws a part of one frame with a colour per
// corner, until sprites have their general draw (CSprite::DrawGeneral takes
// over and this file goes). Whole frames go through SpriteDraw.
#pragma once

#include <cstdint>

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Class.h"

namespace text_sprite_stand_in {

// A part of frame `frame` with a colour per corner, angle in degrees.
inline void DrawGeneral(CSprite* sprite, int32_t frame, float left, float top, float width, float height, float x,
                        float y, float xscale, float yscale, float angle, const uint32_t colours[4], float alpha) {
    TexturePage_DrawGeneral(sprite->GetTPE(frame), left, top, width, height, x, y, xscale, yscale,
                            angle * 3.1415927f / 180.0f, colours[0], colours[1], colours[2], colours[3], alpha);
}

}  // namespace text_sprite_stand_in
