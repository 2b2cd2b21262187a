// The sprite built-ins: the sprite draw forms (graphics area) and the sprite
// resource family: queries, run-time creation from files and surfaces,
// copies, merges, saving and the setters. Argument conversion and messages here,
// the work in the sprite module.
#include <cmath>
#include <cstring>
#include <string>

#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Function/Function_Register.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Image_Codecs.h"
#include "Files/Object/Collision_Grid.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Room/Room_Class.h"
#include "Files/Sprite/Sprite_Class.h"
#include "Files/Sprite/Sprite_Draw.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"
#include "Platform/MemoryManager.h"

namespace {

using V = Value;
using I = CInstance;

// Starting from 0 gives the result a defined value even when Value_GetNumber writes nothing for an
// argument. The numeric helpers below build on this one, and none of them checks that the index
// lies within the argument count.
double Real(V* a, int i) {
    double d = 0;
    Value_GetNumber(&a[i], &d);
    return d;
}
float F(V* a, int i) { return float(Real(a, i)); }
int32_t Round(V* a, int i) { return Common_RoundToInt32(Real(a, i)); }
int32_t Trunc(V* a, int i) { return Common_TruncToInt32(Real(a, i)); }
// The value is narrowed to float before the floor, which matters just below a whole number:
// 2.99999999 becomes 3.0f and yields 3, where flooring the double would yield 2. Negative
// fractions go down, so -0.5 yields -1.
int32_t FloorF(double d) { return Common_TruncToInt32(std::floor(double(float(d)))); }
// This and AtLeast part ways only at exactly 0.5, which is false here and true there. Scripts can
// observe the difference, so swapping one for the other changes a built-in's behaviour.
bool Above(V* a, int i) { return Real(a, i) > 0.5; }   // a flag true above one half
bool AtLeast(V* a, int i) { return Real(a, i) >= 0.5; }  // a flag true from one half
// The pointer is borrowed from the argument, so it must not be freed or kept beyond the call. A
// number is not converted to text but gives null, which callers must test or pass to something
// that accepts it.
const char* Text(V* a, int i) { return a[i].Kind() == VALUE_STRING ? a[i].str : nullptr; }

// ---- drawing ----------------------------------------------------------------

// The sprite of the first argument and the frame of the second (floored; a
// negative frame is the calling instance's image index), or null after the message.
CSprite* DrawTarget(I* self, V* a, int32_t* frame) {
    // Drawing truncates the sprite index, while Existing rounds it: 3.7 draws sprite 3 but queries
    // sprite 4.
    CSprite* s = Sprite_Exists(Trunc(a, 0)) ? Sprite_Get(Trunc(a, 0)) : nullptr;
    if (!s) {
        Error_ShowAction("Trying to draw non-existing sprite.", false);
        return nullptr;
    }
    *frame = FloorF(Real(a, 1));
    // The test comes after flooring, so -0.25 has already become -1 and also selects the
    // instance's own frame. An image index of 2.7 then gives frame 2, and without an instance the
    // frame is 0. The result is not limited to the sprite's frame count here.
    if (*frame < 0) *frame = self ? FloorF(self->m_imageIndex) : 0;
    return s;
}

// Refuses the kinds the part and general draws cannot draw, with the routine's name.
bool BitmapOnly(const CSprite* s, const char* routine) {
    // Callers must have ruled out a null sprite first, as the kind is read at once.
    if (s->m_kind == SPRITE_KIND_BITMAP) return true;
    std::string message = routine;
    // Only the vector kind is tested by name, so any other kind that is not a bitmap gets the
    // skeleton text.
    message += s->m_kind == SPRITE_KIND_VECTOR ? ": not supported for vector sprites"
                                               : ": not supported for skeleton based sprites";
    Error_ShowAction(message.c_str(), false);
    return false;
}

// With no current room both sizes are 0, so the tiled draws pass on an empty area instead of
// reading through a null room.
void RoomSize(float* w, float* h) {
    *w = Run_Room ? float(Run_Room->m_width) : 0;
    *h = Run_Room ? float(Run_Room->m_height) : 0;
}

// The calling instance's own sprite, frame, place and image transform.
void F_DrawSelf(V*, I* self, I*, int, V*) {
    // Without a calling instance there is nothing to take a sprite from, so the call ends
    // silently, unlike the missing sprite below.
    if (!self) return;
    CSprite* s = Sprite_Exists(self->m_spriteIndex) ? Sprite_Get(self->m_spriteIndex) : nullptr;
    if (!s) {
        Error_ShowAction("Trying to draw non-existing sprite.", false);
        return;
    }
    // The skeleton draw takes its instance through this shared setting, since SpriteDraw has no
    // parameter for it. It has to be set before the draw.
    if (s->m_kind == SPRITE_KIND_SKELETON) Skeleton_SetDrawnInstance(self, self->GetSkeleton());
    // The mask keeps the low 24 bits of the blend, so 0xFF112233 is passed as 0x112233.
    // Transparency travels separately in the last argument.
    SpriteDraw(s, FloorF(self->m_imageIndex), self->m_x, self->m_y, self->m_imageXscale, self->m_imageYscale,
               self->m_imageAngle, static_cast<int32_t>(self->m_imageBlend & 0xFFFFFFu), self->m_imageAlpha);
    // Clearing for every kind keeps this instance from staying registered when a later draw
    // concerns another one.
    Skeleton_SetDrawnInstance(nullptr, nullptr);
}

// DrawTarget writes the frame only when it returns a sprite, so f may be used only inside the
// successful branch. The other draws that call it rely on the same rule.
void F_DrawSprite(V*, I* self, I*, int, V* a) {
    int32_t f;
    if (CSprite* s = DrawTarget(self, a, &f)) SpriteDrawSimple(s, f, F(a, 2), F(a, 3));
}

// Position, scales, angle and alpha go through as floats, while the colour is rounded to an
// integer so that its packed bits stay exact.
void F_DrawSpriteExt(V*, I* self, I*, int, V* a) {
    int32_t f;
    if (CSprite* s = DrawTarget(self, a, &f))
        SpriteDraw(s, f, F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), Round(a, 7), F(a, 8));
}

