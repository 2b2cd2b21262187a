// The textured-quad emitters: each writes finished vertices straight into the
// open vertex batch, so consecutive quads of one page become one draw call.
#include <algorithm>
#include <cmath>

#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureStandIn.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"

// Turns textures and page entries into coloured, textured quads in the vertex batch. An emitter
// looks up the table entry, works out corner colours, lays the corners out as offsets with Rect,
// turns them about the draw position with Place and writes six vertices with WriteQuad; the tiled
// emitters skip the rotation and write their vertices themselves. For page entries, part draws are
// first cut by CropToTarget, because the page holds only the trimmed pixels of a frame. This
// switch and the current depth are read while drawing, so they must be set before the call.
bool g_CornerIdEnabled = false;

namespace {

using texture_stand_in::DrawAlpha;
using texture_stand_in::ToARGB;
using texture_stand_in::ToARGBByte;

// In radians, so about 0.057 degrees.
constexpr float EXT_THRESHOLD = 0.001f;      // rotation below this is skipped
// About 0.57 degrees: the general forms ignore ten times more rotation than the others.
constexpr float GENERAL_THRESHOLD = 0.01f;
// Tiles of one tiled draw at most: a smaller scale would ask for more tiles than
// there are pixels to cover.
constexpr int64_t MAX_TILES = int64_t{1} << 20;

struct Corner {
    float x, y;
};

// A valid entry may have no device texture, after a failed creation for instance. The batch is
// then handed null instead of an address computed from a null pointer.
const GpuTexture* GpuOf(const TextureEntry* e) { return e && e->texture ? &e->texture->gpu : nullptr; }
const GpuTexture* GpuOf(DeviceTexture* t) { return t ? &t->gpu : nullptr; }

// Both bits are cleared before the id goes in: opaque white becomes 0xFFFEFFFF for corner 1 and
// 0xFFFFFFFE for corner 2. These are the lowest bits of blue and red, so a channel changes by one
// step at most.
uint32_t WithCornerId(uint32_t colour, uint32_t k) {
    return (colour & ~0x10001u) | (k & 1) | ((k >> 1) & 1) << 16;
}

// The four corner colours (top-left, top-right, bottom-right, bottom-left), with
// the corner ids 0-3 when the switch is on.
void CornerColours(uint32_t c, uint32_t out[4], bool ids = true) {
    // With `ids` false the colour passes through even when the switch is on; Texture_DrawExt and
    // Texture_DrawPart ask for that.
    for (uint32_t k = 0; k < 4; ++k) out[k] = ids && g_CornerIdEnabled ? WithCornerId(c, k) : c;
}

// The alpha byte of the white-with-draw-alpha forms: truncated, clamped.
uint32_t AlphaByteTrunc(float alpha) {
    const float a = alpha * 255.0f;
    // The first test is negated so that NaN also ends as 0, since converting NaN to an integer is
    // undefined. An alpha of 0.5 gives 127.5 and is cut to 127.
    return !(a >= 0.0f) ? 0u : a >= 255.0f ? 255u : static_cast<uint32_t>(a);
}
// Rounds where AlphaByteTrunc cuts: 0.5 gives 127.5, which becomes 128 in the default rounding
// mode. std::clamp lets NaN through, hence the separate test before the conversion.
uint32_t AlphaByteRound(float alpha) {
    const float a = std::clamp(alpha * 255.0f, 0.0f, 255.0f);
    return std::isnan(a) ? 0u : static_cast<uint32_t>(std::nearbyint(a));
}

// Turns the corner offsets (relative to (x, y)) by angle: counter-clockwise on
// screen for a positive angle, where y grows downwards.
void Place(Corner q[4], const Corner local[4], float x, float y, float angle, float threshold) {
    // Near zero the offsets are added as they are, so unrotated quads skip the sine and cosine and
    // the rounding they bring.
    if (std::fabs(angle) < threshold) {
        for (int i = 0; i < 4; ++i) q[i] = Corner{x + local[i].x, y + local[i].y};
        return;
    }
    // With y growing downwards the sine signs are swapped against the textbook form: a quarter
    // turn takes the offset (10, 0) to (0, -10), which is up on screen.
    const float s = std::sin(angle), c = std::cos(angle);
    for (int i = 0; i < 4; ++i)
        q[i] = Corner{x + c * local[i].x + s * local[i].y, y - s * local[i].x + c * local[i].y};
}

void Vertex(VertexTexColour& v, const Corner& p, float z, uint32_t colour, float u, float uv) {
    v = VertexTexColour{p.x, p.y, z, colour, u, uv};
}

// Six vertices of a quad in the standard order: top-left, top-right,
// bottom-right, bottom-right, bottom-left, top-left.
void WriteQuad(VertexTexColour* v, const Corner q[4], const uint32_t c[4], float u0, float v0, float u1, float v1) {
    // Read once, so the six vertices lie at the same depth.
    const float z = D3D_GetDepth();
    Vertex(v[0], q[0], z, c[0], u0, v0);
    Vertex(v[1], q[1], z, c[1], u1, v0);
    Vertex(v[2], q[2], z, c[2], u1, v1);
    Vertex(v[3], q[2], z, c[2], u1, v1);
    Vertex(v[4], q[3], z, c[3], u0, v1);
    Vertex(v[5], q[0], z, c[0], u0, v0);
}

// The vertices are written in place, so the caller has to fill all `count` of them.
VertexTexColour* Alloc(const GpuTexture* texture, int32_t count) {
    return static_cast<VertexTexColour*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, texture, 24, count));
}

