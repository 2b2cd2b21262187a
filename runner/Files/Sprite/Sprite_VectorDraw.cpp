// Drawing a vector sprite's frame: its placements in order as triangle lists
// (solid, gradient and bitmap fills, lines, anti-aliasing fringes), clip shapes
// drawn into the stencil buffer and counted there, and the tiled draw.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics_API/Graphics_Display.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_Textures.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Vector.h"

namespace {

// Degrees to radians, for the angle DrawVector is given.
constexpr double DEG = 3.14159265358979323846 / 180.0;
constexpr float GRADIENT_SCALE = 1.0f / 32768.0f;  // gradient space -16384..16384 onto 0..1
constexpr float FRINGE_CONSTANT = 1.0f;

// D3D comparison and stencil operation values, as the cache takes them.
constexpr uint32_t CMP_EQUAL = 3, CMP_ALWAYS = 8;
// In Direct3D's numbering 4 and 5 are the saturating forms, so a count stops at the ends of the
// stencil's range and does not wrap round.
constexpr uint32_t STENCIL_KEEP = 1, STENCIL_INCR = 4, STENCIL_DECR = 5;
constexpr uint32_t ADDRESS_WRAP = 0, ADDRESS_CLAMP = 1;

// A 2D affine map (x, y) -> (a x + c y + tx, b x + d y + ty).
struct Affine {
    // The declaration order is the matrix row by row, and the brace initialisers below fill it by
    // position: {cs, sn, 0, -sn, cs, 0} sets a = cs, c = sn, b = -sn and d = cs. Reordering the
    // fields would silently change every map built that way.
    float a = 1, c = 0, tx = 0, b = 0, d = 1, ty = 0;
    static Affine From(const float m[6]) { return {m[0], m[1], m[2], m[3], m[4], m[5]}; }
    void Apply(float x, float y, float* ox, float* oy) const {
        *ox = a * x + c * y + tx;
        *oy = b * x + d * y + ty;
    }
    // This map, then `next`.
    Affine Then(const Affine& n) const {
        // The matrix product next * this, so the order matters. Moving by 5 and then scaling by 2
        // gives tx = 2 * 5 = 10, while scaling by 2 and then moving by 5 gives tx = 5.
        return {n.a * a + n.c * b, n.a * c + n.c * d, n.a * tx + n.c * ty + n.tx,
                n.b * a + n.d * b, n.b * c + n.d * d, n.b * tx + n.d * ty + n.ty};
    }
};

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// A colour through a placement's colour transform (multipliers and addends in
// the order red, green, blue, alpha; 256 = 1.0), clamped per channel. The
// transform's words come from the data as they are: the sums are 64-bit.
uint32_t Transform(uint32_t argb, const VectorPlacement& p) {
    // Element i of the transform's words belongs to the channel at SHIFT[i]: red is at bit 16 and
    // alpha, last in the words, at bit 24.
    static constexpr int SHIFT[4] = {16, 8, 0, 24};
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        // Channel 200 with multiplier 128 and addend 10 gives 200 * 128 / 256 + 10 = 110. A
        // negative multiplier or addend can take the sum below 0, and the clamp on the next line
        // brings it back before it is shifted into place.
        const int64_t v = int64_t(Channel(argb, SHIFT[i])) * p.multiply[i] / 256 + p.add[i];
        out |= uint32_t(std::clamp<int64_t>(v, 0, 255)) << SHIFT[i];
    }
    return out;
}

// Multiplies two colours channel by channel, alpha included. The divisor is 256, so 255 by 255
// gives 65025 / 256 = 254; the result always fits its eight bits and cannot spill into the next
// channel.
uint32_t Modulate(uint32_t style, uint32_t draw) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) out |= ((Channel(style, shift) * Channel(draw, shift)) / 256) << shift;
    return out;
}

// What one fill or line draws with.
struct Paint {
    uint32_t colour = 0, outer = 0;  // vertex colours of the shape and of its fringe
    // Borrowed from the vector data's fill or bitmap item, not owned.
    const DeviceTexture* texture = nullptr;
    Affine uv;  // untransformed point -> texture coordinates
    // Chooses the vertex layout in Emit: 24 bytes with texture coordinates, or 16 bytes without.
    bool textured = false;
};

