// The graphics built-ins: screen capture, drawing state, colours, 2D primitives,
// textures and text. Argument conversion and messages here, the work in the
// graphics modules.
#include <cmath>
#include <cstring>

#include "Files/Background/Background_Main.h"
#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Text.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Graphics_Pixels.h"
#include "Files/Graphics_API/Graphics_RenderState.h"
#include "Files/Graphics_API/Graphics_Textures.h"
#include "Files/Graphics_API/Graphics_Window.h"
#include "Files/Graphics_API/Image_Codecs.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Path/Path_Class.h"
#include "Files/Path/Path_Main.h"
#include "Files/Run/Run_State.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Platform/MemoryManager.h"

namespace {

using fnarg::TextArg;

using V = Value;
using I = CInstance;

// Numeric arguments are read as the real they hold.
double Real(V* a, int i) { return a[i].Kind() == VALUE_REAL ? a[i].real : Value_ToReal(&a[i]); }
// Narrows to float for the drawing calls. Whole numbers stay exact up to 16777216; 16777217 comes
// out as 16777216.
float F(V* a, int i) { return float(Real(a, i)); }
// Round, Trunc and Floor are not interchangeable: for -1.5 Trunc gives -1 and Floor gives -2.
// Swapping the helper in a built-in changes what games get for fractional arguments.
int32_t Round(V* a, int i) { return Common_RoundToInt32(Real(a, i)); }
int32_t Trunc(V* a, int i) { return Common_TruncToInt32(Real(a, i)); }
// The value is narrowed to float before the floor, so 2.99999999 first becomes 3.0f and yields 3,
// where flooring the double would yield 2.
int32_t Floor(V* a, int i) { return Common_TruncToInt32(std::floor(float(Real(a, i)))); }
// Exactly 0.5 counts as true. Negative numbers and NaN count as false, so -1 does not mean yes
// here.
bool Flag(V* a, int i) { return Real(a, i) >= 0.5; }
void Result(V* r, double d) { Value_SetReal(r, d); }

// ---- screen capture -------------------------------------------------------

// Reads the back-buffer rectangle and writes it as an opaque PNG. A screen that could not be read
// or a file that could not be written is said in the log: the game goes on without it.
void SaveScreen(const char* name, int32_t x, int32_t y, int32_t w, int32_t h) {
    // The first two arguments are the far corner, made from the origin and the size. The size is
    // also passed by address, so the steps below must use w and h as they stand after this call.
    uint32_t* pixels = GR_Screen_ReadPixels(x + w, y + h, x, y, &w, &h);
    if (!pixels) {
        LogConsole.Output("The screen could not be saved to %s: its pixels could not be read\n", name);
        return;
    }
    // Both conversions work in place on the captured buffer and have to be done before the file is
    // written, or the PNG would get the raw channel order and alpha.
    Graphics_SwapRedBlue(pixels, w, h);
    Graphics_SetOpaque(pixels, w, h);
    if (!write_png_file(name, pixels, w, h))
        LogConsole.Output("The screen could not be saved to %s: the file could not be written\n", name);
    // The buffer belongs to this function once the read succeeds, and it is released whether or
    // not the file was written. The earlier return has nothing to free.
    MemoryManager_Free(pixels);
}

// Numbers are not turned into text: a non-string gives null, and callers report that like an empty
// name. The pointer is borrowed from the argument, so it must not be freed or kept.
const char* FileName(V* a, int i) { return a[i].Kind() == VALUE_STRING ? a[i].str : nullptr; }

void F_ScreenSave(V*, I*, I*, int, V* a) {
    const char* name = FileName(a, 0);
    if (!name || !*name) {
        Error_ShowAction("Trying to save screen to empty image file name.", false);
        return;
    }
    int32_t w = 0, h = 0;
    // The whole back buffer is the rectangle, so no clipping is needed, unlike in the partial
    // form.
    GR_D3D_GetBackBufferSize(w, h);
    SaveScreen(name, 0, 0, w, h);
}

void F_ScreenSavePart(V*, I*, I*, int, V* a) {
    const char* name = FileName(a, 0);
    if (!name || !*name) {
        Error_ShowAction("Trying to save screen to empty image file name.", false);
        return;
    }
    int32_t x = Round(a, 1), y = Round(a, 2), w = Round(a, 3), h = Round(a, 4);
    // Moving the left edge to 0 takes the same amount off the width, so the right edge stays put:
    // x = -10 with w = 100 becomes x = 0 with w = 90. The top edge works the same way.
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    int32_t bw = 0, bh = 0;
    GR_D3D_GetBackBufferSize(bw, bh);
    // This comes after the left and top clipping because it depends on the corrected origin. On a
    // 640 pixel wide buffer, x = 600 with w = 100 leaves 40, and x = 700 leaves -60.
    w = std::min(w, bw - x);
    h = std::min(h, bh - y);
    // A rectangle that is empty or lies wholly outside the screen writes no file and reports
    // nothing.
    if (w < 1 || h < 1) return;
    SaveScreen(name, x, y, w, h);
}

uint32_t ScreenPixelAt(V* a) {
    int32_t x = 0, y = 0;
    // The game passes room coordinates. They are translated through the view currently being
    // drawn, so the same arguments can name different screen pixels in different views.
    Window_RoomToWindow(g_RunState.viewCurrent, F(a, 0), F(a, 1), x, y);
    return GR_D3D_GetScreenPixel(x, y);
}
// Only the low 24 bits are returned, so 0xFF102030 becomes 0x102030.
void F_DrawGetpixel(V* r, I*, I*, int, V* a) { Result(r, ScreenPixelAt(a) & 0xFFFFFF); }
// The full 32-bit word is returned. It is unsigned and a double holds it exactly, so a set top
// byte does not make the result negative.
void F_DrawGetpixelExt(V* r, I*, I*, int, V* a) { Result(r, ScreenPixelAt(a)); }

// ---- drawing state --------------------------------------------------------

void F_DrawSetColour(V*, I*, I*, int, V* a) { Draw_SetColour(Trunc(a, 0)); }
void F_DrawSetAlpha(V*, I*, I*, int, V* a) { Draw_SetAlpha(F(a, 0)); }
// The mask drops whatever the drawing state keeps above the 24 colour bits, so game code gets a
// plain colour number.
void F_DrawGetColour(V* r, I*, I*, int, V*) { Result(r, Draw_GetColour() & 0xFFFFFF); }
void F_DrawGetAlpha(V* r, I*, I*, int, V*) { Result(r, Draw_GetAlpha()); }
void F_DrawSetBlendMode(V*, I*, I*, int, V* a) { GR_D3D_SetBlendMode(Round(a, 0)); }
void F_DrawSetBlendModeExt(V*, I*, I*, int, V* a) { GR_D3D_SetBlendModeExt(uint32_t(Round(a, 0)), uint32_t(Round(a, 1))); }
void F_DrawSetColourWriteEnable(V*, I*, I*, int, V* a) {
    // The comparison is strict: exactly 0.5 switches a channel off here, while Flag would count it
    // as on. The alpha test switch below follows the same rule.
    GR_D3D_SetColourWriteEnable(Real(a, 0) > 0.5, Real(a, 1) > 0.5, Real(a, 2) > 0.5, Real(a, 3) > 0.5);
}
void F_DrawSetAlphaTest(V*, I*, I*, int, V* a) { GR_D3D_SetAlphaTest(Real(a, 0) > 0.5); }
void F_DrawSetAlphaTestRef(V*, I*, I*, int, V* a) { GR_D3D_SetAlphaTestRef(uint32_t(Round(a, 0))); }
void F_DrawGetAlphaTest(V* r, I*, I*, int, V*) { Result(r, GR_D3D_GetAlphaTest() ? 1 : 0); }
void F_DrawGetAlphaTestRef(V* r, I*, I*, int, V*) { Result(r, GR_D3D_GetAlphaTestRef()); }

// ---- colours --------------------------------------------------------------

void F_MakeColour(V* r, I*, I*, int, V* a) {
    // Red is the lowest byte, green the next and blue the third: 255, 128, 0 gives 128 * 256 + 255
    // = 33023. Components are truncated but not limited to 255, so a red of 256 gives the same
    // number as a green of 1. The sum is made in 64 bits, which keeps large shifted parts from
    // overflowing.
    Result(r, double((int64_t(Trunc(a, 2)) << 16) + (int64_t(Trunc(a, 1)) << 8) + Trunc(a, 0)));
}
void F_MakeColourHSV(V* r, I*, I*, int, V* a) {
    uint8_t hsv[3];
    Colour_SetHSV(hsv, Round(a, 0), Round(a, 1), Round(a, 2));
    // The cast to uint32_t before the conversion to double keeps a value with its top bit set from
    // reaching the game as a negative number.
    Result(r, double(uint32_t(Colour_HSVToValue(hsv))));
}
void F_ColourGetRed(V* r, I*, I*, int, V* a) { Result(r, Round(a, 0) & 255); }
// Green is taken by division, not by a shift: 33023 / 256 is 128, and the mask keeps 128. For
// negative colours the division rounds toward zero, so -1 gives green 0, although its red is 255.
void F_ColourGetGreen(V* r, I*, I*, int, V* a) { Result(r, (Round(a, 0) / 256) & 255); }
// For 33023 the division by 65536 gives 0, so blue is 0. As with green, small negative colours
// give 0 because the quotient rounds toward zero.
void F_ColourGetBlue(V* r, I*, I*, int, V* a) { Result(r, (Round(a, 0) / 65536) & 255); }
// The template argument picks one byte of the converted triple. The registration uses 0 for hue, 1
// for saturation and 2 for value, and the order must match what Colour_ValueToHSV writes.
template <int byte>
void F_ColourGetHSV(V* r, I*, I*, int, V* a) {
    uint8_t hsv[3];
    Colour_ValueToHSV(Round(a, 0), hsv);
    // The component is a byte, so the answer lies between 0 and 255 and not in degrees or percent.
    Result(r, hsv[byte]);
}
void F_MergeColour(V* r, I*, I*, int, V* a) {
    // The third argument is the blend amount and stays a float, while both colours are rounded to
    // integers. The unsigned cast serves the same purpose as in the HSV conversion.
    Result(r, double(uint32_t(Colour_Merge(Round(a, 0), Round(a, 1), F(a, 2)))));
}

// ---- primitives -----------------------------------------------------------

void F_DrawClear(V*, I*, I*, int, V* a) { Draw_Clear(uint32_t(Round(a, 0)) | 0xFF000000u); }
// Unlike draw_clear, no opaque top byte is forced into the colour; the alpha travels as its own
// argument.
void F_DrawClearAlpha(V*, I*, I*, int, V* a) { Draw_ClearAlpha(uint32_t(Round(a, 0)), F(a, 1)); }
void F_DrawPoint(V*, I*, I*, int, V* a) { Draw_Point(F(a, 0), F(a, 1)); }
// The colour is truncated here, as in draw_set_colour, while the line, rectangle and other shape
// built-ins round theirs.
void F_DrawPointColour(V*, I*, I*, int, V* a) { Draw_PointColour(F(a, 0), F(a, 1), Trunc(a, 2)); }
void F_DrawLine(V*, I*, I*, int, V* a) { Draw_Line(F(a, 0), F(a, 1), F(a, 2), F(a, 3)); }
void F_DrawLineColour(V*, I*, I*, int, V* a) {
    Draw_LineColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), Round(a, 4), Round(a, 5));
}
void F_DrawLineWidth(V*, I*, I*, int, V* a) { Draw_LineWidth(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
void F_DrawLineWidthColour(V*, I*, I*, int, V* a) {
    Draw_LineWidthColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), Round(a, 5), Round(a, 6));
}
void F_DrawRectangle(V*, I*, I*, int, V* a) { Draw_Rectangle(F(a, 0), F(a, 1), F(a, 2), F(a, 3), Flag(a, 4)); }
void F_DrawRectangleColour(V*, I*, I*, int, V* a) {
    Draw_RectangleColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), Round(a, 4), Round(a, 5), Round(a, 6), Round(a, 7),
                         Flag(a, 8));
}
// The short form supplies 10 by 10 for the corner size, which the extended form reads from
// arguments 4 and 5. That is why the flag is argument 4 here and argument 6 there.
void F_DrawRoundRect(V*, I*, I*, int, V* a) { Draw_RoundRect(F(a, 0), F(a, 1), F(a, 2), F(a, 3), 10, 10, Flag(a, 4)); }
void F_DrawRoundRectExt(V*, I*, I*, int, V* a) {
    Draw_RoundRect(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Flag(a, 6));
}
void F_DrawRoundRectColour(V*, I*, I*, int, V* a) {
    // Same fixed corner size as the plain form. The two colours sit at 4 and 5 here and move to 6
    // and 7 in the extended form, with the flag behind them.
    Draw_RoundRectColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), 10, 10, Round(a, 4), Round(a, 5), Flag(a, 6));
}
void F_DrawRoundRectColourExt(V*, I*, I*, int, V* a) {
    Draw_RoundRectColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Round(a, 6), Round(a, 7), Flag(a, 8));
}
void F_DrawTriangle(V*, I*, I*, int, V* a) {
    Draw_Triangle(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Flag(a, 6));
}
void F_DrawTriangleColour(V*, I*, I*, int, V* a) {
    Draw_TriangleColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Round(a, 6), Round(a, 7), Round(a, 8),
                        Flag(a, 9));
}
void F_DrawCircle(V*, I*, I*, int, V* a) { Draw_Circle(F(a, 0), F(a, 1), F(a, 2), Flag(a, 3)); }
void F_DrawCircleColour(V*, I*, I*, int, V* a) {
    Draw_CircleColour(F(a, 0), F(a, 1), F(a, 2), Round(a, 3), Round(a, 4), Flag(a, 5));
}
void F_DrawEllipse(V*, I*, I*, int, V* a) { Draw_Ellipse(F(a, 0), F(a, 1), F(a, 2), F(a, 3), Flag(a, 4)); }
void F_DrawEllipseColour(V*, I*, I*, int, V* a) {
    Draw_EllipseColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), Round(a, 4), Round(a, 5), Flag(a, 6));
}
void F_DrawArrow(V*, I*, I*, int, V* a) { Draw_Arrow(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4)); }
void F_DrawButton(V*, I*, I*, int, V* a) { Draw_Button(F(a, 0), F(a, 1), F(a, 2), F(a, 3), Flag(a, 4)); }
void F_DrawHealthbar(V*, I*, I*, int, V* a) {
    // Both end colours are read once up front because they are used twice: as themselves and to
    // make the colour between them.
    const int32_t minimum = Round(a, 6), maximum = Round(a, 7);
    // The game names only the two end colours. The third one the drawing call wants is their merge
    // at 0.5, placed between the minimum and the maximum.
    Draw_Healthbar(F(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), Round(a, 5), minimum,
                   Colour_Merge(minimum, maximum, 0.5f), maximum, Round(a, 8), Flag(a, 9), Flag(a, 10));
}
void F_DrawSetCirclePrecision(V*, I*, I*, int, V* a) { Draw_SetCirclePrecision(Round(a, 0)); }
void F_DrawPath(V*, I*, I*, int, V* a) {
    const int32_t index = Round(a, 0);
    // The check has to come first because the result of Path_Get is used below without a null
    // test.
    if (!Path_Exists(index)) {
        Error_ShowAction("Trying to drawn non-existing path.", false);
        return;
    }
    // With the fourth argument set, arguments 1 and 2 are ignored and the path gets 0, 0 and true.
    // Otherwise they are passed on as the position.
    if (Flag(a, 3)) Path_Get(index)->Draw(0, 0, true);
    else Path_Get(index)->Draw(F(a, 1), F(a, 2), false);
}
// The -1 fills the place where the textured form passes its texture argument.
void F_DrawPrimitiveBegin(V*, I*, I*, int, V* a) { Draw_PrimitiveBegin(Round(a, 0), -1); }
// The texture argument is read by Code_GetArgPointer because the texture getters of this module
// answer with pointer values, not reals. It goes on as read, without the float step of TextureArg.
void F_DrawPrimitiveBeginTexture(V*, I*, I*, int, V* a) {
    Draw_PrimitiveBegin(Round(a, 0), Code_GetArgPointer(a, 1));
}
void F_DrawPrimitiveEnd(V*, I*, I*, int, V*) { Draw_PrimitiveEnd(); }
void F_DrawVertex(V*, I*, I*, int, V* a) { Draw_Vertex(F(a, 0), F(a, 1)); }
void F_DrawVertexColour(V*, I*, I*, int, V* a) { Draw_VertexColour(F(a, 0), F(a, 1), Round(a, 2), F(a, 3)); }
void F_DrawVertexTexture(V*, I*, I*, int, V* a) { Draw_VertexTexture(F(a, 0), F(a, 1), F(a, 2), F(a, 3)); }
void F_DrawVertexTextureColour(V*, I*, I*, int, V* a) {
    Draw_VertexTextureColour(F(a, 0), F(a, 1), F(a, 2), F(a, 3), Round(a, 4), F(a, 5));
}