void F_DrawSpritePos(V*, I*, I*, int, V* a) {
    // This form does its own lookup instead of calling DrawTarget because it treats the frame
    // differently: the number is truncated and a negative one is not replaced by the instance's
    // image index. So -0.5 becomes frame 0 and -1 is passed on as -1.
    const int32_t index = Trunc(a, 0);
    CSprite* s = Sprite_Exists(index) ? Sprite_Get(index) : nullptr;
    if (!s) {
        Error_ShowAction("Trying to draw non-existing sprite.", false);
        return;
    }
    if (!BitmapOnly(s, "draw_sprite_pos")) return;
    s->DrawPos(Trunc(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), F(a, 9), -1, F(a, 10));
}

// The plain form puts 0xFFFFFF and the current draw alpha where the ext form takes arguments 6 and
// 7. The alpha is read at the moment of the call, so an earlier change to it affects this draw.
void F_DrawSpriteStretched(V*, I* self, I*, int, V* a) {
    int32_t f;
    if (CSprite* s = DrawTarget(self, a, &f))
        s->DrawStretched(f, F(a, 2), F(a, 3), F(a, 4), F(a, 5), 0xFFFFFF, Draw_GetAlpha());
}

void F_DrawSpriteStretchedExt(V*, I* self, I*, int, V* a) {
    int32_t f;
    if (CSprite* s = DrawTarget(self, a, &f))
        s->DrawStretched(f, F(a, 2), F(a, 3), F(a, 4), F(a, 5), Round(a, 6), F(a, 7));
}

void F_DrawSpritePart(V*, I* self, I*, int, V* a) {
    int32_t f;
    CSprite* s = DrawTarget(self, a, &f);
    // The null test must stay first: it short-circuits BitmapOnly, which would otherwise read the
    // kind through a null pointer. In either case the message has already been shown.
    if (!s || !BitmapOnly(s, "draw_sprite_part")) return;
    s->DrawPart(f, F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), 1, 1, 0xFFFFFF, Draw_GetAlpha());
}

void F_DrawSpritePartExt(V*, I* self, I*, int, V* a) {
    int32_t f;
    CSprite* s = DrawTarget(self, a, &f);
    if (!s || !BitmapOnly(s, "draw_sprite_part_ext")) return;
    // Arguments 8 to 11 fill the places that the plain part draw sets to 1, 1, 0xFFFFFF and the
    // current draw alpha.
    s->DrawPart(f, F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), F(a, 9), Round(a, 10), F(a, 11));
}

void F_DrawSpriteGeneral(V*, I* self, I*, int, V* a) {
    int32_t f;
    CSprite* s = DrawTarget(self, a, &f);
    if (!s || !BitmapOnly(s, "draw_sprite_general")) return;
    // Arguments 11 to 14 are four separate colours, each rounded to an integer, and argument 15 is
    // one alpha shared by the whole draw.
    s->DrawGeneral(f, F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), F(a, 9), F(a, 10), Round(a, 11),
                   Round(a, 12), Round(a, 13), Round(a, 14), F(a, 15));
}

void F_DrawSpriteTiled(V*, I* self, I*, int, V* a) {
    int32_t f;
    CSprite* s = DrawTarget(self, a, &f);
    if (!s) return;
    float w, h;
    RoomSize(&w, &h);
    // The area runs from 0, 0 to the room's size, not the size of a view or of the window. No kind
    // check is made here, so vector and skeleton sprites reach DrawTiled as well.
    s->DrawTiled(f, F(a, 2), F(a, 3), 1, 1, true, true, 0, 0, w, h, 0xFFFFFF, Draw_GetAlpha());
}

