// path_start and path_end, the motion planners (mp_linear_*, mp_potential_*)
// and the motion-planning grids (mp_grid_*).
#include "Files/Base/Common.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Value.h"
#include "Files/Function/Function_Motion.h"
#include "Files/Motion/Motion_Grid.h"
#include "Files/Motion/Motion_Planner.h"
#include "Files/Object/Instance_Class.h"
#include "Files/Object/Instance_Main.h"
#include "Files/Object/Object_Class.h"
#include "Files/Object/Object_Main.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Class.h"

namespace {

// Arguments are read as numbers whatever their kind (a text reads 0).
double Real(Value* args, int i) {
    double d = 0;
    Value_GetNumber(&args[i], &d);
    return d;
}
float Float(Value* args, int i) { return static_cast<float>(Real(args, i)); }
int32_t Rounded(Value* args, int i) { return Common_RoundToInt32(Real(args, i)); }
int32_t Truncated(Value* args, int i) { return Common_TruncToInt32(Real(args, i)); }
bool Flag(Value* args, int i) { return Real(args, i) >= 0.5; }
void Bool(Value* result, bool b) { Value_SetReal(result, b ? 1 : 0); }

// The path a planner writes into; null after the message when there is none.
CPath* TargetPath(Value* args, int i) {
    int32_t index = Rounded(args, i);
    if (!Path_Exists(index)) {
        Error_ShowAction("Trying to assign to a non-existing path.", false);
        return nullptr;
    }
    return Path_Get(index);
}

}  // namespace

void F_PathStart(Value*, CInstance* self, CInstance*, int, Value* args) {
    if (!self) return;
    self->StartPath(Rounded(args, 0), Float(args, 1), 1, 0, Real(args, 3) < 0.5, Rounded(args, 2));
}

void F_PathEnd(Value*, CInstance* self, CInstance*, int, Value*) {
    if (self) self->StartPath(-1, 0, 1, 0, false, 0);
}

namespace {

// mp_linear_step(x, y, step, checkall) and mp_potential_step: against all
// instances; the _object forms (x, y, step, object) against one object.
template <bool (*Step)(CInstance*, float, float, float, int32_t, bool), bool byObject>
void F_MpStep(Value* result, CInstance* self, CInstance*, int, Value* args) {
    if (!self) return;
    const int32_t object = byObject ? Rounded(args, 3) : -3;
    const bool checkAll = byObject ? true : Flag(args, 3);
    Bool(result, Step(self, Float(args, 0), Float(args, 1), Float(args, 2), object, checkAll));
}

// mp_linear_path(path, x, y, step, checkall) and its _object form.
template <bool byObject>
void MpLinearPath(Value* result, CInstance* self, CInstance*, int, Value* args) {
    if (!self) return;
    CPath* path = TargetPath(args, 0);
    if (!path) return;
    const int32_t object = byObject ? Rounded(args, 4) : -3;
    const bool checkAll = byObject ? true : Flag(args, 4);
    Bool(result, Command_MpLinearPath(self, path, Float(args, 1), Float(args, 2), Float(args, 3), object, checkAll));
}

// mp_potential_path(path, x, y, step, factor, checkall) and its _object form.
template <bool byObject>
void MpPotentialPath(Value* result, CInstance* self, CInstance*, int, Value* args) {
    if (!self) return;
    CPath* path = TargetPath(args, 0);
    if (!path) return;
    const int32_t object = byObject ? Rounded(args, 5) : -3;
    const bool checkAll = byObject ? true : Flag(args, 5);
    Bool(result, Command_MpPotentialPath(self, path, Float(args, 1), Float(args, 2), Float(args, 3), Float(args, 4),
                                         object, checkAll));
}

}  // namespace