// ---- textures -------------------------------------------------------------

// A texture argument: its integer or pointer word, floored through f32.
int32_t TextureArg(V* a, int i) {
    const int32_t word = Code_GetArgPointer(a, i);
    // The word is already whole, so the floor does not change it; the passage through float can.
    // Values up to 16777216 survive exactly, larger ones only when a float can hold them.
    return Common_TruncToInt32(std::floor(float(word)));
}
void F_TextureExists(V* r, I*, I*, int, V* a) { Result(r, Texture_Exists(TextureArg(a, 0)) ? 1 : 0); }
void F_TextureGetWidth(V* r, I*, I*, int, V* a) { Result(r, Texture_GetUVWidth(TextureArg(a, 0))); }
void F_TextureGetHeight(V* r, I*, I*, int, V* a) { Result(r, Texture_GetUVHeight(TextureArg(a, 0))); }
void F_TexturePreload(V*, I*, I*, int, V* a) { Texture_Preload(TextureArg(a, 0)); }
void F_TextureSetPriority(V*, I*, I*, int, V* a) { Texture_SetPriority(TextureArg(a, 0), uint32_t(Floor(a, 1))); }
void F_TextureSetInterpolation(V*, I*, I*, int, V* a) { GR_D3D_SetInterpolation(Flag(a, 0)); }
// The extended forms of interpolation and repeat name one texture stage in the first argument, so
// the flag moves to the second; the plain forms pass no stage.
void F_TextureSetInterpolationExt(V*, I*, I*, int, V* a) {
    GR_D3D_SetInterpolationStage(uint32_t(Floor(a, 0)), Flag(a, 1));
}
void F_TextureSetRepeat(V*, I*, I*, int, V* a) { GR_D3D_SetRepeat(Flag(a, 0)); }
void F_TextureSetRepeatExt(V*, I*, I*, int, V* a) { GR_D3D_SetRepeatStage(uint32_t(Floor(a, 0)), Flag(a, 1)); }
void F_TextureSetBlending(V*, I*, I*, int, V* a) { GR_D3D_SetTextureBlending(Flag(a, 0)); }