void F_DrawSpriteTiledExt(V*, I* self, I*, int, V* a) {
    int32_t f;
    CSprite* s = DrawTarget(self, a, &f);
    if (!s) return;
    float w, h;
    RoomSize(&w, &h);
    s->DrawTiled(f, F(a, 2), F(a, 3), F(a, 4), F(a, 5), true, true, 0, 0, w, h, Round(a, 6), F(a, 7));
}

// ---- queries ----------------------------------------------------------------

CSprite* Existing(V* a, int i = 0) {
    // The index is rounded. Callers that need the number again must also use Round on the same
    // argument, or they would check one sprite and change another: 4.6 means sprite 5 in both
    // places.
    const int32_t index = Round(a, i);
    return Sprite_Exists(index) ? Sprite_Get(index) : nullptr;
}

void F_SpriteExists(V* r, I*, I*, int, V* a) { Value_SetReal(r, Existing(a) ? 1 : 0); }
// No existence check is made here, so the answer for an unknown index is whatever Sprite_GetName
// gives.
void F_SpriteName(V* r, I*, I*, int, V* a) { Value_SetString(r, Sprite_GetName(Round(a, 0))); }

// The getter is a template argument, so each query becomes a separate function with the common
// built-in signature and can be registered without any extra data.
template <double (*Get)(const CSprite&)>
void F_SpriteGet(V* r, I*, I*, int, V* a) {
    // The failure answer is set first and overwritten on success. A missing sprite gives -1
    // without a message, but an offset can truly be -1 too, so scripts need sprite_exists to tell
    // the two apart.
    Value_SetReal(r, -1);
    if (const CSprite* s = Existing(a)) Value_SetReal(r, Get(*s));
}
// The getters return double so that one template parameter type fits integer and flag fields
// alike.
double GetNumber(const CSprite& s) { return s.m_frameCount; }
double GetWidth(const CSprite& s) { return s.m_width; }
double GetHeight(const CSprite& s) { return s.m_height; }
double GetTransparent(const CSprite& s) { return s.m_transparent; }
double GetSmooth(const CSprite& s) { return s.m_smooth; }
double GetPreload(const CSprite& s) { return s.m_preload; }
double GetXoffset(const CSprite& s) { return s.m_xOrigin; }
double GetYoffset(const CSprite& s) { return s.m_yOrigin; }
double GetBboxMode(const CSprite& s) { return s.m_bboxMode; }
double GetBboxLeft(const CSprite& s) { return s.m_bboxLeft; }
double GetBboxRight(const CSprite& s) { return s.m_bboxRight; }
double GetBboxTop(const CSprite& s) { return s.m_bboxTop; }
double GetBboxBottom(const CSprite& s) { return s.m_bboxBottom; }
double GetPrecise(const CSprite& s) { return s.m_precise; }

// ---- creation from files ------------------------------------------------------

void F_SpriteAdd(V* r, I*, I*, int argc, V* a) {
    int32_t index;
    // The argument count selects the layout. In the six-argument form, arguments 2 and 3 fill the
    // places that arguments 3 and 4 have in the long form, and the two flags around them are fixed
    // at false. A count of 7 fits neither form and gives -1.
    if (argc == 6)
        index = Sprite_Add(Text(a, 0), Round(a, 1), false, AtLeast(a, 2), Above(a, 3), false, Round(a, 4), Round(a, 5));
    else if (argc >= 8)
        index = Sprite_Add(Text(a, 0), Round(a, 1), AtLeast(a, 2), AtLeast(a, 3), Above(a, 4), Above(a, 5),
                           Round(a, 6), Round(a, 7));
    else
        index = -1;  // a count with neither form: nothing is read past the arguments
    Value_SetReal(r, index);
}

// The alpha loaders of older data files (file, frames, precise, preload, xorig, yorig).
void F_SpriteAddAlpha(V* r, I*, I*, int, V* a) {
    // The flags use different tests: exactly 0.5 turns argument 2 on but leaves argument 3 off.
    Value_SetReal(r, Sprite_AddAlpha(Text(a, 0), Round(a, 1), AtLeast(a, 2), Above(a, 3), Round(a, 4), Round(a, 5)));
}
void F_SpriteReplaceAlpha(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, 0);
    // The result is already 0 at this point, so leaving early reports failure to the script as
    // well as showing the message.
    if (!Existing(a)) return Error_ShowAction("Trying to replace non-existing sprite.", false);
    const bool ok = Sprite_ReplaceAlpha(Round(a, 0), Text(a, 1), Round(a, 2), AtLeast(a, 3), Above(a, 4), Round(a, 5),
                                        Round(a, 6));
    Value_SetReal(r, ok ? 1 : 0);
}