// The values that stay the same for all placements of one draw; DrawVector fills them once and
// passes them down.
struct FrameContext {
    Affine frame;          // the frame transform
    uint32_t drawColour;   // ARGB
    uint32_t outerColour;  // the same with alpha 0
    float z;
};

// The local-unit length on screen in pixels, for the fringe width.
float FringeScale(const Affine& m, float last) {
    float wvp[16];
    GR_D3D_GetMatrix(MATRIX_WORLD_VIEW_PROJECTION, wvp);
    const ViewPort& vp = GR_D3D_GetViewPort();
    // Clip space runs from -1 to 1, so half the viewport's size turns it into pixels. An empty
    // viewport falls back to 1 so that the lengths do not collapse to zero.
    const float halfW = vp.width > 0 ? float(vp.width) * 0.5f : 1.0f, halfH = vp.height > 0 ? float(vp.height) * 0.5f : 1.0f;
    auto screen = [&](float x, float y, float* sx, float* sy) {
        float wx, wy;
        m.Apply(x, y, &wx, &wy);
        // Row-vector multiplication by the combined matrix with z taken as 0. Only x, y and w are
        // worked out, as the lengths need no depth.
        const float cx = wx * wvp[0] + wy * wvp[4] + wvp[12], cy = wx * wvp[1] + wy * wvp[5] + wvp[13];
        const float cw = wx * wvp[3] + wy * wvp[7] + wvp[15];
        const float w = cw != 0 ? cw : 1.0f;
        *sx = cx / w * halfW;
        *sy = cy / w * halfH;
    };
    // The origin and the ends of the two unit axes are projected, and the distances between them
    // give the pixels one local unit covers along each axis.
    float x0, y0, x1, y1, x2, y2;
    screen(0, 0, &x0, &y0);
    screen(1, 0, &x1, &y1);
    screen(0, 1, &x2, &y2);
    const float lx = std::hypot(x1 - x0, y1 - y0), ly = std::hypot(x2 - x0, y2 - y0);
    const float l = std::max(lx, ly);
    // Written as a negated test so that NaN is caught as well as zero. A placement squashed to
    // nothing then keeps the scale of an earlier one and does not divide by zero.
    if (!(l > 0)) return last;
    // The longer axis decides. If a local unit covers 4 pixels the result is 1 / (4 * 0.5) = 0.5,
    // so a fringe offset of length 1 reaches 2 pixels along that axis at any zoom.
    return 1.0f / (l * 0.5f) * FRINGE_CONSTANT;
}

