// The sound, script, path and time line resource built-ins (queries, run-time
// paths and time lines, and their edits), script_execute, the asset look-ups,
// and the registrar of every resource built-in. Argument conversion and
// messages here, the work in the resource modules.
#include <cstdint>

#include "Files/Background/Background_Main.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_VM.h"
#include "Files/Font/Font_Main.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/Object/Object_Main.h"
#include "Files/Path/Path_Class.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Main.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sound/Audio_Sound.h"
#include "Files/Sound/Audio_Voice.h"
#include "Files/Sound/Sound_Legacy.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Timeline/TimeLine_Class.h"
#include "Files/Timeline/TimeLine_Main.h"
#include "Files/Value/Code_Constant.h"
#include "Files/Value/Code_Error.h"
#include "Files/Value/Code_Function.h"
#include "Files/Value/Value.h"

namespace {

using V = Value;
using I = CInstance;
using fnarg::FlagFromHalf;
using fnarg::FloatNumber;
using fnarg::ResourceOrMessage;
using fnarg::RoundedNumber;

// ---- sounds -------------------------------------------------------------------
// The audio engine answers when the game uses it; the legacy table otherwise.
// Kind and preload are the legacy table's whichever engine is in use.

void F_SoundExists(V* r, I*, I*, int, V* a) {
    // Whichever engine is asked, its yes or no becomes the real 1 or 0. The same index can exist
    // in one engine and not in the other, so the choice has to match the one made by the other
    // sound built-ins.
    const int32_t index = RoundedNumber(a, 0);
    Value_SetReal(r, (Audio_IsNewSystem() ? Audio_Exists(index) : Sound_Exists(index)) ? 1 : 0);
}
// Serves both sound_get_name and sound_name. Sound_GetName yields a string object, so its text
// pointer goes straight into the call and is not kept.
void F_SoundName(V* r, I*, I*, int, V* a) {
    const int32_t index = RoundedNumber(a, 0);
    if (Audio_IsNewSystem())
        Value_SetString(r, Audio_GetName(index));
    else
        Value_SetString(r, Sound_GetName(index).c_str());
}
// One legacy look-up fills both kind and preload; here only the kind is used. The condition runs
// before kind is read, so a found sound gives its own kind and a failed look-up gives -1.
void F_SoundGetKind(V* r, I*, I*, int, V* a) {
    int32_t kind = -1;
    bool preload = false;
    Value_SetReal(r, Sound_GetKind(RoundedNumber(a, 0), &kind, &preload) ? kind : -1);
}
// Three answers are possible: 1 for a preloaded sound, 0 for one that is not, and -1 when the
// look-up fails. A caller that tests only for non-zero would take -1 for a yes.
void F_SoundGetPreload(V* r, I*, I*, int, V* a) {
    int32_t kind = -1;
    bool preload = false;
    Value_SetReal(r, Sound_GetKind(RoundedNumber(a, 0), &kind, &preload) ? (preload ? 1 : 0) : -1);
}
// With the audio engine in use this does nothing, and no result is set in either case.
void F_SoundDiscard(V*, I*, I*, int, V* a) {
    if (!Audio_IsNewSystem()) Sound_Discard(RoundedNumber(a, 0));
}
void F_SoundRestore(V*, I*, I*, int, V* a) {
    if (!Audio_IsNewSystem()) Sound_Restore(RoundedNumber(a, 0));
}
// With the audio engine in use no sound is added and the result stays as the caller prepared it.
// Otherwise the result is whatever Sound_Add returns, passed on unchanged.
void F_SoundAdd(V* r, I*, I*, int, V* a) {
    if (Audio_IsNewSystem()) return;
    Value_SetReal(r, Sound_Add(fnarg::StringText(a, 0), RoundedNumber(a, 1), FlagFromHalf(a, 2)));
}
void F_SoundReplace(V* r, I*, I*, int, V* a) {
    // This test comes before the result is touched, so three outcomes stay apart: result left
    // alone with the audio engine, 0 for a missing sound (with the message), and 1 or 0 from the
    // replacement itself.
    if (Audio_IsNewSystem()) return;
    const int32_t index = RoundedNumber(a, 0);
    Value_SetReal(r, 0);
    if (!ResourceOrMessage(Sound_Exists, a, 0, "Trying to replace non-existing sound.")) return;
    Value_SetReal(r, Sound_Replace(index, fnarg::StringText(a, 1), RoundedNumber(a, 2), FlagFromHalf(a, 3)) ? 1 : 0);
}
// Deletes from the legacy table only. The existence check comes first so that a missing sound
// gives the message and 0, while a deletion that fails on an existing sound gives 0 without this
// message.
void F_SoundDelete(V* r, I*, I*, int, V* a) {
    if (Audio_IsNewSystem()) return;
    Value_SetReal(r, 0);
    if (ResourceOrMessage(Sound_Exists, a, 0, "Trying to delete non-existing sound."))
        Value_SetReal(r, Sound_Delete(RoundedNumber(a, 0)) ? 1 : 0);
}

// ---- scripts -------------------------------------------------------------------

// The index is read as an integer (a real truncated); another kind is the
// fatal type error of the argument reader.
void F_ScriptExists(V* r, I*, I*, int, V* a) { Value_SetReal(r, Script_Exists(Code_GetArgInt32(a, 0)) ? 1 : 0); }
void F_ScriptName(V* r, I*, I*, int, V* a) { Value_SetString(r, Script_GetName(RoundedNumber(a, 0))); }
// Script_Get is asked only after Script_Exists agrees, and its pointer is tested again, so a
// missing script reads as an empty text and no message is shown.
void F_ScriptGetText(V* r, I*, I*, int, V* a) {
    const CScript* s = Script_Exists(RoundedNumber(a, 0)) ? Script_Get(RoundedNumber(a, 0)) : nullptr;
    Value_SetString(r, s ? s->GetText() : "");
}

// script_execute(index, arguments...): the script gets copies of at most 15
// arguments and sees their count; its result becomes the caller's. The copies
// and the script's own result live here, so a nested call has its own.
void F_ScriptExecute(V* r, I* self, I* other, int argc, V* a) {
    // The row is unguarded, so the tests run in this order: the count and the pointer before a[0]
    // is read, and the kind before its real is used. Only a real is accepted as index; a string or
    // another kind gets the same message as a missing script.
    if (argc < 1 || !a || a[0].kind != VALUE_REAL || !Script_Exists(Common_RoundToInt32(a[0].real)))
        return Error_ShowAction("Trying to execute non-existing script.", false);
    // The index is rounded, where script_exists truncates: 2.7 runs script 3 here, but
    // script_exists(2.7) asks about script 2.
    const int32_t index = Common_RoundToInt32(a[0].real);
    // n counts the index too, so n - 1 arguments reach the script. script_execute(s, 10, 20) has
    // argc 3 and n 3: args[0] is 10, args[1] is 20 and the script sees a count of 2. Arguments
    // past the limit are dropped without a message.
    const int n = argc < SCRIPT_ARGUMENT_COUNT ? argc : SCRIPT_ARGUMENT_COUNT;
    Value local;
    Value args[SCRIPT_ARGUMENT_COUNT];
    for (int k = 1; k < n; ++k) Value_Copy(&args[k - 1], &a[k]);
    // The count is shared by all running scripts. It is saved around the call so that the calling
    // script finds its own argument count again afterwards.
    const int32_t savedCount = ScriptArguments.count;
    ScriptArguments.count = n - 1;
    Script_Execute(index, self, other, n - 1, &local, args);
    ScriptArguments.count = savedCount;
    if (g_ErrorPending) {
        // Reported once, here; the flag is the interpreter's "not yet shown".
        g_ErrorPending = false;
        // A pending error may come without a text; an empty string is shown then, in place of a
        // null pointer.
        Error_ShowAction(g_ErrorPendingText ? g_ErrorPendingText : "", false);
    }
    // This part also runs after an error, so the result and the copies are released on that path
    // as well. What r held goes first, then r gets its copy, and only then may local be freed.
    Value_Free(r);
    Value_Copy(r, &local);
    Value_Free(&local);
    // Frees exactly the slots filled above: with n 3 these are args[0] and args[1], with n 1 none.
    for (int k = 0; k + 1 < n; ++k) Value_Free(&args[k]);
}

// ---- asset look-up -------------------------------------------------------------

// The name when the call is exactly one string argument with text, else null.
const char* AssetName(int argc, V* a) {
    // The argument is read only once the count and the pointer are known to be good, and str only
    // for a string. The pointer returned still belongs to the argument, so it must not be kept
    // beyond the call.
    return argc == 1 && a && a[0].kind == VALUE_STRING ? a[0].str : nullptr;
}

// The -1 is the answer for a call without a usable name. With a name, r is released before it is
// handed to the look-up, which receives it directly.
void F_AssetGetIndex(V* r, I*, I*, int argc, V* a) {
    Value_SetReal(r, -1);
    if (const char* name = AssetName(argc, a)) {
        Value_Free(r);
        Code_Constant_LookupResource(name, r);
    }
}

// Both tables are asked whichever engine is in use, the legacy one first. Index 0 is a valid hit,
// hence the test against 0: a legacy result of 4 is returned as it is, and -1 passes the question
// on to the audio engine.
int32_t SoundFind(const char* name) {
    const int32_t legacy = Sound_Find(name);
    return legacy >= 0 ? legacy : Audio_Find(name);
}

// The asset kinds in the order their tables are asked; shaders and constants
// are not asked.
struct AssetFinder {
    // Returns the index of the named asset; any negative result counts as not found.
    int32_t (*find)(const char*);
    // The number asset_get_type hands to the game, independent of the row's place in the table.
    int32_t kind;
};
// The first table that knows the name wins, so the order matters when two assets share one. A
// script and a room of the same name give 6, because scripts are asked before rooms; sorting the
// rows by kind would turn that into 3.
const AssetFinder ASSET_FINDERS[] = {
    {Object_Find, 0}, {Sprite_Find, 1}, {SoundFind, 2},    {Background_Find, 4}, {Path_Find, 5},
    {Font_Find, 7},   {TimeLine_Find, 8}, {Script_Find, 6}, {Room_Find, 3},
};

// Only the kind is reported; the index found is dropped. The result stays -1 for a wrong count, an
// argument that is not a string, or a name none of the tables knows.
void F_AssetGetType(V* r, I*, I*, int argc, V* a) {
    Value_SetReal(r, -1);
    const char* name = AssetName(argc, a);
    if (!name) return;
    for (const AssetFinder& f : ASSET_FINDERS)
        if (f.find(name) >= 0) return Value_SetReal(r, f.kind);
}

// ---- paths ---------------------------------------------------------------------

CPath* PathOf(V* a, int i = 0) { return Path_Get(RoundedNumber(a, i)); }

// PathOf gives null for a missing path, and that null is the existence test used by the path
// queries and edits below.
void F_PathExists(V* r, I*, I*, int, V* a) { Value_SetReal(r, PathOf(a) ? 1 : 0); }
void F_PathName(V* r, I*, I*, int, V* a) { Value_SetString(r, Path_GetName(RoundedNumber(a, 0))); }

// The getter is a template argument, so each query becomes a separate plain function with the
// routine signature a table row needs. A missing path leaves the -1 in place, without a message.
template <double (*Get)(const CPath&)>
void F_PathGet(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, -1);
    if (const CPath* p = PathOf(a)) Value_SetReal(r, Get(*p));
}
// These small adapters bring the differing return types of the path's methods to the one double
// that F_PathGet expects.
double GetLength(const CPath& p) { return p.GetLength(); }
double GetKind(const CPath& p) { return p.GetKind(); }
double GetClosed(const CPath& p) { return p.GetClosed() ? 1 : 0; }
double GetPrecision(const CPath& p) { return p.GetPrecision(); }
double GetNumber(const CPath& p) { return p.GetCount(); }