void F_SpriteReplace(V* r, I*, I*, int argc, V* a) {
    Value_SetReal(r, 0);
    if (!Existing(a)) {
        Error_ShowAction("Trying to replace non-existing sprite.", false);
        return;
    }
    // The count must be exactly 7 or 9. Unlike sprite_add, which reads any count from 8 up as the
    // long form, this refuses an unexpected count with a message.
    if (argc != 7 && argc != 9) {
        Error_ShowAction("sprite_replace: illegal argument count", false);
        return;
    }
    // Argument 1, the file name, must be a string and all others must have exactly the real kind.
    // Another kind is refused even if Real could convert it, and this happens before the existing
    // sprite is touched.
    for (int i = 0; i < argc; ++i)
        if (a[i].kind != (i == 1 ? uint32_t(VALUE_STRING) : uint32_t(VALUE_REAL))) {
            Error_ShowAction("sprite_replace: illegal argument type", false);
            return;
        }
    bool ok;
    // In the short form two flags are fixed at true, so arguments 3 and 4 correspond to 4 and 5 of
    // the long form, and the offsets move from 7 and 8 to 5 and 6.
    if (argc == 7)
        ok = Sprite_Replace(Round(a, 0), Text(a, 1), Round(a, 2), true, Above(a, 3), Above(a, 4), true, Round(a, 5),
                            Round(a, 6));
    else
        ok = Sprite_Replace(Round(a, 0), Text(a, 1), Round(a, 2), AtLeast(a, 3), AtLeast(a, 4), Above(a, 5),
                            Above(a, 6), Round(a, 7), Round(a, 8));
    Value_SetReal(r, ok ? 1 : 0);
}

// ---- creation from the screen and from surfaces -------------------------------

void F_SpriteCreateFromScreen(V* r, I*, I*, int argc, V* a) {
    // The sprite is added and its index stored as the result before the capture. If no bitmap
    // comes back, the script still receives the index of a sprite that was left empty.
    const int32_t index = Sprite_AddEmpty();
    Value_SetReal(r, index);
    TBitmap* bitmap = GR_D3D_ScreenToBitmap(Round(a, 0), Round(a, 1), Round(a, 2), Round(a, 3));
    if (!bitmap) return;
    CSprite* s = Sprite_Get(index);
    // In the eight-argument form, argument 4 does double duty: it is passed as a flag and,
    // reversed, as the last parameter. The other form reads up to argument 9 and so needs ten
    // arguments.
    if (argc == 8)
        s->CreateFromBitmap(bitmap, true, Above(a, 4), Above(a, 5), true, Round(a, 6), Round(a, 7), !Above(a, 4));
    else
        s->CreateFromBitmap(bitmap, Above(a, 4), Above(a, 5), Above(a, 6), Above(a, 7), Round(a, 8), Round(a, 9), false);
    s->m_index = index;
    s->m_pName = Sprite_GetName(index);
    // The bitmap belongs to this function, so CreateFromBitmap must have taken what it needs by
    // now. An early return added above this line would have to delete it too.
    delete bitmap;
}

// The older forms carry no removeback and smooth flags: the frame is added
// opaque and unsmoothed.
void F_SpriteAddFromScreen(V*, I*, I*, int argc, V* a) {
    CSprite* s = Existing(a);
    if (!s) {
        Error_ShowAction("Trying to add to non-existing sprite.", false);
        return;
    }
    // Kind and existence are settled before the capture, so a refused call has no bitmap to free.
    // Skeleton sprites are refused here as well, with the same text.
    if (s->m_kind != SPRITE_KIND_BITMAP) {
        Error_ShowAction("sprite_add_from_screen: not supported with vector sprites", false);
        return;
    }
    TBitmap* bitmap = GR_D3D_ScreenToBitmap(Round(a, 1), Round(a, 2), Round(a, 3), Round(a, 4));
    if (!bitmap) return;
    // The count test comes first so that arguments 5 and 6 are never read in a five-argument call.
    const bool transparent = argc >= 7 && Above(a, 5), smooth = argc >= 7 && Above(a, 6);
    s->AddFromBitmap(bitmap, transparent, smooth, !transparent);
    delete bitmap;
}

void F_SpriteCreateFromSurface(V* r, I*, I*, int argc, V* a) {
    const int32_t index = Sprite_AddEmpty();
    Value_SetReal(r, index);
    // Argument 0 names the surface and the region follows it, so every later argument sits one
    // place higher than in the screen version.
    TBitmap* bitmap = Surface_CopyToBitmap(Round(a, 0), Round(a, 1), Round(a, 2), Round(a, 3), Round(a, 4));
    if (!bitmap) return;
    CSprite* s = Sprite_Get(index);
    // The fixed values differ from the screen version: the long form ends with true instead of
    // false, and the short form passes false as its fourth flag instead of true. Keep this in mind
    // before sharing code between the two.
    if (argc >= 11)
        s->CreateFromBitmap(bitmap, Above(a, 5), Above(a, 6), Above(a, 7), Above(a, 8), Round(a, 9), Round(a, 10), true);
    else
        s->CreateFromBitmap(bitmap, true, Above(a, 5), Above(a, 6), false, Round(a, 7), Round(a, 8), !Above(a, 5));
    s->m_index = index;
    s->m_pName = Sprite_GetName(index);
    delete bitmap;
}

