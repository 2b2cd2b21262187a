// The font resource built-ins: queries, run-time fonts from font files and
// sprites, replacing and deleting. Argument conversion and messages here, the
// work in the font module.
#include "Files/Font/Font_Main.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"

namespace {

using V = Value;
using I = CInstance;
using fnarg::FlagFromHalf;
using fnarg::RoundedNumber;

// Null means there is no such font, and callers test for that before using the pointer. The
// default index fits the built-ins here, which take the font as their first argument.
CFontTW* Existing(V* a, int i = 0) { return Font_Get(RoundedNumber(a, i)); }
bool SpriteExists(V* a, int i) { return Sprite_Exists(RoundedNumber(a, i)); }
// A file name or character string; a value that is no string reads as no text.
const char* TextOrEmpty(V* a, int i) {
    const char* text = fnarg::StringText(a, i);
    // Replaces a null from StringText with an empty string, so the font module's calls below are
    // handed a real pointer even when a script passes a number.
    return text ? text : "";
}

// ---- queries ----------------------------------------------------------------

void F_FontExists(V* r, I*, I*, int, V* a) { Value_SetReal(r, Existing(a) ? 1 : 0); }
void F_FontName(V* r, I*, I*, int, V* a) { Value_SetString(r, Font_GetName(RoundedNumber(a, 0))); }
void F_FontGetFontname(V* r, I*, I*, int, V* a) {
    const CFontTW* f = Existing(a);
    // Empty text covers two cases: no font at that index, and a font whose GetName gives null.
    Value_SetString(r, f && f->GetName() ? f->GetName() : "");
}

// The getter is a template argument, so each property becomes a separate function with the plain
// built-in signature that Function_Row needs. A further numeric property takes one small getter
// and one row in the table.
template <double (*Get)(const CFontTW&)>
void F_FontGet(V* r, I*, I*, int, V* a) {
    // Stored first so that it stays as the answer when the font is missing. For font_get_bold that
    // gives three results: -1 for no font, 0 for not bold, 1 for bold.
    Value_SetReal(r, -1);
    if (const CFontTW* f = Existing(a)) Value_SetReal(r, Get(*f));
}
double GetSize(const CFontTW& f) { return f.GetSize(); }
double GetBold(const CFontTW& f) { return f.GetBold() ? 1 : 0; }
double GetItalic(const CFontTW& f) { return f.GetItalic() ? 1 : 0; }
double GetFirst(const CFontTW& f) { return f.GetFirst(); }
double GetLast(const CFontTW& f) { return f.GetLast(); }

// ---- adding -------------------------------------------------------------------

void F_FontAdd(V* r, I*, I*, int, V* a) {
    // Nothing is checked beforehand; whatever Font_Add returns goes to the script unchanged.
    Value_SetReal(r, Font_Add(TextOrEmpty(a, 0), RoundedNumber(a, 1), FlagFromHalf(a, 2), FlagFromHalf(a, 3),
                              RoundedNumber(a, 4), RoundedNumber(a, 5)));
}

// False after the message when the sprite of argument i is missing.
bool SourceSprite(V* r, V* a, int i, const char* message) {
    // Set before the check, so a caller that returns early leaves 0 as its result. On success the
    // caller overwrites it.
    Value_SetReal(r, 0);
    if (SpriteExists(a, i)) return true;
    Error_ShowAction(message, false);
    return false;
}

void F_FontAddSprite(V* r, I*, I*, int, V* a) {
    if (!SourceSprite(r, a, 0, "Trying to create font from non-existing sprite.")) return;
    Value_SetReal(r, Font_AddSprite(RoundedNumber(a, 0), RoundedNumber(a, 1), FlagFromHalf(a, 2), RoundedNumber(a, 3)));
}

void F_FontAddSpriteExt(V* r, I*, I*, int, V* a) {
    if (!SourceSprite(r, a, 0, "Trying to create font from non-existing sprite.")) return;
    // Unlike font_add_sprite, argument 1 is text here, and a value that is no string arrives as an
    // empty one.
    Value_SetReal(r,
                  Font_AddSpriteExt(RoundedNumber(a, 0), TextOrEmpty(a, 1), FlagFromHalf(a, 2), RoundedNumber(a, 3)));
}

// ---- replacing and deleting -------------------------------------------------------

// False after the message when the font of the first argument is missing.
bool TargetFont(V* r, V* a, const char* message) {
    // Works like SourceSprite: 0 stands unless the caller goes on to store its own outcome.
    Value_SetReal(r, 0);
    if (Existing(a)) return true;
    Error_ShowAction(message, false);
    return false;
}

void F_FontReplace(V* r, I*, I*, int, V* a) {
    if (!TargetFont(r, a, "Trying to replace non-existing font.")) return;
    // Argument 0 is converted the same way as in TargetFont, so the font replaced is the one just
    // checked.
    const bool ok = Font_Replace(RoundedNumber(a, 0), TextOrEmpty(a, 1), RoundedNumber(a, 2), FlagFromHalf(a, 3),
                                 FlagFromHalf(a, 4), RoundedNumber(a, 5), RoundedNumber(a, 6));
    Value_SetReal(r, ok ? 1 : 0);
}

void F_FontReplaceSprite(V* r, I*, I*, int, V* a) {
    if (!TargetFont(r, a, "Trying to replace non-existing font.")) return;
    // The sprite is argument 1 because the font comes first. With both missing, only the font
    // message is raised, since the function has already returned.
    if (!SourceSprite(r, a, 1, "Trying to replace font from non-existing sprite.")) return;
    const bool ok = Font_ReplaceSprite(RoundedNumber(a, 0), RoundedNumber(a, 1), RoundedNumber(a, 2),
                                       FlagFromHalf(a, 3), RoundedNumber(a, 4));
    Value_SetReal(r, ok ? 1 : 0);
}

void F_FontReplaceSpriteExt(V* r, I*, I*, int, V* a) {
    if (!TargetFont(r, a, "Trying to replace non-existing font.")) return;
    if (!SourceSprite(r, a, 1, "Trying to replace font from non-existing sprite.")) return;
    const bool ok = Font_ReplaceSpriteExt(RoundedNumber(a, 0), RoundedNumber(a, 1), TextOrEmpty(a, 2),
                                          FlagFromHalf(a, 3), RoundedNumber(a, 4));
    Value_SetReal(r, ok ? 1 : 0);
}

void F_FontDelete(V* r, I*, I*, int, V* a) {
    if (!TargetFont(r, a, "Trying to delete non-existing font.")) return;
    Value_SetReal(r, Font_Delete(RoundedNumber(a, 0)) ? 1 : 0);
}

void F_FontSetCacheSize(V* r, I*, I*, int, V*) { Value_SetReal(r, 0); }

}  // namespace

