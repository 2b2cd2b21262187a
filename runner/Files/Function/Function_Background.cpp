// The background built-ins: the background draw forms (graphics area) and the
// background resource family: queries, run-time creation from colours,
// gradients, files and surfaces, copies and saving. Argument conversion and
// messages here, the work in the background module.
#include <cmath>

#include "Files/Background/Background_Main.h"
#include "Files/Base/Common.h"
#include "Files/Base/Console.h"
#include "Files/Function/Function_Register.h"
#include "Files/Graphics/Graphics_Bitmap32.h"
#include "Files/Graphics/Graphics_Draw.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Graphics_API/Graphics_Frame.h"
#include "Files/Graphics_API/Image_Codecs.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Room/Room_Class.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"

namespace {

using V = Value;
using I = CInstance;

// d starts at 0, so an argument that Value_GetNumber leaves unconverted counts as 0. The other
// numeric readers below build on this one and share that default.
double Real(V* a, int i) {
    double d = 0;
    Value_GetNumber(&a[i], &d);
    return d;
}
// Draw coordinates are floats. Whole numbers stay exact up to 16777216; beyond that neighbouring
// values begin to merge.
float F(V* a, int i) { return float(Real(a, i)); }
int32_t Round(V* a, int i) { return Common_RoundToInt32(Real(a, i)); }
// Above and AtLeast differ only at exactly 0.5, which is false here and true in AtLeast. Each
// handler uses the one its built-in has settled on, so they are not interchangeable.
bool Above(V* a, int i) { return Real(a, i) > 0.5; }
bool AtLeast(V* a, int i) { return Real(a, i) >= 0.5; }
// Gives null for anything that is not a string, without converting numbers to text. The pointer
// belongs to the argument, so it must not be freed or kept after the call.
const char* Text(V* a, int i) { return a[i].Kind() == VALUE_STRING ? a[i].str : nullptr; }

// Null means that no background has this index. Callers use that as their existence test before
// going further.
CBackground* Existing(V* a, int i = 0) { return Background_Get(Round(a, i)); }

// ---- drawing ----------------------------------------------------------------

CBackground* DrawTarget(V* a) {
    // Looks up argument 0 and reports the missing background itself, so a draw handler only has to
    // skip its work on null.
    CBackground* b = Existing(a);
    if (!b) Error_ShowAction("Trying to draw non-existing background.", false);
    return b;
}

// Without a current room both sizes are 0, which keeps the tiled draws from reading through a null
// Run_Room.
void RoomSize(float* w, float* h) {
    *w = Run_Room ? float(Run_Room->m_width) : 0;
    *h = Run_Room ? float(Run_Room->m_height) : 0;
}

void F_DrawBackground(V*, I*, I*, int, V* a) {
    if (CBackground* b = DrawTarget(a)) b->Draw(F(a, 1), F(a, 2));
}
void F_DrawBackgroundExt(V*, I*, I*, int, V* a) {
    if (CBackground* b = DrawTarget(a)) b->DrawExt(F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), Round(a, 6), F(a, 7));
}
// The plain form fills in white, which leaves the colours as they are, and the current draw alpha.
// The ext form below takes both from arguments 5 and 6 instead.
void F_DrawBackgroundStretched(V*, I*, I*, int, V* a) {
    if (CBackground* b = DrawTarget(a)) b->DrawStretched(F(a, 1), F(a, 2), F(a, 3), F(a, 4), 0xFFFFFF, Draw_GetAlpha());
}
void F_DrawBackgroundStretchedExt(V*, I*, I*, int, V* a) {
    if (CBackground* b = DrawTarget(a)) b->DrawStretched(F(a, 1), F(a, 2), F(a, 3), F(a, 4), Round(a, 5), F(a, 6));
}
// The plain part draw is the ext form with a scale of 1 by 1, white and the current draw alpha.
// Arguments 1 to 6 mean the same in both.
void F_DrawBackgroundPart(V*, I*, I*, int, V* a) {
    if (CBackground* b = DrawTarget(a))
        b->DrawPart(F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), 1, 1, 0xFFFFFF, Draw_GetAlpha());
}
void F_DrawBackgroundPartExt(V*, I*, I*, int, V* a) {
    if (CBackground* b = DrawTarget(a))
        b->DrawPart(F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), Round(a, 9), F(a, 10));
}
// Arguments 10 to 13 are four separate colours and are rounded to whole numbers, while argument 14
// is the alpha. The handler reads up to a[14], so its row must keep the count of 15.
void F_DrawBackgroundGeneral(V*, I*, I*, int, V* a) {
    if (CBackground* b = DrawTarget(a))
        b->DrawGeneral(F(a, 1), F(a, 2), F(a, 3), F(a, 4), F(a, 5), F(a, 6), F(a, 7), F(a, 8), F(a, 9), Round(a, 10),
                       Round(a, 11), Round(a, 12), Round(a, 13), F(a, 14));
}
void F_DrawBackgroundTiled(V*, I*, I*, int, V* a) {
    CBackground* b = DrawTarget(a);
    if (!b) return;
    float w, h;
    RoomSize(&w, &h);
    // Tiling runs in both directions over the area from 0, 0 to the room's size, at scale 1.
    // Arguments 1 and 2 only shift the pattern.
    b->DrawTiled(F(a, 1), F(a, 2), 1, 1, true, true, 0, 0, w, h, 0xFFFFFF, Draw_GetAlpha());
}
void F_DrawBackgroundTiledExt(V*, I*, I*, int, V* a) {
    CBackground* b = DrawTarget(a);
    if (!b) return;
    float w, h;
    RoomSize(&w, &h);
    b->DrawTiled(F(a, 1), F(a, 2), F(a, 3), F(a, 4), true, true, 0, 0, w, h, Round(a, 5), F(a, 6));
}