void F_SpriteAddFromSurface(V*, I*, I*, int argc, V* a) {
    CSprite* s = Existing(a);
    if (!s) {
        Error_ShowAction("Trying to add to non-existing sprite.", false);
        return;
    }
    if (s->m_kind != SPRITE_KIND_BITMAP) {
        Error_ShowAction("sprite_add_from_surface: not supported with vector sprites", false);
        return;
    }
    TBitmap* bitmap = Surface_CopyToBitmap(Round(a, 1), Round(a, 2), Round(a, 3), Round(a, 4), Round(a, 5));
    if (!bitmap) return;
    // With six arguments both flags are false and the last parameter below becomes true; with
    // eight, a true argument 6 makes that parameter false.
    const bool transparent = argc >= 8 && Above(a, 6), smooth = argc >= 8 && Above(a, 7);
    s->AddFromBitmap(bitmap, transparent, smooth, !transparent);
    delete bitmap;
}

// ---- stubs --------------------------------------------------------------------

void F_Unsupported(V* r, I*, I*, int, V*) {
    // The script goes on running with -1 as the answer; the notice goes to the console log, not to
    // an error message.
    Value_SetReal(r, -1);
    LogConsole.Output("unsupported function");
}
// Accepts the call and answers 0 without reading its arguments, so scripts that use these names
// keep running.
void F_NoEffect(V* r, I*, I*, int, V*) { Value_SetReal(r, 0); }

// ---- delete, duplicate, assign, merge ----------------------------------------------

void F_SpriteDelete(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, 0);
    if (!Existing(a)) {
        Error_ShowAction("Trying to delete non-existing sprite.", false);
        return;
    }
    // Sprite_Delete can still fail after the existence check, and the result then stays 0.
    Value_SetReal(r, Sprite_Delete(Round(a, 0)) ? 1 : 0);
}

void F_SpriteDuplicate(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, 0);
    // The pointer serves only for the kind checks; the copy itself is made by index.
    const CSprite* s = Existing(a);
    if (!s) {
        Error_ShowAction("Trying to duplicate non-existing sprite.", false);
        return;
    }
    if (s->m_kind == SPRITE_KIND_VECTOR) {
        Error_ShowAction("sprite_duplicate: not supported for vector sprites", false);
        return;
    }
    if (s->m_kind == SPRITE_KIND_SKELETON) {
        Error_ShowAction("sprite_duplicate: not supported for skeleton based sprites", false);
        return;
    }
    Value_SetReal(r, Sprite_Duplicate(Round(a, 0)));
}

// The kind checks of assign and merge, in their order; false after the message.
bool PairKinds(const CSprite* d, const CSprite* s, const char* routine) {
    // The order of the rows decides which message appears when several apply. Both sprites are
    // tested for the vector kind before either is tested for skeleton, so a skeleton destination
    // with a vector source reports the source.
    const struct {
        const CSprite* sprite;
        int32_t kind;
        const char* text;
    } checks[] = {
        {d, SPRITE_KIND_VECTOR, ": not supported for vector sprites - destination sprite is a vector sprite"},
        {s, SPRITE_KIND_VECTOR, ": not supported for vector sprites - source sprite is a vector sprite"},
        {d, SPRITE_KIND_SKELETON,
         ": not supported for skeleton based sprites - destination sprite is a skeleton sprite"},
        {s, SPRITE_KIND_SKELETON, ": not supported for skeleton based sprites - source sprite is a skeleton sprite"},
    };
    for (const auto& c : checks)
        if (c.sprite->m_kind == c.kind) {
            Error_ShowAction((std::string(routine) + c.text).c_str(), false);
            return false;
        }
    return true;
}

void F_SpriteAssign(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, 0);
    const CSprite* d = Existing(a, 0);
    const CSprite* s = Existing(a, 1);
    // The destination is checked first, so when both sprites are missing only its message is
    // shown. PairKinds reads both pointers and has to come after these two checks.
    if (!d) return Error_ShowAction("Cannot assign to non-existing sprite", false);
    if (!s) return Error_ShowAction("Cannot assign from non-existing sprite", false);
    if (!PairKinds(d, s, "sprite_assign")) return;
    if (!Sprite_Assign(Round(a, 0), Round(a, 1))) Error_ShowAction("Error assigning a sprite.", false);
}

void F_SpriteMerge(V*, I*, I*, int, V* a) {
    CSprite* d = Existing(a, 0);
    const CSprite* s = Existing(a, 1);
    if (!d) return Error_ShowAction("Trying to merge to non-existing sprite.", false);
    if (!s) return Error_ShowAction("Trying to merge from non-existing sprite.", false);
    if (!PairKinds(d, s, "sprite_merge")) return;
    // Only the destination changes; the source is passed as const and stays a sprite of its own.
    d->Merge(s);
}

void F_SpriteSetAlphaFromSprite(V*, I*, I*, int, V* a) {
    CSprite* d = Existing(a, 0);
    const CSprite* s = Existing(a, 1);
    // A missing sprite on either side ends the call silently, unlike in merge, which shows a
    // message.
    if (!d || !s) return;
    if (d->m_kind != SPRITE_KIND_BITMAP)
        return Error_ShowAction(
            "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite",
            false);
    if (s->m_kind != SPRITE_KIND_BITMAP)
        return Error_ShowAction("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive "
                                "transparency from is a vector sprite",
                                false);
    d->SetAlphaFromSprite(s);
}