// Triangles of one geometry's points: the fringe quads first, then the shape.
void Emit(const FrameContext& ctx, const Affine& m, const Paint& paint, const std::vector<float>& points,
          const std::vector<uint16_t>& triangles, const std::vector<uint16_t>& fringeEdges,
          const std::vector<float>& fringeOffsets, bool antiAlias, float fringeScale) {
    const size_t count = points.size() / 2;
    // The indices are 16 bits wide and can name 65536 points at most, so a larger geometry is not
    // drawn.
    if (triangles.empty() || count == 0 || count > 65536) return;
    const bool fringe = antiAlias && !fringeEdges.empty() && !fringeOffsets.empty();
    std::vector<float> xy(count * 2), fxy;
    for (size_t i = 0; i < count; ++i) m.Apply(points[2 * i], points[2 * i + 1], &xy[2 * i], &xy[2 * i + 1]);
    if (fringe) {
        // Offsets pair with points by index; the smaller of the two counts bounds the loop.
        const size_t n = std::min(count, fringeOffsets.size() / 2);
        fxy.resize(n * 2);
        for (size_t i = 0; i < n; ++i) {
            const float ox = fringeOffsets[2 * i] * fringeScale, oy = fringeOffsets[2 * i + 1] * fringeScale;
            // The offset is a direction, so it goes through the linear part of the map only. The
            // translation is already in xy, and adding it again would throw the fringe away from
            // the shape.
            fxy[2 * i] = xy[2 * i] + m.a * ox + m.c * oy;
            fxy[2 * i + 1] = xy[2 * i + 1] + m.b * ox + m.d * oy;
        }
    }
    // (index, from the fringe?) in drawing order.
    struct Corner {
        // Selects both the position and the colour: an outer corner reads fxy and the outer
        // colour, an inner one reads xy and the shape's colour, with the same index.
        uint16_t index;
        bool outer;
    };
    std::vector<Corner> corners;
    corners.reserve(triangles.size() + (fringe ? fringeEdges.size() * 3 : 0));
    if (fringe)
        for (size_t e = 0; e + 1 < fringeEdges.size(); e += 2) {
            // Edges are stored as pairs of point indices; a single index left at the end is
            // ignored.
            const uint16_t a = fringeEdges[e], b = fringeEdges[e + 1];
            // Two triangles make the quad between the edge and its pushed-out copy. They share the
            // diagonal from a's outer corner to b's inner one, and the colour fades from the inner
            // corners to the outer.
            corners.insert(corners.end(), {{a, false}, {b, false}, {a, true}, {a, true}, {b, false}, {b, true}});
        }
    // The shape's own triangles come after the fringe, so they are drawn over it where the two
    // overlap.
    for (uint16_t t : triangles) corners.push_back({t, false});
    // The batch holds at most so many vertices per request: whole triangles per run.
    const size_t runMax = size_t(GR_Batch_MaxVerts()) / 3 * 3;
    for (size_t start = 0; start < corners.size(); start += runMax) {
        // With a limit of 1000 vertices a run holds 999, so no triangle is split between two
        // requests; the last run takes what is left.
        const int32_t n = int32_t(std::min(runMax, corners.size() - start));
        if (paint.textured) {
            auto* v = static_cast<VertexTexColour*>(
                GR_Batch_AllocVerts(PR_TRIANGLELIST, paint.texture ? &paint.texture->gpu : nullptr, 24, n));
            for (int32_t i = 0; i < n; ++i) {
                const Corner& k = corners[start + size_t(i)];
                const float* p = k.outer ? &fxy[2 * k.index] : &xy[2 * k.index];
                float u, w;
                // Texture coordinates come from the untransformed point, also for an outer corner.
                // The fringe therefore repeats the texture colour of the edge it grows from.
                paint.uv.Apply(points[2 * k.index], points[2 * k.index + 1], &u, &w);
                v[i] = VertexTexColour{p[0], p[1], ctx.z, k.outer ? paint.outer : paint.colour, u, w};
            }
        } else {
            auto* v = static_cast<VertexColour*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, nullptr, 16, n));
            for (int32_t i = 0; i < n; ++i) {
                const Corner& k = corners[start + size_t(i)];
                const float* p = k.outer ? &fxy[2 * k.index] : &xy[2 * k.index];
                v[i] = VertexColour{p[0], p[1], ctx.z, k.outer ? paint.outer : paint.colour};
            }
        }
    }
}