// ---- queries ----------------------------------------------------------------

void F_BackgroundExists(V* r, I*, I*, int, V* a) { Value_SetReal(r, Existing(a) ? 1 : 0); }
void F_BackgroundName(V* r, I*, I*, int, V* a) { Value_SetString(r, Background_GetName(Round(a, 0))); }

// Get is fixed at compile time, so each property gets its own handler from one body. A missing
// background gives -1 without an error message, unlike the draw forms.
template <double (*Get)(const CBackground&)>
void F_BackgroundGet(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, -1);
    if (const CBackground* b = Existing(a)) Value_SetReal(r, Get(*b));
}
// These wrappers exist because a template argument must match the function type exactly: a free
// function taking a const CBackground& and returning double. A member function, or one returning
// another type, would not fit.
double GetWidth(const CBackground& b) { return b.GetWidth(); }
double GetHeight(const CBackground& b) { return b.GetHeight(); }
double GetTransparent(const CBackground& b) { return b.GetTransparent(); }
double GetSmooth(const CBackground& b) { return b.GetSmooth(); }
double GetPreload(const CBackground& b) { return b.GetPreload(); }

// Argument 0 receives the alpha and argument 1 supplies it. If either does not exist, nothing
// happens and nothing is reported.
void F_BackgroundSetAlphaFromBackground(V*, I*, I*, int, V* a) {
    CBackground* d = Existing(a, 0);
    const CBackground* s = Existing(a, 1);
    if (d && s) d->SetAlphaFromBackground(s);
}

// ---- creation -----------------------------------------------------------------

void F_BackgroundCreateColour(V* r, I*, I*, int argc, V* a) {
    // A new entry is added first, because CreateColour fills a background that already exists. Its
    // index is the result.
    const int32_t index = Background_AddEmpty();
    Value_SetReal(r, index);
    // The fourth argument exists only in the older argument list. With three arguments it counts
    // as true.
    Background_Get(index)->CreateColour(Round(a, 0), Round(a, 1), Round(a, 2), argc >= 4 ? Above(a, 3) : true);
}

void F_BackgroundCreateGradient(V* r, I*, I*, int argc, V* a) {
    const int32_t index = Background_AddEmpty();
    Value_SetReal(r, index);
    Background_Get(index)->CreateGradient(Round(a, 0), Round(a, 1), Round(a, 2), Round(a, 3), Round(a, 4),
                                          argc >= 6 ? Above(a, 5) : true);
}

void F_BackgroundCreateFromScreen(V* r, I*, I*, int argc, V* a) {
    const int32_t index = Background_AddEmpty();
    Value_SetReal(r, index);
    // The index has already been returned at this point. If the capture gives no bitmap, the new
    // entry stays in the list without an image.
    TBitmap* bitmap = GR_D3D_ScreenToBitmap(Round(a, 0), Round(a, 1), Round(a, 2), Round(a, 3));
    if (!bitmap) return;
    // The argument count tells the two registered forms apart. With 6, the third flag is false and
    // the last is the opposite of argument 4; with 7, argument 6 supplies the third flag and the
    // last is false.
    if (argc == 6)
        Background_Get(index)->CreateFromBitmap(bitmap, Above(a, 4), Above(a, 5), false, !Above(a, 4));
    else if (argc == 7)
        Background_Get(index)->CreateFromBitmap(bitmap, Above(a, 4), Above(a, 5), Above(a, 6), false);
    // The captured bitmap is owned by this handler, so CreateFromBitmap must take what it needs
    // from it before returning.
    delete bitmap;
}