// ---- saving -------------------------------------------------------------------

// The frame's own pixels in the byte order red, green, blue, alpha; null without.
TBitmap* FrameBitmap(const CSprite* s, int32_t frame) {
    // Requiring at least one bitmap also keeps the remainder below from dividing by zero.
    if (s->m_kind != SPRITE_KIND_BITMAP || s->m_bitmapCount < 1 || s->m_frameCount < 1) return nullptr;
    // Frames wrap around in both directions. With 4 bitmaps, frame 5 gives 1; frame -1 leaves a
    // remainder of -1 in C++, and adding 4 makes it 3.
    int32_t f = frame % s->m_bitmapCount;
    if (f < 0) f += s->m_bitmapCount;
    // The returned bitmap is a new object that the caller must delete.
    return s->m_ppBitmaps[f] ? s->m_ppBitmaps[f]->CreateTBitmap() : nullptr;
}

// The order matters: the sprite must be known to exist before its kind is read, and the name must
// be non-null before its first character is. Only the first failure is reported.
bool SaveChecks(const CSprite* s, const char* name, const char* notSupported) {
    if (!s) {
        Error_ShowAction("Trying to save non-existing sprite bitmap.", false);
        return false;
    }
    if (!name || !*name) {
        Error_ShowAction("Trying to save sprite bitmap to empty image file name.", false);
        return false;
    }
    if (s->m_kind != SPRITE_KIND_BITMAP) {
        Error_ShowAction(notSupported, false);
        return false;
    }
    return true;
}

void WriteBitmap(const char* name, TBitmap* bitmap) {
    int32_t pitch = 0;
    const uint8_t* pixels = bitmap->Lock(0, nullptr, &pitch);
    // A failed lock writes no file and gives no message. The bitmap is unlocked either way and
    // remains the caller's to delete.
    if (pixels) write_png_file(name, pixels, bitmap->GetWidth(), bitmap->GetHeight());
    bitmap->Unlock(nullptr);
}

void F_SpriteSave(V*, I*, I*, int, V* a) {
    const CSprite* s = Existing(a);
    // The file name is argument 2 because argument 1 is the frame; the strip form has no frame
    // argument and takes its name from argument 1.
    const char* name = Text(a, 2);
    if (!SaveChecks(s, name, "sprite_save: not supported for vector sprites")) return;
    TBitmap* bitmap = FrameBitmap(s, Round(a, 1));
    if (!bitmap) {
        LogConsole.Output("sprite_save() failed - no bitmap data available\n");
        return;
    }
    WriteBitmap(name, bitmap);
    delete bitmap;
}

void F_SpriteSaveStrip(V*, I*, I*, int, V* a) {
    const CSprite* s = Existing(a);
    const char* name = Text(a, 1);
    if (!SaveChecks(s, name, "sprite_save_strip: not supported for vector sprites")) return;
    if (s->m_frameCount < 1 || s->m_width < 1 || s->m_height < 1) return;
    // The product is formed in 64 bits, since it could overflow in 32. A width of 65536 with 32768
    // frames makes 2147483648, one above the limit, and is refused. The 32-bit product on the next
    // line then cannot overflow.
    if (int64_t(s->m_width) * s->m_frameCount > 0x7FFFFFFF) return;
    // The fill colour does not survive into the saved file, because the frames must match the cell
    // size exactly and together cover every pixel.
    CBitmap32 strip(s->m_width * s->m_frameCount, s->m_height, 0xFF000000u);
    if (!strip.IsValid()) return;
    for (int32_t f = 0; f < s->m_frameCount; ++f) {
        // Frames do not wrap here as they do in FrameBitmap: a frame beyond the stored bitmaps
        // counts as missing, so the strip never repeats an image.
        const CBitmap32* b = f < s->m_bitmapCount ? s->m_ppBitmaps[f] : nullptr;
        // The copy below uses the sprite's size for both source rows and strip cells, so a bitmap
        // of another size would be read with the wrong row length or past its end. One such frame
        // abandons the whole strip before a file is written.
        if (!b || b->GetWidth() != s->m_width || b->GetHeight() != s->m_height) {
            LogConsole.Output("sprite_save_strip() failed - Missing bitmap data\n");
            return;
        }
        // Each frame is copied row by row into its own column. With width 32 and 3 frames the
        // strip is 96 wide, so row 1 of frame 2 starts at pixel 96 + 64 = 160, comes from pixel 32
        // of the frame and takes 128 bytes.
        for (int32_t y = 0; y < s->m_height; ++y)
            std::memcpy(strip.Pixels() + size_t(y) * strip.GetWidth() + size_t(f) * s->m_width,
                        b->Pixels() + size_t(y) * s->m_width, size_t(s->m_width) * 4);
    }
    TBitmap* bitmap = strip.CreateTBitmap();
    if (!bitmap) return;
    WriteBitmap(name, bitmap);
    delete bitmap;
}