// A control point's value (a zero point for an index out of range) or the
// value at a fraction of the path.
template <double (*Get)(const CPath&, V*)>
void F_PathGetAt(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, -1);
    if (const CPath* p = PathOf(a)) Value_SetReal(r, Get(*p, a));
}
// The point queries take a point index and round it. They read a[1], which is why their rows ask
// for two arguments.
double PointX(const CPath& p, V* a) { return p.GetPoint(RoundedNumber(a, 1)).x; }
double PointY(const CPath& p, V* a) { return p.GetPoint(RoundedNumber(a, 1)).y; }
double PointSpeed(const CPath& p, V* a) { return p.GetPoint(RoundedNumber(a, 1)).speed; }
// The position is a fraction here and must not be rounded: 0.25 would become 0 and always give the
// start of the path.
double AtX(const CPath& p, V* a) { return p.GetX(FloatNumber(a, 1)); }
double AtY(const CPath& p, V* a) { return p.GetY(FloatNumber(a, 1)); }
double AtSpeed(const CPath& p, V* a) { return p.GetSpeed(FloatNumber(a, 1)); }

// An edit of an existing path; a missing path is ignored and no result is set.
template <void (*Edit)(CPath&, V*)>
void F_PathEdit(V*, I*, I*, int, V* a) {
    if (CPath* p = PathOf(a)) Edit(*p, a);
}
// In the edits a[0] is the path, already resolved by F_PathEdit, so their own arguments start at
// 1. The row's count must be one more than the highest argument read, since the guard made from it
// is what keeps these reads within the arguments.
void SetKind(CPath& p, V* a) { p.SetKind(RoundedNumber(a, 1)); }
void SetClosed(CPath& p, V* a) { p.SetClosed(FlagFromHalf(a, 1)); }
void SetPrecision(CPath& p, V* a) { p.SetPrecision(RoundedNumber(a, 1)); }
void AddPoint(CPath& p, V* a) { p.AddPoint(FloatNumber(a, 1), FloatNumber(a, 2), FloatNumber(a, 3)); }
// Here a[1] is the point index and the point's three values follow in a[2] to a[4], one place
// later than in AddPoint. Hence a count of 5 for this row and 4 for path_add_point.
void InsertPoint(CPath& p, V* a) {
    p.InsertPoint(RoundedNumber(a, 1), FloatNumber(a, 2), FloatNumber(a, 3), FloatNumber(a, 4));
}
void ChangePoint(CPath& p, V* a) {
    p.ChangePoint(RoundedNumber(a, 1), FloatNumber(a, 2), FloatNumber(a, 3), FloatNumber(a, 4));
}
void DeletePoint(CPath& p, V* a) { p.DeletePoint(RoundedNumber(a, 1)); }
void ClearPoints(CPath& p, V*) { p.Clear(); }
void Reverse(CPath& p, V*) { p.Reverse(); }
void Mirror(CPath& p, V*) { p.Mirror(); }
void Flip(CPath& p, V*) { p.Flip(); }
void Rotate(CPath& p, V* a) { p.Rotate(FloatNumber(a, 1)); }
void Rescale(CPath& p, V* a) { p.Rescale(FloatNumber(a, 1), FloatNumber(a, 2)); }
void Shift(CPath& p, V* a) { p.Shift(FloatNumber(a, 1), FloatNumber(a, 2)); }