void F_BackgroundCreateFromSurface(V* r, I*, I*, int argc, V* a) {
    const int32_t index = Background_AddEmpty();
    Value_SetReal(r, index);
    TBitmap* bitmap = Surface_CopyToBitmap(Round(a, 0), Round(a, 1), Round(a, 2), Round(a, 3), Round(a, 4));
    if (!bitmap) return;
    // Preload is read only when the eighth argument is there; the seven-argument form leaves it
    // off.
    const bool preload = argc >= 8 ? Above(a, 7) : false;
    Background_Get(index)->CreateFromBitmap(bitmap, Above(a, 5), Above(a, 6), preload, !Above(a, 5));
    delete bitmap;
}

void F_BackgroundAdd(V* r, I*, I*, int argc, V* a) {
    // The first two flags use AtLeast and the optional fourth argument uses Above, so 0.5 counts
    // as true for the former and false for the latter. The three-argument form passes true in its
    // place.
    const int32_t index = argc >= 4 ? Background_Add(Text(a, 0), AtLeast(a, 1), AtLeast(a, 2), Above(a, 3))
                                    : Background_Add(Text(a, 0), AtLeast(a, 1), AtLeast(a, 2), true);
    Value_SetReal(r, index);
}

// The alpha loaders of older data files.
void F_BackgroundAddAlpha(V* r, I*, I*, int, V* a) { Value_SetReal(r, Background_AddAlpha(Text(a, 0), AtLeast(a, 1))); }
void F_BackgroundReplaceAlpha(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, 0);
    // The result is already 0 here. Returning the call's void result reports the error and leaves
    // in one statement.
    if (!Existing(a)) return Error_ShowAction("Trying to replace non-existing background.", false);
    Value_SetReal(r, Background_ReplaceAlpha(Round(a, 0), Text(a, 1), AtLeast(a, 2)) ? 1 : 0);
}

void F_BackgroundReplace(V* r, I*, I*, int argc, V* a) {
    Value_SetReal(r, 0);
    // Checked here so that a wrong index gets its own message, while a file that fails to load
    // only gives 0.
    if (!Existing(a)) {
        Error_ShowAction("Trying to replace non-existing background.", false);
        return;
    }
    const bool ok = argc >= 5 ? Background_Replace(Round(a, 0), Text(a, 1), AtLeast(a, 2), AtLeast(a, 3), Above(a, 4))
                              : Background_Replace(Round(a, 0), Text(a, 1), AtLeast(a, 2), AtLeast(a, 3), true);
    Value_SetReal(r, ok ? 1 : 0);
}

// Stands in for two names in the newer table, so a script that calls them gets -1 and a console
// line instead of an unknown function.
void F_Unsupported(V* r, I*, I*, int, V*) {
    Value_SetReal(r, -1);
    LogConsole.Output("unsupported function");
}

// ---- delete, duplicate, assign, save ------------------------------------------------

void F_BackgroundDelete(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, 0);
    if (!Existing(a)) {
        Error_ShowAction("Trying to delete non-existing background.", false);
        return;
    }
    Value_SetReal(r, Background_Delete(Round(a, 0)) ? 1 : 0);
}

// Returns what Background_Duplicate gives for the copy. The source is only looked up, so a missing
// one is reported before anything is added.
void F_BackgroundDuplicate(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, 0);
    if (!Existing(a)) {
        Error_ShowAction("Trying to duplicate non-existing background.", false);
        return;
    }
    Value_SetReal(r, Background_Duplicate(Round(a, 0)));
}

// No separate lookup is made: Background_Assign judges both indices, and any failure of it gives
// the same message.
void F_BackgroundAssign(V*, I*, I*, int, V* a) {
    if (!Background_Assign(Round(a, 0), Round(a, 1))) Error_ShowAction("Error assigning a background.", false);
}

void F_BackgroundSave(V*, I*, I*, int, V* a) {
    const CBackground* b = Existing(a);
    const char* name = Text(a, 1);
    if (!b) return Error_ShowAction("Trying to save non-existing background bitmap.", false);
    if (!name || !*name) return Error_ShowAction("Trying to save background bitmap to empty image file name.", false);
    // The background may exist without a bitmap, so that is tested before a TBitmap is made from
    // it. Both cases end in the console message below.
    TBitmap* bitmap = b->GetBitmap() ? b->GetBitmap()->CreateTBitmap() : nullptr;
    if (!bitmap) {
        LogConsole.Output("background_save() failed - no bitmap data available\n");
        return;
    }
    int32_t pitch = 0;
    const uint8_t* pixels = bitmap->Lock(0, nullptr, &pitch);
    if (pixels) write_png_file(name, pixels, bitmap->GetWidth(), bitmap->GetHeight());
    bitmap->Unlock(nullptr);
    // CreateTBitmap made this bitmap for the save alone, so it is released here; the background
    // keeps its own.
    delete bitmap;
}

}  // namespace

