// The surface built-ins: creation and release, targets, drawing a surface,
// saving it as a PNG, reading its pixels and copying between surfaces. The
// work is in the surfaces module and the read-back routines.
#include <cmath>

#include "Files/Base/Common.h"
#include "Files/Function/Function_Register.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics_API/Graphics_Pixels.h"
#include "Files/Graphics_API/Graphics_Textures.h"
#include "Files/Graphics_API/Image_Codecs.h"
#include "Files/Room/Room_Class.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Platform/MemoryManager.h"

namespace {

using V = Value;
using I = CInstance;

constexpr const char* NO_SURFACE = "Trying to use non-existing surface.";
// The largest side that surface_resize accepts; a side of exactly 8192 is allowed.
constexpr int32_t SURFACE_MAX_SIDE = 8192;

// Reads a real directly and sends other kinds through Value_ToReal, so most of these built-ins
// accept more than reals. F_SurfaceResize tests the kinds itself for that reason.
double Real(V* a, int i) { return a[i].Kind() == VALUE_REAL ? a[i].real : Value_ToReal(&a[i]); }
float F(V* a, int i) { return float(Real(a, i)); }
// Round and Trunc differ on fractions, 2.7 giving 3 and 2. Surface ids are truncated in the
// resize, target and part-drawing built-ins and rounded in the others; keep each one as it is,
// since a fractional id would otherwise name another surface.
int32_t Round(V* a, int i) { return Common_RoundToInt32(Real(a, i)); }
int32_t Trunc(V* a, int i) { return Common_TruncToInt32(Real(a, i)); }
void Result(V* r, double d) { Value_SetReal(r, d); }

// The surface of a rounded id argument; reports the missing surface.
SurfaceRecord* Existing(V* a, int i) {
    // A null return means the message has already been shown; callers just stop and must not
    // report again.
    SurfaceRecord* r = Surface_Get(Round(a, i));
    if (!r) Error_ShowAction(NO_SURFACE, false);
    return r;
}
// Reads the record without a test, so it may be called only with what Existing returned and the
// caller found not null.
DeviceTexture* TextureOf(const SurfaceRecord* r) { return Texture_GetDeviceTexture(r->texture); }

// With no current room both sides are 0, which gives the tiled drawing an empty area.
void RoomSize(float& w, float& h) {
    w = Run_Room ? float(Run_Room->m_width) : 0.0f;
    h = Run_Room ? float(Run_Room->m_height) : 0.0f;
}

// ---- records --------------------------------------------------------------

void F_SurfaceCreate(V* r, I*, I*, int, V* a) {
    // Written as "not greater than 0" so that a NaN is refused too; "less than or equal to 0"
    // would let it through.
    if (!(Real(a, 0) > 0) || !(Real(a, 1) > 0)) {
        Error_ShowAction("Invalid surface dimensions", false);
        return;
    }
    Result(r, Surface_Create(Round(a, 0), Round(a, 1), -1));
}
void F_SurfaceCreateExt(V* r, I*, I*, int, V*) {
    Error_ShowAction("surface_create_ext() not supported", false);
    // The message comes first, then -1 as the answer, whatever the arguments were.
    Result(r, -1);
}
// Checks its own arguments: a call with the wrong count is reported, and one
// with too few stops there (nothing past the arguments is read).
void F_SurfaceResize(V* r, I*, I*, int argc, V* a) {
    if (argc != 3) {
        Error_ShowAction("Invalid argument count", false);
        // With more than three arguments the message is shown and the work goes on with the first
        // three.
        if (argc < 3) return;
    }
    for (int i = 0; i < 3; ++i)
        if (a[i].Kind() != VALUE_REAL) {
            Error_ShowAction("Invalid arguments", false);
            return;
        }
    const double w = a[1].real, h = a[2].real;
    // The lower tests refuse NaN as in F_SurfaceCreate, and the whole test runs before the sides
    // are turned into integers.
    if (!(w > 0) || !(h > 0) || w > SURFACE_MAX_SIDE || h > SURFACE_MAX_SIDE) {
        Error_ShowAction("Invalid surface dimensions", false);
        return;
    }
    const int32_t id = Trunc(a, 0), width = Common_TruncToInt32(w), height = Common_TruncToInt32(h);
    // The application surface takes a separate path: its resize is only requested here, so it must
    // not reach Surface_Resize below.
    if (id == Surface_GetApplicationId()) {
        // The room drawing applies it at its next frame.
        Draw_RequestApplicationSurfaceResize(width, height);
        // The 1 means that the request was made; the surface still has its old size when this
        // returns.
        Result(r, 1);
        return;
    }
    if (!Surface_Exists(id)) {
        Error_ShowAction("Surface does not exist", false);
        return;
    }
    // The answer is written on success only; after a failed resize the result is left untouched.
    if (Surface_Resize(id, width, height)) Result(r, 1);
}
void F_SurfaceFree(V*, I*, I*, int, V* a) { Surface_Free(Round(a, 0), false); }
void F_SurfaceExists(V* r, I*, I*, int, V* a) { Result(r, Surface_Exists(Round(a, 0)) ? 1 : 0); }
void F_SurfaceGetWidth(V* r, I*, I*, int, V* a) { Result(r, Surface_GetWidth(Round(a, 0))); }
void F_SurfaceGetHeight(V* r, I*, I*, int, V* a) { Result(r, Surface_GetHeight(Round(a, 0))); }
void F_SurfaceGetTexture(V* r, I*, I*, int, V* a) {
    // The old value is freed before its kind changes, because the kind says how the value is to be
    // freed.
    Value_Free(r);
    r->kind = VALUE_PTR;
    r->ptr = Surface_GetTexture(Round(a, 0));
}

// ---- targets --------------------------------------------------------------

void F_SurfaceSetTarget(V* r, I*, I*, int, V* a) { Result(r, Surface_SetTarget(0, Trunc(a, 0)) ? 1 : 0); }
void F_SurfaceSetTargetExt(V* r, I*, I*, int, V* a) {
    // The first argument is the target slot and the second the surface; surface_set_target makes
    // the same call with slot 0.
    Result(r, Surface_SetTarget(Trunc(a, 0), Trunc(a, 1)) ? 1 : 0);
}
void F_SurfaceResetTarget(V* r, I*, I*, int, V*) { Result(r, Surface_ResetTarget() ? 1 : 0); }

// ---- drawing --------------------------------------------------------------

void F_DrawSurface(V*, I*, I*, int, V* a) {
    // The record serves only as the existence test; the drawing gets the id, rounded in the same
    // way, and so means the same surface.
    if (Existing(a, 0)) Surface_Draw(Round(a, 0), F(a, 1), F(a, 2));
}
void F_DrawSurfaceExt(V*, I*, I*, int, V* a) {
    // Argument 6, the colour, is a rounded integer; the other numbers after the id are floats.
    if (Existing(a, 0)) Surface_DrawExt(Round(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Round(a, 6), F(a, 7));
}
void F_DrawSurfaceStretched(V*, I*, I*, int, V* a) {
    // The plain form is the extended one with white as the colour and the current drawing alpha.
    if (Existing(a, 0))
        Surface_DrawStretchedExt(Round(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), 0xFFFFFF, Draw_GetAlpha());
}
void F_DrawSurfaceStretchedExt(V*, I*, I*, int, V* a) {
    if (Existing(a, 0))
        Surface_DrawStretchedExt(Round(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), Round(a, 5), F(a, 6));
}
// The part forms leave the existence check (and its message) to the module.
void F_DrawSurfacePart(V*, I*, I*, int, V* a) {
    // The truncated id goes straight to the module. The fixed values are a scale of 1 on both axes
    // and white.
    Surface_DrawPart(Trunc(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), 1, 1, 0xFFFFFF,
                     Draw_GetAlpha());
}
void F_DrawSurfacePartExt(V*, I*, I*, int, V* a) {
    Surface_DrawPart(Trunc(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), Round(a, 9),
                     F(a, 10));
}
void F_DrawSurfaceGeneral(V*, I*, I*, int, V* a) {
    // Arguments 10 to 13 are four separate colours, rounded to integers, and 14 is the alpha.
    if (Existing(a, 0))
        Surface_DrawGeneral(Round(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8),
                            F(a, 9), Round(a, 10), Round(a, 11), Round(a, 12), Round(a, 13), F(a, 14));
}
void F_DrawSurfaceTiled(V*, I*, I*, int, V* a) {
    if (!Existing(a, 0)) return;
    float w, h;
    RoomSize(w, h);
    // The last four geometry values describe the area to fill, from 0, 0 to the room's size; the
    // two flags turn on tiling in both directions.
    Surface_DrawTiledExt(Round(a, 0), F(a, 1), F(a, 2), 1, 1, true, true, 0, 0, w, h, 0xFFFFFF, Draw_GetAlpha());
}
void F_DrawSurfaceTiledExt(V*, I*, I*, int, V* a) {
    if (!Existing(a, 0)) return;
    float w, h;
    RoomSize(w, h);
    // Differs from the plain form in taking the scale, colour and alpha from game code; the filled
    // area is still the room.
    Surface_DrawTiledExt(Round(a, 0), F(a, 1), F(a, 2), F(a, 3), F(a, 4), true, true, 0, 0, w, h, Round(a, 5),
                         F(a, 6));
}

// ---- saving and reading ---------------------------------------------------

void SaveRect(const SurfaceRecord* s, const char* name, int32_t x, int32_t y, int32_t w, int32_t h) {
    // The block of pixels belongs to this routine, which frees it after writing. If nothing could
    // be read, no file is written.
    uint32_t* pixels = GR_Texture_ReadPixels(TextureOf(s), x, y, w, h);
    if (!pixels) return;
    Graphics_SwapRedBlue(pixels, w, h);  // the PNG writer takes red, green, blue, alpha
    write_png_file(name, pixels, w, h);
    MemoryManager_Free(pixels);
}
// The file name of a save; reports an empty one.
const char* SaveName(V* a, int i) {
    // A name that is not a string is treated like an empty one and gets the same message; it is
    // not converted to text.
    const char* name = a[i].Kind() == VALUE_STRING ? a[i].str : nullptr;
    if (!name || !*name) {
        Error_ShowAction("Trying to save surface to empty image file name.", false);
        return nullptr;
    }
    return name;
}
void F_SurfaceSave(V*, I*, I*, int, V* a) {
    const SurfaceRecord* s = Existing(a, 0);
    if (!s) return;
    // The rectangle is the whole surface. The name is tested after the surface, so when both are
    // wrong only the missing surface is reported.
    if (const char* name = SaveName(a, 1)) SaveRect(s, name, 0, 0, s->width, s->height);
}
void F_SurfaceSavePart(V*, I*, I*, int, V* a) {
    const SurfaceRecord* s = Existing(a, 0);
    if (!s) return;
    // The position and size are rounded and passed on without being fitted to the surface here.
    if (const char* name = SaveName(a, 1)) SaveRect(s, name, Round(a, 2), Round(a, 3), Round(a, 4), Round(a, 5));
}

// The pixel as 0xAABBGGRR; 0 when nothing could be read.
double PixelAt(V* a) {
    const SurfaceRecord* s = Existing(a, 0);
    if (!s) return 0;
    // The coordinates pass through float before they are rounded, so very large ones lose
    // precision first.
    const int32_t x = Common_RoundToInt32(double(F(a, 1))), y = Common_RoundToInt32(double(F(a, 2)));
    uint32_t* pixel = GR_Texture_ReadPixels(TextureOf(s), x, y, 1, 1);
    if (!pixel) return 0;
    // The value is copied out before the block is freed on the next line.
    const uint32_t p = *pixel;  // 0xAARRGGBB
    MemoryManager_Free(pixel);
    // Alpha and green stay in place while red and blue change sides: a half-opaque red 0x80FF0000
    // becomes 0x800000FF.
    return double((p & 0xFF00FF00u) | ((p & 0xFF) << 16) | ((p >> 16) & 0xFF));
}
void F_SurfaceGetpixel(V* r, I*, I*, int, V* a) {
    Result(r, 0);
    // Drops the alpha byte, so the 0x800000FF of the example in PixelAt gives 255.
    Result(r, double(uint32_t(PixelAt(a)) & 0xFFFFFFu));
}
void F_SurfaceGetpixelExt(V* r, I*, I*, int, V* a) {
    Result(r, 0);
    // Keeps the alpha, so the answer can reach 4294967295, which a real holds exactly.
    Result(r, PixelAt(a));
}

void F_SurfaceCopy(V*, I*, I*, int, V* a) {
    // The destination is argument 0 and the source argument 3; they are looked up in that order,
    // and a missing destination ends the call before the source is tested.
    const SurfaceRecord* d = Existing(a, 0);
    if (!d) return;
    const SurfaceRecord* s = Existing(a, 3);
    if (!s) return;
    // Copies the whole source, from 0, 0 with its full width and height, to the position in
    // arguments 1 and 2.
    GR_Texture_CopyRect(TextureOf(d), Round(a, 1), Round(a, 2), TextureOf(s), 0, 0, s->width, s->height);
}
void F_SurfaceCopyPart(V*, I*, I*, int, V* a) {
    const SurfaceRecord* d = Existing(a, 0);
    if (!d) return;
    const SurfaceRecord* s = Existing(a, 3);
    if (!s) return;
    // Arguments 4 to 7 pick the source rectangle as position and size, each rounded; no fitting to
    // either surface is done here.
    GR_Texture_CopyRect(TextureOf(d), Round(a, 1), Round(a, 2), TextureOf(s), Round(a, 4), Round(a, 5), Round(a, 6),
                        Round(a, 7));
}

// Checks its own argument count and kind.
void F_ShaderEnableCornerId(V* r, I*, I*, int argc, V* a) {
    // The -1 stays in every case, including success, so the answer says nothing about whether the
    // flag was set.
    Result(r, -1);
    if (argc != 1) {
        Error_ShowAction("draw_enable_corner_id: Illegal argument count", false);
        return;
    }
    if (a[0].Kind() != VALUE_REAL) {
        Error_ShowAction("draw_enable_corner_id: Illegal argument type", false);
        return;
    }
    // Sets a flag shared with the drawing code. Exactly 0.5 switches it off and anything above
    // switches it on.
    g_CornerIdEnabled = a[0].real > 0.5;
}

}  // namespace

void InitSurfaceFunctions() {
    // The two built-ins that test their own arguments stand as plain rows; the others go through
    // Function_Row with their argument count. That count has to cover the highest argument read:
    // F_DrawSurfaceGeneral reads up to a[14], so its row says 15.
    Function_Register({
        {"shader_enable_corner_id", F_ShaderEnableCornerId, 1},
        Function_Row<F_SurfaceCreate, 2>("surface_create"),
        Function_Row<F_SurfaceCreateExt, 3>("surface_create_ext"),
        {"surface_resize", F_SurfaceResize, 3},
        Function_Row<F_SurfaceFree, 1>("surface_free"),
        Function_Row<F_SurfaceExists, 1>("surface_exists"),
        Function_Row<F_SurfaceGetWidth, 1>("surface_get_width"),
        Function_Row<F_SurfaceGetHeight, 1>("surface_get_height"),
        Function_Row<F_SurfaceGetTexture, 1>("surface_get_texture"),
        Function_Row<F_SurfaceSetTarget, 1>("surface_set_target"),
        Function_Row<F_SurfaceSetTargetExt, 2>("surface_set_target_ext"),
        Function_Row<F_SurfaceResetTarget, 0>("surface_reset_target"),
        Function_Row<F_DrawSurface, 3>("draw_surface"),
        Function_Row<F_DrawSurfaceExt, 8>("draw_surface_ext"),
        Function_Row<F_DrawSurfaceStretched, 5>("draw_surface_stretched"),
        Function_Row<F_DrawSurfaceStretchedExt, 7>("draw_surface_stretched_ext"),
        Function_Row<F_DrawSurfacePart, 7>("draw_surface_part"),
        Function_Row<F_DrawSurfacePartExt, 11>("draw_surface_part_ext"),
        Function_Row<F_DrawSurfaceGeneral, 15>("draw_surface_general"),
        Function_Row<F_DrawSurfaceTiled, 3>("draw_surface_tiled"),
        Function_Row<F_DrawSurfaceTiledExt, 7>("draw_surface_tiled_ext"),
        Function_Row<F_SurfaceSave, 2>("surface_save"),
        Function_Row<F_SurfaceSavePart, 6>("surface_save_part"),
        Function_Row<F_SurfaceGetpixel, 3>("surface_getpixel"),
        Function_Row<F_SurfaceGetpixelExt, 3>("surface_getpixel_ext"),
        Function_Row<F_SurfaceCopy, 4>("surface_copy"),
        Function_Row<F_SurfaceCopyPart, 8>("surface_copy_part"),
    });
}