void SetPointer(V* r, int64_t value) {
    // The old content is released before the kind changes, because afterwards nothing would tell
    // that the value still held something to free.
    Value_Free(r);
    r->kind = VALUE_PTR;
    r->ptr = intptr_t(value);
}
// The texture of a font: a page-entry handle or a texture id; null when missing.
bool FontTexture(V* a, int64_t& texture) {
    // The index is floored, so a font argument of 2.7 means font 2.
    CFontTW* font = Font_Get(Floor(a, 0));
    if (!font) {
        Error_ShowAction("trying to get texture from non-existing font", false);
        return false;
    }
    // The texture is written only on success. Callers must look at the returned flag, since on
    // failure their starting value of -1 is left in place.
    texture = font->GetTexture();
    return true;
}
void F_FontGetTexture(V* r, I*, I*, int, V* a) {
    int64_t texture = -1;
    // For a missing font the result is not written here at all, so no -1 pointer is handed out
    // after the error.
    if (FontTexture(a, texture)) SetPointer(r, texture);
}
void F_FontGetUVs(V* r, I*, I*, int, V* a) {
    int64_t texture = -1;
    if (!FontTexture(a, texture)) return;
    // The font's texture may be a page-entry handle or a plain texture id. If no entry is found,
    // the coordinates span the full texture, 0, 0 to 1, 1.
    TexturePageEntry* entry = TexturePage_FromHandle(texture);
    if (!entry) {
        Value_SetRealArray(r, 4, 0.0, 0.0, 1.0, 1.0);
        return;
    }
    DeviceTexture* page = Texture_GetDeviceTexture(entry->texture);
    const float w = page ? float(page->gpu.width) : 0.0f, h = page ? float(page->gpu.height) : 0.0f;
    // A missing page was given the size 0 above, so one test covers both cases and keeps the
    // reciprocals below from dividing by zero.
    if (w <= 0.0f || h <= 0.0f) {
        Value_SetRealArray(r, 4, 0.0, 0.0, 1.0, 1.0);
        return;
    }
    // The pixel rectangle is scaled by the reciprocal page size. On a 1024 by 512 page, an entry
    // at 256, 128 with target size 128 by 64 gives 0.25, 0.25, 0.375, 0.375.
    const float iw = 1.0f / w, ih = 1.0f / h;
    Value_SetRealArray(r, 4, double(entry->sourceX * iw), double(entry->sourceY * ih),
                       double((entry->sourceX + entry->targetWidth) * iw),
                       double((entry->sourceY + entry->targetHeight) * ih));
}

