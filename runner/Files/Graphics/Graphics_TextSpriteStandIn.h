// Temporary: how a sprite font draws one frame, until the sprite drawing module
// is merged in (then SpriteDraw and CSprite::DrawGeneral take over and this
// file goes). A frame is its page entry drawn about the sprite's origin.
#pragma once

#include <cstdint>

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Class.h"

namespace text_sprite_stand_in {

// Frame `frame` at (x, y), angle in degrees.
inline void SpriteDraw(CSprite* sprite, int32_t frame, float x, float y, float xscale, float yscale, float angle,
                       uint32_t colour, float alpha) {
    TexturePage_DrawExt(sprite->GetTPE(frame), float(sprite->m_xOrigin), float(sprite->m_yOrigin), x, y, xscale,
                        yscale, angle * 3.1415927f / 180.0f, colour, alpha);
}

// A part of frame `frame` with a colour per corner, angle in degrees.
inline void DrawGeneral(CSprite* sprite, int32_t frame, float left, float top, float width, float height, float x,
                        float y, float xscale, float yscale, float angle, const uint32_t colours[4], float alpha) {
    TexturePage_DrawGeneral(sprite->GetTPE(frame), left, top, width, height, x, y, xscale, yscale,
                            angle * 3.1415927f / 180.0f, colours[0], colours[1], colours[2], colours[3], alpha);
}

}  // namespace text_sprite_stand_in