// ---- setters -------------------------------------------------------------------

// Instances of the current room showing the sprite get their box recomputed.
void MarkInstances(int32_t sprite) {
    // The collision side is told even when there is no current room, as the sprite itself has
    // changed regardless.
    Collision_NoteSpritesChanged();
    if (!Run_Room) return;
    // Deactivated instances are included because they may be activated again and would then carry
    // a box from the old sprite settings. Boxes are only flagged here, not computed.
    for (InstanceList* list : {&Run_Room->m_Active, &Run_Room->m_Deactivated})
        for (CInstance* i = list->m_pFirst; i; i = i->m_pNext)
            if (i->m_spriteIndex == sprite) i->m_bboxDirty = true;
}

void F_SpriteCollisionMask(V*, I*, I*, int, V* a) {
    CSprite* s = Existing(a);
    if (!s) return Error_ShowAction("Trying to save non-existing sprite bitmap.", false);
    if (s->m_kind != SPRITE_KIND_BITMAP)
        return Error_ShowAction("sprite_collision_mask: not supported for vector sprites", false);
    s->m_precise = true;
    // Arguments 3 to 6 are gathered into one box in the order the script gave them, with no
    // sorting or limiting at this point.
    s->SetCollisionMask(Above(a, 1), Round(a, 2), {Round(a, 3), Round(a, 4), Round(a, 5), Round(a, 6)}, Round(a, 7),
                        Round(a, 8));
    Collision_NoteSpritesChanged();
}

void F_SpriteSetOffset(V*, I*, I*, int, V* a) {
    CSprite* s = Existing(a);
    if (!s) return;
    s->m_xOrigin = Round(a, 1);
    s->m_yOrigin = Round(a, 2);
    // This must follow both assignments so that the radius is worked out from the new origin. The
    // origin itself may be negative or lie outside the sprite, as no limits are applied.
    s->ComputeCullRadius();
    MarkInstances(Round(a, 0));
}

void F_SpriteSetBboxMode(V*, I*, I*, int, V* a) {
    CSprite* s = Existing(a);
    if (!s) return;
    // The mode number is handed on without a range check. The instances are marked afterwards,
    // once the sprite holds its new box settings.
    s->SetBboxMode(Round(a, 1));
    MarkInstances(Round(a, 0));
}

void F_SpriteSetBbox(V*, I*, I*, int, V* a) {
    CSprite* s = Existing(a);
    if (!s) return;
    s->SetBbox({Round(a, 1), Round(a, 2), Round(a, 3), Round(a, 4)});
    MarkInstances(Round(a, 0));
}

void F_SpriteSetPrecise(V*, I*, I*, int, V* a) {
    CSprite* s = Existing(a);
    if (!s) return;
    // Only switching precise collision on is refused, and only for a non-bitmap sprite without
    // masks. Switching it off passes for every kind. The same AtLeast test is used here and in the
    // setter call, so 0.5 means on in both.
    if (AtLeast(a, 1) && s->m_kind != SPRITE_KIND_BITMAP && !s->m_masksPresent)
        return Error_ShowAction(
            "sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated",
            false);
    s->SetPrecise(AtLeast(a, 1));
    MarkInstances(Round(a, 0));
}

}  // namespace

void InitSpriteDrawFunctions() {
    // The number in each row is the argument count. The draw bodies read their arguments without
    // looking at argc, so it must cover the highest index used: draw_sprite_general reads up to
    // a[15] and is registered with 16. Change both together.
    Function_Register({
        Function_Row<F_DrawSelf, 0>("draw_self"),
        Function_Row<F_DrawSprite, 4>("draw_sprite"),
        Function_Row<F_DrawSpriteExt, 9>("draw_sprite_ext"),
        Function_Row<F_DrawSpritePos, 11>("draw_sprite_pos"),
        Function_Row<F_DrawSpriteStretched, 6>("draw_sprite_stretched"),
        Function_Row<F_DrawSpriteStretchedExt, 8>("draw_sprite_stretched_ext"),
        Function_Row<F_DrawSpritePart, 8>("draw_sprite_part"),
        Function_Row<F_DrawSpritePartExt, 12>("draw_sprite_part_ext"),
        Function_Row<F_DrawSpriteGeneral, 16>("draw_sprite_general"),
        Function_Row<F_DrawSpriteTiled, 4>("draw_sprite_tiled"),
        Function_Row<F_DrawSpriteTiledExt, 8>("draw_sprite_tiled_ext"),
    });
}

