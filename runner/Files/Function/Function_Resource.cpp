// The script, path and time line resource built-ins: queries, run-time paths
// and time lines, and their edits. Argument conversion and messages here, the
// work in the script, path and time line modules.
#include <cstdint>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Value.h"
#include "Files/Function/Function_Args.h"
#include "Files/Function/Function_Register.h"
#include "Files/Path/Path_Class.h"
#include "Files/Path/Path_Main.h"
#include "Files/Script/Script_Class.h"
#include "Files/Script/Script_Main.h"
#include "Files/Timeline/TimeLine_Class.h"
#include "Files/Timeline/TimeLine_Main.h"

namespace {

using V = Value;
using I = CInstance;
using fnarg::FlagFromHalf;
using fnarg::FloatNumber;
using fnarg::RoundedNumber;

// ---- scripts -------------------------------------------------------------------

// The index is read as an integer (a real truncated); another kind is the
// fatal type error of the argument reader.
void F_ScriptExists(V* r, I*, I*, int, V* a) { Value_SetReal(r, Script_Exists(Code_GetArgInt32(a, 0)) ? 1 : 0); }
void F_ScriptName(V* r, I*, I*, int, V* a) { Value_SetString(r, Script_GetName(RoundedNumber(a, 0))); }
void F_ScriptGetText(V* r, I*, I*, int, V* a) {
    const CScript* s = Script_Exists(RoundedNumber(a, 0)) ? Script_Get(RoundedNumber(a, 0)) : nullptr;
    Value_SetString(r, s ? s->GetText() : "");
}

// ---- paths ---------------------------------------------------------------------

CPath* PathOf(V* a, int i = 0) { return Path_Get(RoundedNumber(a, i)); }

void F_PathExists(V* r, I*, I*, int, V* a) { Value_SetReal(r, PathOf(a) ? 1 : 0); }
void F_PathName(V* r, I*, I*, int, V* a) { Value_SetString(r, Path_GetName(RoundedNumber(a, 0))); }

template <double (*Get)(const CPath&)>
void F_PathGet(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, -1);
    if (const CPath* p = PathOf(a)) Value_SetReal(r, Get(*p));
}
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
double PointX(const CPath& p, V* a) { return p.GetPoint(RoundedNumber(a, 1)).x; }
double PointY(const CPath& p, V* a) { return p.GetPoint(RoundedNumber(a, 1)).y; }
double PointSpeed(const CPath& p, V* a) { return p.GetPoint(RoundedNumber(a, 1)).speed; }
double AtX(const CPath& p, V* a) { return p.GetX(FloatNumber(a, 1)); }
double AtY(const CPath& p, V* a) { return p.GetY(FloatNumber(a, 1)); }
double AtSpeed(const CPath& p, V* a) { return p.GetSpeed(FloatNumber(a, 1)); }

// An edit of an existing path; a missing path is ignored and no result is set.
template <void (*Edit)(CPath&, V*)>
void F_PathEdit(V*, I*, I*, int, V* a) {
    if (CPath* p = PathOf(a)) Edit(*p, a);
}
void SetKind(CPath& p, V* a) { p.SetKind(RoundedNumber(a, 1)); }
void SetClosed(CPath& p, V* a) { p.SetClosed(FlagFromHalf(a, 1)); }
void SetPrecision(CPath& p, V* a) { p.SetPrecision(RoundedNumber(a, 1)); }
void AddPoint(CPath& p, V* a) { p.AddPoint(FloatNumber(a, 1), FloatNumber(a, 2), FloatNumber(a, 3)); }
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

void F_PathDuplicate(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, 0);
    if (!PathOf(a)) return Error_ShowAction("Trying to duplicate non-existing path.", false);
    Value_SetReal(r, Path_Duplicate(RoundedNumber(a, 0)));
}

void F_PathAssign(V*, I*, I*, int, V* a) {
    if (!Path_Assign(RoundedNumber(a, 0), RoundedNumber(a, 1))) Error_ShowAction("Error assigning a path.", false);
}

void F_PathAppend(V*, I*, I*, int, V* a) {
    CPath* destination = PathOf(a, 0);
    const CPath* source = PathOf(a, 1);
    if (!destination) return Error_ShowAction("Appending to non-existing path.", false);
    if (!source) return Error_ShowAction("Appending a non-existing path.", false);
    destination->Append(source);
}

void F_PathDelete(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, 0);
    if (!PathOf(a)) return Error_ShowAction("Trying to delete non-existing path.", false);
    Value_SetReal(r, Path_Delete(RoundedNumber(a, 0)) ? 1 : 0);
}

// ---- time lines ------------------------------------------------------------------

CTimeLine* TimeLineOf(V* a) { return TimeLine_Get(RoundedNumber(a, 0)); }

void F_TimelineExists(V* r, I*, I*, int, V* a) { Value_SetReal(r, TimeLine_Exists(RoundedNumber(a, 0)) ? 1 : 0); }
void F_TimelineName(V* r, I*, I*, int, V* a) { Value_SetString(r, TimeLine_GetName(RoundedNumber(a, 0))); }
void F_TimelineAdd(V* r, I*, I*, int, V*) { Value_SetReal(r, TimeLine_Add()); }