// Corners run clockwise from the top-left, the order that Place, WriteQuad and the colour arrays
// share. A negative scale puts right before left, which mirrors the image.
void Rect(Corner local[4], float left, float top, float right, float bottom) {
    local[0] = {left, top};
    local[1] = {right, top};
    local[2] = {right, bottom};
    local[3] = {left, bottom};
}

// A zero target size is drawn (and from then on stored) as one pixel.
void FixTargetSize(TexturePageEntry* e) {
    // Writes to the record itself. The part draw divides by the target size, so this has to run
    // before it.
    if (e->targetWidth == 0) e->targetWidth = 1;
    if (e->targetHeight == 0) e->targetHeight = 1;
}

// The requested rectangle of a frame cut to the frame's trimmed pixels.
struct Crop {
    // x and y are the moved draw position, width and height what is left of the request, and
    // skippedX and skippedY how far inside the trimmed pixels the part begins. All but the
    // position are in unscaled frame pixels.
    float x, y, width, height, skippedX, skippedY;
};
Crop CropToTarget(const TexturePageEntry* e, float left, float top, float width, float height, float x, float y,
                  float xs, float ys, float s, float c) {
    Crop r{x, y, width, height, 0, 0};
    if (e->targetX > left) {
        // The request starts in the empty border. For left 0, width 10 and targetX 4, d is 4: the
        // width drops to 6 and the position moves right by 4 pixels at scale 1 without rotation.
        const float d = e->targetX - left;
        // The move follows the turned x axis and is cut to whole pixels: d = 3 at scale 0.5
        // without rotation gives 1.5, so x moves by 1.
        r.x += std::trunc(d * c * xs);
        r.y -= std::trunc(d * s * ys);
        // May fall to zero or below when the request ends inside the border; callers test for that
        // before drawing.
        r.width -= d;
    } else {
        // The request starts inside the trimmed pixels, so the position stays and the texture
        // start moves instead: left 6 with targetX 4 skips 2 pixels.
        r.skippedX = left - e->targetX;
    }
    if (e->targetY > top) {
        const float d = e->targetY - top;
        r.x += std::trunc(d * s * xs);
        r.y += std::trunc(d * c * ys);
        r.height -= d;
    } else {
        r.skippedY = top - e->targetY;
    }
    r.width = std::min(r.width, static_cast<float>(e->targetWidth));
    r.height = std::min(r.height, static_cast<float>(e->targetHeight));
    return r;
}

// A float that can be rounded to an int without overflow.
bool Representable(float v) { return std::isfinite(v) && std::fabs(v) < 1.0e9f; }

}  // namespace

bool Texture_Draw(int32_t id, float x, float y) {
    TextureEntry* e = Texture_GetEntry(id);
    if (!e) return false;
    uint32_t c[4];
    CornerColours(AlphaByteTrunc(DrawAlpha()) << 24 | 0xFFFFFFu, c);
    Corner q[4];
    // There is no scale or rotation here, so the corners are built directly at their screen
    // position and Place is not needed.
    Rect(q, x, y, x + e->width, y + e->height);
    WriteQuad(Alloc(GpuOf(e), 6), q, c, 0, 0, e->width * e->texelWidth, e->height * e->texelHeight);
    return true;
}

