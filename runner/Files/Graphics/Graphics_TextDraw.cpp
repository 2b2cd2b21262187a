// Drawing text: the four forms of Text_Draw (alignment, separation, line
// steps) and the four ways CFontTW draws one line of glyphs. Data, built-in and
// FreeType fonts write glyph quads straight into the vertex batch; sprite fonts
// draw sprite frames.
#include <cmath>
#include <vector>

#include "Files/Font/Font_Builtin.h"
#include "Files/Font/Font_Main.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Matrix.h"
#include "Files/Graphics_API/Graphics_Profile.h"
#include "Files/Graphics_API/Graphics_VertexBatch.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

constexpr float kDegToRadText = 3.1415927410125732f / 180.0f;  // the text block's step
constexpr float kDegToRadLine = 0.01745329238474369f;         // a line's glyphs

// The built-in font's sheet: a texture of our own, checked before each use so
// that a texture table emptied by a new device is noticed.
DeviceTexture* g_pSheet = nullptr;
int32_t g_SheetId = -1;

bool SheetValid() { return g_pSheet && Texture_GetDeviceTexture(g_SheetId) == g_pSheet; }

uint32_t WithCornerId(uint32_t colour, uint32_t k) { return (colour & ~0x10001u) | (k & 1) | ((k >> 1) & 1) << 16; }