void InitFontResourceFunctions() {
    // The number in each row is the argument count, and it must cover the highest index the
    // function reads: font_replace reads 0 to 6, hence 7. The functions index their arguments
    // without looking at the int they receive, so change both together. Two names, font_get_name
    // and font_name, share one function.
    Function_Register({
        Function_Row<F_FontExists, 1>("font_exists"),
        Function_Row<F_FontName, 1>("font_get_name"),
        Function_Row<F_FontName, 1>("font_name"),
        Function_Row<F_FontGetFontname, 1>("font_get_fontname"),
        Function_Row<F_FontGet<GetSize>, 1>("font_get_size"),
        Function_Row<F_FontGet<GetBold>, 1>("font_get_bold"),
        Function_Row<F_FontGet<GetItalic>, 1>("font_get_italic"),
        Function_Row<F_FontGet<GetFirst>, 1>("font_get_first"),
        Function_Row<F_FontGet<GetLast>, 1>("font_get_last"),
        Function_Row<F_FontAdd, 6>("font_add"),
        Function_Row<F_FontAddSprite, 4>("font_add_sprite"),
        Function_Row<F_FontAddSpriteExt, 4>("font_add_sprite_ext"),
        Function_Row<F_FontReplace, 7>("font_replace"),
        Function_Row<F_FontReplaceSprite, 5>("font_replace_sprite"),
        Function_Row<F_FontReplaceSpriteExt, 5>("font_replace_sprite_ext"),
        Function_Row<F_FontDelete, 1>("font_delete"),
        Function_Row<F_FontSetCacheSize, 2>("font_set_cache_size"),
    });
}