bool TexturePage_Draw(TexturePageEntry* entry, float x, float y) {
    return TexturePage_DrawExt(entry, 0, 0, x, y, 1, 1, 0, 0xFFFFFF, DrawAlpha());
}

bool Texture_DrawExt(int32_t id, float ox, float oy, float x, float y, float xs, float ys, float angle,
                     uint32_t colour, float alpha) {
    TextureEntry* e = Texture_GetEntry(id);
    if (!e) return false;
    // An entry without a size is changed for good into an 8 x 8 one. Since 8 * 0.125 is 1, the
    // quad spans the full texture range.
    if (e->width == 0 || e->height == 0) {
        e->width = e->height = 8;
        e->texelWidth = e->texelHeight = 0.125f;
    }
    uint32_t c[4];
    CornerColours(ToARGB(colour, alpha), c, false);
    // Puts image pixel (ox, oy) on (x, y), which is also the point Place turns about. For ox 16
    // and xs 2 the left edge lies 32 pixels to the left of x.
    const float left = -xs * ox, top = -ys * oy;
    Corner local[4], q[4];
    Rect(local, left, top, left + xs * e->width, top + ys * e->height);
    Place(q, local, x, y, angle, EXT_THRESHOLD);
    WriteQuad(Alloc(GpuOf(e), 6), q, c, 0, 0, e->width * e->texelWidth, e->height * e->texelHeight);
    return true;
}

bool TexturePage_DrawExt(TexturePageEntry* entry, float ox, float oy, float x, float y, float xs, float ys,
                         float angle, uint32_t colour, float alpha) {
    // Also proves that the entry's texture id is valid, so the lookup below cannot return null.
    if (!TexturePage_IsValid(entry)) return false;
    TextureEntry* te = Texture_GetEntry(entry->texture);
    uint32_t c[4];
    CornerColours(ToARGB(colour, alpha), c);
    FixTargetSize(entry);
    // The trimmed image sits targetX pixels inside the frame while the origin counts from the
    // frame's edge: targetX 4, ox 16 and xs 2 put the left edge at -24.
    const float left = (entry->targetX - ox) * xs, top = (entry->targetY - oy) * ys;
    Corner local[4], q[4];
    Rect(local, left, top, left + xs * entry->targetWidth, top + ys * entry->targetHeight);
    VertexTexColour* v = Alloc(GpuOf(te), 6);
    Place(q, local, x, y, angle, EXT_THRESHOLD);
    // The coordinates span the source size while the quad has the target size, so a frame stored
    // at 32 pixels with a target of 64 is stretched to twice its size.
    WriteQuad(v, q, c, entry->sourceX * te->texelWidth, entry->sourceY * te->texelHeight,
              (entry->sourceX + entry->sourceWidth) * te->texelWidth,
              (entry->sourceY + entry->sourceHeight) * te->texelHeight);
    return true;
}

bool Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xs,
                      float ys, float angle, uint32_t colour, float alpha) {
    TextureEntry* e = Texture_GetEntry(id);
    if (!e) return false;
    uint32_t c[4];
    CornerColours(ToARGB(colour, alpha), c, false);
    Corner local[4], q[4];
    // The part's own corner lands on (x, y); left and top move only the texture coordinates.
    // Nothing cuts the part to the image, so the caller has to keep it inside.
    Rect(local, 0, 0, xs * width, ys * height);
    Place(q, local, x, y, angle, EXT_THRESHOLD);
    WriteQuad(Alloc(GpuOf(e), 6), q, c, left * e->texelWidth, top * e->texelHeight, (left + width) * e->texelWidth,
              (top + height) * e->texelHeight);
    return true;
}