void F_PathAdd(V* r, I*, I*, int, V*) { Value_SetReal(r, Path_Add()); }

// Unlike the edits above, a missing path is reported here and gives 0. Otherwise the result is
// what Path_Duplicate returns.
void F_PathDuplicate(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, 0);
    if (ResourceOrMessage(Path_Get, a, 0, "Trying to duplicate non-existing path."))
        Value_SetReal(r, Path_Duplicate(RoundedNumber(a, 0)));
}

// Both indices go unchecked to Path_Assign, so a single message covers whatever made it fail. No
// result is set.
void F_PathAssign(V*, I*, I*, int, V* a) {
    if (!Path_Assign(RoundedNumber(a, 0), RoundedNumber(a, 1))) Error_ShowAction("Error assigning a path.", false);
}

// The destination is checked first and a failure ends the call, so two missing paths give one
// message, the one about the destination.
void F_PathAppend(V*, I*, I*, int, V* a) {
    CPath* destination = ResourceOrMessage(Path_Get, a, 0, "Appending to non-existing path.");
    if (!destination) return;
    if (const CPath* source = ResourceOrMessage(Path_Get, a, 1, "Appending a non-existing path."))
        destination->Append(source);
}

void F_PathDelete(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, 0);
    if (ResourceOrMessage(Path_Get, a, 0, "Trying to delete non-existing path."))
        Value_SetReal(r, Path_Delete(RoundedNumber(a, 0)) ? 1 : 0);
}

