// Sprite drawing: every form a frame of a CSprite can be drawn in, handed to the
// textured-quad emitters. A frame draws from its page entry when the sprite has
// page entries (data-file sprites, and run-time sprites through their own
// entries), otherwise from its own texture id. The two busiest draws and the
// general draw skip sprites wholly outside the visible area by the cull radius.
#include "Files/Sprite/Sprite_Draw.h"

#include <cmath>

#include "Files/Base/Console.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Profile/Profiler.h"
#include "Files/Sprite/Sprite_Class.h"

namespace {

// A double that holds the float rounding of pi, about 8.7e-8 above true pi, so Radians multiplies
// in double but works from the float constant.
constexpr double PI_F = 3.1415927410125732;  // pi as a 32-bit float

// Frame f of n frames: f mod n, a negative remainder wrapped (-1 is the last).
int32_t SelectFrame(int32_t f, int32_t n) {
    // C++ remainders take the sign of f, so with 4 frames 9 gives 1 while -1 gives -1, which the
    // next line turns into 3. n must be at least 1; callers return early on an empty sprite before
    // they get here.
    int32_t r = f % n;
    return r < 0 ? r + n : r;
}

// The product is formed in double and rounded to float once at the end; 90 degrees gives about
// 1.5708.
float Radians(float degrees) { return static_cast<float>(double(degrees) * PI_F / 180.0); }

// Recomputes the shared rectangle only when it is marked stale. It has to run before InView, which
// reads the rectangle as it finds it.
void UpdateCull() {
    if (GR_D3D_GetCullRect().stale) GR_D3D_UpdateCullRect();
}

// Inside the cull rectangle grown by rx across and ry down (compared in double).
bool InView(double rx, double ry, double x, double y) {
    const CullRect& c = GR_D3D_GetCullRect();
    // With left 0 and rx 32, a sprite at x -20 passes because 32 >= 20, and one at x -40 fails
    // because 32 < 40. Touching the grown edge still counts as inside.
    return ry >= c.top - y && ry >= y - c.bottom && rx >= c.left - x && rx >= x - c.right;
}

// Reports a draw whose emitter returned false; the null test keeps a sprite without a name from
// reaching %s as a null pointer.
void Failed(const CSprite* s) { LogConsole.Output("Error attempting to draw sprite %s\n", s->m_pName ? s->m_pName : ""); }

// The two sources of a selected frame: its page entry when the sprite has page
// entries, else its texture id.
struct Source {
    TexturePageEntry* tpe = nullptr;
    int32_t texture = -1;
    // Tells the callers which emitter family to use. It is kept apart from tpe because a sprite
    // with page entries may hold a null one for this frame, and that must not fall back to the
    // texture id.
    bool byEntry = false;
};

// The frame must already have gone through SelectFrame, since the page entry is read without a
// range check. A frame beyond m_textureCount keeps texture -1, which is handed on to the texture
// emitters as it is.
Source FrameSource(const CSprite* s, int32_t frame) {
    Source src;
    if (s->m_ppTPE) {
        src.byEntry = true;
        src.tpe = s->m_ppTPE[frame];
    } else if (s->m_pTextures && frame < s->m_textureCount) {
        src.texture = s->m_pTextures[frame];
    }
    return src;
}

}  // namespace

