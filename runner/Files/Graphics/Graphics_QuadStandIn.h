// Stand-in for the textured-quad emitters until the texture module lands:
// their names and arguments only (they draw nothing and report failure).
// Removed when the real emitters arrive.
#pragma once

#include <cstdint>

// Declares two parallel families of quad emitters, one taking an integer texture id and the other
// a page entry pointer, each reporting success as a bool. Only pointers to the entry are used, so
// its definition isn't needed here.
struct TexturePageEntry;

bool Texture_Draw(int32_t id, float x, float y);
// Surface_DrawExt multiplies its angle by DEG_TO_RAD before calling an emitter of this name, so
// the angle is in radians. The scales are factors, not sizes.
bool Texture_DrawExt(int32_t id, float ox, float oy, float x, float y, float xscale, float yscale, float angle,
                     int32_t colour, float alpha);
// Surface_DrawPart hands the result of such a call on to its own caller, so the return value
// matters.
bool Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xscale,
                      float yscale, float angle, int32_t colour, float alpha);
// Four colours share one alpha.
bool Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xscale, float yscale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                         float alpha);
// Takes no angle, unlike the part and general forms.
bool Texture_DrawTiled(int32_t id, float ox, float oy, float x, float y, float xscale, float yscale, bool htiled,
                       bool vtiled, float left, float top, float width, float height, int32_t colour, float alpha);
bool TexturePage_Draw(TexturePageEntry* tpe, float x, float y);
bool TexturePage_DrawExt(TexturePageEntry* tpe, float ox, float oy, float x, float y, float xscale, float yscale,
                         float angle, int32_t colour, float alpha);
bool TexturePage_DrawPart(TexturePageEntry* tpe, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, int32_t colour, float alpha);
bool TexturePage_DrawGeneral(TexturePageEntry* tpe, float left, float top, float width, float height, float x,
                             float y, float xscale, float yscale, float angle, int32_t c1, int32_t c2, int32_t c3,
                             int32_t c4, float alpha);
bool TexturePage_DrawTiled(TexturePageEntry* tpe, float ox, float oy, float x, float y, float xscale, float yscale,
                           bool htiled, bool vtiled, float left, float top, float width, float height, int32_t colour,
                           float alpha);
// The only emitter here given four free points, and the only one without a form for texture ids.
bool TexturePage_DrawPos(TexturePageEntry* tpe, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                         float y4, int32_t colour, float alpha);