// ---- time lines ------------------------------------------------------------------

CTimeLine* TimeLineOf(V* a) { return TimeLine_Get(RoundedNumber(a, 0)); }

void F_TimelineExists(V* r, I*, I*, int, V* a) { Value_SetReal(r, TimeLine_Exists(RoundedNumber(a, 0)) ? 1 : 0); }
void F_TimelineName(V* r, I*, I*, int, V* a) { Value_SetString(r, TimeLine_GetName(RoundedNumber(a, 0))); }
void F_TimelineAdd(V* r, I*, I*, int, V*) { Value_SetReal(r, TimeLine_Add()); }

void F_TimelineDelete(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, 0);
    if (ResourceOrMessage(TimeLine_Exists, a, 0, "Trying to delete non-existing timeline."))
        Value_SetReal(r, TimeLine_Delete(RoundedNumber(a, 0)) ? 1 : 0);
}

// A missing time line is ignored without a message, as with the path edits.
void F_TimelineMomentClear(V*, I*, I*, int, V* a) {
    if (CTimeLine* t = TimeLineOf(a)) t->ClearMoment(RoundedNumber(a, 1));
}
void F_TimelineClear(V*, I*, I*, int, V* a) {
    if (CTimeLine* t = TimeLineOf(a)) t->Clear();
}
// For a missing time line no result is set, so it stays as the caller prepared it; an existing but
// empty one gives 0.
void F_TimelineSize(V* r, I*, I*, int, V* a) {
    if (const CTimeLine* t = TimeLineOf(a)) Value_SetReal(r, t->GetMomentCount());
}
// The last moment's time is taken as the largest, which holds only while the time line keeps its
// moments in ascending order. Moments at 0, 10 and 25 give a count of 3 and the time at position
// 2, so 25. The test for an empty line avoids asking for position -1.
void F_TimelineMaxMoment(V* r, I*, I*, int, V* a) {
    const CTimeLine* t = TimeLineOf(a);
    if (!t) return;
    const int32_t count = t->GetMomentCount();
    Value_SetReal(r, count > 0 ? t->GetMomentTime(count - 1) : 0);
}
// Only a log line is written and no time line changes. Its row still has to stay in the table,
// because removing it would shift the ids of all built-ins after it.
void F_TimelineMomentAdd(V*, I*, I*, int, V*) { LogConsole.Output("timeline_moment_add :: deprecated function\n"); }
void F_TimelineMomentAddScript(V*, I*, I*, int, V* a) {
    CTimeLine* t = TimeLineOf(a);
    if (!t) return;
    const int32_t step = RoundedNumber(a, 1), script = RoundedNumber(a, 2);
    // A step that already has a moment goes to SetMomentScript, so a second call for the same step
    // does not add a second moment.
    if (t->FindMoment(step) < 0) t->AddMomentScript(step, script);
    else t->SetMomentScript(step, script);
}

}  // namespace