void DrawPlacement(const VectorData& data, const VectorPlacement& p, const FrameContext& ctx, bool antiAlias,
                   float* fringeScale) {
    // Placements that are switched off, or whose item number lies outside the list, draw nothing.
    if (!p.draw || p.item < 0 || size_t(p.item) >= data.items.size()) return;
    const VectorItem& item = data.items[size_t(p.item)];
    // Other kinds of item are not drawn by themselves; a bitmap item is reached through a fill
    // that names it.
    if (item.kind != VECTOR_ITEM_SHAPE) return;
    // The placement's own matrix comes first, then the frame transform, which takes the result to
    // its place in the world.
    const Affine m = Affine::From(p.matrix).Then(ctx.frame);
    // Updated through the pointer, so the last usable scale carries over to the placements after
    // this one.
    if (antiAlias) *fringeScale = FringeScale(m, *fringeScale);
    for (const VectorSubShape& s : item.shapes)
        for (const VectorGeometry& g : s.geometry) {
            // One geometry can hold a fill, a line or both, and the fill is drawn first. A
            // negative or too large index means there is none to draw.
            if (g.fill >= 0 && size_t(g.fill) < s.fills.size() && !g.triangles.empty()) {
                const VectorFill& f = s.fills[size_t(g.fill)];
                Paint paint;
                bool drawable = true;
                if (f.type == VECTOR_FILL_SOLID) {
                    // The draw colour is multiplied in before the placement's transform, so the
                    // transform's addends are not scaled by it.
                    paint.colour = Transform(Modulate(f.colour, ctx.drawColour), p);
                    // The alpha is cleared before the transform, not after it. With an alpha
                    // addend of 0 the outer edge is fully transparent, and a positive addend still
                    // comes through.
                    paint.outer = Transform(Modulate(f.colour, ctx.drawColour) & 0x00FFFFFFu, p);
                } else if (f.type == VECTOR_FILL_GRADIENT || f.type == VECTOR_FILL_BITMAP) {
                    paint.textured = true;
                    // The texture carries the fill's own colours, so the vertices hold only the
                    // transformed draw colour.
                    paint.colour = Transform(ctx.drawColour, p);
                    paint.outer = Transform(ctx.outerColour, p);
                    Affine uv = Affine::From(f.matrix);
                    bool wrap = false;
                    if (f.type == VECTOR_FILL_GRADIENT) {
                        paint.texture = f.device;
                        // The offset of 0.5 puts the middle of gradient space in the middle of the
                        // texture: 0 maps to 0.5 and 16384 to 1.
                        uv = uv.Then({GRADIENT_SCALE, 0, 0.5f, 0, GRADIENT_SCALE, 0.5f});
                    } else {
                        const VectorItem* bitmap =
                            f.bitmapItem >= 0 && size_t(f.bitmapItem) < data.items.size() ? &data.items[size_t(f.bitmapItem)]
                                                                                          : nullptr;
                        paint.texture = bitmap ? bitmap->device : nullptr;
                        // The fill's matrix leads to bitmap pixels, and dividing by the texture's
                        // size gives coordinates: pixel 64 of a texture 128 wide becomes 0.5.
                        if (paint.texture)
                            uv = uv.Then({1.0f / float(paint.texture->Width()), 0, 0, 0,
                                          1.0f / float(paint.texture->Height()), 0});
                        // Flag values 0 and 2 repeat the bitmap. The other values, and gradients,
                        // hold the edge colour beyond the texture.
                        wrap = f.flags == 0 || f.flags == 2;
                    }
                    // A fill without its texture is skipped.
                    drawable = paint.texture != nullptr;
                    paint.uv = uv;
                    g_RenderStateCache.SetSamplerState(0, SS_ADDRESSU, wrap ? ADDRESS_WRAP : ADDRESS_CLAMP);
                    g_RenderStateCache.SetSamplerState(0, SS_ADDRESSV, wrap ? ADDRESS_WRAP : ADDRESS_CLAMP);
                } else {
                    // A fill of unknown type is left out, but the geometry's line below is still
                    // drawn.
                    drawable = false;
                }
                if (drawable)
                    Emit(ctx, m, paint, g.points, g.triangles, g.fillFringeEdges, g.fillFringeOffsets, antiAlias,
                         *fringeScale);
            }
            // A line has its own points, triangles and fringe, already outlined as an area, so it
            // goes through Emit like a solid fill.
            if (g.line >= 0 && size_t(g.line) < s.lineColours.size() && !g.lineTriangles.empty()) {
                Paint paint;
                const uint32_t c = Modulate(s.lineColours[size_t(g.line)], ctx.drawColour);
                paint.colour = Transform(c, p);
                paint.outer = Transform(c & 0x00FFFFFFu, p);
                Emit(ctx, m, paint, g.linePoints, g.lineTriangles, g.lineFringeEdges, g.lineFringeOffsets, antiAlias,
                     *fringeScale);
            }
        }
}

}  // namespace