// The four texture coordinates of a page entry on its page: [left, top,
// right, bottom] as fractions of the page. False when the page has no size.
bool PageUVs(const TexturePageEntry* entry, double uv[4]) {
    DeviceTexture* page = Texture_GetDeviceTexture(entry->texture);
    const float w = page ? float(page->gpu.width) : 0.0f, h = page ? float(page->gpu.height) : 0.0f;
    // On false the caller's array has not been touched, so it must not be read; the callers put in
    // 0, 0, 1, 1 instead.
    if (w <= 0.0f || h <= 0.0f) return false;
    const float iw = 1.0f / w, ih = 1.0f / h;
    uv[0] = double(entry->sourceX * iw);
    uv[1] = double(entry->sourceY * ih);
    // The far edges use the target size, not the source size. On a 2048 by 2048 page, an entry at
    // 512, 1024 with target size 256 by 256 gives 0.25, 0.5, 0.375, 0.625.
    uv[2] = double((entry->sourceX + entry->targetWidth) * iw);
    uv[3] = double((entry->sourceY + entry->targetHeight) * ih);
    return true;
}

// The sprite and frame of sprite_get_texture/uvs: a negative frame is the
// calling instance's image_index. Null (reported) for a missing sprite.
CSprite* SpriteAndFrame(I* self, V* a, int32_t& frame, bool floored) {
    // The caller chooses the rounding: sprite_get_texture rounds and sprite_get_uvs floors. A
    // frame of -0.4 therefore becomes 0 for the texture, but -1 for the coordinates, which selects
    // the instance's own frame.
    const int32_t index = floored ? Floor(a, 0) : Round(a, 0);
    frame = floored ? Floor(a, 1) : Round(a, 1);
    CSprite* sprite = Sprite_Exists(index) ? Sprite_Get(index) : nullptr;
    if (!sprite) {
        Error_ShowAction("Trying to get texture from non-existing sprite.", false);
        return nullptr;
    }
    // An image_index of 2.9 means frame 2. Without a calling instance the first frame is used. A
    // frame beyond the end is not wrapped here but handed to GetTPE as it is.
    if (frame < 0) frame = self ? Common_TruncToInt32(std::floor(self->m_imageIndex)) : 0;
    return sprite;
}
void F_SpriteGetTexture(V* r, I* self, I*, int, V* a) {
    int32_t frame = 0;
    CSprite* sprite = SpriteAndFrame(self, a, frame, false);
    if (!sprite) return;
    // Vector and skeleton sprites are turned away before GetTPE is asked; they answer the real -1
    // along with the error.
    if (sprite->m_kind == SPRITE_KIND_VECTOR || sprite->m_kind == SPRITE_KIND_SKELETON) {
        Result(r, -1);
        Error_ShowAction(sprite->m_kind == SPRITE_KIND_VECTOR ? "sprite_get_texture: not supported for vector sprites"
                                                              : "sprite_get_texture: not supported for skeleton based sprites",
                         false);
        return;
    }
    TexturePageEntry* entry = sprite->GetTPE(frame);
    // A frame without a page entry gives a pointer value holding -1, so the result kind is the
    // same as for a real handle.
    SetPointer(r, entry ? TexturePage_GetHandle(entry) : -1);
}
void F_SpriteGetUVs(V* r, I* self, I*, int, V* a) {
    int32_t frame = 0;
    CSprite* sprite = SpriteAndFrame(self, a, frame, true);
    if (!sprite) return;
    // The test admits bitmap sprites only, so skeleton sprites also end here and get the message
    // about vector sprites. The result is not written.
    if (sprite->m_kind != SPRITE_KIND_BITMAP) {
        Error_ShowAction("sprite_get_uvs: not supported for vector sprites", false);
        return;
    }
    const TexturePageEntry* entry = sprite->GetTPE(frame);
    double uv[4];
    // The null test must stand first, because PageUVs reads the entry straight away. The fallback
    // describes a full page: corners 0, 0 to 1, 1, no offset and a scale of 1 both ways.
    if (!entry || !PageUVs(entry, uv)) {
        Value_SetRealArray(r, 8, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 1.0, 1.0);
        return;
    }
    // The last four values describe the trimmed border: the offset in pixels, then the kept share
    // of the full size. A source width of 48 in a bounding width of 64 gives 0.75. A bounding size
    // of zero gives 1 instead of a division by zero.
    const double bw = entry->boundingWidth, bh = entry->boundingHeight;
    Value_SetRealArray(r, 8, uv[0], uv[1], uv[2], uv[3], double(entry->targetX), double(entry->targetY),
                       bw > 0 ? entry->sourceWidth / bw : 1.0, bh > 0 ? entry->sourceHeight / bh : 1.0);
}
// A background's texture: its page entry's handle or its own texture id.
CBackground* BackgroundArg(V* a) {
    const int32_t index = Floor(a, 0);
    // Existence is checked before the lookup, and the error is raised here, so callers only need
    // to return on null.
    CBackground* b = Background_Exists(index) ? Background_Get(index) : nullptr;
    if (!b) Error_ShowAction("Trying to get texture from non-existing background.", false);
    return b;
}
void F_BackgroundGetTexture(V* r, I*, I*, int, V* a) {
    // The page entry takes precedence; the background's own texture id is used only when it has
    // none. Both go out as pointer values.
    if (CBackground* b = BackgroundArg(a)) SetPointer(r, b->m_pTPE ? TexturePage_GetHandle(b->m_pTPE) : b->m_texture);
}
void F_BackgroundGetUVs(V* r, I*, I*, int, V* a) {
    CBackground* b = BackgroundArg(a);
    if (!b) return;
    double uv[4];
    // The full range 0, 0 to 1, 1 serves both a background without a page entry and one whose page
    // has no size.
    if (b->m_pTPE && PageUVs(b->m_pTPE, uv)) Value_SetRealArray(r, 4, uv[0], uv[1], uv[2], uv[3]);
    else Value_SetRealArray(r, 4, 0.0, 0.0, 1.0, 1.0);
}