void F_MpLinearStep(Value* r, CInstance* s, CInstance* o, int n, Value* a) { F_MpStep<Command_MpLinearStep, false>(r, s, o, n, a); }
void F_MpLinearStepObject(Value* r, CInstance* s, CInstance* o, int n, Value* a) { F_MpStep<Command_MpLinearStep, true>(r, s, o, n, a); }
void F_MpLinearPath(Value* r, CInstance* s, CInstance* o, int n, Value* a) { MpLinearPath<false>(r, s, o, n, a); }
void F_MpLinearPathObject(Value* r, CInstance* s, CInstance* o, int n, Value* a) { MpLinearPath<true>(r, s, o, n, a); }
void F_MpPotentialStep(Value* r, CInstance* s, CInstance* o, int n, Value* a) { F_MpStep<Command_MpPotentialStep, false>(r, s, o, n, a); }
void F_MpPotentialStepObject(Value* r, CInstance* s, CInstance* o, int n, Value* a) { F_MpStep<Command_MpPotentialStep, true>(r, s, o, n, a); }
void F_MpPotentialPath(Value* r, CInstance* s, CInstance* o, int n, Value* a) { MpPotentialPath<false>(r, s, o, n, a); }
void F_MpPotentialPathObject(Value* r, CInstance* s, CInstance* o, int n, Value* a) { MpPotentialPath<true>(r, s, o, n, a); }
void F_MpGridDraw(Value*, CInstance*, CInstance*, int, Value* args) { Grid_Draw(Rounded(args, 0)); }
void F_MpGridToDsGrid(Value*, CInstance*, CInstance*, int, Value* args) {
    Grid_ToDsGrid(Rounded(args, 0), Rounded(args, 1));
}

void F_MpPotentialSettings(Value*, CInstance*, CInstance*, int, Value* args) {
    MP_PotentialSettings(Float(args, 0), Float(args, 1), Float(args, 2), Flag(args, 3));
}

void F_MpGridCreate(Value* result, CInstance*, CInstance*, int, Value* args) {
    Value_SetReal(result, Grid_Create(Rounded(args, 0), Rounded(args, 1), Rounded(args, 2), Rounded(args, 3),
                                      Rounded(args, 4), Rounded(args, 5)));
}
void F_MpGridDestroy(Value*, CInstance*, CInstance*, int, Value* args) { Grid_Destroy(Rounded(args, 0)); }
void F_MpGridClearAll(Value*, CInstance*, CInstance*, int, Value* args) { Grid_ClearAll(Rounded(args, 0)); }
void F_MpGridClearCell(Value*, CInstance*, CInstance*, int, Value* args) {
    Grid_ClearCell(Rounded(args, 0), Rounded(args, 1), Rounded(args, 2));
}
void F_MpGridClearRectangle(Value*, CInstance*, CInstance*, int, Value* args) {
    Grid_ClearRectangle(Rounded(args, 0), Rounded(args, 1), Rounded(args, 2), Rounded(args, 3), Rounded(args, 4));
}
void F_MpGridAddCell(Value*, CInstance*, CInstance*, int, Value* args) {
    Grid_AddCell(Rounded(args, 0), Rounded(args, 1), Rounded(args, 2));
}
void F_MpGridGetCell(Value* result, CInstance*, CInstance*, int, Value* args) {
    Value_SetReal(result, Grid_GetCell(Rounded(args, 0), Rounded(args, 1), Rounded(args, 2)));
}
void F_MpGridAddRectangle(Value*, CInstance*, CInstance*, int, Value* args) {
    Grid_AddRectangle(Rounded(args, 0), Rounded(args, 1), Rounded(args, 2), Rounded(args, 3), Rounded(args, 4));
}

// (grid, target, precise): self, other, one live instance, every instance of
// the room, or every instance of an object and its descendants.
void F_MpGridAddInstances(Value*, CInstance* self, CInstance* other, int, Value* args) {
    const int32_t target = Rounded(args, 1);
    const bool precise = Flag(args, 2);
    if (target == -1 || target == -2) {
        if (CInstance* i = target == -1 ? self : other) Grid_AddInstance(Rounded(args, 0), i, precise);
        return;
    }
    const int32_t grid = Truncated(args, 0);
    if (target >= 100000) {
        CInstance* i = Instance_Lookup(target);
        if (i && i->IsLive()) Grid_AddInstance(grid, i, precise);
    } else if (target == -3) {
        for (CInstance* i = Run_Room ? Run_Room->m_Active.m_pFirst : nullptr; i; i = i->m_pNext)
            Grid_AddInstance(grid, i, precise);
    } else if (CObject* object = target >= 0 ? Object_Lookup(target) : nullptr) {
        for (auto* node = object->m_InstancesRecursive.m_pFirst; node; node = node->m_pNext)
            Grid_AddInstance(grid, node->m_pItem, precise);
    }
}

// (grid, path, xstart, ystart, xgoal, ygoal, diagonal), all rounded.
void F_MpGridPath(Value* result, CInstance*, CInstance*, int, Value* args) {
    CPath* path = TargetPath(args, 1);
    if (!path) return;
    Bool(result, Grid_Path(Rounded(args, 0), path, Rounded(args, 2), Rounded(args, 3), Rounded(args, 4),
                           Rounded(args, 5), Rounded(args, 6) != 0));
}