void CSprite::DrawVector(int32_t frame, float xOrigin, float yOrigin, float x, float y, float xscale, float yscale,
                         float angle, int32_t colour, float alpha) {
    // The check for an empty frame list also guards the remainder below against a division by
    // zero.
    if (!m_pVector || m_pVector->items.empty() || m_pVector->frames.empty()) return;
    const VectorData& data = *m_pVector;
    CRenderStateCache& rs = g_RenderStateCache;
    // Clips and fills change these states as they go, so the caller's values are kept here and put
    // back at the end.
    const uint32_t savedU = rs.GetSamplerState(0, SS_ADDRESSU), savedV = rs.GetSamplerState(0, SS_ADDRESSV);
    const uint32_t savedRef = rs.GetRenderState(RS_STENCILREF), savedEnable = rs.GetRenderState(RS_STENCILENABLE);
    const uint32_t savedFunc = rs.GetRenderState(RS_STENCILFUNC), savedPass = rs.GetRenderState(RS_STENCILPASS);
    const uint32_t savedWrite = rs.GetRenderState(RS_COLOURWRITE), savedZ = rs.GetRenderState(RS_ZWRITE);

    const int32_t frames = int32_t(data.frames.size());
    // The frame number wraps both ways. With 5 frames, 7 gives 2, and -1 leaves the remainder -1,
    // which becomes 4.
    int32_t f = frame % frames;
    if (f < 0) f += frames;
    FrameContext ctx;
    ctx.drawColour = Colour_ToARGB(colour, alpha);
    ctx.outerColour = ctx.drawColour & 0x00FFFFFFu;
    ctx.z = D3D_GetDepth();
    // Origin (in vector units), scale into pixels, rotation, then the place.
    const double a = double(angle) * DEG;
    const float cs = float(std::cos(a)), sn = float(std::sin(a));
    // The origin is given in pixels but is taken off while points are still in vector units, hence
    // the division. The scale below multiplies it back: an origin of 10 ends up as -10 * xscale.
    const Affine origin{1, 0, -xOrigin / VECTOR_UNIT, 0, 1, -yOrigin / VECTOR_UNIT};
    const Affine scale{VECTOR_UNIT * xscale, 0, 0, 0, VECTOR_UNIT * yscale, 0};
    // Row-vector rotation about z: x' = x cos + y sin, y' = -x sin + y cos.
    const Affine rotate{cs, sn, 0, -sn, cs, 0};
    const Affine place{1, 0, x, 0, 1, y};
    // The order is essential: the origin has to be at zero before scaling and rotating, or the
    // sprite would turn about the wrong point, and the position comes last so that it is neither
    // scaled nor rotated.
    ctx.frame = origin.Then(scale).Then(rotate).Then(place);

    const bool antiAlias = g_VectorAntiAlias;
    float fringeScale = 1.0f;
    // The clips in force, as pointers into the frame's placements, which do not change during the
    // draw. Its size is the stencil count a visible pixel must have.
    std::vector<const VectorPlacement*> clips;
    // A clip shape goes into the stencil only: incremented where it covers
    // (or decremented when it is taken away), no colour and no depth.
    auto stencilPass = [&](const VectorPlacement& p, uint32_t op) {
        rs.SetRenderState(RS_STENCILENABLE, 1);
        rs.SetRenderState(RS_STENCILFUNC, CMP_ALWAYS);
        rs.SetRenderState(RS_STENCILPASS, op);
        rs.SetRenderState(RS_COLOURWRITE, 0);
        rs.SetRenderState(RS_ZWRITE, 0);
        // Drawn without anti-aliasing, since fringe triangles would be counted in the stencil too
        // and widen the clip.
        DrawPlacement(data, p, ctx, false, &fringeScale);
    };
    // Later shapes draw where every active clip covers.
    auto limitByClips = [&]() {
        // With two clips active only pixels counted twice pass. This relies on the stencil holding
        // 0 where the sprite is drawn before the first clip.
        rs.SetRenderState(RS_STENCILREF, uint32_t(clips.size()));
        rs.SetRenderState(RS_STENCILFUNC, CMP_EQUAL);
        rs.SetRenderState(RS_STENCILPASS, STENCIL_KEEP);
        rs.SetRenderState(RS_COLOURWRITE, savedWrite);
        rs.SetRenderState(RS_ZWRITE, savedZ);
    };
    for (const VectorPlacement& p : data.frames[size_t(f)].placements) {
        bool removed = false;
        for (size_t i = 0; i < clips.size();) {
            // A clip still covers the placement at its own clipDepth: one with clipDepth 5 limits
            // depth 5 and is taken away at depth 6.
            if (clips[i]->clipDepth < p.depth) {
                // Drawing the same shape with the same transform touches the same pixels, so the
                // decrement undoes exactly what its increment added.
                stencilPass(*clips[i], STENCIL_DECR);
                clips.erase(clips.begin() + std::ptrdiff_t(i));
                removed = true;
            } else {
                ++i;
            }
        }
        // Needed even when the last clip has gone, because stencilPass left colour and depth
        // writes off.
        if (removed) limitByClips();
        if (p.clipDepth > 0) {
            // Added before limitByClips runs, so that the reference count includes this clip. The
            // placement itself is never visible.
            clips.push_back(&p);
            stencilPass(p, STENCIL_INCR);
            limitByClips();
            continue;
        }
        if (clips.empty()) rs.SetRenderState(RS_STENCILENABLE, 0);
        DrawPlacement(data, p, ctx, antiAlias, &fringeScale);
    }
    // Clips that reach the end of the frame are taken out too, so the counts do not leak into the
    // next sprite drawn.
    for (const VectorPlacement* c : clips) stencilPass(*c, STENCIL_DECR);
    rs.SetSamplerState(0, SS_ADDRESSU, savedU);
    rs.SetSamplerState(0, SS_ADDRESSV, savedV);
    rs.SetRenderState(RS_STENCILREF, savedRef);
    rs.SetRenderState(RS_STENCILENABLE, savedEnable);
    rs.SetRenderState(RS_STENCILFUNC, savedFunc);
    rs.SetRenderState(RS_STENCILPASS, savedPass);
    rs.SetRenderState(RS_COLOURWRITE, savedWrite);
    rs.SetRenderState(RS_ZWRITE, savedZ);
}