// ---- text -----------------------------------------------------------------

void F_DrawSetFont(V*, I*, I*, int, V* a) { Text_SetFont(Floor(a, 0)); }
void F_DrawSetHalign(V*, I*, I*, int, V* a) { Text_SetHAlign(Floor(a, 0)); }
void F_DrawSetValign(V*, I*, I*, int, V* a) { Text_SetVAlign(Floor(a, 0)); }
void F_StringWidth(V* r, I*, I*, int, V* a) {
    // The plain form insists on a string and answers -1 otherwise. The extended forms below have
    // no such check and take their text through TextArg.
    if (a[0].Kind() != VALUE_STRING) {
        Error_ShowAction("string_width: parameter is not a string!", false);
        Result(r, -1);
        return;
    }
    // A string value may carry a null pointer, which is measured as empty text. The two -1 values
    // stand in for the separation and width that the extended form takes from the game.
    Result(r, Text_StringWidth(a[0].str ? a[0].str : "", -1, -1));
}
void F_StringHeight(V* r, I*, I*, int, V* a) {
    if (a[0].Kind() != VALUE_STRING) {
        Error_ShowAction("string_height: parameter is not a string!", false);
        Result(r, -1);
        return;
    }
    Result(r, Text_StringHeight(a[0].str ? a[0].str : "", -1, -1));
}
void F_StringWidthExt(V* r, I*, I*, int, V* a) {
    // The TextArg is a named local so that the text it provides stays valid until the measuring
    // call has returned.
    TextArg text(&a[0]);
    Result(r, Text_StringWidth(text.Get(), Round(a, 1), Round(a, 2)));
}
void F_StringHeightExt(V* r, I*, I*, int, V* a) {
    TextArg text(&a[0]);
    Result(r, Text_StringHeight(text.Get(), Round(a, 1), Round(a, 2)));
}
// The draw_text family: position, text, then the optional separation and
// width, scales and angle, four corner colours and alpha.
uint32_t Colour(V* a, int i) { return static_cast<uint32_t>(Round(a, i)); }
void F_DrawText(V*, I*, I*, int, V* a) {
    TextArg text(&a[2]);
    Text_Draw(F(a, 0), F(a, 1), text.Get(), -1, -1);
}
void F_DrawTextExt(V*, I*, I*, int, V* a) {
    TextArg text(&a[2]);
    Text_Draw(F(a, 0), F(a, 1), text.Get(), Round(a, 3), Round(a, 4));
}
void F_DrawTextTransformed(V*, I*, I*, int, V* a) {
    TextArg text(&a[2]);
    // Without separation and width, which are passed as -1, the scales follow the text directly at
    // 3 and 4, with the angle at 5.
    Text_DrawTransformed(F(a, 0), F(a, 1), text.Get(), -1, -1, F(a, 3), F(a, 4), F(a, 5));
}
void F_DrawTextExtTransformed(V*, I*, I*, int, V* a) {
    TextArg text(&a[2]);
    // Separation and width occupy 3 and 4 here, which pushes the scales to 5 and 6 and the angle
    // to 7.
    Text_DrawTransformed(F(a, 0), F(a, 1), text.Get(), Round(a, 3), Round(a, 4), F(a, 5), F(a, 6), F(a, 7));
}
void F_DrawTextColour(V*, I*, I*, int, V* a) {
    TextArg text(&a[2]);
    // The four corner colours start right after the text, at 3 to 6, and the alpha comes last at
    // 7.
    Text_DrawColour(F(a, 0), F(a, 1), text.Get(), -1, -1, Colour(a, 3), Colour(a, 4), Colour(a, 5), Colour(a, 6),
                    F(a, 7));
}
void F_DrawTextTransformedColour(V*, I*, I*, int, V* a) {
    TextArg text(&a[2]);
    Text_DrawTransformedColour(F(a, 0), F(a, 1), text.Get(), -1, -1, F(a, 3), F(a, 4), F(a, 5), Colour(a, 6),
                               Colour(a, 7), Colour(a, 8), Colour(a, 9), F(a, 10));
}
void F_DrawTextExtColour(V*, I*, I*, int, V* a) {
    TextArg text(&a[2]);
    // Compared with the plain coloured form, separation and width move the colours and the alpha
    // up by two places.
    Text_DrawColour(F(a, 0), F(a, 1), text.Get(), Round(a, 3), Round(a, 4), Colour(a, 5), Colour(a, 6),
                    Colour(a, 7), Colour(a, 8), F(a, 9));
}
void F_DrawTextExtTransformedColour(V*, I*, I*, int, V* a) {
    TextArg text(&a[2]);
    // The longest layout: position 0 and 1, text 2, separation and width 3 and 4, scales 5 and 6,
    // angle 7, corner colours 8 to 11 and alpha 12. That makes the 13 arguments given in the
    // registration.
    Text_DrawTransformedColour(F(a, 0), F(a, 1), text.Get(), Round(a, 3), Round(a, 4), F(a, 5), F(a, 6), F(a, 7),
                               Colour(a, 8), Colour(a, 9), Colour(a, 10), Colour(a, 11), F(a, 12));
}
}  // namespace