// Two names for one routine, as with sound_get_name and sound_name, are two rows and take two ids.
void InitSoundResourceFunctions() {
    Function_Register({
        Function_Row<F_SoundExists, 1>("sound_exists"),
        Function_Row<F_SoundName, 1>("sound_get_name"),
        Function_Row<F_SoundName, 1>("sound_name"),
        Function_Row<F_SoundGetKind, 1>("sound_get_kind"),
        Function_Row<F_SoundGetPreload, 1>("sound_get_preload"),
        Function_Row<F_SoundDiscard, 1>("sound_discard"),
        Function_Row<F_SoundRestore, 1>("sound_restore"),
        Function_Row<F_SoundAdd, 3>("sound_add"),
        Function_Row<F_SoundReplace, 4>("sound_replace"),
        Function_Row<F_SoundDelete, 1>("sound_delete"),
    });
}

// script_execute is a plain row with any count, so even a call without arguments reaches the
// routine and gets its message; a guard would end such a call silently.
void InitScriptResourceFunctions() {
    Function_Register({
        Function_Row<F_ScriptExists, 1>("script_exists"),
        Function_Row<F_ScriptName, 1>("script_get_name"),
        Function_Row<F_ScriptName, 1>("script_name"),
        Function_Row<F_ScriptGetText, 1>("script_get_text"),
        {"script_execute", F_ScriptExecute, -1},
    });
}

// Plain rows again: the routines set -1 before AssetName checks the count, so a wrong count that
// gets this far still yields -1 and not an untouched result.
void InitAssetFunctions() {
    Function_Register({
        {"asset_get_index", F_AssetGetIndex, 1},
        {"asset_get_type", F_AssetGetType, 1},
    });
}