void SpriteDraw(CSprite* s, int32_t frame, float x, float y, float xscale, float yscale, float angle, int32_t colour,
                float alpha) {
    // Leaving before SelectFrame also keeps a frame count of zero from becoming a division by
    // zero.
    if (!s || s->m_frameCount < 1) return;
    ProfileScope mark(PROFILE_SECTION, PROFILE_SPRITE_DRAW);
    frame = SelectFrame(frame, s->m_frameCount);
    UpdateCull();
    const float r = static_cast<float>(s->m_cullRadius);
    const float rx = std::fabs(r * xscale), ry = std::fabs(r * yscale);
    // The larger reach is used both ways, because a rotated sprite can turn its long side to
    // either axis: radius 10 at scale 3 by 1 tests 30 across and 30 down. The fabs calls above
    // keep mirrored sprites, with negative scales, from getting a negative reach.
    const double radius = rx > ry ? rx : ry;
    // Skeleton sprites are exempt from the test, so they go on to their own draw wherever they
    // stand.
    if (!D3D_GetMode() && !GR_D3D_CullingOff() && s->m_kind != SPRITE_KIND_SKELETON &&
        !InView(radius, radius, x, y))
        return;
    if (s->m_kind == SPRITE_KIND_VECTOR) {
        s->DrawVector(frame, float(s->m_xOrigin), float(s->m_yOrigin), x, y, xscale, yscale, angle, colour, alpha);
        return;
    }
    if (s->m_kind == SPRITE_KIND_SKELETON) {
        // A skeleton sprite without its resource draws nothing and logs nothing.
        if (s->m_pSkeleton) s->m_pSkeleton->Draw(frame, x, y, xscale, yscale, angle, colour, alpha);
        return;
    }
    if (s->m_kind != SPRITE_KIND_BITMAP) return;
    // From here on the sprite is a bitmap. The two emitters take the same arguments, so the source
    // alone decides which one runs.
    const Source src = FrameSource(s, frame);
    const float ox = static_cast<float>(s->m_xOrigin), oy = static_cast<float>(s->m_yOrigin);
    const float a = Radians(angle);
    const bool ok = src.byEntry
                        ? TexturePage_DrawExt(src.tpe, ox, oy, x, y, xscale, yscale, a, uint32_t(colour), alpha)
                        : Texture_DrawExt(src.texture, ox, oy, x, y, xscale, yscale, a, uint32_t(colour), alpha);
    if (!ok) Failed(s);
}

void SpriteDrawSimple(CSprite* s, int32_t frame, float x, float y) {
    ProfileScope mark(PROFILE_SECTION, PROFILE_SPRITE_DRAW_SIMPLE);
    if (!s || s->m_frameCount < 1) return;
    frame = SelectFrame(frame, s->m_frameCount);
    UpdateCull();
    const double r = static_cast<float>(s->m_cullRadius);
    if (Surface_GetTargetSlot(0) < 0 && !GR_D3D_CullingOff() && s->m_kind != SPRITE_KIND_SKELETON &&
        !InView(r, r, x, y))
        return;
    if (s->m_kind == SPRITE_KIND_VECTOR) {
        // The plain draw has no colour or alpha arguments: it passes white, unit scale, no
        // rotation and the current global alpha.
        s->DrawVector(frame, float(s->m_xOrigin), float(s->m_yOrigin), x, y, 1, 1, 0, 0xFFFFFF, Draw_GetAlpha());
        return;
    }
    if (s->m_kind == SPRITE_KIND_SKELETON) {
        if (s->m_pSkeleton) s->m_pSkeleton->Draw(frame, x, y, 1, 1, 0, 0xFFFFFF, Draw_GetAlpha());
        return;
    }
    if (s->m_kind != SPRITE_KIND_BITMAP) return;
    const Source src = FrameSource(s, frame);
    // Without scale or rotation the origin is a plain offset, so it is subtracted here instead of
    // being passed on: x 100 with origin 16 draws from 84.
    const float px = static_cast<float>(double(x) - s->m_xOrigin), py = static_cast<float>(double(y) - s->m_yOrigin);
    const bool ok = src.byEntry ? TexturePage_Draw(src.tpe, px, py) : Texture_Draw(src.texture, px, py);
    if (!ok) Failed(s);
}

void CSprite::DrawStretched(int32_t frame, float x, float y, float width, float height, int32_t colour, float alpha) {
    // Written as !(width > 0) so that a NaN size is refused along with zero and negative ones. The
    // sprite's own size is tested because it is the divisor below.
    if (m_frameCount < 1 || !(width > 0) || !(height > 0) || m_width <= 0 || m_height <= 0) return;
    // A sprite 64 wide stretched to 160 gets xs 2.5. The draws below pass origin 0, so x, y is the
    // corner the stretch starts from and the sprite's origin plays no part.
    const float xs = width / static_cast<float>(m_width), ys = height / static_cast<float>(m_height);
    if (m_kind == SPRITE_KIND_VECTOR) {
        DrawVector(frame, 0, 0, x, y, xs, ys, 0, colour, alpha);
        return;
    }
    if (m_kind != SPRITE_KIND_BITMAP) return;  // skeletons have no frames
    frame = SelectFrame(frame, m_frameCount);
    const Source src = FrameSource(this, frame);
    const bool ok = src.byEntry ? TexturePage_DrawExt(src.tpe, 0, 0, x, y, xs, ys, 0, uint32_t(colour), alpha)
                                : Texture_DrawExt(src.texture, 0, 0, x, y, xs, ys, 0, uint32_t(colour), alpha);
    if (!ok) Failed(this);
}