bool TexturePage_DrawPart(TexturePageEntry* entry, float left, float top, float width, float height, float x,
                          float y, float xs, float ys, float angle, uint32_t colour, float alpha) {
    if (!TexturePage_IsValid(entry)) return false;
    TextureEntry* te = Texture_GetEntry(entry->texture);
    FixTargetSize(entry);
    const float s = std::sin(angle), cs = std::cos(angle);
    const Crop r = CropToTarget(entry, left, top, width, height, x, y, xs, ys, s, cs);
    // A part that lies wholly in the trimmed border has no pixels: drawing the
    // inverted rectangle would show the page's neighbouring frames.
    if (!(r.width > 0) || !(r.height > 0)) return true;
    uint32_t c[4];
    CornerColours(ToARGB(colour, alpha), c);
    Corner local[4], q[4];
    Rect(local, 0, 0, r.width * xs, r.height * ys);
    // Turns about the cropped corner, which CropToTarget has already moved along the turned axes.
    Place(q, local, r.x, r.y, angle, EXT_THRESHOLD);
    // Page pixels per frame pixel: source 32 over target 64 gives 0.5, so skipping 10 frame pixels
    // skips 5 on the page. FixTargetSize has made sure that the divisor is not zero.
    const float rx = static_cast<float>(entry->sourceWidth) / entry->targetWidth;
    const float ry = static_cast<float>(entry->sourceHeight) / entry->targetHeight;
    const float u0 = (entry->sourceX + rx * r.skippedX) * te->texelWidth, u1 = u0 + rx * r.width * te->texelWidth;
    const float v0 = (entry->sourceY + ry * r.skippedY) * te->texelHeight, v1 = v0 + ry * r.height * te->texelHeight;
    // This emitter's own order: top-left, top-right, bottom-left, top-right,
    // bottom-right, bottom-left.
    VertexTexColour* v = Alloc(GpuOf(te), 6);
    const float z = D3D_GetDepth();
    Vertex(v[0], q[0], z, c[0], u0, v0);
    Vertex(v[1], q[1], z, c[1], u1, v0);
    Vertex(v[2], q[3], z, c[3], u0, v1);
    Vertex(v[3], q[1], z, c[1], u1, v0);
    Vertex(v[4], q[2], z, c[2], u1, v1);
    Vertex(v[5], q[3], z, c[3], u0, v1);
    return true;
}

bool Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y, float xs,
                         float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    TextureEntry* e = Texture_GetEntry(id);
    if (!e) return false;
    // One alpha byte serves the four corners; only their colours differ. This form cuts the
    // fraction, while the page entry form below rounds it.
    const uint32_t a = AlphaByteTrunc(alpha);
    const uint32_t c[4] = {ToARGBByte(c1, a), ToARGBByte(c2, a), ToARGBByte(c3, a), ToARGBByte(c4, a)};
    Corner local[4], q[4];
    Rect(local, 0, 0, xs * width, ys * height);
    Place(q, local, x, y, angle, GENERAL_THRESHOLD);
    WriteQuad(Alloc(GpuOf(e), 6), q, c, left * e->texelWidth, top * e->texelHeight, (left + width) * e->texelWidth,
              (top + height) * e->texelHeight);
    return true;
}

bool TexturePage_DrawGeneral(TexturePageEntry* entry, float left, float top, float width, float height, float x,
                             float y, float xs, float ys, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, float alpha) {
    if (!TexturePage_IsValid(entry)) return false;
    TextureEntry* te = Texture_GetEntry(entry->texture);
    FixTargetSize(entry);
    const float s = std::sin(angle), cs = std::cos(angle);
    const Crop r = CropToTarget(entry, left, top, width, height, x, y, xs, ys, s, cs);
    // Nothing visible is left after the crop. That counts as drawn, so the result is true, unlike
    // for an invalid entry.
    if (!(r.width > 0) || !(r.height > 0)) return true;
    const uint32_t a = AlphaByteRound(alpha);
    uint32_t c[4] = {ToARGBByte(c1, a), ToARGBByte(c2, a), ToARGBByte(c3, a), ToARGBByte(c4, a)};
    // The ids go in last, after each corner has its own colour and alpha, because building the
    // colours would otherwise replace the marked bits.
    if (g_CornerIdEnabled)
        for (uint32_t k = 0; k < 4; ++k) c[k] = WithCornerId(c[k], k);
    Corner local[4], q[4];
    Rect(local, 0, 0, r.width * xs, r.height * ys);
    Place(q, local, r.x, r.y, angle, GENERAL_THRESHOLD);
    const float u0 = (entry->sourceX + r.skippedX) * te->texelWidth, u1 = u0 + r.width * te->texelWidth;
    const float v0 = (entry->sourceY + r.skippedY) * te->texelHeight, v1 = v0 + r.height * te->texelHeight;
    return Texture_DrawPos(te->texture, q[0].x, q[0].y, q[1].x, q[1].y, q[2].x, q[2].y, q[3].x, q[3].y, u0, v0, u1,
                           v1, c[0], c[1], c[2], c[3]);
}