void F_TimelineDelete(V* r, I*, I*, int, V* a) {
    Value_SetReal(r, 0);
    if (!TimeLine_Exists(RoundedNumber(a, 0)))
        return Error_ShowAction("Trying to delete non-existing timeline.", false);
    Value_SetReal(r, TimeLine_Delete(RoundedNumber(a, 0)) ? 1 : 0);
}

void F_TimelineMomentClear(V*, I*, I*, int, V* a) {
    if (CTimeLine* t = TimeLineOf(a)) t->ClearMoment(RoundedNumber(a, 1));
}
void F_TimelineClear(V*, I*, I*, int, V* a) {
    if (CTimeLine* t = TimeLineOf(a)) t->Clear();
}
void F_TimelineSize(V* r, I*, I*, int, V* a) {
    if (const CTimeLine* t = TimeLineOf(a)) Value_SetReal(r, t->GetMomentCount());
}
void F_TimelineMaxMoment(V* r, I*, I*, int, V* a) {
    const CTimeLine* t = TimeLineOf(a);
    if (!t) return;
    const int32_t count = t->GetMomentCount();
    Value_SetReal(r, count > 0 ? t->GetMomentTime(count - 1) : 0);
}
void F_TimelineMomentAdd(V*, I*, I*, int, V*) { LogConsole.Output("timeline_moment_add :: deprecated function\n"); }
void F_TimelineMomentAddScript(V*, I*, I*, int, V* a) {
    CTimeLine* t = TimeLineOf(a);
    if (!t) return;
    const int32_t step = RoundedNumber(a, 1), script = RoundedNumber(a, 2);
    if (t->FindMoment(step) < 0) t->AddMomentScript(step, script);
    else t->SetMomentScript(step, script);
}

}  // namespace

void InitScriptResourceFunctions() {
    Function_Add<F_ScriptExists, 1>("script_exists");
    Function_Add<F_ScriptName, 1>("script_get_name");
    Function_Add<F_ScriptName, 1>("script_name");
    Function_Add<F_ScriptGetText, 1>("script_get_text");
}

void InitPathResourceFunctions() {
    Function_Add<F_PathExists, 1>("path_exists");
    Function_Add<F_PathName, 1>("path_get_name");
    Function_Add<F_PathName, 1>("path_name");
    Function_Add<F_PathGet<GetLength>, 1>("path_get_length");
    Function_Add<F_PathGet<GetKind>, 1>("path_get_kind");
    Function_Add<F_PathGet<GetClosed>, 1>("path_get_closed");
    Function_Add<F_PathGet<GetPrecision>, 1>("path_get_precision");
    Function_Add<F_PathGet<GetNumber>, 1>("path_get_number");
    Function_Add<F_PathGetAt<PointX>, 2>("path_get_point_x");
    Function_Add<F_PathGetAt<PointY>, 2>("path_get_point_y");
    Function_Add<F_PathGetAt<PointSpeed>, 2>("path_get_point_speed");
    Function_Add<F_PathGetAt<AtX>, 2>("path_get_x");
    Function_Add<F_PathGetAt<AtY>, 2>("path_get_y");
    Function_Add<F_PathGetAt<AtSpeed>, 2>("path_get_speed");
    Function_Add<F_PathEdit<SetKind>, 2>("path_set_kind");
    Function_Add<F_PathEdit<SetClosed>, 2>("path_set_closed");
    Function_Add<F_PathEdit<SetPrecision>, 2>("path_set_precision");
    Function_Add<F_PathAdd, 0>("path_add");
    Function_Add<F_PathDuplicate, 1>("path_duplicate");
    Function_Add<F_PathAssign, 2>("path_assign");
    Function_Add<F_PathAppend, 2>("path_append");
    Function_Add<F_PathDelete, 1>("path_delete");
    Function_Add<F_PathEdit<AddPoint>, 4>("path_add_point");
    Function_Add<F_PathEdit<InsertPoint>, 5>("path_insert_point");
    Function_Add<F_PathEdit<ChangePoint>, 5>("path_change_point");
    Function_Add<F_PathEdit<DeletePoint>, 2>("path_delete_point");
    Function_Add<F_PathEdit<ClearPoints>, 1>("path_clear_points");
    Function_Add<F_PathEdit<Reverse>, 1>("path_reverse");
    Function_Add<F_PathEdit<Mirror>, 1>("path_mirror");
    Function_Add<F_PathEdit<Flip>, 1>("path_flip");
    Function_Add<F_PathEdit<Rotate>, 2>("path_rotate");
    Function_Add<F_PathEdit<Rescale>, 3>("path_rescale");
    Function_Add<F_PathEdit<Shift>, 3>("path_shift");
}

void InitTimeLineResourceFunctions() {
    Function_Add<F_TimelineExists, 1>("timeline_exists");
    Function_Add<F_TimelineName, 1>("timeline_get_name");
    Function_Add<F_TimelineName, 1>("timeline_name");
    Function_Add<F_TimelineAdd, 0>("timeline_add");
    Function_Add<F_TimelineDelete, 1>("timeline_delete");
    Function_Add<F_TimelineMomentClear, 2>("timeline_moment_clear");
    Function_Add<F_TimelineClear, 1>("timeline_clear");
    Function_Add<F_TimelineSize, 1>("timeline_size");
    Function_Add<F_TimelineMaxMoment, 1>("timeline_max_moment");
    Function_Add<F_TimelineMomentAdd, 3>("timeline_moment_add");
    Function_Add<F_TimelineMomentAddScript, 3>("timeline_moment_add_script");
}