// Entry point for compiled game code.
int32_t Colour_MakeRGB(int32_t red, int32_t green, int32_t blue) { return blue * 65536 + green * 256 + red; }

// Each row ties a function to a name and an argument count. The functions index their arguments
// without looking at the number received, so the count must be at least the highest index read
// plus one: draw_healthbar reads up to index 10 and is registered with 11. Change the two
// together. American and British spellings are separate rows for the same function, so a changed
// count belongs in both.
void InitGraphicsFunctions() {
    // screen
    Function_Register({
        Function_Row<F_ScreenSave, 1>("screen_save"),
        Function_Row<F_ScreenSavePart, 5>("screen_save_part"),
        Function_Row<F_DrawGetpixel, 2>("draw_getpixel"),
        Function_Row<F_DrawGetpixelExt, 2>("draw_getpixel_ext"),
        // drawing state
        Function_Row<F_DrawSetColour, 1>("draw_set_color"),
        Function_Row<F_DrawSetColour, 1>("draw_set_colour"),
        Function_Row<F_DrawSetAlpha, 1>("draw_set_alpha"),
        Function_Row<F_DrawGetColour, 0>("draw_get_color"),
        Function_Row<F_DrawGetColour, 0>("draw_get_colour"),
        Function_Row<F_DrawGetAlpha, 0>("draw_get_alpha"),
        Function_Row<F_DrawSetBlendMode, 1>("draw_set_blend_mode"),
        Function_Row<F_DrawSetBlendModeExt, 2>("draw_set_blend_mode_ext"),
        Function_Row<F_DrawSetColourWriteEnable, 4>("draw_set_color_write_enable"),
        Function_Row<F_DrawSetColourWriteEnable, 4>("draw_set_colour_write_enable"),
        Function_Row<F_DrawSetAlphaTest, 1>("draw_set_alpha_test"),
        Function_Row<F_DrawSetAlphaTestRef, 1>("draw_set_alpha_test_ref_value"),
        Function_Row<F_DrawGetAlphaTest, 0>("draw_get_alpha_test"),
        Function_Row<F_DrawGetAlphaTestRef, 0>("draw_get_alpha_test_ref_value"),
    });
    // colours
    Function_Register({
        Function_Row<F_MakeColour, 3>("make_color"),
        Function_Row<F_MakeColour, 3>("make_colour"),
        Function_Row<F_MakeColour, 3>("make_color_rgb"),
        Function_Row<F_MakeColour, 3>("make_colour_rgb"),
        Function_Row<F_MakeColourHSV, 3>("make_color_hsv"),
        Function_Row<F_MakeColourHSV, 3>("make_colour_hsv"),
        Function_Row<F_ColourGetRed, 1>("color_get_red"),
        Function_Row<F_ColourGetRed, 1>("colour_get_red"),
        Function_Row<F_ColourGetGreen, 1>("color_get_green"),
        Function_Row<F_ColourGetGreen, 1>("colour_get_green"),
        Function_Row<F_ColourGetBlue, 1>("color_get_blue"),
        Function_Row<F_ColourGetBlue, 1>("colour_get_blue"),
        Function_Row<F_ColourGetHSV<0>, 1>("color_get_hue"),
        Function_Row<F_ColourGetHSV<0>, 1>("colour_get_hue"),
        Function_Row<F_ColourGetHSV<1>, 1>("color_get_saturation"),
        Function_Row<F_ColourGetHSV<1>, 1>("colour_get_saturation"),
        Function_Row<F_ColourGetHSV<2>, 1>("color_get_value"),
        Function_Row<F_ColourGetHSV<2>, 1>("colour_get_value"),
        Function_Row<F_MergeColour, 3>("merge_color"),
        Function_Row<F_MergeColour, 3>("merge_colour"),
        // primitives
        Function_Row<F_DrawClear, 1>("draw_clear"),
        Function_Row<F_DrawClearAlpha, 2>("draw_clear_alpha"),
        Function_Row<F_DrawPoint, 2>("draw_point"),
        Function_Row<F_DrawLine, 4>("draw_line"),
        Function_Row<F_DrawLineWidth, 5>("draw_line_width"),
        Function_Row<F_DrawRectangle, 5>("draw_rectangle"),
        Function_Row<F_DrawRoundRect, 5>("draw_roundrect"),
        // The table gives draw_roundrect_ext five arguments; it reads seven.
        Function_Row<F_DrawRoundRectExt, 7>("draw_roundrect_ext"),
        Function_Row<F_DrawTriangle, 7>("draw_triangle"),
        Function_Row<F_DrawCircle, 4>("draw_circle"),
        Function_Row<F_DrawEllipse, 5>("draw_ellipse"),
        Function_Row<F_DrawArrow, 5>("draw_arrow"),
        Function_Row<F_DrawButton, 5>("draw_button"),
        Function_Row<F_DrawHealthbar, 11>("draw_healthbar"),
        Function_Row<F_DrawPath, 4>("draw_path"),
        Function_Row<F_DrawPointColour, 3>("draw_point_color"),
        Function_Row<F_DrawPointColour, 3>("draw_point_colour"),
        Function_Row<F_DrawLineColour, 6>("draw_line_color"),
        Function_Row<F_DrawLineColour, 6>("draw_line_colour"),
        Function_Row<F_DrawLineWidthColour, 7>("draw_line_width_color"),
        Function_Row<F_DrawLineWidthColour, 7>("draw_line_width_colour"),
        Function_Row<F_DrawRectangleColour, 9>("draw_rectangle_color"),
        Function_Row<F_DrawRectangleColour, 9>("draw_rectangle_colour"),
        Function_Row<F_DrawRoundRectColour, 7>("draw_roundrect_color"),
        Function_Row<F_DrawRoundRectColour, 7>("draw_roundrect_colour"),
        // As draw_roundrect_ext: nine arguments read.
        Function_Row<F_DrawRoundRectColourExt, 9>("draw_roundrect_color_ext"),
        Function_Row<F_DrawRoundRectColourExt, 9>("draw_roundrect_colour_ext"),
        Function_Row<F_DrawTriangleColour, 10>("draw_triangle_color"),
        Function_Row<F_DrawTriangleColour, 10>("draw_triangle_colour"),
        Function_Row<F_DrawCircleColour, 6>("draw_circle_color"),
        Function_Row<F_DrawCircleColour, 6>("draw_circle_colour"),
        Function_Row<F_DrawEllipseColour, 7>("draw_ellipse_color"),
        Function_Row<F_DrawEllipseColour, 7>("draw_ellipse_colour"),
        Function_Row<F_DrawSetCirclePrecision, 1>("draw_set_circle_precision"),
        Function_Row<F_DrawPrimitiveBegin, 1>("draw_primitive_begin"),
        Function_Row<F_DrawPrimitiveBeginTexture, 2>("draw_primitive_begin_texture"),
        Function_Row<F_DrawPrimitiveEnd, 0>("draw_primitive_end"),
        Function_Row<F_DrawVertex, 2>("draw_vertex"),
        Function_Row<F_DrawVertexColour, 4>("draw_vertex_color"),
        Function_Row<F_DrawVertexColour, 4>("draw_vertex_colour"),
        Function_Row<F_DrawVertexTexture, 4>("draw_vertex_texture"),
        Function_Row<F_DrawVertexTextureColour, 6>("draw_vertex_texture_color"),
        Function_Row<F_DrawVertexTextureColour, 6>("draw_vertex_texture_colour"),
        // textures
        Function_Row<F_SpriteGetUVs, 2>("sprite_get_uvs"),
        // The table gives background_get_uvs and font_get_uvs two arguments; each reads one.
        Function_Row<F_BackgroundGetUVs, 1>("background_get_uvs"),
        Function_Row<F_FontGetUVs, 1>("font_get_uvs"),
        Function_Row<F_SpriteGetTexture, 2>("sprite_get_texture"),
        Function_Row<F_BackgroundGetTexture, 1>("background_get_texture"),
        Function_Row<F_FontGetTexture, 1>("font_get_texture"),
        Function_Row<F_TextureExists, 1>("texture_exists"),
        Function_Row<F_TextureSetInterpolation, 1>("texture_set_interpolation"),
        Function_Row<F_TextureSetInterpolationExt, 2>("texture_set_interpolation_ext"),
        Function_Row<F_TextureSetBlending, 1>("texture_set_blending"),
        Function_Row<F_TextureSetRepeat, 1>("texture_set_repeat"),
        Function_Row<F_TextureSetRepeatExt, 2>("texture_set_repeat_ext"),
        Function_Row<F_TextureGetWidth, 1>("texture_get_width"),
        Function_Row<F_TextureGetHeight, 1>("texture_get_height"),
        Function_Row<F_TexturePreload, 1>("texture_preload"),
        Function_Row<F_TextureSetPriority, 2>("texture_set_priority"),
        // text
        Function_Row<F_DrawSetFont, 1>("draw_set_font"),
        Function_Row<F_DrawSetHalign, 1>("draw_set_halign"),
        Function_Row<F_DrawSetValign, 1>("draw_set_valign"),
        Function_Row<F_StringWidth, 1>("string_width"),
        Function_Row<F_StringHeight, 1>("string_height"),
        Function_Row<F_StringWidthExt, 3>("string_width_ext"),
        Function_Row<F_StringHeightExt, 3>("string_height_ext"),
        Function_Row<F_DrawText, 3>("draw_text"),
        Function_Row<F_DrawTextExt, 5>("draw_text_ext"),
        Function_Row<F_DrawTextTransformed, 6>("draw_text_transformed"),
        Function_Row<F_DrawTextExtTransformed, 8>("draw_text_ext_transformed"),
        Function_Row<F_DrawTextColour, 8>("draw_text_color"),
        Function_Row<F_DrawTextColour, 8>("draw_text_colour"),
        Function_Row<F_DrawTextTransformedColour, 11>("draw_text_transformed_color"),
        Function_Row<F_DrawTextTransformedColour, 11>("draw_text_transformed_colour"),
        Function_Row<F_DrawTextExtColour, 10>("draw_text_ext_color"),
        Function_Row<F_DrawTextExtColour, 10>("draw_text_ext_colour"),
        Function_Row<F_DrawTextExtTransformedColour, 13>("draw_text_ext_transformed_color"),
        Function_Row<F_DrawTextExtTransformedColour, 13>("draw_text_ext_transformed_colour"),
    });
}