void CSprite::DrawVectorTiled(int32_t frame, float x, float y, float xscale, float yscale, bool, bool,
                              float areaLeft, float areaTop, float areaWidth, float areaHeight, int32_t colour,
                              float alpha) {
    // A zero scale gives tiles without size, which could never fill the area.
    if (xscale == 0 || yscale == 0) return;
    const float tw = std::fabs(xscale) * float(m_width), th = std::fabs(yscale) * float(m_height);
    if (!(tw > 0) || !(th > 0)) return;
    float ox = float(m_xOrigin) * xscale, oy = float(m_yOrigin) * yscale;
    // ox is the distance from a tile's left edge to its draw position. A mirrored tile extends to
    // the left of that position: with width 32, origin 0 and xscale -1 it is 0 + 32 = 32.
    if (xscale < 0) ox += tw;
    if (yscale < 0) oy += th;
    const float offX = Sprite_WrapOffset(x - areaLeft - ox, tw), offY = Sprite_WrapOffset(y - areaTop - oy, th);
    float startX = ox + areaLeft + offX, startY = oy + areaTop + offY;
    // A positive offset would leave a gap at the area's near edge, so the first tile starts one
    // tile earlier.
    if (offX > 0) startX -= tw;
    if (offY > 0) startY -= th;
    // The columns and rows that cover the area; a count the area cannot need is refused.
    const double cols = std::ceil(double(areaWidth) / tw) + 1, rows = std::ceil(double(areaHeight) / th) + 1;
    // An area 100 wide with tiles of 32 takes ceil(3.125) + 1 = 5 columns, the extra one making up
    // for the early start. The negated test also turns away NaN.
    if (!(cols >= 0 && rows >= 0) || cols * rows > 1e6) return;
    // Row by row, each tile is a complete unrotated DrawVector with its own clips and its own
    // saving of states.
    for (int64_t j = 0; j < int64_t(rows); ++j)
        for (int64_t i = 0; i < int64_t(cols); ++i)
            DrawVector(frame, float(m_xOrigin), float(m_yOrigin), startX + float(i) * tw, startY + float(j) * th,
                       xscale, yscale, 0, colour, alpha);
}