bool TexturePage_DrawPos(TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                         float y4, uint32_t colour, float alpha) {
    if (!TexturePage_IsValid(entry)) return false;
    TextureEntry* te = Texture_GetEntry(entry->texture);
    uint32_t c[4];
    CornerColours(ToARGB(colour, alpha), c);
    // The caller's points receive the source rectangle's corners in clockwise order from the
    // top-left. The entry's target offset and size play no part, so they need no fixing first.
    const Corner q[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    WriteQuad(Alloc(GpuOf(te), 6), q, c, entry->sourceX * te->texelWidth, entry->sourceY * te->texelHeight,
              (entry->sourceX + entry->sourceWidth) * te->texelWidth,
              (entry->sourceY + entry->sourceHeight) * te->texelHeight);
    return true;
}

bool Texture_DrawPos(DeviceTexture* texture, float x1, float y1, float x2, float y2, float x3, float y3, float x4,
                     float y4, float u0, float v0, float u1, float v1, uint32_t c1, uint32_t c2, uint32_t c3,
                     uint32_t c4) {
    const Corner q[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    // Colours are taken as finished ARGB values: alpha and corner ids have to be in them already,
    // as TexturePage_DrawGeneral arranges.
    const uint32_t c[4] = {c1, c2, c3, c4};
    WriteQuad(Alloc(GpuOf(texture), 6), q, c, u0, v0, u1, v1);
    return true;
}

bool Texture_DrawTiled(int32_t id, float ox, float oy, float x, float y, float xs, float ys, bool htiled, bool vtiled,
                       float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) {
    TextureEntry* e = Texture_GetEntry(id);
    if (!e) return false;
    // Steps are whole pixels while the quads keep their exact size: a width of 10 at scale 1.55
    // steps by 15 but draws 15.5 wide, so neighbours overlap by half a pixel.
    const float stepW = std::trunc(e->width * xs), stepH = std::trunc(e->height * ys);
    // A step below 1 would leave the loops below without progress. The negated tests also refuse
    // NaN, and zero or negative scales end here too.
    if (!(stepW >= 1) || !(stepH >= 1) || !Representable(stepW) || !Representable(stepH)) return false;
    // `start` converts the position to an integer, which is undefined for NaN or values out of
    // range.
    if (!Representable(x) || !Representable(y)) return false;
    const int64_t tw = static_cast<int64_t>(stepW), th = static_cast<int64_t>(stepH);
    // The colour conversion runs with full alpha and its alpha byte is masked off, so only the
    // rounded byte counts.
    const uint32_t colourARGB = AlphaByteRound(alpha) << 24 | (ToARGB(colour, 1.0f) & 0xFFFFFFu);

    auto start = [](float at, int64_t step, bool tiled, float areaStart) {
        int64_t s = static_cast<int64_t>(std::nearbyint(at));
        if (tiled) {
            // The remainder keeps the sign of s, and a positive one is moved back a step, so the
            // start lies above -step and at most at 0. For 70 and a step of 32 that is 6, then
            // -26.
            s %= step;
            if (s > 0) s -= step;
            // Jumps whole steps to the area's start instead of walking to it.
            if (areaStart > static_cast<float>(s + step)) {
                // For an area start of 1000, s = -26 and step 32, 1026 / 32 floors to 32; less
                // one, 31 steps bring s to 966. The loop below takes the last step to 998, whose
                // tile reaches 1030 and so covers 1000. Stopping one step short leaves the final
                // decision to the same comparison that opened this branch.
                const double steps = std::floor((static_cast<double>(areaStart) - static_cast<double>(s)) / step) - 1;
                if (steps > 0) s += static_cast<int64_t>(steps) * step;
                while (areaStart > static_cast<float>(s + step)) s += step;
            }
        }
        return s;
    };
    int64_t c = start(x, tw, htiled, areaLeft);
    // The first column already lies past the area's right edge, so there is nothing to draw and
    // the call still succeeds.
    if (!(areaLeft + areaWidth > static_cast<float>(c))) return true;
    const int64_t rowStart = start(y, th, vtiled, areaTop);
    // Count the tiles first: a request for more than MAX_TILES draws nothing.
    const int64_t cols = htiled ? std::max<int64_t>(1, static_cast<int64_t>(std::ceil((areaLeft + areaWidth - c) / tw)))
                                : 1;
    // Agrees with the stop test of the drawing loop: with the area ending at 100, a start of -26
    // and a step of 32, 126 / 32 rounds up to 4 rows, at -26, 6, 38 and 70.
    const int64_t rows = vtiled ? std::max<int64_t>(1, static_cast<int64_t>(
                                                           std::ceil((areaTop + areaHeight - rowStart) / th)))
                                : 1;
    if (cols * rows > MAX_TILES) return false;

    const GpuTexture* texture = GpuOf(e);
    const float u1 = e->width * e->texelWidth, v1 = e->height * e->texelHeight;
    const float z = D3D_GetDepth();
    const float w = xs * e->width, h = ys * e->height;
    // Columns run outside and rows inside. An untiled direction leaves its loop after one pass,
    // and the row test can still reject a single row that starts below the area.
    for (;;) {
        for (int64_t r = rowStart; areaTop + areaHeight > static_cast<float>(r);) {
            // The origin shifts only the drawn quad; the starting tile and the stop tests use
            // positions without it.
            const float left = static_cast<float>(c) - xs * ox, top = static_cast<float>(r) - ys * oy;
            // Each tile is a fan of its own: four vertices around the quad, where a triangle list
            // would take six.
            auto* v = static_cast<VertexTexColour*>(GR_Batch_AllocVerts(PR_TRIANGLEFAN, texture, 24, 4));
            v[0] = VertexTexColour{left, top, z, colourARGB, 0, 0};
            v[1] = VertexTexColour{left + w, top, z, colourARGB, u1, 0};
            v[2] = VertexTexColour{left + w, top + h, z, colourARGB, u1, v1};
            v[3] = VertexTexColour{left, top + h, z, colourARGB, 0, v1};
            if (!vtiled) break;
            r += th;
        }
        if (!htiled) break;
        c += tw;
        if (!(areaLeft + areaWidth > static_cast<float>(c))) break;
    }
    return true;
}

bool TexturePage_DrawTiled(TexturePageEntry* entry, float ox, float oy, float x, float y, float xs, float ys,
                           bool htiled, bool vtiled, float, float, float, float, uint32_t colour, float alpha) {
    if (!entry || xs < 0.0001f || ys < 0.0001f || !TexturePage_IsValid(entry)) return false;
    // Without tiling this is an ordinary draw of one frame at angle 0.
    if (!htiled && !vtiled) {
        TexturePage_DrawExt(entry, ox, oy, x, y, xs, ys, 0, colour, alpha);
        return true;
    }
    TextureEntry* te = Texture_GetEntry(entry->texture);
    FixTargetSize(entry);
    // The step is the whole frame, not the trimmed image, so the empty border shows up as a gap
    // between tiles.
    const float tw = entry->boundingWidth * xs, th = entry->boundingHeight * ys;
    // A zero step would divide by zero below, and an infinite or NaN one would spoil the fmod and
    // the counts.
    if (!(tw > 0) || !(th > 0) || !std::isfinite(tw) || !std::isfinite(th)) return false;
    const CullRect& cull = GR_D3D_GetCullRect();
    float spanW = tw, spanH = th;
    if (htiled) {
        // Tiles needed for the visible width, plus two. For a 640 pixel view and 64 pixel tiles,
        // 703 / 64 + 2 is 12.98, so 12 tiles or 768 pixels.
        spanW = (static_cast<float>(cull.right - cull.left) + (tw - 1)) / tw + 2;
        spanW = std::trunc(spanW) * tw;  // whole tiles
        // fmod keeps the sign of its input, so the start lies less than two tiles left of the
        // view's edge, which the two extra tiles make up for. With the edge at 0, x = 100 and tw =
        // 64, 36 - 64 gives -28, and 12 tiles reach 740.
        x = std::fmod(x - cull.left, tw) + cull.left - tw;
    }
    if (vtiled) {
        spanH = (static_cast<float>(cull.bottom - cull.top) + (th - 1)) / th + 2;
        spanH = std::trunc(spanH) * th;
        y = std::fmod(y - cull.top, th) + cull.top - th;
    }
    // Turns the spans back into counts; an untiled direction has a span of one step and gives 1.
    const double colsF = std::trunc(static_cast<double>(spanW) / tw), rowsF = std::trunc(static_cast<double>(spanH) / th);
    // The limit is tested on doubles, before the conversion below, so a huge count cannot overflow
    // an integer.
    if (!(colsF >= 1) || !(rowsF >= 1) || colsF * rowsF > static_cast<double>(MAX_TILES)) return false;
    const int64_t cols = static_cast<int64_t>(colsF), rows = static_cast<int64_t>(rowsF);

    // Corner ids of this emitter: bottom-left 0, top-left 1, top-right 2, bottom-right 3.
    const uint32_t base = ToARGB(colour, alpha);
    uint32_t bl = base, tl = base, tr = base, br = base;
    if (g_CornerIdEnabled) bl = WithCornerId(base, 0), tl = WithCornerId(base, 1), tr = WithCornerId(base, 2),
                           br = WithCornerId(base, 3);
    const float u0 = entry->sourceX * te->texelWidth, v0 = entry->sourceY * te->texelHeight;
    const float u1 = (entry->sourceX + entry->sourceWidth) * te->texelWidth;
    const float v1 = (entry->sourceY + entry->sourceHeight) * te->texelHeight;
    // The quad covers only the trimmed image, while tw and th carry it from frame to frame.
    const float w = entry->targetWidth * xs, h = entry->targetHeight * ys;
    const float z = D3D_GetDepth();
    const GpuTexture* texture = GpuOf(te);
    // Moves the first quad in by the trimmed border, scaled like the frame.
    const float baseLeft = x + entry->targetX * xs, baseTop = y + entry->targetY * ys;

    // Whole rows go into one allocation while they fit in the batch's request
    // limit; a row longer than that is split into runs of columns.
    const int64_t perBatch = GR_Batch_MaxVerts() / 6;
    // If a batch held 100 quads, 30 columns would stay together and 3 rows would share an
    // allocation; 250 columns would split into runs of 100, 100 and 50.
    const int64_t colsPerRun = std::min(cols, perBatch);
    // At least one row, even when the columns fill the batch; otherwise j0 would not advance.
    const int64_t rowsPerRun = std::max<int64_t>(1, perBatch / colsPerRun);
    for (int64_t j0 = 0; j0 < rows; j0 += rowsPerRun) {
        const int64_t j1 = std::min(rows, j0 + rowsPerRun);
        for (int64_t i0 = 0; i0 < cols; i0 += colsPerRun) {
            const int64_t i1 = std::min(cols, i0 + colsPerRun);
            // At most perBatch quads by the choice of the run sizes, so the request stays within
            // the batch's limit. The last run in either direction may be smaller, hence the count
            // is taken anew each time.
            const auto count = static_cast<int32_t>((j1 - j0) * (i1 - i0) * 6);
            auto* v = static_cast<VertexTexColour*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, texture, 24, count));
            for (int64_t j = j0; j < j1; ++j) {
                // Positions are multiplied out from the base and not summed up tile by tile, so
                // rounding errors do not build up across a long run.
                const float top = baseTop + static_cast<float>(j) * th;
                for (int64_t i = i0; i < i1; ++i, v += 6) {
                    const float left = baseLeft + static_cast<float>(i) * tw;
                    // This emitter starts at the bottom-left and goes clockwise, with the
                    // bottom-left to top-right diagonal shared by the two triangles; WriteQuad
                    // splits along the other diagonal.
                    v[0] = VertexTexColour{left, top + h, z, bl, u0, v1};
                    v[1] = VertexTexColour{left, top, z, tl, u0, v0};
                    v[2] = VertexTexColour{left + w, top, z, tr, u1, v0};
                    v[3] = VertexTexColour{left + w, top, z, tr, u1, v0};
                    v[4] = VertexTexColour{left + w, top + h, z, br, u1, v1};
                    v[5] = VertexTexColour{left, top + h, z, bl, u0, v1};
                }
            }
        }
    }
    return true;
}