// The ARGB of the plain forms: the alpha byte truncated and clamped.
uint32_t PlainARGB(uint32_t colour, float alpha) {
    const float a = alpha * 255.0f;
    const uint32_t byte = !(a >= 0.0f) ? 0u : a > 255.0f ? 255u : static_cast<uint32_t>(a);
    return byte << 24 | (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

uint32_t Colour() { return static_cast<uint32_t>(Draw_GetColour()) & 0xFFFFFF; }

// The texture a texture font draws from: its sheet's page, or its own texture.
const TextureEntry* FontTexture(const CFontTW* f) {
    const TextureEntry* e = f->m_pTPE ? Texture_GetEntry(f->m_pTPE->texture) : Texture_GetEntry(f->m_texture);
    return e && e->texture ? e : nullptr;
}

struct Corner {
    float x, y;
};

void WriteGlyph(VertexTexColour* v, const Corner q[4], const uint32_t c[4], float u0, float v0, float u1, float v1) {
    const float z = D3D_GetDepth();
    v[0] = {q[0].x, q[0].y, z, c[0], u0, v0};
    v[1] = {q[1].x, q[1].y, z, c[1], u1, v0};
    v[2] = {q[2].x, q[2].y, z, c[2], u1, v1};
    v[3] = v[2];
    v[4] = {q[3].x, q[3].y, z, c[3], u0, v1};
    v[5] = v[0];
}

// Texture coordinates of a glyph: page pixels with the texel inset, or cache pixels.
void GlyphUV(const CFontTW* f, const FontGlyph* g, const TextureEntry* e, float uv[4]) {
    const float t = f->m_texelInset;
    if (f->m_pTPE) {
        const float sx = f->m_pTPE->sourceX + g->x, sy = f->m_pTPE->sourceY + g->y;
        uv[0] = (sx - t) * e->texelWidth;
        uv[1] = (sy - t) * e->texelHeight;
        uv[2] = (sx + g->width + t) * e->texelWidth;
        uv[3] = (sy + g->height + t) * e->texelHeight;
    } else {
        uv[0] = g->x * e->texelWidth;
        uv[1] = g->y * e->texelHeight;
        uv[2] = (g->x + g->width) * e->texelWidth;
        uv[3] = (g->y + g->height) * e->texelHeight;
    }
}

// A glyph of a cached font that found no cell has no pixels to draw.
bool Drawable(const CFontTW* f, const FontGlyph* g) { return !f->m_ppCacheSlots || g->x >= 0; }

// The horizontal offset of a line of width w by the alignment, in integers.
int32_t AlignOffset(int32_t w) {
    switch (Text_GetHAlign()) {
        case 1: return -(w / 2);
        case 2: return -w;
        default: return 0;
    }
}

// Colours of one glyph of a gradient line: t0 and t1 are its left and right
// edges as fractions of the line.
void GradientColours(uint32_t out[4], uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float t0, float t1) {
    out[0] = static_cast<uint32_t>(Colour_Merge(int32_t(c1), int32_t(c2), t0));
    out[1] = static_cast<uint32_t>(Colour_Merge(int32_t(c1), int32_t(c2), t1));
    out[2] = static_cast<uint32_t>(Colour_Merge(int32_t(c4), int32_t(c3), t1));
    out[3] = static_cast<uint32_t>(Colour_Merge(int32_t(c4), int32_t(c3), t0));
}

}  // namespace

int32_t Text_BuiltinSheetTexture() {
    if (SheetValid()) return g_SheetId;
    std::vector<uint32_t> pixels(size_t(FONT_SHEET_WIDTH) * FONT_SHEET_HEIGHT);
    Font_BuiltinSheetPixels(pixels.data());
    ImageInfo info;
    g_pSheet = GR_Texture_CreateFromPixels(pixels.data(), FONT_SHEET_WIDTH, FONT_SHEET_HEIGHT, &info, TFC_A8R8G8B8);
    g_SheetId = g_pSheet ? Texture_AddDeviceTexture(g_pSheet, FONT_SHEET_WIDTH, FONT_SHEET_HEIGHT) : -1;
    return g_SheetId;
}

void Text_ForgetBuiltinSheet() {
    if (SheetValid()) Texture_Free(g_SheetId);
    g_pSheet = nullptr;
    g_SheetId = -1;
}

// ---- One line in a font ---------------------------------------------------------------

namespace {

// The pen walk of the four line forms: every character with a glyph is handed
// to `glyph` with the pen's position and the unscaled shifts walked so far;
// then the pen moves along the line (cos, -sin) by the glyph's shift x
// `advance`. `glyph` returns false to end the line (the batch gave no vertices).
template <class Glyph>
void WalkLine(CFontTW* font, float x, float y, const uint16_t* line, float co, float s, float advance, Glyph glyph) {
    int32_t p = 0;
    for (; *line; ++line) {
        const FontGlyph* g = font->FindGlyph(*line);
        if (!g) continue;
        if (!glyph(*line, *g, x, y, p)) return;
        x += co * advance * g->shift;
        y -= s * advance * g->shift;
        p += g->shift;
    }
}

// The plain and transformed forms: glyph quads straight into the batch, or
// sprite frames; one colour. Unturned (|angle| < 0.001) the corners are the
// glyph's box; the same expressions with cos 1 and sin 0 give exactly that.
void PlainLine(CFontTW* f, float x, float y, const uint16_t* line, float xscale, float yscale, float angle,
               uint32_t colour, float alpha) {
    if (!line) return;
    const bool rotated = !(std::fabs(angle) < 0.001f);
    const float a = angle * kDegToRadLine;
    const float s = rotated ? std::sin(a) : 0.0f, co = rotated ? std::cos(a) : 1.0f;
    if (f->m_sprite >= 0) {
        CSprite* sprite = Sprite_Get(f->m_sprite);
        if (!sprite) return;
        WalkLine(f, x, y, line, co, s, xscale, [&](uint16_t ch, const FontGlyph& g, float px, float py, int32_t) {
            if (ch != 32)
                SpriteDraw(sprite, g.width, px + co * xscale * g.offset, py - s * xscale * g.offset, xscale, yscale,
                           angle, int32_t(colour), alpha);
            return true;
        });
        return;
    }
    const TextureEntry* e = FontTexture(f);
    if (!e) return;
    uint32_t c[4];
    const uint32_t argb = PlainARGB(colour, alpha);
    for (uint32_t k = 0; k < 4; ++k) c[k] = g_CornerIdEnabled ? WithCornerId(argb, k) : argb;
    const float t = f->m_texelInset;
    WalkLine(f, x, y, line, co, s, xscale, [&](uint16_t, const FontGlyph& g, float px, float py, int32_t) {
        if (!Drawable(f, &g)) return true;
        auto* v = static_cast<VertexTexColour*>(GR_Batch_AllocVerts(PR_TRIANGLELIST, &e->texture->gpu, 24, 6));
        if (!v) return false;
        const float gw = g.width * xscale, gh = g.height * yscale;
        const float X = px + co * xscale * g.offset, Y = py - s * xscale * g.offset;
        const Corner q[4] = {{X - t, Y - t},
                             {X + co * gw + t, Y - s * gw - t},
                             {X + co * gw + s * gh + t, Y - s * gw + co * gh + t},
                             {X + s * gh - t, Y + co * gh + t}};
        float uv[4];
        GlyphUV(f, &g, e, uv);
        WriteGlyph(v, q, c, uv[0], uv[1], uv[2], uv[3]);
        return true;
    });
}

// How a gradient form places and scales its glyphs: the pen offset and advance
// scale, the glyph image's scale and the angle in degrees.
struct GradientForm {
    float offsetScale, advance, xscale, yscale, angle;
};

// The coloured forms: colours 1..4 spread over the line by each glyph's place
// in it, drawn through the general quad emitters (sprite fonts: frames).
void GradientLine(CFontTW* f, float x, float y, const uint16_t* line, const GradientForm& form, uint32_t c1,
                  uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    if (!line) return;
    CSprite* sprite = f->m_sprite >= 0 ? Sprite_Get(f->m_sprite) : nullptr;
    if (f->m_sprite >= 0 ? !sprite : !FontTexture(f)) return;
    const float a = form.angle * kDegToRadLine;
    const float s = std::sin(a), co = std::cos(a);
    const int32_t width = f->TextWidth(line);
    const float W = width != 0 ? static_cast<float>(width) : 1.0f;
    WalkLine(f, x, y, line, co, s, form.advance, [&](uint16_t ch, const FontGlyph& g, float px, float py, int32_t p) {
        uint32_t c[4];
        GradientColours(c, c1, c2, c3, c4, p / W, (p + g.shift) / W);
        const float gx = px + co * g.offset * form.offsetScale, gy = py - s * g.offset * form.offsetScale;
        if (sprite) {
            if (ch != 32)
                sprite->DrawGeneral(g.width, 0, 0, float(sprite->m_width), float(sprite->m_height), gx, gy,
                                    form.xscale, form.yscale, form.angle, int32_t(c[0]), int32_t(c[1]), int32_t(c[2]),
                                    int32_t(c[3]), alpha);
        } else if (Drawable(f, &g)) {
            if (f->m_pTPE)
                TexturePage_DrawGeneral(f->m_pTPE, g.x, g.y, g.width, g.height, gx, gy, form.xscale, form.yscale, a,
                                        c[0], c[1], c[2], c[3], alpha);
            else
                Texture_DrawGeneral(f->m_texture, g.x, g.y, g.width, g.height, gx, gy, form.xscale, form.yscale, a,
                                    c[0], c[1], c[2], c[3], alpha);
        }
        return true;
    });
}

}  // namespace

void CFontTW::Draw(float x, float y, const uint16_t* line, uint32_t colour, float alpha) {
    PlainLine(this, x, y, line, m_xScale, m_yScale, 0.0f, colour, alpha);
}

void CFontTW::DrawTransformed(float x, float y, const uint16_t* line, float xscale, float yscale, float angle,
                              uint32_t colour, float alpha) {
    PlainLine(this, x, y, line, xscale, yscale, angle, colour, alpha);
}

void CFontTW::DrawColour(float x, float y, const uint16_t* line, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         float alpha) {
    // Texture fonts step by the unscaled shift; a sheet's glyphs take the
    // font's scale, a cache texture's none. Sprite fonts scale throughout.
    GradientForm form{1.0f, 1.0f, m_pTPE ? m_xScale : 1.0f, m_pTPE ? m_yScale : 1.0f, 0.0f};
    if (m_sprite >= 0) form = GradientForm{m_xScale, m_xScale, m_xScale, m_yScale, 0.0f};
    GradientLine(this, x, y, line, form, c1, c2, c3, c4, alpha);
}

void CFontTW::DrawTransformedColour(float x, float y, const uint16_t* line, float xscale, float yscale, float angle,
                                    uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    GradientLine(this, x, y, line, GradientForm{xscale, xscale, xscale, yscale, angle}, c1, c2, c3, c4, alpha);
}

// ---- Text blocks ------------------------------------------------------------------------

namespace {

// The plain and coloured forms: lines stepped down by the separation, aligned in integers.
template <class DrawLine>
void DrawBlock(float x, float y, const char* text, int32_t separation, int32_t maxWidth, DrawLine drawLine) {
    CFontTW* font = Text_ResolveFont();
    TStringList lines;
    Text_SplitLines(text, maxWidth, lines);
    if (separation < 0) separation = font->TextHeight(nullptr);
    const int32_t n = lines.Count();
    if (Text_GetVAlign() == 1) y -= static_cast<float>((int64_t(n) * separation) / 2);
    if (Text_GetVAlign() == 2) y -= static_cast<float>(int64_t(n) * separation);
    for (int32_t i = 0; i < n; ++i) {
        const uint16_t* line = lines.Line(i);
        if (!line[0]) continue;
        // Left-aligned lines are not measured: that would look every glyph up twice.
        const int32_t offset = Text_GetHAlign() == 0 ? 0 : AlignOffset(font->TextWidth(line));
        drawLine(font, x + static_cast<float>(offset), y + static_cast<float>(int64_t(i) * separation), line);
    }
}

// The transformed forms: lines stepped along the turned down direction, aligned in floating point.
template <class DrawLine>
void DrawBlockTransformed(float x, float y, const char* text, int32_t separation, int32_t maxWidth, float xscale,
                          float yscale, float angle, DrawLine drawLine) {
    CFontTW* font = Text_ResolveFont();
    TStringList lines;
    Text_SplitLines(text, maxWidth, lines);
    if (separation < 0) separation = font->TextHeight(nullptr);
    const float a = angle * kDegToRadText;
    const float s = std::sin(a), c = std::cos(a);
    const float sx = s * yscale * static_cast<float>(separation), sy = c * yscale * static_cast<float>(separation);
    const int32_t n = lines.Count();
    if (Text_GetVAlign() == 1) {
        x -= n * sx * 0.5f;
        y -= n * sy * 0.5f;
    } else if (Text_GetVAlign() == 2) {
        x -= n * sx;
        y -= n * sy;
    }
    for (int32_t i = 0; i < n; ++i) {
        const uint16_t* line = lines.Line(i);
        if (line[0]) {
            const int32_t align = Text_GetHAlign();
            const float w = align == 0 ? 0.0f : static_cast<float>(font->TextWidth(line));
            const float d = align == 1 ? -(w * xscale * 0.5f) : align == 2 ? -(w * xscale) : 0.0f;
            drawLine(font, x + d * c, y - d * s, line);
        }
        x += sx;
        y += sy;
    }
}

}  // namespace

void Text_Draw(float x, float y, const char* text, int32_t separation, int32_t maxWidth) {
    DebugOverlay_PushMarker(0xFFFF00, "Text");
    const uint32_t colour = Colour();
    const float alpha = Draw_GetAlpha();
    DrawBlock(x, y, text, separation, maxWidth, [&](CFontTW* font, float lx, float ly, const uint16_t* line) {
        font->Draw(lx, ly, line, colour, alpha);
    });
    DebugOverlay_PopMarker();
}

void Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t maxWidth, uint32_t c1,
                     uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    DrawBlock(x, y, text, separation, maxWidth, [&](CFontTW* font, float lx, float ly, const uint16_t* line) {
        font->DrawColour(lx, ly, line, c1, c2, c3, c4, alpha);
    });
}

void Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t maxWidth, float xscale,
                          float yscale, float angle) {
    DebugOverlay_PushMarker(0xFFFF00, "Text");
    const uint32_t colour = Colour();
    const float alpha = Draw_GetAlpha();
    DrawBlockTransformed(x, y, text, separation, maxWidth, xscale, yscale, angle,
                         [&](CFontTW* font, float lx, float ly, const uint16_t* line) {
                             font->DrawTransformed(lx, ly, line, xscale, yscale, angle, colour, alpha);
                         });
    DebugOverlay_PopMarker();
}

void Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t maxWidth,
                                float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha) {
    DrawBlockTransformed(x, y, text, separation, maxWidth, xscale, yscale, angle,
                         [&](CFontTW* font, float lx, float ly, const uint16_t* line) {
                             font->DrawTransformedColour(lx, ly, line, xscale, yscale, angle, c1, c2, c3, c4, alpha);
                         });
}
