// Sprite drawing with off-view culling.
#include "Files/Sprite/Sprite_Draw.h"

#include <cmath>

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Sprite/Sprite_Class.h"

namespace {

constexpr double PI_F = 3.1415927410125732;  // pi as a 32-bit float

// Frame f of n frames: f mod n, a negative remainder wrapped (-1 is the last).
int32_t SelectFrame(int32_t f, int32_t n) {
    int32_t r = f % n;
    return r < 0 ? r + n : r;
}

// Inside the cull rectangle grown by the radius r on every side (compared in double).
bool InView(double r, double x, double y) {
    const CullRect& c = GR_D3D_GetCullRect();
    return r >= c.top - y && r >= y - c.bottom && r >= c.left - x && r >= x - c.right;
}

void Failed(const CSprite* s) { LogConsole.Output("Error attempting to draw sprite %s\n", s->m_pName ? s->m_pName : ""); }

}  // namespace

void SpriteDraw(CSprite* s, int32_t frame, float x, float y, float xscale, float yscale, float angle, int32_t colour,
                float alpha) {
    if (!s || s->m_frameCount < 1) return;
    frame = SelectFrame(frame, s->m_frameCount);
    if (GR_D3D_GetCullRect().stale) GR_D3D_UpdateCullRect();
    const float r = static_cast<float>(s->m_cullRadius);
    const float rx = std::fabs(r * xscale), ry = std::fabs(r * yscale);
    const double radius = rx > ry ? rx : ry;
    if (!D3D_GetMode() && !GR_D3D_CullingOff() && s->m_kind != SPRITE_KIND_SKELETON && !InView(radius, x, y)) return;
    if (s->m_kind != SPRITE_KIND_BITMAP) return;  // vector and skeleton drawing are not in the runner yet
    TexturePageEntry* tpe = s->GetTPE(frame);
    if (!tpe) return;
    const float radians = static_cast<float>(double(angle) * PI_F / 180.0);
    if (!TexturePage_DrawExt(tpe, static_cast<float>(s->m_xOrigin), static_cast<float>(s->m_yOrigin), x, y, xscale,
                             yscale, radians, static_cast<uint32_t>(colour), alpha))
        Failed(s);
}

void SpriteDrawSimple(CSprite* s, int32_t frame, float x, float y) {
    if (!s || s->m_frameCount < 1) return;
    frame = SelectFrame(frame, s->m_frameCount);
    if (GR_D3D_GetCullRect().stale) GR_D3D_UpdateCullRect();
    if (Surface_GetTargetSlot(0) < 0 && !GR_D3D_CullingOff() && s->m_kind != SPRITE_KIND_SKELETON &&
        !InView(static_cast<float>(s->m_cullRadius), x, y))
        return;
    if (s->m_kind != SPRITE_KIND_BITMAP) return;
    TexturePageEntry* tpe = s->GetTPE(frame);
    if (!tpe) return;
    if (!TexturePage_Draw(tpe, static_cast<float>(double(x) - s->m_xOrigin), static_cast<float>(double(y) - s->m_yOrigin)))
        Failed(s);
}