void InitBackgroundDrawFunctions() {
    Function_Register({
        Function_Row<F_DrawBackground, 3>("draw_background"),
        Function_Row<F_DrawBackgroundExt, 8>("draw_background_ext"),
        Function_Row<F_DrawBackgroundStretched, 5>("draw_background_stretched"),
        Function_Row<F_DrawBackgroundStretchedExt, 7>("draw_background_stretched_ext"),
        Function_Row<F_DrawBackgroundPart, 7>("draw_background_part"),
        Function_Row<F_DrawBackgroundPartExt, 11>("draw_background_part_ext"),
        Function_Row<F_DrawBackgroundGeneral, 15>("draw_background_general"),
        Function_Row<F_DrawBackgroundTiled, 3>("draw_background_tiled"),
        Function_Row<F_DrawBackgroundTiledExt, 7>("draw_background_tiled_ext"),
    });
}

// Data files before generation 800 take the older argument lists and have the
// alpha loaders in place of the background stubs.
void InitBackgroundResourceFunctions(int32_t generation) {
    // Splits the tables at 800: 799 takes the older one, 800 and above the current one.
    const bool current = generation >= 800;
    Function_Register({
        Function_Row<F_BackgroundExists, 1>("background_exists"),
        Function_Row<F_BackgroundName, 1>("background_get_name"),
        Function_Row<F_BackgroundName, 1>("background_name"),
        Function_Row<F_BackgroundGet<GetWidth>, 1>("background_get_width"),
        Function_Row<F_BackgroundGet<GetHeight>, 1>("background_get_height"),
        Function_Row<F_BackgroundGet<GetTransparent>, 1>("background_get_transparent"),
        Function_Row<F_BackgroundGet<GetSmooth>, 1>("background_get_smooth"),
        Function_Row<F_BackgroundGet<GetPreload>, 1>("background_get_preload"),
        Function_Row<F_BackgroundSetAlphaFromBackground, 2>("background_set_alpha_from_background"),
    });
    // Each creation and loading handler is registered with one argument fewer than in the older
    // table. The handlers serve both by testing argc, so a count changed here also changes which
    // branch they take.
    if (current) {
        Function_Register({
            Function_Row<F_BackgroundCreateColour, 3>("background_create_color"),
            Function_Row<F_BackgroundCreateColour, 3>("background_create_colour"),
            Function_Row<F_BackgroundCreateGradient, 5>("background_create_gradient"),
            Function_Row<F_BackgroundCreateFromScreen, 6>("background_create_from_screen"),
            Function_Row<F_BackgroundCreateFromSurface, 7>("background_create_from_surface"),
            Function_Row<F_BackgroundAdd, 3>("background_add"),
            Function_Row<F_BackgroundReplace, 4>("background_replace"),
            Function_Row<F_Unsupported, 1>("background_add_background"),
            Function_Row<F_Unsupported, 2>("background_replace_background"),
        });
    } else {
        // The extra argument is the last one in each shared row: background_create_color takes 4
        // here and 3 above, background_replace 5 and 4.
        Function_Register({
            Function_Row<F_BackgroundCreateColour, 4>("background_create_color"),
            Function_Row<F_BackgroundCreateColour, 4>("background_create_colour"),
            Function_Row<F_BackgroundCreateGradient, 6>("background_create_gradient"),
            Function_Row<F_BackgroundCreateFromScreen, 7>("background_create_from_screen"),
            Function_Row<F_BackgroundCreateFromSurface, 8>("background_create_from_surface"),
            Function_Row<F_BackgroundAdd, 4>("background_add"),
            Function_Row<F_BackgroundAddAlpha, 2>("background_add_alpha"),
            Function_Row<F_BackgroundReplace, 5>("background_replace"),
            Function_Row<F_BackgroundReplaceAlpha, 3>("background_replace_alpha"),
        });
    }
    // These four have the same arguments in either generation, so they are registered once, after
    // the split.
    Function_Register({
        Function_Row<F_BackgroundDelete, 1>("background_delete"),
        Function_Row<F_BackgroundDuplicate, 1>("background_duplicate"),
        Function_Row<F_BackgroundAssign, 2>("background_assign"),
        Function_Row<F_BackgroundSave, 2>("background_save"),
    });
}

// Callers that give no generation get the current table.
void InitBackgroundResourceFunctions() { InitBackgroundResourceFunctions(800); }