// Data files before generation 800 take the older argument lists and have the
// alpha loaders in place of the sprite stubs and the strip writer.
void InitSpriteResourceFunctions(int32_t generation) {
    // Generation 800 itself already counts as current.
    const bool current = generation >= 800;
    Function_Register({
        Function_Row<F_SpriteExists, 1>("sprite_exists"),
        Function_Row<F_SpriteName, 1>("sprite_get_name"),
        Function_Row<F_SpriteName, 1>("sprite_name"),
        Function_Row<F_SpriteGet<GetNumber>, 1>("sprite_get_number"),
        Function_Row<F_SpriteGet<GetWidth>, 1>("sprite_get_width"),
        Function_Row<F_SpriteGet<GetHeight>, 1>("sprite_get_height"),
        Function_Row<F_SpriteGet<GetTransparent>, 1>("sprite_get_transparent"),
        Function_Row<F_SpriteGet<GetSmooth>, 1>("sprite_get_smooth"),
        Function_Row<F_SpriteGet<GetPreload>, 1>("sprite_get_preload"),
        Function_Row<F_SpriteGet<GetXoffset>, 1>("sprite_get_xoffset"),
        Function_Row<F_SpriteGet<GetYoffset>, 1>("sprite_get_yoffset"),
        Function_Row<F_SpriteGet<GetBboxMode>, 1>("sprite_get_bbox_mode"),
        Function_Row<F_SpriteGet<GetBboxLeft>, 1>("sprite_get_bbox_left"),
        Function_Row<F_SpriteGet<GetBboxRight>, 1>("sprite_get_bbox_right"),
        Function_Row<F_SpriteGet<GetBboxTop>, 1>("sprite_get_bbox_top"),
        Function_Row<F_SpriteGet<GetBboxBottom>, 1>("sprite_get_bbox_bottom"),
        Function_Row<F_SpriteGet<GetPrecise>, 1>("sprite_get_precise"),
    });
    if (current) {
        // These counts pick the branch inside the shared functions: sprite_add registered with 6
        // takes its short form, while the 8 in the other list takes the long one. A count changed
        // here without its function would select the wrong layout.
        Function_Register({
            Function_Row<F_SpriteAdd, 6>("sprite_add"),
            Function_Row<F_SpriteReplace, 7>("sprite_replace"),
            Function_Row<F_SpriteCreateFromScreen, 8>("sprite_create_from_screen"),
            Function_Row<F_SpriteAddFromScreen, 7>("sprite_add_from_screen"),
            Function_Row<F_SpriteCreateFromSurface, 9>("sprite_create_from_surface"),
            Function_Row<F_SpriteAddFromSurface, 8>("sprite_add_from_surface"),
            Function_Row<F_Unsupported, 1>("sprite_add_sprite"),
            Function_Row<F_Unsupported, 2>("sprite_replace_sprite"),
        });
    } else {
        // The older lists are not uniformly longer or shorter: the create forms take two more
        // arguments than the current ones, but the two add-from forms take two fewer, having no
        // flags.
        Function_Register({
            Function_Row<F_SpriteAdd, 8>("sprite_add"),
            Function_Row<F_SpriteReplace, 9>("sprite_replace"),
            Function_Row<F_SpriteAddAlpha, 6>("sprite_add_alpha"),
            Function_Row<F_SpriteReplaceAlpha, 7>("sprite_replace_alpha"),
            Function_Row<F_SpriteCreateFromScreen, 10>("sprite_create_from_screen"),
            Function_Row<F_SpriteAddFromScreen, 5>("sprite_add_from_screen"),
            Function_Row<F_SpriteCreateFromSurface, 11>("sprite_create_from_surface"),
            Function_Row<F_SpriteAddFromSurface, 6>("sprite_add_from_surface"),
        });
    }
    Function_Register({
        Function_Row<F_SpriteDelete, 1>("sprite_delete"),
        Function_Row<F_SpriteDuplicate, 1>("sprite_duplicate"),
        Function_Row<F_SpriteAssign, 2>("sprite_assign"),
        Function_Row<F_SpriteMerge, 2>("sprite_merge"),
        Function_Row<F_SpriteSave, 3>("sprite_save"),
    });
    // Kept apart from the shared rows because only current data files get this name.
    if (current) Function_Register({Function_Row<F_SpriteSaveStrip, 2>("sprite_save_strip")});
    Function_Register({
        Function_Row<F_SpriteSetAlphaFromSprite, 2>("sprite_set_alpha_from_sprite"),
        Function_Row<F_SpriteCollisionMask, 9>("sprite_collision_mask"),
        Function_Row<F_SpriteSetOffset, 3>("sprite_set_offset"),
        Function_Row<F_SpriteSetBboxMode, 2>("sprite_set_bbox_mode"),
        Function_Row<F_SpriteSetBbox, 5>("sprite_set_bbox"),
        Function_Row<F_SpriteSetPrecise, 2>("sprite_set_precise"),
        Function_Row<F_NoEffect, 2>("sprite_set_cache_size"),
        Function_Row<F_NoEffect, 3>("sprite_set_cache_size_ext"),
        Function_Row<F_NoEffect, 2>("sprite_get_tpe"),
    });
}

// Callers that give no generation get the current argument lists.
void InitSpriteResourceFunctions() { InitSpriteResourceFunctions(800); }