// Each template instance is an ordinary routine by the time it is registered. path_add takes
// nothing, so Function_Row passes its routine on without a guard.
void InitPathResourceFunctions() {
    Function_Register({
        Function_Row<F_PathExists, 1>("path_exists"),
        Function_Row<F_PathName, 1>("path_get_name"),
        Function_Row<F_PathName, 1>("path_name"),
        Function_Row<F_PathGet<GetLength>, 1>("path_get_length"),
        Function_Row<F_PathGet<GetKind>, 1>("path_get_kind"),
        Function_Row<F_PathGet<GetClosed>, 1>("path_get_closed"),
        Function_Row<F_PathGet<GetPrecision>, 1>("path_get_precision"),
        Function_Row<F_PathGet<GetNumber>, 1>("path_get_number"),
        Function_Row<F_PathGetAt<PointX>, 2>("path_get_point_x"),
        Function_Row<F_PathGetAt<PointY>, 2>("path_get_point_y"),
        Function_Row<F_PathGetAt<PointSpeed>, 2>("path_get_point_speed"),
        Function_Row<F_PathGetAt<AtX>, 2>("path_get_x"),
        Function_Row<F_PathGetAt<AtY>, 2>("path_get_y"),
        Function_Row<F_PathGetAt<AtSpeed>, 2>("path_get_speed"),
        Function_Row<F_PathEdit<SetKind>, 2>("path_set_kind"),
        Function_Row<F_PathEdit<SetClosed>, 2>("path_set_closed"),
        Function_Row<F_PathEdit<SetPrecision>, 2>("path_set_precision"),
        Function_Row<F_PathAdd, 0>("path_add"),
        Function_Row<F_PathDuplicate, 1>("path_duplicate"),
        Function_Row<F_PathAssign, 2>("path_assign"),
        Function_Row<F_PathAppend, 2>("path_append"),
        Function_Row<F_PathDelete, 1>("path_delete"),
        Function_Row<F_PathEdit<AddPoint>, 4>("path_add_point"),
        Function_Row<F_PathEdit<InsertPoint>, 5>("path_insert_point"),
        Function_Row<F_PathEdit<ChangePoint>, 5>("path_change_point"),
        Function_Row<F_PathEdit<DeletePoint>, 2>("path_delete_point"),
        Function_Row<F_PathEdit<ClearPoints>, 1>("path_clear_points"),
        Function_Row<F_PathEdit<Reverse>, 1>("path_reverse"),
        Function_Row<F_PathEdit<Mirror>, 1>("path_mirror"),
        Function_Row<F_PathEdit<Flip>, 1>("path_flip"),
        Function_Row<F_PathEdit<Rotate>, 2>("path_rotate"),
        Function_Row<F_PathEdit<Rescale>, 3>("path_rescale"),
        Function_Row<F_PathEdit<Shift>, 3>("path_shift"),
    });
}

// The counts cover the highest argument each routine reads: timeline_moment_add_script reads a[2]
// and so needs 3.
void InitTimeLineResourceFunctions() {
    Function_Register({
        Function_Row<F_TimelineExists, 1>("timeline_exists"),
        Function_Row<F_TimelineName, 1>("timeline_get_name"),
        Function_Row<F_TimelineName, 1>("timeline_name"),
        Function_Row<F_TimelineAdd, 0>("timeline_add"),
        Function_Row<F_TimelineDelete, 1>("timeline_delete"),
        Function_Row<F_TimelineMomentClear, 2>("timeline_moment_clear"),
        Function_Row<F_TimelineClear, 1>("timeline_clear"),
        Function_Row<F_TimelineSize, 1>("timeline_size"),
        Function_Row<F_TimelineMaxMoment, 1>("timeline_max_moment"),
        Function_Row<F_TimelineMomentAdd, 3>("timeline_moment_add"),
        Function_Row<F_TimelineMomentAddScript, 3>("timeline_moment_add_script"),
    });
}

// Only the sprite and background registrars take the generation; the others register the same rows
// for every data file.
void InitSpriteResourceFunctions(int32_t generation);
void InitBackgroundResourceFunctions(int32_t generation);
void InitFontResourceFunctions();
void InitObjectResourceFunctions();
void InitRoomResourceFunctions();

// Every resource built-in in one pass, in the order of their ids: sprites,
// backgrounds, sounds, fonts, scripts, paths, time lines, objects, rooms, the
// asset look-ups. Data files older than generation 800 get the older argument
// lists (and the alpha loaders instead of the newer sprite and background stubs).
void InitResourceFunctions(int32_t generation) {
    // Ids run on from one call to the next. One more row among the sounds would raise every id
    // from the fonts to the asset look-ups by one, so neither these calls nor the rows inside them
    // can be reordered freely.
    InitSpriteResourceFunctions(generation);
    InitBackgroundResourceFunctions(generation);
    InitSoundResourceFunctions();
    InitFontResourceFunctions();
    InitScriptResourceFunctions();
    InitPathResourceFunctions();
    InitTimeLineResourceFunctions();
    InitObjectResourceFunctions();
    InitRoomResourceFunctions();
    InitAssetFunctions();
}