void CSprite::DrawPart(int32_t frame, float left, float top, float width, float height, float x, float y,
                       float xscale, float yscale, int32_t colour, float alpha) {
    if (m_frameCount < 1 || m_kind != SPRITE_KIND_BITMAP) return;
    frame = SelectFrame(frame, m_frameCount);
    // The part is placed by x, y alone: neither the sprite's origin nor a rotation goes to the
    // emitters, whose angle argument is 0.
    const Source src = FrameSource(this, frame);
    const bool ok =
        src.byEntry
            ? TexturePage_DrawPart(src.tpe, left, top, width, height, x, y, xscale, yscale, 0, uint32_t(colour), alpha)
            : Texture_DrawPart(src.texture, left, top, width, height, x, y, xscale, yscale, 0, uint32_t(colour), alpha);
    if (!ok) Failed(this);
}

void CSprite::DrawGeneral(int32_t frame, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, int32_t c1, int32_t c2, int32_t c3, int32_t c4,
                          float alpha) {
    if (m_frameCount < 1 || m_kind != SPRITE_KIND_BITMAP) return;
    frame = SelectFrame(frame, m_frameCount);
    UpdateCull();
    const float r = static_cast<float>(m_cullRadius);
    const double rx = std::fabs(r * xscale), ry = std::fabs(r * yscale);
    if (Surface_GetTargetSlot(0) < 0 && !GR_D3D_CullingOff() && !InView(rx, ry, x, y)) return;
    const Source src = FrameSource(this, frame);
    // The emitters take radians, while the angle comes in as degrees. The four colours are passed
    // on in the order given, followed by one alpha for the whole quad.
    const float a = Radians(angle);
    const bool ok = src.byEntry ? TexturePage_DrawGeneral(src.tpe, left, top, width, height, x, y, xscale, yscale, a,
                                                          uint32_t(c1), uint32_t(c2), uint32_t(c3), uint32_t(c4), alpha)
                                : Texture_DrawGeneral(src.texture, left, top, width, height, x, y, xscale, yscale, a,
                                                      uint32_t(c1), uint32_t(c2), uint32_t(c3), uint32_t(c4), alpha);
    if (!ok) Failed(this);
}

void CSprite::DrawPos(int32_t frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      int32_t colour, float alpha) {
    // Four free corners are drawn from page entries only; a sprite that has just texture ids
    // returns here without a message.
    if (m_frameCount < 1 || m_kind != SPRITE_KIND_BITMAP || !m_ppTPE) return;
    frame = SelectFrame(frame, m_frameCount);
    if (!TexturePage_DrawPos(m_ppTPE[frame], x1, y1, x2, y2, x3, y3, x4, y4, uint32_t(colour), alpha)) Failed(this);
}

void CSprite::DrawTiled(int32_t frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                        float areaLeft, float areaTop, float areaWidth, float areaHeight, int32_t colour, float alpha) {
    // Vector sprites leave before the frame is wrapped, so DrawVectorTiled gets the frame number
    // as the caller gave it.
    if (m_kind == SPRITE_KIND_VECTOR) {
        DrawVectorTiled(frame, x, y, xscale, yscale, htiled, vtiled, areaLeft, areaTop, areaWidth, areaHeight, colour,
                        alpha);
        return;
    }
    if (m_frameCount < 1 || m_kind != SPRITE_KIND_BITMAP) return;
    frame = SelectFrame(frame, m_frameCount);
    UpdateCull();  // the tiling emitter covers the cull rectangle as it stands
    const Source src = FrameSource(this, frame);
    // The origin goes along with the position, unlike in DrawStretched and DrawPart, so the
    // emitter places the tiles relative to it.
    const float ox = static_cast<float>(m_xOrigin), oy = static_cast<float>(m_yOrigin);
    const bool ok = src.byEntry
                        ? TexturePage_DrawTiled(src.tpe, ox, oy, x, y, xscale, yscale, htiled, vtiled, areaLeft,
                                                areaTop, areaWidth, areaHeight, uint32_t(colour), alpha)
                        : Texture_DrawTiled(src.texture, ox, oy, x, y, xscale, yscale, htiled, vtiled, areaLeft,
                                            areaTop, areaWidth, areaHeight, uint32_t(colour), alpha);
    if (!ok) Failed(this);
}
