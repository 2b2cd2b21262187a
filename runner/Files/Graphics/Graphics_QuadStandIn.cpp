// Stand-in emitters (see the header).
#include "Files/Graphics/Graphics_QuadStandIn.h"

// Satisfies calls to the textured-quad emitters without drawing: each body ignores its arguments
// and returns false. The functions have ordinary external linkage, so another definition with the
// same signature can't be linked into the program beside them.
bool Texture_Draw(int32_t, float, float) { return false; }
bool Texture_DrawExt(int32_t, float, float, float, float, float, float, float, int32_t, float) { return false; }
bool Texture_DrawPart(int32_t, float, float, float, float, float, float, float, float, float, int32_t, float) {
    return false;
}
bool Texture_DrawGeneral(int32_t, float, float, float, float, float, float, float, float, float, int32_t, int32_t,
                         int32_t, int32_t, float) {
    return false;
}
bool Texture_DrawTiled(int32_t, float, float, float, float, float, float, bool, bool, float, float, float, float,
                       int32_t, float) {
    return false;
}
// The entry pointer is never dereferenced here or in the functions below, so the forward
// declaration in the header is all this code needs to know of the type.
bool TexturePage_Draw(TexturePageEntry*, float, float) { return false; }
bool TexturePage_DrawExt(TexturePageEntry*, float, float, float, float, float, float, float, int32_t, float) {
    return false;
}
bool TexturePage_DrawPart(TexturePageEntry*, float, float, float, float, float, float, float, float, float, int32_t,
                          float) {
    return false;
}
bool TexturePage_DrawGeneral(TexturePageEntry*, float, float, float, float, float, float, float, float, float,
                             int32_t, int32_t, int32_t, int32_t, float) {
    return false;
}
bool TexturePage_DrawTiled(TexturePageEntry*, float, float, float, float, float, float, bool, bool, float, float,
                           float, float, int32_t, float) {
    return false;
}
// Takes four corner points in place of a position, scale and angle; the functions above that take
// a texture id have no counterpart to it.
bool TexturePage_DrawPos(TexturePageEntry*, float, float, float, float, float, float, float, float, int32_t, float) {
    return false;
}
